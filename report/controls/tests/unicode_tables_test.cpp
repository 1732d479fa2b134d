/*
 * Checks the Unicode lookups and the readers beneath them, from hand-picked characters down to raw
 * resource bytes. The lookup tests call the query functions and compare case forms, properties,
 * decompositions, numbers and block ordinals with fixed expectations. The resource tests fetch
 * bytes by name and hand them straight to the table readers, which return an empty result for data
 * they refuse. Swapped or overwritten input is built in a separate vector, so the bytes that
 * resource() hands out are not modified.
 */
#include "report/controls/unicode/unicode_data.h"
#include "report/controls/unicode/wide_unicode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace unicode_tables_test {

using namespace unicode_data;

TEST(UnicodeCase, MapsThroughTheThreeSections) {
    struct Case {
        // The rows below fill these by position, so the order code, upper, lower, title has to
        // match them.
        uint32_t code, upper, lower, title;
    } cases[] = {
        {0x01C6, 0x01C4, 0x01C6, 0x01C5}, // dž: lower-case letter with a distinct title form
        {0x01C5, 0x01C4, 0x01C6, 0x01C5}, // Dž: title-case letter
        {0x01C4, 0x01C4, 0x01C6, 0x01C5}, // DŽ
        {'a', 'A', 'a', 'A'},
        {'Z', 'Z', 'z', 'Z'},
        {0x00E9, 0x00C9, 0x00E9, 0x00C9},
        {0x0436, 0x0416, 0x0436, 0x0416}, // Cyrillic zhe
        {'5', '5', '5', '5'},             // no case entry
        {0x4E00, 0x4E00, 0x4E00, 0x4E00},
        {0x10428, 0x10400, 0x10428, 0x10400}, // beyond the 16-bit range
        {0x2170, 0x2160, 0x2170, 0x2160},     // small Roman numeral one (a letter number)
        {0x2160, 0x2160, 0x2170, 0x2160},
        {0x24D0, 0x24B6, 0x24D0, 0x24B6}, // circled small a (a symbol)
        {0x0345, 0x0399, 0x0345, 0x0399}, // iota subscript (a mark)
    };
    for (const auto& c : cases) {
        // Adds the code, in decimal, to a failure message, since the three expectations below do
        // not name the row.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(UnicodeToUpper(c.code), c.upper);
        EXPECT_EQ(UnicodeToLower(c.code), c.lower);
        EXPECT_EQ(UnicodeToTitle(c.code), c.title);
    }
}

