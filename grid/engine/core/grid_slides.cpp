// The slides style: one block per row across the client width, each column's cell at its own
// place inside it with an optional caption, the selected slide framed.
#include "classlib/canvas/gdi.h"
#include "grid/engine/core/custom_grid_control.h"

namespace grid {

using namespace classlib;

// The header and its corner box are painted before the rows. The rows then start at the top of
// GetBodyRect(), not at the top of the client area.
void TVlCustomGridControl::PaintSlides() {
    PaintSlidesParts();
    PaintSlidesRows();
}

void TVlCustomGridControl::PaintSlidesParts() {
    // Without goHeader this pass draws nothing at all, so the corner box needs goHeader as well as
    // goIndicator.
    if (!options_.testFlag(TGridOption::goHeader))
        return;
    DrawHeaders();
    if (options_.testFlag(TGridOption::goIndicator))
        paintSafely([&] {
            prepareStylePainter();
            styleDisplay_->DrawCornerBox(TRect(0, 0, GridIndicatorWidth, headerSize_),
                                         TBoxLocation::bpAlone);
        });
}

void TVlCustomGridControl::PaintSlidesRows() {
    TCanvas& canvas = Canvas();
    const int cw = ClientWidth();
    const int ch = ClientHeight();
    const TRect body = GetBodyRect();
    const int topSpace = GetGridSpace(TGridLinePosition::lpTop);
    const int bottomSpace = GetGridSpace(TGridLinePosition::lpBottom);
    const int rows = GetRowCount();
    const int selectedRow = GetSelectedRow();
    const bool focused = Focused();
    const bool integral = IntegralHeight();
    // The member itself is the loop counter. Hidden rows count too, and it ends one past the last
    // row handled: if row 7 ends the loop, it holds 8.
    lastPaintedRow_ = topRow_;
    int y = body.Top;
    bool finished = false;
    while (!finished && lastPaintedRow_ < rows) {
        const int row = lastPaintedRow_;
        // A hidden row leaves y as it is, so the next visible slide takes its place.
        if (GetRowVisible(row)) {
            // With y = 100, one pixel of space above and below and slideSize_ = 80, the slide runs
            // from 101 to 182 and the next row starts from y = 182.
            y += topSpace;
            TRect slide(0, y, cw, y + slideSize_);
            slide.Bottom += bottomSpace;
            if (appearanceOptions_.testFlag(TAppearanceOption::ao3DGridLines)) {
                canvas.Pen().SetStyle(TPenStyle::psSolid);
                canvas.Pen().SetColor(Color());
                canvas.Polyline({TPoint(0, y - 1), TPoint(cw, y - 1)});
            }
            // Both colours are set anew for each visible row, so what a colouring handler does to
            // one slide does not carry over to the next.
            TColor slideColor = Color();
            TColor gridColor = gridLinesColor_;
            TSlideState state;
            // A slide outside the clip skips the colouring event and its cells, but y still
            // advances below; otherwise later slides would land too high.
            if (meetsClip(slide)) {
                SetClipCellRect(slide);
                // The fill follows GetSelected, which can hold for several rows, while the state
                // flags and the frame follow the single selectedRow. soHideSelection takes away
                // the fill and leaves the frame.
                if (GetSelected(row) && !slidesOptions_.testFlag(TSlideOption::soHideSelection))
                    slideColor = focused ? slideSelectionColor_ : clBtnFace;
                if (row == selectedRow) {
                    state |= TSlideStateFlag::stSelected;
                    if (slidesOptions_.testFlag(TSlideOption::soFrame))
                        state |= TSlideStateFlag::stFocused;
                }
                // The handler runs before the fill because it may change slideColor. The gridColor
                // it leaves is used for the line under the slide.
                guarded([&] { DoSlideColoring(row, slideColor, gridColor, state); });
                canvas.Brush().SetStyle(TBrushStyle::bsSolid);
                canvas.Brush().SetColor(slideColor);
                canvas.FillRect(slide);
                for (int i = 0; i < columns_->Count(); ++i) {
                    if (!(*columns_)[i]->Visible())
                        continue;
                    // With integral height, a slide that does not fit into the body gets its
                    // background but no cells, and no further row is painted. With body.Bottom =
                    // 180, a slide ending at 182 is such a one.
                    if (integral && body.Bottom < y + bottomSpace + slideSize_) {
                        finished = true;
                        continue;
                    }
                    paintSafely([&] {
                        DrawCell(i, row);
                        // The caption comes after the cell, so it lies on top where the two
                        // overlap.
                        DrawSlideCaption(i, row);
                    });
                }
                if (state.testFlag(TSlideStateFlag::stFocused)) {
                    clipTo(slide);
                    canvas.Brush().SetColor(focused ? selectionColor_ : inactiveSelectionColor_);
                    // Two nested frames make a border two pixels thick. The bottom edge is inset
                    // by one pixel more than the other sides, which keeps it clear of the grid
                    // line on the slide's last pixel row.
                    canvas.FrameRect(
                        TRect(slide.Left + 1, slide.Top + 1, slide.Right - 1, slide.Bottom - 2));
                    canvas.FrameRect(
                        TRect(slide.Left + 2, slide.Top + 2, slide.Right - 2, slide.Bottom - 3));
                }
            }
            // The sum is formed in 64 bits, so a huge slideSize_ cannot overflow int before the
            // result is bounded.
            y = BoundCoordinate(int64_t(y) + bottomSpace + slideSize_);
            if (options_.testFlag(TGridOption::goGrid)) {
                ResetClip();
                canvas.Pen().SetStyle(TPenStyle::psSolid);
                canvas.Pen().SetColor(gridColor);
                // y is already the start of the next row, so y - 1 is the last pixel row of this
                // slide: 181 in a slide from 101 to 182.
                canvas.Polyline({TPoint(0, y - 1), TPoint(cw, y - 1)});
            }
            ResetClip();
            if (y > ch)
                finished = true;
        }
        ++lastPaintedRow_;
    }
    // Whatever the slides leave free at the bottom is filled with the control's colour; with no
    // rows that is everything from the top of the body down.
    if (y < ch) {
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.Brush().SetColor(Color());
        canvas.FillRect(TRect(0, y, cw, ch));
    }
}

void TVlCustomGridControl::DrawSlideCaption(int ACol, int ARow) {
    TVlCustomColumn* column = (*columns_)[ACol];
    const std::string& caption = column->SlideCaption();
    if (caption.empty())
        return;
    TCanvas& canvas = Canvas();
    const TFont& font = column->Font();
    // The caption takes the name and size of the column's font, but not its style or colour. The
    // font has to be set before TextExtent, which measures with it.
    canvas.Font().SetName(font.Name());
    canvas.Font().SetSize(font.Size());
    canvas.Font().SetStyle(0);
    canvas.Font().SetColor(slideCaptionColor_);
    const TSize extent = canvas.TextExtent(caption);
    const TVlSlideBounds& bounds = column->SlideBounds();
    const int top = GetCellTop(ACol, ARow);
    TRect r;
    // For Left() = 40, top = 100 and a caption of 30 by 12, clLeft gives 8 to 38 across beside the
    // cell. Otherwise the caption sits above it, 42 to 72 across and 86 to 98 down.
    if (column->SlideCaptionLocation() == TSlideCaptionLocation::clLeft)
        r = TRect(bounds.Left() - extent.cx - 2, top, bounds.Left() - 2, top + bounds.Height());
    else
        r = TRect(bounds.Left() + 2, top - extent.cy - 2, bounds.Left() + 2 + extent.cx, top - 2);
    // Left-aligned on one line, as the shared text routine draws (the caption is ANSI text).
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.DrawText(caption, r,
                    DT_END_ELLIPSIS | DT_NOPREFIX | DT_EXTERNALLEADING | DT_SINGLELINE |
                        DT_VCENTER | DT_LEFT);
    // The clear brush lets the slide's colour show behind the text; it is put back to solid for
    // the drawing that follows.
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

} // namespace grid
