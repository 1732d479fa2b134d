/*
 * Checks the Blowfish routines against known vectors, by round trips and at awkward lengths. Both
 * routines work in place, take the key with its length, and return the number of bytes they
 * processed. The device reads the two 32-bit halves of a block little-endian, so the published
 * vectors pass through swapHalves on the way in and again for the comparison, while keys are used
 * as they stand. Blocks are independent of each other, and a tail shorter than 8 bytes is left
 * alone.
 */
#include "link/blowfish.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace blowfish_test {

using namespace devlink;

namespace {

// Two digits make one byte, so "4EF9" gives 0x4E, 0xF9. A last odd digit would be dropped.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The device reads each half little-endian: its block is the published block with each half
// reversed.
std::vector<uint8_t> swapHalves(std::vector<uint8_t> b) {
    // 4E F9 97 45 becomes 45 97 F9 4E. Doing it twice restores the input, so one helper serves
    // both directions.
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
        std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
    return b;
}

} // namespace

TEST(Blowfish, ZeroKeyVectorInDeviceByteOrder) {
    // Two equal blocks, so that any chaining between them would show as a difference in the
    // second.
    std::vector<uint8_t> data(16, 0);
    std::vector<uint8_t> key(8, 0);
    EXPECT_EQ(BlowfishEncipher(data.data(), 16, key.data(), 8), 16);
    // The first published result below, 4EF997456198DD78, with each half reversed.
    auto expected = fromHex("4597F94E78DD9861");
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 8), expected);
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 8, data.end()), expected); // ECB
}

TEST(Blowfish, PublishedVectorsWithHalvesSwapped) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    };
    for (const auto& v : vectors) {
        // The key bytes are not swapped; only the data block has the device's order.
        auto key = fromHex(v.key);
        auto data = swapHalves(fromHex(v.plain));
        ASSERT_EQ(BlowfishEncipher(data.data(), 8, key.data(), int(key.size())), 8);
        EXPECT_EQ(data, swapHalves(fromHex(v.cipher))) << v.key;
        ASSERT_EQ(BlowfishDecipher(data.data(), 8, key.data(), int(key.size())), 8);
        EXPECT_EQ(data, swapHalves(fromHex(v.plain))) << v.key;
    }
}

TEST(Blowfish, ImageRoundTripsUnderTenCharacterKey) {
    std::vector<uint8_t> image(4096);
    // The fixed seed gives the same image on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (auto& b : image)
        b = static_cast<uint8_t>(rng());
    const auto original = image;
    const std::string key = "K3y-0f-Ten"; // cycled across the 72 bytes of the P-array
    auto k = reinterpret_cast<const uint8_t*>(key.data());
    EXPECT_EQ(BlowfishEncipher(image.data(), 4096, k, 10), 4096);
    // Without this check a pair of routines that did nothing would pass the round trip.
    EXPECT_NE(image, original);
    EXPECT_EQ(BlowfishDecipher(image.data(), 4096, k, 10), 4096);
    EXPECT_EQ(image, original);
}

TEST(Blowfish, TenByteKeyIsCycledNotPadded) {
    // A 10-byte key and the same key repeated to 20 bytes fill the P-array identically (72 bytes).
    const std::string key10 = "0123456789", key20 = key10 + key10;
    // Both start from the same zero block, so equal results mean that both keys led to the same
    // key schedule.
    std::array<uint8_t, 8> a{}, b{};
    BlowfishEncipher(a.data(), 8, reinterpret_cast<const uint8_t*>(key10.data()), 10);
    BlowfishEncipher(b.data(), 8, reinterpret_cast<const uint8_t*>(key20.data()), 20);
    EXPECT_EQ(a, b);
}

TEST(Blowfish, LengthsOutsideWholeBlocksStayInsideTheBuffer) {
    // A length is rounded down to whole blocks: 13 processes 8 bytes, 5 processes none, and zero
    // or a negative length gives 0.
    const uint8_t key[] = {1, 2, 3};
    // Bytes past the given length are guards and must never change.
    for (int length : {-8, 0, 5, 13}) {
        std::vector<uint8_t> buf(32, 0xAA);
        int done = BlowfishEncipher(buf.data(), length, key, 3);
        EXPECT_EQ(done, length > 0 ? (length / 8) * 8 : 0) << length;
        // A negative result would turn into a huge index in the cast, hence the lower bound of 0.
        for (size_t i = size_t(std::max(done, 0)); i < buf.size(); ++i)
            ASSERT_EQ(buf[i], 0xAA) << "encipher wrote past " << done << " at " << i;
        std::vector<uint8_t> dec(32, 0xAA);
        done = BlowfishDecipher(dec.data(), length, key, 3);
        EXPECT_EQ(done, length > 0 ? (length / 8) * 8 : 0) << length;
        for (size_t i = size_t(std::max(done, 0)); i < dec.size(); ++i)
            ASSERT_EQ(dec[i], 0xAA) << "decipher wrote past " << done << " at " << i;
    }
}

} // namespace blowfish_test
