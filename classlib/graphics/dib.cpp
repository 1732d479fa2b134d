/*
 * Translates between BMP file bytes, a TDib and a QImage. Reading goes from readBmp, which splits
 * the file, through parseDib, which validates and fills the TDib, to dibToImage; writing goes from
 * imageToDib to writeBmp, which gets the header and colours from dibInfoBytes. Stored rows are
 * padded to four bytes and run bottom-up when biHeight is positive, while QImage rows run
 * top-down, so both conversions flip them. Parsing reports failure by returning false with a
 * reason, dibToImage by returning a null image.
 */
#include "classlib/graphics/dib.h"

#include "classlib/graphics/byte_io.h"

#include <bit>
#include <cstdlib>

namespace classlib {

namespace {

// Callers may pass no string when they don't need the reason.
void fail(std::string* error, const char* why) {
    if (error)
        *error = why;
}

// Number of colour entries stored after the header. For 4 bits, a biClrUsed of 0 or 20 gives 16,
// and 10 gives 10. Above 8 bits a table is optional, and the count is capped at 256.
int paletteSize(const TBitmapInfoHeader& h) {
    if (h.biBitCount > 8)
        return static_cast<int>(std::min<uint32_t>(h.biClrUsed, 256));
    const int full = 1 << h.biBitCount;
    if (h.biClrUsed == 0 || h.biClrUsed > static_cast<uint32_t>(full))
        return full;
    return static_cast<int>(h.biClrUsed);
}

// Value of a channel under a mask, scaled to 0..255.
int maskedChannel(uint32_t pixel, uint32_t mask) {
    // An empty mask would mean a shift by 32 and a division by zero below.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    const uint32_t v = (pixel & mask) >> shift;
    // Half of max is added to round to nearest. With mask 0x7C00 the shift is 10 and max 31, so a
    // channel value of 16 becomes (4080 + 15) / 31 = 132.
    return static_cast<int>((v * 255 + max / 2) / max);
}

} // namespace

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 4 words or
// 16 bytes.
size_t TDib::stride() const {
    return ((static_cast<size_t>(std::max(0, width())) * header.biBitCount + 31) / 32) * 4;
}

// Repeats the size and compression checks of parseDib because a TDib can also be filled in by
// other means. Up to 8 bits the result is Indexed8, above that RGB32, or ARGB32 when alpha is
// asked for and the depth is 32.
QImage dibToImage(const TDib& dib, bool alpha) {
    const TBitmapInfoHeader& h = dib.header;
    const int w = dib.width();
    const int ht = dib.height();
    if (w <= 0 || ht <= 0 || static_cast<uint64_t>(w) * static_cast<uint64_t>(ht) > kMaxDibPixels)
        return QImage();
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)
        return QImage();
    const size_t stride = dib.stride();
    // The loops below read rows without further checks, so all of them must be present.
    if (dib.bits.size() < stride * static_cast<size_t>(ht))
        return QImage();
    const bool bottomUp = h.biHeight > 0;
    // Maps a top-down image row to its stored row: with 3 bottom-up rows, y = 0 reads stored row
    // 2.
    auto row = [&](int y) {
        return dib.bits.data() + stride * static_cast<size_t>(bottomUp ? ht - 1 - y : y);
    };

