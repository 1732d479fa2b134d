/*
 * Paints the gradients, glass effects, text and greyed pictures that controls share. The gradients
 * and row fills paint just the part of a rectangle that the canvas shows but take their colours
 * from the whole rectangle, so a partial repaint matches its surroundings. The glossy fills hand a
 * per-pixel function to rowFill, which builds a 24-bit bitmap and draws it once, while the plain
 * gradients draw lines with the pen. The pixel helpers take a byte pointer by reference and
 * advance it, so a loop walks along a row just by calling them.
 */
#include "grid/controls/base/shared_draw.h"

#include "classlib/canvas/raster_ops.h"
#include "classlib/controls/custom_control.h"
#include "classlib/format/number_format.h"
#include "classlib/graphics/bitmap_resource.h"
#include "grid/controls/base/theme_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace grid {

using namespace classlib;

namespace {

constexpr const char* DrawUnit = "VlSharedDraw, line 98";

TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(RGB(r, g, b));
}

// The three channel readers take the bytes as they are, with no ColorToRGB as in Lighten, so a
// system colour has to be resolved before it gets here.
uint8_t red(TColor c) {
    return static_cast<uint8_t>(GetRValue(static_cast<COLORREF>(c)));
}
uint8_t green(TColor c) {
    return static_cast<uint8_t>(GetGValue(static_cast<COLORREF>(c)));
}
uint8_t blue(TColor c) {
    return static_cast<uint8_t>(GetBValue(static_cast<COLORREF>(c)));
}

// The row fills: a 24-bit picture of the rectangle, row colour from color1 at the top towards
// color2, each pixel as `pixel` makes it from the row index, the column and the row colour.
// Only the part the canvas shows is made, each pixel as in the whole rectangle.
void rowFill(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2,
             const std::function<TColor(int row, int col, TColor rowColour)>& pixel) {
    // An empty rectangle ends here, which also keeps the division by h below away from zero.
    const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    if (w <= 0 || h <= 0)
        return;
    const TRect shown = detail::shownPart(canvas, rect);
    if (shown.IsEmpty())
        return;
    // Offsets of the visible part inside the whole rectangle. If the first 40 rows are hidden, i
    // starts at 40 and the bitmap row at 0, so the colours do not shift with the clipping.
    const int top = shown.Top - rect.Top, left = shown.Left - rect.Left;
    TBitmap bitmap(shown.Width(), shown.Height(), TPixelFormat::pf24bit);
    for (int i = top; i < top + shown.Height(); ++i) {
        // The weight is the share of color2 out of 255: row 20 of 100 gives 51. The last row, 99,
        // gives 252, so color2 is approached but not quite reached.
        const auto weight = static_cast<int>(Round(static_cast<double>(i) / h * 255));
        const TColor rowColour = BlendColor(color2, color1, weight);
        uint8_t* cursor = bitmap.ScanLine(i - top);
        for (int x = left; x < left + shown.Width(); ++x) {
            // The pixel function gets the row and column of the whole rectangle, not of the
            // bitmap; DrawVertShine needs this to find the centre.
            const TColor c = pixel(i, x, rowColour);
            PutColorValues24(cursor, red(c), green(c), blue(c));
        }
    }
    canvas.Draw(shown.Left, shown.Top, bitmap);
}

// The glass band: white at the top, about half colour on its last row.
TColor glass(int row, int glassHeight, TColor rowColour) {
    // Rows below the band keep their colour. The test also catches a glassHeight of 0 before it
    // could become a divisor.
    if (row >= glassHeight)
        return rowColour;
    // The weight is the share of the row colour against white. With a glassHeight of 10, row 0
    // gives 0, pure white, and row 9 gives 115 of 255; row 10 then jumps to the full row colour.
    const auto weight =
        static_cast<int>(Round(static_cast<double>(row) / (2.0 * glassHeight) * 255));
    return BlendColor(rowColour, clWhite, weight);
}

uint32_t textAlignFlag(TAlignment alignment) {
    switch (alignment) {
    case TAlignment::taRightJustify:
        return DT_RIGHT;
    case TAlignment::taCenter:
        return DT_CENTER;
    default:
        return DT_LEFT;
    }
}

} // namespace

// ---- colour arithmetic ------------------------------------------------------------------------

TColor BlendColor(TColor color1, TColor color2, int weight) {
    // The type of the last argument picks the overload: an int is a weight from 0 to 255 for
    // color1, a double is a fraction. Changing the type at a call silently changes the scale.
    return detail::blend(color1, color2, weight, DrawUnit);
}

