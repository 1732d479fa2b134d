// Painting: the pass common to both styles, the report style's rows and parts, the layers of one
// cell, grid lines, the focus rectangle, the row indicator and the colour and state rules.
#include "classlib/canvas/gdi.h"
#include "classlib/canvas/region.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/theme_support.h"
#include "grid/engine/core/custom_grid_control.h"

#include <vector>

namespace grid {

using namespace classlib;

namespace {

bool reportStyle(TGridStyle style) {
    return style == TGridStyle::gsReport;
}

} // namespace

// ---- clipping -----------------------------------------------------------------------------------

bool TVlCustomGridControl::meetsClip(const TRect& rect) {
    TRect box;
    Canvas().GetClipBox(box);
    return TCalcProvider::IsRectInRect(rect, box);
}

// The region selected here replaces the one in force instead of narrowing it, so calls do not
// nest: a second clipTo forgets the first, and also any ExcludeClipRect made since. Only
// paintRegion_ carries through each call.
void TVlCustomGridControl::clipTo(const TRect& rect) {
    // What is set comes on top of the region the paint was asked for, so the clip box tells
    // what can still be seen.
    TRegion region = CreateRectRgnIndirect(rect);
    if (paintRegion_)
        CombineRgn(region, region, *paintRegion_, RGN_AND);
    Canvas().SelectClipRgn(&region);
}

// During a paint this goes back to the region saved in paintRegion_. Outside one that is empty,
// and selecting null removes the clip region altogether.
void TVlCustomGridControl::ResetClip() {
    Canvas().SelectClipRgn(paintRegion_ ? &*paintRegion_ : nullptr);
}

// The clip is widened by the space reserved for grid lines, because DrawGrid puts some of them
// just outside the cell. With 1 pixel at the bottom and none elsewhere, a cell of 10,20,110,40
// gets the clip 10,20,110,41.
void TVlCustomGridControl::SetClipCellRect(const TRect& rect) {
    TRect r(rect.Left - GetGridSpace(TGridLinePosition::lpLeft),
            rect.Top - GetGridSpace(TGridLinePosition::lpTop),
            rect.Right + GetGridSpace(TGridLinePosition::lpRight),
            rect.Bottom + GetGridSpace(TGridLinePosition::lpBottom));
    // A last row that runs past the body must not paint over what lies below it.
    r.Bottom = std::min(r.Bottom, GetBodyRect().Bottom);
    clipTo(r);
}

// Has to run before drawing with styleDisplay_, because Paint leaves the style painters on the
// lasting canvas when it ends. It also sets the canvas font back to the control's, so a font
// chosen for a cell does not carry over.
void TVlCustomGridControl::prepareStylePainter() {
    styleDisplay_->Canvas = &Canvas();
    styleDisplay_->Themed = enableVisualStyles_ && IsThemed();
    Canvas().SetFont(Font());
}

// ---- the pass -----------------------------------------------------------------------------------

void TVlCustomGridControl::Paint() {
    TCanvas& canvas = Canvas();
    painting_ = true;
    cachedTopIndex_ = -1;
    // Saved before anything narrows the clip, since clipTo and ResetClip both build on it for the
    // rest of the pass.
    paintRegion_ = canvas.ClipRegion();
    guarded([&] { TVlScrollControl::Paint(); });
    guarded([&] { paintContent(); });
    // Whatever clip the content left behind is dropped here, so DoPostDraw can reach the whole
    // area the paint was asked for.
    ResetClip();
    guarded([&] { DoPostDraw(); });
    painting_ = false;
    paintRegion_.reset();
    // The paint's canvas goes with the paint: whoever draws later does so on the control's.
    TCanvas& lasting = LastingCanvas();
    for (auto& painter : styleDisplays_)
        painter->Canvas = &lasting;
    // Only displays that still point at this paint's canvas are moved; one that was given another
    // canvas keeps it.
    guarded([&] {
        for (int i = 0; i < columns_->Count(); ++i)
            if (TColumnDisplay* display = (*columns_)[i]->Display(); display->Canvas == &canvas)
                display->Canvas = &lasting;
    });
    // Comes last, when painting_ and paintRegion_ are already reset and the painters hold the
    // lasting canvas, so an error that leaves from here does not leave the control in the middle
    // of a paint.
    deliverPaintError();
}

void TVlCustomGridControl::paintContent() {
    TCanvas& canvas = Canvas();
    const int cw = ClientWidth();
    const int ch = ClientHeight();
    // Needed before any drawing: the cells and the report parts clip their scrolling columns
    // against GetScrollRect.
    setScrollRects();
    if (reportStyle(gridStyle_)) {
        PaintReport();
        ResetClip();
        const TRect body = GetBodyRect();
        // The rows and parts cover the body only, so a body of 300 pixels in a client of 500
        // leaves the strip from 300 to 500 to be filled here.
        if (body.Right < cw) {
            canvas.Brush().SetStyle(TBrushStyle::bsSolid);
            canvas.Brush().SetColor(Color());
            if (IsThemed() && headerStyle_ == THeaderStyle::hsAuto &&
                options_.testFlag(TGridOption::goHeader)) {
                canvas.FillRect(TRect(body.Right, 0, cw, ch));
                prepareStylePainter();
                styleDisplay_->DrawInactiveHeader(TRect(body.Right, 0, cw, GetHeaderRect().Bottom));
                // The header painter works on the same canvas, so the brush is set again instead
                // of relying on what it left selected.
                canvas.Brush().SetStyle(TBrushStyle::bsSolid);
                canvas.Brush().SetColor(Color());
                canvas.FillRect(TRect(body.Right, GetInputRect().Top, cw, ch));
            } else {
                canvas.FillRect(TRect(body.Right, 0, cw, ch));
            }
        }
    } else {
        PaintSlides();
        ResetClip();
        // The header strip right of the columns, over the fill the headers left there.
        if (options_.testFlag(TGridOption::goHeader) && IsThemed() &&
            headerStyle_ == THeaderStyle::hsAuto) {
            const int w = columns_->GetClientWidth();
            if (w < cw) {
                canvas.Brush().SetStyle(TBrushStyle::bsSolid);
                canvas.Brush().SetColor(Color());
                canvas.FillRect(TRect(w, 0, cw, GetHeaderRect().Bottom));
                prepareStylePainter();
                styleDisplay_->DrawInactiveHeader(TRect(w, 0, cw, GetHeaderRect().Bottom));
            }
        }
    }
    ResetClip();
    // The caption stands in for the content when no row is visible. It is drawn after the fills,
    // which would otherwise cover it.
    if (GetVisibleRows() == 0 && !Caption().empty()) {
        canvas.SetFont(Font());
        if (!Enabled())
            canvas.Font().SetColor(clGrayText);
        TGraphicsProvider::DrawTextRect(canvas, GetCaptionRect(), TAlignment::taCenter, Caption(),
                                        TBiDiMode::bdLeftToRight);
    }
}

// The parts follow the rows, so headers, input row, footers and splitters lie on top of any cell
// drawing they overlap.
void TVlCustomGridControl::PaintReport() {
    PaintReportRows();
    PaintReportParts();
}

// Works out the visible columns once, then walks down from topRow_, adding up row heights in y
// until the end of the body or client. Rows with data go to DrawCell, and the positions after them
// go to DrawEmptyCell, so the body is filled to its end.
void TVlCustomGridControl::PaintReportRows() {
    const TRect body = GetBodyRect();
    const int rows = GetRowCount();
    const int cw = ClientWidth();
    const int h = HorzScrollPosition();
    const int bottomSpace = GetGridSpace(TGridLinePosition::lpBottom);
    const bool indicator = options_.testFlag(TGridOption::goIndicator);
    const bool integral = IntegralHeight();
    // The columns in view, in position order, once for the pass.
    std::vector<int> inView;
    for (int p = 0; p < columns_->Count(); ++p) {
        TVlCustomColumn* column = columns_->PositionItem(p);
        if (!column->Visible())
            continue;
        // Whether a column is fixed depends on its position, not its index. Fixed columns ignore
        // the horizontal scroll offset, so only the others have it subtracted.
        const bool fixed = column->Position() < fixedCols_;
        if (!fixed && columns_->Clipped(column))
            continue;
        const int left = column->Left() - (fixed ? 0 : h);
        // The columns come in position order, so once one starts right of the client the later
        // ones do too, and the walk can stop.
        if (left > cw)
            break;
        if (left + column->Width() < 0)
            continue;
        // What is kept is the column index, which DrawCell and DrawEmptyCell expect, and not the
        // position p.
        inView.push_back(column->GetIndex());
    }
    // Rows above what the paint asks for (a body that starts far above the client) are passed
    // over without drawing, the empty ones below the data all at once; no row below the client
    // (a body that ends far below it) is walked.
    TRect clip;
    Canvas().GetClipBox(clip);
    const int64_t shownTop = std::max(body.Top, clip.Top);
    const int end = std::min(body.Bottom, ClientHeight());
    // Kept in 64 bits so that adding up row heights from a body top far outside the client cannot
    // overflow.
    int64_t y = body.Top;
    // Doubles as the loop counter. When the loop ends it holds the row after the last one walked.
    lastPaintedRow_ = topRow_;
    const int selectedRow = GetSelectedRow();
    while (y < end) {
        const int row = lastPaintedRow_;
        if (row < rows) {
            // A hidden row takes no height: the row number moves on while y stays.
            if (GetRowVisible(row)) {
                const int height = GetRowHeight(row);
                // With integral height, a row that would be cut off is drawn as empty instead. For
                // a body ending at 200, a row at y 185 with height 20 and 1 pixel of bottom space
                // would end at 206, so its cells stay blank.
                const bool fits = !integral || body.Bottom >= y + height + bottomSpace;
                if (y + height + bottomSpace > shownTop) {
                    for (int column : inView)
                        paintSafely([&] {
                            if (fits)
                                DrawCell(column, row);
                            else
                                DrawEmptyCell(column, row);
                        });
                    if (indicator)
                        paintSafely([&] {
                            DrawRowIndicator(row, row == selectedRow && !inputSelected_,
                                             !inputSelected_ &&
                                                 (row == selectedRow || GetSelected(row)));
                        });
                }
                y += height + bottomSpace;
            }
        } else {
            const int64_t pitch = bottomSpace + rowSize_;
            if (y + pitch <= shownTop) {
                // Jumps over whole empty rows in one step. With a pitch of 21, y at 100 and
                // shownTop at 310, skipped is 210 / 21 = 10, y becomes 310 and the row number
                // grows by 10. The condition above guarantees at least one skipped row, so the
                // loop advances, and the continue avoids counting a further row.
                const int64_t skipped = (shownTop - y) / pitch;
                y += skipped * pitch;
                lastPaintedRow_ = BoundCoordinate(lastPaintedRow_ + skipped);
                continue;
            }
            for (int column : inView)
                paintSafely([&] { DrawEmptyCell(column, row); });
            if (indicator)
                paintSafely([&] { DrawRowIndicator(row, false, false); });
            y += pitch;
        }
        ++lastPaintedRow_;
    }
    // With full row selection the focus rectangle spans all the columns, so it waits until the
    // rows are complete; cells drawn later would paint over it. Without that option DrawCell draws
    // it for the single cell.
    if (options_.testFlag(TGridOption::goSelectFullRow))
        paintSafely([&] { DrawFocusCell(); });
}

// Draws header, input and footer column by column, then the splitters, then the corner boxes over
// the indicator strip. The later steps overlap the earlier ones, so their order matters.
void TVlCustomGridControl::PaintReportParts() {
    const bool header = options_.testFlag(TGridOption::goHeader);
    const bool input = options_.testFlag(TGridOption::goInput);
    const bool footer = options_.testFlag(TGridOption::goFooter);
    const bool gridLines = options_.testFlag(TGridOption::goGrid);
    const int cw = ClientWidth();
    const int h = HorzScrollPosition();
    const TRect scroll = GetScrollRect();
    const bool focused = Focused();
    for (int p = 0; p < columns_->Count(); ++p) {
        TVlCustomColumn* column = columns_->PositionItem(p);
        if (!column->Visible())
            continue;
        const bool fixed = column->Position() < fixedCols_;
        const int offset = fixed ? 0 : h;
        if (column->Left() - offset > cw)
            break;
        // A scrolling column that lies wholly behind the fixed ones is skipped. With a fixed width
        // of 100, a column at 300 with width 80 and a scroll offset of 300 ends at 80, so nothing
        // of it shows.
        if (column->Left() < 0 ||
            (!fixed && column->Left() + column->Width() - h < columns_->FixedWidth()))
            continue;
        paintSafely([&] {
            // Keeps a scrolling column that is partly behind the fixed ones from drawing over
            // them.
            if (!fixed)
                clipTo(scroll);
            prepareStylePainter();
            if (header) {
                const TRect r = column->GetMemberRect(TColumnMemberKind::ckHeader);
                if (meetsClip(r)) {
                    // The font is set before each part, so that none depends on what the previous
                    // draw call left on the canvas.
                    Canvas().SetFont(Font());
                    styleDisplay_->DrawHeader(column, r);
                }
            }
            if (input) {
                const TRect r = column->GetMemberRect(TColumnMemberKind::ckInput);
                if (meetsClip(r)) {
                    Canvas().SetFont(Font());
                    styleDisplay_->DrawInput(column, r, gridLines, inputSelected_, focused);
                }
            }
            if (footer) {
                const TRect r = column->GetMemberRect(TColumnMemberKind::ckFooter);
                if (meetsClip(r)) {
                    Canvas().SetFont(Font());
                    styleDisplay_->DrawFooter(column, r, gridLines);
                }
            }
            ResetClip();
        });
    }
    paintSafely([&] {
        prepareStylePainter();
        const TRect inputRect = GetInputRect();
        const TRect footerRect = GetFooterRect();
        if (input)
            styleDisplay_->DrawAreaSplitter(TRect(footerRect.Left - h, inputRect.Bottom - 6,
                                                  inputRect.Right, inputRect.Bottom));
        if (footer)
            styleDisplay_->DrawAreaSplitter(
                TRect(footerRect.Left - h, footerRect.Top, footerRect.Right, footerRect.Top + 4));
        // The splitters start left of the footer by the scroll offset and can reach into the
        // indicator strip, so the boxes that cover its corners are drawn after them.
        if (options_.testFlag(TGridOption::goIndicator)) {
            if (input)
                styleDisplay_->DrawCornerBox(
                    TRect(0, inputRect.Top, GridIndicatorWidth, inputRect.Bottom),
                    TBoxLocation::bpAlone);
            if (footer)
                styleDisplay_->DrawCornerBox(
                    TRect(0, footerRect.Top, GridIndicatorWidth, footerRect.Bottom),
                    TBoxLocation::bpBottom);
            if (header)
                styleDisplay_->DrawCornerBox(TRect(0, 0, GridIndicatorWidth, headerSize_),
                                             TBoxLocation::bpAlone);
        }
    });
}

// ---- one cell -----------------------------------------------------------------------------------

void TVlCustomGridControl::DrawCell(int ACol, int ARow) {
    TVlCustomColumn* column = (*columns_)[ACol];
    if (!column->Visible())
        return;
    TRect r = GetCellRect(ACol, ARow);
    if (!meetsClip(r))
        return;
    TCanvas& canvas = Canvas();
    TColumnDisplay* display = column->Display();
    canvas.SetFont(column->Font());
    TColor cellColor = GetActualCellColor(ACol, ARow);
    TColor gridColor = gridLinesColor_;
    TCellState state;
    const bool highlighted = IsCellHighlighted(ACol, ARow);
    display->Highlighted = highlighted;
    if (highlighted) {
        state |= TCellStateFlag::csSelected;
        if (appearanceOptions_.testFlag(TAppearanceOption::aoBoldTextSelection))
            state |= TCellStateFlag::csBoldTextSelection;
    }
    if (Focused() && !appearanceOptions_.testFlag(TAppearanceOption::aoHideFocus))
        state |= TCellStateFlag::csFocused;
    guarded([&] { DoCellColoring(ACol, ARow, cellColor, gridColor, state); });
    // Applied after DoCellColoring, so it works on the colour that call leaves. With soWhite that
    // colour is replaced outright. Selected cells are left out, so the selection colour stays as
    // it is.
    if (column->Sorted() && !state.testFlag(TCellStateFlag::csSelected)) {
        if (sortedStyle_ == TSortedStyle::soDarker)
            cellColor = TGraphicsProvider::BlendColor(clBlack, cellColor, 10);
        else if (sortedStyle_ == TSortedStyle::soWhite)
            cellColor = clWhite;
    }
    const bool report = reportStyle(gridStyle_);
    const bool scrolling = report && column->Position() >= fixedCols_;
    // Only the clip is cut at the scroll area, while r keeps its full width, so the content does
    // not shift as the column slides under the fixed ones. A cell from 60 to 160 with the scroll
    // area starting at 100 is clipped to 100 to 160 but still laid out from 60.
    TRect clip = r;
    if (scrolling)
        clip.Left = std::max(clip.Left, GetScrollRect().Left);
    SetClipCellRect(clip);
    // DrawGrid places its lines from the cell's full rectangle, so it has to come before
    // ExcludeGrid works on r.
    if (report && options_.testFlag(TGridOption::goGrid))
        DrawGrid(ACol, ARow, r, gridColor);
    ExcludeGrid(r);
    const TDrawingOptions drawing = column->DrawingOptions();
    bool fill = !appearanceOptions_.testFlag(TAppearanceOption::aoDontFillCells) &&
                drawing != TDrawingOptions::doCustomOnly;
    // The fill decision is handed to this call and tested only further down, after the display has
    // been set up. With doCustomOnly or aoDontFillCells it starts out false.
    guarded([&] { DoDrawCellBackground(ACol, ARow, r, state, fill); });
    display->Handle = this;
    display->Canvas = &canvas;
    display->ClientRect = r;
    display->HighlightedTextColor = highlightedTextColor_;
    SetDisplayParams(ACol, ARow, display);
    if (gridState_.testFlag(TGridStateFlag::gtEdit) && editingCell_ == TPoint(ACol, ARow)) {
        // The editor covers this rectangle: leave it alone.
        TRect editor = r;
        column->AdjustEditRect(GetRowLevel(ARow), editor);
        // Pulled in by one pixel on each side, so the cell still paints a thin border around the
        // excluded part: 10,20,110,40 becomes 11,21,109,39.
        InflateRect(editor, -1, -1);
        canvas.ExcludeClipRect(editor);
    }
    if (fill)
        display->PaintBackground(cellColor, true);
    display->Selected = ACol == selectedColumn_ && ARow == GetSelectedRow();
    // The padding is taken off only after the background is painted, so the fill reaches the
    // cell's edges and just the content is inset.
    display->ClientRect.Left += column->Padding();
    display->ClientRect.Right -= column->Padding();
    // DrawCellData comes last in the condition because it changes the canvas font. It is not
    // called for empty cells, and the display paints only if it returns true.
    if ((drawing == TDrawingOptions::doNormal || drawing == TDrawingOptions::doCustom) &&
        !IsCellEmpty(ACol, ARow) && DrawCellData(ACol, ARow, state))
        display->Paint();
    if (appearanceOptions_.testFlag(TAppearanceOption::aoHintMarks)) {
        std::u16string hint;
        guarded([&] { hint = GetCellHint(ACol, ARow); });
        if (!hint.empty())
            display->DrawHintMark();
    }
    if (drawing != TDrawingOptions::doNormal)
        guarded([&] { DoCustomDrawCell(ACol, ARow, r, state); });
    // Drawn last, so that neither the data nor custom drawing covers the focus rectangle.
    // DrawFocusCell selects its own clip and may reset it, so nothing that relies on this cell's
    // clip can follow.
    if (!options_.testFlag(TGridOption::goSelectFullRow) && ACol == selectedColumn_ &&
        ARow == GetSelectedRow())
        DrawFocusCell();
    ResetClip();
}

// Prepares the font and its colour for the data. A disabled control uses grey text even for
// highlighted cells.
bool TVlCustomGridControl::DrawCellData(int ACol, int ARow, TCellState cellState) {
    TCanvas& canvas = Canvas();
    const TVlCustomColumn* column = (*columns_)[ACol];
    canvas.SetFont(column->Font());
    canvas.Font().SetColor(Enabled() ? GetActualCellFontColor(ACol, ARow) : clGrayText);
    if (cellState.testFlag(TCellStateFlag::csBoldTextSelection))
        canvas.Font().SetStyle(canvas.Font().Style() | fsBold);
    // False tells DrawCell not to call the display's Paint, so at this level the cell gets no
    // content of its own.
    return false;
}

// Used for positions below the data and for a data row that integral height leaves no room for. It
// draws grid and background only, and does not touch the column's display.
void TVlCustomGridControl::DrawEmptyCell(int ACol, int ARow) {
    TVlCustomColumn* column = (*columns_)[ACol];
    TRect r = GetCellRect(ACol, ARow);
    if (!meetsClip(r))
        return;
    TColor cellColor = Color();
    if (appearanceOptions_.testFlag(TAppearanceOption::aoIndicateSortedColumn) && column->Sorted())
        cellColor = TGraphicsProvider::BlendColor(clBlack, cellColor, 10);
    // In the styles that show lines for active rows only, the lines take the background colour and
    // so blend into the empty area, while the space they occupy stays the same.
    TColor gridColor = gridLinesStyle_ == TGridLinesStyle::lsActiveRows ||
                               gridLinesStyle_ == TGridLinesStyle::lsActiveHorzOnly
                           ? cellColor
                           : gridLinesColor_;
    const TCellState state = TCellStateFlag::csEmpty;
    TRect clip = r;
    if (reportStyle(gridStyle_) && column->Position() >= fixedCols_)
        clip.Left = std::max(clip.Left, GetScrollRect().Left);
    SetClipCellRect(clip);
    guarded([&] { DoCellColoring(ACol, ARow, cellColor, gridColor, state); });
    if (options_.testFlag(TGridOption::goGrid))
        DrawGrid(ACol, ARow, r, gridColor);
    ExcludeGrid(r);
    bool fill = true;
    guarded([&] { DoDrawCellBackground(ACol, ARow, r, state, fill); });
    if (fill) {
        TCanvas& canvas = Canvas();
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.Brush().SetColor(cellColor);
        canvas.FillRect(r);
    }
    ResetClip();
}

// Each side is drawn only if GetGridSpace reserves room for it. For a rectangle of 10,20,110,40
// the bottom line is at y 40 and the top one at y 19, both outside the cell, so they rely on the
// clip widened by SetClipCellRect. The left line at x 10 and the right one at x 109 lie inside.
void TVlCustomGridControl::DrawGrid(int ACol, int ARow, const TRect& rect, TColor color) {
    TCanvas& canvas = Canvas();
    canvas.Pen().SetStyle(TPenStyle::psSolid);
    canvas.Pen().SetWidth(1);
    const bool framed = gridLinesStyle_ == TGridLinesStyle::lsFramed;
    const int rows = GetRowCount();
    auto line = [&canvas](TColor c, int x1, int y1, int x2, int y2) {
        canvas.Pen().SetColor(c);
        canvas.Polyline({TPoint(x1, y1), TPoint(x2, y2)});
    };
    // The framed style turns black only along the outer edge of the data: below the last row here,
    // and right of the last column further down, where empty rows keep the normal colour.
    if (GetGridSpace(TGridLinePosition::lpBottom) > 0)
        line(framed && ARow == rows - 1 ? clBlack : color, rect.Left, rect.Bottom, rect.Right + 1,
             rect.Bottom);
    if (GetGridSpace(TGridLinePosition::lpTop) > 0)
        line(clBtnHighlight, rect.Left, rect.Top - 1, rect.Right + 1, rect.Top - 1);
    if (GetGridSpace(TGridLinePosition::lpLeft) > 0)
        line(clBtnHighlight, rect.Left, rect.Top - 1, rect.Left, rect.Bottom + 1);
    if (GetGridSpace(TGridLinePosition::lpRight) > 0) {
        const bool rightMost = (*columns_)[ACol]->GetLocation() == TColumnLocation::clRightSide ||
                               (*columns_)[ACol]->GetLocation() == TColumnLocation::clAlone;
        line(framed && rightMost && ARow < rows ? clBlack : color, rect.Right - 1, rect.Top - 1,
             rect.Right - 1, rect.Bottom + 1);
    }
}

// Serves both selection modes: the whole row once the rows are painted, or one cell from within
// DrawCell. It draws nothing if the selected column or row is out of range or the row lies above
// topRow_.
void TVlCustomGridControl::DrawFocusCell() {
    const int row = GetSelectedRow();
    const int rows = GetRowCount();
    if (selectedColumn_ < 0 || selectedColumn_ >= columns_->Count() || row < 0 || row >= rows ||
        row < topRow_)
        return;
    const int left = GetGridSpace(TGridLinePosition::lpLeft);
    const int right = GetGridSpace(TGridLinePosition::lpRight);
    const TRect body = GetBodyRect();
    TRect r;
    TRect clip;
    if (options_.testFlag(TGridOption::goSelectFullRow)) {
        const int h = HorzScrollPosition();
        const int top = GetRowTop(row);
        const int end = body.Left + columns_->GetClientWidth() - h;
        // The rectangle covers the full width of the columns, including what is scrolled out. With
        // the body at 12, columns 400 wide, a scroll offset of 30 and no side spaces it runs from
        // -18 to 382, and the clip starting at 12 keeps it off the area left of the body.
        r = TRect(body.Left - h - left, top, end - right, top + GetRowHeight(row));
        clip = r;
        clip.Left = body.Left;
    } else {
        r = GetCellRect(selectedColumn_, row);
        clip = r;
        if (reportStyle(gridStyle_) && (*columns_)[selectedColumn_]->Position() >= fixedCols_)
            clip.Left = std::max(clip.Left, GetScrollRect().Left);
        r.Left += left;
        r.Right -= right;
        clip.Left += left;
        clip.Right -= right;
    }
    if (inputSelected_ || rows == 0 || !Focused() || !TCalcProvider::IsRectInRect(r, body) ||
        appearanceOptions_.testFlag(TAppearanceOption::aoHideFocus))
        return;
    if (options_.testFlag(TGridOption::goSelectFullRow))
        clipTo(clip);
    else
        SetClipCellRect(clip);
    TGraphicsProvider::DrawFocused(
        Canvas(), r, appearanceOptions_.testFlag(TAppearanceOption::aoAlphaBlendedSelection));
    ResetClip();
}

void TVlCustomGridControl::DrawRowIndicator(int ARow, bool isCurrent, bool isSelected) {
    const int top = GetRowTop(ARow);
    // Positions past the data have no row height of their own, so the default row size is used.
    const int height = ARow < GetRowCount() ? GetRowHeight(ARow) : rowSize_;
    const TRect r(0, top - GetGridSpace(TGridLinePosition::lpTop), GridIndicatorWidth,
                  top + height + GetGridSpace(TGridLinePosition::lpBottom));
    if (!meetsClip(r))
        return;
    prepareStylePainter();
    styleDisplay_->DrawIndicator(r, ARow, isCurrent, isSelected);
    styleDisplay_->DrawIndicatorState(r, isCurrent, isSelected);
}

void TVlCustomGridControl::DrawHeaders() {
    TCanvas& canvas = Canvas();
    const int cw = ClientWidth();
    int x = GetBodyRect().Left - HorzScrollPosition();
    for (int p = 0; p < columns_->Count() && x < cw; ++p) {
        TVlCustomColumn* column = columns_->PositionItem(p);
        if (!column->Visible())
            continue;
        // Added before the off-screen test, so columns scrolled out to the left still count and x
        // ends at the right edge of the last column walked. With the body at 0, a scroll offset of
        // 50 and widths of 100 and 120, x ends at 170 and the fill below starts there.
        x += column->Width();
        if (column->GetAbsoluteLeft() + column->Width() <= 0)
            continue;
        const TRect r = column->GetMemberRect(TColumnMemberKind::ckHeader);
        if (!meetsClip(r))
            continue;
        paintSafely([&] {
            prepareStylePainter();
            styleDisplay_->DrawHeader(column, r);
        });
    }
    if (x < cw) {
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.Brush().SetColor(Color());
        canvas.FillRect(TRect(x, 0, cw, headerSize_));
    }
}

// ---- colours and states -------------------------------------------------------------------------

TColor TVlCustomGridControl::GetActualCellColor(int ACol, int ARow) {
    TColor color = GetCellColor(ACol, ARow);
    if (appearanceOptions_.testFlag(TAppearanceOption::aoIndicateSortedColumn) &&
        (*columns_)[ACol]->Sorted())
        color = TGraphicsProvider::BlendColor(clBlack, color, 10);
    if (!IsCellHighlighted(ACol, ARow))
        return color;
    if (!Focused())
        return inactiveSelectionColor_;
    if (appearanceOptions_.testFlag(TAppearanceOption::aoAlphaBlendedSelection))
        return TGraphicsProvider::BlendColor(color, clHighlight, 0.25);
    return selectionColor_;
}

// The highlighted text colour needs focus as well: without it the cell has the inactive selection
// colour, and the text keeps the column's own.
TColor TVlCustomGridControl::GetActualCellFontColor(int ACol, int ARow) {
    if (IsCellHighlighted(ACol, ARow) && Focused())
        return highlightedTextColor_;
    return (*columns_)[ACol]->Font().Color();
}

bool TVlCustomGridControl::IsCellHighlighted(int ACol, int ARow) {
    if (!reportStyle(gridStyle_) &&
        !appearanceOptions_.testFlag(TAppearanceOption::aoHighlightSlideCells))
        return false;
    if (inputSelected_)
        return false;
    if ((*columns_)[ACol]->Options().testFlag(TColumnOption::coDontHighlight))
        return false;
    if (!Focused() && appearanceOptions_.testFlag(TAppearanceOption::aoHideSelection))
        return false;
    const bool selectedCell = ACol == selectedColumn_ && ARow == GetSelectedRow();
    const bool edited =
        gridState_.testFlag(TGridStateFlag::gtEdit) && editingCell_ == TPoint(ACol, ARow);
    // In full row mode each cell of a selected row is highlighted, except that the selected cell
    // drops out while it is being edited or when aoIndicateSelectedCell sets it apart. With row 5
    // and column 2 selected and that option on, cell 1,5 is highlighted and cell 2,5 is not.
    if (options_.testFlag(TGridOption::goSelectFullRow)) {
        if (!GetSelected(ARow))
            return false;
        return !selectedCell ||
               (!appearanceOptions_.testFlag(TAppearanceOption::aoIndicateSelectedCell) && !edited);
    }
    return selectedCell && !edited;
}

// Builds the state flags by the same rules as DrawCell, so a change to the flags there has to be
// made here too. The colours are worked out only for the DoCellColoring call and then dropped. The
// canvas font is left set to the column's.
TCellState TVlCustomGridControl::GetCellState(int ACol, int ARow) {
    TCanvas& canvas = Canvas();
    canvas.SetFont((*columns_)[ACol]->Font());
    TColor cellColor = GetActualCellColor(ACol, ARow);
    TColor gridColor = gridLinesColor_;
    TCellState state;
    if (IsCellHighlighted(ACol, ARow)) {
        state |= TCellStateFlag::csSelected;
        if (appearanceOptions_.testFlag(TAppearanceOption::aoBoldTextSelection))
            state |= TCellStateFlag::csBoldTextSelection;
    }
    if (Focused() && !appearanceOptions_.testFlag(TAppearanceOption::aoHideFocus))
        state |= TCellStateFlag::csFocused;
    DoCellColoring(ACol, ARow, cellColor, gridColor, state);
    return state;
}

} // namespace grid
