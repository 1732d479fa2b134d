/*
 * Paints the grid's shared visuals on a canvas: colour blends, gradients, buttons, check boxes,
 * aligned text, and bitmaps with a mask or alpha. Colour mixing goes mostly through two helpers,
 * one taking an integer weight 0..255 for the first colour, the other a fraction for the second.
 * Routines that merge a picture with its background grab the canvas pixels, mix them row by row in
 * memory and draw the result back; if the pixels cannot be read, they draw an ARGB picture
 * instead. Nothing is kept between calls, but several routines leave the canvas's brush, pen, font
 * or clip region changed.
 */
#include "grid/controls/base/draw_providers.h"

#include "classlib/canvas/gdi.h"

#include "classlib/controls/themes.h"
#include "classlib/format/errors.h"
#include "classlib/format/number_format.h"
#include "classlib/graphics/bitmap_resource.h"
#include "grid/controls/base/theme_support.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace grid {

using namespace classlib;

namespace detail {

// Weight 255 leans wholly to color1 and 0 wholly to color2; a weight outside 0..255 raises an
// assertion error naming the caller's unit. The weights add up to 255 while the shift divides by
// 256, so 255 mixed with 255 gives 254.
TColor blend(TColor color1, TColor color2, int weight, const char* where) {
    if (weight < 0 || weight > 255)
        throw EAssertionFailed("Assertion failure: blend weight " + std::to_string(weight) +
                               " outside 0..255 (" + where + ")");
    // System colours such as clBtnFace hold an index instead of channels, so both colours are
    // resolved before any arithmetic.
    const uint32_t c1 = ColorToRGB(color1), c2 = ColorToRGB(color2);
    // The two weights add up to 255, so a channel's sum is at most 255 x 255 = 65025 and fits in
    // 16 bits. Blue and red can thus share one 32-bit product without a carry from one into the
    // other.
    const auto w = static_cast<uint32_t>(weight);
    // Red and blue in one product, green in another: each channel exactly (w x a + (255 - w)
    // x b) shr 8.
    const uint32_t rb =
        (((c1 & 0x00FF00FFu) * w + (c2 & 0x00FF00FFu) * (255 - w)) >> 8) & 0x00FF00FFu;
    const uint32_t g =
        (((c1 & 0x0000FF00u) * w + (c2 & 0x0000FF00u) * (255 - w)) >> 8) & 0x0000FF00u;
    return static_cast<TColor>(rb | g);
}

// The fraction belongs to color2: 0 gives color1, 1 gives color2, and 0.25 between channel values
// 0 and 100 gives 25. Callers must keep it within 0..1, because the result is masked to eight bits
// and not clamped: 300 would wrap to 44.
TColor blendFraction(TColor color1, TColor color2, double fraction) {
    const uint32_t c1 = ColorToRGB(color1), c2 = ColorToRGB(color2);
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
        const int64_t v = Round(b * fraction + (1 - fraction) * a);
        result |= (static_cast<uint32_t>(v) & 0xFFu) << shift;
    }
    return static_cast<TColor>(result);
}

QImage canvasPixels(TCanvas& canvas, const TRect& rect) {
    // Callers test for a null image, so an empty rectangle takes the same path as a canvas that
    // cannot be read.
    if (rect.IsEmpty())
        return QImage();
    return canvas.grab(rect);
}

TRect shownPart(TCanvas& canvas, const TRect& rect) {
    TRect clip;
    canvas.GetClipBox(clip);
    TRect shown;
    // Without any overlap the result has zero width and height at the rectangle's corner, so loops
    // over its rows or columns do not run.
    if (!IntersectRect(shown, rect, clip))
        return TRect(rect.Left, rect.Top, rect.Left, rect.Top);
    return shown;
}

} // namespace detail

