/*
 * Handles UTF-16 text in two forms: zero-terminated buffers worked on in place or copied, and
 * strings returned as new values. The copy functions build on one another, and the unlimited
 * comparisons call the limited ones with the largest possible limit. Buffers from StrAllocW carry
 * a size header in front of the text, so StrBufSizeW and StrDisposeW need a pointer that StrAllocW
 * or StrNewW returned. Case changes go unit by unit and keep the length.
 */
#include "report/controls/widestrings/wide_text.h"

#include "report/controls/unicode/wide_unicode.h"

#include <cstring>
#include <limits>
#include <new>

namespace {
// Folds a to z alone, by subtracting 32: u'q' (0x71) becomes u'Q' (0x51). Other letters stay as
// they are, so StrICompW and StrLICompW tell their cases apart.
char16_t foldAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// Zero is ruled out first because StrScanW, asked for 0, finds the terminator of the set and would
// report a match.
bool inSet(const char16_t* set, char16_t c) {
    return c != 0 && StrScanW(set, c) != nullptr;
}

// A mapped character that leaves the 16-bit range cannot stand in a UTF-16 unit: keep the unit.
char16_t unit(uint32_t mapped, char16_t original) {
    return mapped <= MaximumUCS2 ? char16_t(mapped) : original;
}

bool trimmable(char16_t c) {
    return UnicodeIsWhiteSpace(c) || UnicodeIsControl(c);
}
} // namespace

size_t StrLenW(const char16_t* str) {
    if (!str)
        return 0;
    size_t n = 0;
    while (str[n])
        ++n;
    return n;
}

char16_t* StrEndW(const char16_t* str) {
    return const_cast<char16_t*>(str + StrLenW(str));
}

char16_t* StrMoveW(char16_t* dest, const char16_t* source, size_t count) {
    // memmove must not be given null pointers even for zero bytes, and StrECopyW passes a null
    // source on with count 0. Being memmove, it also lets the two ranges overlap.
    if (count > 0)
        std::memmove(dest, source, count * sizeof(char16_t));
    return dest;
}

char16_t* StrCopyW(char16_t* dest, const char16_t* source) {
    StrECopyW(dest, source);
    return dest;
}

char16_t* StrECopyW(char16_t* dest, const char16_t* source) {
    // The length is taken before anything is written, so an overlapping dest cannot disturb it.
    // The result points at the new terminator, where a further copy can go on.
    size_t n = StrLenW(source);
    StrMoveW(dest, source, n);
    dest[n] = 0;
    return dest + n;
}

// The terminator comes on top of maxLen, so dest needs room for maxLen + 1 characters: with maxLen
// 3, "abcd" leaves a, b, c and zero. A null source leaves an empty text.
char16_t* StrLCopyW(char16_t* dest, const char16_t* source, size_t maxLen) {
    size_t n = 0;
    while (source && n < maxLen && source[n]) {
        dest[n] = source[n];
        ++n;
    }
    dest[n] = 0;
    return dest;
}

char16_t* StrPCopyW(char16_t* dest, std::string_view source) {
    return StrPLCopyW(dest, source, source.size());
}

char16_t* StrPLCopyW(char16_t* dest, std::string_view source, size_t maxLen) {
    size_t n = std::min(maxLen, source.size());
    // The cast to unsigned char stops sign extension: byte 0xE9 becomes 0x00E9 and not 0xFFE9
    // where char is signed.
    for (size_t i = 0; i < n; ++i)
        dest[i] = static_cast<unsigned char>(source[i]); // widened, no code page
    dest[n] = 0;
    return dest;
}

char16_t* StrCatW(char16_t* dest, const char16_t* source) {
    StrCopyW(StrEndW(dest), source);
    return dest;
}

// A destination already longer than the limit gets nothing (the limit minus its length would
// wrap around to a huge count).
char16_t* StrLCatW(char16_t* dest, const char16_t* source, size_t maxLen) {
    size_t len = StrLenW(dest);
    if (len < maxLen)
        StrLCopyW(dest + len, source, maxLen - len);
    return dest;
}

int StrCompW(const char16_t* str1, const char16_t* str2) {
    return StrLCompW(str1, str2, std::numeric_limits<size_t>::max());
}

int StrICompW(const char16_t* str1, const char16_t* str2) {
    return StrLICompW(str1, str2, std::numeric_limits<size_t>::max());
}

