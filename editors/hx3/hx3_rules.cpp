/*
 * Applies the side effects of setting a zone's definition or type, and tells which data protocols
 * fix the transport. Lookups go by pick-list position.
 */
#include "editors/hx3/hx3_rules.h"

namespace editors::hx3 {

QString CodeOfDefinition(const QString& definition) {
    // Parallel to definitionPickList(): "fire" is at index 5 and gives "110". The match is exact,
    // including case.
    static const char* const codes[] = {"134", "132", "130", "133", "122",
                                        "110", "409", "134", "132"};
    const int index = definitionPickList().indexOf(definition);
    return index < 0 ? QString() : QString::fromLatin1(codes[index]);
}

void ZnDefSetText(Zone& zone, int row, const QString& text) {
    const QString code = CodeOfDefinition(text);
    // A definition outside the list is still stored, but the zone keeps its old code.
    if (!code.isEmpty())
        zone.Code = code;
    zone.Zn_Def = text;
    if (zone.Alarm_Text.isEmpty())
        zone.Alarm_Text = QStringLiteral("Input %1 Alarm").arg(row + 1);
    if (zone.Restore_Text.isEmpty())
        zone.Restore_Text = QStringLiteral("Input %1 Restore").arg(row + 1);
    zone.Alarm = true;
    zone.Restore = true;
}

void ZoneTypeSetText(Zone& zone, const QString& text) {
    // Zn_Def is assigned directly, not through ZnDefSetText, so the texts and ticks stay too.
    if (text == zoneTypePickList().at(3))
        zone.Zn_Def = definitionPickList().at(5);
    zone.Zone_Type = text;
}

int ForcedTransportIndex(int dataProtocolIndex) {
    switch (dataProtocolIndex) {
    case 0:
    case 2:
        return 0;
    case 3:
        return 1;
    default:
        return -1;
    }
}

} // namespace editors::hx3
