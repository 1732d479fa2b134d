#pragma once
// The panels' configuration transfer format, both directions, as pure functions on byte buffers.
//
// Read (panel -> program): blocks of 4096 enciphered bytes, each followed by a little-endian
// Crc16. HX2 sends 2 blocks and the Crc16 covers the ciphertext; HX3 sends 3 blocks and the Crc16
// covers the plain text. Write (program -> panel): the Crc16 covers the ciphertext for both.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace devlink {

inline constexpr char kKeyHX2[] = "kP4w9zLmQe";
inline constexpr char kKeyHX3[] = "Hn2v8rTqXa";
inline constexpr int kKeyLength = 10;

inline constexpr size_t kBlockSize = 4096;
inline constexpr size_t kImageSizeHX2 = 8192;
inline constexpr size_t kImageSizeHX3 = 12288;
inline constexpr uint32_t kTransferHX2 = 8196;  // 2 × (4096 + 2)
inline constexpr uint32_t kTransferHX3 = 12294; // 3 × (4096 + 2)
inline constexpr size_t kVersionOffsetHX3 = 12280;
inline constexpr int32_t kOldestVersionHX3 = 111026;
inline constexpr int32_t kNewestVersionHX3 = 161226;

// "\n\rexit\n\r": leaves the panel's command mode before a write.
inline constexpr char kExitCommand[] = "\n\rexit\n\r";
inline constexpr size_t kExitCommandLength = 8;
inline constexpr size_t kHeaderLength = 10;
// "\n\rCFGDATA1" / "\n\rCFGDATA2" (HX2, block 1..2).
std::array<uint8_t, kHeaderLength> WriteHeaderHX2(int block);
// "\n\rCFGDATA" and the byte 0x01 + block (HX3, block 1..3).
std::array<uint8_t, kHeaderLength> WriteHeaderHX3(int block);

enum class ReceiveStatus { Ok, InvalidData, IncompatibleVersion };

// Checks and decodes a received HX2 transfer in place; `size` must be at least kTransferHX2. On
// Ok bytes 0..8191 hold the plain image. On a failure the buffer holds partly deciphered bytes.
ReceiveStatus DecodeReceivedHX2(uint8_t* data, size_t size);

// Same for HX3 (kTransferHX3 bytes); Ok leaves the plain image at 0..12287. A plain image whose
// version text does not read as a number within kOldestVersionHX3..kNewestVersionHX3 gives
// IncompatibleVersion.
ReceiveStatus DecodeReceivedHX3(uint8_t* data, size_t size);

// Reads a decimal integer as "%d" does (leading white space, optional sign, digits) from at most
// `size` bytes. False when there is no digit or the number does not fit 32 bits.
bool ReadDecimal(const uint8_t* text, size_t size, int32_t& value);

// Enciphers a 4096-byte block in place; returns the Crc16 of the ciphertext.
uint16_t EncipherBlock(uint8_t* block, const char* key);

// One step of an HX2 write in the image storage (at least 8194 bytes, plain image at 0..8191).
// Block 1: enciphers bytes 0..4095 and stores their Crc16 at 4096; send bytes 0..4097. Block 2
// (after block 1 was sent): enciphers bytes 4096..8191, which begin with block 1's Crc16, and
// stores their Crc16 at 8192; send bytes 4096..8193. False for a short storage or another block.
bool EncipherBlockHX2(uint8_t* storage, size_t size, int block);

inline void StoreWord(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t LoadWord(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

} // namespace devlink