// The result is the difference of the first unequal units, and a shorter text meets its terminator
// there: "ab" against "abc" gives 0 - 99 = -99. Order goes by unit value and follows no language's
// rules.
int StrLCompW(const char16_t* str1, const char16_t* str2, size_t maxLen) {
    for (size_t i = 0; i < maxLen; ++i) {
        if (str1[i] != str2[i])
            return int(str1[i]) - int(str2[i]);
        if (str1[i] == 0)
            break;
    }
    return 0;
}

int StrLICompW(const char16_t* str1, const char16_t* str2, size_t maxLen) {
    for (size_t i = 0; i < maxLen; ++i) {
        char16_t a = foldAscii(str1[i]), b = foldAscii(str2[i]);
        if (a != b)
            return int(a) - int(b);
        if (a == 0)
            break;
    }
    return 0;
}

char16_t* StrScanW(const char16_t* str, char16_t chr) {
    if (!str)
        return nullptr;
    for (;; ++str) {
        // The match is tested before the terminator, so asking for 0 gives the address of the end
        // of the text.
        if (*str == chr)
            return const_cast<char16_t*>(str);
        if (*str == 0)
            return nullptr;
    }
}

char16_t* StrScanW(const char16_t* str, char16_t chr, size_t strLen) {
    if (!str)
        return nullptr;
    for (size_t i = 0; i < strLen; ++i)
        if (str[i] == chr)
            return const_cast<char16_t*>(str + i);
    return nullptr;
}

char16_t* StrRScanW(const char16_t* str, char16_t chr) {
    if (!str)
        return nullptr;
    const char16_t* found = nullptr;
    for (;; ++str) {
        if (*str == chr)
            found = str;
        if (*str == 0)
            return const_cast<char16_t*>(found);
    }
}

int StrNScanW(const char16_t* s1, const char16_t* s2) {
    if (!s1 || !s2)
        return -1;
    int n = 0;
    while (s1[n] && !inSet(s2, s1[n]))
        ++n;
    return n;
}

int StrRNScanW(const char16_t* s1, const char16_t* s2) {
    if (!s1 || !s2)
        return -1;
    int n = 0;
    while (*s1 && !inSet(s2, *s1)) {
        --s1;
        ++n;
    }
    return n;
}

char16_t* StrPosW(const char16_t* str, const char16_t* subStr) {
    // An empty subStr is turned away here because find would report it at position 0.
    if (!str || !subStr || !*subStr)
        return nullptr;
    std::u16string_view text(str), sub(subStr);
    size_t at = text.find(sub);
    return at == std::u16string_view::npos ? nullptr : const_cast<char16_t*>(str + at);
}

char16_t* StrUpperW(char16_t* str) {
    for (char16_t* p = str; p && *p; ++p)
        *p = WideUpCase(*p);
    return str;
}

char16_t* StrLowerW(char16_t* str) {
    for (char16_t* p = str; p && *p; ++p)
        *p = WideLoCase(*p);
    return str;
}

char16_t* StrTitleW(char16_t* str) {
    for (char16_t* p = str; p && *p; ++p)
        *p = WideTitleCaseChar(*p);
    return str;
}

// Layout: a 32-bit size in bytes (including itself), then the characters.
char16_t* StrAllocW(size_t size) {
    // Keeps size * 2 + 4 within 32 bits; a larger size would wrap and give a block too small for
    // the text.
    if (size > (std::numeric_limits<uint32_t>::max() - 4) / 2)
        throw std::bad_alloc();
    uint32_t bytes = static_cast<uint32_t>(size * 2 + 4);
    auto* block = static_cast<char*>(::operator new(bytes));
    std::memset(block, 0, bytes);
    std::memcpy(block, &bytes, 4);
    return reinterpret_cast<char16_t*>(block + 4);
}

// Reads the header 4 bytes before the text: StrAllocW(10) stores 24, and (24 - 4) / 2 gives 10
// again.
size_t StrBufSizeW(const char16_t* str) {
    if (!str)
        return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const char*>(str) - 4, 4);
    return (bytes - 4) / 2;
}

char16_t* StrNewW(const char16_t* str) {
    if (!str || !*str)
        return nullptr;
    size_t n = StrLenW(str);
    char16_t* copy = StrAllocW(n + 1);
    StrMoveW(copy, str, n + 1);
    return copy;
}

void StrDisposeW(char16_t* str) {
    if (str)
        ::operator delete(reinterpret_cast<char*>(str) - 4);
}

void StrSwapByteOrder(char16_t* str) {
    for (char16_t* p = str; p && *p; ++p)
        *p = char16_t(*p << 8 | *p >> 8);
}