namespace {

constexpr const char* CommonUnit = "VlSharedCommon";

// Packs the channels in TColor order with red in the lowest byte: 0x12, 0x34, 0x56 gives 0x563412.
// Bitmap rows store blue first, which is why callers pass bytes 2, 1, 0.
uint32_t bgr(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
           (static_cast<uint32_t>(b) << 16);
}

// Draws an ARGB picture by its alpha, on canvases whose pixels cannot be read.
void drawBlended(TCanvas& canvas, int x, int y, const QImage& argb) {
    // Target and source have the same size, so the picture is not scaled. ARGB32 keeps colours
    // unmultiplied by alpha, as the callers fill them in.
    canvas.DrawImage(Bounds(x, y, argb.width(), argb.height()),
                     argb.convertToFormat(QImage::Format_ARGB32), argb.rect());
}

} // namespace

// ---- TCalcProvider ----------------------------------------------------------------------------

double TCalcProvider::GetRatio(double a, double b) {
    // Gives a as a percentage of b: 3 and 4 give 75. b must not be 0.
    return a / b * 100;
}

bool TCalcProvider::IsRectInRect(const TRect& r1, const TRect& r2) {
    // True as soon as the rectangles overlap or merely touch; r1 need not lie within r2. Spans
    // 0..10 and 10..20 share an edge and count.
    return !(r1.Right < r2.Left || r2.Right < r1.Left || r1.Bottom < r2.Top || r2.Bottom < r1.Top);
}

// Finds the top left corner for an item of the given size. The margin counts only at an edge and
// is ignored when centring: in a span 0..20 an item 13 wide with margin 2 starts at 2 on the left,
// 5 on the right and 4 in the centre. Nothing is clamped, so an item larger than the rectangle
// sticks out.
TPoint TCalcProvider::PosInRect(int width, int height, int margin, const TRect& rect,
                                TAlignment alignment, TVerticalAlignment verticalAlignment) {
    const int cx = (rect.Right - rect.Left) / 2 + rect.Left;
    const int cy = (rect.Bottom - rect.Top) / 2 + rect.Top;
    TPoint p;
    switch (alignment) {
    case TAlignment::taLeftJustify:
        p.X = rect.Left + margin;
        break;
    case TAlignment::taRightJustify:
        p.X = rect.Right - (width + margin);
        break;
    case TAlignment::taCenter:
        p.X = cx - width / 2;
        break;
    }
    switch (verticalAlignment) {
    case TVerticalAlignment::taAlignTop:
        p.Y = rect.Top + margin;
        break;
    case TVerticalAlignment::taAlignBottom:
        p.Y = rect.Bottom - (height + margin);
        break;
    case TVerticalAlignment::taVerticalCenter:
        p.Y = cy - height / 2;
        break;
    }
    return p;
}

TRect TCalcProvider::ResizeRect(const TRect& rect, int dLeft, int dTop, int dRight, int dBottom) {
    // Each delta moves its edge in screen direction, so a positive dLeft or dTop shrinks the
    // result while a positive dRight or dBottom enlarges it.
    return TRect(rect.Left + dLeft, rect.Top + dTop, rect.Right + dRight, rect.Bottom + dBottom);
}

// ---- TGraphicsProvider ------------------------------------------------------------------------

TColor TGraphicsProvider::BlendColor(TColor color1, TColor color2, int weight) {
    // The type of the third argument picks the overload, and the two lean opposite ways: an int of
    // 255 favours color1, a double of 1.0 gives color2. Changing an argument's type therefore
    // swaps the colours' roles.
    return detail::blend(color1, color2, weight, CommonUnit);
}

TColor TGraphicsProvider::BlendColor(TColor color1, TColor color2, double ratio) {
    return detail::blendFraction(color1, color2, ratio);
}

void TGraphicsProvider::SetClippingRect(TCanvas& canvas, const TRect& rect) {
    SetClipRect(canvas, rect);
}

void TGraphicsProvider::SetClippingPolygon(TCanvas& canvas, const std::vector<TPoint>& points,
                                           int count) {
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned number; a count beyond the list uses the whole list.
    const size_t n = std::min(points.size(), static_cast<size_t>(std::max(count, 0)));
    SetClipPoly(canvas, std::vector<TPoint>(points.begin(), points.begin() + n));
}