    QImage img;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8: {
        img = QImage(w, ht, QImage::Format_Indexed8);
        if (img.isNull())
            return QImage();
        QList<QRgb> table;
        const int n = 1 << h.biBitCount;
        // The table gets an entry for every index the depth can express, with black for missing
        // ones, so no pixel points outside it.
        for (int i = 0; i < n; ++i) {
            uint32_t c =
                i < static_cast<int>(dib.colors.size()) ? dib.colors[static_cast<size_t>(i)] : 0;
            // QRgb needs the alpha byte set to be opaque; the stored colours carry none.
            table.push_back(0xFF000000u | (c & 0xFFFFFF));
        }
        img.setColorTable(table);
        for (int y = 0; y < ht; ++y) {
            const uint8_t* src = row(y);
            uchar* dst = img.scanLine(y);
            // Leftmost pixels sit in the high bits: at 4 bits the byte 0xA3 holds pixel 10, then
            // pixel 3; at 1 bit, pixel 0 is bit 7.
            for (int x = 0; x < w; ++x) {
                if (h.biBitCount == 8)
                    dst[x] = src[x];
                else if (h.biBitCount == 4)
                    dst[x] = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
                else
                    dst[x] = (src[x / 8] >> (7 - (x & 7))) & 1;
            }
        }
        break;
    }
    case 16:
    case 24:
    case 32: {
        const bool keepAlpha = alpha && h.biBitCount == 32;
        img = QImage(w, ht, keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (img.isNull())
            return QImage();
        std::array<uint32_t, 3> masks = dib.masks;
        // Masks count only with BI_BITFIELDS, and if all three are zero the usual layouts apply:
        // 5-5-5 for 16 bits, 8-8-8 for 32.
        if (h.biCompression == BI_RGB || (masks[0] | masks[1] | masks[2]) == 0) {
            if (h.biBitCount == 16)
                masks = {0x7C00, 0x03E0, 0x001F};
            else
                masks = {0xFF0000, 0x00FF00, 0x0000FF};
        }
        for (int y = 0; y < ht; ++y) {
            const uint8_t* src = row(y);
            auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                if (h.biBitCount == 24) {
                    const uint8_t* p = src + 3 * x;
                    // The file stores blue, green, red, hence the reversed indexes. Masks are not
                    // consulted at 24 bits.
                    dst[x] = qRgb(p[2], p[1], p[0]);
                    continue;
                }
                // Put together from single bytes, so neither alignment nor host byte order
                // matters. The bytes 10 20 30 FF give 0xFF302010, whose red under the default
                // masks is 0x30.
                uint32_t px;
                if (h.biBitCount == 16)
                    px = static_cast<uint32_t>(src[2 * x] | (src[2 * x + 1] << 8));
                else
                    px = static_cast<uint32_t>(src[4 * x]) |
                         (static_cast<uint32_t>(src[4 * x + 1]) << 8) |
                         (static_cast<uint32_t>(src[4 * x + 2]) << 16) |
                         (static_cast<uint32_t>(src[4 * x + 3]) << 24);
                const int a = keepAlpha ? static_cast<int>(px >> 24) : 255;
                dst[x] = qRgba(maskedChannel(px, masks[0]), maskedChannel(px, masks[1]),
                               maskedChannel(px, masks[2]), a);
            }
        }
        break;
    }
    default:
        return QImage();
    }
    // Zero or negative resolutions are ignored, leaving the QImage default.
    if (h.biXPelsPerMeter > 0)
        img.setDotsPerMeterX(h.biXPelsPerMeter);
    if (h.biYPelsPerMeter > 0)
        img.setDotsPerMeterY(h.biYPelsPerMeter);
    return img;
}