// A carriage return directly followed by a line feed is taken as one break, so it gives one U+2028
// and not two. The output cannot outgrow the input.
WideString WideAdjustLineBreaks(std::u16string_view s) {
    WideString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\r') {
            if (i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
            out.push_back(u'\u2028');
        } else if (s[i] == u'\n') {
            out.push_back(u'\u2028');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

WideString WideQuotedStr(std::u16string_view s, char16_t quote) {
    WideString out(1, quote);
    for (char16_t c : s) {
        out.push_back(c);
        if (c == quote)
            out.push_back(quote);
    }
    out.push_back(quote);
    return out;
}

// Moves src past the closing quote, so a caller can go on reading there. Without an opening quote
// src stays put and the result is empty; if the closing quote is missing, src ends on the
// terminator.
WideString WideExtractQuotedStr(const char16_t*& src, char16_t quote) {
    WideString out;
    if (!src || *src != quote)
        return out;
    ++src;
    while (*src) {
        if (*src == quote) {
            ++src;
            if (*src != quote)
                return out;
        }
        out.push_back(*src++);
    }
    return out;
}

WideString WideStringOfChar(char16_t c, size_t count) {
    return WideString(count, c);
}

WideString WideTrimLeft(std::u16string_view s) {
    size_t b = 0;
    while (b < s.size() && trimmable(s[b]))
        ++b;
    return WideString(s.substr(b));
}

WideString WideTrimRight(std::u16string_view s) {
    size_t e = s.size();
    while (e > 0 && trimmable(s[e - 1]))
        --e;
    return WideString(s.substr(0, e));
}

WideString WideTrim(std::u16string_view s) {
    // The temporary from WideTrimRight lives until the whole expression ends, so the view into it
    // stays valid.
    return WideTrimLeft(WideTrimRight(s));
}

int WideCharPos(std::u16string_view s, char16_t c, int start) {
    if (s.empty() || start < 1 || size_t(start) > s.size())
        return 0;
    size_t at = s.find(c, size_t(start) - 1);
    return at == std::u16string_view::npos ? 0 : int(at) + 1;
}

WideString WideUpperCase(std::u16string_view s) {
    WideString out(s);
    for (auto& c : out)
        c = WideUpCase(c);
    return out;
}

WideString WideLowerCase(std::u16string_view s) {
    WideString out(s);
    for (auto& c : out)
        c = WideLoCase(c);
    return out;
}

WideString WideTitleCaseString(std::u16string_view s) {
    WideString out(s);
    for (auto& c : out)
        c = WideTitleCaseChar(c);
    return out;
}

char16_t WideUpCase(char16_t c) {
    return unit(UnicodeToUpper(c), c);
}
char16_t WideLoCase(char16_t c) {
    return unit(UnicodeToLower(c), c);
}
char16_t WideTitleCaseChar(char16_t c) {
    return unit(UnicodeToTitle(c), c);
}

// A unit takes at most three bytes, hence the reserve. U+20AC splits into 2, 0x02 and 0x2C and
// comes out as E2 82 AC.
std::string WideStringToUTF8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 3);
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

WideString UTF8ToWideString(std::string_view s) {
    static constexpr uint32_t kOffsets[6] = {0x00000000, 0x00003080, 0x000E2080,
                                             0x03C82080, 0xFA082080, 0x82082080};
    WideString out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto lead = static_cast<unsigned char>(s[i]);
        size_t extra = lead < 0xC0   ? 0
                       : lead < 0xE0 ? 1
                       : lead < 0xF0 ? 2
                       : lead < 0xF8 ? 3
                       : lead < 0xFC ? 4
                                     : 5;
        if (extra > s.size() - i - 1) { // cut off by the end of the text
            out.push_back(char16_t(ReplacementCharacter));
            break;
        }
        uint32_t ch = 0;
        for (size_t k = 0; k <= extra; ++k)
            ch = (ch << 6) + static_cast<unsigned char>(s[i + k]);
        // The loop adds up whole bytes, marker bits included, and one subtraction takes the
        // shifted markers out: C3 A9 sums to 0x3169, and less 0x3080 that is 0xE9.
        ch -= kOffsets[extra];
        i += extra + 1;
        // Surrogate values pass through as they are, so a pair that WideStringToUTF8 wrote as two
        // three-byte sequences becomes the same pair again.
        if (ch <= MaximumUCS2) {
            out.push_back(char16_t(ch));
        } else if (ch <= MaximumUTF16) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give D83D
            // DE00.
            ch -= 0x10000;
            out.push_back(char16_t((ch >> 10) + SurrogateHighStart));
            out.push_back(char16_t((ch & 0x3FF) + SurrogateLowStart));
        } else {
            out.push_back(char16_t(ReplacementCharacter));
        }
    }
    return out;
}