void TGraphicsProvider::DrawBitmapFromRes(TCanvas& canvas, int x, int y, const std::string& resName,
                                          bool transparent) {
    TBitmap bitmap;
    LoadBitmapResource(bitmap, resName);
    if (transparent) {
        // In automatic mode the bitmap itself supplies the transparent colour; the free routine of
        // the same name takes it from its caller.
        bitmap.SetTransparentMode(TTransparentMode::tmAuto);
        bitmap.SetTransparent(true);
    }
    canvas.Draw(x, y, bitmap);
}

void TGraphicsProvider::DrawImageFromRes(TCanvas& canvas, int x, int y,
                                         const std::string& resName) {
    DrawBitmapFromRes(canvas, x, y, resName, true);
}

void TGraphicsProvider::DrawButton(TCanvas& canvas, const TRect& rect, bool darkFrame) {
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(clBtnFace);
    // The outermost pixel on each side is left out because the two polylines below cover it.
    canvas.FillRect(TRect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1));
    const int l = rect.Left, t = rect.Top, r = rect.Right - 1, b = rect.Bottom - 1;
    canvas.Pen().SetStyle(TPenStyle::psSolid);
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetColor(clBtnHighlight);
    canvas.Polyline({{l, b}, {l, t}, {r, t}});
    canvas.Pen().SetColor(darkFrame ? clWindowFrame : clBtnShadow);
    // A polyline does not paint its last point. The corner {r, t} left open by the light line is
    // painted as the start of this one, and ending at l - 1 makes the bottom line reach column l.
    canvas.Polyline({{r, t}, {r, b}, {l - 1, b}});
}

void TGraphicsProvider::DrawFocused(TCanvas& canvas, const TRect& rect, bool solid) {
    if (solid) {
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.Brush().SetColor(clHighlight);
        canvas.FrameRect(rect);
        return;
    }
    // Each setter returns the previous colour, which is put back after the dotted rectangle is
    // drawn. The solid branch above leaves the brush changed.
    const TColor bk = canvas.SetBkColor(clBlack);
    const TColor text = canvas.SetTextColor(clWhite);
    canvas.DrawFocusRect(rect);
    canvas.SetBkColor(bk);
    canvas.SetTextColor(text);
}

void TGraphicsProvider::DrawCheckBox(QWidget* window, TCanvas& canvas, const TRect& rect,
                                     TAlignment alignment, TVerticalAlignment verticalAlignment,
                                     bool checked, bool pressed, bool hot) {
    if (IsThemed()) {
        const TPoint p = TCalcProvider::PosInRect(13, 13, 2, rect, alignment, verticalAlignment);
        // States 1 to 3 are the unchecked box at rest, under the mouse and pressed; 5 to 7 are the
        // same for the checked box. Pressed counts only together with hot, so a pressed box
        // without the mouse over it is drawn at rest, as 1 or 5.
        int state;
        if (hot)
            state = checked ? (pressed ? 7 : 6) : (pressed ? 3 : 2);
        else
            state = checked ? 5 : 1;
        ThemeRect(window, canvas, Bounds(p.X, p.Y, 13, 13), u"Button", BP_CHECKBOX, state);
        return;
    }
    // The unthemed box is 11 pixels wide instead of 13 and shows pressed by its fill; hot has no
    // effect here.
    const TPoint p = TCalcProvider::PosInRect(11, 11, 2, rect, alignment, verticalAlignment);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(pressed ? clBtnFace : clWindow);
    canvas.Pen().SetStyle(TPenStyle::psSolid);
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetColor(clBtnShadow);
    canvas.Rectangle(Bounds(p.X, p.Y, 11, 11));
    canvas.Pen().SetColor(clWindowText);
    // The tick is one bent line drawn three times, each a pixel lower, which makes the stroke
    // three pixels tall. The lowest point is at offset 8, inside the frame at offset 10.
    if (checked)
        for (int k = 0; k < 3; ++k)
            canvas.Polyline(
                {{p.X + 2, p.Y + 4 + k}, {p.X + 4, p.Y + 6 + k}, {p.X + 9, p.Y + 1 + k}});
}

