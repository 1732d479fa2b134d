/*
 * Draws column headers, row indicators, corner boxes and area splitters in one of seven looks,
 * with one painter class for each. CreateStyleDisplay chooses the class from the header style and
 * gives the caller ownership. A header background usually goes through a frame routine, which may
 * read the column's focus, hover, sorting or place in the row to choose colours and edges.
 * Rectangles exclude their right and bottom edges and lines leave out their end point, so the last
 * pixel is at r - 1 and b - 1, and a line meant to include the left column ends at l - 1.
 */
#include "grid/engine/display/header_styles.h"

#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/shared_draw.h"
#include "grid/controls/base/theme_support.h"
#include "grid/engine/columns/column.h"

namespace grid {

using classlib::clBtnFace;
using classlib::clBtnHighlight;
using classlib::clBtnShadow;
using classlib::clGrayText;
using classlib::clWhite;
using classlib::clWindowFrame;

namespace {

// Red sits in the lowest byte and blue in the third, so rgb(0xA5, 0xAC, 0xB5) gives 0xB5ACA5.
// Values must stay within 0 to 255, or they spill into the next colour.
constexpr TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// One visual-style part of the owner's header theme; false when there is nothing to draw with.
bool drawHeaderTheme(classlib::HTHEME theme, TCanvas& canvas, int part, int state,
                     const TRect& rect) {
    // The drawing function may be absent from the theme library, so it is tested along with the
    // theme handle. The result tells callers whether they still have to draw their plain look.
    const TThemeLibrary& library = ThemeLibrary();
    if (!theme || !library.DrawThemeBackground)
        return false;
    library.DrawThemeBackground(theme, canvas, part, state, rect, nullptr);
    return true;
}

} // namespace

// ---- hsAuto -------------------------------------------------------------------------------------

TStyleDisplayAttributes TDefaultStyleDisplay::GetStyleDisplayAttributes() {
    // Themed headers answer to the pointer with a hot state, while the plain look has no hover
    // drawing and marks focus by inversion.
    return Themed ? TStyleDisplayAttributes(TStyleDisplayAttribute::sdaHoverEnabled)
                  : TStyleDisplayAttributes(TStyleDisplayAttribute::sdaInvertFocus);
}

void TDefaultStyleDisplay::DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect) {
    if (Themed && HeaderTheme)
        DrawThemedFrameBox(column, rect);
    else
        DrawDefaultFrameBox(column, rect);
}

void TDefaultStyleDisplay::DrawThemedFrameBox(TVlCustomColumn* column, const TRect& rect) {
    int state = classlib::HIS_NORMAL;
    // Focus is tested first, so a focused header under the pointer looks pressed, not hot.
    if (column->GetFocused())
        state = classlib::HIS_PRESSED;
    else if (column->GetHover())
        state = classlib::HIS_HOT;
    drawHeaderTheme(HeaderTheme, canvas(), classlib::HP_HEADERITEM, state, rect);
}

void TDefaultStyleDisplay::DrawDefaultFrameBox(TVlCustomColumn* column, const TRect& rect) {
    const TColor face = column->Header().Color();
    const int l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    // Fills only the inside; the one-pixel edges are drawn separately below.
    fill(TRect(l + 1, t + 1, r - 1, b - 1), face);
    const TColumnLocation location = column->GetLocation();
    // A single header is a closed raised button. The bottom line is drawn last and ends at l - 1,
    // so the shadow takes both bottom corners.
    if (location == TColumnLocation::clAlone) {
        line(l, b - 1, l, t, clBtnHighlight);
        line(l, t, r - 1, t, clBtnHighlight);
        line(r - 1, t, r - 1, b - 1, clBtnShadow);
        line(r - 1, b - 1, l - 1, b - 1, clBtnShadow);
        return;
    }
    // Raised buttons side by side, notched where they meet.
    line(l, t, r, t, clBtnHighlight);
    // Only the leftmost header has a full left edge. With t 0 and b 20, the others have highlight
    // on rows 2 to 17 and face colour on rows 1 and 18, which makes the notch.
    if (location == TColumnLocation::clLeftSide) {
        line(l, t + 1, l, b - 1, clBtnHighlight);
    } else {
        line(l, t + 2, l, b - 2, clBtnHighlight);
        pixel(l, t + 1, face);
        pixel(l, b - 2, face);
    }
    line(l, b - 1, r, b - 1, clBtnShadow);
    // The same rule mirrored: only the rightmost header closes its right edge, and it takes over
    // the top right pixel from the highlight line.
    if (location == TColumnLocation::clRightSide) {
        line(r - 1, t, r - 1, b - 1, clBtnShadow);
    } else {
        line(r - 1, t + 2, r - 1, b - 2, clBtnShadow);
        pixel(r - 1, t + 1, face);
        pixel(r - 1, b - 2, face);
    }
}

