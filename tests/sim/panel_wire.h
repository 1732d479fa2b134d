#pragma once
// The panels' side of the configuration transfer: what a panel sends for a read and how it takes
// a write apart. Written from the wire format alone, so that tests of the program's side check
// against an independent implementation.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class PanelModel { HX2, HX3 };

size_t ImageSize(PanelModel m);  // 8192 / 12288
size_t BlockCount(PanelModel m); // 2 / 3
const char* CipherKey(PanelModel m);

// Stores the Crc32 of bytes 0..4091 at 4092 (little-endian), as an HX2 image carries it.
void SealImageHX2(std::vector<uint8_t>& image);

// The bytes that follow "CFGDATASEND" for a read: each 4096-byte block enciphered and followed by
// its Crc16, taken over the ciphertext (HX2) or over the plain text (HX3).
std::vector<uint8_t> EncodeReadTransfer(PanelModel m, const std::vector<uint8_t>& image);

// A .tcfg file of a plain image: HX2 the enciphered image and four zero bytes (the image carries
// its own Crc32 at 4092), HX3 the enciphered image and the Crc32 of the plain image.
std::vector<uint8_t> EncodeTcfg(PanelModel m, const std::vector<uint8_t>& image);
// The plain image a .tcfg file holds; false with the reason when its size or check word is wrong.
bool DecodeTcfg(PanelModel m, const std::vector<uint8_t>& file, std::vector<uint8_t>& image,
                std::string& why);

// One written block as it arrives after its header: 4096 enciphered bytes and the Crc16 of them.
// Returns false when the check word does not match; `plain` gets the deciphered block.
bool DecodeWrittenBlock(PanelModel m, const uint8_t* data, std::vector<uint8_t>& plain);

} // namespace sim
