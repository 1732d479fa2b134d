// Input rules of the HX3 editor's controls and the zone-table field rules.
#include "editors/hx3/hx3_rules.h"

#include <gtest/gtest.h>

namespace hx3_rules_test {

using namespace editors::hx3;

namespace {

// Characters that don't fit are dropped, never converted, and the rest keep their order: the
// lower-case a in "12a4" is lost rather than raised to A.
TEST(Hx3Rules, TypingFilters) {
    EXPECT_EQ(HexOnly("12a4"), "124");
    EXPECT_EQ(HexOnly("0A1F"), "0A1F");
    EXPECT_EQ(HexOnly("g-Z9"), "9");
    EXPECT_EQ(DigitsOnly("+37 (06) 1-2"), "370612");
    EXPECT_EQ(DigitsOnly("ABC"), "");
}

TEST(Hx3Rules, LeavingAControl) {
    struct Case {
        QString (*rule)(const QString&);
        const char* in;
        const char* out;
    };
    // A value of the wrong length is replaced whole, not padded: account "124" becomes "0000", not
    // "0124".
    const Case cases[] = {
        {AccountExit, "124", "0000"},      {AccountExit, "0A1F", "0A1F"},
        {TelephoneExit, "", "0"},          {TelephoneExit, "123", "123"},
        {PasswordExit, "12345", "480317"}, {PasswordExit, "654321", "654321"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rule(c.in), c.out) << c.in;
}

// Too long counts as wrong just as too short does: "1234" gives "000" and is not cut to "123".
TEST(Hx3Rules, CodesKeepThreeCharacters) {
    EXPECT_EQ(CodeSetText("12"), "000");
    EXPECT_EQ(CodeSetText("1A"), "000");
    EXPECT_EQ(CodeSetText("1234"), "000");
    EXPECT_EQ(CodeSetText("1A3"), "1A3");
}

TEST(Hx3Rules, DefinitionSetsCodeTextsAndTicks) {
    // Codes are not unique: "delay" and "interior STAY" share 134, so a definition can't be told
    // from its code alone.
    const std::pair<const char*, const char*> codes[] = {
        {"delay", "134"},    {"interior", "132"},      {"instant", "130"},
        {"24 hours", "133"}, {"silent", "122"},        {"fire", "110"},
        {"ON/OFF", "409"},   {"interior STAY", "134"}, {"instant STAY", "132"}};
    for (auto [def, code] : codes)
        EXPECT_EQ(CodeOfDefinition(def), code);

    Zone z;
    z.Code = "000";
    // The index counts from zero while the texts count from one, so 4 gives "Input 5 Alarm".
    ZnDefSetText(z, 4, "fire");
    EXPECT_EQ(z.Code, "110");
    EXPECT_EQ(z.Zn_Def, "fire");
    EXPECT_EQ(z.Alarm_Text, "Input 5 Alarm");
    EXPECT_EQ(z.Restore_Text, "Input 5 Restore");
    EXPECT_TRUE(z.Alarm);
    EXPECT_TRUE(z.Restore);

    // Texts already there stay; an unknown definition keeps the code.
    z.Alarm_Text = "Door";
    // "24h" is not the listed "24 hours", so the 110 set by "fire" stays although Zn_Def takes the
    // new text.
    ZnDefSetText(z, 4, "24h");
    EXPECT_EQ(z.Code, "110");
    EXPECT_EQ(z.Zn_Def, "24h");
    EXPECT_EQ(z.Alarm_Text, "Door");
}

TEST(Hx3Rules, FireTwoWireMakesTheDefinitionFire) {
    Zone z;
    z.Code = "130";
    z.Zn_Def = "instant";
    // Only the definition follows the type: the code stays 130 instead of taking fire's 110, and a
    // later change to "NC" does not bring "instant" back.
    ZoneTypeSetText(z, "Fire 2-Wire");
    EXPECT_EQ(z.Zn_Def, "fire");
    EXPECT_EQ(z.Code, "130");
    EXPECT_EQ(z.Zone_Type, "Fire 2-Wire");
    ZoneTypeSetText(z, "NC");
    EXPECT_EQ(z.Zn_Def, "fire");
    EXPECT_EQ(z.Zone_Type, "NC");
}

TEST(Hx3Rules, DataProtocolLocksTransport) {
    // The result is the transport index to force, or -1 when the protocol forces none, which also
    // covers no selection (-1).
    EXPECT_EQ(ForcedTransportIndex(0), 0);
    EXPECT_EQ(ForcedTransportIndex(2), 0);
    EXPECT_EQ(ForcedTransportIndex(3), 1);
    EXPECT_EQ(ForcedTransportIndex(1), -1);
    EXPECT_EQ(ForcedTransportIndex(-1), -1);
}

} // namespace

} // namespace hx3_rules_test