TEST(UnicodeProperties, SamplesOfEachFamily) {
    struct Sample {
        uint32_t code;
        // A plain function pointer lets one loop run unrelated predicates, provided each takes a
        // uint32_t and returns bool.
        bool (*test)(uint32_t);
        bool expected;
        const char* what;
    } samples[] = {
        {'A', UnicodeIsUpper, true, "upper"},
        {'a', UnicodeIsUpper, false, "upper"},
        {'a', UnicodeIsLower, true, "lower"},
        {0x01C5, UnicodeIsTitle, true, "title"},
        {'7', UnicodeIsDigit, true, "digit"},
        {0x0663, UnicodeIsDigit, true, "Arabic-Indic digit"},
        {'x', UnicodeIsAlpha, true, "alpha"},
        {'_', UnicodeIsAlphaNum, false, "alnum"},
        {'_', UnicodeIsConnectionPunctuation, true, "connector"},
        {'_', UnicodeIsIdentifierPart, true, "identifier part"},
        {'1', UnicodeIsIdentifierStart, false, "identifier start"},
        {' ', UnicodeIsSpace, true, "space"},
        {' ', UnicodeIsBlank, true, "blank"},
        {'\t', UnicodeIsSpace, false, "tab is no space separator"},
        {'\t', UnicodeIsWhiteSpace, true, "tab is a segment separator"},
        {'\t', UnicodeIsControl, true, "control"},
        {0x200E, UnicodeIsFormatControl, true, "format"},
        {0x2028, UnicodeIsLineSeparator, true, "line separator"},
        {0x2029, UnicodeIsParagraphSeparator, true, "paragraph separator"},
        {0x00A0, UnicodeIsNonBreaking, true, "no-break space"},
        {'(', UnicodeIsOpenPunctuation, true, "open"},
        {')', UnicodeIsClosePunctuation, true, "close"},
        {'(', UnicodeIsSymmetric, true, "mirrored"},
        {0x00AB, UnicodeIsInitialPunctuation, true, "initial"},
        {0x00BB, UnicodeIsFinalPunctuation, true, "final"},
        {'-', UnicodeIsDash, true, "dash"},
        {'"', UnicodeIsQuotationMark, true, "quotation"},
        {'f', UnicodeIsHexDigit, true, "hex"},
        {'g', UnicodeIsHexDigit, false, "hex"},
        {'+', UnicodeIsMath, true, "math"},
        {0x20AC, UnicodeIsCurrency, true, "currency"},
        {'^', UnicodeIsModifierSymbol, true, "modifier symbol"},
        {0x02B0, UnicodeIsModifier, true, "modifier letter"},
        {0x2160, UnicodeIsLetterNumber, true, "Roman numeral"},
        {0x0300, UnicodeIsNonSpacingMark, true, "combining grave"},
        {0x0903, UnicodeIsSpacingMark, true, "spacing mark"},
        {0x20DD, UnicodeIsEnclosing, true, "enclosing circle"},
        {0xE000, UnicodeIsPrivate, true, "private use"},
        {0xD800, UnicodeIsSurrogate, true, "surrogate"},
        {0x05D0, UnicodeIsRTL, true, "Hebrew alef"},
        {0x0627, UnicodeIsRTL, true, "Arabic alef"},
        {'A', UnicodeIsLTR, true, "Latin"},
        {'1', UnicodeIsWeak, true, "European number"},
        {'!', UnicodeIsNeutral, true, "other neutral"},
        {'\n', UnicodeIsSeparator, true, "paragraph separator (bidi)"},
        {0x00C0, UnicodeIsComposite, true, "composite"},
        {0xAC01, UnicodeIsComposite, true, "Hangul syllable"},
        {'A', UnicodeIsComposite, false, "composite"},
        {0x0378, UnicodeIsDefined, false, "unassigned"},
        {0x0378, UnicodeIsUndefined, true, "unassigned"},
        {0x1F600, UnicodeIsSymbol, true, "emoji beyond the 16-bit range"},
        {0x4E00, UnicodeIsDefined, true, "inside a database range"},
        {'\n', UnicodeIsPrintable, false, "printable"},
        {' ', UnicodeIsPrintable, true, "printable"},
        {' ', UnicodeIsGraph, false, "graph"},
    };
    for (const auto& s : samples)
        EXPECT_EQ(s.test(s.code), s.expected) << s.what << " U+" << std::hex << s.code;
}

TEST(UnicodeProperties, EmptyPropertiesAndDefinedOverTheWholeCodeSpace) {
    // Walks all 0x110000 code points. The ASSERT forms stop at the first mismatch, so a broken
    // table gives one message instead of up to a million.
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
        ASSERT_FALSE(UnicodeIsMirroring(c)) << c;
        // Requires the two predicates to be exact opposites: both true or both false for a code
        // point fails.
        ASSERT_NE(UnicodeIsDefined(c), UnicodeIsUndefined(c)) << c;
    }
    // The first value past the last code point, 0x10FFFF, must be answered as not defined.
    EXPECT_FALSE(UnicodeIsDefined(0x110000));
    // U+9FFF and U+A000 pin the upper edge of one Han range; U+F900 shows that a separate range
    // further up counts too.
    EXPECT_TRUE(UnicodeIsHan(0x9FFF));
    EXPECT_TRUE(UnicodeIsHan(0xF900));
    EXPECT_FALSE(UnicodeIsHan(0xA000));
    // The Hangul range is wider than the syllables themselves: the last syllable is U+D7A3, yet
    // U+D7FF is still accepted. U+ABFF lies just below the first syllable, U+AC00.
    EXPECT_TRUE(UnicodeIsHangul(0xD7FF));
    EXPECT_FALSE(UnicodeIsHangul(0xABFF));
}

