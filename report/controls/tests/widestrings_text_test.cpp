/*
 * Checks the free functions on UTF-16 text: UTF-8 conversion, null-terminated buffers in the
 * StrXxxW style, quoting and trimming, case mapping, and code pages by locale. The expected values
 * pin down the edges, such as what comes back for null, empty or cut-off input and whether a limit
 * counts the terminator. The buffer tests reuse one array or block from step to step, so each step
 * depends on the contents left by the one before.
 */
#include "report/controls/widestrings/wide_text.h"

#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace widestrings_text_test {

TEST(WideUtf8, EncodesUnitByUnitAndDecodesByLeadByte) {
    EXPECT_EQ(UTF8ToWideString("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
    // Each UTF-16 unit is encoded by itself, so a surrogate pair becomes two three-byte sequences
    // instead of F0 9F 98 80. The decoder accepts both forms, which also lets the unpaired \xDC00
    // below survive the round trip.
    EXPECT_EQ(WideStringToUTF8(u"\xD83D\xDE00"), "\xED\xA0\xBD\xED\xB8\x80");
    EXPECT_EQ(UTF8ToWideString("\xED\xA0\xBD\xED\xB8\x80"), u"\xD83D\xDE00");
    const std::u16string text = u"a\u00E9\u20AC\u4E00\xDC00";
    EXPECT_EQ(WideStringToUTF8(text), "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\x80\xED\xB0\x80");
    EXPECT_EQ(UTF8ToWideString(WideStringToUTF8(text)), text);
    EXPECT_EQ(WideStringToUTF8(u""), "");
    EXPECT_EQ(UTF8ToWideString(""), u"");
    EXPECT_EQ(UTF8ToWideString("\xF8\x88\x80\x80\x80"), u"\xFFFD"); // 0x200000: beyond UTF-16
    EXPECT_EQ(UTF8ToWideString("\xF4\x8F\xBF\xBF"), u"\xDBFF\xDFFF");
}

TEST(WideUtf8, CutOffSequencesStopAtTheEnd) {
    // Each string stops one byte short of what its lead byte announces: C3 wants two bytes, E2
    // three, F0 four and FC six.
    for (std::string cut : {"\xC3", "x\xE2\x82", "\xF0\x9F\x98", "\xFC\x80\x80\x80\x80"}) {
        // A separate buffer without a terminator, so that any read past the end shows.
        std::unique_ptr<char[]> exact(new char[cut.size()]);
        std::memcpy(exact.get(), cut.data(), cut.size());
        std::u16string out = UTF8ToWideString(std::string_view(exact.get(), cut.size()));
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), u'\xFFFD');
    }
}

