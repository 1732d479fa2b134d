/*
 * Answers questions about characters from the shared tables, mostly by binary search, and holds no
 * changing state of its own. The property tests turn fixed sets of property numbers into two
 * 32-bit masks, and isProperty looks up each chosen property until one matches. Case mapping first
 * asks those tests which section of the case table to search. Text decomposition expands each unit
 * through UnicodeDecompose and then orders the marks by combining class, while Hangul is split and
 * joined by arithmetic.
 */
#include "report/controls/unicode/wide_unicode.h"

#include "report/controls/unicode/unicode_data.h"

#include <array>

namespace {
using unicode_data::PropertyTable;

// Properties 0..31 live in the first mask and 32 upwards in the second; property 36 is bit 4
// there. Each helper gives 0 for the other half, which avoids an invalid shift but also means that
// a number passed to the wrong helper is silently ignored.
constexpr uint32_t bit(int property) {
    return property < 32 ? 1u << property : 0;
}
constexpr uint32_t bit2(int property) {
    return property >= 32 ? 1u << (property - 32) : 0;
}

// The arguments are single properties, not bounds: low(6, 13) sets two bits, while lowRange(6, 13)
// sets eight.
template <class... P> constexpr uint32_t low(P... p) {
    return (0u | ... | bit(p));
}
template <class... P> constexpr uint32_t high(P... p) {
    return (0u | ... | bit2(p));
}
// Both ends are included: lowRange(14, 18) gives 0x7C000.
constexpr uint32_t lowRange(int a, int b) {
    uint32_t m = 0;
    for (int i = a; i <= b; ++i)
        m |= bit(i);
    return m;
}
constexpr uint32_t highRange(int a, int b) {
    uint32_t m = 0;
    for (int i = a; i <= b; ++i)
        m |= bit2(i);
    return m;
}

// Binary search over the property's (first, last) pairs, both ends included. It relies on the
// pairs being in rising order without overlap.
bool hasProperty(const PropertyTable& t, int property, uint32_t code) {
    uint32_t begin = 0, end = 0;
    if (!t.span(property, begin, end))
        return false;
    // Indices of pair starts; the middle is rounded down to an even index.
    int64_t l = begin, r = int64_t(end) - 2;
    while (l <= r) {
        int64_t m = (l + r) / 2;
        // Both bounds are even, but their middle may be odd: l = 0 and r = 2 give 1, which would
        // pair one range's last code with the next one's first.
        m -= m % 2;
        if (m < l)
            m = l;
        if (t.ranges[m + 1] < code)
            l = m + 2;
        else if (t.ranges[m] > code)
            r = m - 2;
        else
            return true;
    }
    return false;
}

// Costs one binary search per chosen property until the first match, so a code in none of them
// pays for the whole set. With an empty table the answer is false for every code.
bool isProperty(uint32_t code, uint32_t mask1, uint32_t mask2) {
    const PropertyTable& t = unicode_data::properties();
    for (int i = 0; i < unicode_data::kPropertyCount; ++i) {
        bool wanted = i < 32 ? (mask1 >> i) & 1 : (mask2 >> (i - 32)) & 1;
        if (wanted && hasProperty(t, i, code))
            return true;
    }
    return false;
}

// Binary search among `count` records of `width` numbers starting at `first`, keyed by the first
// number; returns the record's index in `data` or -1.
int64_t findRecord(const std::vector<uint32_t>& data, size_t first, size_t count, size_t width,
                   uint32_t code) {
    // A count of 0 makes r = -1, so the loop is skipped and -1 comes back. The keys must rise
    // within the searched records; with first = 6 and width = 3 the records start at 6, 9, 12 and
    // so on.
    int64_t l = 0, r = int64_t(count) - 1;
    while (l <= r) {
        int64_t m = (l + r) / 2;
        size_t at = first + size_t(m) * width;
        if (data[at] < code)
            l = m + 1;
        else if (data[at] > code)
            r = m - 1;
        else
            return int64_t(at);
    }
    return -1;
}

// In the same order as the sections lie in the case table.
enum class Section { Upper, Lower, Title };

// Field (1 or 2) of the code's entry in one section of CASE; the code itself when absent.
uint32_t caseField(Section section, uint32_t code, int field) {
    // What a field holds depends on the section. Upper entries give lower then title, lower
    // entries give upper then title, and title entries give upper then lower. With 4 upper and 5
    // lower entries the title section starts at number 27.
    const auto& t = unicode_data::cases();
    size_t first = 0, count = t.upperCount;
    if (section == Section::Lower) {
        first = size_t(t.upperCount) * 3;
        count = t.lowerCount;
    } else if (section == Section::Title) {
        first = (size_t(t.upperCount) + t.lowerCount) * 3;
        count = t.titleCount;
    }
    int64_t at = findRecord(t.entries, first, count, 3, code);
    return at < 0 ? code : t.entries[size_t(at) + field];
}

// kTBase lies one below the first trailing consonant, so a trailing index of 0 can mean that there
// is none. kNCount, 588, is the number of syllables that share one leading consonant.
constexpr uint32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr uint32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount;

struct Block {
    char16_t first, last;
};
// The position in this list is the number CodeBlockFromChar returns, so inserting or moving an
// entry renumbers the ones after it. The length must stay equal to kNoCodeBlock, or that value
// would also name a real block. Gaps are possible: 0x0500..0x052F belongs to no entry.
constexpr std::array<Block, 67> kBlocks = {{
    {0x0000, 0x007F}, {0x0080, 0x00FF}, {0x0100, 0x017F}, {0x0180, 0x024F}, {0x0250, 0x02AF},
    {0x02B0, 0x02FF}, {0x0300, 0x036F}, {0x0370, 0x03FF}, {0x0400, 0x04FF}, {0x0530, 0x058F},
    {0x0590, 0x05FF}, {0x0600, 0x06FF}, {0x0900, 0x097F}, {0x0980, 0x09FF}, {0x0A00, 0x0A7F},
    {0x0A80, 0x0AFF}, {0x0B00, 0x0B7F}, {0x0B80, 0x0BFF}, {0x0C00, 0x0C7F}, {0x0C80, 0x0CFF},
    {0x0D00, 0x0D7F}, {0x0E00, 0x0E7F}, {0x0E80, 0x0EFF}, {0x0F00, 0x0FBF}, {0x10A0, 0x10FF},
    {0x1100, 0x11FF}, {0x1E00, 0x1EFF}, {0x1F00, 0x1FFF}, {0x2000, 0x206F}, {0x2070, 0x209F},
    {0x20A0, 0x20CF}, {0x20D0, 0x20FF}, {0x2100, 0x214F}, {0x2150, 0x218F}, {0x2190, 0x21FF},
    {0x2200, 0x22FF}, {0x2300, 0x23FF}, {0x2400, 0x243F}, {0x2440, 0x245F}, {0x2460, 0x24FF},
    {0x2500, 0x257F}, {0x2580, 0x259F}, {0x25A0, 0x25FF}, {0x2600, 0x26FF}, {0x2700, 0x27BF},
    {0x3000, 0x303F}, {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3100, 0x312F}, {0x3130, 0x318F},
    {0x3190, 0x319F}, {0x3200, 0x32FF}, {0x3300, 0x33FF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3},
    {0xD800, 0xDB7F}, {0xDB80, 0xDBFF}, {0xDC00, 0xDFFF}, {0xE000, 0xF8FF}, {0xF900, 0xFAFF},
    {0xFB00, 0xFB4F}, {0xFB50, 0xFDFF}, {0xFE20, 0xFE2F}, {0xFE30, 0xFE4F}, {0xFE50, 0xFE6F},
    {0xFE70, 0xFEFF}, {0xFF00, 0xFFEF},
}};
} // namespace