TEST(UnicodeDecomposition, SingleCharactersHangulAndReordering) {
    EXPECT_EQ(WideDecompose(u"\u00C0"), u"A\u0300");
    // Hangul syllables decompose by arithmetic: 0xAC01 - 0xAC00 = 1, which gives leading index 0,
    // vowel index 0 and trailing index 1, hence U+1100, U+1161 and U+11A7 + 1.
    EXPECT_EQ(WideDecompose(u"\uAC01"), u"\u1100\u1161\u11A8");
    EXPECT_EQ(WideDecompose(u"\uAC00"), u"\u1100\u1161");  // no trailing consonant
    EXPECT_EQ(WideDecompose(u"\u1E09"), u"c\u0327\u0301"); // decomposed all the way down
    // U+1E0B first becomes d and U+0307. The dot above has combining class 230 and the dot below
    // 220, so the lower class moves in front, but not past the base letter d.
    EXPECT_EQ(WideDecompose(u"x\u1E0B\u0323"), u"xd\u0323\u0307");
    EXPECT_EQ(WideDecompose(u"a\u0301\u0323"), u"a\u0323\u0301");
    EXPECT_EQ(WideDecompose(u"\u0301\u0323"), u"\u0301\u0323"); // never before the first
    EXPECT_EQ(WideDecompose(u"plain"), u"plain");
    EXPECT_EQ(WideDecompose(u""), u"");
    EXPECT_EQ(WideDecompose(u"\xD83D\xDE00"), u"\xD83D\xDE00"); // surrogates pass through
    // 0x242EE - 0x10000 = 0x142EE; its upper bits 0x50 give 0xD850 and its low ten bits 0x2EE give
    // 0xDEEE.
    EXPECT_EQ(WideDecompose(u"\uFA6C"), u"\xD850\xDEEE");       // U+242EE as a pair, not U+42EE
    EXPECT_EQ(UnicodeCombiningClass(0x0301), 230u);
    EXPECT_EQ(UnicodeCombiningClass('a'), 0u);
}

TEST(UnicodeComposition, HangulJamoJoin) {
    EXPECT_EQ(WideComposeHangul(u"\u1100\u1161\u11A8"), u"\uAC01");
    // A round trip through decomposition must restore both syllables, each of which has a trailing
    // consonant.
    EXPECT_EQ(WideComposeHangul(WideDecompose(u"\uD55C\uAE00")), u"\uD55C\uAE00");
    // A syllable takes one trailing consonant at most, so the second U+11A8 stays as a separate
    // unit.
    EXPECT_EQ(WideComposeHangul(u"\u1100\u1161\u11A8\u11A8"), u"\uAC01\u11A8");
    // Without a leading consonant before the vowel nothing joins, and the input comes back as it
    // was.
    EXPECT_EQ(WideComposeHangul(u"a\u1161\u11A7"), u"a\u1161\u11A7");
    EXPECT_EQ(WideComposeHangul(u""), u"");
    EXPECT_EQ(WideCompose(u"A\u0300"), u"A\u0300");
}

TEST(UnicodeNumbers, ValuesDigitsAndNone) {
    TUNumber n{};
    ASSERT_TRUE(UnicodeGetNumber('5', n));
    EXPECT_EQ(n.Numerator, 5);
    EXPECT_EQ(n.Denominator, 1);
    EXPECT_EQ(UnicodeGetDigit('5'), 5);
    EXPECT_EQ(UnicodeGetDigit(0x0669), 9);
    ASSERT_TRUE(UnicodeGetNumber(0x00BD, n));
    EXPECT_EQ(n.Numerator, 1);
    EXPECT_EQ(n.Denominator, 2);
    // One half has a numeric value but is no whole digit, so the digit query reports none.
    EXPECT_EQ(UnicodeGetDigit(0x00BD), kNoNumber);
    // n still holds 1/2 from the call above, so the next two checks prove that a failed lookup
    // overwrites both fields instead of leaving old values.
    EXPECT_FALSE(UnicodeGetNumber('A', n));
    EXPECT_EQ(n.Numerator, kNoNumber);
    EXPECT_EQ(n.Denominator, kNoNumber);
    EXPECT_EQ(UnicodeGetDigit('A'), kNoNumber);
}

