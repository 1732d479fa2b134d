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
    EXPECT_EQ(ansiToWide("\xE9", CP_UTF8), u"\uFFFD");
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

} // namespace text_codec_test
