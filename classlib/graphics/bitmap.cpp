/*
 * Keeps a picture in one QImage, tagged with a pixel format, and lends out a canvas that paints
 * straight into that image. Assignment, resizing, format changes and loading share one order:
 * release the canvas, replace the image, re-point the canvas with attachCanvas, then call Changed.
 * The tag and the image must change together, because the tag alone separates 4-bit from 8-bit
 * pictures and decides the depth a saved file gets. BMP data passes through a TDib both ways:
 * LoadFromBytes uses readBmp and dibToImage, SaveToBytes uses GetDIB and writeBmp.
 */
#include "classlib/graphics/bitmap.h"

#include "classlib/canvas/canvas.h"
#include "classlib/graphics/dib.h"

namespace classlib {

namespace {

// Two colours give black and white, 16 the table above; any other count gives a grey ramp in which
// entry i is grey level i, so 256 entries run from black to white.
QList<QRgb> standardPalette(int colors) {
    // The 16 colours of the classic palette; 256-colour bitmaps start grey-scaled.
    static const QRgb vga[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000,
                                 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
                                 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    QList<QRgb> table;
    if (colors == 2)
        return {0xFF000000, 0xFFFFFFFF};
    if (colors == 16) {
        for (QRgb c : vga)
            table.push_back(c);
        return table;
    }
    for (int i = 0; i < colors; ++i)
        table.push_back(qRgb(i, i, i));
    return table;
}

} // namespace

// QImage has no 4-bit format, so pf4bit shares Indexed8 with pf8bit and keeps one byte per pixel
// in memory. pfDevice and pfCustom fall through to RGB32.
QImage::Format TBitmap::qtFormat(TPixelFormat f) {
    switch (f) {
    case TPixelFormat::pf1bit:
        return QImage::Format_Mono;
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
        return QImage::Format_Indexed8;
    case TPixelFormat::pf15bit:
        return QImage::Format_RGB555;
    case TPixelFormat::pf16bit:
        return QImage::Format_RGB16;
    case TPixelFormat::pf24bit:
        return QImage::Format_BGR888;
    case TPixelFormat::pf32bit:
        return QImage::Format_ARGB32;
    default:
        return QImage::Format_RGB32;
    }
}

// Not an exact inverse of qtFormat: several Qt formats share one tag, and those without a tag of
// their own, RGB32 among them, become pfDevice.
TPixelFormat TBitmap::formatOf(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return TPixelFormat::pf1bit;
    case QImage::Format_Indexed8:
        // The palette size is the only clue to the depth: 16 entries still give pf4bit, 17 give
        // pf8bit.
        return image.colorCount() <= 16 ? TPixelFormat::pf4bit : TPixelFormat::pf8bit;
    case QImage::Format_RGB555:
        return TPixelFormat::pf15bit;
    case QImage::Format_RGB16:
        return TPixelFormat::pf16bit;
    case QImage::Format_BGR888:
    case QImage::Format_RGB888:
        return TPixelFormat::pf24bit;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return TPixelFormat::pf32bit;
    default:
        return TPixelFormat::pfDevice;
    }
}

TBitmap::TBitmap() = default;

// format_ has to be set before SetSize runs, since SetSize picks the image format and palette from
// it.
TBitmap::TBitmap(int width, int height, TPixelFormat format) : format_(format) {
    SetSize(width, height);
}

// The base part is built fresh, and the assignment then copies the picture and the transparency
// settings. The canvas is not copied.
TBitmap::TBitmap(const TBitmap& other) : TGraphic() {
    *this = other;
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this == &other)
        return *this;
    // Both canvases let go first, as one image is about to be replaced and the other read. QImage
    // shares its data on assignment, so pixels are duplicated only when one side writes later.
    releaseCanvas();
    other.releaseCanvas();
    image_ = other.image_;
    format_ = other.format_;
    transparentMode_ = other.transparentMode_;
    transparentColor_ = other.transparentColor_;
    transparent_ = other.transparent_;
    attachCanvas();
    Changed();
    return *this;
}

