/*
 * Checks the Base64 functions against known pairs, by round trips and with damaged text, for which
 * the decoder returns an empty string and no partial result.
 */
#include "faultlog/core/base64.h"

#include <gtest/gtest.h>
#include <string>

namespace base64_test {

using namespace faultlog;

TEST(Base64, Rfc4648Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
    };
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(EncodeBase64(plain), coded);
        EXPECT_EQ(EncodeBase64Buffer(plain.data(), plain.size()), coded);
        EXPECT_EQ(DecodeBase64(coded), plain) << coded;
        EXPECT_EQ(Base64EncodedSize(plain.size()), coded.size());
    }
    // The explicit length keeps the zero byte; the bits regroup as 62, 63, 60 and 0, which covers
    // both non-alphanumeric digits.
    EXPECT_EQ(EncodeBase64(std::string("\xFB\xFF\x00", 3)), "+/8A");
}

TEST(Base64, AllBytesRoundTrip) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Steps of 17 give lengths with every remainder by 3, so no padding, one and two padding
    // characters all occur.
    for (size_t n = 0; n <= all.size(); n += 17)
        EXPECT_EQ(DecodeBase64(EncodeBase64(all.substr(0, n))), all.substr(0, n));
    // 60 bytes are 20 groups of three, at four characters each.
    EXPECT_EQ(Base64EncodedSize(60), 80u);
}

TEST(Base64, DamagedTextGivesNothing) {
    const char* cases[] = {
        "Zm9vYm",   // 6 characters
        "Zm9",      // not a multiple of 4
        "Zm9v!mFy", // outside the alphabet
        "Zm=vYmFy", // padding inside
        "Zg=a",     // padding before a digit
        "Z===",     // three padding characters
        "====",     //
        "Zm9v\r\nYg==",
    };
    for (const char* c : cases)
        EXPECT_EQ(DecodeBase64(c), "") << c;
}

} // namespace base64_test
