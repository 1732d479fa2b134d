/*
 * Applies ternary raster operations to a rectangle of a canvas. PatBlt and both BitBlt overloads
 * end in blt, which lets the painter handle four fixed codes where it can. Otherwise it grabs the
 * destination's pixels, combines each with brush and source through Rop3 and draws the picture
 * back. Colours are combined in 0x00BBGGRR order, so QRgb pixels are converted on the way in and
 * out.
 */
#include "classlib/canvas/raster_ops.h"

#include "classlib/canvas/canvas.h"

namespace classlib {

// Adds up one AND term for each set bit of the table, working on all colour bits at once. For
// PATINVERT the table is 0x5A, bits 1, 3, 4 and 6: the terms with D but not P, and those with P
// but not D, for either S. Their union is P XOR D.
uint32_t Rop3(uint32_t rop, uint32_t pattern, uint32_t source, uint32_t dest) {
    // The code's second byte is the truth table: bit (P*4 + S*2 + D) gives the result.
    const uint32_t table = (rop >> 16) & 0xFF;
    uint32_t result = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        if (!(table & (1u << i)))
            continue;
        result |= ((i & 4) ? pattern : ~pattern) & ((i & 2) ? source : ~source) &
                  ((i & 1) ? dest : ~dest);
    }
    // The complements set the unused top byte, so it is cleared here.
    return result & 0xFFFFFF;
}

namespace {

// Shifting by 2 lays the entries with S = 1 over those with S = 0, and 0x33 keeps the four pairs.
// The source matters if a pair differs: 0xE2 gives 0x30 against 0x22, so it does; 0x5A gives 0x12
// on both sides, so it does not.
bool usesSource(uint32_t rop) {
    const uint32_t t = (rop >> 16) & 0xFF;
    return ((t >> 2) & 0x33) != (t & 0x33);
}

uint32_t toBgr(QRgb rgb) {
    return static_cast<uint32_t>(qRed(rgb)) | (static_cast<uint32_t>(qGreen(rgb)) << 8) |
           (static_cast<uint32_t>(qBlue(rgb)) << 16);
}

// qRgb sets alpha to 255, so results are opaque.
QRgb fromBgr(uint32_t c) {
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// The operations that need nothing but a painter.
bool painterOnly(TCanvas& dest, const TRect& r, uint32_t rop) {
    auto* pc = dynamic_cast<TPainterCanvas*>(&dest);
    QPainter* p = pc ? pc->painter() : nullptr;
    // Without a painter the caller falls back to the pixel loop.
    if (!p)
        return false;
    p->save();
    switch (rop) {
    case DSTINVERT:
        // This mode inverts what is there and ignores the fill colour. The save and restore around
        // the switch keep it from affecting later drawing.
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(r.toQRect(), Qt::white);
        break;
    case BLACKNESS:
        p->fillRect(r.toQRect(), Qt::black);
        break;
    case WHITENESS:
        p->fillRect(r.toQRect(), Qt::white);
        break;
    default: // PATCOPY
        p->fillRect(r.toQRect(), toQColor(dest.Brush().Color()));
        break;
    }
    p->restore();
    return true;
}

bool blt(TCanvas& dest, int x, int y, int w, int h, const QImage* source, int sx, int sy,
         uint32_t rop) {
    // An empty area counts as success, even when a needed source is absent.
    if (w <= 0 || h <= 0)
        return true;
    const TRect area = Bounds(x, y, w, h);
    const bool withSource = usesSource(rop);
    if (withSource && (!source || source->isNull()))
        return false;
    if (!withSource &&
        (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY || rop == DSTINVERT) &&
        painterOnly(dest, area, rop))
        return true;
    QImage pixels = dest.grab(area);
    if (pixels.isNull())
        return false;
    // The loop casts scan lines to QRgb, which needs 32 bits per pixel.
    pixels = pixels.convertToFormat(QImage::Format_RGB32);
    const uint32_t pattern = ColorToRGB(dest.Brush().Color()) & 0xFFFFFF;
    const uint32_t zeroColour = ColorToRGB(dest.GetTextColor()) & 0xFFFFFF;
    const uint32_t oneColour = ColorToRGB(dest.GetBkColor()) & 0xFFFFFF;
    const bool mono = source && source->depth() == 1;
    for (int row = 0; row < pixels.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(row));
        for (int col = 0; col < pixels.width(); ++col) {
            uint32_t s = 0;
            if (withSource) {
                const int px = sx + col, py = sy + row;
                // With sx = -2, for example, columns 0 and 1 are left as they were.
                if (!source->valid(px, py))
                    continue; // outside the source: the destination stays
                if (mono)
                    s = source->pixelIndex(px, py) ? oneColour : zeroColour;
                else
                    s = toBgr(source->pixel(px, py));
            }
            line[col] = fromBgr(Rop3(rop, pattern, s, toBgr(line[col])));
        }
    }
    dest.DrawImage(Bounds(x, y, pixels.width(), pixels.height()), pixels, pixels.rect());
    return true;
}

} // namespace

bool PatBlt(TCanvas& dest, int x, int y, int w, int h, uint32_t rop) {
    return blt(dest, x, y, w, h, nullptr, 0, 0, rop);
}

bool BitBlt(TCanvas& dest, int x, int y, int w, int h, const QImage& source, int sx, int sy,
            uint32_t rop) {
    return blt(dest, x, y, w, h, &source, sx, sy, rop);
}

bool BitBlt(TCanvas& dest, int x, int y, int w, int h, TCanvas& source, int sx, int sy,
            uint32_t rop) {
    // The offsets are used up by this grab, hence the 0, 0 passed on. The source is read before
    // blt draws anything.
    const QImage pixels = source.grab(Bounds(sx, sy, w, h));
    return blt(dest, x, y, w, h, &pixels, 0, 0, rop);
}

} // namespace classlib