TBitmap::~TBitmap() {
    releaseCanvas();
}

// Const so that readers such as image() and Draw can call it. Does nothing until Canvas() has
// created a canvas.
void TBitmap::releaseCanvas() const {
    if (canvas_)
        canvas_->release();
}

// The address of image_ stays the same, but the capabilities are computed from the image itself
// and so have to be taken again after each replacement.
void TBitmap::attachCanvas() {
    if (canvas_)
        canvas_->setDevice(&image_, TPainterCanvas::imageCaps(image_));
}

// Builds a new image filled with the background and copies the overlapping top-left area into it.
// Negative sizes count as 0.
void TBitmap::SetSize(int w, int h) {
    w = std::max(0, w);
    h = std::max(0, h);
    if (w == Width() && h == Height() && !image_.isNull())
        return;
    // The product is taken in 64 bits, because 65536 by 65536 would wrap to 0 in 32. Throwing here
    // leaves the picture and its canvas as they were.
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kMaxDibPixels)
        throw EInvalidGraphic("Bitmap too large");
    releaseCanvas();
    QImage next(w, h, qtFormat(format_));
    if (format_ == TPixelFormat::pf1bit || format_ == TPixelFormat::pf4bit ||
        format_ == TPixelFormat::pf8bit) {
        const int colors = format_ == TPixelFormat::pf1bit   ? 2
                           : format_ == TPixelFormat::pf4bit ? 16
                                                             : 256;
        // A table that already has the right number of entries is carried over, so the copied
        // indexes keep their colours.
        next.setColorTable(image_.colorCount() == colors ? image_.colorTable()
                                                         : standardPalette(colors));
        // The last index, 1, 15 or 255, is white in each of the standard palettes.
        next.fill(colors == 256 ? 255u : static_cast<uint>(colors - 1));
    } else {
        next.fill(Qt::white);
    }
    if (!image_.isNull() && w > 0 && h > 0) {
        // image_ is still the old picture here, so Width() and Height() give the old size.
        const int cw = std::min(w, Width());
        const int ch = std::min(h, Height());
        // The rows are copied as raw bytes, so both images need the same layout. They can differ
        // after setImage: an RGB888 image is kept as it is under pf24bit, whose own format is
        // BGR888.
        const QImage same =
            image_.format() == next.format() ? image_ : image_.convertToFormat(next.format());
        const int bpl = std::min<qsizetype>(same.bytesPerLine(), next.bytesPerLine());
        for (int y = 0; y < ch; ++y) {
            // From 8 bits up a pixel fills whole bytes: 10 pixels of 24 bits are 30 bytes. At 1
            // bit the width is rounded up, so 10 pixels take 2 bytes, limited to the shorter of
            // the two rows.
            if (next.depth() >= 8)
                std::memcpy(next.scanLine(y), same.constScanLine(y),
                            static_cast<size_t>(cw) * next.depth() / 8);
            else
                std::memcpy(next.scanLine(y), same.constScanLine(y),
                            static_cast<size_t>(std::min<qsizetype>(bpl, (cw + 7) / 8)));
        }
    }
    image_ = next;
    attachCanvas();
    Changed();
}

// The current format and pfCustom change nothing. Without an image only the tag changes, and the
// next SetSize creates the image from it.
void TBitmap::SetPixelFormat(TPixelFormat f) {
    if (f == format_ || f == TPixelFormat::pfCustom)
        return;
    releaseCanvas();
    format_ = f;
    if (!image_.isNull()) {
        if (f == TPixelFormat::pf4bit || f == TPixelFormat::pf8bit || f == TPixelFormat::pf1bit) {
            const int colors = f == TPixelFormat::pf1bit ? 2 : f == TPixelFormat::pf4bit ? 16 : 256;
            image_ = image_.convertToFormat(qtFormat(f), standardPalette(colors));
        } else {
            image_ = image_.convertToFormat(qtFormat(f));
        }
    }
    attachCanvas();
    Changed();
}

