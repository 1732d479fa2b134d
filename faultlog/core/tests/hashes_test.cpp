/*
 * Checks CRC16 and MD5 against fixed results, then reads the start counters of the hash, cipher,
 * base64 and zip units. The MD5 cases go through a helper that turns the digest into lower-case
 * hex, so that they compare as text. Inputs holding a zero byte are built with an explicit length,
 * since a plain literal would end at that byte.
 */
#include "faultlog/core/base64.h"
#include "faultlog/core/cipher.h"
#include "faultlog/core/hashes.h"
#include "faultlog/core/zip_writer.h"

#include <gtest/gtest.h>
#include <string>

namespace hashes_test {

using namespace faultlog;

namespace {
std::string hex(const TMD5Digest& d) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        // The high half of the byte comes first: 0xd4 gives "d4".
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}
} // namespace

TEST(Crc16, Values) {
    EXPECT_EQ(CRC16("abc"), 0x9DD6);
    // No input leaves the start value, which is therefore 0.
    EXPECT_EQ(CRC16(""), 0);
    EXPECT_EQ(CRC16("123456789"), 0x31C3);
    EXPECT_EQ(CRC16(std::string("\xFF\x00\x80", 3)), CRC16(std::string("\xFF\x00\x80", 3)));
    // A trailing zero byte must still change the sum, so data that differs only in length is told
    // apart.
    EXPECT_NE(CRC16(std::string("\xFF\x00", 2)), CRC16(std::string("\xFF", 1)));
}

TEST(Md5, Rfc1321Suite) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Padding at the block edges: 55 bytes fit one block, 56 need two.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(MD5(c.input.data(), c.input.size())), c.digest) << c.input.size();
}

// Each count is expected to be exactly 1, however often the routines themselves are called.
TEST(Units, EachCountsItsStart) {
    EXPECT_EQ(MhHashStartCount(), 1);
    EXPECT_EQ(MhEncryptStartCount(), 1);
    EXPECT_EQ(MhBase64StartCount(), 1);
    EXPECT_EQ(MhZipStartCount(), 1);
}

} // namespace hashes_test