// clang-format off
bool UnicodeIsAlpha(uint32_t c) { return isProperty(c, lowRange(14, 18), 0); }
bool UnicodeIsDigit(uint32_t c) { return isProperty(c, low(3), 0); }
bool UnicodeIsAlphaNum(uint32_t c) { return isProperty(c, low(3) | lowRange(14, 18), 0); }
bool UnicodeIsControl(uint32_t c) { return isProperty(c, low(9, 10), 0); }
// Two separate properties, 6 and 13; those between them do not count.
bool UnicodeIsSpace(uint32_t c) { return isProperty(c, low(6, 13), 0); }
// The same set as UnicodeIsSpace, widened by properties 36 and 37.
bool UnicodeIsWhiteSpace(uint32_t c) { return isProperty(c, low(6, 13), high(36, 37)); }
bool UnicodeIsBlank(uint32_t c) { return isProperty(c, low(6), 0); }
bool UnicodeIsPunctuation(uint32_t c) { return isProperty(c, lowRange(20, 23), high(47, 48)); }
bool UnicodeIsGraph(uint32_t c) {
    return isProperty(c, lowRange(0, 5) | lowRange(14, 27), high(47, 48));
}
// The set of UnicodeIsGraph plus property 6, the one UnicodeIsBlank tests.
bool UnicodeIsPrintable(uint32_t c) {
    return isProperty(c, lowRange(0, 6) | lowRange(14, 27), high(47, 48));
}
// This test and the two after it also steer the case mapping below, so changing their sets changes
// which section is searched.
bool UnicodeIsUpper(uint32_t c) { return isProperty(c, low(14), 0); }
bool UnicodeIsLower(uint32_t c) { return isProperty(c, low(15), 0); }
bool UnicodeIsTitle(uint32_t c) { return isProperty(c, low(16), 0); }
bool UnicodeIsHexDigit(uint32_t c) { return isProperty(c, 0, high(42)); }
bool UnicodeIsIsoControl(uint32_t c) { return isProperty(c, low(9), 0); }
bool UnicodeIsFormatControl(uint32_t c) { return isProperty(c, low(10), 0); }
bool UnicodeIsSymbol(uint32_t c) { return isProperty(c, lowRange(24, 27), 0); }
// Covers the properties of UnicodeIsDigit and UnicodeIsLetterNumber as well as 5. It does not
// consult the table behind UnicodeGetNumber, so the two answers are independent.
bool UnicodeIsNumber(uint32_t c) { return isProperty(c, lowRange(3, 5), 0); }
bool UnicodeIsNonSpacing(uint32_t c) { return isProperty(c, low(0), 0); }
bool UnicodeIsOpenPunctuation(uint32_t c) { return isProperty(c, low(21), 0); }
bool UnicodeIsClosePunctuation(uint32_t c) { return isProperty(c, low(22), 0); }
bool UnicodeIsInitialPunctuation(uint32_t c) { return isProperty(c, 0, high(47)); }
bool UnicodeIsFinalPunctuation(uint32_t c) { return isProperty(c, 0, high(48)); }
bool UnicodeIsIdentifierStart(uint32_t c) { return isProperty(c, low(4, 14, 15, 16, 18), 0); }
// Everything allowed at the start, plus properties 0, 1, 3, 10 and 19.
bool UnicodeIsIdentifierPart(uint32_t c) {
    return isProperty(c, low(0, 1, 3, 4, 10, 14, 15, 16, 18, 19), 0);
}
bool UnicodeIsDefined(uint32_t c) { return isProperty(c, 0, high(46)); }
// If the property table failed to load, this is true for every code.
bool UnicodeIsUndefined(uint32_t c) { return !UnicodeIsDefined(c); }
bool UnicodeIsComposite(uint32_t c) { return isProperty(c, 0, high(39)); }
bool UnicodeIsQuotationMark(uint32_t c) { return isProperty(c, 0, high(43)); }
bool UnicodeIsSymmetric(uint32_t c) { return isProperty(c, 0, high(41)); }
bool UnicodeIsMirroring(uint32_t c) { return isProperty(c, 0, high(44)); }
bool UnicodeIsNonBreaking(uint32_t c) { return isProperty(c, 0, high(40)); }
bool UnicodeIsRTL(uint32_t c) { return isProperty(c, low(29), 0); }
bool UnicodeIsLTR(uint32_t c) { return isProperty(c, low(28), 0); }
// The union of the left-to-right and right-to-left tests.
bool UnicodeIsStrong(uint32_t c) { return isProperty(c, low(28, 29), 0); }
// The set straddles the two masks: 30 and 31 in the first, 32 to 34 in the second.
bool UnicodeIsWeak(uint32_t c) { return isProperty(c, low(30, 31), high(32, 33, 34)); }
bool UnicodeIsNeutral(uint32_t c) { return isProperty(c, 0, highRange(35, 38)); }
bool UnicodeIsSeparator(uint32_t c) { return isProperty(c, 0, high(35, 36)); }
// The union of the non-spacing, spacing and enclosing mark tests.
bool UnicodeIsMark(uint32_t c) { return isProperty(c, lowRange(0, 2), 0); }
bool UnicodeIsModifier(uint32_t c) { return isProperty(c, low(17), 0); }
bool UnicodeIsLetterNumber(uint32_t c) { return isProperty(c, low(4), 0); }
bool UnicodeIsConnectionPunctuation(uint32_t c) { return isProperty(c, low(19), 0); }
bool UnicodeIsDash(uint32_t c) { return isProperty(c, low(20), 0); }
bool UnicodeIsMath(uint32_t c) { return isProperty(c, low(24), 0); }
bool UnicodeIsCurrency(uint32_t c) { return isProperty(c, low(25), 0); }
bool UnicodeIsModifierSymbol(uint32_t c) { return isProperty(c, low(26), 0); }
bool UnicodeIsNonSpacingMark(uint32_t c) { return isProperty(c, low(0), 0); }
bool UnicodeIsSpacingMark(uint32_t c) { return isProperty(c, low(1), 0); }
bool UnicodeIsEnclosing(uint32_t c) { return isProperty(c, low(2), 0); }
bool UnicodeIsPrivate(uint32_t c) { return isProperty(c, low(12), 0); }
bool UnicodeIsSurrogate(uint32_t c) { return isProperty(c, low(11), 0); }
bool UnicodeIsLineSeparator(uint32_t c) { return isProperty(c, low(7), 0); }
bool UnicodeIsParagraphSeparator(uint32_t c) { return isProperty(c, low(8), 0); }
// clang-format on