void TDefaultStyleDisplay::DrawIndicator(const TRect& rect, int index, bool isCurrent,
                                         bool isSelected) {
    TStyleDisplay::DrawIndicator(rect, index, isCurrent, isSelected);
}

void TDefaultStyleDisplay::DrawCornerBox(const TRect& rect, TBoxLocation location) {
    TCanvas& c = canvas();
    const int t = rect.Top, r = rect.Right, b = rect.Bottom;
    switch (location) {
    case TBoxLocation::bpAlone:
        // The theme is tried first, and the plain button is drawn only when the theme painted
        // nothing.
        if (!(Themed &&
              drawHeaderTheme(HeaderTheme, c, classlib::HP_HEADERITEM, classlib::HIS_NORMAL, rect)))
            TGraphicsProvider::DrawButton(c, rect, false);
        break;
    case TBoxLocation::bpBottom:
        // The footer's indicator cell: raised, its light edge one row down.
        fill(TRect(1, t + 1, r - 1, b), clBtnFace);
        // The left edge is at a fixed x of 0, so this case expects a box that starts at the left
        // of the canvas.
        line(0, t, 0, b, clBtnHighlight);
        pixel(1, t + 1, clBtnFace);
        pixel(r - 2, t + 1, clBtnFace);
        line(2, t + 1, r - 2, t + 1, clBtnHighlight);
        // The fill starts at t + 1, so row t is put together by hand. With r = 12, columns 1 and
        // 10 get the face colour here, and columns 2 to 9 get the shadow line below.
        pixel(1, t, clBtnFace);
        pixel(r - 2, t, clBtnFace);
        c.Pen().SetColor(clBtnShadow);
        c.MoveTo(r - 1, t);
        c.LineTo(r - 1, b - 1);
        c.LineTo(rect.Left - 1, b - 1);
        line(2, t, r - 2, t, clBtnShadow);
        break;
    // Nothing is drawn for the top box, so whatever was painted there before stays visible.
    case TBoxLocation::bpTop:
        break;
    }
}

void TDefaultStyleDisplay::DrawInactiveHeader(const TRect& rect) {
    // The base look runs only when the theme could not draw, so one of the two is used and never
    // both.
    if (Themed && drawHeaderTheme(HeaderTheme, canvas(), 2, classlib::HIS_NORMAL, rect))
        return;
    TStyleDisplay::DrawInactiveHeader(rect);
}

// ---- hsFlatBorders ------------------------------------------------------------------------------

namespace {

// A grey line down the right edge and along the bottom.
void flatEdges(TCanvas& c, const TRect& rect) {
    // The stroke goes down and then left, ending one pixel past the left edge so that the first
    // column is included. Top and left stay open, as neighbouring cells supply those lines.
    c.Pen().SetColor(clGrayText);
    c.MoveTo(rect.Right - 1, rect.Top);
    c.LineTo(rect.Right - 1, rect.Bottom - 1);
    c.LineTo(rect.Left - 1, rect.Bottom - 1);
}

} // namespace

void TFlatStyleDisplay::DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect) {
    // Skips the test for themes that the default style makes, so this look is the same with and
    // without them.
    DrawDefaultFrameBox(column, rect);
}

void TFlatStyleDisplay::DrawDefaultFrameBox(TVlCustomColumn* column, const TRect& rect) {
    fill(rect, column->Header().Color());
    flatEdges(canvas(), rect);
}

void TFlatStyleDisplay::DrawIndicator(const TRect& rect, int, bool, bool) {
    // The row index and the current and selected states are ignored, so these cells look alike on
    // every row.
    fill(rect, clBtnFace);
    flatEdges(canvas(), rect);
}

