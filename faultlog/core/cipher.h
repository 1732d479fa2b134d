#pragma once
// The block cipher of the library's enciphered data: 64-bit blocks, 32 rounds of a TEA-like
// function (not TEA itself: the build step's data depends on this exact round), keyed by the MD5
// of a password, chained block to block. The key is process-wide; set it before deciphering.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace faultlog {

// Key words K0..K3 := MD5 of the password's bytes, read big-endian.
void SetCipherKey(std::string_view password);

// One 8-byte block; `in` and `out` may be the same.
void EncipherBlock(const uint8_t* in, uint8_t* out);
void DecipherBlock(const uint8_t* in, uint8_t* out);

// Chained over `count` bytes from a chaining value of eight 0xFF bytes; 1 to 7 bytes left at the
// end are XORed with the enciphered chaining value. `source` and `dest` may be the same.
void DecryptBuffer(const uint8_t* source, uint8_t* dest, size_t count);
void EncryptBuffer(const uint8_t* source, uint8_t* dest, size_t count);

int MhEncryptStartCount();

} // namespace faultlog
