/*
 * Checks the VT52 parser and builder, whose sequences have a fixed form without parameter lists.
 * Only the cursor move carries values, as two raw bytes that are each 31 above the coordinate. The
 * tests run a table of sequences at each split position, mix codes with text, and compare the
 * builder's bytes with what the parser reads back.
 */
#include "escape_test_support.h"
#include "serialui/escape_vt52.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace escape_vt52_test {

using namespace serialui;

using namespace escape_testing;

// After "\033Y" the next two bytes are taken as they are, even NUL or ESC, and 31 is subtracted
// from each: "$" is 36 and gives 5, "*" is 42 and gives 11. The byte 0xFF counts as 255 and gives
// 224, so it is read as unsigned. The case with a NUL needs an explicit length, or the string
// would end there.
TEST(EscapeVT52, ConformanceTableWholeAndSplitAtEveryByte) {
    struct Case {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"\033A", "code:ecCursorUp()"},
        {"\033B", "code:ecCursorDown()"},
        {"\033C", "code:ecCursorRight()"},
        {"\033D", "code:ecCursorLeft()"},
        {"\033H", "code:ecCursorHome()"},
        {"\033I", "code:ecReverseLineFeed()"},
        {"\033J", "code:ecEraseScreenFrom()"},
        {"\033K", "code:ecEraseLineFrom()"},
        {"\033Z", "code:ecIdentify()"},
        {"\033/Z", "code:ecIdentResponse()"},
        {"\033/\033", "code:ecUnknown()"},
        {"\033Y$*", "code:ecCursorMove(5,11)"},
        {"\033Y  ", "code:ecCursorMove(1,1)"},
        {std::string("\033Y\x00\xFF", 4), "code:ecCursorMove(-31,224)"},
        {"\033Y\033\033", "code:ecCursorMove(-4,-4)"},
        {"\033[", "code:ecUnknown()"},
        {"\033E", "code:ecUnknown()"},
        {"\033\033", "code:ecUnknown()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(1));
        // The last split is the full length, so the second part is empty and the sequence is also
        // tested in one piece.
        for (size_t split = 1; split <= c.bytes.size(); ++split) {
            TEscapeCodesVT52 parser;
            auto events = feed(parser, c.bytes.substr(0, split));
            const auto rest = feed(parser, c.bytes.substr(split));
            events.insert(events.end(), rest.begin(), rest.end());
            EXPECT_EQ(events, std::vector<std::string>{c.expected}) << "split at " << split;
        }
        TEscapeCodesVT52 parser;
        // A plain character after the code must not disturb the stored sequence, and must itself
        // be read as text.
        feed(parser, c.bytes + "x");
        EXPECT_EQ(parser.Sequence(), c.bytes.substr(1));
        EXPECT_EQ(parser.Character(), 'x');
    }
}

// The bytes "!!" belong to the move and are not text: "!" is 33, so both coordinates are 2.
TEST(EscapeVT52, PlainTextBetweenCodes) {
    TEscapeCodesVT52 parser;
    EXPECT_EQ(feed(parser, "ab\033Hc\033Y!!d\r"),
              (std::vector<std::string>{"char:a", "char:b", "code:ecCursorHome()", "char:c",
                                        "code:ecCursorMove(2,2)", "char:d", "char:\r"}));
}

// The builder adds the 31 that the parser subtracts, so 5 and 11 become 0x24 and 0x2A. Without a
// list both coordinates are 1, which is written as two spaces.
TEST(EscapeVT52, BuilderBytesAndRoundTrip) {
    TEscapeCodesVT52 vt52;
    const TEscapeParams move{"5", "11"};
    EXPECT_EQ(vt52.EscCodeToStr(ecCursorMove, &move), "\033Y\x24\x2A");
    EXPECT_EQ(vt52.EscCodeToStr(ecCursorMove, nullptr), "\033Y  ");
    // Out-of-range coordinates stay inside the printable bytes rather than becoming controls.
    const TEscapeParams outOfRange{"0", "300"};
    // The 0 would give byte 31 and is raised to 32, a space; the 300 would give 331 and is held at
    // 255.
    EXPECT_EQ(vt52.EscCodeToStr(ecCursorMove, &outOfRange), "\033Y \xFF");

    struct Row {
        TEscapeCode code;
        std::string bytes;
    } rows[] = {
        {ecCursorUp, "\033A"},       {ecCursorDown, "\033B"},      {ecCursorLeft, "\033D"},
        {ecCursorRight, "\033C"},    {ecCursorHome, "\033H"},      {ecReverseLineFeed, "\033I"},
        {ecEraseLineFrom, "\033K"},  {ecEraseScreenFrom, "\033J"}, {ecIdentify, "\033Z"},
        {ecIdentResponse, "\033/Z"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vt52.EscCodeToStr(r.code, nullptr), r.bytes) << codeName(r.code);

    // Every other code has no VT52 form.
    for (int i = ecUnknown; i <= ecTest; ++i) {
        const auto code = static_cast<TEscapeCode>(i);
        // ecCursorMove is named separately because it is missing from the rows, which are built
        // without parameters.
        const bool expressed = std::any_of(std::begin(rows), std::end(rows),
                                           [&](const Row& r) { return r.code == code; }) ||
                               code == ecCursorMove;
        if (!expressed) {
            // Parameters are passed here so that an empty result cannot come from a missing list.
            EXPECT_EQ(vt52.EscCodeToStr(code, &move), "") << codeName(code);
        }
    }

    // The parser reads back what the builder writes.
    for (const Row& r : rows) {
        TEscapeCodesVT52 parser;
        EXPECT_EQ(feed(parser, r.bytes),
                  std::vector<std::string>{std::string("code:") + codeName(r.code) + "()"});
    }
    TEscapeCodesVT52 parser;
    EXPECT_EQ(feed(parser, vt52.EscCodeToStr(ecCursorMove, &move)),
              std::vector<std::string>{"code:ecCursorMove(5,11)"});
}

} // namespace escape_vt52_test
