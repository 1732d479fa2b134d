/*
 * Turns the HX2 editor's Model into the fixed-size configuration image and back, and looks for
 * damage in an image. BuildImage clears the image, writes the controls, then the tables, and last
 * the checksum; ShowImage reads the same positions into a Model whose rows must already exist.
 * Tables of offsets and member pointers drive both directions for most controls, while the row
 * tables repeat their offsets in buildTables, showTables and uncheckedSlots, which must agree.
 * CrcMatches tests the bytes before kCrcOffset, and DamagedFields judges the texts the checksum
 * does not cover by their content.
 */
#include "editors/hx2/config_image_hx2.h"

#include "editors/common/image_fields.h"
#include "link/checksum.h"

#include <vector>

namespace editors::hx2 {

namespace {

using common::getText;
using common::getU16;
using common::getU32;
using common::hexWord;
using common::hexWordText;
using common::pickEntry;
using common::pickIndex;
using common::putU16;
using common::putU32;

// A text kept whole up to its slot: one that fills the slot has no terminator. Typing limits
// keep what the user enters shorter; a longer value read from a panel or file goes back as read.
void putText(uint8_t* img, size_t at, size_t slot, const QString& text) {
    common::putText(img + at, slot, text, slot);
}

uint8_t bit(bool on, int n) {
    return on ? static_cast<uint8_t>(1u << n) : 0;
}

// A combo box's item index as a byte (-1, nothing selected, becomes 255).
uint8_t index(int i) {
    return static_cast<uint8_t>(i);
}

// The telephone fields at 1024 + 18k.
QString Controls::*const kTelephones[6] = {&Controls::Edit5,  &Controls::Edit9,  &Controls::Edit11,
                                           &Controls::Edit28, &Controls::Edit15, &Controls::Edit16};
constexpr size_t kTelBlock = 1024;
constexpr size_t kTelSlot = 18;

struct ByteEdit {
    size_t at;
    QString Controls::*field;
};
const ByteEdit kByteEdits[] = {{143, &Controls::Edit26},
                               {330, &Controls::Edit29},
                               {336, &Controls::Edit31},
                               {337, &Controls::Edit30}};
// Shares its entry type with kByteEdits, but each value here takes two bytes, low byte first.
const ByteEdit kWordEdits[] = {{26, &Controls::Edit4},   {38, &Controls::Edit34},
                               {114, &Controls::Edit35}, {274, &Controls::Edit13},
                               {276, &Controls::Edit14}, {344, &Controls::Edit32}};

struct TextEdit {
    size_t at;
    size_t slot;
    QString Controls::*field;
};
// Edit27 is listed twice, so building writes it to both 133 and 308. The order of the entries
// matters when reading, where the later one wins.
const TextEdit kTextEdits[] = {{28, 5, &Controls::Edit12},  {133, 7, &Controls::Edit27},
                               {144, 50, &Controls::Edit6}, {200, 30, &Controls::Edit7},
                               {236, 30, &Controls::Edit8}, {288, 20, &Controls::Edit1},
                               {308, 7, &Controls::Edit27}};

struct IndexBox {
    size_t at;
    int Controls::*field;
};
const IndexBox kIndexBoxes[] = {{1, &Controls::ComboBox1},   {2, &Controls::ComboBox2},
                                {3, &Controls::ComboBox4},   {18, &Controls::ComboBox8},
                                {23, &Controls::ComboBox10}, {54, &Controls::ComboBox12},
                                {328, &Controls::ComboBox9}, {329, &Controls::ComboBox3}};

struct Check {
    size_t at;
    bool Controls::*field;
};
const Check kChecks[] = {{19, &Controls::CheckBox1},  {20, &Controls::CheckBox10},
                         {21, &Controls::CheckBox11}, {22, &Controls::CheckBox12},
                         {24, &Controls::CheckBox13}, {37, &Controls::CheckBox14}};

// Byte 9, bit n: the enable tick of a telephone or remote IP.
bool Controls::*const kEnableBits[8] = {
    &Controls::CheckBox3, &Controls::CheckBox4, &Controls::CheckBox2, &Controls::CheckBox5,
    &Controls::CheckBox6, &Controls::CheckBox7, &Controls::CheckBox8, &Controls::CheckBox9};

void buildControls(const Controls& c, uint8_t* img) {
    for (const IndexBox& b : kIndexBoxes)
        img[b.at] = index(c.*b.field);
    for (const Check& k : kChecks)
        img[k.at] = c.*k.field ? 1 : 0;
    // Bits are only added, so byte 9 must be zero on entry; BuildImage clears the image for this.
    for (int n = 0; n < 8; ++n)
        img[9] |= bit(c.*kEnableBits[n], n);
    common::putText(img + 10, 6, c.Edit10, 6); // six characters, no terminator
    // StrToInt throws on an empty or malformed text and so ends the build halfway. The cast does
    // not check the range (256 would be stored as 0), so the numbers must have been checked
    // before.
    for (const ByteEdit& e : kByteEdits)
        img[e.at] = static_cast<uint8_t>(StrToInt(c.*e.field));
    for (const ByteEdit& e : kWordEdits)
        putU16(img + e.at, static_cast<uint32_t>(StrToInt(c.*e.field)));
    for (const TextEdit& t : kTextEdits)
        putText(img, t.at, t.slot, c.*t.field);
    // Three boxes share one byte. Any index but 0 sets the bit, also -1 for nothing selected. With
    // ComboBox7 at 1, ComboBox11 at 0 and ComboBox6 at 1 the byte is 5.
    img[36] = bit(c.ComboBox7 != 0, 0) | bit(c.ComboBox11 != 0, 1) | bit(c.ComboBox6 != 0, 2);
    const int colon = c.MaskEdit1.indexOf(':');
    // A text without a colon raises the same error as a bad number, so callers have one type to
    // catch.
    if (colon < 0)
        throw EConvertError(c.MaskEdit1);
    // The part before the colon is a word at 116, the part after it a byte at 112: "05:30" stores
    // 5 and 30, and showControls pads them back to "05:30".
    putU16(img + 116, static_cast<uint32_t>(StrToInt(c.MaskEdit1.left(colon))));
    img[112] = static_cast<uint8_t>(StrToInt(c.MaskEdit1.mid(colon + 1)));
    putU16(img + 124, hexWord(c.Edit2));
    for (size_t i = 0; i < 4; ++i) {
        img[280 + i] = static_cast<uint8_t>(StrToInt(c.RemoteIp1[i]));
        img[284 + i] = static_cast<uint8_t>(StrToInt(c.RemoteIp2[i]));
    }
    for (size_t k = 0; k < 6; ++k)
        putText(img, kTelBlock + kTelSlot * k, kTelSlot, c.*kTelephones[k]);
}

void buildTables(const Model& m, uint8_t* img) {
    // Bounded by the rows as well as by the image's count: surplus rows are ignored, and the
    // places of absent rows stay zero.
    for (size_t i = 0; i < m.zones.size() && i < kZoneCount; ++i) {
        const Zone& z = m.zones[i];
        // One byte holds this flag for all zones, a bit each, so kZoneCount must not exceed 8.
        img[128] |= bit(z.Alarm, int(i));
        img[129] |= bit(z.Restore, int(i));
        img[368] |= bit(z.BYP, int(i));
        putText(img, 512 + 4 * i, 4, z.Code);
        img[768 + i] = pickIndex(zoneTypePickList(), z.Zone_Type);
        img[776 + i] = pickIndex(definitionPickList(), z.Zn_Def);
        putU16(img + 784 + 2 * i, static_cast<uint32_t>(z.Zn_Speed));
        putU16(img + 832 + 2 * i, static_cast<uint32_t>(z.Zn_Repeat));
        putText(img, 4098 + 21 * i, 21, z.Alarm_Text);
        putText(img, 4352 + 21 * i, 21, z.Restore_Text);
    }
    uint32_t enable = 0;
    for (size_t i = 0; i < m.events.size() && i < kEventCount; ++i) {
        putText(img, 1280 + 4 * i, 4, m.events[i].Event_Code);
        putText(img, 5120 + 21 * i, 21, m.events[i].Status_Text);
        // Collected in a 32-bit word and written once after the loop, which limits kEventCount to
        // 32.
        enable |= m.events[i].Enable ? 1u << i : 0;
    }
    putU32(img + 340, enable);
    for (size_t i = 0; i < m.outputs.size() && i < kOutputCount; ++i)
        img[1536 + i] = pickIndex(outputPickList(), m.outputs[i].Out_Def);
    for (size_t i = 0; i < m.users.size() && i < kUserCount; ++i) {
        // A record has 19 bytes: the active flag at 0, byte 1 left at zero, the telephone in the
        // 17 bytes from 2. The record of row 1 starts at 1811. The user's code lies apart from it,
        // in 5-byte slots from 4864.
        uint8_t* rec = img + 1792 + 19 * i;
        rec[0] = m.users[i].User_Active ? 1 : 0;
        putText(rec, 2, 17, m.users[i].User_Tel);
        putText(img, 4864 + 5 * i, 5, m.users[i].User_Code);
    }
}

QString number(unsigned v) {
    return QString::number(v);
}

// The inverse of index(): 255 comes back as -1, nothing selected.
int signedIndex(uint8_t b) {
    return static_cast<int8_t>(b);
}

void showControls(const uint8_t* img, Controls& c) {
    for (const IndexBox& b : kIndexBoxes)
        c.*b.field = signedIndex(img[b.at]);
    for (const Check& k : kChecks)
        c.*k.field = img[k.at] != 0;
    for (int n = 0; n < 8; ++n)
        c.*kEnableBits[n] = img[9] & (1u << n);
    c.Edit10 = getText(img + 10, 6);
    for (const ByteEdit& e : kByteEdits)
        c.*e.field = number(img[e.at]);
    for (const ByteEdit& e : kWordEdits)
        c.*e.field = number(getU16(img + e.at));
    // Edit27 is set from 133 and then from 308: the second copy is what shows.
    for (const TextEdit& t : kTextEdits)
        c.*t.field = getText(img + t.at, t.slot);
    c.ComboBox7 = img[36] & 0x01 ? 1 : 0;
    c.ComboBox11 = img[36] & 0x02 ? 1 : 0;
    c.ComboBox6 = img[36] & 0x04 ? 1 : 0;
    c.MaskEdit1 = QString::asprintf("%02u:%02u", unsigned{getU16(img + 116)}, unsigned{img[112]});
    c.Edit2 = hexWordText(getU16(img + 124));
    for (size_t i = 0; i < 4; ++i) {
        c.RemoteIp1[i] = number(img[280 + i]);
        c.RemoteIp2[i] = number(img[284 + i]);
    }
    for (size_t k = 0; k < 6; ++k)
        c.*kTelephones[k] = getText(img + kTelBlock + kTelSlot * k, kTelSlot);
}

void showTables(const uint8_t* img, Model& m) {
    // Fills the rows that are there and adds none, so the caller must supply the tables with their
    // rows.
    for (size_t i = 0; i < m.zones.size() && i < kZoneCount; ++i) {
        Zone& z = m.zones[i];
        z.Alarm = img[128] & (1u << i);
        z.Restore = img[129] & (1u << i);
        z.BYP = img[368] & (1u << i);
        z.Code = getText(img + 512 + 4 * i, 4);
        // A position outside the list shows as "ERROR". Unless the list has an entry of that name,
        // building again stores 255 for it, whatever the position was.
        z.Zone_Type = pickEntry(zoneTypePickList(), img[768 + i]);
        z.Zn_Def = pickEntry(definitionPickList(), img[776 + i]);
        z.Zn_Speed = getU16(img + 784 + 2 * i);
        z.Zn_Repeat = getU16(img + 832 + 2 * i);
        z.Alarm_Text = getText(img + 4098 + 21 * i, 21);
        z.Restore_Text = getText(img + 4352 + 21 * i, 21);
    }
    const uint32_t enable = getU32(img + 340);
    for (size_t i = 0; i < m.events.size() && i < kEventCount; ++i) {
        // The code must have a value: an empty slot keeps the row's code.
        const QString code = getText(img + 1280 + 4 * i, 4);
        if (!code.isEmpty())
            m.events[i].Event_Code = code;
        // Unlike the code above, an empty text replaces what the row held.
        m.events[i].Status_Text = getText(img + 5120 + 21 * i, 21);
        m.events[i].Enable = enable & (1u << i);
    }
    for (size_t i = 0; i < m.outputs.size() && i < kOutputCount; ++i)
        m.outputs[i].Out_Def = pickEntry(outputPickList(), img[1536 + i]);
    for (size_t i = 0; i < m.users.size() && i < kUserCount; ++i) {
        const uint8_t* rec = img + 1792 + 19 * i;
        // Looks at bit 0 alone, where the check boxes of showControls take any value but 0 as
        // ticked: a 2 here means inactive.
        m.users[i].User_Active = rec[0] & 1;
        m.users[i].User_Tel = getText(rec + 2, 17);
        m.users[i].User_Code = getText(img + 4864 + 5 * i, 5);
    }
}

} // namespace

void BuildImage(const Model& model, ConfigImageHX2& image) {
    // Needed because the flag bytes are built with |=, and because unused bytes and the rest
    // behind each text must be zero; markDamage relies on the latter.
    image.fill(0);
    buildControls(model.controls, image.data());
    buildTables(model, image.data());
    // Must come last, since it covers all bytes before kCrcOffset. When a conversion throws
    // earlier, the image is left partly filled and without a checksum, so it must not be used.
    putU32(image.data() + kCrcOffset, devlink::Crc32(image.data(), kCrcOffset));
}

// Does not test the image itself: CrcMatches and DamagedFields are separate calls, and a damaged
// image is shown as it is.
void ShowImage(const ConfigImageHX2& image, Model& model) {
    showControls(image.data(), model.controls);
    showTables(image.data(), model);
}

namespace {

// A text slot of the unchecked half.
struct TextSlot {
    size_t at;
    size_t size;
    bool digitsOnly; // a code
    QString name;
};

// The order here is the order in which DamagedFields lists the names, which count from 1 while the
// slots count from 0.
std::vector<TextSlot> uncheckedSlots() {
    std::vector<TextSlot> fields;
    for (size_t i = 0; i < kZoneCount; ++i)
        fields.push_back(
            {4098 + 21 * i, 21, false, QStringLiteral("zone %1 alarm text").arg(i + 1)});
    for (size_t i = 0; i < kZoneCount; ++i)
        fields.push_back(
            {4352 + 21 * i, 21, false, QStringLiteral("zone %1 restore text").arg(i + 1)});
    for (size_t i = 0; i < kUserCount; ++i)
        fields.push_back({4864 + 5 * i, 5, true, QStringLiteral("user %1 code").arg(i + 1)});
    for (size_t i = 0; i < kEventCount; ++i)
        fields.push_back(
            {5120 + 21 * i, 21, false, QStringLiteral("status event %1 text").arg(i + 1)});
    return fields;
}

// Marks the cipher blocks holding bytes no panel or editor writes into `slot`: a control
// character, anything but digits in a code, and anything but zeros behind the end (images are
// built on zeros). A text may fill its slot without a terminator, and be longer than the editor
// lets the user type.
void markDamage(const uint8_t* img, const TextSlot& slot, std::vector<bool>& badBlocks) {
    auto mark = [&](size_t at) { badBlocks[at / kCipherBlock] = true; };
    size_t n = 0;
    for (; n < slot.size && img[slot.at + n] != 0; ++n) {
        const uint8_t c = img[slot.at + n];
        // The byte is unsigned, so values from 0x80 up pass as letters of the code page, except in
        // a code.
        if (c < 0x20 || c == 0x7F || (slot.digitsOnly && (c < '0' || c > '9')))
            mark(slot.at + n);
    }
    // Byte n is the terminator itself, so the test starts behind it: for the code "12" in its
    // 5-byte slot, bytes 3 and 4 must be zero. A text that fills its slot leaves nothing to test.
    for (size_t k = n + 1; k < slot.size; ++k)
        if (img[slot.at + k] != 0)
            mark(slot.at + k);
}

} // namespace

QStringList DamagedFields(const ConfigImageHX2& image) {
    // A changed byte of the file garbles its whole 8-byte cipher block: every field with bytes in
    // a block found damaged is named, also where its own bytes still look like a text.
    const std::vector<TextSlot> fields = uncheckedSlots();
    std::vector<bool> badBlocks(kImageSize / kCipherBlock, false);
    // All slots are marked before any is named, because neighbours share blocks. Block 608 holds
    // bytes 4864 to 4871: the whole code of user 1 and the first three bytes of user 2's. A bad
    // byte in the first code therefore names both users.
    for (const TextSlot& slot : fields)
        markDamage(image.data(), slot, badBlocks);
    QStringList damaged;
    for (const TextSlot& slot : fields) {
        // The slot's last byte decides the last block: 21 bytes from 4098 end at 4118 and touch
        // blocks 512 to 514.
        for (size_t b = slot.at / kCipherBlock; b <= (slot.at + slot.size - 1) / kCipherBlock;
             ++b) {
            if (badBlocks[b]) {
                damaged << slot.name;
                // One bad block is enough; going on could name the field twice.
                break;
            }
        }
    }
    return damaged;
}

// Takes a bare pointer without a length, so the caller must supply at least kCrcOffset + 4 bytes.
bool CrcMatches(const uint8_t* image) {
    return devlink::Crc32(image, kCrcOffset) == getU32(image + kCrcOffset);
}

} // namespace editors::hx2
