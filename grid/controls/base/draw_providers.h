#pragma once
// Geometric and drawing services shared by the grid, its cell painters, the editors and the
// drop-down popups, grouped as class methods of five classes that are never instantiated
// (rectangles, colours and drawing, masks, alpha pictures, font preview), and free routines
// beside them. Pixel work goes through bitmap rows; canvases whose pixels cannot be read (a
// control's canvas while it paints) get the nearest drawing the painter can do.
#include "classlib/controls/alignment.h"
#include "classlib/graphics/bitmap.h"
#include "grid/controls/base/common.h"

#include <QWidget>
#include <string>
#include <vector>

namespace grid {

using classlib::TAlignment;
using classlib::TBiDiMode;
using classlib::TBitmap;

class TCalcProvider {
public:
    TCalcProvider() = delete;
    // A / B x 100.
    static double GetRatio(double a, double b);
    // Overlapping or touching.
    static bool IsRectInRect(const TRect& r1, const TRect& r2);
    // Top-left corner of a width x height box placed in `rect`; the margin applies to the
    // aligned edges, not to centring.
    static TPoint PosInRect(int width, int height, int margin, const TRect& rect,
                            TAlignment alignment, TVerticalAlignment verticalAlignment);
    static TRect ResizeRect(const TRect& rect, int dLeft, int dTop, int dRight, int dBottom);
};

class TGraphicsProvider {
public:
    TGraphicsProvider() = delete;
    // Per channel (weight x c1 + (255 - weight) x c2) shr 8, system colours resolved; a weight
    // outside 0..255 raises EAssertionFailed.
    static TColor BlendColor(TColor color1, TColor color2, int weight);
    // Per channel Round(ratio x c2 + (1 - ratio) x c1), halves to even, low 8 bits.
    static TColor BlendColor(TColor color1, TColor color2, double ratio);
    static void SetClippingRect(TCanvas& canvas, const TRect& rect);
    // A polygon clip through the first `count` points (never more than there are), winding.
    static void SetClippingPolygon(TCanvas& canvas, const std::vector<TPoint>& points, int count);
    // A bitmap of the program's resources at (x, y); transparent with its bottom-left pixel's
    // colour when asked. EResNotFound for a name the program lacks.
    static void DrawBitmapFromRes(TCanvas& canvas, int x, int y, const std::string& resName,
                                  bool transparent);
    static void DrawImageFromRes(TCanvas& canvas, int x, int y, const std::string& resName);
    // A face of clBtnFace in a one-pixel 3-D frame (dark: the window-frame colour below right).
    static void DrawButton(TCanvas& canvas, const TRect& rect, bool darkFrame);
    // Solid: a highlight-coloured frame; otherwise the dotted focus rectangle.
    static void DrawFocused(TCanvas& canvas, const TRect& rect, bool solid);
    // A check box placed in `rect` (margin 2): the visual-style part when styles are in force,
    // else the classic box and tick.
    static void DrawCheckBox(QWidget* window, TCanvas& canvas, const TRect& rect,
                             TAlignment alignment, TVerticalAlignment verticalAlignment,
                             bool checked, bool pressed, bool hot);
    // One line per row, from fromColor at the top.
    static void DrawGradient(TCanvas& canvas, const TRect& rect, TColor fromColor, TColor toColor);
    // One line per column, from fromColor at the left.
    static void DrawVertGradient(TCanvas& canvas, const TRect& rect, TColor fromColor,
                                 TColor toColor);
    // One line, vertically centred, ellipsis at the end, "&" drawn as it is.
    static void DrawTextRect(TCanvas& canvas, const TRect& rect, TAlignment alignment,
                             const std::u16string& text, TBiDiMode biDiMode);
    // Text that may wrap at words, placed by the vertical alignment.
    static void DrawWrappedTextRect(TCanvas& canvas, const TRect& rect, TAlignment alignment,
                                    TVerticalAlignment verticalAlignment, bool wordWrap,
                                    const std::u16string& text, TBiDiMode biDiMode);
};

class TMaskProvider {
public:
    TMaskProvider() = delete;
    // Brightness 0..255: (R x 77 + G x 151 + B x 28) shr 8.
    static int GetColorLevel(TColor color);
    // The integer blend of BlendColor, weight on color1.
    static TColor MixColors(TColor color1, TColor color2, int weight);
    static void GetRGB(TColor color, uint8_t& r, uint8_t& g, uint8_t& b);
    // Draws `image` over the canvas through a grey-level mask: white shows the image, black the
    // background. Both bitmaps become 24-bit. Exception "Image and Mask size differ".
    static void DrawMaskedImage(TCanvas& canvas, int x, int y, TBitmap& image, TBitmap& mask);
};

class TDrawProvider {
public:
    TDrawProvider() = delete;
    // A 32-bit bitmap blended over the canvas by its alpha (rounded arithmetic); others drawn.
    static void ApplyBitmap(TCanvas& canvas, int x, int y, const TBitmap& bitmap);
    // A 32-bit bitmap composed over a solid colour by its alpha; others drawn.
    static void DrawBitmap(TCanvas& canvas, int x, int y, const TBitmap& bitmap, TColor color);
    // 32-bit: drawn greyed over a solid colour, the bitmap unchanged. Otherwise the bitmap itself
    // becomes 24-bit grey and nothing is drawn.
    static void GrayscaleBitmap(TCanvas& canvas, int x, int y, TBitmap& bitmap, TColor color);
};

class TDisplayProvider {
public:
    TDisplayProvider() = delete;
    // "ab" in the named font, 8 points, highlight colours.
    static void DrawFontPreview(TCanvas& canvas, const TRect& rect, const std::string& fontName);
};

// ---- free routines ------------------------------------------------------------------------------
// A bitmap resource made transparent with the given colour.
void DrawBitmapFromRes(TCanvas& canvas, int x, int y, const std::string& resName,
                       TColor transparentColor);
// As TGraphicsProvider::DrawTextRect.
void DrawTextRect(TCanvas& canvas, const TRect& rect, TAlignment alignment,
                  const std::u16string& text, TBiDiMode biDiMode);
// Text turned 90 degrees counter-clockwise, reading upwards from the rectangle's bottom-left
// corner, clipped to the rectangle.
void DrawVerticalText(TCanvas& canvas, const TRect& rect, const std::string& text);
// The polyline through the points, mirrored about the rectangle's middle row when asked.
void DrawPolyline(TCanvas& canvas, const std::vector<TPoint>& points, const TRect& rect, bool flip);
void FlipPointsVert(std::vector<TPoint>& points, const TRect& rect);
void SetClipPoly(TCanvas& canvas, const std::vector<TPoint>& points);
void SetClipRect(TCanvas& canvas, const TRect& rect);
// Whether p1 lies outside the square of half-side delta around p2 (the drag threshold).
bool PointOffset(const TPoint& p1, const TPoint& p2, int delta);
// A 32-bit bitmap blended over the canvas by its alpha (the integer MixColors arithmetic);
// others drawn as they are.
void ApplyBitmap(TCanvas& canvas, int x, int y, const TBitmap& bitmap);
// A 32-bit copy of the bitmap's pixels, saved as a file (written whole or not at all).
void Save32BitBitmap(const TBitmap& bitmap, const QString& fileName);

namespace detail {
// The integer blend with its assertion; `where` names the routine's unit and line.
TColor blend(TColor color1, TColor color2, int weight, const char* where);
TColor blendFraction(TColor color1, TColor color2, double fraction);
// The canvas pixels under the rectangle, or a null image when the canvas holds none.
QImage canvasPixels(TCanvas& canvas, const TRect& rect);
// The part of the rectangle the canvas shows (inside its clipping); empty when none. A drawing
// that walks its rectangle line by line or pixel by pixel walks this part: a header a million
// pixels high costs what is in view.
TRect shownPart(TCanvas& canvas, const TRect& rect);
} // namespace detail

} // namespace grid