TEST(WideBuffers, CopyCompareAndScan) {
    char16_t buf[32] = {};
    StrCopyW(buf, u"abc");
    EXPECT_EQ(StrLenW(buf), 3u);
    EXPECT_EQ(StrEndW(buf), buf + 3);
    EXPECT_EQ(StrECopyW(buf, u"hello"), buf + 5);
    StrMoveW(buf + 1, buf, 5); // overlapping, forwards
    EXPECT_EQ(std::u16string_view(buf, 6), u"hhello");
    // Six units, so that the terminator at buf[6] moves along. It is there because buf started
    // zeroed and nothing has been written beyond index 5.
    StrMoveW(buf, buf + 1, 6); // overlapping, backwards
    EXPECT_EQ(std::u16string_view(buf), u"hello");
    StrLCopyW(buf, u"abcdef", 3);
    EXPECT_EQ(std::u16string_view(buf), u"abc");
    StrPCopyW(buf, "\xE9z");
    EXPECT_EQ(std::u16string_view(buf), u"\u00E9z"); // byte widened, no code page
    StrPLCopyW(buf, "wxyz", 2);
    EXPECT_EQ(std::u16string_view(buf), u"wx");
    StrCatW(buf, u"yz");
    EXPECT_EQ(std::u16string_view(buf), u"wxyz");
    // The limit is the total length after appending, not the number of units added: 4 + 2 = 6.
    StrLCatW(buf, u"12345", 6);
    EXPECT_EQ(std::u16string_view(buf), u"wxyz12");
    StrLCatW(buf, u"more", 3); // already longer than the limit: nothing appended
    EXPECT_EQ(std::u16string_view(buf), u"wxyz12");

    EXPECT_EQ(StrCompW(u"abc", u"abc"), 0);
    EXPECT_LT(StrCompW(u"abc", u"abd"), 0);
    EXPECT_GT(StrCompW(u"abcd", u"abc"), 0);
    EXPECT_EQ(StrLCompW(u"abcX", u"abcY", 3), 0);
    EXPECT_EQ(StrICompW(u"HeLLo", u"hello"), 0);
    EXPECT_NE(StrICompW(u"\u00E9", u"\u00C9"), 0); // only a..z fold
    EXPECT_EQ(StrLICompW(u"ABx", u"aby", 2), 0);

    const char16_t* text = u"a,b;c,d";
    EXPECT_EQ(StrScanW(text, u','), text + 1);
    EXPECT_EQ(StrScanW(text, u'\0'), text + 7);
    EXPECT_EQ(StrScanW(text, u'x'), nullptr);
    // The last argument is the number of units searched. The c stands at index 4, so four units
    // miss it and five reach it.
    EXPECT_EQ(StrScanW(text, u'c', 4), nullptr);
    EXPECT_EQ(StrScanW(text, u'c', 5), text + 4);
    EXPECT_EQ(StrRScanW(text, u','), text + 5);
    // Counts the units before the first one found in the set. With no match that is the whole
    // length, and a null pointer gives -1.
    EXPECT_EQ(StrNScanW(text, u";,"), 1);
    EXPECT_EQ(StrNScanW(u"abc", u";"), 3);
    EXPECT_EQ(StrNScanW(nullptr, u";"), -1);
    EXPECT_EQ(StrRNScanW(text + 6, u";"), 3); // d , c then ;
    EXPECT_EQ(StrRNScanW(text + 6, nullptr), -1);
    EXPECT_EQ(StrPosW(text, u"c,d"), text + 4);
    EXPECT_EQ(StrPosW(text, u""), nullptr);
    EXPECT_EQ(StrPosW(u"ab", u"abc"), nullptr);
}

