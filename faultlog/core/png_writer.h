#pragma once
// The library's own PNG writer for its 8-bit palette screenshots: it writes the chunks itself
// (signature, IHDR, a PLTE of 256 entries, IDAT chunks of at most 262143 bytes, IEND) and uses
// zlib only for the deflate stream, at level 9.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace faultlog {

struct TPaletteColor {
    uint8_t Red = 0, Green = 0, Blue = 0;
    bool operator==(const TPaletteColor&) const = default;
};

// An image of palette indexes: rows from the top, each Stride bytes of which Width are used.
struct TPaletteImage {
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    std::vector<uint8_t> Pixels;
    std::array<TPaletteColor, 256> Palette{};
};

// The width brought up to a multiple of 4 bytes, as 8-bit bitmap rows are kept.
inline int PaletteStride(int width) {
    return ((width * 8 + 31) & ~31) / 8;
}

constexpr size_t kPngChunkSize = 0x3FFFF;

// The standard PNG CRC-32 over the bytes; `crc` continues an earlier run (its register).
uint32_t PngCrcUpdate(uint32_t crc, const uint8_t* data, size_t size);
uint32_t PngCrc(const uint8_t* data, size_t size);

// The whole file. An image without pixels gives an empty result.
std::vector<uint8_t> EncodePalettePng(const TPaletteImage& image);

} // namespace faultlog
