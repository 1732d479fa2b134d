#pragma once
// Device-independent bitmaps: the header, colour table and bits as BMP files, clipboard data and
// metafile records carry them, and their conversion to and from QImage.
#include <QImage>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace classlib {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

struct TBitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0; // > 0: bottom-up rows
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 3780; // 96 per inch
    int32_t biYPelsPerMeter = 3780;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

struct TDib {
    TBitmapInfoHeader header;
    std::vector<uint32_t> colors;    // 0x00RRGGBB, as RGBQUAD bytes blue, green, red, 0
    std::array<uint32_t, 3> masks{}; // red, green, blue for BI_BITFIELDS
    std::vector<uint8_t> bits;       // rows padded to 4 bytes

    int width() const { return header.biWidth; }
    int height() const { return header.biHeight < 0 ? -header.biHeight : header.biHeight; }
    size_t stride() const;
    bool isEmpty() const { return width() <= 0 || height() <= 0; }
};

// Largest bitmap accepted from a file or record, in pixels.
constexpr uint64_t kMaxDibPixels = uint64_t(1) << 28;

// Null on a bitmap that is malformed or of a kind not supported (RLE). With `alpha` the fourth
// byte of 32-bit pixels is kept as alpha (straight); otherwise 32-bit pixels are opaque.
QImage dibToImage(const TDib& dib, bool alpha = false);
// 1, 4 (from an 8-bit image with at most 16 colours when asked), 8, 24 or 32 bits per pixel,
// bottom-up, by the image's format. bitCount 0 chooses from the format.
TDib imageToDib(const QImage& image, int bitCount = 0);

// The BITMAPINFO bytes: header, masks for BI_BITFIELDS, colour table.
std::vector<uint8_t> dibInfoBytes(const TDib& dib);
// Reads BITMAPINFO and the bits; false with a reason on malformed input.
bool parseDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, TDib& out,
              std::string* error = nullptr);

// BMP files: the 14-byte file header followed by the DIB.
std::vector<uint8_t> writeBmp(const TDib& dib);
bool readBmp(std::span<const uint8_t> bytes, TDib& out, std::string* error = nullptr);

} // namespace classlib
