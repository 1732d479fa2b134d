#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace text_codec_test {

using namespace platform;

TEST(TextCodec, Windows1252BothWays) {
    std::string ansi = "A\x80\x9F\xE9\x81";
    std::u16string wide = ansiToWide(ansi, CP_WINDOWS_1252);
    EXPECT_EQ(wide, (std::u16string{u'A', 0x20AC, 0x0178, 0x00E9, 0x0081}));
    EXPECT_EQ(wideToAnsi(wide, CP_WINDOWS_1252), ansi);
    EXPECT_EQ(wideToAnsi(u"\u4E2D", CP_WINDOWS_1252), "?"); // not in the code page
}

TEST(TextCodec, SelectableCodePage) {
    EXPECT_EQ(ansiToWide("\xE9", CP_UTF8), u"\xDCE9"); // not UTF-8: the byte is kept
    EXPECT_EQ(ansiToWide("\xC3\xA9", CP_UTF8), u"\u00E9");
    EXPECT_EQ(ansiToWide("\x80", CP_LATIN1), u"\u0080");
    setActiveCodePage(CP_LATIN1);
    EXPECT_EQ(fromAnsi("\x80"), QString(QChar(0x80)));
    setActiveCodePage(CP_WINDOWS_1252);
    EXPECT_EQ(fromAnsi("\x80"), QString(QChar(0x20AC)));
    EXPECT_EQ(toAnsi(QString::fromUtf8("\u20ACx")), "\x80x");
}

TEST(TextCodec, LeadBytesOfDoubleByteCodePages) {
    EXPECT_TRUE(isLeadByte(0x81, 932));
    EXPECT_TRUE(isLeadByte(0xE0, 932));
    EXPECT_FALSE(isLeadByte(0xA0, 932)); // a half-width katakana is one byte
    EXPECT_TRUE(isLeadByte(0xFE, 936));
    EXPECT_FALSE(isLeadByte(0x80, 949));
    EXPECT_FALSE(isLeadByte(0x81, CP_WINDOWS_1252));
    EXPECT_FALSE(isLeadByte(0xC3, CP_UTF8));
    setActiveCodePage(932);
    EXPECT_TRUE(isLeadByte(0x82));
    setActiveCodePage(CP_WINDOWS_1252);
    EXPECT_FALSE(isLeadByte(0x82));
}

// The code page follows the desktop's language, as the system the 8-bit files come from
// chooses it.
TEST(TextCodec, TheDesktopsLanguageChoosesTheCodePage) {
    const struct {
        const char* locale;
        int codePage;
    } cases[] = {
        {"ru_RU.UTF-8", 1251},
        {"uk_UA.UTF-8", 1251},
        {"pl_PL.UTF-8", 1250},
        {"cs_CZ", 1250},
        {"sr_RS", 1251},
        {"sr_RS@latin", 1250},
        {"el_GR.UTF-8", 1253},
        {"tr_TR.UTF-8", 1254},
        {"he_IL.UTF-8", 1255},
        {"ar_EG.UTF-8", 1256},
        {"lt_LT.UTF-8", 1257},
        {"vi_VN", 1258},
        {"th_TH.UTF-8", 874},
        {"ja_JP.UTF-8", 932},
        {"zh_CN.UTF-8", 936},
        {"zh_TW.UTF-8", 950},
        {"ko_KR.UTF-8", 949},
        {"de_DE.UTF-8", 1252},
        {"C.UTF-8", 1252},
        {"POSIX", 1252},
        {"", 1252},
        {"en_US", 1252},
        {"fr_FR.ISO-8859-1", 1252},
        {"pt_BR.UTF-8", 1252},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codePageOfLocale(c.locale), c.codePage) << c.locale;
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_CTYPE"), qgetenv("LANG")};
    unsetenv("LC_ALL");
    setenv("LC_CTYPE", "pl_PL.UTF-8", 1);
    setenv("LANG", "ru_RU.UTF-8", 1);
    EXPECT_EQ(desktopCodePage(), 1250);
    unsetenv("LC_CTYPE");
    EXPECT_EQ(desktopCodePage(), 1251);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(desktopCodePage(), 1252);
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (size_t i = 0; i < 3; ++i)
        if (saved[i].isNull())
            unsetenv(names[i]);
        else
            setenv(names[i], saved[i].constData(), 1);
}

