/*
 * Turns byte buffers into cipher text and back, in chained 8-byte blocks under one process-wide
 * key. SetCipherKey fills the four key words that both block functions read; the two buffer
 * functions run the same template, which carries the chaining value from block to block. A key
 * change during a buffer operation would mix two keys in its output.
 */
#include "faultlog/core/cipher.h"

#include "faultlog/core/hashes.h"
#include "faultlog/core/unit_starts.h"

#include <cstring>

namespace faultlog {

namespace {
int cipherStarts = 0;
const TUnitStarts cipherUnit(cipherStarts);

constexpr uint32_t kDelta = 0x9E3779B9;
// The full product is 0x13C6EF3720; cut to 32 bits it is the sum that the last enciphering round
// used, where deciphering begins.
constexpr uint32_t kDecipherSum = 0xC6EF3720; // 32 * kDelta

uint32_t key[4] = {};

uint32_t loadBigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void storeBigEndian(uint32_t v, uint8_t* p) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Need not be invertible: its result is only added to one half or subtracted from it, computed
// from the other.
uint32_t round(uint32_t v, uint32_t sum, uint32_t k0, uint32_t k1) {
    return (v << 4) + (v ^ k0) + ((v >> 5) ^ sum) + k1;
}

void xorBlock(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] ^ b[i];
}

// The chaining value lives in the call, so that only the key is shared between threads.
template <bool Encipher> void chain(const uint8_t* source, uint8_t* dest, size_t count) {
    uint8_t chaining[8];
    std::memset(chaining, 0xFF, sizeof chaining);
    size_t pos = 0;
    for (; count - pos >= 8; pos += 8) {
        uint8_t block[8];
        if constexpr (Encipher) {
            xorBlock(block, source + pos, chaining, 8);
            EncipherBlock(block, dest + pos);
            std::memcpy(chaining, dest + pos, 8);
        } else {
            std::memcpy(block, source + pos, 8); // dest may be source
            DecipherBlock(block, dest + pos);
            xorBlock(dest + pos, dest + pos, chaining, 8);
            // The next block is chained to this block's cipher text, not to its plain text.
            std::memcpy(chaining, block, 8);
        }
    }
    // Both directions encipher the chaining value here, since XOR undoes itself. With 20 bytes,
    // two blocks end at 16 and the last 4 take this path.
    if (pos < count) {
        EncipherBlock(chaining, chaining);
        xorBlock(dest + pos, source + pos, chaining, count - pos);
    }
}
} // namespace

int MhEncryptStartCount() {
    return cipherStarts;
}

void SetCipherKey(std::string_view password) {
    const TMD5Digest digest = MD5(password.data(), password.size());
    for (int i = 0; i < 4; ++i)
        key[i] = loadBigEndian(digest.data() + 4 * i);
}

void EncipherBlock(const uint8_t* in, uint8_t* out) {
    uint32_t v0 = loadBigEndian(in), v1 = loadBigEndian(in + 4), sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += kDelta;
        v0 += round(v1, sum, key[0], key[1]);
        v1 += round(v0, sum, key[2], key[3]);
    }
    storeBigEndian(v0, out);
    storeBigEndian(v1, out + 4);
}

void DecipherBlock(const uint8_t* in, uint8_t* out) {
    uint32_t v0 = loadBigEndian(in), v1 = loadBigEndian(in + 4), sum = kDecipherSum;
    for (int i = 0; i < 32; ++i) {
        // Undoes a round backwards: v1 first, because enciphering changed it last, using the new
        // v0.
        v1 -= round(v0, sum, key[2], key[3]);
        v0 -= round(v1, sum, key[0], key[1]);
        sum -= kDelta;
    }
    storeBigEndian(v0, out);
    storeBigEndian(v1, out + 4);
}

void DecryptBuffer(const uint8_t* source, uint8_t* dest, size_t count) {
    chain<false>(source, dest, count);
}

void EncryptBuffer(const uint8_t* source, uint8_t* dest, size_t count) {
    chain<true>(source, dest, count);
}

} // namespace faultlog
