// The HX2 image layout: each field kind at its offset, nothing else touched, and shown back as it
// was set; the check word and the .tcfg file.
#include "editors/hx2/config_image_hx2.h"
#include "editors/hx2/hx2_tcfg.h"
#include "link/checksum.h"

#include <gtest/gtest.h>

#include <functional>

namespace hx2_image_test {

using namespace editors::hx2;

namespace {

// A start model whose pick-list cells all name entries, so that every field round-trips.
Model startModel() {
    // By default zone 4 holds "24h" and output 6 holds "PGM". Neither is in its pick list, so they
    // would be stored as 255 and come back as "ERROR"; the two valid names avoid that.
    Model m = defaultModel();
    m.zones[3].Zn_Def = "24 hours";
    m.outputs[5].Out_Def = "SMS";
    return m;
}

// One setting and its place in the image. The test applies the setting to a start model and
// expects a change in the given bytes and, apart from the check word, nowhere else.
struct LayoutCase {
    const char* name;
    std::function<void(Model&)> set;
    // The first byte to compare, which need not be where the field begins. For the APN it is 144 +
    // 8, because the eight letters of "internet" are already in the start model and only what
    // follows them changes.
    size_t offset;
    // Expected content from the offset on. For texts that leave room in their slot it includes the
    // ending zero.
    std::vector<uint8_t> bytes;
    // Turns the field into text, so that numbers, checks and strings can be compared in the same
    // way.
    std::function<QString(const Model&)> read;
};

QString b(bool v) {
    return v ? "1" : "0";
}

// The setter and the reader are pasted as source text into two lambdas without captures, so they
// can use nothing but the model m and globals.
#define CASE(name, setter, offset, bytes, reader)                                                  \
    LayoutCase {                                                                                   \
        name, [](Model& m) { setter; }, offset, bytes, [](const Model& m) { return reader; }       \
    }
// Wraps the values in parentheses, so that their commas do not split the arguments of CASE; bare
// braces would not protect them.
#define BYTES(...)                                                                                 \
    std::vector<uint8_t> {                                                                         \
        __VA_ARGS__                                                                                \
    }

// Built once, on the first call. Numbers are stored low byte first: "1234" is 0x04D2 and gives D2
// 04. Rows lie at a fixed stride: the text of zone 8 starts 21 * 7 = 147 bytes behind that of zone
// 1, and the telephone of user 40 at 1792 + 19 * 39 + 2 = 2535.
const std::vector<LayoutCase>& layoutCases() {
    // Flags share bytes, one bit for each row. Disabling event 12 clears bit 3 of the second byte,
    // so 0x0F for events 9 to 12 becomes 0x07. The test time "07:30" puts the minutes at 112 and
    // the hours at 116; the two zeros between them belong to the test period at 114.
    static const std::vector<LayoutCase> cases = {
        // combo box indexes; the stored byte is read back signed, so 255 selects nothing
        CASE("priority 1", m.controls.ComboBox1 = 2, 1, BYTES(2),
             QString::number(m.controls.ComboBox1)),
        CASE("priority 3 nothing", m.controls.ComboBox4 = -1, 3, BYTES(255),
             QString::number(m.controls.ComboBox4)),
        CASE("switch mode", m.controls.ComboBox8 = 1, 18, BYTES(1),
             QString::number(m.controls.ComboBox8)),
        CASE("PGM mode", m.controls.ComboBox12 = 1, 54, BYTES(1),
             QString::number(m.controls.ComboBox12)),
        CASE("data protocol", m.controls.ComboBox9 = 3, 328, BYTES(3),
             QString::number(m.controls.ComboBox9)),
        CASE("SMS format", m.controls.ComboBox3 = 2, 329, BYTES(2),
             QString::number(m.controls.ComboBox3)),
        // enable bits of byte 9
        CASE("SMS CMS Tel.1", m.controls.CheckBox3 = true, 9, BYTES(0x01), b(m.controls.CheckBox3)),
        CASE("remote IP 1", m.controls.CheckBox2 = true, 9, BYTES(0x04), b(m.controls.CheckBox2)),
        CASE("DIAL Tel.2", m.controls.CheckBox9 = true, 9, BYTES(0x80), b(m.controls.CheckBox9)),
        // single checks
        CASE("IP to next", m.controls.CheckBox1 = true, 19, BYTES(1), b(m.controls.CheckBox1)),
        CASE("auto ARM", m.controls.CheckBox10 = true, 20, BYTES(1), b(m.controls.CheckBox10)),
        CASE("online mode", m.controls.CheckBox12 = true, 22, BYTES(1), b(m.controls.CheckBox12)),
        CASE("remote O/C", m.controls.CheckBox14 = true, 37, BYTES(1), b(m.controls.CheckBox14)),
        // silent or audible bits
        CASE("panic audible", m.controls.ComboBox6 = 1, 36, BYTES(0x04),
             QString::number(m.controls.ComboBox6)),
        CASE("medical audible", m.controls.ComboBox7 = 1, 36, BYTES(0x01),
             QString::number(m.controls.ComboBox7)),
        // numbers: u8 and u16 little-endian
        CASE("ping interval", m.controls.Edit4 = "1234", 26, BYTES(0xD2, 0x04), m.controls.Edit4),
        CASE("pulse time", m.controls.Edit34 = "65535", 38, BYTES(0xFF, 0xFF), m.controls.Edit34),
        CASE("test period", m.controls.Edit35 = "99", 114, BYTES(99, 0), m.controls.Edit35),
        CASE("connection requests", m.controls.Edit26 = "200", 143, BYTES(200), m.controls.Edit26),
        CASE("port 2", m.controls.Edit14 = "4660", 276, BYTES(0x34, 0x12), m.controls.Edit14),
        CASE("remote IP 2 third", m.controls.RemoteIp2[2] = "192", 286, BYTES(192),
             m.controls.RemoteIp2[2]),
        CASE("max dialing", m.controls.Edit29 = "7", 330, BYTES(7), m.controls.Edit29),
        CASE("exit delay", m.controls.Edit31 = "45", 336, BYTES(45), m.controls.Edit31),
        CASE("entry delay", m.controls.Edit30 = "30", 337, BYTES(30), m.controls.Edit30),
        CASE("bell cut-off", m.controls.Edit32 = "9999", 344, BYTES(0x0F, 0x27), m.controls.Edit32),
        // texts in their slots
        CASE("remote password", m.controls.Edit10 = "A1B2C3", 10,
             BYTES('A', '1', 'B', '2', 'C', '3', 0), m.controls.Edit10),
        CASE("PIN", m.controls.Edit12 = "1234", 28, BYTES('1', '2', '3', '4', 0),
             m.controls.Edit12),
        CASE("APN", m.controls.Edit6 = "internet2", 144 + 8, BYTES('2', 0), m.controls.Edit6),
        CASE("login", m.controls.Edit7 = "me", 200, BYTES('m', 'e', 0), m.controls.Edit7),
        CASE("password", m.controls.Edit8 = "pw", 236, BYTES('p', 'w', 0), m.controls.Edit8),
        CASE("dial tel", m.controls.Edit1 = "*99***2#", 288 + 6, BYTES('2', '#', 0),
             m.controls.Edit1),
        CASE("SMS USER Tel.2", m.controls.Edit9 = "37061", 1024 + 18,
             BYTES('3', '7', '0', '6', '1', 0), m.controls.Edit9),
        CASE("SMS CMS Tel.2", m.controls.Edit16 = "55", 1024 + 90, BYTES('5', '5', 0),
             m.controls.Edit16),
        // hexadecimal word and test time
        CASE("account", m.controls.Edit2 = "0A1F", 124, BYTES(0x1F, 0x0A), m.controls.Edit2),
        CASE("test time", m.controls.MaskEdit1 = "07:30", 112, BYTES(30, 0, 0, 0, 7, 0),
             m.controls.MaskEdit1),
        // zone rows
        CASE("zone 3 alarm", m.zones[2].Alarm = true, 128, BYTES(0x04), b(m.zones[2].Alarm)),
        CASE("zone 8 restore", m.zones[7].Restore = true, 129, BYTES(0x80), b(m.zones[7].Restore)),
        CASE("zone 2 BYP", m.zones[1].BYP = true, 368, BYTES(0x02), b(m.zones[1].BYP)),
        CASE("zone 2 code", m.zones[1].Code = "1A3", 516, BYTES('1', 'A', '3', 0), m.zones[1].Code),
        CASE("zone 5 type", m.zones[4].Zone_Type = "EOL", 772, BYTES(0), m.zones[4].Zone_Type),
        CASE("zone 8 definition", m.zones[7].Zn_Def = "instant STAY", 783, BYTES(8),
             m.zones[7].Zn_Def),
        CASE("zone 2 speed", m.zones[1].Zn_Speed = 65535, 786, BYTES(0xFF, 0xFF),
             QString::number(m.zones[1].Zn_Speed)),
        CASE("zone 8 repeat", m.zones[7].Zn_Repeat = 0x1234, 846, BYTES(0x34, 0x12),
             QString::number(m.zones[7].Zn_Repeat)),
        CASE("zone 2 alarm text", m.zones[1].Alarm_Text = "Zone2 Alarm!", 4119 + 11, BYTES('!', 0),
             m.zones[1].Alarm_Text),
        CASE("zone 8 restore text", m.zones[7].Restore_Text = "12345678901234567890", 4352 + 147,
             BYTES('1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6',
                   '7', '8', '9', '0', 0),
             m.zones[7].Restore_Text),
        // status events
        CASE("event 12 code", m.events[11].Event_Code = "999", 1280 + 44, BYTES('9', '9', '9', 0),
             m.events[11].Event_Code),
        CASE("event 12 disabled", m.events[11].Enable = false, 341, BYTES(0x07),
             b(m.events[11].Enable)),
        CASE("event 1 text", m.events[0].Status_Text = "Periodical tests", 5120 + 15, BYTES('s', 0),
             m.events[0].Status_Text),
        // outputs and users
        CASE("output 6", m.outputs[5].Out_Def = "DIAL", 1541, BYTES(8), m.outputs[5].Out_Def),
        CASE("user 2 active", m.users[1].User_Active = true, 1792 + 19, BYTES(1),
             b(m.users[1].User_Active)),
        CASE("user 40 telephone of 17 digits", m.users[39].User_Tel = "12345678901234567",
             1792 + 19 * 39 + 2,
             BYTES('1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6',
                   '7'),
             m.users[39].User_Tel),
        CASE("user 3 code", m.users[2].User_Code = "9876", 4874, BYTES('9', '8', '7', '6', 0),
             m.users[2].User_Code),
    };
    return cases;
}

TEST(Hx2Image, EveryFieldKindAtItsOffsetAndBack) {
    ConfigImageHX2 base;
    // The reference image: whatever differs from it later was caused by the one setting of the
    // case.
    BuildImage(startModel(), base);
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case, so no setting carries over into the next.
        Model m = startModel();
        c.set(m);
        ConfigImageHX2 image;
        BuildImage(m, image);
        for (size_t k = 0; k < c.bytes.size(); ++k)
            EXPECT_EQ(image[c.offset + k], c.bytes[k]) << "byte " << c.offset + k;
        // Nothing else moved but the check word.
        for (size_t at = 0; at < kImageSize; ++at) {
            const bool inField = at >= c.offset && at < c.offset + c.bytes.size();
            // The four bytes of the check word change with almost any setting in the covered part,
            // so they are left out here and tested through CrcMatches.
            if (!inField && (at < kCrcOffset || at >= kCrcOffset + 4)) {
                // Fatal, since one misplaced field could otherwise report thousands of bytes.
                ASSERT_EQ(image[at], base[at]) << "byte " << at;
            }
        }
        EXPECT_TRUE(CrcMatches(image.data()));
        // Shown into a start model rather than into m, so a changed value can only have come from
        // the image.
        Model shown = startModel();
        ShowImage(image, shown);
        EXPECT_EQ(c.read(shown), c.read(m));
    }
}

// A name outside its list must not stop the build. It is stored as 255, a position that no list
// has, and is shown as "ERROR".
TEST(Hx2Image, DefaultRowsOutsideThePickListsAreStoredAs255AndShownAsError) {
    const Model m = defaultModel();
    ConfigImageHX2 image;
    BuildImage(m, image);
    // Zone definitions start at 776 with one byte for each zone, so zone 4 is at offset 3.
    EXPECT_EQ(image[776 + 3], 255);  // zone 4 "24h"
    EXPECT_EQ(image[1536 + 5], 255); // output 6 "PGM"

    // Every cell after the bad ones is filled too.
    image[768] = 200;
    // Byte 768, set to 200 just before, is the type of zone 1. It shows that any position beyond
    // the list gives "ERROR", not just 255. The check word no longer fits, but ShowImage does not
    // look at it.
    Model shown = startModel();
    // Emptied so that "silent" below must have been filled in from the image, after the bad cell
    // of zone 4.
    shown.zones[7].Zn_Def = "";
    ShowImage(image, shown);
    EXPECT_EQ(shown.zones[0].Zone_Type, "ERROR");
    EXPECT_EQ(shown.zones[3].Zn_Def, "ERROR");
    EXPECT_EQ(shown.zones[7].Zn_Def, "silent");
    EXPECT_EQ(shown.outputs[5].Out_Def, "ERROR");
    // The users come after the zones and outputs, so this shows that the filling went on to the
    // last table.
    EXPECT_EQ(shown.users[0].User_Code, "5830");
}

TEST(Hx2Image, BytesOfNoSettingStayZeroAndTheCheckWordCoversTheFirstBlockOnly) {
    ConfigImageHX2 image;
    BuildImage(startModel(), image);
    EXPECT_EQ(image[16], 0); // behind the six-character password
    // Bytes 4096 and 4097 lie between the check word, which ends at 4095, and the first zone text
    // at 4098.
    EXPECT_EQ(image[4096], 0);
    EXPECT_EQ(image[4097], 0);
    // The sum covers the bytes 0 to 4091, which is everything in front of the check word itself.
    const uint32_t crc = devlink::Crc32(image.data(), 4092);
    // Stored low byte first. The top byte is cast before the shift, because shifting a value above
    // 127 by 24 bits does not fit into a signed int.
    EXPECT_EQ(image[4092] | image[4093] << 8 | image[4094] << 16 | uint32_t(image[4095]) << 24,
              crc);
    // The first byte of zone 1's alarm text, which is outside the covered part, so the check must
    // still pass.
    image[4098] ^= 1;
    EXPECT_TRUE(CrcMatches(image.data()));
    // The last covered byte. The earlier change is still in place and was accepted, so this one
    // alone makes the check fail.
    image[4091] ^= 1;
    EXPECT_FALSE(CrcMatches(image.data()));
}

// A control that can't be converted must throw out of BuildImage, which lets the editor report the
// text and give up the save before writing.
TEST(Hx2Image, NumberControlsWithoutANumberStopTheBuild) {
    // An empty number, a number with a letter behind it, and a time without its colon.
    const std::function<void(Model&)> cases[] = {
        [](Model& m) { m.controls.Edit35 = ""; },
        [](Model& m) { m.controls.Edit34 = "1x"; },
        [](Model& m) { m.controls.MaskEdit1 = "1300"; },
    };
    for (const auto& set : cases) {
        Model m = startModel();
        set(m);
        ConfigImageHX2 image;
        EXPECT_THROW(BuildImage(m, image), EConvertError);
    }
    // The loop has shown that "1x" throws. Here the wording is checked, because the user gets to
    // see it.
    try {
        Model m = startModel();
        m.controls.Edit34 = "1x";
        ConfigImageHX2 image;
        BuildImage(m, image);
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1x' is not a valid integer value");
    }
}

// Encoding and decoding must be exact inverses, and a refused file must leave the target image
// alone.
TEST(Hx2Tcfg, FileRoundTripAndRefusals) {
    Model m = startModel();
    m.controls.Edit6 = "apn";
    m.zones[0].Alarm_Text = "Front";
    ConfigImageHX2 image;
    BuildImage(m, image);
    const std::vector<uint8_t> file = EncodeTcfg(image);
    ASSERT_EQ(file.size(), 8196u);
    // The trailer behind the 8192 bytes of the image is four zeros.
    EXPECT_EQ(std::vector<uint8_t>(file.end() - 4, file.end()), std::vector<uint8_t>(4, 0));
    // Byte 144 is where the APN starts, so its first letter would stand here if the image were
    // stored in plain form.
    EXPECT_NE(file[144], 'a'); // enciphered

    ConfigImageHX2 back{};
    ASSERT_TRUE(DecodeTcfg(file, back));
    EXPECT_EQ(back, image);
    // Encoding the same image twice gives the same bytes, which is what makes a file that is
    // opened and saved again identical.
    EXPECT_EQ(EncodeTcfg(back), file);

    // A changed text behind the check word is accepted; a changed setting is not.
    std::vector<uint8_t> texts = file;
    // The byte is changed in the enciphered file, so after decoding the whole 8-byte block around
    // it is garbled. That block lies behind byte 4095, out of reach of the check word.
    texts[5000] ^= 0x55;
    EXPECT_TRUE(DecodeTcfg(texts, back));
    std::vector<uint8_t> settings = file;
    // Byte 100 is in the covered part, so the garbled block breaks the check sum.
    settings[100] ^= 0x55;
    // Starts as zeros and must still be zeros after the refusal, so the result may be handed over
    // only once the check word fits.
    ConfigImageHX2 untouched{};
    EXPECT_FALSE(DecodeTcfg(settings, untouched));
    EXPECT_EQ(untouched, ConfigImageHX2{});
    // One byte less than the image needs. With 8192 bytes and no trailer the file is accepted.
    EXPECT_FALSE(DecodeTcfg(std::vector<uint8_t>(file.begin(), file.begin() + 8191), untouched));
    // The trailer is not read.
    EXPECT_TRUE(DecodeTcfg(std::vector<uint8_t>(file.begin(), file.begin() + 8192), untouched));
}

// Tells damage from unusual but valid content in the texts and codes that no check word covers.
TEST(Hx2Image, DamageInTheUncheckedHalfIsNamedByField) {
    ConfigImageHX2 sound;
    BuildImage(startModel(), sound);
    EXPECT_TRUE(DamagedFields(sound).isEmpty());
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        // The names expected in the report; an empty list means that the content must be accepted.
        QStringList damaged;
    };
    // A file's changed byte garbles its whole 8-byte cipher block, so every field with bytes in a
    // damaged block is named; 5-byte code slots always share their blocks.
    const std::vector<uint8_t> full21(21, 'A');
    // Zone 5's text takes bytes 4182 to 4202. A bad byte at 4184 is in block 4184 to 4191, wholly
    // inside that slot, so one field is named. At 4201 the block is 4200 to 4207 and reaches into
    // zone 6, so two are. The letter in user 4's code at 4880 reaches user 5, whose code starts at
    // 4884.
    const Case cases[] = {
        {"control character", 4098 + 21 * 4 + 2, {0x07}, {"zone 5 alarm text"}},
        // What a panel may hold beyond what the editor lets the user type is no damage.
        {"a text that fills its slot", 4352 + 21 * 7, full21, {}},
        {"anything but zeros behind the end", 4098 + 21 * 2 + 19, {0x41}, {"zone 3 alarm text"}},
        {"a block shared by two texts",
         4098 + 21 * 4 + 19,
         {0x41},
         {"zone 5 alarm text", "zone 6 alarm text"}},
        {"a letter in a code", 4864 + 5 * 3 + 1, {'x'}, {"user 4 code", "user 5 code"}},
        {"a code that fills its slot", 4864 + 5 * 39, {'1', '2', '3', '4', '5'}, {}},
        {"an event text longer than the editor types", 5120 + 21 * 2, full21, {}},
        {"letters of the code page are text", 4098, {0xE6, 0xF8}, {}},
    };
    for (const Case& c : cases) {
        // A copy of the sound image for each case. The check word needs no update, because the
        // changed bytes lie behind the part it covers.
        ConfigImageHX2 image = sound;
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + long(c.offset));
        EXPECT_EQ(DamagedFields(image), c.damaged) << c.what;
    }
    // Two separate faults in one image: both fields must be named, in the order of their place in
    // the image. Each bad byte is in a block that lies inside a single slot, so no neighbour is
    // added.
    ConfigImageHX2 both = sound;
    both[4098 + 21 * 2 + 12] = 0x01;
    both[5120 + 21 * 11 + 5] = 0x1B;
    EXPECT_EQ(DamagedFields(both), (QStringList{"zone 3 alarm text", "status event 12 text"}));
}

} // namespace

} // namespace hx2_image_test