TColor BlendColor(TColor color1, TColor color2, double fraction) {
    return detail::blendFraction(color1, color2, fraction);
}

uint8_t MixBytes(uint8_t a, uint8_t b, uint8_t weight) {
    // The weights add up to 255 but the shift divides by 256, so the result lies slightly under
    // the exact mix: 200 and 100 with weight 128 give 38300 >> 8 = 149. The arithmetic runs in
    // int, so the products do not overflow a byte.
    return static_cast<uint8_t>((weight * a + (255 - weight) * b) >> 8);
}

// A negative amount darkens. Each channel is clamped on its own, so a strong change can shift the
// hue: 240 plus 30 stops at 255 while 100 goes to 130.
TColor Lighten(TColor color, int amount) {
    const COLORREF c = ColorToRGB(color);
    auto channel = [amount](int v) { return std::clamp(v + amount, 0, 255); };
    return rgb(channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
}

TColor GetColor(TColorElement element) {
    // Asked again on each call, so a change of theme shows at the next paint without any cached
    // colour to refresh.
    const bool themed = IsThemed();
    switch (element) {
    case TColorElement::ceMenuHighlight:
        // Without themes the highlight is mixed at weight 80 of 255, a little under a third, into
        // the window colour.
        return themed ? rgb(255, 238, 194) : BlendColor(clHighlight, clWindow, 80);
    case TColorElement::ceTaskPaneHeadFromColor:
        return themed ? rgb(255, 213, 140) : cl3DLight;
    case TColorElement::ceTaskPaneHeadToColor:
        return themed ? rgb(255, 166, 76) : cl3DLight;
    case TColorElement::ceToolBtnBorder:
        return static_cast<TColor>(GetSysColor(COLOR_HOTLIGHT));
    case TColorElement::ceToolBtnFromColor:
        return rgb(255, 213, 140);
    case TColorElement::ceToolBtnToColor:
        return rgb(255, 173, 85);
    case TColorElement::ceToolBtnHFromColor:
        return rgb(255, 244, 204);
    case TColorElement::ceToolBtnHToColor:
        return rgb(255, 208, 145);
    case TColorElement::ceToolBtnDFromColor:
        return themed ? rgb(254, 145, 78) : rgb(254, 145, 178);
    case TColorElement::ceToolBtnDToColor:
        return rgb(255, 211, 142);
    case TColorElement::ceToolbarFromColor:
        return themed ? clInactiveCaptionText : clWindow;
    case TColorElement::ceToolbarToColor:
        return themed ? BlendColor(clHighlight, clInactiveCaptionText, 132) : clBtnFace;
    case TColorElement::ceFlatTabBorder:
        return themed ? rgb(127, 157, 185) : clGrayText;
    }
    // Reached for a value that has no case above.
    return clNone;
}

// ---- fills ------------------------------------------------------------------------------------

void DrawHorzGradient(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2) {
    const int w = rect.Right - rect.Left;
    if (w <= 0)
        return;
    const TRect shown = detail::shownPart(canvas, rect);
    // One line per visible column. The fraction is measured from rect.Left, not from the visible
    // edge: in a rectangle 200 wide, column 50 gives 0.25 however much is clipped. The pen keeps
    // the last colour afterwards.
    for (int x = shown.Left; x < shown.Right; ++x) {
        canvas.Pen().SetColor(BlendColor(color1, color2, static_cast<double>(x - rect.Left) / w));
        canvas.MoveTo(x, shown.Top);
        canvas.LineTo(x, shown.Bottom);
    }
}

void DrawVertGradient(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2) {
    const int h = rect.Bottom - rect.Top;
    if (h <= 0)
        return;
    const TRect shown = detail::shownPart(canvas, rect);
    // The same scheme turned by 90 degrees: one line per visible row, with the fraction counted
    // from rect.Top.
    for (int y = shown.Top; y < shown.Bottom; ++y) {
        canvas.Pen().SetColor(BlendColor(color1, color2, static_cast<double>(y - rect.Top) / h));
        canvas.MoveTo(shown.Left, y);
        canvas.LineTo(shown.Right, y);
    }
}

void DrawHorzReflectGrad(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2) {
    const int w = rect.Right - rect.Left;
    if (w <= 0)
        return;
    const int mid = rect.Left + w / 2;
    const TRect shown = detail::shownPart(canvas, rect);
    for (int x = shown.Left; x < shown.Right; ++x) {
        // The fraction is zero at the middle column and falls to both sides, which mirrors the two
        // halves. For a width of 100 it runs from -0.5 at the left edge through 0 at column 50 to
        // -0.49 at column 99.
        canvas.Pen().SetColor(
            BlendColor(color1, color2, -static_cast<double>(std::abs(x - mid)) / w));
        canvas.MoveTo(x, shown.Top);
        canvas.LineTo(x, shown.Bottom);
    }
}

void DrawGlossToolbar(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2) {
    const int half = (rect.Bottom - rect.Top) / 2;
    rowFill(canvas, rect, color1, color2, [half](int row, int, TColor rowColour) {
        // Rows from the middle down keep the row colour; with a half of 0 every row leaves here,
        // so the division below is not reached.
        if (row >= half)
            return rowColour;
        // The added 75 makes the gloss weaker than in glass, because even the top row keeps 75 of
        // 255 of its colour. With a half of 10, row 5 gives 64 + 75 = 139. The sum stays below
        // 255, so it needs no clamp.
        const auto weight =
            static_cast<int>(Round(static_cast<double>(row) / (2.0 * half) * 255)) + 75;
        return BlendColor(rowColour, clWhite, weight);
    });
}

void DrawVertGlass(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2,
                   int glassHeight) {
    rowFill(canvas, rect, color1, color2, [glassHeight](int row, int, TColor rowColour) {
        return glass(row, glassHeight, rowColour);
    });
}

void DrawVertShine(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2,
                   int shineHeight) {
    const int halfW = (rect.Right - rect.Left) / 2;
    rowFill(canvas, rect, color1, color2, [=](int row, int col, TColor rowColour) {
        // White is strongest on the centre column, where the colour keeps weight 100, and fades by
        // 2 per column to each side. At 78 columns away the sum is 256, clamped to 255, and no
        // white is added from there on. This applies to all rows, also those below the shine
        // height.
        const int weight = std::clamp(2 * std::abs(halfW - col) + 100, 0, 255);
        return BlendColor(glass(row, shineHeight, rowColour), clWhite, weight);
    });
}

void DrawVertFade(TCanvas& canvas, const TRect& rect) {
    // White fading over the top of the band: 150 at the first row, 7 less each row, so no more
    // than 22 rows change; only the columns in view are read and drawn.
    const int band = std::min(rect.Bottom / 2, 150 / 7 + 1);
    const TRect shown = detail::shownPart(canvas, rect);
    const int w = shown.Right - shown.Left;
    if (band <= 0 || w <= 0)
        return;
    // Full band height but only the visible columns, so row 0 of the pixels is always the first
    // row of the fade and gets weight 150.
    const TRect area(shown.Left, rect.Top, shown.Right, rect.Top + band);
    const QImage under = detail::canvasPixels(canvas, area);
    if (under.isNull()) {
        // No pixels to read: white laid over by the same weights.
        int weight = 150;
        for (int row = 0; row < band && weight >= 0; ++row, weight -= 7) {
            QImage line(w, 1, QImage::Format_ARGB32);
            line.fill(QColor(255, 255, 255, weight));
            canvas.DrawImage(Bounds(shown.Left, rect.Top + row, w, 1), line, line.rect());
        }
        return;
    }
    TBitmap bitmap;
    // BGR888 has the blue, green, red byte order that SetColorValues24 and PutColorValues24
    // expect.
    bitmap.setImage(under.convertToFormat(QImage::Format_BGR888));
    int weight = 150;
    for (int row = 0; row < bitmap.Height() && weight >= 0; ++row, weight -= 7) {
        uint8_t* cursor = bitmap.ScanLine(row);
        for (int x = 0; x < bitmap.Width(); ++x) {
            uint8_t r, g, b;
            // Reading advances a copy of the pointer, so that cursor still stands on this pixel
            // for the write, which then moves it to the next one.
            uint8_t* read = cursor;
            SetColorValues24(read, r, g, b);
            const TColor c = BlendColor(clWhite, rgb(r, g, b), weight);
            PutColorValues24(cursor, red(c), green(c), blue(c));
        }
    }
    canvas.Draw(shown.Left, rect.Top, bitmap);
}

// ---- text -------------------------------------------------------------------------------------

void DrawText(TCanvas& canvas, const TRect& rect, TAlignment alignment, const std::u16string& text,
              bool noPrefix) {
    const uint32_t flags = LineTextFlags | textAlignFlag(alignment) | (noPrefix ? DT_NOPREFIX : 0);
    // A clear brush keeps the background behind the letters. Afterwards the style is set to solid,
    // whatever it was before; the other text routines here do the same.
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    TRect r = rect;
    canvas.DrawTextW(text, r, flags);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

void DrawTextRect(TCanvas& canvas, const TRect& rect, const std::u16string& text,
                  TBiDiMode biDiMode) {
    // Right-to-left mode changes the reading order only; no alignment flag is added for it.
    const uint32_t flags =
        LineTextFlags | DT_NOPREFIX | (biDiMode == TBiDiMode::bdRightToLeft ? DT_RTLREADING : 0);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    TRect r = rect;
    canvas.DrawTextW(text, r, flags);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

void DrawPrefixText(TCanvas& canvas, const TRect& rect, const std::u16string& text) {
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    TRect r = rect;
    // No DT_NOPREFIX here, so an & in the text marks the next character as its access key instead
    // of being drawn.
    canvas.DrawTextW(text, r, LineTextFlags);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

void DrawDisabledText(TCanvas& canvas, const TRect& rect, const std::string& text,
                      TAlignment alignment, bool noPrefix) {
    const uint32_t flags = LineTextFlags | textAlignFlag(alignment) | (noPrefix ? DT_NOPREFIX : 0);
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    // Embossed look in two passes: the highlight copy goes down first, one pixel right and down,
    // and the shadow copy covers it at the true place. In the other order the highlight would lie
    // over the text. The font colour stays clBtnShadow afterwards.
    canvas.Font().SetColor(clBtnHighlight);
    TRect r = rect;
    OffsetRect(r, 1, 1);
    canvas.DrawText(text, r, flags);
    canvas.Font().SetColor(clBtnShadow);
    // Back to the unshifted rectangle, since the first pass moved r.
    r = rect;
    canvas.DrawText(text, r, flags);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

// ---- bitmaps ----------------------------------------------------------------------------------

void DrawBitmap(TCanvas& canvas, int x, int y, const TBitmap& bitmap, TColor color) {
    TDrawProvider::DrawBitmap(canvas, x, y, bitmap, color);
}

void DrawBitmapRes(TCanvas& canvas, int x, int y, const std::string& resourceName,
                   bool transparent) {
    TGraphicsProvider::DrawBitmapFromRes(canvas, x, y, resourceName, transparent);
}

void DrawTransparent(QWidget* control, TCanvas& canvas) {
    QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return;
    auto* parentControl = qobject_cast<TCustomControl*>(parent);
    // A parent whose window does not exist yet is not painted. A TCustomControl answers through
    // HandleAllocated, any other widget through Qt's created attribute.
    if (parentControl ? !parentControl->HandleAllocated()
                      : !parent->testAttribute(Qt::WA_WState_Created))
        return;
    // The control's client area in the parent's widget coordinates.
    auto* self = qobject_cast<TCustomControl*>(control);
    const QPoint clientOrigin = self ? self->clientOrigin() : QPoint();
    const QSize size = self ? QSize(self->ClientWidth(), self->ClientHeight()) : control->size();
    if (size.isEmpty())
        return;
    // Where the client area starts inside the parent. If that is (32, 22), the parent's pixel at
    // (32, 22) lands on (0, 0) of the image, so the background continues without a visible seam.
    const QPoint at = parent->mapFromGlobal(control->mapToGlobal(clientOrigin));
    QImage background(size, QImage::Format_RGB32);
    // White remains wherever the parent paints nothing; a new QImage has undefined pixels.
    background.fill(Qt::white);
    // The parent paints its own background and face, without its children.
    parent->render(&background, QPoint(), QRegion(QRect(at, size)), QWidget::DrawWindowBackground);
    canvas.DrawImage(Bounds(0, 0, size.width(), size.height()), background, background.rect());
}

// Works in place and by pixel format: 24 and 32-bit pictures are averaged pixel by pixel, 4-bit
// ones are redrawn as an embossed shape, and other formats stay unchanged.
void GrayscaleBitmap(TBitmap& bitmap) {
    switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf4bit:
        GrayscaleSimpleBitmap(bitmap);
        break;
    case TPixelFormat::pf24bit:
        for (int row = 0; row < bitmap.Height(); ++row) {
            uint8_t* cursor = bitmap.ScanLine(row);
            // The loop has no step of its own for the pointer: GrayscaleValues24 moves it 3 bytes
            // on each call.
            for (int x = 0; x < bitmap.Width(); ++x)
                GrayscaleValues24(cursor);
        }
        break;
    case TPixelFormat::pf32bit:
        for (int row = 0; row < bitmap.Height(); ++row) {
            uint8_t* cursor = bitmap.ScanLine(row);
            for (int x = 0; x < bitmap.Width(); ++x)
                GrayscaleValues32(cursor);
        }
        break;
    default:
        break;
    }
}

void GrayscaleSimpleBitmap(TBitmap& bitmap) {
    // Set before the size check, so an empty picture becomes transparent as well.
    bitmap.SetTransparentMode(TTransparentMode::tmAuto);
    bitmap.SetTransparent(true);
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w == 0 || h == 0)
        return;
    // The mask marks the pixels of the key colour: black, or white in a monochrome picture.
    const bool mono = bitmap.Monochrome();
    const QRgb key = mono ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    // The pixels and the mask have to be taken before FillRect below, which paints over the same
    // bitmap.
    const QImage pixels = bitmap.image().convertToFormat(QImage::Format_RGB32);
    QImage mask(w, h, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int row = 0; row < h; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(row));
        // The top byte is masked off on both sides because qRgb sets it to 255, and only the
        // colour should count.
        for (int col = 0; col < w; ++col)
            mask.setPixel(col, row, (line[col] & 0xFFFFFF) == (key & 0xFFFFFF) ? 1 : 0);
    }
    TCanvas& c = bitmap.Canvas();
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clBtnFace);
    c.FillRect(TRect(0, 0, w, h));
    // Highlight first, shifted by one pixel, then shadow at the origin on top of it, as in
    // DrawDisabledText.
    const std::pair<TColor, int> passes[] = {{clBtnHighlight, 1}, {clBtnShadow, 0}};
    for (const auto& [colour, offset] : passes) {
        c.Brush().SetColor(colour);
        c.SetTextColor(clBlack);
        c.SetBkColor(clWhite);
        // This raster operation puts the brush colour where the mask is white and leaves the
        // destination where it is black, so each pass colours just the marked pixels and the
        // button face shows through elsewhere.
        BitBlt(c, offset, offset, w, h, mask, 0, 0, DSPDxax);
    }
}

// ---- pixel accessors --------------------------------------------------------------------------

void GrayscaleValues24(uint8_t*& cursor) {
    // A plain average, not weighted by brightness: 10, 20 and 60 give 30. The sum is an int, so
    // even 3 * 255 fits before the division.
    const auto grey = static_cast<uint8_t>((cursor[0] + cursor[1] + cursor[2]) / 3);
    cursor[0] = cursor[1] = cursor[2] = grey;
    cursor += 3;
}

void GrayscaleValues32(uint8_t*& cursor) {
    const auto grey = static_cast<uint8_t>((cursor[0] + cursor[1] + cursor[2]) / 3);
    cursor[0] = cursor[1] = cursor[2] = grey;
    // Steps over the fourth byte without changing it, so an alpha value there survives.
    cursor += 4;
}

// Stores in blue, green, red order, although the parameters come as red, green, blue.
void PutColorValues24(uint8_t*& cursor, uint8_t r, uint8_t g, uint8_t b) {
    cursor[0] = b;
    cursor[1] = g;
    cursor[2] = r;
    cursor += 3;
}

void PutColorValues32(uint8_t*& cursor, uint8_t r, uint8_t g, uint8_t b) {
    cursor[0] = b;
    cursor[1] = g;
    cursor[2] = r;
    // The fourth byte is skipped, not written; a caller that needs a certain alpha has to set it
    // separately.
    cursor += 4;
}

// Despite the Set in the name, this reads the pixel into r, g and b, the reverse of
// PutColorValues24, and leaves the bytes alone. It moves the pointer on, so writing back to the
// same pixel needs a saved copy.
void SetColorValues24(uint8_t*& cursor, uint8_t& r, uint8_t& g, uint8_t& b) {
    b = cursor[0];
    g = cursor[1];
    r = cursor[2];
    cursor += 3;
}

void SetColorValues32(uint8_t*& cursor, uint8_t& r, uint8_t& g, uint8_t& b) {
    b = cursor[0];
    g = cursor[1];
    r = cursor[2];
    cursor += 4;
}

// The overload with a fifth argument also returns the fourth byte; both versions advance by 4, so
// they can be exchanged within a loop.
void SetColorValues32(uint8_t*& cursor, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) {
    b = cursor[0];
    g = cursor[1];
    r = cursor[2];
    a = cursor[3];
    cursor += 4;
}

} // namespace grid
