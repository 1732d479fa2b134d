/*
 * Computes two check values over bytes in memory: a 16-bit CRC, driven by a table built at compile
 * time, and an MD5 digest. The digest runs whole 64-byte blocks and then a padded tail through one
 * block function, which carries the result along in four 32-bit words. Neither calculation
 * allocates or writes shared state, so calls on several threads do not disturb each other.
 */
#include "faultlog/core/hashes.h"

#include "faultlog/core/unit_starts.h"

#include <cstring>

namespace faultlog {

namespace {
int hashesStarts = 0;
const TUnitStarts hashesUnit(hashesStarts);

// Entry i is what remains once byte i has been shifted out through the polynomial. Entry 1 is
// 0x1021: its bit reaches the top only at the eighth step.
constexpr std::array<uint16_t, 256> makeCrc16Table() {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
        t[i] = r;
    }
    return t;
}
constexpr auto crc16Table = makeCrc16Table();

// MD5 as RFC 1321 gives it.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must lie within 1 to 31, since a shift by 32 is undefined; kShifts holds 4 to 23.
uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

void md5Block(uint32_t state[4], const uint8_t* block) {
    uint32_t m[16];
    // Assembled byte by byte, so the block needs no alignment and the host's byte order does not
    // matter.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
               uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Computed before the words move, because it needs the old a and b.
        const uint32_t rotated = rotl(a + f + kSines[i] + m[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
} // namespace

int MhHashStartCount() {
    return hashesStarts;
}

// Empty text gives 0, and leading zero bytes leave r at 0, so they do not change the result.
uint16_t CRC16(std::string_view text) {
    uint16_t r = 0;
    for (unsigned char b : text)
        r = static_cast<uint16_t>(crc16Table[(b ^ (r >> 8)) & 0xFF] ^ ((r << 8) & 0xFFFF));
    return r;
}

TMD5Digest MD5(const void* buffer, size_t count) {
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const auto* data = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    for (; count - done >= 64; done += 64)
        md5Block(state, data + done);

    // Padding: 0x80, zeros, then the bit length little-endian, in one or two blocks.
    uint8_t tail[128] = {};
    const size_t rest = count - done;
    // An empty input may come with a null buffer, which memcpy must not be given.
    if (rest > 0)
        std::memcpy(tail, data + done, rest);
    tail[rest] = 0x80;
    // The 0x80 and the length take 9 bytes: a rest of 55 fills one block exactly, 56 needs a
    // second.
    const size_t tailSize = rest < 56 ? 64 : 128;
    const uint64_t bits = static_cast<uint64_t>(count) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t off = 0; off < tailSize; off += 64)
        md5Block(state, tail + off);

    TMD5Digest digest;
    // Each word goes out lowest byte first: 0x67452301 would give 01 23 45 67.
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (i % 4)));
    return digest;
}

} // namespace faultlog
