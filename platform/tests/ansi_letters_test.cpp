#include "platform/ansi_letters.h"

#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace ansi_letters_test {

using namespace platform;

TEST(AnsiLetters, MultiByteCodePagesAndLengths) {
    for (int cp : {932, 936, 949, 950, CP_UTF8})
        EXPECT_TRUE(isMultiByte(cp)) << cp;
    for (int cp : {874, 1250, 1251, 1252, 1255})
        EXPECT_FALSE(isMultiByte(cp)) << cp;
    EXPECT_EQ(ansiLength(QString::fromUtf8("中文 ab"), 936), 7u);
    EXPECT_EQ(ansiLength(QString::fromUtf8("日本"), 932), 4u);
    EXPECT_EQ(ansiLength(QString::fromUtf8("Zürich"), 1252), 6u);
    EXPECT_EQ(ansiLength(QString::fromUtf8("Zürich"), CP_UTF8), 7u);
}

// A slot's end falls between two letters as the code page reads them: never inside a double-byte
// letter, also where its trail byte could start a letter itself; a byte the code page reads as no
// letter (a lead byte without its trail) is a letter of one byte.
TEST(AnsiLetters, CutsBetweenLettersAsTheCodePageReadsThem) {
    struct Case {
        int codePage;
        std::string bytes;
        size_t limit, cut;
    } cases[] = {
        {936, "\xD6\xD0\xD6\xD0\xD6\xD0", 5, 4}, // 中中中: the third letter does not fit
        {936, "\xD6\xD0\xD6\xD0\xD6\xD0", 4, 4},
        {936, "A\xD6\xD0\xD6\xD0", 4, 3},     // the pairs are counted from the start
        {936, "\x81 \xD6\xD0", 3, 2},         // a lead byte before a space is one letter
        {936, "Zo\xEB \xD1\x61nd\xFA", 4, 4}, // a Western name: "ë " is no letter here
        {936, "Zo\xEB\xD1\x61nd", 3, 2},      // ...but "ëÑ" is one
        {932, "\x93\xFA\x96\x7B", 3, 2},      // 日本
        {949, "\xC7\xD1\xB1\xDB", 3, 2},      // 한글
        {950, "\xA4\xA4\xA4\xE5", 3, 2},      // 中文
        {CP_UTF8, "Z\xC3\xBCrich", 2, 1},     // Zürich
        {1252, "Z\xFCrich", 2, 2},
        {1252, "abc", 5, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(letterCut(c.bytes, c.limit, c.codePage), c.cut)
            << c.codePage << " \"" << c.bytes << "\" at " << c.limit;
}

} // namespace ansi_letters_test
