/*
 * Pins the exact results of the checksum, hex and rounding helpers, including where they differ
 * from the usual algorithms. Replacing one of them with a library routine would break these
 * values.
 */
#include "link/checksum.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace checksum_test {

using namespace devlink;

namespace {
const uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}
} // namespace

TEST(Crc16, KnownValuesAndTheAlteredEntry) {
    EXPECT_EQ(Crc16(bytes("abc"), 3), 0x58E9);
    // 0x5F is 95. The checksum starts at 0, so a single byte selects its own table entry and the
    // result shows that entry directly.
    const uint8_t altered = 0x5F;
    EXPECT_EQ(Crc16(&altered, 1), 0x0072); // the published table would give 0xAA72
    // An input that never meets entry 95 gives the published CRC-16/KERMIT value.
    EXPECT_EQ(Crc16(bytes("123456789"), 9), 0x2189);
}

TEST(Crc16, EmptyInputIsZeroWithoutReading) {
    EXPECT_EQ(Crc16(nullptr, 0), 0);
}

TEST(Crc32, KnownValues) {
    // The common CRC-32 gives 0x352441C2 for "abc", so this is a different variant.
    EXPECT_EQ(Crc32(bytes("abc"), 3), 0x01DB4402u);
    const uint8_t b = 0x5F;
    EXPECT_EQ(Crc32(&b, 1), 0xD6D6A317u);
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

TEST(HexText, RoundTripAndUnvalidatedDigits) {
    const uint8_t in[] = {0x01, 0xAB};
    // Filled with 'x' so that the comparison passes only if BytesToHex writes the terminating zero
    // too.
    char out[5] = {'x', 'x', 'x', 'x', 'x'};
    BytesToHex(in, out, 2);
    EXPECT_STREQ(out, "01AB");

    // A bad digit counts as -1, lower case included, and its set bits spill upwards: "g5" gives
    // 0xF5, but "0g" gives 0xFF because the -1 covers the high digit as well.
    struct Case {
        const char* hex;
        uint8_t expected;
    } cases[] = {{"01", 0x01}, {"AB", 0xAB}, {"0g", 0xFF},
                 {"ab", 0xFF}, {"g5", 0xF5}, {"FF", 0xFF}};
    for (const auto& c : cases) {
        uint8_t b = 0;
        HexToBytes(&b, c.hex, 1);
        EXPECT_EQ(b, c.expected) << c.hex;
    }
    EXPECT_EQ(HexValue('F'), 15);
    EXPECT_EQ(HexValue('f'), -1);
    EXPECT_EQ(HexValue('0'), 0);
    EXPECT_EQ(HexDigit(10), 'A');
    // Only the low four bits count: 0x1F gives the digit for 15.
    EXPECT_EQ(TLibrary().HexDigit(0x1F), 'F');
}

TEST(TLibrary, RoundHalfAwayFromZero) {
    TLibrary lib;
    EXPECT_EQ(lib.RoundHalfAway(2.5), 3);
    // Adding a half and rounding down would give -2 here.
    EXPECT_EQ(lib.RoundHalfAway(-2.5), -3);
    EXPECT_EQ(lib.RoundHalfAway(2.49), 2);
    EXPECT_EQ(lib.RoundHalfAway(-2.49), -2);
    EXPECT_EQ(lib.RoundHalfAway(0.0), 0);
}

} // namespace checksum_test
