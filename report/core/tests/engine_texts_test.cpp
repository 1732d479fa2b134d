/*
 * Checks the engine's text table, in which a numeric identifier leads to a message, a paper name
 * or a band name. Paper and band numbers are first turned into identifiers by helper functions and
 * then looked up with BkLoadStr like the rest. The table is shared by the whole process, so the
 * test that replaces it also resets it.
 */
#include "report/core/engine_texts.h"

#include <gtest/gtest.h>

namespace engine_texts_test {

using namespace report;

namespace {

TEST(EngineTexts, TextsByIdentifier) {
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {65168, ".csv"},
        {65253, "Illegal character in numeric contant \"%s\""},
        {65255, "end of string ('"},
        {65257, "Error in expression : %s"},
        {65292, "Circular linking not allowed"},
        {65329, "Cannot add a %s component to a report."},
        {65349, "Move subdetail down"},
        {65351, "Next"},
        {65409, "Illegal call to NewPage"},
        {65410, "BkPrinter not ready"},
        {65418, "TBriskRep is busy"},
        {65429, "100% Size"},
        {65535, "Quarto 215 x 275 mm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BkLoadStr(c.id), c.text) << c.id;
}

// The range has gaps, and a lookup in a gap or outside the range gives an empty string instead of
// failing. BkTextExists tells such a gap apart.
TEST(EngineTexts, UnassignedIdentifiersAreEmpty) {
    for (int id : {65174, 65183, 65271, 65350, 65368, 65373, 65387, 65167, 65536, 0}) {
        EXPECT_FALSE(BkTextExists(id)) << id;
        EXPECT_EQ(BkLoadStr(id), "") << id;
    }
    int assigned = 0;
    for (int id = SBkFirstTextId; id <= SBkLastTextId; ++id)
        assigned += BkTextExists(id);
    // Identifiers 65168 to 65535 make 368 numbers, of which 15 have no text, leaving 353.
    EXPECT_EQ(assigned, 368 - 15);
}

TEST(EngineTexts, PaperAndBandNames) {
    EXPECT_EQ(BkLoadStr(PaperNameId(0)), "Default size");
    EXPECT_EQ(BkLoadStr(PaperNameId(1)), "Letter 8 1/2 x 11 in");
    EXPECT_EQ(BkLoadStr(PaperNameId(9)), "A4 210 x 297 mm");
    EXPECT_EQ(BkLoadStr(PaperNameId(16)), "10 x 14 in");
    EXPECT_EQ(BkLoadStr(PaperNameId(47)), "Envelope Invite 220 x 220 mm");
    EXPECT_EQ(BkLoadStr(PaperNameId(48)), "RESERVED--DO NOT USE");
    EXPECT_EQ(BkLoadStr(PaperNameId(64)), "A5 Extra 174 x 235 mm");
    EXPECT_EQ(BkLoadStr(PaperNameId(69)), "Custom Size");
    // Past the last paper, 69, the helper answers 0, which is itself an identifier without a text.
    EXPECT_EQ(PaperNameId(70), 0);
    EXPECT_EQ(BkLoadStr(BandTypeNameId(0)), "Title");
    EXPECT_EQ(BkLoadStr(BandTypeNameId(9)), "Overlay");
    EXPECT_EQ(BkLoadStr(BandTypeNameId(10)), "Wild");
    EXPECT_EQ(BkLoadStr(BandTypeNameId(11)), "Child");
    EXPECT_EQ(BkLoadStr(BandComponentNameId(7)), "SubDetailBand");
    EXPECT_EQ(BkLoadStr(BandComponentNameId(10)), "WildBand");
    EXPECT_EQ(BkLoadStr(BandComponentNameId(11)), "ChildBand");
}

// The new table replaces the old one completely instead of being merged into it, so a text it does
// not list, such as 65410, becomes empty.
TEST(EngineTexts, AReplacedTableChangesTheTexts) {
    SetEngineTexts({{SBkReportBusy, "Bericht läuft"}});
    EXPECT_EQ(BkLoadStr(SBkReportBusy), "Bericht läuft");
    EXPECT_EQ(BkLoadStr(65410), "");
    // Without this, the tests that follow would find a table with one entry.
    ResetEngineTexts();
    EXPECT_EQ(BkLoadStr(SBkReportBusy), "TBriskRep is busy");
}

} // namespace

} // namespace engine_texts_test