TEST(UnicodeBlocks, OrdinalsAndGaps) {
    EXPECT_EQ(CodeBlockFromChar(u'A'), 0);
    // U+04FF is the last character of its block and U+0500 falls in a gap, so this pair pins the
    // block's upper edge.
    EXPECT_EQ(CodeBlockFromChar(0x04FF), 8);
    EXPECT_EQ(CodeBlockFromChar(0x0500), kNoCodeBlock);
    EXPECT_EQ(CodeBlockFromChar(0xAC00), 54);
    // One past the last Hangul syllable: the block ends at U+D7A3, unlike the wider range
    // UnicodeIsHangul accepts.
    EXPECT_EQ(CodeBlockFromChar(0xD7A4), kNoCodeBlock);
    EXPECT_EQ(CodeBlockFromChar(0xFF00), 66);
    EXPECT_EQ(CodeBlockFromChar(0xFFF0), kNoCodeBlock);
}

namespace {
// Copies a resource with every number byte-swapped: `layout` lists the width of the leading
// numbers (after them, `rest` bytes each); widths of 2 or 4.
std::vector<uint8_t> swapped(std::span<const uint8_t> in, std::vector<int> layout, int rest,
                             size_t restFrom = 0, int tail = 0) {
    std::vector<uint8_t> out(in.begin(), in.end());
    size_t pos = 0;
    auto swapAt = [&](int width) {
        std::reverse(out.begin() + pos, out.begin() + pos + width);
        pos += width;
    };
    for (int w : layout)
        swapAt(w);
    // With restFrom at 0 this runs to the end of the data; otherwise it stops once pos reaches
    // restFrom and the tail width takes over. Leftover bytes shorter than a full number are copied
    // unswapped.
    while (pos + rest <= out.size() && (restFrom == 0 || pos < restFrom))
        swapAt(rest);
    while (tail && pos + tail <= out.size())
        swapAt(tail);
    return out;
}

// Reads the low byte first whatever the host's order, so the bytes 34 12 give 0x1234. The caller
// must leave room for two bytes at `at`.
uint16_t u16At(std::span<const uint8_t> b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
} // namespace

TEST(UnicodeResources, ByteSwappedResourcesReadTheSame) {
    auto type = resource("TYPE");
    uint16_t n = u16At(type, 2);
    std::vector<int> typeLayout = {2, 2, 4};
    // After the 8-byte header come n + 1 two-byte offsets. When n is even that count is odd, so
    // one more two-byte slot pads to a multiple of four: n = 4 gives 5 offsets and 1 pad, 12
    // bytes.
    typeLayout.insert(typeLayout.end(), n + 1 + (n % 2 == 0), 2);
    // The swapped vector is a temporary that is gone after this statement, so the reader has to
    // copy whatever its table keeps for the comparisons below.
    auto t1 = readPropertyTable(type), t2 = readPropertyTable(swapped(type, typeLayout, 4));
    ASSERT_TRUE(t1 && t2);
    EXPECT_EQ(t1->offsets, t2->offsets);
    EXPECT_EQ(t1->ranges, t2->ranges);

    auto c1 = readCaseTable(resource("CASE"));
    auto c2 = readCaseTable(swapped(resource("CASE"), {2, 2, 2, 2}, 4));
    ASSERT_TRUE(c1 && c2);
    EXPECT_EQ(c1->entries, c2->entries);
    EXPECT_EQ(c1->upperCount, c2->upperCount);
    EXPECT_EQ(c1->lowerCount, c2->lowerCount);

    auto d1 = readDecomposeTable(resource("DECOMPOSE"));
    auto d2 = readDecomposeTable(swapped(resource("DECOMPOSE"), {2, 2, 4}, 4));
    ASSERT_TRUE(d1 && d2);
    EXPECT_EQ(d1->data, d2->data);

    auto k1 = readCombineTable(resource("COMBINE"));
    auto k2 = readCombineTable(swapped(resource("COMBINE"), {2, 2, 4}, 4));
    ASSERT_TRUE(k1 && k2);
    EXPECT_EQ(k1->entries, k2->entries);

    auto numbersBytes = resource("NUMBERS");
    // The count at byte 2 is in four-byte numbers, so a count of 10 puts the end of the pairs at 8
    // + 40 = 48. From there on the values are two bytes wide and need the tail width.
    size_t pairBytes = 8 + size_t(u16At(numbersBytes, 2)) * 4;
    auto n1 = readNumberTable(numbersBytes);
    auto n2 = readNumberTable(swapped(numbersBytes, {2, 2, 4}, 4, pairBytes, 2));
    ASSERT_TRUE(n1 && n2);
    EXPECT_EQ(n1->pairs, n2->pairs);
    EXPECT_EQ(n1->values, n2->values);
}

TEST(UnicodeResources, DamagedResourcesAreRefusedWithoutCrashing) {
    EXPECT_TRUE(resource("OTHER").empty());
    const char* names[] = {"TYPE", "CASE", "DECOMPOSE", "COMBINE", "NUMBERS"};
    // The readers return different table types, so this reduces each to whether it accepted the
    // bytes. A name that matches none of the four comparisons goes to the number reader.
    auto readAny = [](const char* name, std::span<const uint8_t> b) {
        std::string_view nm(name);
        if (nm == "TYPE")
            return readPropertyTable(b).has_value();
        if (nm == "CASE")
            return readCaseTable(b).has_value();
        if (nm == "DECOMPOSE")
            return readDecomposeTable(b).has_value();
        if (nm == "COMBINE")
            return readCombineTable(b).has_value();
        return readNumberTable(b).has_value();
    };
    // The fixed seed makes the random damage repeat from run to run, so a failure can be
    // reproduced.
    std::mt19937 rng(16);
    for (const char* name : names) {
        auto bytes = resource(name);
        ASSERT_TRUE(readAny(name, bytes)) << name;
        // Cut short anywhere in the header or the first entries, and then at scattered lengths.
        for (size_t len = 0; len < std::min<size_t>(bytes.size(), 256); ++len)
            EXPECT_FALSE(readAny(name, bytes.first(len))) << name << " " << len;
        // The step of 4099 leaves a remainder of 3 when divided by 4, so successive lengths cut at
        // different offsets within a four-byte number.
        for (size_t len = 256; len + 1 < bytes.size(); len += 4099)
            EXPECT_FALSE(readAny(name, bytes.first(len))) << name << " " << len;
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        copy[0] = 0x12; // no byte-order mark
        EXPECT_FALSE(readAny(name, copy)) << name;
        for (int round = 0; round < 40; ++round) {
            copy.assign(bytes.begin(), bytes.end());
            // Up to eight bytes change within the first 512, where the header and early entries
            // lie. The damage can still form a valid table, which is why the result is not
            // checked.
            for (int k = 0; k < 8; ++k)
                copy[rng() % std::min<size_t>(copy.size(), 512)] = uint8_t(rng());
            readAny(name, copy); // only that it neither crashes nor reads outside
        }
    }
}

TEST(UnicodeResources, CorruptedStartsAndOffsetsAreRefused) {
    auto d = resource("DECOMPOSE");
    std::vector<uint8_t> copy(d.begin(), d.end());
    uint32_t huge = 0x7FFFFFFF;
    // Skips the 8-byte header and the first four-byte number of the entry, so the write lands on
    // bytes 12 to 15.
    std::memcpy(copy.data() + 8 + 4, &huge, 4); // first start far outside
    EXPECT_FALSE(readDecomposeTable(copy));

    auto t = resource("TYPE");
    copy.assign(t.begin(), t.end());
    uint16_t odd = 3;
    // Ranges are stored as pairs of numbers, so a property's offset has to be even; 3 would pair
    // the end of one range with the start of the next.
    std::memcpy(copy.data() + 8, &odd, 2); // a property starting inside a pair
    EXPECT_FALSE(readPropertyTable(copy));

    auto num = resource("NUMBERS");
    // Starts again from the intact bytes, so a refusal can come from this change alone.
    copy.assign(num.begin(), num.end());
    uint32_t beyond = 0xFFFFFF;
    std::memcpy(copy.data() + 8 + 4, &beyond, 4); // value index past the values
    EXPECT_FALSE(readNumberTable(copy));
}

} // namespace unicode_tables_test