bool UnicodeIsHan(uint32_t c) {
    // Two fixed ranges only; a code outside them, such as 0x3400, gives false.
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}
bool UnicodeIsHangul(uint32_t c) {
    return c >= 0xAC00 && c <= 0xD7FF;
}

// A code that is neither upper nor lower is looked up among the title entries; if it is missing
// there, as a digit would be, caseField hands it back unchanged.
uint32_t UnicodeToUpper(uint32_t c) {
    if (UnicodeIsUpper(c))
        return c;
    if (UnicodeIsLower(c))
        return caseField(Section::Lower, c, 1);
    return caseField(Section::Title, c, 1);
}

uint32_t UnicodeToLower(uint32_t c) {
    if (UnicodeIsLower(c))
        return c;
    if (UnicodeIsUpper(c))
        return caseField(Section::Upper, c, 1);
    return caseField(Section::Title, c, 2);
}

// The lower section serves as the fallback here, because only upper and lower entries carry a
// title form.
uint32_t UnicodeToTitle(uint32_t c) {
    if (UnicodeIsTitle(c))
        return c;
    if (UnicodeIsUpper(c))
        return caseField(Section::Upper, c, 2);
    return caseField(Section::Lower, c, 2);
}

bool UnicodeGetNumber(uint32_t c, TUNumber& number) {
    const auto& t = unicode_data::numbers();
    // The vector holds two numbers per record, so half its size is the record count. An empty
    // table finds nothing.
    int64_t at = findRecord(t.pairs, 0, t.pairs.size() / 2, 2, c);
    if (at < 0) {
        number = {kNoNumber, kNoNumber};
        return false;
    }
    size_t value = t.pairs[size_t(at) + 1]; // checked against the values when loaded
    // Numerator and denominator are neighbours: a pair pointing at 8, with values[8] = 1 and
    // values[9] = 2, gives one half.
    number = {t.values[value], t.values[value + 1]};
    return true;
}