TEST(WideBuffers, AllocationCaseAndByteOrder) {
    char16_t* block = StrAllocW(5);
    EXPECT_EQ(StrBufSizeW(block), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(block[i], 0);
    StrDisposeW(block);
    StrDisposeW(nullptr);
    // Null and empty text both give a null pointer, so callers depend on StrDisposeW accepting
    // null.
    EXPECT_EQ(StrNewW(nullptr), nullptr);
    EXPECT_EQ(StrNewW(u""), nullptr);

    char16_t* s = StrNewW(u"stra\u00DFe \u01C6");
    EXPECT_EQ(std::u16string_view(StrUpperW(s)),
              u"STRA\u00DFE \u01C4"); // no one-to-one upper sharp s
    EXPECT_EQ(std::u16string_view(StrLowerW(s)), u"stra\u00DFe \u01C6");
    // Each letter takes its title form, not just the first of a word. The change is made in place:
    // s now starts with S, 0x0053, which one byte swap turns into 0x5300 and a second one
    // restores.
    EXPECT_EQ(std::u16string_view(StrTitleW(s)), u"STRA\u00DFE \u01C5");
    StrSwapByteOrder(s);
    EXPECT_EQ(s[0], char16_t(0x5300));
    StrSwapByteOrder(s);
    EXPECT_EQ(s[0], u'S');
    StrDisposeW(s);
}

TEST(WideHelpers, QuotesTrimPositionsAndBreaks) {
    EXPECT_EQ(WideQuotedStr(u"it's", u'\''), u"'it''s'");
    const char16_t* text = u"'it''s' rest";
    const char16_t* p = text;
    EXPECT_EQ(WideExtractQuotedStr(p, u'\''), u"it's");
    // The pointer ends up behind the closing quote, seven units on, as the doubled quote inside
    // counts as two. If the text does not start with the quote, the result is empty and the
    // pointer stays put.
    EXPECT_EQ(p, text + 7);
    p = text + 8;
    EXPECT_EQ(WideExtractQuotedStr(p, u'\''), u"");
    EXPECT_EQ(p, text + 8);
    const char16_t* open = u"\"no end";
    p = open;
    EXPECT_EQ(WideExtractQuotedStr(p, u'"'), u"no end");
    EXPECT_EQ(*p, 0);

    EXPECT_EQ(WideStringOfChar(u'-', 3), u"---");
    EXPECT_EQ(WideTrim(u" \t\u3000x y\r\n\u200E"), u"x y");
    EXPECT_EQ(WideTrimLeft(u"\x01 x "), u"x ");
    EXPECT_EQ(WideTrimRight(u" x \x7F"), u" x");
    EXPECT_EQ(WideTrim(u"   "), u"");

    // Positions count from 1, for the start as well as the result, and 0 means not found. A start
    // of 0 or beyond the end also gives 0.
    EXPECT_EQ(WideCharPos(u"abcabc", u'b', 1), 2);
    EXPECT_EQ(WideCharPos(u"abcabc", u'b', 3), 5);
    EXPECT_EQ(WideCharPos(u"abcabc", u'b', 6), 0);
    EXPECT_EQ(WideCharPos(u"abcabc", u'a', 7), 0);
    EXPECT_EQ(WideCharPos(u"abcabc", u'a', 0), 0);
    EXPECT_EQ(WideCharPos(u"", u'a', 1), 0);

    // CR LF becomes one separator, but LF CR becomes two.
    EXPECT_EQ(WideAdjustLineBreaks(u"a\r\nb\rc\nd\n\re"), u"a\u2028b\u2028c\u2028d\u2028\u2028e");
    EXPECT_EQ(WideUpperCase(u"\u00E9t\u00E9 \u0436"), u"\u00C9T\u00C9 \u0416");
    EXPECT_EQ(WideLowerCase(u"\u00C9T\u00C9"), u"\u00E9t\u00E9");
    EXPECT_EQ(WideTitleCaseString(u"\u01C4a"), u"\u01C5A");
    EXPECT_EQ(WideUpCase(u'\xD801'), u'\xD801'); // a lone surrogate has no case
    EXPECT_EQ(WideLoCase(u'Q'), u'q');
    EXPECT_EQ(WideTitleCaseChar(u'\u01C6'), u'\u01C5');
}

TEST(WideCodePages, FromLocaleAndConversion) {
    EXPECT_EQ(CodePageFromLocale(0x0409), 1252);
    EXPECT_EQ(CodePageFromLocale(0x0419), 1251);
    EXPECT_EQ(CodePageFromLocale(0x0405), 1250);
    EXPECT_EQ(CodePageFromLocale(0x0411), 932);
    EXPECT_EQ(CodePageFromLocale(0x0804), 936);
    EXPECT_EQ(CodePageFromLocale(0x0C07), 1252);
    EXPECT_EQ(CodePageFromLocale(0x1407), 1252); // German of another country: by language
    EXPECT_EQ(CodePageFromLocale(0x0439), 0);    // no ANSI code page of its own
    // A locale with an unknown language falls back to the active code page, unlike 0x0439 above,
    // which is known and gives 0.
    EXPECT_EQ(CodePageFromLocale(0x03FF), platform::activeCodePage());
    EXPECT_EQ(CodePageToWideString("\xC0\xE9", 1251), u"\u0410\u0439");
    EXPECT_EQ(CodePageToWideString("\x80", 1252), u"\u20AC");
    EXPECT_EQ(KeyUnicode('A'), u'A');
    EXPECT_EQ(LocaleIdFromQLocale(QLocale(QLocale::German, QLocale::Austria)), 0x0C07u);
    EXPECT_EQ(LocaleIdFromQLocale(QLocale(QLocale::German, QLocale::Belgium)), 0x0407u);
    EXPECT_EQ(LocaleIdFromQLocale(QLocale::c()), kLocaleEnglishUS);
}

} // namespace widestrings_text_test
