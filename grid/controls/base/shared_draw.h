#pragma once
// Free drawing routines the library's painters share: colour arithmetic, a small palette that
// follows the visual-style switch, gradient, glass, shine and fade fills, single-line text,
// alpha-blended, greyed and embossed bitmaps, the parent's background behind a control, and the
// pixel accessors of 24-bit and 32-bit bitmap rows.
#include "grid/controls/base/draw_providers.h"

#include <cstdint>
#include <string>

namespace grid {

// Palette entries (GetColor).
enum class TColorElement {
    ceMenuHighlight,
    ceTaskPaneHeadFromColor,
    ceTaskPaneHeadToColor,
    ceToolBtnBorder,
    ceToolBtnFromColor,
    ceToolBtnToColor,
    ceToolBtnHFromColor,
    ceToolBtnHToColor,
    ceToolBtnDFromColor,
    ceToolBtnDToColor,
    ceToolbarFromColor,
    ceToolbarToColor,
    ceFlatTabBorder,
};

// Single-line text flags: end ellipsis, external leading, single line, vertically centred.
constexpr uint32_t LineTextFlags = 0x8224;

// ---- colour arithmetic ------------------------------------------------------------------------
// Per channel (weight x c1 + (255 - weight) x c2) shr 8, system colours resolved: 255 gives
// almost color1, 0 almost color2. A weight outside 0..255 raises EAssertionFailed.
TColor BlendColor(TColor color1, TColor color2, int weight);
// Per channel Round(c2 x fraction + (1 - fraction) x c1), halves to even, low 8 bits: 0 gives
// color1, 1 gives color2; values outside 0..1 extrapolate.
TColor BlendColor(TColor color1, TColor color2, double fraction);
uint8_t MixBytes(uint8_t a, uint8_t b, uint8_t weight);
// Amount added to each channel (negative darkens), clamped.
TColor Lighten(TColor color, int amount);
// The palette entry, from the visual-style or the classic palette; clNone for no entry.
TColor GetColor(TColorElement element);

// ---- fills (right and bottom edges exclusive) --------------------------------------------------
// Column by column from color1 towards color2 (which the last column does not reach).
void DrawHorzGradient(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2);
// Row by row.
void DrawVertGradient(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2);
// color1 at the centre column, moving away from color2 towards both edges.
void DrawHorzReflectGrad(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2);
// A vertical gradient whose upper half shines whitish.
void DrawGlossToolbar(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2);
// A vertical gradient under a white glass band of `glassHeight` rows.
void DrawVertGlass(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2,
                   int glassHeight);
// The glass band, and a shine that is whitest at the centre column.
void DrawVertShine(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2,
                   int shineHeight);
// Whitens the top of what the canvas holds: at most 22 rows, fading out.
void DrawVertFade(TCanvas& canvas, const TRect& rect);

// ---- text (brush clear while drawing, solid afterwards) ----------------------------------------
void DrawText(TCanvas& canvas, const TRect& rect, TAlignment alignment, const std::u16string& text,
              bool noPrefix);
// Left-aligned, "&" as it is; right-to-left reading for bdRightToLeft only.
void DrawTextRect(TCanvas& canvas, const TRect& rect, const std::u16string& text,
                  TBiDiMode biDiMode);
// "&" underlines the next character.
void DrawPrefixText(TCanvas& canvas, const TRect& rect, const std::u16string& text);
// Engraved: highlight one pixel down and right, shadow on top. The font colour is left at the
// shadow colour.
void DrawDisabledText(TCanvas& canvas, const TRect& rect, const std::string& text,
                      TAlignment alignment, bool noPrefix);

// ---- bitmaps ----------------------------------------------------------------------------------
// A 32-bit bitmap composed over a solid colour by its alpha; others drawn as they are.
void DrawBitmap(TCanvas& canvas, int x, int y, const TBitmap& bitmap, TColor color);
// A bitmap resource, transparent with its bottom-left pixel's colour when asked. EResNotFound
// for a name the program lacks.
void DrawBitmapRes(TCanvas& canvas, int x, int y, const std::string& resourceName,
                   bool transparent);
// Paints the parent's background under the control into the canvas, so the control looks
// transparent. Nothing without a parent or before the parent's window exists.
void DrawTransparent(QWidget* control, TCanvas& canvas);
// 4-bit bitmaps become embossed; 24-bit and 32-bit ones grey; others stay.
void GrayscaleBitmap(TBitmap& bitmap);
// The embossed image of a disabled control: the black of the picture as a shadow with a
// highlight one pixel down and right, on the button face.
void GrayscaleSimpleBitmap(TBitmap& bitmap);

// ---- pixel accessors (each moves the cursor past the pixel) ------------------------------------
void GrayscaleValues24(uint8_t*& cursor);
void GrayscaleValues32(uint8_t*& cursor);
void PutColorValues24(uint8_t*& cursor, uint8_t r, uint8_t g, uint8_t b);
void PutColorValues32(uint8_t*& cursor, uint8_t r, uint8_t g, uint8_t b);
void SetColorValues24(uint8_t*& cursor, uint8_t& r, uint8_t& g, uint8_t& b);
void SetColorValues32(uint8_t*& cursor, uint8_t& r, uint8_t& g, uint8_t& b);
void SetColorValues32(uint8_t*& cursor, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a);

} // namespace grid