int32_t UnicodeGetDigit(uint32_t c) {
    TUNumber n;
    // Fractions, negative values and numbers above 9 are refused, so 1/2 and 10/1 both give
    // kNoNumber. Only the number table decides; UnicodeIsDigit is not asked.
    if (!UnicodeGetNumber(c, n) || n.Denominator != 1 || n.Numerator < 0 || n.Numerator > 9)
        return kNoNumber;
    return n.Numerator;
}

uint32_t UnicodeCombiningClass(uint32_t c) {
    // Records here are code ranges (first, last, class), so findRecord, which matches a single
    // key, does not fit. The search compares with both ends, and an empty table gives class 0.
    const auto& e = unicode_data::combiningClasses().entries;
    int64_t l = 0, r = int64_t(e.size() / 3) - 1;
    while (l <= r) {
        int64_t m = (l + r) / 2;
        if (e[size_t(m) * 3 + 1] < c)
            l = m + 1;
        else if (e[size_t(m) * 3] > c)
            r = m - 1;
        else
            return e[size_t(m) * 3 + 2];
    }
    return 0;
}

std::u32string UnicodeDecompose(uint32_t c) {
    // This test comes first, so even a Hangul syllable is split only when property 39 holds it.
    // With an empty property table every code comes back as itself.
    if (!UnicodeIsComposite(c))
        return std::u32string(1, char32_t(c));
    if (UnicodeIsHangul(c)) {
        // Splits the syllable's index into leading, vowel and trailing parts. For 0xD55C the index
        // is 10588: 10588 / 588 = 18 gives 0x1112, the rest 4 / 28 = 0 gives 0x1161, and 10588 %
        // 28 = 4 gives 0x11AB.
        uint32_t s = c - kSBase;
        std::u32string out;
        out.push_back(char32_t(s / kNCount + kLBase));
        out.push_back(char32_t((s % kNCount) / kTCount + kVBase));
        // Index 0 means no trailing consonant, so 0xAC00 yields just 0x1100 and 0x1161.
        if (s % kTCount != 0)
            out.push_back(char32_t(s % kTCount + kTBase));
        return out;
    }
    const auto& t = unicode_data::decompositions();
    int64_t at = findRecord(t.data, 0, t.count, 2, c);
    if (at < 0) // tables that disagree must not make characters vanish
        return std::u32string(1, char32_t(c));
    // Starts were checked to rise inside the data with room for the closing 0.
    size_t from = t.data[size_t(at) + 1], to = t.data[size_t(at) + 3] - 1;
    std::u32string out;
    for (size_t i = from; i < to; ++i)
        out.push_back(char32_t(t.data[i]));
    return out;
}