// Draws one horizontal line per row, so the colour changes from top to bottom.
void TGraphicsProvider::DrawGradient(TCanvas& canvas, const TRect& rect, TColor fromColor,
                                     TColor toColor) {
    const int h = rect.Bottom - rect.Top;
    // Leaving here also keeps the division by h below away from zero.
    if (h <= 0)
        return;
    // Each line's colour from its place in the whole rectangle; only those in view are drawn.
    const TRect shown = detail::shownPart(canvas, rect);
    for (int row = shown.Top; row < shown.Bottom; ++row) {
        // The first row has exactly fromColor, while toColor is approached but not reached: a
        // height of 4 uses the fractions 0, 0.25, 0.5 and 0.75. Only the pen's colour is set, so
        // its width and style are whatever the canvas has.
        canvas.Pen().SetColor(BlendColor(fromColor, toColor, double(row - rect.Top) / h));
        canvas.MoveTo(shown.Left, row);
        canvas.LineTo(shown.Right, row);
    }
}

// Draws one vertical line per column, so the colour changes from left to right. Otherwise it
// follows the same rules as DrawGradient.
void TGraphicsProvider::DrawVertGradient(TCanvas& canvas, const TRect& rect, TColor fromColor,
                                         TColor toColor) {
    const int w = rect.Right - rect.Left;
    if (w <= 0)
        return;
    const TRect shown = detail::shownPart(canvas, rect);
    for (int col = shown.Left; col < shown.Right; ++col) {
        canvas.Pen().SetColor(BlendColor(fromColor, toColor, double(col - rect.Left) / w));
        canvas.MoveTo(col, shown.Top);
        canvas.LineTo(col, shown.Bottom);
    }
}