// A bitCount of 0 picks the depth from the source format. A null source returns the TDib as first
// constructed. The result has bottom-up rows.
TDib imageToDib(const QImage& source, int bitCount) {
    TDib dib;
    if (source.isNull())
        return dib;
    if (bitCount == 0) {
        switch (source.format()) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            bitCount = 1;
            break;
        case QImage::Format_Indexed8:
            bitCount = 8;
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            bitCount = 32;
            break;
        default:
            bitCount = 24;
            break;
        }
    }
    QImage img;
    if (bitCount <= 8) {
        // The packing loop below expects one index byte per pixel, so other formats are converted
        // first.
        img = source.format() == QImage::Format_Indexed8
                  ? source
                  : source.convertToFormat(QImage::Format_Indexed8,
                                           bitCount == 1 ? Qt::MonoOnly : Qt::AutoColor);
        // More colours than the depth can index raise it to 8: a 17-colour image asked for at 4
        // bits is stored at 8.
        if (img.colorCount() > (1 << bitCount))
            bitCount = 8;
    } else if (bitCount == 32) {
        // Premultiplied pixels become plain ARGB32 here, so the stored colours are not scaled by
        // alpha.
        img = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    } else {
        // Depths above 8 other than 32 end up as 24, so a request for 16 does too.
        bitCount = 24;
        img = source.convertToFormat(QImage::Format_RGB32);
    }
    dib.header.biWidth = img.width();
    dib.header.biHeight = img.height();
    dib.header.biBitCount = static_cast<uint16_t>(bitCount);
    if (img.dotsPerMeterX() > 0)
        dib.header.biXPelsPerMeter = img.dotsPerMeterX();
    if (img.dotsPerMeterY() > 0)
        dib.header.biYPelsPerMeter = img.dotsPerMeterY();
    if (bitCount <= 8) {
        const auto table = img.colorTable();
        // The table is padded with black to its full 2, 16 or 256 entries, and biClrUsed states
        // that size.
        dib.colors.assign(static_cast<size_t>(1 << bitCount), 0);
        for (int i = 0; i < std::min<int>(table.size(), 1 << bitCount); ++i)
            dib.colors[static_cast<size_t>(i)] = table[i] & 0xFFFFFF;
        dib.header.biClrUsed = static_cast<uint32_t>(dib.colors.size());
    }
    const size_t stride = dib.stride();
    const int h = img.height();
    // The zero fill matters: the 1-bit and 4-bit cases only OR their bits in, and the row padding
    // is never written.
    dib.bits.assign(stride * static_cast<size_t>(h), 0);
    dib.header.biSizeImage = static_cast<uint32_t>(dib.bits.size());
    for (int y = 0; y < h; ++y) {
        // The last image row goes first, matching the positive biHeight set above.
        uint8_t* dst = dib.bits.data() + stride * static_cast<size_t>(h - 1 - y);
        const uchar* src = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            switch (bitCount) {
            case 1:
                // Pixel 10 lands in byte 1 under the mask 0x80 >> 2 = 0x20.
                if (src[x] & 1)
                    dst[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
                break;
            case 4:
                // Even pixels take the high half of the byte, odd ones the low half.
                dst[x / 2] |= static_cast<uint8_t>((x & 1) ? (src[x] & 0x0F) : (src[x] << 4));
                break;
            case 8:
                dst[x] = src[x];
                break;
            case 24: {
                QRgb c = reinterpret_cast<const QRgb*>(src)[x];
                dst[3 * x] = static_cast<uint8_t>(qBlue(c));
                dst[3 * x + 1] = static_cast<uint8_t>(qGreen(c));
                dst[3 * x + 2] = static_cast<uint8_t>(qRed(c));
                break;
            }
            default: {
                QRgb c = reinterpret_cast<const QRgb*>(src)[x];
                dst[4 * x] = static_cast<uint8_t>(qBlue(c));
                dst[4 * x + 1] = static_cast<uint8_t>(qGreen(c));
                dst[4 * x + 2] = static_cast<uint8_t>(qRed(c));
                // Without an alpha channel the fourth byte is written as 0, not 255.
                dst[4 * x + 3] = img.hasAlphaChannel() ? static_cast<uint8_t>(qAlpha(c)) : 0;
                break;
            }
            }
        }
    }
    return dib;
}

// Writes a 40-byte header, whatever biSize says, and takes the bit and colour counts from the
// vectors, so they match the data that follows.
std::vector<uint8_t> dibInfoBytes(const TDib& dib) {
    ByteWriter w;
    const TBitmapInfoHeader& h = dib.header;
    w.u32(40);
    w.i32(h.biWidth);
    w.i32(h.biHeight);
    w.u16(1);
    w.u16(h.biBitCount);
    w.u32(h.biCompression);
    w.u32(static_cast<uint32_t>(dib.bits.size()));
    w.i32(h.biXPelsPerMeter);
    w.i32(h.biYPelsPerMeter);
    w.u32(static_cast<uint32_t>(dib.colors.size()));
    w.u32(h.biClrImportant);
    // The masks go directly behind the 40-byte header, where parseDib looks for them when biSize
    // is 40.
    if (h.biCompression == BI_BITFIELDS)
        for (uint32_t m : dib.masks)
            w.u32(m);
    for (uint32_t c : dib.colors)
        w.u32(c & 0xFFFFFF);
    return std::move(w.bytes());
}

