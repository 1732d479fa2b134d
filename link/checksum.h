#pragma once
// Checksums and hex text of the device's image format.
#include <cstddef>
#include <cstdint>

namespace devlink {

// CRC-16 of a transfer block (reflected CCITT, start 0, no final XOR; table entry 95 is the
// device's 0x0072). A length of 0 gives 0.
uint16_t Crc16(const uint8_t* data, size_t length);

// CRC-32 of an image: reflected table, left-shifting register, start 0xFFFFFFFF, complemented.
uint32_t Crc32(const uint8_t* data, size_t length);

// Index of `c` in "0123456789ABCDEF", or -1 (lower case gives -1).
int HexValue(char c);
// The digit of a nibble; callers mask with 0x0F.
char HexDigit(unsigned value);
// Writes 2n upper-case digits and a terminating zero into `out` (at least 2n + 1 characters).
void BytesToHex(const uint8_t* data, char* out, size_t n);
// Reads 2n characters into n bytes without validation (a non-hex digit counts as 0xF).
void HexToBytes(uint8_t* out, const char* hex, size_t n);

// Small stateless helpers the main window keeps one instance of.
class TLibrary {
public:
    char HexDigit(unsigned value) const { return devlink::HexDigit(value); }
    // Halves go away from zero: 2.5 -> 3, -2.5 -> -3.
    int32_t RoundHalfAway(double x) const;
};

} // namespace devlink