TColor TBitmap::TransparentColor() const {
    // tmFixed without a stored colour still falls through to the corner pixel, as after
    // SetTransparentMode(tmFixed) on a new bitmap.
    if (transparentMode_ == TTransparentMode::tmFixed && transparentColor_ != clDefault)
        return transparentColor_;
    if (Empty())
        return clDefault;
    return Pixel(0, Height() - 1);
}

// Only chooses the colour; Draw uses it as a key when Transparent() is true.
void TBitmap::SetTransparentColor(TColor c) {
    transparentColor_ = c;
    transparentMode_ = c == clDefault ? TTransparentMode::tmAuto : TTransparentMode::tmFixed;
    Changed();
}

// Going to tmAuto forgets the fixed colour, so a later return to tmFixed does not bring it back.
void TBitmap::SetTransparentMode(TTransparentMode m) {
    transparentMode_ = m;
    if (m == TTransparentMode::tmAuto)
        transparentColor_ = clDefault;
    Changed();
}

TCanvas& TBitmap::Canvas() {
    // QPainter cannot draw on an indexed image. The conversion also changes the tag, so the bitmap
    // is saved with 24 bits from then on, and pointers obtained earlier from ScanLine no longer
    // refer to its pixels.
    if (image_.format() == QImage::Format_Mono || image_.format() == QImage::Format_Indexed8) {
        releaseCanvas();
        format_ = TPixelFormat::pf24bit;
        image_ = image_.convertToFormat(qtFormat(format_));
        attachCanvas();
    }
    if (image_.isNull())
        image_ = QImage(0, 0, qtFormat(format_));
    // Created on first use and afterwards only re-pointed, so the returned reference stays good as
    // long as the bitmap lives.
    if (!canvas_)
        canvas_ = std::make_unique<TPainterCanvas>(&image_, TPainterCanvas::imageCaps(image_));
    return *canvas_;
}

// Row 0 is the top row. QImage::scanLine first detaches data shared with a copy, so writes through
// the pointer do not reach other bitmaps. Changed is not called for them.
uint8_t* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= Height())
        return nullptr;
    return image_.scanLine(row);
}

const uint8_t* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= Height())
        return nullptr;
    return image_.constScanLine(row);
}

TColor TBitmap::Pixel(int x, int y) const {
    if (!image_.valid(x, y))
        return clNone;
    // This QColor constructor ignores alpha, so only red, green and blue are returned.
    return fromQColor(QColor(image_.pixel(x, y)));
}

