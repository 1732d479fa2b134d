/*
 * Checks a cipher that works on 8-byte blocks, and the buffer routines built on it, against fixed
 * answers, on input shorter than a block and by enciphering and deciphering in place. The key
 * given to SetCipherKey is shared state that the later calls use, so each test sets one before it
 * touches data. Expected bytes are written as hex text and turned into vectors for comparison.
 */
#include "faultlog/core/cipher.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cipher_test {

using namespace faultlog;

namespace {
using Bytes = std::vector<uint8_t>;

// Takes two digits at a time and drops an odd last one, so "abc" gives the single byte 0xAB.
// Testing hex[i] first keeps hex[i + 1] from being read past the terminator.
Bytes fromHex(const char* hex) {
    Bytes b;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        b.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return b;
}
} // namespace

// Known answers worked out apart from this code, from the round function and key rule alone.
TEST(Cipher, KnownAnswers) {
    SetCipherKey("secret");
    const uint8_t plain[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint8_t out[8];
    EncipherBlock(plain, out);
    EXPECT_EQ(Bytes(out, out + 8), fromHex("c061dc284a2884c7"));
    DecipherBlock(out, out); // in place
    EXPECT_EQ(Bytes(out, out + 8), Bytes(plain, plain + 8));

    // 21 bytes are two whole blocks and a tail of 5, so both whole blocks and a short end are
    // compared.
    const std::string text = "The quick brown fox!!";
    const Bytes cipher = fromHex("0d1f21db2165b50ad7ea7e76c27f7b07b5d39ff556");
    Bytes buf(text.size());
    EncryptBuffer(reinterpret_cast<const uint8_t*>(text.data()), buf.data(), buf.size());
    EXPECT_EQ(buf, cipher);
    DecryptBuffer(cipher.data(), buf.data(), buf.size());
    EXPECT_EQ(std::string(buf.begin(), buf.end()), text);

    SetCipherKey("");
    const uint8_t zeros[8] = {};
    EncipherBlock(zeros, out);
    EXPECT_EQ(Bytes(out, out + 8), fromHex("14c81d62b75bf9c6"));
}

TEST(Cipher, ShortAndEmptyBuffers) {
    SetCipherKey("secret");
    uint8_t dest[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    DecryptBuffer(nullptr, dest, 0);
    EXPECT_EQ(Bytes(dest, dest + 8), Bytes(8, 0xAA));

    // 5 bytes: XOR with the enciphered initial chaining value (eight 0xFF).
    const Bytes stream = fromHex("f1285a6fc0c8e435");
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    DecryptBuffer(five, dest, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dest[i], five[i] ^ stream[i]) << i;
    EXPECT_EQ(dest[5], 0xAA);
}

TEST(Cipher, RoundTripsEveryLengthInPlace) {
    SetCipherKey("p\xE4sswort");
    // Lengths 0 to 39 pair zero to four whole blocks with each tail of 0 to 7 bytes; 40 and 41 add
    // a fifth block.
    for (size_t n = 0; n <= 41; ++n) {
        Bytes plain(n);
        for (size_t i = 0; i < n; ++i)
            plain[i] = static_cast<uint8_t>(i * 37 + n);
        Bytes buf = plain;
        EncryptBuffer(buf.data(), buf.data(), n);
        if (n >= 8) {
            EXPECT_NE(buf, plain) << n;
        }
        DecryptBuffer(buf.data(), buf.data(), n);
        EXPECT_EQ(buf, plain) << n;
    }
    // Chaining: equal plain blocks give different cipher blocks.
    Bytes same(16, 0x41), enc(16);
    EncryptBuffer(same.data(), enc.data(), 16);
    EXPECT_NE(Bytes(enc.begin(), enc.begin() + 8), Bytes(enc.begin() + 8, enc.end()));
}

} // namespace cipher_test