namespace {

uint32_t alignFlag(TAlignment alignment) {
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

void TGraphicsProvider::DrawTextRect(TCanvas& canvas, const TRect& rect, TAlignment alignment,
                                     const std::u16string& text, TBiDiMode biDiMode) {
    // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter. Text too
    // long for the single line ends in an ellipsis.
    uint32_t flags = DT_END_ELLIPSIS | DT_NOPREFIX | DT_EXTERNALLEADING | DT_SINGLELINE |
                     DT_VCENTER | alignFlag(alignment);
    // Any mode other than left to right turns on right-to-left reading here, while
    // DrawWrappedTextRect does so only for bdRightToLeft.
    if (biDiMode != TBiDiMode::bdLeftToRight)
        flags |= DT_RTLREADING;
    // A clear brush keeps the background behind the letters. Afterwards the style is set to solid,
    // whatever it was before the call.
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    TRect r = rect;
    canvas.DrawTextW(text, r, flags);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

void TGraphicsProvider::DrawWrappedTextRect(TCanvas& canvas, const TRect& rect,
                                            TAlignment alignment,
                                            TVerticalAlignment verticalAlignment, bool wordWrap,
                                            const std::u16string& text, TBiDiMode biDiMode) {
    uint32_t flags = DT_NOPREFIX | alignFlag(alignment);
    TRect r = rect;
    if (wordWrap) {
        flags |= DT_WORDBREAK;
        // DrawTextW honours its vertical flags only for single lines, so a wrapped block is
        // measured first and its top moved by hand. The text is cut at the first NUL for
        // measuring.
        const std::u16string shown = text.substr(0, text.find(u'\0'));
        if (verticalAlignment == TVerticalAlignment::taAlignBottom) {
            TRect measure = rect;
            canvas.DrawTextW(shown, measure, flags | DT_CALCRECT);
            // With a bottom edge at 100 and a block 30 high, drawing starts at 70.
            r.Top = rect.Bottom - (measure.Bottom - measure.Top);
        } else if (verticalAlignment == TVerticalAlignment::taVerticalCenter) {
            // A block taller than the rectangle starts at its top, laid out no further than
            // what shows.
            TRect measure = rect;
            const int height = canvas.MeasureTextW(shown, measure, flags, rect.Height());
            // In a rectangle 100 high, a block of 30 starts 35 below the top.
            if (height <= rect.Height())
                r.Top = rect.Top + static_cast<int>(Round((rect.Height() - height) / 2.0));
        }
    } else {
        // On a single line DrawTextW does the vertical placing itself, so flags are enough and r
        // stays the full rectangle.
        if (verticalAlignment == TVerticalAlignment::taAlignBottom)
            flags |= DT_BOTTOM;
        else if (verticalAlignment == TVerticalAlignment::taVerticalCenter)
            flags |= DT_VCENTER;
        flags |= DT_SINGLELINE;
    }
    if (biDiMode == TBiDiMode::bdRightToLeft)
        flags |= DT_RTLREADING;
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.DrawTextW(text, r, flags);
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

// ---- TMaskProvider ----------------------------------------------------------------------------

int TMaskProvider::GetColorLevel(TColor color) {
    const COLORREF c = ColorToRGB(color);
    // The factors add up to 256, so white gives exactly 255 and the level always fits the 0..255
    // weight that MixColors demands. Green counts most; pure red gives 255 x 77 / 256, cut to 76.
    return (GetRValue(c) * 77 + GetGValue(c) * 151 + GetBValue(c) * 28) >> 8;
}

TColor TMaskProvider::MixColors(TColor color1, TColor color2, int weight) {
    return detail::blend(color1, color2, weight, CommonUnit);
}

void TMaskProvider::GetRGB(TColor color, uint8_t& r, uint8_t& g, uint8_t& b) {
    const COLORREF c = ColorToRGB(color);
    r = static_cast<uint8_t>(GetRValue(c));
    g = static_cast<uint8_t>(GetGValue(c));
    b = static_cast<uint8_t>(GetBValue(c));
}

// Draws the image through a mask of the same size: the lighter a mask pixel, the more of the image
// shows, and a black one leaves the canvas to show.
void TMaskProvider::DrawMaskedImage(TCanvas& canvas, int x, int y, TBitmap& image, TBitmap& mask) {
    if (image.Width() != mask.Width() || image.Height() != mask.Height())
        throw Exception("Image and Mask size differ");
    const int w = image.Width(), h = image.Height();
    // The row loops below count on three bytes per pixel, blue first. The conversion changes the
    // caller's own bitmaps, and they stay 24-bit after the call.
    image.SetPixelFormat(TPixelFormat::pf24bit);
    mask.SetPixelFormat(TPixelFormat::pf24bit);
    if (w == 0 || h == 0)
        return;
    const QImage under = detail::canvasPixels(canvas, Bounds(x, y, w, h));
    if (under.isNull()) {
        // No pixels to read: the mask's level becomes the picture's alpha.
        QImage argb(w, h, QImage::Format_ARGB32);
        for (int row = 0; row < h; ++row) {
            const uint8_t* ip = image.ScanLine(row);
            const uint8_t* mp = mask.ScanLine(row);
            auto* out = reinterpret_cast<QRgb*>(argb.scanLine(row));
            for (int col = 0; col < w; ++col) {
                const int level = GetColorLevel(
                    static_cast<TColor>(bgr(mp[3 * col + 2], mp[3 * col + 1], mp[3 * col])));
                out[col] = qRgba(ip[3 * col + 2], ip[3 * col + 1], ip[3 * col], level);
            }
        }
        drawBlended(canvas, x, y, argb);
        return;
    }
    TBitmap work;
    // BGR888 gives the background the same byte layout as the image and mask rows, so one index
    // serves all three.
    work.setImage(under.convertToFormat(QImage::Format_BGR888));
    for (int row = 0; row < h; ++row) {
        const uint8_t* ip = image.ScanLine(row);
        const uint8_t* mp = mask.ScanLine(row);
        uint8_t* wp = work.ScanLine(row);
        for (int col = 0; col < w; ++col) {
            const int i = 3 * col;
            // The mask's level is the image's weight: at level 128, an image value of 200 over a
            // canvas value of 100 gives (128 x 200 + 127 x 100) / 256, cut to 149.
            const int level = GetColorLevel(static_cast<TColor>(bgr(mp[i + 2], mp[i + 1], mp[i])));
            const COLORREF mixed = static_cast<COLORREF>(
                MixColors(static_cast<TColor>(bgr(ip[i + 2], ip[i + 1], ip[i])),
                          static_cast<TColor>(bgr(wp[i + 2], wp[i + 1], wp[i])), level));
            wp[i] = static_cast<uint8_t>(GetBValue(mixed));
            wp[i + 1] = static_cast<uint8_t>(GetGValue(mixed));
            wp[i + 2] = static_cast<uint8_t>(GetRValue(mixed));
        }
    }
    canvas.Draw(x, y, work);
}

// ---- TDrawProvider ----------------------------------------------------------------------------

void TDrawProvider::ApplyBitmap(TCanvas& canvas, int x, int y, const TBitmap& bitmap) {
    // Only 32-bit bitmaps carry alpha to mix with; others, and empty ones, are drawn as they are.
    if (bitmap.PixelFormat() != TPixelFormat::pf32bit || bitmap.Empty()) {
        canvas.Draw(x, y, bitmap);
        return;
    }
    const int w = bitmap.Width(), h = bitmap.Height();
    const QImage under = detail::canvasPixels(canvas, Bounds(x, y, w, h));
    if (under.isNull()) {
        drawBlended(canvas, x, y, bitmap.image());
        return;
    }
    TBitmap work;
    work.setImage(under.convertToFormat(QImage::Format_BGR888));
    for (int row = 0; row < h; ++row) {
        const uint8_t* sp = bitmap.ScanLine(row);
        uint8_t* wp = work.ScanLine(row);
        for (int col = 0; col < w; ++col) {
            const double a = sp[4 * col + 3];
            for (int ch = 0; ch < 3; ++ch) {
                const double s = sp[4 * col + ch], b = wp[3 * col + ch];
                // The source and background shares are rounded separately and then added: source
                // 200 over background 100 at alpha 128 gives 100 + 50 = 150. The free ApplyBitmap
                // mixes through MixColors and gets 149, so the two are not interchangeable to the
                // pixel.
                const int64_t v = Round(s * a / 255) + Round((1 - a / 255) * b);
                wp[3 * col + ch] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
            }
        }
    }
    canvas.Draw(x, y, work);
}

// Mixes each 32-bit pixel with the given colour by its alpha, instead of with what is on the
// canvas. The canvas is never read, so the result blends in only over a background of that colour.
void TDrawProvider::DrawBitmap(TCanvas& canvas, int x, int y, const TBitmap& bitmap, TColor color) {
    if (bitmap.PixelFormat() != TPixelFormat::pf32bit || bitmap.Empty()) {
        canvas.Draw(x, y, bitmap);
        return;
    }
    // Mixing happens in a copy, so the caller's bitmap keeps its pixels. The copy's alpha bytes
    // are left as they were.
    TBitmap copy(bitmap);
    for (int row = 0; row < copy.Height(); ++row) {
        uint8_t* p = copy.ScanLine(row);
        for (int col = 0; col < copy.Width(); ++col, p += 4) {
            const COLORREF mixed = static_cast<COLORREF>(
                TMaskProvider::MixColors(static_cast<TColor>(bgr(p[2], p[1], p[0])), color, p[3]));
            p[0] = static_cast<uint8_t>(GetBValue(mixed));
            p[1] = static_cast<uint8_t>(GetGValue(mixed));
            p[2] = static_cast<uint8_t>(GetRValue(mixed));
        }
    }
    canvas.Draw(x, y, copy);
}

void TDrawProvider::GrayscaleBitmap(TCanvas& canvas, int x, int y, TBitmap& bitmap, TColor color) {
    if (bitmap.PixelFormat() == TPixelFormat::pf32bit) {
        TBitmap copy(bitmap);
        for (int row = 0; row < copy.Height(); ++row) {
            uint8_t* p = copy.ScanLine(row);
            for (int col = 0; col < copy.Width(); ++col, p += 4) {
                // This is the plain mean of the three channels, not the weighted level of
                // GetColorLevel: 30, 60 and 200 give 96. The sum is formed as an int, so it cannot
                // overflow a byte.
                const auto grey = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
                const COLORREF mixed = static_cast<COLORREF>(TMaskProvider::MixColors(
                    static_cast<TColor>(bgr(grey, grey, grey)), color, p[3]));
                p[0] = static_cast<uint8_t>(GetBValue(mixed));
                p[1] = static_cast<uint8_t>(GetGValue(mixed));
                p[2] = static_cast<uint8_t>(GetRValue(mixed));
            }
        }
        canvas.Draw(x, y, copy);
        return;
    }
    // This branch changes the caller's own bitmap, to 24-bit grey, while the 32-bit branch above
    // works on a copy.
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    for (int row = 0; row < bitmap.Height(); ++row) {
        uint8_t* p = bitmap.ScanLine(row);
        for (int col = 0; col < bitmap.Width(); ++col, p += 3)
            p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
}

// ---- TDisplayProvider -------------------------------------------------------------------------

void TDisplayProvider::DrawFontPreview(TCanvas& canvas, const TRect& rect,
                                       const std::string& fontName) {
    // The brush and font settings made here stay on the canvas after the call.
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(clHighlight);
    canvas.Font().SetSize(8);
    canvas.Font().SetColor(clHighlightText);
    canvas.Font().SetName(fontName);
    canvas.TextRect(rect, rect.Left, rect.Top, "ab");
}

// ---- free routines ----------------------------------------------------------------------------

void DrawBitmapFromRes(TCanvas& canvas, int x, int y, const std::string& resName,
                       TColor transparentColor) {
    TBitmap bitmap;
    LoadBitmapResource(bitmap, resName);
    // The caller names the colour to leave out, so it must match the picture's background exactly.
    bitmap.SetTransparentColor(transparentColor);
    bitmap.SetTransparent(true);
    canvas.Draw(x, y, bitmap);
}

void DrawTextRect(TCanvas& canvas, const TRect& rect, TAlignment alignment,
                  const std::u16string& text, TBiDiMode biDiMode) {
    TGraphicsProvider::DrawTextRect(canvas, rect, alignment, text, biDiMode);
}

void DrawVerticalText(TCanvas& canvas, const TRect& rect, const std::string& text) {
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    TFont saved;
    // A real copy is needed, because the canvas's own font is about to be changed and must be
    // restored at the end.
    saved.Assign(canvas.Font());
    TLogFont lf = canvas.Font().logFont();
    // Angles are in tenths of a degree, so 900 turns the text by 90 degrees and it reads from
    // bottom to top.
    lf.lfEscapement = 900;
    lf.lfOrientation = 900;
    // Restricts the choice to TrueType fonts, since raster fonts may not rotate.
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    canvas.Font().setLogFont(lf);
    const uint32_t align = canvas.SetTextAlign(TA_LEFT | TA_TOP);
    // The text runs upwards, so it starts at the bottom edge; whatever passes the rectangle is cut
    // off.
    canvas.ExtTextOut(rect.Left, rect.Bottom, ETO_CLIPPED, &rect, text);
    canvas.SetTextAlign(align);
    canvas.SetFont(saved);
}

void FlipPointsVert(std::vector<TPoint>& points, const TRect& rect) {
    // Points are mirrored about the middle row: with top 10 and bottom 20 the middle is 15, and y
    // = 12 becomes 18.
    const int m = rect.Top + (rect.Bottom - rect.Top) / 2;
    for (TPoint& p : points)
        p.Y = 2 * m - p.Y;
}

void DrawPolyline(TCanvas& canvas, const std::vector<TPoint>& points, const TRect& rect,
                  bool flip) {
    // Flipping changes points in place, so it is done on a copy and the caller's list stays as it
    // was.
    std::vector<TPoint> copy = points;
    if (flip)
        FlipPointsVert(copy, rect);
    canvas.Polyline(copy);
}

void SetClipPoly(TCanvas& canvas, const std::vector<TPoint>& points) {
    const TRegion region = CreatePolygonRgn(points, WINDING);
    // The new region replaces the current clip region instead of being intersected with it, and
    // remains until it is changed again. The same holds for SetClipRect.
    canvas.SelectClipRgn(&region);
}

void SetClipRect(TCanvas& canvas, const TRect& rect) {
    const TRegion region = CreateRectRgnIndirect(rect);
    canvas.SelectClipRgn(&region);
}

// True when the points lie more than delta apart on either axis. A distance of exactly delta does
// not count: with delta 4, x values 10 and 14 give false, 10 and 15 true.
bool PointOffset(const TPoint& p1, const TPoint& p2, int delta) {
    return p1.X < p2.X - delta || p1.X > p2.X + delta || p1.Y < p2.Y - delta || p1.Y > p2.Y + delta;
}

void ApplyBitmap(TCanvas& canvas, int x, int y, const TBitmap& bitmap) {
    if (bitmap.PixelFormat() != TPixelFormat::pf32bit || bitmap.Empty()) {
        canvas.Draw(x, y, bitmap);
        return;
    }
    const int w = bitmap.Width(), h = bitmap.Height();
    // The background is read as 32-bit rows.
    const QImage under = detail::canvasPixels(canvas, Bounds(x, y, w, h));
    if (under.isNull()) {
        drawBlended(canvas, x, y, bitmap.image());
        return;
    }
    const QImage background = under.convertToFormat(QImage::Format_ARGB32);
    // The result is built in a copy of the bitmap, not of the background, so the caller's bitmap
    // is untouched and the copy keeps its alpha bytes.
    TBitmap copy(bitmap);
    for (int row = 0; row < h; ++row) {
        uint8_t* p = copy.ScanLine(row);
        const uint8_t* b = background.constScanLine(row);
        // Both rows have four bytes per pixel, so the two pointers must advance together.
        for (int col = 0; col < w; ++col, p += 4, b += 4) {
            const COLORREF mixed = static_cast<COLORREF>(
                TMaskProvider::MixColors(static_cast<TColor>(bgr(p[2], p[1], p[0])),
                                         static_cast<TColor>(bgr(b[2], b[1], b[0])), p[3]));
            p[0] = static_cast<uint8_t>(GetBValue(mixed));
            p[1] = static_cast<uint8_t>(GetGValue(mixed));
            p[2] = static_cast<uint8_t>(GetRValue(mixed));
        }
    }
    canvas.Draw(x, y, copy);
}

void Save32BitBitmap(const TBitmap& bitmap, const QString& fileName) {
    TBitmap out(bitmap.Width(), bitmap.Height(), TPixelFormat::pf32bit);
    const QImage source = bitmap.image().convertToFormat(QImage::Format_ARGB32);
    // Each row is fetched through its own bitmap's accessor, so the two need not agree in row
    // order or padding; four bytes per pixel are copied, alpha included.
    for (int row = 0; row < out.Height(); ++row)
        std::memcpy(out.ScanLine(row), source.constScanLine(row),
                    static_cast<size_t>(out.Width()) * 4);
    out.SaveToFile(fileName);
}

} // namespace grid