void TFlatStyleDisplay::DrawCornerBox(const TRect& rect, TBoxLocation location) {
    if (location == TBoxLocation::bpTop)
        return;
    fill(rect, clBtnFace);
    flatEdges(canvas(), rect);
}

void TFlatStyleDisplay::DrawAreaSplitter(const TRect& rect) {
    fill(rect, clBtnFace);
}

// ---- hsLightGradient and hsSchemeGradient -------------------------------------------------------

TColor TLightGradientStyleDisplay::gradientStart() const {
    return clWhite;
}

TColor TLightGradientStyleDisplay::gradientEnd() const {
    return SchemeColor(TColorSchemeElement::seHeaderGradientEnd);
}

void TLightGradientStyleDisplay::AdjustTextRect(TRect& rect) {
    // Only the left edge moves, so the text area gets 2 pixels narrower.
    rect.Left += 2;
}

void TLightGradientStyleDisplay::DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect) {
    DrawFrameBox(column, rect);
}

void TLightGradientStyleDisplay::DrawFrameBox(TVlCustomColumn* column, const TRect& rect) {
    TCanvas& c = canvas();
    // Focus swaps the two ends of the gradient, which makes the header look pressed in.
    if (column->GetFocused())
        DrawVertGradient(c, rect, gradientEnd(), gradientStart());
    else
        DrawVertGradient(c, rect, gradientStart(), gradientEnd());
    const TColor border = SchemeColor(TColorSchemeElement::seBorder);
    const TColumnLocation location = column->GetLocation();
    // Between two headers there is only a short divider: with Top 0 and Bottom 20 it covers rows 2
    // to 16. The last header, or a single one, gets the full border instead.
    if (location == TColumnLocation::clLeftSide || location == TColumnLocation::clMiddle)
        line(rect.Right - 1, rect.Top + 2, rect.Right - 1, rect.Bottom - 3,
             SchemeColor(TColorSchemeElement::seHeaderDivider));
    else
        line(rect.Right - 1, rect.Top, rect.Right - 1, rect.Bottom - 1, border);
    line(rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom - 1, border);
}

void TLightGradientStyleDisplay::DrawCornerBox(const TRect& rect, TBoxLocation location) {
    if (location == TBoxLocation::bpTop)
        return;
    TCanvas& c = canvas();
    DrawVertGradient(c, rect, gradientStart(), gradientEnd());
    c.Pen().SetColor(SchemeColor(TColorSchemeElement::seBorder));
    c.MoveTo(rect.Right - 1, rect.Top);
    c.LineTo(rect.Right - 1, rect.Bottom - 1);
    c.LineTo(rect.Left - 1, rect.Bottom - 1);
}

void TLightGradientStyleDisplay::DrawIndicator(const TRect& rect, int, bool, bool) {
    // Any location other than bpTop would give the same picture; bpTop would draw nothing.
    DrawCornerBox(rect, TBoxLocation::bpAlone);
}

void TLightGradientStyleDisplay::DrawAreaSplitter(const TRect& rect) {
    // Both gradient styles fill their splitters with the header colour of the scheme.
    fill(rect, SchemeColor(TColorSchemeElement::seHeaderGradientEnd));
}

TColor TSchemeGradientStyleDisplay::gradientStart() const {
    return SchemeColor(TColorSchemeElement::seGridHeaderGradientStart);
}

TColor TSchemeGradientStyleDisplay::gradientEnd() const {
    return SchemeColor(TColorSchemeElement::seGridHeaderGradientEnd);
}

// x and y are the top left corner of a mark 9 wide and 5 high. At (10, 5) the ascending one has
// its tip at (14, 5) and its base on row 9.
void TSchemeGradientStyleDisplay::DrawArrow(int x, int y, bool ascending) {
    TCanvas& c = canvas();
    c.Pen().SetColor(classlib::clBlack);
    c.Brush().SetColor(rgb(0xA5, 0xAC, 0xB5));
    if (ascending)
        c.Polygon({{x, y + 4}, {x + 4, y}, {x + 8, y + 4}});
    else
        c.Polygon({{x, y}, {x + 4, y + 4}, {x + 8, y}});
}

// ---- hsOldStyle ---------------------------------------------------------------------------------

TStyleDisplayAttributes TOldStyleDisplay::GetStyleDisplayAttributes() {
    return TStyleDisplayAttribute::sdaInvertFocus;
}

