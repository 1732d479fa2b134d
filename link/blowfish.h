#pragma once
// Blowfish in ECB mode as the devices use it: each 32-bit half of a block is read and written
// little-endian. The key schedule runs on every call.
#include <cstdint>

namespace devlink {

struct BlowfishContext {
    uint32_t P[18];
    uint32_t S[4][256];
};

void BlowfishKeySchedule(BlowfishContext& ctx, const uint8_t* key, int keyLength);
uint32_t BlowfishF(const BlowfishContext& ctx, uint32_t x);
void BlowfishEncryptBlock(const BlowfishContext& ctx, uint32_t& left, uint32_t& right);
void BlowfishDecryptBlock(const BlowfishContext& ctx, uint32_t& left, uint32_t& right);

// Enciphers / deciphers `length` bytes in place; only whole 8-byte blocks inside the length are
// touched. Returns the number of bytes processed (0 for a length of 0 or below, or an empty key).
int BlowfishEncipher(uint8_t* data, int length, const uint8_t* key, int keyLength);
int BlowfishDecipher(uint8_t* data, int length, const uint8_t* key, int keyLength);

} // namespace devlink