void TBitmap::SetPixel(int x, int y, TColor c) {
    if (!image_.valid(x, y))
        return;
    // QColor::rgb() is opaque, so a 32-bit pixel set this way gets alpha 255.
    const QRgb rgb = toQColor(c).rgb();
    if (image_.format() == QImage::Format_Indexed8 || image_.format() == QImage::Format_Mono) {
        // The nearest palette entry.
        int best = 0, bestDist = INT32_MAX;
        // Distance is the sum of the channel differences. In the 16-colour palette (200, 0, 0) is
        // 55 from entry 9 (255, 0, 0) and 72 from entry 1 (128, 0, 0), so 9 wins.
        for (int i = 0; i < image_.colorCount(); ++i) {
            const QRgb p = image_.color(i);
            const int d = std::abs(qRed(p) - qRed(rgb)) + std::abs(qGreen(p) - qGreen(rgb)) +
                          std::abs(qBlue(p) - qBlue(rgb));
            // The strict comparison keeps the lowest index when two entries are equally near.
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        // For palette images setPixel takes an index, not a colour.
        image_.setPixel(x, y, static_cast<uint>(best));
    } else {
        image_.setPixel(x, y, rgb);
    }
}

// Returns a reference to the member, so it follows later changes; copy the QImage to keep the
// present state.
const QImage& TBitmap::image() const {
    releaseCanvas();
    return image_;
}

void TBitmap::setImage(const QImage& image) {
    releaseCanvas();
    image_ = image;
    format_ = formatOf(image_);
    // Formats without a tag, such as Grayscale8, become RGB32, so pfDevice means four bytes per
    // pixel.
    if (format_ == TPixelFormat::pfDevice && image_.format() != QImage::Format_RGB32)
        image_ = image_.convertToFormat(QImage::Format_RGB32);
    attachCanvas();
    Changed();
}

void TBitmap::Draw(TCanvas& canvas, const TRect& r) const {
    if (Empty())
        return;
    releaseCanvas();
    // Alpha is data here, not transparency: 32-bit pixels are copied as they are.
    const QImage& src =
        image_.hasAlphaChannel() ? image_.convertToFormat(QImage::Format_RGB32) : image_;
    // Stays without a value for an opaque bitmap, so no colour is keyed out.
    std::optional<TColor> key;
    if (Transparent())
        key = TransparentColor();
    canvas.DrawImage(r, src, src.rect(), key);
}

void TBitmap::LoadFromBytes(std::span<const uint8_t> bytes) {
    TDib dib;
    std::string error;
    if (!readBmp(bytes, dib, &error))
        throw EInvalidGraphic("Bitmap image is not valid: " + error);
    // Parsing and decoding finish before any member changes, so a throw leaves the old picture in
    // place.
    QImage img = dibToImage(dib, false);
    if (img.isNull())
        throw EInvalidGraphic("Bitmap image is not valid");
    releaseCanvas();
    switch (dib.header.biBitCount) {
    case 1:
        format_ = TPixelFormat::pf1bit;
        // Passing the file's own table keeps its two colours in their order.
        image_ = img.convertToFormat(QImage::Format_Mono, img.colorTable());
        break;
    case 4:
        format_ = TPixelFormat::pf4bit;
        image_ = img;
        break;
    case 8:
        format_ = TPixelFormat::pf8bit;
        image_ = img;
        break;
    case 16:
        // 16-bit files end up as 5-6-5 whatever their masks were, since dibToImage has already
        // widened the channels to 8 bits.
        format_ = TPixelFormat::pf16bit;
        image_ = img.convertToFormat(qtFormat(format_));
        break;
    case 24:
        format_ = TPixelFormat::pf24bit;
        image_ = img.convertToFormat(qtFormat(format_));
        break;
    default:
        format_ = TPixelFormat::pf32bit;
        // Only 32-bit files get here, as parseDib rejects other depths. The bits are decoded a
        // second time because the first pass dropped the alpha.
        image_ = dibToImage(dib, true).convertToFormat(QImage::Format_ARGB32);
        break;
    }
    attachCanvas();
    Changed();
}

std::vector<uint8_t> TBitmap::SaveToBytes() const {
    return writeBmp(GetDIB(*this));
}

TDib GetDIB(const TBitmap& bitmap) {
    const QImage& image = bitmap.image();
    // Stays 24 for pfDevice, pf15bit and pf16bit.
    int bits = 24;
    switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit:
        bits = 1;
        break;
    case TPixelFormat::pf4bit:
        bits = 4;
        break;
    case TPixelFormat::pf8bit:
        bits = 8;
        break;
    case TPixelFormat::pf32bit:
        bits = 32;
        break;
    default:
        break;
    }
    QImage src = image;
    // imageToDib takes an Indexed8 source as it is, so converting with the bitmap's own table here
    // preserves both colours.
    if (bits == 1)
        src = image.convertToFormat(QImage::Format_Indexed8, image.colorTable());
    return imageToDib(src, bits);
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    return std::make_unique<TBitmap>(*this);
}

} // namespace classlib
