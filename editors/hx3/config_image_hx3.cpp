/*
 * Moves settings between the editor's model and fixed byte offsets of the panel image. Building
 * starts from an all-zero image and lays down the single controls, then the outputs page, then the
 * tables; showing walks the same offsets the other way. The put and get helpers settle the byte
 * order, low byte first, and the slot rules, so an offset or width changed on one side has to
 * change on the other. The model must already hold its rows when an image is shown, because
 * showing fills zones, events, outputs, users and partitions but adds none.
 */
#include "editors/hx3/config_image_hx3.h"

#include "editors/common/image_fields.h"
#include "editors/hx3/hx3_modules.h"
#include "link/checksum.h"
#include "platform/text_codec.h"

namespace editors::hx3 {

uint16_t BatteryCurrentToImage(int32_t milliamps) {
    // The product in extended precision: 0.06 as a double lies just below 0.06, so multiples of
    // 50 mA come out one less than the exact product. The panel firmware expects exactly this.
    const long double product =
        static_cast<long double>(milliamps) * static_cast<long double>(0.06);
    // Truncation makes 500 mA into 29, since the product lies just under 30; formed as a plain
    // double it would already round to 30. The last cast keeps the low 16 bits.
    return static_cast<uint16_t>(static_cast<int64_t>(product));
}

// Undoes the truncation by rounding to whole hundreds: 29 gives about 483 mA, or 4.83 hundreds,
// which rounds to 5 and shows 500. The result is a multiple of 100 mA, so a current between two
// hundreds does not come back as typed.
int32_t BatteryCurrentFromImage(uint16_t value) {
    return 100 * devlink::TLibrary().RoundHalfAway(value * 16.666666666666668 * 0.01);
}

namespace {

using common::getText;
using common::hexWord;
using common::hexWordText;
using common::pickEntry;
using common::pickIndex;
using common::putText;

// ---- writing -------------------------------------------------------------------------------

void putU8(ConfigImageHX3& img, size_t at, int32_t v) {
    // Keeps the low eight bits, so 300 would be stored as 44; ranges are the business of the input
    // rules, not of this helper.
    img[at] = static_cast<uint8_t>(v);
}

// Low byte first: 1000 (0x03E8) is stored as E8 03. Bits above the sixteenth are dropped.
void putU16(ConfigImageHX3& img, size_t at, int32_t v) {
    img[at] = static_cast<uint8_t>(v);
    img[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The same byte order for the 32-bit tick masks, so bit 0 of a mask is bit 0 of its first byte.
void putU32(ConfigImageHX3& img, size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        img[at + b] = static_cast<uint8_t>(v >> (8 * b));
}

// A text kept whole up to its slot: one that fills the slot has no terminator. Typing limits
// keep what the user enters shorter; a longer value read from a panel or file goes back as read.
void putText(ConfigImageHX3& img, size_t at, size_t slot, const QString& text) {
    putText(img.data() + at, slot, text, slot);
}

// A combo box's item index as a byte (-1, nothing selected, becomes 255).
void putIndex(ConfigImageHX3& img, size_t at, int index) {
    img[at] = static_cast<uint8_t>(index);
}

// Gives a mask rather than a truth value, so that several ticks can be joined with | into one
// byte; n counts from 0 at the low end.
uint8_t bit(bool on, int n) {
    return on ? static_cast<uint8_t>(1u << n) : 0;
}

// The telephone slots at 4098 + 18k.
struct TelSlot {
    int k;
    // A pointer to member lets building and showing run over the same table, so both directions
    // agree on which edit owns which slot.
    QString Controls::*field;
};
// Slots 6 and 7 have no control, so bytes 4206 to 4241 stay zero in a built image. Slot 8 starts
// at 4098 + 18 * 8 = 4242.
const TelSlot kTelSlots[] = {
    {0, &Controls::Edit5},   {1, &Controls::Edit9},  {2, &Controls::Edit11},
    {3, &Controls::Edit28},  {4, &Controls::Edit15}, {5, &Controls::Edit16},
    {8, &Controls::Edit33},  {9, &Controls::Edit3},  {10, &Controls::Edit37},
    {11, &Controls::Edit38},
};
constexpr size_t kTelBlock = 4098;
constexpr size_t kTelSlot = 18;

// Number edits go through StrToInt, so one that holds no number throws in mid-build and leaves img
// partly filled. The caller has to discard the image then.
void buildControls(const Controls& c, ConfigImageHX3& img) {
    putIndex(img, 1, c.ComboBox1);
    putIndex(img, 2, c.ComboBox2);
    putIndex(img, 3, c.ComboBox4);
    // The bit order is the image's, not that of the check box numbers: CheckBox3 is bit 0 and
    // CheckBox2 is bit 2. showControls tests the same masks.
    img[4] = bit(c.CheckBox3, 0) | bit(c.CheckBox4, 1) | bit(c.CheckBox2, 2) | bit(c.CheckBox5, 3) |
             bit(c.CheckBox6, 4) | bit(c.CheckBox7, 5) | bit(c.CheckBox8, 6) | bit(c.CheckBox9, 7);
    img[5] =
        bit(c.CheckBox10, 0) | bit(c.CheckBox11, 1) | bit(c.CheckBox14, 2) | bit(c.CheckBox15, 3);
    putText(img.data() + 10, 6, c.Edit10, 6);
    putIndex(img, 23, c.ComboBox10);
    img[24] = c.CheckBox13 ? 1 : 0;
    putU16(img, 26, StrToInt(c.Edit4));
    putText(img, 28, 5, c.Edit12);
    // Three combo boxes shrink to one bit each. An index other than 0 sets the bit, and that
    // includes -1 for nothing selected.
    img[36] = bit(c.ComboBox7 != 0, 0) | bit(c.ComboBox11 != 0, 1) | bit(c.ComboBox6 != 0, 2);
    // Edit27 is written three times: to 7-byte slots at 37 and 133 and to a 20-byte slot at 308.
    // Showing reads the one at 308, the only slot that holds a longer password whole.
    putText(img, 37, 7, c.Edit27);
    // The time is split at the colon: "13:05" puts 13 in byte 116 and 5 in byte 112. Without a
    // colon there is no hour to take, so the text is refused like a bad number.
    const int colon = c.MaskEdit1.indexOf(':');
    if (colon < 0)
        throw EConvertError(c.MaskEdit1);
    putU8(img, 116, StrToInt(c.MaskEdit1.left(colon)));
    putU8(img, 112, StrToInt(c.MaskEdit1.mid(colon + 1)));
    putU8(img, 114, StrToInt(c.Edit35));
    putU16(img, 124, hexWord(c.Edit2));
    putIndex(img, 132, c.ComboBox13);
    putText(img, 133, 7, c.Edit27);
    putU8(img, 143, StrToInt(c.Edit26));
    putText(img, 144, 50, c.Edit6);
    putText(img, 200, 30, c.Edit7);
    putText(img, 236, 30, c.Edit8);
    putU16(img, 274, StrToInt(c.Edit13));
    putU16(img, 276, StrToInt(c.Edit14));
    for (size_t i = 0; i < 4; ++i) {
        putU8(img, 280 + i, StrToInt(c.RemoteIp1[i]));
        putU8(img, 284 + i, StrToInt(c.RemoteIp2[i]));
    }
    putText(img, 308, 20, c.Edit27);
    // The panel speaks one data protocol only, whatever the box shows.
    img[328] = 1;
    putIndex(img, 329, c.ComboBox3);
    putU8(img, 330, StrToInt(c.Edit29));
    putU16(img, 336, StrToInt(c.Edit46));
    for (size_t i = 0; i < 4; ++i) {
        putU8(img, 6912 + i, StrToInt(c.Dns1[i]));
        putU8(img, 6916 + i, StrToInt(c.Dns2[i]));
    }
    putText(img, 6928, 50, c.Edit1);
    putText(img, 6978, 50, c.Edit17);
    // ComboBox1 and ComboBox2 are already stored at 1 and 2. Both places have to agree, because on
    // showing the pair at 7040 is read last and wins.
    putIndex(img, 7040, c.ComboBox1);
    putIndex(img, 7041, c.ComboBox2);
    putU16(img, 7168, StrToInt(c.Edit36));
    img[7170] = c.CheckBox1 ? 1 : 0;
    putU16(img, 7172, BatteryCurrentToImage(StrToInt(c.Edit39)));
}

void buildOutputsPage(const Controls& c, ConfigImageHX3& img) {
    putU16(img, 3872, StrToInt(c.Edit34));
    putIndex(img, 3936, c.ComboBox12);
    for (const TelSlot& slot : kTelSlots)
        putText(img, kTelBlock + kTelSlot * slot.k, kTelSlot, c.*slot.field);
    uint8_t tel1 = 0, tel2 = 0;
    for (int i = 0; i < 4; ++i) {
        // The first class takes the highest of the four bits: ticks 1, 0, 0, 1 give 8 + 1 = 9.
        tel1 |= bit(c.Tel1Classes[i], 3 - i);
        tel2 |= bit(c.Tel2Classes[i], 3 - i);
    }
    img[4592] = tel1;
    img[4593] = tel2;
}

// Zone properties lie in parallel arrays, one array per property, while users and partitions are
// whole records. Rows past the panel's counts are skipped, and missing rows leave zeros. Yes/no
// columns of zones and events gather in 32-bit masks with bit i for row i.
void buildTables(const Model& m, ConfigImageHX3& img) {
    uint32_t byp = 0, alarm = 0, restore = 0;
    for (size_t i = 0; i < m.zones.size() && i < kZoneCount; ++i) {
        const Zone& z = m.zones[i];
        ModuleInput ref;
        // Bytes that named no input when the image was shown go back as they came, but only while
        // the row still reads "N/A"; once a module is picked, the picked input wins.
        if (m.keptModuleBytes[i] && z.Zn_Module == QLatin1String("N/A")) {
            ref = *m.keptModuleBytes[i];
        } else {
            // indexOf gives -1 for a text missing from the list, which reaches
            // ModuleInputOfPickIndex as 65535.
            const int p = m.modulePickList.indexOf(z.Zn_Module);
            ref = ModuleInputOfPickIndex(m.modules, static_cast<uint16_t>(p));
        }
        img[416 + i] = ref.module;
        img[448 + i] = ref.input;
        img[384 + i] = pickIndex(partitionPickList(), z.Partition);
        img[800 + i] = pickIndex(definitionPickList(), z.Zn_Def);
        img[768 + i] = pickIndex(zoneTypePickList(), z.Zone_Type);
        byp |= z.BYP ? 1u << i : 0;
        alarm |= z.Alarm ? 1u << i : 0;
        restore |= z.Restore ? 1u << i : 0;
        // The slots lie back to back: for the second zone, i = 1, the code is at 516, the alarm
        // text at 1045 and the restore text at 1813.
        putText(img, 512 + 4 * i, 4, z.Code);
        putText(img, 1024 + 21 * i, 21, z.Alarm_Text);
        putText(img, 1792 + 21 * i, 21, z.Restore_Text);
        putU16(img, 832 + 2 * i, z.Zn_Speed);
        putU16(img, 896 + 2 * i, z.Zn_Repeat);
    }
    putU32(img, 368, byp);
    putU32(img, 372, alarm);
    putU32(img, 376, restore);

    uint32_t enable = 0;
    for (size_t i = 0; i < m.events.size() && i < kEventCount; ++i) {
        putText(img, 2816 + 4 * i, 4, m.events[i].Event_Code);
        putText(img, 3072 + 21 * i, 21, m.events[i].Status_Text);
        enable |= m.events[i].Enable ? 1u << i : 0;
    }
    putU32(img, 3832, enable);
    for (size_t i = 0; i < m.outputs.size() && i < kOutputCount; ++i)
        img[3840 + i] = pickIndex(outputPickList(), m.outputs[i].Out_Def);

    for (size_t i = 0; i < m.users.size() && i < kUserCount; ++i) {
        const User& u = m.users[i];
        // A user record is 50 bytes, so the second one begins at 4658. Its bytes 1 and 41 to 48
        // are not mapped and stay zero.
        uint8_t* rec = img.data() + 4608 + 50 * i;
        rec[0] = u.User_Active ? 1 : 0;
        putText(rec + 2, 17, u.User_Name, 17);
        putText(rec + 19, 17, u.User_Tel, 17);
        putText(rec + 36, 5, u.User_Code, 5);
        uint8_t ticks = 0;
        for (int k = 0; k < 8; ++k)
            ticks |= bit(u.User_P[k], k);
        rec[49] = ticks;
    }

    for (size_t i = 0; i < m.partitions.size() && i < kPartitionCount; ++i) {
        const Partition& p = m.partitions[i];
        // A partition record is 31 bytes, with the name filling 14 to 30. Bytes 1 to 5 and 12 are
        // not mapped and stay zero.
        uint8_t* rec = img.data() + 6656 + 31 * i;
        rec[0] =
            bit(p.P_Enable, 0) | bit(p.P_AutoARM, 1) | bit(p.P_BellSqawk, 2) | bit(p.P_RemOC, 3);
        const uint16_t account = hexWord(p.P_Account);
        rec[6] = static_cast<uint8_t>(account);
        rec[7] = static_cast<uint8_t>(account >> 8);
        // The bell time has two bytes; exit and entry have one each, in that order, so a larger
        // value than 255 there would lose its high bits.
        rec[8] = static_cast<uint8_t>(p.P_tBell);
        rec[9] = static_cast<uint8_t>(p.P_tBell >> 8);
        rec[10] = static_cast<uint8_t>(p.P_tExit);
        rec[11] = static_cast<uint8_t>(p.P_tEntry);
        uint8_t ticks = 0;
        for (int k = 0; k < 8; ++k)
            ticks |= bit(p.P[k], k);
        rec[13] = ticks;
        putText(rec + 14, 17, p.P_Name, 17);
    }

    for (size_t i = 0; i < m.modules.size() && i < kModuleCount; ++i) {
        // A short serial is padded with zero digits rather than read past its end.
        std::string hex = platform::toAnsi(m.modules[i].Module_SN).substr(0, 8);
        // "12AB" becomes "12AB0000", which gives HexToBytes the eight digits it needs for four
        // bytes.
        hex.resize(8, '0');
        devlink::HexToBytes(img.data() + 8194 + 4 * i, hex.data(), 4);
    }
}

// ---- reading -------------------------------------------------------------------------------

uint16_t getU16(const ConfigImageHX3& img, size_t at) {
    // The bytes E8 03 read back as 0x03E8, which is 1000.
    return static_cast<uint16_t>(img[at] | (img[at + 1] << 8));
}

uint32_t getU32(const ConfigImageHX3& img, size_t at) {
    // The top byte is widened to unsigned before its shift; as an int, a set bit 31 would land in
    // the sign.
    return img[at] | (img[at + 1] << 8) | (img[at + 2] << 16) | (uint32_t{img[at + 3]} << 24);
}

QString getText(const ConfigImageHX3& img, size_t at, size_t slot) {
    return getText(img.data() + at, slot);
}

int getIndex(const ConfigImageHX3& img, size_t at) {
    // Read as signed, the counterpart of putIndex: 255 comes back as -1, nothing selected.
    return static_cast<int8_t>(img[at]);
}

QString number(unsigned v) {
    return QString::number(v);
}

// Takes the bytes as they are, without a range check, so the edits must have room for what a byte
// or word can hold, such as 255 or 65535, and not just for what the user may type.
void showControls(const ConfigImageHX3& img, Controls& c) {
    c.ComboBox1 = getIndex(img, 1);
    c.ComboBox2 = getIndex(img, 2);
    c.ComboBox4 = getIndex(img, 3);
    const uint8_t b4 = img[4], b5 = img[5];
    c.CheckBox3 = b4 & 0x01;
    c.CheckBox4 = b4 & 0x02;
    c.CheckBox2 = b4 & 0x04;
    c.CheckBox5 = b4 & 0x08;
    c.CheckBox6 = b4 & 0x10;
    c.CheckBox7 = b4 & 0x20;
    c.CheckBox8 = b4 & 0x40;
    c.CheckBox9 = b4 & 0x80;
    c.CheckBox10 = b5 & 0x01;
    c.CheckBox11 = b5 & 0x02;
    c.CheckBox14 = b5 & 0x04;
    c.CheckBox15 = b5 & 0x08;
    c.Edit10 = getText(img, 10, 6);
    c.ComboBox10 = getIndex(img, 23);
    c.CheckBox13 = img[24] != 0;
    c.Edit4 = number(getU16(img, 26));
    c.Edit12 = getText(img, 28, 5);
    c.ComboBox7 = img[36] & 0x01 ? 1 : 0;
    c.ComboBox11 = img[36] & 0x02 ? 1 : 0;
    c.ComboBox6 = img[36] & 0x04 ? 1 : 0;
    c.Edit27 = getText(img, 308, 20);
    c.MaskEdit1 = QString::asprintf("%02u:%02u", unsigned{img[116]}, unsigned{img[112]});
    c.Edit35 = number(img[114]);
    c.Edit2 = hexWordText(getU16(img, 124));
    c.ComboBox13 = getIndex(img, 132);
    c.Edit26 = number(img[143]);
    c.Edit6 = getText(img, 144, 50);
    c.Edit7 = getText(img, 200, 30);
    c.Edit8 = getText(img, 236, 30);
    c.Edit13 = number(getU16(img, 274));
    c.Edit14 = number(getU16(img, 276));
    for (size_t i = 0; i < 4; ++i) {
        c.RemoteIp1[i] = number(img[280 + i]);
        c.RemoteIp2[i] = number(img[284 + i]);
        c.Dns1[i] = number(img[6912 + i]);
        c.Dns2[i] = number(img[6916 + i]);
    }
    // Building stores 1 here whatever the box says, so an image built by this editor shows index
    // 1; an image from elsewhere shows its own byte.
    c.ComboBox9 = getIndex(img, 328);
    c.ComboBox3 = getIndex(img, 329);
    c.Edit29 = number(img[330]);
    c.Edit46 = number(getU16(img, 336));
    c.Edit34 = number(getU16(img, 3872));
    c.ComboBox12 = getIndex(img, 3936);
    for (const TelSlot& slot : kTelSlots)
        c.*slot.field = getText(img, kTelBlock + kTelSlot * slot.k, kTelSlot);
    for (int i = 0; i < 4; ++i) {
        c.Tel1Classes[i] = img[4592] & (1u << (3 - i));
        c.Tel2Classes[i] = img[4593] & (1u << (3 - i));
    }
    c.Edit1 = getText(img, 6928, 50);
    c.Edit17 = getText(img, 6978, 50);
    // This second reading overrides what bytes 1 and 2 gave above.
    c.ComboBox1 = getIndex(img, 7040);
    c.ComboBox2 = getIndex(img, 7041);
    c.Edit36 = number(getU16(img, 7168));
    c.CheckBox1 = img[7170] != 0;
    c.Edit39 = QString::number(BatteryCurrentFromImage(getU16(img, 7172)));
}

// The modules come first, because the zones' module texts are looked up in the pick list built
// from them. Filling the zones before that would match them against the previous panel's modules.
void showTables(const ConfigImageHX3& img, Model& m, const QString& panelVersion) {
    FillModuleRows(m.modules, img.data() + 8194, panelVersion);
    m.modulePickList = BuildModulePickList(m.modules);

    const uint32_t byp = getU32(img, 368), alarm = getU32(img, 372), restore = getU32(img, 376);
    for (size_t i = 0; i < m.zones.size() && i < kZoneCount; ++i) {
        Zone& z = m.zones[i];
        const ModuleInput ref{img[416 + i], img[448 + i]};
        if (ModuleInputExists(m.modules, ref)) {
            // An index past the end of the list falls back to entry 0, the same entry that stands
            // for "N/A" below.
            const int p = PickIndexOfModuleInput(m.modules, ref.module, ref.input);
            z.Zn_Module =
                p < m.modulePickList.size() ? m.modulePickList.at(p) : m.modulePickList.at(0);
            // Bytes kept from an earlier image are dropped here; otherwise buildTables would write
            // them back as soon as the row reads "N/A".
            m.keptModuleBytes[i].reset();
        } else {
            // Bytes that name no input of the modules: show "N/A" but keep them for the panel.
            z.Zn_Module = m.modulePickList.at(0);
            m.keptModuleBytes[i] = ref;
        }
        z.Code = getText(img, 512 + 4 * i, 4);
        z.Alarm_Text = getText(img, 1024 + 21 * i, 21);
        z.Restore_Text = getText(img, 1792 + 21 * i, 21);
        z.BYP = byp & (1u << i);
        z.Alarm = alarm & (1u << i);
        z.Restore = restore & (1u << i);
        z.Partition = pickEntry(partitionPickList(), img[384 + i]);
        z.Zn_Def = pickEntry(definitionPickList(), img[800 + i]);
        z.Zone_Type = pickEntry(zoneTypePickList(), img[768 + i]);
        z.Zn_Speed = getU16(img, 832 + 2 * i);
        z.Zn_Repeat = getU16(img, 896 + 2 * i);
    }

    const uint32_t enable = getU32(img, 3832);
    for (size_t i = 0; i < m.events.size() && i < kEventCount; ++i) {
        StatusEvent& e = m.events[i];
        const QString code = getText(img, 2816 + 4 * i, 4);
        const QString text = getText(img, 3072 + 21 * i, 21);
        // An empty code or text leaves what the row already has. The zones' codes and texts above
        // are taken over even when empty.
        if (!code.isEmpty())
            e.Event_Code = code;
        if (!text.isEmpty())
            e.Status_Text = text;
        e.Enable = enable & (1u << i);
    }
    for (size_t i = 0; i < m.outputs.size() && i < kOutputCount; ++i)
        m.outputs[i].Out_Def = pickEntry(outputPickList(), img[3840 + i]);

    for (size_t i = 0; i < m.users.size() && i < kUserCount; ++i) {
        User& u = m.users[i];
        const uint8_t* rec = img.data() + 4608 + 50 * i;
        u.User_Active = rec[0] & 1;
        u.User_Name = getText(rec + 2, 17);
        u.User_Tel = getText(rec + 19, 17);
        u.User_Code = getText(rec + 36, 5);
        for (int k = 0; k < 8; ++k)
            u.User_P[k] = rec[49] & (1u << k);
    }

    for (size_t i = 0; i < m.partitions.size() && i < kPartitionCount; ++i) {
        Partition& p = m.partitions[i];
        const uint8_t* rec = img.data() + 6656 + 31 * i;
        p.P_Enable = rec[0] & 0x01;
        p.P_AutoARM = rec[0] & 0x02;
        p.P_BellSqawk = rec[0] & 0x04;
        p.P_RemOC = rec[0] & 0x08;
        p.P_Account = hexWordText(static_cast<uint16_t>(rec[6] | (rec[7] << 8)));
        p.P_tBell = rec[8] | (rec[9] << 8);
        p.P_tExit = rec[10];
        p.P_tEntry = rec[11];
        for (int k = 0; k < 8; ++k)
            p.P[k] = rec[13] & (1u << k);
        p.P_Name = getText(rec + 14, 17);
    }
}

} // namespace

// The zero fill makes the unmapped bytes independent of what the caller's image held before. Build
// into a local image and copy it on success, since a throw leaves this one half built.
void BuildImage(const Model& model, ConfigImageHX3& image) {
    image.fill(0);
    buildControls(model.controls, image);
    buildOutputsPage(model.controls, image);
    buildTables(model, image);
}

// The lengths of the model's vectors bound the loops, so pass a model that already has its rows;
// what the image does not carry stays as it was in the model.
void ShowImage(const ConfigImageHX3& image, Model& model, const QString& panelVersion) {
    showControls(image, model.controls);
    showTables(image, model, panelVersion);
}

} // namespace editors::hx3