// Fills a local TDib and moves it to out only at the end, so a failure leaves out untouched.
bool parseDib(std::span<const uint8_t> info, std::span<const uint8_t> bits, TDib& out,
              std::string* error) {
    ByteReader r(info);
    TDib dib;
    TBitmapInfoHeader& h = dib.header;
    h.biSize = r.u32();
    bool core = false;
    // The short header has 16-bit sizes and three-byte colour entries; core remembers this for the
    // table below.
    if (h.biSize == 12) {
        core = true;
        h.biWidth = r.u16();
        h.biHeight = r.i16();
        h.biPlanes = r.u16();
        h.biBitCount = r.u16();
        h.biCompression = BI_RGB;
    } else if (h.biSize >= 40) {
        h.biWidth = r.i32();
        h.biHeight = r.i32();
        h.biPlanes = r.u16();
        h.biBitCount = r.u16();
        h.biCompression = r.u32();
        h.biSizeImage = r.u32();
        h.biXPelsPerMeter = r.i32();
        h.biYPelsPerMeter = r.i32();
        h.biClrUsed = r.u32();
        h.biClrImportant = r.u32();
        if (h.biSize >= 52) // masks inside the newer headers
            for (uint32_t& m : dib.masks)
                m = r.u32();
        // Skips the fields of longer headers that are not used, so the next read starts at the
        // colour table. A biSize larger than info marks the reader failed.
        r.seek(h.biSize);
    } else {
        fail(error, "bitmap header of an unknown size");
        return false;
    }
    // One test covers all header reads above, because the failure mark stays set.
    if (!r.ok()) {
        fail(error, "bitmap header cut short");
        return false;
    }
    // INT32_MIN has no positive counterpart in 32 bits, so it is ruled out before dib.height() is
    // evaluated. The area is computed in 64 bits so it cannot wrap.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
        static_cast<uint64_t>(h.biWidth) * static_cast<uint64_t>(dib.height()) > kMaxDibPixels) {
        fail(error, "bitmap size out of range");
        return false;
    }
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        fail(error, "unsupported bits per pixel");
        return false;
    }
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) {
        fail(error, "compressed bitmaps are not supported");
        return false;
    }
    // Longer headers from 52 bytes up have already supplied their masks.
    if (h.biCompression == BI_BITFIELDS && h.biSize == 40)
        for (uint32_t& m : dib.masks)
            m = r.u32();
    const int colors = paletteSize(h);
    for (int i = 0; i < colors; ++i) {
        if (core) {
            auto t = r.bytes(3);
            // Three bytes blue, green, red form 0x00RRGGBB, the same layout the four-byte entries
            // give below.
            if (t.size() == 3)
                dib.colors.push_back(static_cast<uint32_t>(t[0] | (t[1] << 8) | (t[2] << 16)));
        } else {
            dib.colors.push_back(r.u32() & 0xFFFFFF);
        }
    }
    if (!r.ok()) {
        fail(error, "bitmap colour table cut short");
        return false;
    }
    const size_t need = dib.stride() * static_cast<size_t>(dib.height());
    if (bits.size() < need) {
        fail(error, "bitmap bits cut short");
        return false;
    }
    // Only the bytes the rows need are kept; anything after them is dropped.
    dib.bits.assign(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(need));
    out = std::move(dib);
    return true;
}

std::vector<uint8_t> writeBmp(const TDib& dib) {
    std::vector<uint8_t> info = dibInfoBytes(dib);
    ByteWriter w;
    w.u8('B');
    w.u8('M');
    // The file header is 14 bytes: two letters and three 32-bit fields.
    w.u32(static_cast<uint32_t>(14 + info.size() + dib.bits.size()));
    w.u32(0);
    // Offset of the pixel bits. A 256-colour bitmap without masks has 40 + 1024 bytes of info, so
    // its bits start at 1078.
    w.u32(static_cast<uint32_t>(14 + info.size()));
    w.raw(info);
    w.raw(dib.bits);
    return std::move(w.bytes());
}

bool readBmp(std::span<const uint8_t> bytes, TDib& out, std::string* error) {
    ByteReader r(bytes);
    // The smallest file header and info header together take 14 + 12 bytes. The letters are read
    // left to right, leaving the reader at byte 2.
    if (bytes.size() < 14 + 12 || r.u8() != 'B' || r.u8() != 'M') {
        fail(error, "not a bitmap file");
        return false;
    }
    // The file size and the reserved field are read only to move on to the offset.
    r.u32();
    r.u32();
    const uint32_t offBits = r.u32();
    // The lower limit keeps offBits - 14 from wrapping below zero, and the upper one keeps both
    // subspans inside the file.
    if (offBits < 14 + 12 || offBits > bytes.size()) {
        fail(error, "bitmap file header damaged");
        return false;
    }
    return parseDib(bytes.subspan(14, offBits - 14), bytes.subspan(offBits), out, error);
}

} // namespace classlib
