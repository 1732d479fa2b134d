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

} // namespace text_codec_test