void TOldStyleDisplay::DrawFrameBox(const TRect& rect) {
    const int l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    // Uses the standard button colour and not the column's header colour, because headers, corners
    // and indicators all share this routine.
    fill(TRect(l + 1, t + 1, r - 1, b - 1), clBtnFace);
    line(l, b - 1, l, t, clBtnHighlight);
    line(l, t, r - 1, t, clBtnHighlight);
    line(r - 1, t, r - 1, b - 1, clWindowFrame);
    // Drawn last and carried to l - 1, so the dark edge takes both bottom corners from the
    // highlight.
    line(r - 1, b - 1, l - 1, b - 1, clWindowFrame);
}

void TOldStyleDisplay::DrawHeaderBackground(TVlCustomColumn*, const TRect& rect) {
    // The column is not consulted, so focus, sorting and position leave this background unchanged.
    DrawFrameBox(rect);
}

void TOldStyleDisplay::DrawCornerBox(const TRect& rect, TBoxLocation location) {
    if (location == TBoxLocation::bpTop)
        return;
    DrawFrameBox(rect);
}

void TOldStyleDisplay::DrawIndicator(const TRect& rect, int, bool, bool) {
    DrawFrameBox(rect);
}

// ---- hsSoftShadow -------------------------------------------------------------------------------

TStyleDisplayAttributes TSoftShadowStyleDisplay::GetStyleDisplayAttributes() {
    return TStyleDisplayAttribute::sdaInvertFocus;
}

void TSoftShadowStyleDisplay::AdjustTextRect(TRect& rect) {
    // Keeps the text off the three rows that drawShadowRows paints; the two numbers must change
    // together.
    rect.Bottom -= 3;
}

void TSoftShadowStyleDisplay::drawShadowRows(const TRect& rect) {
    // One blend weight for each row from the top down: with Bottom 30, rows 27, 28 and 29 get 50,
    // 100 and 150.
    const int weights[] = {50, 100, 150};
    for (int i = 0; i < 3; ++i) {
        const int y = rect.Bottom - 3 + i;
        line(rect.Left, y, rect.Right, y, BlendColor(clBtnShadow, clBtnFace, weights[i]));
    }
}

void TSoftShadowStyleDisplay::DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect) {
    DrawFrameBox(column, rect);
}

void TSoftShadowStyleDisplay::DrawFrameBox(TVlCustomColumn* column, const TRect& rect) {
    const int l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    // Stops 3 rows short of the bottom, where the shadow goes.
    fill(TRect(l, t, r, b - 3), column->Header().Color());
    const TColumnLocation location = column->GetLocation();
    // Outer edges run the full height of the face and inner ones are cut short, so neighbours seem
    // to join. With t 0 and b 30, a full left edge covers rows 0 to 26 and a short one rows 2 to
    // 25.
    if (location == TColumnLocation::clAlone || location == TColumnLocation::clLeftSide)
        line(l, t, l, b - 3, clBtnHighlight);
    else
        line(l, t + 2, l, b - 4, clBtnHighlight);
    if (location == TColumnLocation::clAlone || location == TColumnLocation::clRightSide)
        line(r - 1, t, r - 1, b - 1, clBtnShadow);
    else
        line(r - 1, t + 2, r - 1, b - 4, clBtnShadow);
    // Must come last: the full right edge runs down into the shadow rows, which then cover that
    // part of it.
    drawShadowRows(rect);
}

void TSoftShadowStyleDisplay::DrawCornerBox(const TRect& rect, TBoxLocation location) {
    if (location == TBoxLocation::bpTop)
        return;
    fill(TRect(rect.Left, rect.Top, rect.Right, rect.Bottom - 3), clBtnFace);
    line(rect.Right - 1, rect.Top, rect.Right - 1, rect.Bottom - 1, clBtnShadow);
    drawShadowRows(rect);
}

void TSoftShadowStyleDisplay::DrawAreaSplitter(const TRect& rect) {
    TGraphicsProvider::DrawButton(canvas(), rect, false);
}

void TSoftShadowStyleDisplay::DrawIndicator(const TRect& rect, int index, bool isCurrent,
                                            bool isSelected) {
    TStyleDisplay::DrawIndicator(rect, index, isCurrent, isSelected);
}