// What a code page cannot hold is named, letter by letter, before it would become "?".
TEST(TextCodec, LettersACodePageCannotHold) {
    const QString russian = QString::fromUtf8("Да, Сохранить");
    const QString polish = QString::fromUtf8("Zapisz łaska, źle");
    const QString czech = QString::fromUtf8("Uložit řada");
    EXPECT_EQ(unencodable(russian, 1251), QStringList());
    EXPECT_EQ(toAnsi(russian, 1251), "\xC4\xE0, \xD1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC");
    EXPECT_EQ(fromAnsi(toAnsi(russian, 1251), 1251), russian);
    EXPECT_EQ(unencodable(polish, 1250), QStringList());
    EXPECT_EQ(unencodable(czech, 1250), QStringList());
    EXPECT_EQ(unencodable(polish, CP_WINDOWS_1252), (QStringList{"ł", "ź"}));
    EXPECT_EQ(unencodable(czech, CP_WINDOWS_1252), (QStringList{"ř"})); // ž is in 1252
    EXPECT_EQ(unencodable(russian, 1250),
              (QStringList{"Д", "а", "С", "о", "х", "р", "н", "и", "т", "ь"}));
    EXPECT_EQ(unencodable(QString::fromUtf8("€ Zürich 😀"), CP_WINDOWS_1252),
              QStringList{QString::fromUtf8("😀")});
    EXPECT_EQ(unencodable(QString::fromUtf8("😀 Да"), CP_UTF8), QStringList());
}

// Every code page the desktop can choose gives each text back byte for byte: every byte alone
// and in a row, each lead byte of a double-byte code page before every byte, and a Western text
// that a double-byte code page reads as other letters. What decodes as a character still shows
// as that character.
TEST(TextCodec, EveryTextComesBackByteForByte) {
    const int codePages[] = {874,  932,  936,  949,  950,  1250, 1251,      1252,   1253,
                             1254, 1255, 1256, 1257, 1258, 1361, CP_LATIN1, CP_UTF8};
    std::string every;
    for (int b = 0x20; b <= 0xFF; ++b)
        every += char(b);
    for (int cp : codePages) {
        SCOPED_TRACE(cp);
        auto same = [cp](const std::string& bytes) {
            return wideToAnsi(ansiToWide(bytes, cp), cp) == bytes;
        };
        EXPECT_TRUE(same(every));
        for (char b : every)
            EXPECT_TRUE(same(std::string(1, b)) && same(std::string(3, b) + "A"))
                << int(static_cast<unsigned char>(b));
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            if (!isLeadByte(uint8_t(lead), cp))
                continue;
            std::string pairs;
            for (char trail : every)
                pairs += {char(lead), trail};
            EXPECT_TRUE(same(pairs)) << lead;
        }
        EXPECT_TRUE(same("S\xFC\x64\xE9") && same("Zo\xEB \xD1\x61nd\xFA"));
    }
    EXPECT_EQ(ansiToWide("\xD6\xD0\xCE\xC4", 936), u"\u4E2D\u6587");
    EXPECT_EQ(ansiToWide("S\xFC\x64\xE9", 936), u"S\u9EE1\xDCE9"); // a lead byte at the end
    EXPECT_EQ(ansiToWide("\xE0\xFF", 1255), u"\u05D0\xDCFF");      // unassigned in 1255
    EXPECT_EQ(ansiToWide("\xF0\x9F\x98\x80\xF0\x9F", CP_UTF8), u"\U0001F600\xDCF0\xDC9F");
    // Letters a code page lacks are still written as '?', whatever the converter writes.
    EXPECT_EQ(wideToAnsi(u"\u00D2\u00FF\u05D0", 1255), "??\xE0");
    EXPECT_EQ(wideToAnsi(u"\u0100x", 936), "?x");
    EXPECT_EQ(wideToAnsi(u"\u4E2D\xDCE9", CP_WINDOWS_1252), "?\xE9");
}

// What the screen shows and the outputs write: a byte the code page does not read is the
// replacement character, a letter or a pair of surrogates stays; no text holds a lone surrogate.
TEST(TextCodec, ShownTextsHoldNoLoneSurrogate) {
    struct Case {
        int codePage;
        std::string bytes;
        std::u16string shown;
    };
    const Case cases[] = {
        {936, "S\xFC\x64\xE9", u"S\u9EE1\uFFFD"},
        {1255, "\xE0\xFF", u"\u05D0\uFFFD"},
        {1251, "\x98\xC0", u"\u0098\u0410"}, // its one unassigned byte reads as a control
        {CP_UTF8, "\xF0\x9F\x98\x80\xF0\x9F", u"\U0001F600\uFFFD\uFFFD"},
        {CP_WINDOWS_1252, "Z\xFCrich\x81", u"Z\u00FCrich\u0081"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ansiToShown(c.bytes, c.codePage), c.shown) << c.codePage;
        setActiveCodePage(c.codePage);
        EXPECT_EQ(fromAnsiShown(c.bytes), QString::fromStdU16String(c.shown)) << c.codePage;
    }
    setActiveCodePage(CP_WINDOWS_1252);
    // A pair, a lone half, a pair cut at the end.
    std::u16string cut = u"a\xD83D\xDE00\xDE00"
                         u"b\xD83D";
    replaceLoneSurrogates(cut);
    EXPECT_EQ(cut, u"a\U0001F600\uFFFDb\uFFFD");
}

} // namespace text_codec_test
