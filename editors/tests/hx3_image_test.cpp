// The HX3 image layout: each field kind at its offset, and shown back as it was set.
#include "editors/hx3/config_image_hx3.h"
#include "editors/hx3/hx3_modules.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace hx3_image_test {

using namespace editors::hx3;

namespace {

// Every test here takes this model, changes the fields it is about, and passes it through
// BuildImage and often back through ShowImage. Edit46 is a number control, and BuildImage throws
// EConvertError when such a control holds no number, so it gets a plain "0" before a test touches
// anything else.
Model startModel() {
    Model m = defaultModel();
    m.controls.Edit46 = "0";
    return m;
}

// One row of the layout table. The test applies set to a fresh start model, builds the image,
// compares bytes from offset onwards, then uses read to compare the field in the set model with
// the same field after ShowImage.
struct LayoutCase {
    // Goes into SCOPED_TRACE, so a failure names the field as well as the number of the row.
    const char* name;
    std::function<void(Model&)> set;
    // Counted from the start of the whole image, not from a block or a record.
    size_t offset;
    // Just these bytes are compared with literal values, so a text row ends in 0 to pin its
    // terminator as well. A byte holding several flags is compared whole: 0x04 for CheckBox2 also
    // demands that the other seven bits are clear.
    std::vector<uint8_t> bytes;
    // Gives text for every kind of field, so that flags, list indexes and strings can share one
    // comparison.
    std::function<QString(const Model&)> read;
};

// Single digits can be joined, so a row with several flags compares them as one string such as
// "10".
QString b(bool v) {
    return v ? "1" : "0";
}

// Builds the table on the first call and keeps it, so the suite's size and every test run see the
// same rows. The index of a row is the test parameter.
const std::vector<LayoutCase>& layoutCases() {
    // Words are stored low byte first: 1234 is 0x04D2 and gives D2 04, and account "0A1F" gives 1F
    // 0A. A module serial keeps its written order instead: "34A1B2C3" gives 34 A1 B2 C3. Flags of
    // table rows count bits from row 0, so zone 32 is bit 31, which is 0x80 in the fourth byte.
    // Pick lists store a position counted from 0, so partition "3" is stored as 2. The time
    // "07:30" puts minutes at 112 and hours at 116, with the test period between them at 114.
    static const std::vector<LayoutCase> cases = {
        // single controls: index, check, bits, u8, u16, text, hex word, time
        {"primary mode",
         [](Model& m) { m.controls.ComboBox1 = 2; },
         1,
         {2},
         [](const Model& m) { return QString::number(m.controls.ComboBox1); }},
        {"primary mode again",
         [](Model& m) { m.controls.ComboBox1 = 1; },
         7040,
         {1},
         [](const Model& m) { return QString::number(m.controls.ComboBox1); }},
        {"backup 1 mode again",
         [](Model& m) { m.controls.ComboBox2 = 2; },
         7041,
         {2},
         [](const Model& m) { return QString::number(m.controls.ComboBox2); }},
        {"enable bit 2 CheckBox2",
         [](Model& m) { m.controls.CheckBox2 = true; },
         4,
         {0x04},
         [](const Model& m) { return b(m.controls.CheckBox2); }},
        {"enable bit 7 CheckBox9",
         [](Model& m) { m.controls.CheckBox9 = true; },
         4,
         {0x80},
         [](const Model& m) { return b(m.controls.CheckBox9); }},
        {"Tel.5 enable",
         [](Model& m) { m.controls.CheckBox15 = true; },
         5,
         {0x08},
         [](const Model& m) { return b(m.controls.CheckBox15); }},
        {"remote password",
         [](Model& m) { m.controls.Edit10 = "123456"; },
         10,
         {'1', '2', '3', '4', '5', '6', 0},
         [](const Model& m) { return m.controls.Edit10; }},
        {"GPRS ping tick",
         [](Model& m) { m.controls.CheckBox13 = true; },
         24,
         {1},
         [](const Model& m) { return b(m.controls.CheckBox13); }},
        {"GPRS ping",
         [](Model& m) { m.controls.Edit4 = "1234"; },
         26,
         {0xD2, 0x04},
         [](const Model& m) { return m.controls.Edit4; }},
        {"SIM PIN",
         [](Model& m) { m.controls.Edit12 = "1234"; },
         28,
         {'1', '2', '3', '4', 0},
         [](const Model& m) { return m.controls.Edit12; }},
        {"panic audible",
         [](Model& m) { m.controls.ComboBox6 = 1; },
         36,
         {0x04},
         [](const Model& m) { return QString::number(m.controls.ComboBox6); }},
        {"crypt password first copy",
         [](Model& m) { m.controls.Edit27 = "abcdef"; },
         37,
         {'a', 'b', 'c', 'd', 'e', 'f', 0},
         [](const Model& m) { return m.controls.Edit27; }},
        {"crypt password third copy",
         [](Model& m) { m.controls.Edit27 = "xyz"; },
         308,
         {'x', 'y', 'z', 0},
         [](const Model& m) { return m.controls.Edit27; }},
        {"test time",
         [](Model& m) { m.controls.MaskEdit1 = "07:30"; },
         112,
         {30, 0, 0, 0, 7},
         [](const Model& m) { return m.controls.MaskEdit1; }},
        {"test period",
         [](Model& m) { m.controls.Edit35 = "14"; },
         114,
         {14},
         [](const Model& m) { return m.controls.Edit35; }},
        {"account",
         [](Model& m) { m.controls.Edit2 = "0A1F"; },
         124,
         {0x1F, 0x0A},
         [](const Model& m) { return m.controls.Edit2; }},
        {"charset",
         [](Model& m) { m.controls.ComboBox13 = 2; },
         132,
         {2},
         [](const Model& m) { return QString::number(m.controls.ComboBox13); }},
        {"attempts",
         [](Model& m) { m.controls.Edit26 = "7"; },
         143,
         {7},
         [](const Model& m) { return m.controls.Edit26; }},
        {"APN",
         [](Model& m) { m.controls.Edit6 = "web.apn"; },
         144,
         {'w', 'e', 'b', '.', 'a', 'p', 'n', 0},
         [](const Model& m) { return m.controls.Edit6; }},
        {"login",
         [](Model& m) { m.controls.Edit7 = "me"; },
         200,
         {'m', 'e', 0},
         [](const Model& m) { return m.controls.Edit7; }},
        {"password",
         [](Model& m) { m.controls.Edit8 = "pw"; },
         236,
         {'p', 'w', 0},
         [](const Model& m) { return m.controls.Edit8; }},
        {"port 2",
         [](Model& m) { m.controls.Edit14 = "65535"; },
         276,
         {0xFF, 0xFF},
         [](const Model& m) { return m.controls.Edit14; }},
        {"remote IP 2",
         [](Model& m) {
             // One string per octet, stored in reading order at 284 to 287. The read below looks
             // at the last octet; a mix-up in the other three would show when the image is built
             // again.
             m.controls.RemoteIp2 = {"10", "0", "0", "254"};
         },
         284,
         {10, 0, 0, 254},
         [](const Model& m) { return m.controls.RemoteIp2[3]; }},
        {"backup 2 protocol",
         [](Model& m) { m.controls.ComboBox3 = 3; },
         329,
         {3},
         [](const Model& m) { return QString::number(m.controls.ComboBox3); }},
        {"max dialing",
         [](Model& m) { m.controls.Edit29 = "9"; },
         330,
         {9},
         [](const Model& m) { return m.controls.Edit29; }},
        {"return to primary",
         [](Model& m) { m.controls.Edit46 = "300"; },
         336,
         {0x2C, 0x01},
         [](const Model& m) { return m.controls.Edit46; }},
        {"pulse time",
         [](Model& m) { m.controls.Edit34 = "25"; },
         3872,
         {25, 0},
         [](const Model& m) { return m.controls.Edit34; }},
        {"PGM mode",
         [](Model& m) { m.controls.ComboBox12 = 1; },
         3936,
         {1},
         [](const Model& m) { return QString::number(m.controls.ComboBox12); }},
        {"SMS Tel.1 slot 0",
         [](Model& m) { m.controls.Edit5 = "37061234567"; },
         4098,
         {'3', '7', '0', '6', '1', '2', '3', '4', '5', '6', '7', 0},
         [](const Model& m) { return m.controls.Edit5; }},
        {"Backup 2 Tel.3 slot 8",
         [](Model& m) { m.controls.Edit33 = "99"; },
         4242,
         {'9', '9', 0},
         [](const Model& m) { return m.controls.Edit33; }},
        {"SMS Tel.5 slot 11",
         [](Model& m) { m.controls.Edit38 = "5"; },
         4296,
         {'5', 0},
         [](const Model& m) { return m.controls.Edit38; }},
        {"Tel 1 alarms class",
         [](Model& m) { m.controls.Tel1Classes[0] = true; },
         4592,
         {0x08},
         [](const Model& m) { return b(m.controls.Tel1Classes[0]); }},
        {"Tel 2 tests class",
         [](Model& m) { m.controls.Tel2Classes[3] = true; },
         4593,
         {0x01},
         [](const Model& m) { return b(m.controls.Tel2Classes[3]); }},
        {"DNS1",
         [](Model& m) {
             // The four octets fill 6912 to 6915 and the second address follows, which is why its
             // last octet is expected at 6919.
             m.controls.Dns1 = {"8", "8", "4", "4"};
         },
         6912,
         {8, 8, 4, 4},
         [](const Model& m) { return m.controls.Dns1.back(); }},
        {"DNS2 last",
         [](Model& m) { m.controls.Dns2[3] = "1"; },
         6919,
         {1},
         [](const Model& m) { return m.controls.Dns2[3]; }},
        {"domain 2",
         [](Model& m) { m.controls.Edit17 = "a.b"; },
         6978,
         {'a', '.', 'b', 0},
         [](const Model& m) { return m.controls.Edit17; }},
        {"SMS ping",
         [](Model& m) { m.controls.Edit36 = "900"; },
         7168,
         {0x84, 0x03},
         [](const Model& m) { return m.controls.Edit36; }},
        {"SMS ping tick",
         [](Model& m) { m.controls.CheckBox1 = true; },
         7170,
         {1},
         [](const Model& m) { return b(m.controls.CheckBox1); }},
        {"battery 2000",
         [](Model& m) { m.controls.Edit39 = "2000"; },
         7172,
         {119, 0},
         [](const Model& m) { return m.controls.Edit39; }},
        // table rows: bits, pick indexes, texts, u16s, records
        {"zone 32 bypass",
         [](Model& m) { m.zones[31].BYP = true; },
         368,
         {0, 0, 0, 0x80},
         [](const Model& m) { return b(m.zones[31].BYP); }},
        {"zone 2 alarm",
         [](Model& m) { m.zones[1].Alarm = true; },
         372,
         {0x02},
         [](const Model& m) { return b(m.zones[1].Alarm); }},
        {"zone 1 restore",
         [](Model& m) { m.zones[0].Restore = true; },
         376,
         {0x01},
         [](const Model& m) { return b(m.zones[0].Restore); }},
        {"zone 1 partition 3",
         [](Model& m) { m.zones[0].Partition = "3"; },
         384,
         {2},
         [](const Model& m) { return m.zones[0].Partition; }},
        {"zone 2 code",
         [](Model& m) { m.zones[1].Code = "1A3"; },
         516,
         {'1', 'A', '3', 0},
         [](const Model& m) { return m.zones[1].Code; }},
        {"zone 3 type",
         [](Model& m) { m.zones[2].Zone_Type = "Fire 2-Wire"; },
         770,
         {3},
         [](const Model& m) { return m.zones[2].Zone_Type; }},
        {"zone 32 definition",
         [](Model& m) { m.zones[31].Zn_Def = "instant STAY"; },
         831,
         {8},
         [](const Model& m) { return m.zones[31].Zn_Def; }},
        {"zone 2 speed",
         [](Model& m) { m.zones[1].Zn_Speed = 65535; },
         834,
         {0xFF, 0xFF},
         [](const Model& m) { return QString::number(m.zones[1].Zn_Speed); }},
        {"zone 1 repeat",
         [](Model& m) { m.zones[0].Zn_Repeat = 300; },
         896,
         {0x2C, 0x01},
         [](const Model& m) { return QString::number(m.zones[0].Zn_Repeat); }},
        {"zone 2 alarm text",
         [](Model& m) { m.zones[1].Alarm_Text = "Door"; },
         1045,
         {'D', 'o', 'o', 'r', 0},
         [](const Model& m) { return m.zones[1].Alarm_Text; }},
        {"zone 2 restore text",
         [](Model& m) { m.zones[1].Restore_Text = "Ok"; },
         1813,
         {'O', 'k', 0},
         [](const Model& m) { return m.zones[1].Restore_Text; }},
        {"event 2 code",
         [](Model& m) { m.events[1].Event_Code = "B12"; },
         2820,
         {'B', '1', '2', 0},
         [](const Model& m) { return m.events[1].Event_Code; }},
        {"event 19 text",
         [](Model& m) { m.events[18].Status_Text = "X"; },
         3072 + 21 * 18,
         {'X', 0},
         [](const Model& m) { return m.events[18].Status_Text; }},
        {"event enable word",
         [](Model& m) {
             // Every row is set, not just one, so that exactly the bit of event 9 remains. Bits
             // count from event 1, so event 9 is bit 8, the lowest bit of the second byte.
             for (auto& e : m.events)
                 e.Enable = e.Event_ID == 9;
         },
         3832,
         {0x00, 0x01, 0x00, 0x00},
         [](const Model& m) { return b(m.events[8].Enable) + b(m.events[0].Enable); }},
        {"output 6",
         [](Model& m) { m.outputs[5].Out_Def = "Fire PGM (KEY Shortcut  CLEAR+ENTER)"; },
         3845,
         {13},
         [](const Model& m) { return m.outputs[5].Out_Def; }},
        {"user 2 record",
         [](Model& m) {
             // User records are 50 bytes long and start at 4608, so the second one is at 4608 + 50
             // = 4658. The bytes listed here cover the active flag, a zero byte and the name; the
             // rows after this one check the telephone at 19, the code at 36 and the partition
             // flags at 49.
             User& u = m.users[1];
             u.User_Active = true;
             u.User_Name = "Ann";
             u.User_Tel = "123";
             u.User_Code = "9876";
             // Element 0 is the lowest bit, so elements 1 and 7 give 0x02 + 0x80 = 0x82 in the
             // last byte of the record.
             u.User_P = {false, true, false, false, false, false, false, true};
         },
         4658,
         {1, 0, 'A', 'n', 'n', 0},
         [](const Model& m) {
             const User& u = m.users[1];
             // Joins the whole record, so this row proves that every field of it comes back, not
             // just those whose bytes are listed.
             QString s = b(u.User_Active) + u.User_Name + u.User_Tel + u.User_Code;
             for (bool p : u.User_P)
                 s += b(p);
             return s;
         }},
        {"user 2 tel and code",
         [](Model& m) {
             // The telephone and the code lie next to each other. Setting both shows that the
             // telephone's terminator is still there when the code slot is in use.
             m.users[1].User_Tel = "123";
             m.users[1].User_Code = "9876";
         },
         4658 + 19,
         {'1', '2', '3', 0},
         [](const Model& m) { return m.users[1].User_Tel; }},
        {"user 2 code",
         [](Model& m) { m.users[1].User_Code = "9876"; },
         4658 + 36,
         {'9', '8', '7', '6', 0},
         [](const Model& m) { return m.users[1].User_Code; }},
        {"user 2 partitions",
         [](Model& m) {
             // The read below takes one set and one clear element, so flags shown all on or all
             // off would fail.
             m.users[1].User_P = {false, true, false, false, false, false, false, true};
         },
         4658 + 49,
         {0x82},
         [](const Model& m) { return b(m.users[1].User_P[7]) + b(m.users[1].User_P[0]); }},
        {"partition 2 bits",
         [](Model& m) {
             // Partition records are 31 bytes long and start at 6656, so the second one is at
             // 6687. Its first byte holds the flags.
             Partition& p = m.partitions[1];
             // Cleared on purpose: the expected byte 0x0A is just the two flags set below, 0x02
             // and 0x08, and a set enable flag would add to it.
             p.P_Enable = false;
             p.P_AutoARM = true;
             p.P_RemOC = true;
         },
         6687,
         {0x0A},
         [](const Model& m) {
             const Partition& p = m.partitions[1];
             return b(p.P_Enable) + b(p.P_AutoARM) + b(p.P_BellSqawk) + b(p.P_RemOC);
         }},
        {"partition 2 account and timers",
         [](Model& m) {
             // These fields start 6 bytes into the record: the account as a hex word, the bell
             // time as a word, exit and entry as one byte each, a zero byte, then the flags of P.
             // The name follows at 14.
             Partition& p = m.partitions[1];
             p.P_Account = "12AB";
             // Above 255 so that both bytes count: 600 is 0x0258, stored as 58 02.
             p.P_tBell = 600;
             p.P_tExit = 45;
             p.P_tEntry = 30;
             // Elements 0 and 2 give 1 + 4 = 5, the last byte listed.
             p.P = {true, false, true, false, false, false, false, false};
         },
         6687 + 6,
         {0xAB, 0x12, 0x58, 0x02, 45, 30, 0, 0x05},
         [](const Model& m) {
             const Partition& p = m.partitions[1];
             return p.P_Account + QString::number(p.P_tBell) + QString::number(p.P_tExit) +
                    QString::number(p.P_tEntry) + b(p.P[0]) + b(p.P[2]);
         }},
        {"partition 8 name",
         [](Model& m) { m.partitions[7].P_Name = "Garage"; },
         6656 + 31 * 7 + 14,
         {'G', 'a', 'r', 'a', 'g', 'e', 0},
         [](const Model& m) { return m.partitions[7].P_Name; }},
        {"module 3 serial",
         [](Model& m) { m.modules[3].Module_SN = "34A1B2C3"; },
         8194 + 12,
         {0x34, 0xA1, 0xB2, 0xC3},
         [](const Model& m) { return m.modules[3].Module_SN; }},
    };
    // The table is static, so the reference a test takes to one of its rows stays valid while the
    // test runs.
    return cases;
}

// The parameter is a position in layoutCases(), not the row itself, and must stay below the size
// of the table.
class LayoutTest : public ::testing::TestWithParam<size_t> {};

// Checks each row in three steps: literal bytes at the offset, the value after showing, and an
// equal image after building from what was shown. The last step covers the bytes and fields the
// row doesn't name.
TEST_P(LayoutTest, StoresAtItsOffsetAndShowsBack) {
    const LayoutCase& c = layoutCases()[GetParam()];
    SCOPED_TRACE(c.name);
    // A separate model from the one shown into below, so the changed value can reach the second
    // model through the image alone.
    Model set = startModel();
    c.set(set);
    ConfigImageHX3 image;
    BuildImage(set, image);
    // Goes over the row's own bytes, which may cross into a neighbouring field: the five bytes of
    // the test time include the test period at 114 and need it to be 0.
    for (size_t i = 0; i < c.bytes.size(); ++i)
        EXPECT_EQ(image[c.offset + i], c.bytes[i]) << "byte " << c.offset + i;

    // Shown into an editor with different values, the field comes back as it was set.
    Model shown = startModel();
    ShowImage(image, shown, "HX3 v1");
    // Compares with the set model, not with a literal, so a row's value must survive the round
    // trip unchanged. Battery 2000 does, stored as 119; 550 would come back as 500 and has its own
    // test.
    EXPECT_EQ(c.read(shown), c.read(set));

    // And nothing else moved: building again gives the same bytes.
    ConfigImageHX3 again;
    BuildImage(shown, again);
    EXPECT_EQ(again, image);
}

// The range stops before its end value, so a row added to the table is run without a change here.
INSTANTIATE_TEST_SUITE_P(Fields, LayoutTest, ::testing::Range<size_t>(0, layoutCases().size()));

// The stored value is a scaled current with its fraction cut off, and reading it back gives whole
// hundreds. The two functions are therefore not exact inverses: 1240 is stored as 74 and shown as
// 1200.
TEST(Hx3Image, BatteryCurrentIsTruncatedFromTheExtendedProduct) {
    // Pairs of milliamperes and the stored value.
    const std::pair<int, int> stored[] = {{500, 29}, {100, 5},    {1240, 74},
                                          {550, 32}, {2000, 119}, {0, 0}};
    for (auto [mA, value] : stored)
        EXPECT_EQ(BatteryCurrentToImage(mA), value) << mA;
    // The other way round: the stored value comes first here. 32 is what 550 was stored as, and it
    // shows as 500.
    const std::pair<int, int> shown[] = {{29, 500}, {74, 1200}, {119, 2000}, {32, 500}, {5, 100}};
    for (auto [value, mA] : shown)
        EXPECT_EQ(BatteryCurrentFromImage(static_cast<uint16_t>(value)), mA) << value;

    Model m = startModel();
    // The same loss through the whole path: the text "550" becomes 32 in the image, and showing
    // that image replaces the text with "500".
    m.controls.Edit39 = "550";
    ConfigImageHX3 image;
    BuildImage(m, image);
    EXPECT_EQ(image[7172], 32);
    ShowImage(image, m, {});
    EXPECT_EQ(m.controls.Edit39, "500");
}

TEST(Hx3Image, FixedBytesAndUnmappedBytesAreZero) {
    Model m = startModel();
    m.controls.ComboBox9 = 3; // "AKC" is not kept: the panel always gets 1
    ConfigImageHX3 image;
    BuildImage(m, image);
    // The built byte is 1 although the control says 3, so the choice in the control has no effect
    // on the image.
    EXPECT_EQ(image[328], 1);
    // No field may write into the tail of the image, from 12280 to its end.
    for (size_t i = 12280; i < kImageSize; ++i)
        EXPECT_EQ(image[i], 0);
    // The Edit10 slot has no terminator of its own; byte 16 stays zero.
    EXPECT_EQ(image[16], 0);
    // Shown into the same model, which still holds 3, to prove that ShowImage overwrites the
    // control with the stored 1.
    ShowImage(image, m, {});
    EXPECT_EQ(m.controls.ComboBox9, 1);
    // Slots 6, 7 and 12..27 of the telephone block stay zero.
    for (int k : {6, 7, 12, 27})
        EXPECT_EQ(image[4098 + 18 * k], 0) << k;
}

// The telephone slot of a user record covers bytes 19 to 35, just 17 characters, and the code
// starts at 36. A full number has no room for a terminator, so the reader has to stop at the end
// of the slot.
TEST(Hx3Image, SeventeenDigitUserTelephoneFillsItsSlot) {
    Model m = startModel();
    m.users[0].User_Tel = "12345678901234567";
    m.users[0].User_Code = "1111";
    ConfigImageHX3 image;
    BuildImage(m, image);
    // The last digit sits in the last byte of the slot, and the first digit of the code follows at
    // once.
    EXPECT_EQ(image[4608 + 35], '7');
    EXPECT_EQ(image[4608 + 36], '1');
    Model shown = startModel();
    ShowImage(image, shown, {});
    // A reader that looked only for a terminator would run on into the code and give
    // "123456789012345671111".
    EXPECT_EQ(shown.users[0].User_Tel, "12345678901234567");
    EXPECT_EQ(shown.users[0].User_Code, "1111");
}

TEST(Hx3Image, PickIndexesOutsideTheirListsShowErrorAndStay255) {
    Model m = startModel(); // zone 4's default definition "24h" is not in the list
    ConfigImageHX3 image;
    // First the building side: a text that is not in its list is stored as 255 and doesn't make
    // the build fail.
    BuildImage(m, image);
    EXPECT_EQ(image[800 + 3], 255);
    EXPECT_EQ(image[384 + 6], 255); // default partition "0" of zone 7
    // Now the showing side, with stored values that name no list entry: 200 for output 3, and 4
    // for the type of zone 6.
    image[3840 + 2] = 200;
    image[768 + 5] = 4;
    Model shown = startModel();
    ShowImage(image, shown, {});
    EXPECT_EQ(shown.zones[3].Zn_Def, "ERROR");
    EXPECT_EQ(shown.zones[6].Partition, "ERROR");
    EXPECT_EQ(shown.outputs[2].Out_Def, "ERROR");
    EXPECT_EQ(shown.zones[5].Zone_Type, "ERROR");
    // The rest is still filled in.
    EXPECT_EQ(shown.zones[0].Zn_Def, "delay");
    EXPECT_EQ(shown.outputs[3].Out_Def, "Ready");
    ConfigImageHX3 again;
    // "ERROR" is itself in none of the lists, so building stores 255. The original 200 and 4 are
    // not kept, unlike the module pairs of a zone.
    BuildImage(shown, again);
    EXPECT_EQ(again[3842], 255);
    EXPECT_EQ(again[768 + 5], 255);
}

TEST(Hx3Image, TelephoneSlotsAreShownWholeAndBuiltBackAsRead) {
    // Slot k of the telephone block, the number it holds and the control that shows it; a number
    // of 18 characters fills its slot without a terminator.
    const struct {
        int k;
        std::string stored;
        // A pointer to the member, so one loop can preset and check a different control for each
        // slot.
        QString Controls::*control;
    } cases[] = {{0, std::string(18, '1'), &Controls::Edit5},
                 {1, "+3706200000012345", &Controls::Edit9},
                 {2, "*123#+3706200001", &Controls::Edit11},
                 {9, "7", &Controls::Edit3}};
    Model m = startModel();
    ConfigImageHX3 image;
    // Starts from a complete image, so the slots patched below are the only difference from a
    // normal build.
    BuildImage(m, image);
    for (const auto& c : cases) {
        // Clears all 18 bytes before copying, so a short number such as "7" is followed by zeros
        // and not by remains of the old one. Slot 9 starts at 4098 + 18 * 9 = 4260.
        std::fill_n(image.begin() + 4098 + 18 * c.k, 18, 0);
        std::copy(c.stored.begin(), c.stored.end(), image.begin() + 4098 + 18 * c.k);
    }
    Model shown = startModel();
    // Puts other text in the controls first, so a slot that ShowImage skipped would be noticed.
    for (const auto& c : cases)
        shown.controls.*c.control = "555"; // what an earlier panel or file showed
    ShowImage(image, shown, {});
    for (const auto& c : cases)
        EXPECT_EQ(shown.controls.*c.control, QString::fromStdString(c.stored)) << c.k;
    ConfigImageHX3 again;
    // The 18-character number must also be written back in full, without a terminator that would
    // cut it or spill into slot 1 at 4116.
    BuildImage(shown, again);
    EXPECT_EQ(again, image);
}

TEST(Hx3Image, EventCodesAndTextsComeOnlyFromFilledSlots) {
    // Zeroed by the braces, since no BuildImage call fills it here: every code and text slot is
    // empty.
    ConfigImageHX3 image{};
    Model m = startModel();
    // Empty slots leave the code and text the model already had. The enable flag has no such
    // exception and follows its bit, which is 0.
    ShowImage(image, m, {});
    EXPECT_EQ(m.events[12].Event_Code, "302");
    EXPECT_EQ(m.events[12].Status_Text, "Low Battery");
    EXPECT_FALSE(m.events[12].Enable);
}

TEST(Hx3Image, NumberControlWithoutANumberFailsTheBuild) {
    // Three ways to fail: no text at all, a letter after the digits, and a time without its colon.
    const std::function<void(Controls&)> breakers[] = {
        [](Controls& c) { c.Edit34.clear(); },
        [](Controls& c) { c.Edit46 = "1x"; },
        [](Controls& c) { c.MaskEdit1 = "1300"; },
    };
    for (const auto& breakIt : breakers) {
        // A fresh model for each change, so a failure can't come from the one before.
        Model m = startModel();
        breakIt(m.controls);
        ConfigImageHX3 image;
        EXPECT_THROW(BuildImage(m, image), EConvertError);
    }
    // The loop above already demands the exception for an empty Edit34; this block is about its
    // message, which quotes the text as it was, so an empty one shows as two apostrophes.
    try {
        Model m = startModel();
        m.controls.Edit34 = "";
        ConfigImageHX3 image;
        BuildImage(m, image);
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
}

// Blanks are allowed before the number but not after it, and both "$" and "0x" start a hex number.
TEST(Hx3Image, StrToIntFollowsTheClassLibrary) {
    EXPECT_EQ(StrToInt("  42"), 42);
    EXPECT_EQ(StrToInt("-7"), -7);
    EXPECT_EQ(StrToInt("$1F"), 31);
    EXPECT_EQ(StrToInt("0x10"), 16);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
    // One past the largest value throws and doesn't wrap round, and "$" without digits is no
    // number.
    for (const char* bad : {"", " ", "12 ", "2147483648", "1e3", "$"})
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
}

// A number too large for its field neither throws nor stops at the maximum; the high bits are
// dropped. 300 is stored as 300 - 256 = 44, and 70000 as 70000 - 65536 = 4464.
TEST(Hx3Image, NumbersKeepTheirLowBits) {
    Model m = startModel();
    m.controls.Edit26 = "300";   // u8
    m.controls.Edit13 = "70000"; // u16
    ConfigImageHX3 image;
    BuildImage(m, image);
    EXPECT_EQ(image[143], 300 & 0xFF);
    EXPECT_EQ(image[274] | (image[275] << 8), 70000 & 0xFFFF);
}

} // namespace

} // namespace hx3_image_test
