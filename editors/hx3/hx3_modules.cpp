/*
 * Turns module serials into table rows and numbers the zone inputs those rows offer.
 * FillModuleRows must run first, since the input counts it writes into Module_Zn drive the pick
 * list and both conversions. All of them walk the rows in table order, with position 0 for "N/A"
 * and the inputs counted on from 1. ZnModuleSetText then applies a chosen entry to a zone and
 * keeps two zones from holding the same input.
 */
#include "editors/hx3/hx3_modules.h"

#include "link/checksum.h"

namespace editors::hx3 {

// The counts decide how many pick-list positions a module takes up. Changing one shifts the
// positions of all modules behind it.
ModuleKind moduleKindOf(uint8_t firstSerialByte) {
    switch (firstSerialByte) {
    case 17:
        return {"Keypad M210", 1, 0};
    case 18:
        return {"Keypad M320(H)", 1, 0};
    case 19:
        return {"Keypad M430 LED 32-Zone", 1, 0};
    case 20:
        return {"Keypad M430+  LED 32-Zone", 1, 0};
    case 28:
        return {"Keypad M540 LCD icons 32-Zone", 1, 0};
    case 31:
        return {"Keypad Vistrano LED 16-Zone", 1, 0};
    case 52:
        return {"JQ8 8-Zone Expansion", 8, 1};
    case 59:
        return {"WX90 Wireless Expansion", 32, 16};
    case 148:
        return {"ZD4", 0, 4};
    default:
        return {"", 0, 0};
    }
}

namespace {

// Module_Zn holds decimal text; anything else counts as no inputs.
int zoneCount(const Module& m) {
    bool ok = false;
    const int n = m.Module_Zn.trimmed().toInt(&ok);
    // Negative numbers count as 0 too, so a row can never pull the running sums backwards.
    return ok && n > 0 ? n : 0;
}

} // namespace

void FillModuleRows(std::vector<Module>& modules, const uint8_t* serials,
                    const QString& panelVersion) {
    for (size_t row = 0; row < modules.size() && row < kModuleCount; ++row) {
        Module& m = modules[row];
        // Row 0 keeps the serial it already has; only the version text and the two counts are
        // written.
        if (row == 0) {
            m.Module_HW = panelVersion;
            m.Module_Zn = "6";
            m.Module_PGM = "6";
            continue;
        }
        // The first four bytes of `serials` belong to row 0 and are skipped: row 2 reads bytes 8
        // to 11. The buffer must hold four bytes for each row visited, 64 for a full table.
        const uint8_t* serial = serials + 4 * row;
        // Four bytes give eight hex digits; the ninth place leaves room for a terminator, and only
        // eight characters are read back.
        char hex[9];
        devlink::BytesToHex(serial, hex, 4);
        const ModuleKind kind = moduleKindOf(serial[0]);
        m.Module_SN = QString::fromLatin1(hex, 8);
        m.Module_HW = QString::fromLatin1(kind.hardware);
        m.Module_Zn = QString::number(kind.zones);
        m.Module_PGM = QString::number(kind.outputs);
    }
}

QStringList BuildModulePickList(const std::vector<Module>& modules) {
    QStringList list{QStringLiteral("N/A")};
    for (size_t row = 0; row < modules.size() && row < kModuleCount; ++row) {
        const Module& m = modules[row];
        const int inputs = row == 0 ? 6 : zoneCount(m);
        for (int k = 1; k <= inputs; ++k)
            list << m.Module_SN + " ," + m.Module_HW + " ,Zn-" + QString::number(k);
    }
    return list;
}

// Adds up the inputs of the rows before the module, then the input number. With 6 inputs on row 0
// and 8 on row 1, module 2 input 3 gives 6 + 3 = 9. The input is not checked against the module's
// count: module 1 input 7 would give 7, the position of module 2 input 1. Use ModuleInputExists to
// tell such pairs apart.
int PickIndexOfModuleInput(const std::vector<Module>& modules, uint8_t module, uint8_t input) {
    if (module == 0)
        return 0;
    int sum = 0;
    for (size_t row = 0; row < modules.size() && row < kModuleCount; ++row) {
        if (modules[row].Module_ID == module - 1)
            return sum + input;
        sum += zoneCount(modules[row]);
    }
    return sum;
}

// The inverse walk: it counts inputs until the counter meets the position. With the same 6 and 8
// inputs, position 9 passes the six of row 0 and stops at the third of row 1, giving module 2,
// input 3.
ModuleInput ModuleInputOfPickIndex(const std::vector<Module>& modules, uint16_t pickIndex) {
    if (pickIndex == 0)
        return {};
    int counter = 0;
    for (size_t row = 0; row < modules.size() && row < kModuleCount; ++row) {
        const int inputs = zoneCount(modules[row]);
        for (int k = 1; k <= inputs; ++k) {
            if (++counter == pickIndex)
                return {static_cast<uint8_t>(modules[row].Module_ID + 1), static_cast<uint8_t>(k)};
        }
    }
    return {};
}

bool ModuleInputExists(const std::vector<Module>& modules, ModuleInput ref) {
    if (ref.module == 0)
        return ref.input == 0;
    for (size_t row = 0; row < modules.size() && row < kModuleCount; ++row) {
        if (modules[row].Module_ID == ref.module - 1)
            return ref.input >= 1 && ref.input <= zoneCount(modules[row]);
    }
    return false;
}

std::optional<QString> ZnModuleSetText(Model& model, int row, const QString& text) {
    // A row outside the table changes nothing and returns no message, so the caller cannot tell it
    // from success.
    if (row < 0 || row >= static_cast<int>(model.zones.size()))
        return std::nullopt;
    Zone& zone = model.zones[row];
    // Handled before the duplicate search because any number of zones may have no module.
    if (text == QLatin1String("N/A")) {
        zone.Zn_Module = text;
        if (row < kZoneCount)
            model.keptModuleBytes[row].reset();
        return std::nullopt;
    }
    // The search finishes before anything is assigned, so a refusal also leaves the zone's kept
    // module bytes in place. Letter case is ignored.
    for (const Zone& other : model.zones) {
        if (other.Zn_Module.compare(text, Qt::CaseInsensitive) == 0)
            return text + " Input Already Used On Zn" + QString::number(other.Zone_ID);
    }
    zone.Zn_Module = text;
    // The user's choice replaces the bytes kept from the image. The test protects the fixed-size
    // array, as the zone vector could be longer.
    if (row < kZoneCount)
        model.keptModuleBytes[row].reset();
    return std::nullopt;
}

} // namespace editors::hx3
