/*
 * Enciphers and deciphers buffers in place with Blowfish, one 8-byte block at a time and each
 * independent of the others. The two public buffer functions differ only in the block function
 * they hand to process, which expands the key into a fresh context and then runs that function
 * over the data. Once BlowfishKeySchedule has filled a context, the block functions only read it.
 */
#include "link/blowfish.h"

#include <cstring>
#include <memory>

namespace devlink {

namespace {
#include "blowfish_tables.inc"

uint32_t readLE(const uint8_t* p) {
    // The casts come before the shifts because a byte promotes to int, where a p[3] of 0x80 or
    // more would reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

template <typename Block>
int process(uint8_t* data, int length, const uint8_t* key, int keyLength, Block block) {
    if (length <= 0 || !data || !key || keyLength <= 0)
        return 0;
    auto ctx = std::make_unique<BlowfishContext>();
    BlowfishKeySchedule(*ctx, key, keyLength);
    // A length of 20 gives 2 blocks and a return value of 16.
    int blocks = length / 8; // a trailing partial block is left as it is
    for (int b = 0; b < blocks; ++b) {
        uint8_t* p = data + 8 * b;
        uint32_t l = readLE(p), r = readLE(p + 4);
        block(*ctx, l, r);
        writeLE(p, l);
        writeLE(p + 4, r);
    }
    return blocks * 8;
}
} // namespace

// Needs keyLength above 0, since the key index is taken modulo it; process checks that first.
void BlowfishKeySchedule(BlowfishContext& ctx, const uint8_t* key, int keyLength) {
    std::memcpy(ctx.S, kInitialS, sizeof ctx.S);
    std::memcpy(ctx.P, kInitialP, sizeof ctx.P);
    int j = 0;
    for (int i = 0; i < 18; ++i) {
        uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            // Key bytes are packed high byte first, unlike the data, and the key repeats: 01 02 03
            // 04 05 gives 0x01020304, then 0x05010203. Bytes past the 72nd have no effect.
            word = (word << 8) | key[j];
            j = (j + 1) % keyLength;
        }
        ctx.P[i] ^= word;
    }
    // Each result is the next input and replaced entries count at once, so the fill order must
    // stay the same.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        BlowfishEncryptBlock(ctx, l, r);
        ctx.P[i] = l;
        ctx.P[i + 1] = r;
    }
    for (auto& box : ctx.S)
        for (int i = 0; i < 256; i += 2) {
            BlowfishEncryptBlock(ctx, l, r);
            box[i] = l;
            box[i + 1] = r;
        }
}

uint32_t BlowfishF(const BlowfishContext& ctx, uint32_t x) {
    return ((ctx.S[0][x >> 24] + ctx.S[1][(x >> 16) & 0xFF]) ^ ctx.S[2][(x >> 8) & 0xFF]) +
           ctx.S[3][x & 0xFF];
}

void BlowfishEncryptBlock(const BlowfishContext& ctx, uint32_t& left, uint32_t& right) {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= ctx.P[i];
        r ^= BlowfishF(ctx, l);
        std::swap(l, r);
    }
    // Undoes the last round's swap before the two remaining subkeys are applied.
    std::swap(l, r);
    r ^= ctx.P[16];
    l ^= ctx.P[17];
    left = l;
    right = r;
}

void BlowfishDecryptBlock(const BlowfishContext& ctx, uint32_t& left, uint32_t& right) {
    uint32_t l = left, r = right;
    // Runs the enciphering rounds with the subkeys reversed, leaving P[1] and P[0] for the end.
    for (int i = 17; i > 1; --i) {
        l ^= ctx.P[i];
        r ^= BlowfishF(ctx, l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= ctx.P[1];
    l ^= ctx.P[0];
    left = l;
    right = r;
}

int BlowfishEncipher(uint8_t* data, int length, const uint8_t* key, int keyLength) {
    return process(data, length, key, keyLength, BlowfishEncryptBlock);
}

int BlowfishDecipher(uint8_t* data, int length, const uint8_t* key, int keyLength) {
    return process(data, length, key, keyLength, BlowfishDecryptBlock);
}

} // namespace devlink
