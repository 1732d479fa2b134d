/*
 * Supplies the drawing that the header styles share: header and footer content, sort arrow,
 * indicator cells, input row and plain boxes. DrawHeader calls the virtual DrawHeaderBackground,
 * empty here, and then DrawHeaderContent, which places glyph and caption and consults the virtual
 * AdjustTextRect, GetStyleDisplayAttributes and DrawArrow, so a style can change one step and keep
 * the rest. All drawing goes through one canvas, which must be set before any drawing call. Pen,
 * brush and font are shared state on it, so each routine sets the ones it needs before drawing.
 */
#include "grid/engine/display/style_display.h"

#include "classlib/canvas/raster_ops.h"
#include "classlib/format/errors.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/engine/columns/column.h"
#include "platform/text_codec.h"

#include <algorithm>

namespace grid {

using classlib::clBtnFace;
using classlib::clBtnHighlight;
using classlib::clBtnShadow;
using classlib::clGrayText;
using classlib::clHighlight;
using classlib::clHighlightText;
using classlib::clWindowText;
using classlib::TBrushStyle;
using classlib::TCustomControl;
using classlib::TRegion;

TStyleDisplay::TStyleDisplay(TCustomControl* owner) : Owner(owner) {}

TStyleDisplay::~TStyleDisplay() = default;

void TStyleDisplay::Assign(const TStyleDisplay&) {}

// ---- helpers ------------------------------------------------------------------------------------

TCanvas& TStyleDisplay::canvas() const {
    // Drawing without a canvas ends in an exception here and not in a null dereference further
    // down.
    if (!Canvas)
        throw classlib::Exception("The style painter has no canvas to draw on");
    return *Canvas;
}

// Inverts what is already on the canvas, so it has to come after the content it covers, and a
// second call on the same rectangle undoes the first.
void TStyleDisplay::invertRect(const TRect& rect) {
    classlib::PatBlt(canvas(), rect.Left, rect.Top, rect.Width(), rect.Height(),
                     classlib::DSTINVERT);
}

void TStyleDisplay::line(int x1, int y1, int x2, int y2, TColor color) {
    TCanvas& c = canvas();
    c.Pen().SetColor(color);
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
}

void TStyleDisplay::pixel(int x, int y, TColor color) {
    canvas().SetPixel(x, y, color);
}

void TStyleDisplay::fill(const TRect& rect, TColor color) {
    TCanvas& c = canvas();
    c.Brush().SetColor(color);
    c.FillRect(rect);
}

TColor TStyleDisplay::ownerColor() const {
    // A painter without an owner falls back to the button face colour.
    return Owner ? Owner->Color() : clBtnFace;
}

// ---- shared routines ----------------------------------------------------------------------------

int TStyleDisplay::GetHeaderMargin(TVlCustomColumn* column) {
    // There is no margin unless both the sort state and the background are drawn.
    if (!ShowSortState || !DrawBackground)
        return 0;
    return Themed && column->Header().DisplayMode() == TDisplayMode::dmTextOnly ? 11 : 2;
}

TStyleDisplayAttributes TStyleDisplay::GetStyleDisplayAttributes() {
    // With no attributes set, DrawHeaderContent draws the arrow itself and does not invert a
    // focused header.
    return {};
}

// Hook for styles that need to move the caption; DrawHeaderContent calls it just before drawing
// the text.
void TStyleDisplay::AdjustTextRect(TRect&) {}

int TStyleDisplay::GetHeaderContentWidth(TVlCustomColumn* column) {
    const TColumnHeader& header = column->Header();
    const std::string caption = platform::wideToAnsi(header.Caption());
    // A vertical caption takes up its text height across the header, so that height stands in for
    // the width. A horizontal caption 40 wide with a 16 pixel glyph needs 40 + 16 + 2 = 58 pixels.
    const int extent = header.Orientation() == THeaderOrientation::hoHorizontal
                           ? canvas().TextWidth(caption)
                           : canvas().TextHeight(caption);
    switch (header.DisplayMode()) {
    case TDisplayMode::dmImageOnly:
        return header.Glyph().Width();
    case TDisplayMode::dmTextAndImage:
        return extent + header.Glyph().Width() + 2;
    default:
        return extent;
    }
}

void TStyleDisplay::DoDrawText(TCanvas& c, const TRect& rect, bool multiLine,
                               const std::u16string& text) {
    // The two values differ only in the bit 0x20, which is set for single-line text.
    uint32_t flags = multiLine ? 0x8A04 : 0x8A24;
    if (RightToLeft)
        flags |= classlib::DT_RTLREADING;
    // The clear brush keeps the background visible behind the letters; solid is put back
    // afterwards because later fills on this canvas depend on it.
    c.Brush().SetStyle(TBrushStyle::bsClear);
    TRect r = rect;
    c.DrawTextW(text, r, flags);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
}

// Both lines lie inside the rectangle, on its last row and last column. Callers that fill first
// with grid lines on leave out that row and column.
void TStyleDisplay::DrawGrid(const TRect& rect, TColor color) {
    line(rect.Left, rect.Bottom - 1, rect.Right - 1, rect.Bottom - 1, color);
    line(rect.Right - 1, rect.Top, rect.Right - 1, rect.Bottom + 1, color);
}

// ---- headers ------------------------------------------------------------------------------------

void TStyleDisplay::DrawHeader(TVlCustomColumn* column, const TRect& rect) {
    if (DrawBackground)
        DrawHeaderBackground(column, rect);
    DrawHeaderContent(column, rect);
}

void TStyleDisplay::DrawHeaderBackground(TVlCustomColumn*, const TRect&) {}

void TStyleDisplay::DrawHeaderContent(TVlCustomColumn* column, const TRect& rect) {
    TCanvas& c = canvas();
    const TColumnHeader& header = column->Header();
    const bool horizontal = header.Orientation() == THeaderOrientation::hoHorizontal;
    const bool showText = header.DisplayMode() != TDisplayMode::dmImageOnly;
    const int width = rect.Width();
    const int height = rect.Height();
    // A sorted header keeps 31 pixels free at the right for the arrow. Only right-aligned content
    // is moved by it.
    const int sortShift = column->Sorted() ? 31 : 0;

    // The caption's extent across the header, with 2 pixels of padding. It stays 0 when only the
    // image is shown, so the same formulas place a lone glyph.
    int extent = 0;
    if (showText && horizontal)
        extent = (header.MultiLine() ? GetMultilineTextWidth(c, header.Caption())
                                     : GetTextWidth(c, header.Caption())) +
                 2;
    else if (showText)
        extent = GetTextHeight(c, header.Caption()) + 2;

    int x = rect.Left + 2;
    const TBitmap& glyph = header.Glyph();
    if (glyph.Empty() || header.DisplayMode() == TDisplayMode::dmTextOnly) {
        switch (header.Alignment()) {
        case TAlignment::taRightJustify:
            x = rect.Right - extent - sortShift;
            break;
        case TAlignment::taCenter:
            // A caption too wide to be centred starts at the left edge, so that its beginning
            // stays visible.
            x = extent < width ? rect.Left + (width - extent) / 2 : rect.Left + 2;
            break;
        default:
            x = rect.Left + 2;
            break;
        }
    } else {
        const int glyphTop = rect.Top + height / 2 - glyph.Height() / 2;
        int glyphLeft = rect.Left + 3;
        // In a header from 0 to 100, with a 16 pixel glyph and an extent of 42, the glyph starts
        // at 100 - 16 - 42 - 2 = 40 and the text at 58, ending at 100. When sorted, both move 31
        // pixels left, to 9 and 27.
        if (header.Alignment() == TAlignment::taRightJustify)
            glyphLeft = rect.Right - glyph.Width() - extent - 2 - sortShift;
        else if (header.Alignment() == TAlignment::taCenter)
            glyphLeft = rect.Left + width / 2 - (glyph.Width() + extent) / 2;
        x = glyphLeft + glyph.Width() + 2;
        ApplyBitmap(c, glyphLeft, glyphTop, glyph);
    }

    if (showText) {
        TRect textRect(x, rect.Top, rect.Right, rect.Bottom);
        AdjustTextRect(textRect);
        if (horizontal)
            DoDrawText(c, textRect, header.MultiLine(), header.Caption());
        else
            DrawVerticalText(c, textRect, platform::wideToAnsi(header.Caption()));
    }

    // This return also skips the focus inversion at the end, not just the arrow.
    if (!ShowSortState)
        return;
    const TStyleDisplayAttributes attributes = GetStyleDisplayAttributes();
    if (column->Sorted()) {
        // Continuing the sorted case with text at 27 and an extent of 42, the arrow starts at 27 +
        // 42 + 19 = 88 and ends at 96, which still fits a right edge of 100.
        const int arrowX = x + extent + 19;
        const int arrowY = rect.Top + height / 2 - 4;
        // HideArrow drops the arrow only when it would not fit; without it the arrow is drawn even
        // past the edge. A style with sdaCustomArrow gets no arrow from here.
        if ((arrowX + 8 < rect.Right || !header.HideArrow()) &&
            !attributes.testFlag(TStyleDisplayAttribute::sdaCustomArrow))
            DrawArrow(arrowX, arrowY, column->SortKind() == TSortKind::skAscending);
    }
    // Comes last so that caption and arrow are inverted along with the background. A lone column's
    // area reaches one pixel further left and up, while otherwise the last column of pixels is
    // left out.
    if (column->GetFocused() && attributes.testFlag(TStyleDisplayAttribute::sdaInvertFocus)) {
        if (column->IsAlone())
            invertRect(TRect(rect.Left - 1, rect.Top - 1, rect.Right, rect.Bottom));
        else
            invertRect(TRect(rect.Left, rect.Top, rect.Right - 1, rect.Bottom));
    }
}

void TStyleDisplay::DrawArrow(int x, int y, bool ascending) {
    TCanvas& c = canvas();
    // The themed arrow is a filled triangle 8 wide and 4 high, pointing up for ascending. It
    // returns early, so the engraved lines below are only for the unthemed look.
    if (Themed) {
        c.Brush().SetColor(clGrayText);
        c.Pen().SetColor(clGrayText);
        if (ascending)
            c.Polygon({{x, y + 4}, {x + 4, y}, {x + 8, y + 4}});
        else
            c.Polygon({{x, y}, {x + 4, y + 4}, {x + 8, y}});
        return;
    }
    // An engraved outline: shadow on the left flank and the base, light on the right flank.
    if (ascending) {
        c.Pen().SetColor(clBtnShadow);
        c.Polyline({{x + 7, y + 6},
                    {x, y + 6},
                    {x, y + 5},
                    {x + 1, y + 5},
                    {x + 1, y + 3},
                    {x + 2, y + 3},
                    {x + 2, y + 1},
                    {x + 3, y + 1},
                    {x + 3, y - 1}});
        c.Pen().SetColor(clBtnHighlight);
        c.Polyline({{x + 7, y + 5},
                    {x + 6, y + 5},
                    {x + 6, y + 3},
                    {x + 5, y + 3},
                    {x + 5, y + 1},
                    {x + 4, y + 1},
                    {x + 4, y - 1}});
    } else {
        // The same steps turned over: the base lies at y and the tip points down to y + 7.
        c.Pen().SetColor(clBtnShadow);
        c.Polyline({{x + 7, y},
                    {x, y},
                    {x, y + 1},
                    {x + 1, y + 1},
                    {x + 1, y + 3},
                    {x + 2, y + 3},
                    {x + 2, y + 5},
                    {x + 3, y + 5},
                    {x + 3, y + 7}});
        c.Pen().SetColor(clBtnHighlight);
        c.Polyline({{x + 7, y + 1},
                    {x + 6, y + 1},
                    {x + 6, y + 3},
                    {x + 5, y + 3},
                    {x + 5, y + 5},
                    {x + 4, y + 5},
                    {x + 4, y + 7}});
    }
}

// ---- footers ------------------------------------------------------------------------------------

void TStyleDisplay::DrawFooter(TVlCustomColumn* column, const TRect& rect, bool gridLines) {
    TCanvas& c = canvas();
    c.SetFont(column->Font());
    // With grid lines the fill stops one pixel short at the right and bottom, where DrawGrid puts
    // its lines.
    if (gridLines)
        fill(TRect(rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1), column->Footer().Color());
    else
        fill(rect, column->Footer().Color());
    if (gridLines)
        DrawGrid(rect, clBtnFace);
    // Content is clipped to the footer cell, and the earlier clip is put back on both the normal
    // and the exception path. A null region removes the clip if there was none before.
    const std::optional<TRegion> savedClip = c.ClipRegion();
    SetClipRect(c, rect);
    try {
        DrawFooterContent(column, rect);
    } catch (...) {
        c.SelectClipRgn(savedClip ? &*savedClip : nullptr);
        throw;
    }
    c.SelectClipRgn(savedClip ? &*savedClip : nullptr);
}

void TStyleDisplay::DrawFooterContent(TVlCustomColumn* column, const TRect& rect) {
    TCanvas& c = canvas();
    const TColumnFooter& footer = column->Footer();
    const std::u16string text = footer.DisplayText();
    const bool showText = footer.DisplayMode() != TDisplayMode::dmImageOnly;
    const int textWidth = showText ? c.TextWidth(platform::wideToAnsi(text)) : 0;
    const int width = rect.Width();
    const int height = rect.Height();
    // The same shift as in the header, so right-aligned footer text also moves aside in a sorted
    // column.
    const int sortShift = column->Sorted() ? 31 : 0;
    const TBitmap& glyph = footer.Glyph();

    int x = rect.Left + 2;
    if (glyph.Empty() || footer.DisplayMode() == TDisplayMode::dmTextOnly) {
        if (footer.Alignment() == TAlignment::taRightJustify)
            x = rect.Right - textWidth - sortShift;
        else if (footer.Alignment() == TAlignment::taCenter)
            x = rect.Left + width / 2 - textWidth / 2;
    } else {
        const int glyphTop = rect.Top + height / 2 - glyph.Height() / 2;
        int glyphLeft = rect.Left + 3;
        if (footer.Alignment() == TAlignment::taRightJustify)
            glyphLeft = rect.Right - glyph.Width() - textWidth - 2 - sortShift;
        else if (footer.Alignment() == TAlignment::taCenter)
            glyphLeft = rect.Left + width / 2 - (glyph.Width() + textWidth) / 2;
        x = glyphLeft + glyph.Width() + 2;
        ApplyBitmap(c, glyphLeft, glyphTop, glyph);
    }
    if (showText)
        DoDrawText(c, TRect(std::max(x, rect.Left), rect.Top, rect.Right, rect.Bottom), false,
                   text);
}

// ---- indicator, input row, boxes ----------------------------------------------------------------

void TStyleDisplay::DrawIndicator(const TRect& rect, int index, bool, bool) {
    const int top = rect.Top, right = rect.Right, bottom = rect.Bottom;
    // The horizontal positions start from 0 and not from rect.Left, so the indicator column is
    // expected at the canvas's left edge.
    fill(TRect(1, top + 1, right - 1, bottom), clBtnFace);
    line(0, top, 0, bottom + 1, clBtnHighlight);
    // Below the first row the top highlight stops short at both ends and the gaps get
    // face-coloured pixels, which leaves notches between neighbouring cells. The first row has an
    // unbroken top line.
    if (index > 0) {
        pixel(1, top, clBtnFace);
        pixel(right - 2, top, clBtnFace);
        line(2, top, right - 2, top, clBtnHighlight);
    } else {
        line(1, top, right - 1, top, clBtnHighlight);
    }
    pixel(1, bottom - 1, clBtnFace);
    pixel(right - 2, bottom - 1, clBtnFace);
    line(right - 1, top, right - 1, bottom, clBtnShadow);
    line(2, bottom - 1, right - 2, bottom - 1, clBtnShadow);
}

void TStyleDisplay::DrawIndicatorState(const TRect& rect, bool marker, bool invert) {
    if (marker) {
        TCanvas& c = canvas();
        // Centres a marker 6 wide and 11 high. In a 12 by 17 cell at the origin it starts at 3, 3
        // and has its tip at 8, 8.
        const int x = rect.Left + (rect.Width() - 6) / 2;
        const int y = rect.Top + (rect.Height() - 11) / 2;
        c.Pen().SetColor(clWindowText);
        c.Brush().SetColor(clWindowText);
        c.Polygon({{x, y}, {x + 5, y + 5}, {x, y + 10}});
    }
    // Inverting after the marker is drawn turns the marker's colour too, so it still stands out.
    if (invert)
        invertRect(rect);
}

void TStyleDisplay::DrawInput(TVlCustomColumn* column, const TRect& rect, bool gridLines,
                              bool inputSelected, bool focused) {
    TCanvas& c = canvas();
    const TRect textRect(rect.Left + 2, rect.Top, rect.Right - 1, rect.Bottom - 1);
    c.SetFont(column->Font());
    const bool editing = column->InputEditing();
    TColor brush = column->Color();
    TColor font = clGrayText;
    // Highlight colours apply only when the input row is selected and not being edited. A column
    // that is itself selected goes back to its normal colours, which sets it apart from the
    // highlighted ones.
    if (inputSelected && !editing) {
        font = clHighlightText;
        brush = focused ? clHighlight : clBtnFace;
        if (column->GetSelected()) {
            brush = column->Color();
            font = clGrayText;
        }
    }
    // Colour and style are set after SetFont, which would otherwise replace them with the column's
    // own.
    c.Font().SetColor(font);
    c.Font().SetStyle(0);
    c.Brush().SetColor(brush);
    // Grid lines appear here only while the input row is selected; otherwise the whole rectangle
    // is filled.
    const bool lines = gridLines && inputSelected;
    const TRect cell = lines ? TRect(rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1) : rect;
    // While editing, only the frame is drawn and the inside is left unfilled.
    if (editing)
        c.FrameRect(cell);
    else
        c.FillRect(cell);
    if (lines)
        DrawGrid(rect, clHighlight);
    const TBiDiMode reading = RightToLeft ? TBiDiMode::bdRightToLeft : TBiDiMode::bdLeftToRight;
    // An empty input shows its caption, centred whatever the column's alignment; a filled one
    // follows the column.
    if (!column->InputValue().empty())
        DrawTextRect(c, textRect, column->Alignment(), column->GetInputDrawText(), reading);
    else
        DrawTextRect(c, textRect, TAlignment::taCenter, column->InputCaption(), reading);
}

void TStyleDisplay::DrawCornerBox(const TRect& rect, TBoxLocation location) {
    // No look draws the top corner box.
    if (location == TBoxLocation::bpTop)
        return;
    fill(rect, ownerColor());
}

// Goes through the virtual corner box, so a style that overrides only DrawCornerBox changes its
// splitter as well.
void TStyleDisplay::DrawAreaSplitter(const TRect& rect) {
    DrawCornerBox(rect, TBoxLocation::bpAlone);
}

void TStyleDisplay::DrawInactiveHeader(const TRect& rect) {
    fill(rect, ownerColor());
}

} // namespace grid
