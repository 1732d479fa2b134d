/*
 * Checks the VT100 parser and the builder that writes the same codes. One table of sequences is
 * run byte by byte, split in two at each inner position, and joined into a single stream with text
 * between, so both the reports and the state left behind are covered. Further tests cover the
 * length cap, parameters left over from an earlier code, the bytes the builder writes, and reading
 * those bytes back. The last test covers GetParam, which turns a parameter's text into a number.
 */
#include "escape_test_support.h"
#include "serialui/escape_vt100.h"

#include <gtest/gtest.h>

namespace escape_vt100_test {

using namespace serialui;

using namespace escape_testing;

namespace {

// One sequence and its report. The group only labels failures, and bytes must start with ESC and
// complete exactly one code at the last byte, because the tests count on both.
struct Case {
    const char* group;
    std::string bytes;
    std::string expected; // the one report at the last byte
};

// The expected texts also fix which parameters survive. Where a number selects the code it is
// dropped, so "[2J" gives ecEraseScreen(), while "[0m" and "[0c" keep their "0". An empty field
// stays attached to its separator: "[;5H" has the single parameter ";5", and "[1;;4H" has "1" and
// ";4". A leading "?" stays part of the first parameter, as in "?1".
const std::vector<Case>& conformanceCases() {
    // An octal escape takes at most three digits, so "\0337" is ESC followed by the character 7.
    static const std::vector<Case> cases = {
        {"cursor", "\033[A", "code:ecCursorUp()"},
        {"cursor", "\033[5B", "code:ecCursorDown(5)"},
        {"cursor", "\033[12C", "code:ecCursorRight(12)"},
        {"cursor", "\033[D", "code:ecCursorLeft()"},
        {"cursor", "\033[H", "code:ecCursorHome()"},
        {"cursor", "\033[12;40H", "code:ecCursorHome(12,40)"},
        {"cursor", "\033[;5H", "code:ecCursorHome(;5)"},
        {"cursor", "\033[1;;4H", "code:ecCursorHome(1,;4)"},
        {"cursor", "\033[3;4f", "code:ecCursorMove(3,4)"},
        {"cursor", "\033OA", "code:ecAppCursorUp()"},
        {"cursor", "\033OB", "code:ecAppCursorDown()"},
        {"cursor", "\033OC", "code:ecAppCursorRight()"},
        {"cursor", "\033OD", "code:ecAppCursorLeft()"},
        {"cursor", "\033OX", "code:ecUnknown()"},
        {"cursor", "\033M", "code:ecUnknown()"},
        {"erase", "\033[J", "code:ecEraseScreenFrom()"},
        {"erase", "\033[0J", "code:ecEraseScreenFrom()"},
        {"erase", "\033[2J", "code:ecEraseScreen()"},
        {"erase", "\033[1J", "code:ecUnknown()"},
        {"erase", "\033[K", "code:ecEraseLineFrom()"},
        {"erase", "\033[0K", "code:ecEraseLineFrom()"},
        {"erase", "\033[2K", "code:ecEraseLine()"},
        {"erase", "\033[1K", "code:ecUnknown()"},
        {"attributes", "\033[m", "code:ecAttributes()"},
        {"attributes", "\033[0m", "code:ecAttributes(0)"},
        {"attributes", "\033[1;31m", "code:ecAttributes(1,31)"},
        {"attributes", "\033[?m", "code:ecAttributes(?)"},
        {"attributes", "\033[1;4;7;44m", "code:ecAttributes(1,4,7,44)"},
        {"scroll region", "\033[1;24r", "code:ecUnknown(1,24)"},
        {"scroll region", "\033[r", "code:ecUnknown()"},
        {"tabs", "\033H", "code:ecSetTab()"},
        {"tabs", "\033[g", "code:ecClearTab()"},
        {"tabs", "\033[0g", "code:ecClearTab()"},
        {"tabs", "\033[3g", "code:ecClearAllTabs()"},
        {"tabs", "\033[2g", "code:ecUnknown()"},
        {"modes", "\033[?1h", "code:ecSetMode(?1)"},
        {"modes", "\033[?1l", "code:ecResetMode(?1)"},
        {"modes", "\033[7h", "code:ecSetMode(7)"},
        {"modes", "\033[?3;7l", "code:ecResetMode(?3,7)"},
        {"reports", "\033[c", "code:ecIdentify()"},
        {"reports", "\033[0c", "code:ecIdentify(0)"},
        {"reports", "\033[1c", "code:ecUnknown(1)"},
        {"reports", "\033[?1;2c", "code:ecIdentResponse(?1,2)"},
        {"reports", "\033[?1c", "code:ecUnknown(?1)"},
        {"reports", "\033[5n", "code:ecQueryDevice()"},
        {"reports", "\033[6n", "code:ecQueryCursorPos()"},
        {"reports", "\033[0n", "code:ecReportDeviceOK()"},
        {"reports", "\033[3n", "code:ecReportDeviceFailure()"},
        {"reports", "\033[n", "code:ecUnknown()"},
        {"reports", "\033[7n", "code:ecUnknown()"},
        {"reports", "\033[4;3R", "code:ecReportCursorPos(4,3)"},
        {"caret", "\0337", "code:ecSaveCaretAndAttr()"},
        {"caret", "\0338", "code:ecRestoreCaretAndAttr()"},
        {"caret", "\033[s", "code:ecSaveCaret()"},
        {"caret", "\033[u", "code:ecRestoreCaret()"},
        {"reset and test", "\033c", "code:ecReset()"},
        {"reset and test", "\033#8", "code:ecTest()"},
        {"reset and test", "\033#3", "code:ecUnknown()"},
        {"unknown", "\033x", "code:ecUnknown()"},
        {"unknown", "\033[1\033[2J", "code:ecUnknown()"}, // ESC inside a sequence is ordinary
    };
    return cases;
}

// The parser's Sequence() leaves out the introducing ESC but keeps a later one, so only the first
// byte is cut off.
std::string expectedSequence(const Case& c) {
    return c.bytes.substr(1);
}

} // namespace

// Runs each case on fresh parsers, first in one pass and then in two parts. A failed ASSERT leaves
// the whole test, so the cases after it are not run.
TEST(EscapeVT100, ConformanceTableWholeAndSplitAtEveryByte) {
    for (const Case& c : conformanceCases()) {
        // The leading ESC is left out of the trace to keep it readable on a terminal.
        SCOPED_TRACE(std::string(c.group) + ": " + c.bytes.substr(1));
        {
            TEscapeCodesVT100 parser;
            // Every byte but the last is absorbed; the last completes the code.
            for (size_t i = 0; i + 1 < c.bytes.size(); ++i)
                ASSERT_EQ(parser.ProcessChar(c.bytes[i]), erNothing) << "byte " << i;
            const TEscapeResult last = parser.ProcessChar(c.bytes.back());
            ASSERT_EQ(last, erCode);
            EXPECT_EQ(describe(parser, last), c.expected);
            // The text of the sequence can still be read after its code has been reported.
            EXPECT_EQ(parser.Sequence(), expectedSequence(c));
        }
        // Both parts hold at least one byte: the three bytes of "\033[A" are split at 1 and at 2.
        // Nothing but the parser carries the unfinished sequence from one feed to the next.
        for (size_t split = 1; split < c.bytes.size(); ++split) {
            TEscapeCodesVT100 parser;
            auto events = feed(parser, c.bytes.substr(0, split));
            const auto rest = feed(parser, c.bytes.substr(split));
            events.insert(events.end(), rest.begin(), rest.end());
            // Comparing the whole list also catches an extra report from either part.
            EXPECT_EQ(events, std::vector<std::string>{c.expected}) << "split at " << split;
        }
    }
}

// A single parser reads the whole table, so a byte too many or too few taken by one case would
// show up in the reports that follow it.
TEST(EscapeVT100, OneStreamOfAllCasesBetweenTextKeepsInStep) {
    // Every sequence leaves the parser ready for plain text and the next sequence.
    std::string stream;
    std::vector<std::string> expected;
    for (const Case& c : conformanceCases()) {
        // The two characters after the sequence must come back as text: "\033[A" followed by them
        // gives code:ecCursorUp(), char:a and char:\r.
        stream += c.bytes + "a\r";
        expected.insert(expected.end(), {c.expected, "char:a", "char:\r"});
    }
    TEscapeCodesVT100 parser;
    EXPECT_EQ(feed(parser, stream), expected);
}

// Control characters other than ESC and bytes above 127 are reported as ordinary characters;
// acting on them is left to the caller.
TEST(EscapeVT100, PlainCharactersAndTheLastCharacterRead) {
    TEscapeCodesVT100 parser;
    // The parentheses around the expected vector keep the commas inside its braces from splitting
    // the macro's arguments.
    EXPECT_EQ(feed(parser, "a\r\n\x01\xC1 "),
              (std::vector<std::string>{"char:a", "char:\r", "char:\n", "char:\x01", "char:\xC1",
                                        "char: "}));
    EXPECT_EQ(parser.ProcessChar('z'), erChar);
    EXPECT_EQ(parser.Character(), 'z');
}

// A control sequence that gets no final letter must not grow without limit. At the cap it is
// reported as ecUnknown without parameters, and the parser goes back to reading text.
TEST(EscapeVT100, UnfinishedControlSequenceIsCappedAndTheStreamResynchronises) {
    TEscapeCodesVT100 parser;
    std::string stream = "\033[";
    stream.append(1000, '1');
    stream += "\033[2J";

    int codes = 0;
    size_t longest = 0;
    std::string afterCap;
    for (char c : stream) {
        const TEscapeResult r = parser.ProcessChar(c);
        // Measured after each byte, because the sequence may be at its longest in the middle of
        // the stream.
        longest = std::max(longest, parser.Sequence().size());
        if (r == erCode) {
            ++codes;
            // The first code has to be examined here, since the later "[2J" replaces the parser's
            // code, parameters and sequence.
            if (codes == 1) {
                EXPECT_EQ(parser.Code(), ecUnknown);
                EXPECT_TRUE(parser.Params().empty());
                EXPECT_EQ(parser.Sequence().size(), TEscapeCodes::kMaxSequence);
            }
        }
        if (r == erChar)
            afterCap += parser.Character();
    }
    EXPECT_LE(longest, TEscapeCodes::kMaxSequence);
    // The digits after the cap are text again, and the next sequence is read normally.
    EXPECT_EQ(afterCap, std::string(1000 - (TEscapeCodes::kMaxSequence - 1), '1'));
    EXPECT_EQ(codes, 2);
    EXPECT_EQ(parser.Code(), ecEraseScreen);
}

// The bytes go straight to ProcessChar because feed would clear the list itself. After "[1;2H" the
// list holds "1" and "2"; after "[5A" it must hold just "5".
TEST(EscapeVT100, ParametersOfAnEarlierCodeDoNotLeakIntoTheNext) {
    // A caller that never clears the list still sees only the parameters of the current code.
    TEscapeCodesVT100 parser;
    for (char c : std::string("\033[1;2H\033[5A"))
        parser.ProcessChar(c);
    EXPECT_EQ(parser.Params(), (TEscapeParams{"5"}));
}

// Fixes the exact bytes for each code, including which codes use the parameters they are given.
// With "5" and "11", ecCursorMove writes both, ecIdentResponse puts the first behind a fixed "?1",
// and ecCursorHome, ecAttributes, ecSetMode and ecResetMode write none. A code without a VT100
// form gives an empty string.
TEST(EscapeVT100, BuilderBytes) {
    TEscapeCodesVT100 vt100;
    const TEscapeParams two{"5", "11"};
    // Not a number and one entry short, so the row and the column both fall back to 1, the same
    // result as with no list.
    const TEscapeParams bad{"x"};
    struct Row {
        TEscapeCode code;
        const TEscapeParams* params;
        std::string bytes;
    } rows[] = {
        {ecCursorUp, nullptr, "\033[A"},
        {ecCursorDown, nullptr, "\033[B"},
        {ecCursorLeft, nullptr, "\033[D"},
        {ecCursorRight, nullptr, "\033[C"},
        {ecCursorHome, &two, "\033[H"},
        {ecCursorMove, &two, "\033[5;11f"},
        {ecCursorMove, nullptr, "\033[1;1f"},
        {ecCursorMove, &bad, "\033[1;1f"},
        {ecReverseLineFeed, nullptr, ""},
        {ecAppCursorLeft, nullptr, "\033OD"},
        {ecAppCursorRight, nullptr, "\033OC"},
        {ecAppCursorUp, nullptr, "\033OA"},
        {ecAppCursorDown, nullptr, "\033OB"},
        {ecEraseLineFrom, nullptr, "\033[K"},
        {ecEraseScreenFrom, nullptr, "\033[J"},
        {ecEraseLine, nullptr, "\033[2K"},
        {ecEraseScreen, nullptr, "\033[2J"},
        {ecSetTab, nullptr, "\033H"},
        {ecClearTab, nullptr, "\033[g"},
        {ecClearAllTabs, nullptr, "\033[3g"},
        {ecIdentify, nullptr, "\033[c"},
        {ecIdentResponse, &two, "\033[?1;5c"},
        {ecQueryDevice, nullptr, "\033[5n"},
        {ecReportDeviceOK, nullptr, "\033[0n"},
        {ecReportDeviceFailure, nullptr, "\033[3n"},
        {ecQueryCursorPos, nullptr, "\033[6n"},
        {ecReportCursorPos, &two, "\033[5;11R"},
        {ecAttributes, &two, "\033[m"},
        {ecSetMode, &two, "\033[h"},
        {ecResetMode, &two, "\033[l"},
        {ecReset, nullptr, "\033c"},
        {ecSaveCaretAndAttr, nullptr, "\0337"},
        {ecRestoreCaretAndAttr, nullptr, "\0338"},
        {ecSaveCaret, nullptr, "\033[s"},
        {ecRestoreCaret, nullptr, "\033[u"},
        {ecTest, nullptr, "\033#8"},
        {ecUnknown, nullptr, ""},
        {ecNotCompleted, nullptr, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vt100.EscCodeToStr(r.code, r.params), r.bytes) << codeName(r.code);
}

// Builds each code, parses the bytes with a new parser and expects the same code back. This keeps
// the two directions in step when either one is changed.
TEST(EscapeVT100, BuiltBytesParseBackToTheirCode) {
    TEscapeCodesVT100 builder;
    const TEscapeParams params{"4", "3"};
    // Starts after ecUnknown and ecNotCompleted, which stand for parser results and have no bytes.
    for (int i = ecCursorUp; i <= ecTest; ++i) {
        const auto code = static_cast<TEscapeCode>(i);
        const std::string bytes = builder.EscCodeToStr(code, &params);
        // ecReverseLineFeed has no bytes here, so there is nothing to read back.
        if (bytes.empty())
            continue;
        TEscapeCodesVT100 parser;
        std::vector<std::string> events = feed(parser, bytes);
        // Has to stop the test on failure, because the next line reads events[0].
        ASSERT_EQ(events.size(), 1u) << codeName(code);
        // Compares the part before the parenthesis, since some codes carry parameters and others
        // do not: "code:ecCursorMove(4,3)" is cut to "code:ecCursorMove".
        EXPECT_EQ(events[0].substr(0, events[0].find('(')), std::string("code:") + codeName(code));
    }
    // Where the builder writes parameters, the parser reads the same values back.
    TEscapeCodesVT100 parser;
    EXPECT_EQ(feed(parser, builder.EscCodeToStr(ecCursorMove, &params)),
              std::vector<std::string>{"code:ecCursorMove(4,3)"});
    EXPECT_EQ(feed(parser, builder.EscCodeToStr(ecReportCursorPos, &params)),
              std::vector<std::string>{"code:ecReportCursorPos(4,3)"});
    // The fixed "?1" comes back as the first parameter, so the 4 that was passed in first is now
    // second and the 3 is not sent.
    EXPECT_EQ(feed(parser, builder.EscCodeToStr(ecIdentResponse, &params)),
              std::vector<std::string>{"code:ecIdentResponse(?1,4)"});
}

// Positions count from 1. A missing position, or text that is not entirely a decimal int, gives 1,
// so "5x", " 5" and the overflowing "99999999999" all yield 1. A readable number is returned
// unchanged even when it is 0 or negative; a caller that needs a valid coordinate must check the
// range itself.
TEST(EscapeParams, GetParam) {
    const TEscapeParams two{"12", "40"};
    struct Row {
        int num;
        TEscapeParams params;
        int expected;
    } rows[] = {
        {1, {"12", "40"}, 12},   {2, {"12", "40"}, 40},
        {3, {"12", "40"}, 1},    {0, {"12"}, 1},
        {1, {"x"}, 1},           {1, {";5"}, 1},
        {1, {"?1"}, 1},          {1, {"?"}, 1},
        {1, {"0"}, 0},           {1, {"-3"}, -3},
        {1, {"+7"}, 7},          {1, {"+-7"}, 1},
        {1, {"5x"}, 1},          {1, {" 5"}, 1},
        {1, {"99999999999"}, 1}, {1, {"2147483647"}, 2147483647},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TEscapeCodes::GetParam(r.num, &r.params), r.expected)
            << r.num << " of " << (r.params.empty() ? "" : r.params[0]);
    // No list at all counts as a missing parameter.
    EXPECT_EQ(TEscapeCodes::GetParam(1, nullptr), 1);
    EXPECT_EQ(TEscapeCodes::GetParam(2, &two), 40);
}

} // namespace escape_vt100_test