// ---- hsTopBand ----------------------------------------------------------------------------------

TStyleDisplayAttributes TTopBandStyleDisplay::GetStyleDisplayAttributes() {
    // Goes with DrawFrameBox, which paints the sort arrow itself as part of the band.
    return TStyleDisplayAttribute::sdaCustomArrow;
}

void TTopBandStyleDisplay::AdjustTextRect(TRect& rect) {
    rect.Left += 2;
}

// The mark is 7 wide and 4 high with its tip at x + 3. DrawFrameBox passes the header's middle
// minus 3, so a header from 0 to 100 gets x 47 and a tip at 50. Being white, it shows only against
// the coloured band.
void TTopBandStyleDisplay::DrawArrow(int x, int y, bool ascending) {
    TCanvas& c = canvas();
    c.Pen().SetColor(clWhite);
    c.Brush().SetColor(clWhite);
    if (ascending)
        c.Polygon({{x + 3, y}, {x + 6, y + 3}, {x, y + 3}});
    else
        c.Polygon({{x, y}, {x + 3, y + 3}, {x + 6, y}});
}

void TTopBandStyleDisplay::DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect) {
    DrawFrameBox(column, rect);
}

void TTopBandStyleDisplay::DrawFrameBox(TVlCustomColumn* column, const TRect& rect) {
    const int l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
    line(l, t, l, b, clWhite);
    line(r - 1, t, r - 1, b, clBtnFace);
    // An unsorted header is plain grey with no band or arrow, so it is finished here.
    if (!column->Sorted()) {
        fill(TRect(l + 1, t, r - 1, b), rgb(240, 240, 240));
        return;
    }
    // The band is 6 rows high and fades to white, so it meets the white fill below without an
    // edge. The arrow needs 4 of those rows and is drawn after both fills, or they would cover it.
    // A sort kind other than skAscending points it down.
    DrawVertGradient(canvas(), TRect(l + 1, t, r - 1, t + 6), rgb(175, 220, 240), clWhite);
    fill(TRect(l + 1, t + 6, r - 1, b), clWhite);
    // Headers stand at the top of the grid; the band's arrow sits at the header's top.
    DrawArrow(l + rect.Width() / 2 - 3, t, column->SortKind() == TSortKind::skAscending);
}

void TTopBandStyleDisplay::DrawIndicator(const TRect& rect, int, bool, bool) {
    // Same edges and grey as an unsorted header, so the indicator column blends in with the header
    // row.
    line(rect.Left, rect.Top, rect.Left, rect.Bottom, clWhite);
    line(rect.Right - 1, rect.Top, rect.Right - 1, rect.Bottom, clBtnFace);
    fill(TRect(rect.Left + 1, rect.Top, rect.Right - 1, rect.Bottom), rgb(240, 240, 240));
}

void TTopBandStyleDisplay::DrawCornerBox(const TRect& rect, TBoxLocation location) {
    TStyleDisplay::DrawCornerBox(rect, location);
}

void TTopBandStyleDisplay::DrawAreaSplitter(const TRect& rect) {
    TStyleDisplay::DrawAreaSplitter(rect);
}

// ---- the painter of a style ---------------------------------------------------------------------

std::unique_ptr<TStyleDisplay> CreateStyleDisplay(THeaderStyle style,
                                                  classlib::TCustomControl* owner) {
    switch (style) {
    case THeaderStyle::hsFlatBorders:
        return std::make_unique<TFlatStyleDisplay>(owner);
    case THeaderStyle::hsLightGradient:
        return std::make_unique<TLightGradientStyleDisplay>(owner);
    case THeaderStyle::hsSchemeGradient:
        return std::make_unique<TSchemeGradientStyleDisplay>(owner);
    case THeaderStyle::hsOldStyle:
        return std::make_unique<TOldStyleDisplay>(owner);
    case THeaderStyle::hsSoftShadow:
        return std::make_unique<TSoftShadowStyleDisplay>(owner);
    case THeaderStyle::hsTopBand:
        return std::make_unique<TTopBandStyleDisplay>(owner);
    // Takes hsAuto and any value without a case, so the caller gets a painter for every style. A
    // new style without its own case would quietly get the default look.
    default:
        return std::make_unique<TDefaultStyleDisplay>(owner);
    }
}

} // namespace grid