// A plain scan in list order; the entries do not overlap, so at most one can match. Failure is
// reported as 67, not as a negative number.
int CodeBlockFromChar(char16_t c) {
    for (size_t i = 0; i < kBlocks.size(); ++i)
        if (c >= kBlocks[i].first && c <= kBlocks[i].last)
            return int(i);
    return kNoCodeBlock;
}

std::u16string WideDecompose(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // Each 16-bit unit is looked up by itself; the halves of a surrogate pair in the input are not
    // joined first.
    for (char16_t ch : text) {
        for (char32_t cp : UnicodeDecompose(ch)) {
            if (cp > 0xFFFF) {
                // A few compatibility ideographs decompose beyond the 16-bit range: keep the
                // code point whole as a surrogate pair (such starters have class 0).
                out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
                // The upper ten bits go into the first half and the lower ten into the second:
                // 0x242EE becomes 0xD850, 0xDEEE.
                out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
                continue;
            }
            char16_t c = static_cast<char16_t>(cp);
            uint32_t k = UnicodeCombiningClass(c);
            // A starter is appended and then acts as a barrier: its class 0 is never greater than
            // k, so later marks cannot move in front of it.
            if (k == 0) {
                out.push_back(c);
                continue;
            }
            // Insertion sort by class. After a letter and a mark of class 230, a mark of class 220
            // goes between them. The strict comparison keeps marks of equal class in their
            // original order, and pos > 1 keeps the first character in place.
            size_t pos = out.size();
            while (pos > 1 && UnicodeCombiningClass(out[pos - 1]) > k)
                --pos;
            out.insert(out.begin() + pos, c);
        }
    }
    return out;
}

std::u16string WideComposeHangul(std::u16string_view text) {
    std::u16string out;
    // The code below reads text[0] and out.back(), which an empty text does not have.
    if (text.empty())
        return out;
    out.push_back(text[0]);
    for (size_t i = 1; i < text.size(); ++i) {
        char16_t b = text[i];
        // The last output character collects the syllable: a leading consonant and vowel merge
        // first, and a trailing consonant can join in the next round. The reference is taken anew
        // each time because push_back may move the buffer.
        char16_t& a = out.back();
        if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount) {
            // For 0x1112 and 0x1161 this is 0xAC00 + (18 * 21 + 0) * 28 = 0xD558, a syllable still
            // without a trailing consonant.
            a = char16_t(kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount);
        } else if (a >= kSBase && a <= 0xD7A3 && (a - kSBase) % kTCount == 0 && b > kTBase &&
                   b < kTBase + kTCount) {
            // Adds the trailing index: 0xD558 with 0x11AB becomes 0xD55C. The remainder test
            // admits only syllables without a trailing consonant, so a second one is appended on
            // its own. kTBase itself is excluded because it would add 0 and vanish.
            a = char16_t(a + (b - kTBase));
        } else {
            out.push_back(b);
        }
    }
    return out;
}

// A text is canonically equivalent to itself; handing it back loses nothing.
std::u16string WideCompose(std::u16string_view text) {
    return std::u16string(text);
}
