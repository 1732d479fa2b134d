// Where things are: the areas of the client, rows, slides and cells in both styles, how many rows
// fit, and how the two scroll bars map onto rows and pixels. Walks start at the top row and stop
// at the body's edges, so their cost follows what is in view, not the number of rows.
#include "grid/engine/core/custom_grid_control.h"

#include "classlib/canvas/gdi.h"

#include <algorithm>
#include <cstdint>

namespace grid {

using namespace classlib;

namespace {

bool isReport(TGridStyle style) {
    return style == TGridStyle::gsReport;
}

// Keeps the bar updates from running into themselves: a bar that comes or goes resizes the
// client, which updates the bars again.
class BarUpdateScope {
public:
    // outer_ reads the flag before the body sets it, so only the scope that finds it clear counts
    // as the outer one. A nested update still does its own work on the bar; it just leaves the
    // flag, and any pending resize, to the outer scope.
    explicit BarUpdateScope(bool& flag) : flag_(flag), outer_(!flag) { flag_ = true; }
    ~BarUpdateScope() {
        if (outer_)
            flag_ = false;
    }
    bool outer() const { return outer_; }

private:
    bool& flag_;
    bool outer_;
};

} // namespace

// ---- grid-line spaces ---------------------------------------------------------------------------

int TVlCustomGridControl::GetGridSpace(TGridLinePosition position) const {
    return gridSpace_[static_cast<size_t>(position)];
}

void TVlCustomGridControl::RecalculateGridSpace() {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (options_.testFlag(TGridOption::goGrid)) {
        const bool threeD = appearanceOptions_.testFlag(TAppearanceOption::ao3DGridLines);
        if (gridLinesStyle_ != TGridLinesStyle::lsHorizontalOnly &&
            gridLinesStyle_ != TGridLinesStyle::lsActiveHorzOnly) {
            right = 1;
            left = threeD ? 1 : 0;
        }
        if (gridLinesStyle_ != TGridLinesStyle::lsVerticalOnly) {
            bottom = 1;
            top = threeD ? 1 : 0;
        }
    }
    gridSpace_ = {left, top, right, bottom, top + bottom};
}

// Only the sides are taken in; top and bottom stay, since row heights do not include the line
// spaces.
void TVlCustomGridControl::ExcludeGrid(TRect& rect) const {
    rect.Left += GetGridSpace(TGridLinePosition::lpLeft);
    rect.Right -= GetGridSpace(TGridLinePosition::lpRight);
}

// ---- areas --------------------------------------------------------------------------------------

TRect TVlCustomGridControl::GetHeaderRect() const {
    const int i = options_.testFlag(TGridOption::goIndicator) ? GridIndicatorWidth : 0;
    return TRect(i, 0, columns_->GetClientWidth() + i - HorzScrollPosition(), headerSize_);
}

TRect TVlCustomGridControl::GetInputRect() const {
    const int i = options_.testFlag(TGridOption::goIndicator) ? GridIndicatorWidth : 0;
    const int top = options_.testFlag(TGridOption::goHeader) ? headerSize_ : 0;
    // GetBodyRect adds this same height to its top. The two sums must change together, or rows and
    // input row overlap.
    return TRect(i, top, columns_->GetClientWidth() + i - HorzScrollPosition(),
                 top + inputSize_ + 6 + GetGridSpace(TGridLinePosition::lpBottom));
}

// In report style the body is what header, input row, indicator and footer leave over. With a
// header of 20, an input size of 18 and a bottom space of 1, the top is 20 + 18 + 6 + 1 = 45. The
// slide style gives up room for the header alone. In a very low client the bottom can lie above
// the top; GetVisibleCount then counts no row.
TRect TVlCustomGridControl::GetBodyRect() const {
    int top = options_.testFlag(TGridOption::goHeader) ? headerSize_ : 0;
    if (!isReport(gridStyle_))
        return TRect(0, top, ClientWidth(), ClientHeight());
    const int i = options_.testFlag(TGridOption::goIndicator) ? GridIndicatorWidth : 0;
    if (options_.testFlag(TGridOption::goInput))
        top += inputSize_ + 6 + GetGridSpace(TGridLinePosition::lpBottom);
    const int right =
        std::min(columns_->GetClientWidth() + i - HorzScrollPosition(), ClientWidth());
    const int bottom =
        options_.testFlag(TGridOption::goFooter)
            ? ClientHeight() - footerSize_ - 4 - GetGridSpace(TGridLinePosition::lpBottom)
            : ClientHeight();
    return TRect(i, top, right, bottom);
}

TRect TVlCustomGridControl::GetFooterRect() const {
    if (!isReport(gridStyle_))
        return TRect(0, 0, 0, 0);
    const int i = options_.testFlag(TGridOption::goIndicator) ? GridIndicatorWidth : 0;
    // The top is the same sum as the body's bottom in report style, so the last row ends where the
    // footer begins.
    return TRect(i, ClientHeight() - footerSize_ - 4 - GetGridSpace(TGridLinePosition::lpBottom),
                 columns_->GetClientWidth() + i - HorzScrollPosition(), ClientHeight());
}

TRect TVlCustomGridControl::GetIndicatorRect() const {
    return TRect(0, 0, GridIndicatorWidth, ClientHeight());
}

TRect TVlCustomGridControl::GetScrollRect() const {
    const int i = options_.testFlag(TGridOption::goIndicator) ? GridIndicatorWidth : 0;
    return TRect(columns_->FixedWidth() + i, 0, ClientWidth(), ClientHeight());
}

TRect TVlCustomGridControl::GetCaptionRect() {
    const TRect body = GetBodyRect();
    const int h = HorzScrollPosition();
    const int top = body.Top + 4;
    return TRect(body.Left - h, top, ClientWidth() - h, top + Canvas().TextHeightW(Caption()));
}

TRect TVlCustomGridControl::GetFixedColumnsRect() const {
    const TRect body = GetBodyRect();
    const int i = options_.testFlag(TGridOption::goIndicator) ? GridIndicatorWidth : 0;
    return TRect(i, body.Top, i + columns_->FixedWidth(), body.Bottom);
}

// ---- rows, slides and cells ---------------------------------------------------------------------

int TVlCustomGridControl::cellHeight(int row, int rowCount) {
    // Rows past the data are answered before GetRowVisible and GetRowHeight are asked about an
    // index that has no row. A hidden row gives 0, which GetRowTop takes to mean no height and no
    // line space either.
    if (row >= rowCount)
        return rowSize_;
    return GetRowVisible(row) ? GetRowHeight(row) : 0;
}

int TVlCustomGridControl::GetActualRowHeight(int index) {
    return isReport(gridStyle_) ? GetRowHeight(index) : slideSize_;
}

// Adds up heights from the top row down to the index. With a body top of 20, 3D lines, rows 18
// high and top row 5, row 8 lies at 21 + 3 * 20 = 81, or at 61 if one row between is hidden. A row
// above the top row gets the position of the top row, so the result does not tell that it is
// scrolled off.
int TVlCustomGridControl::GetRowTop(int index) {
    const int start = GetBodyRect().Top + GetGridSpace(TGridLinePosition::lpTop);
    if (index <= topRow_)
        return start;
    int from = topRow_;
    int64_t y = start;
    // While painting, rows are asked for from the top down: go on from the last one.
    if (painting_ && cachedTopIndex_ >= topRow_ && cachedTopIndex_ <= index) {
        // The kept position already includes the body's top and the line space, so the walk
        // continues from it without adding them again. It is used only when it lies between the
        // top row and the index, as the walk cannot go back up.
        from = cachedTopIndex_;
        y = cachedTop_;
    }
    const int rows = GetRowCount();
    const int pitch = GetGridSpace(TGridLinePosition::lpTopBottom);
    // Rows past the data have the default height: counted at once. So have rows below the
    // client area, where nothing is drawn: a row far down costs no more than one in view (a
    // file read in cell by cell refreshes each cell it fills).
    const int dataEnd = std::clamp(rows, from, index);
    const int64_t below = ClientHeight();
    int i = from;
    for (; i < dataEnd && y <= below; ++i) {
        const int h = cellHeight(i, rows);
        if (h > 0)
            y += h + pitch;
    }
    // The walk left i at the first row not yet counted, so the rest is a single product, made in
    // 64 bits because a far index times a height can exceed an int. Beyond the client edge this is
    // an estimate that takes hidden and odd-sized rows at the default height. A default height of
    // 0 adds no line space, as in the walk.
    if (rowSize_ > 0)
        y += int64_t(index - i) * (rowSize_ + pitch);
    const int top = BoundCoordinate(y);
    if (painting_) {
        cachedTopIndex_ = index;
        cachedTop_ = top;
    }
    return top;
}

// Unlike GetRowTop, the result leaves out the top line space; GetSlideRect adds it itself. Slides
// share one height, so a visible slide adds a fixed pitch and a hidden one nothing.
int TVlCustomGridControl::GetSlideTop(int index) {
    int64_t y = GetBodyRect().Top;
    const int rows = GetRowCount();
    const int pitch = slideSize_ + GetGridSpace(TGridLinePosition::lpTopBottom);
    // std::clamp needs its lower bound not to exceed the upper one, so an index above the top row
    // is raised to it. Such a slide then gets the body's top.
    const int dataEnd = std::clamp(rows, topRow_, std::max(index, topRow_));
    // As for rows: below the client area the slides count without a look at each.
    const int64_t below = ClientHeight();
    int i = topRow_;
    for (; i < dataEnd && y <= below; ++i)
        if (GetRowVisible(i))
            y += pitch;
    y += int64_t(std::max(index - i, 0)) * pitch;
    return BoundCoordinate(y);
}

int TVlCustomGridControl::GetCellTop(int ACol, int ARow) {
    if (isReport(gridStyle_))
        return GetRowTop(ARow);
    return GetSlideTop(ARow) + (*columns_)[ACol]->SlideBounds().Top();
}

// The rectangle starts at 0 and so takes in the indicator, and its bottom includes the line under
// the row, which GetCellRect leaves out.
TRect TVlCustomGridControl::GetRowRect(int index) {
    const int top = GetRowTop(index);
    const int height = index < GetRowCount() ? GetRowHeight(index) : rowSize_;
    return TRect(0, top, GetBodyRect().Right,
                 top + height + GetGridSpace(TGridLinePosition::lpBottom));
}

TRect TVlCustomGridControl::GetSlideRect(int index) {
    const int top = GetSlideTop(index) + GetGridSpace(TGridLinePosition::lpTop);
    return TRect(0, top, ClientWidth(), top + slideSize_);
}

TVlCustomColumn* TVlCustomGridControl::positionedColumn(int ACol) const {
    TVlCustomColumn* column = (*columns_)[ACol];
    const int position = column->Position();
    // A position outside the column list falls back to the column itself instead of indexing the
    // list with it.
    if (position >= 0 && position < columns_->Count())
        return columns_->PositionItem(position);
    return column;
}

TRect TVlCustomGridControl::GetCellRect(int ACol, int ARow) {
    if (!isReport(gridStyle_)) {
        const TVlSlideBounds& bounds = (*columns_)[ACol]->SlideBounds();
        const int top = BoundCoordinate(int64_t(bounds.Top()) + GetSlideTop(ARow));
        return TRect(bounds.Left(), top, bounds.Left() + bounds.Width(), top + bounds.Height());
    }
    const TVlCustomColumn* column = positionedColumn(ACol);
    const int top = GetRowTop(ARow);
    int left = column->Left();
    // Fixed columns keep their place; the others move with the bar. A scrolling column with Left
    // 200 shows at 150 when the bar stands at 50.
    if (column->Position() >= fixedCols_)
        left -= HorzScrollPosition();
    const int height = ARow < GetRowCount() ? GetRowHeight(ARow) : rowSize_;
    return TRect(left, top, left + column->Width(), top + height);
}

TRect TVlCustomGridControl::GetInputCellRect(int ACol) {
    const TVlCustomColumn* column = (*columns_)[ACol];
    const int top = GetInputRect().Top;
    const int left = column->Left() - HorzScrollPosition();
    return TRect(left, top, left + column->Width(), top + inputSize_);
}

// ---- visible rows -------------------------------------------------------------------------------

int TVlCustomGridControl::GetVisibleCount(bool allowAbove) {
    const TRect body = GetBodyRect();
    const int available = body.Bottom - body.Top;
    const int pitch = GetGridSpace(TGridLinePosition::lpTopBottom);
    const int rows = GetRowCount();
    int64_t used = 0;
    int count = 0;
    // Counts rows that fit whole. With 100 pixels, rows of 30 and a pitch of 1, three rows use 93
    // and the fourth would need 124, so the answer is 3.
    for (int i = topRow_; i < rows; ++i) {
        if (!GetRowVisible(i))
            continue;
        const int64_t need = int64_t(GetActualRowHeight(i)) + pitch;
        if (used + need > available)
            return count;
        used += need;
        ++count;
    }
    if (!allowAbove)
        return count;
    // Reached only when the data ends before the body is full: rows above the top row fill the
    // rest, which tells how many would fit if the view were moved up. The minimum keeps the walk
    // inside the data when the top row lies past the last row.
    for (int i = std::min(topRow_, rows) - 1; i >= 0; --i) {
        if (!GetRowVisible(i))
            continue;
        const int64_t need = int64_t(GetActualRowHeight(i)) + pitch;
        if (used + need > available)
            break;
        used += need;
        ++count;
    }
    return count;
}

int TVlCustomGridControl::GetLastRowInView(int count) {
    if (count <= 0)
        return topRow_;
    const int rows = GetRowCount();
    int row = topRow_;
    int passed = 0;
    // Steps over count - 1 visible rows, hidden ones not counting, and stops at the last data row
    // at the latest. With top row 5, no hidden rows and a count of 3, it ends at row 7.
    while (passed < count - 1 && row < rows - 1) {
        if (GetRowVisible(row))
            ++passed;
        ++row;
    }
    return row;
}

// The lower index counts and the higher does not: 3 and 7, in either order, cover rows 3 to 6.
// Both ends are first cut to the data, so an index outside it does no harm to the count.
int TVlCustomGridControl::GetRowsInRange(int index1, int index2) {
    const int from = std::max(std::min(index1, index2), 0);
    const int to = std::min(std::max(index1, index2), GetRowCount());
    if (EveryRowVisible())
        return std::max(to - from, 0);
    int count = 0;
    for (int i = from; i < to; ++i)
        if (GetRowVisible(i))
            ++count;
    return count;
}

bool TVlCustomGridControl::IsRowInView(int index) {
    return index >= topRow_ && index < topRow_ + GetVisibleCount(false);
}

// Gives the start index back unchanged when no visible row follows, so a caller that needs
// certainty must check that row itself. GetLastVisible does the same in the other direction.
int TVlCustomGridControl::GetFirstVisible(int from) {
    const int rows = GetRowCount();
    for (int i = std::max(from, 0); i < rows; ++i)
        if (GetRowVisible(i))
            return i;
    return from;
}

int TVlCustomGridControl::GetLastVisible(int from) {
    for (int i = std::min(from, GetRowCount() - 1); i >= 0; --i)
        if (GetRowVisible(i))
            return i;
    return from;
}

// ---- scroll bars --------------------------------------------------------------------------------

int TVlCustomGridControl::GetHorzMax() {
    const int i = options_.testFlag(TGridOption::goIndicator) ? GridIndicatorWidth : 0;
    const int w = columns_->GetClientWidth();
    // The largest scroll distance in pixels: columns 800 wide with an indicator of 12 in a client
    // of 600 leave 212.
    return ClientWidth() - i >= w ? 0 : BoundCoordinate(int64_t(w) + i - ClientWidth());
}

// The vertical bar counts visible rows, not pixels and not row indexes.
int TVlCustomGridControl::GetVertMax() {
    if (GetRowCount() == 0 || columns_->Count() == 0)
        return 0;
    return GetVisibleRows();
}

void TVlCustomGridControl::UpdateHorzScrollBar() {
    bool outer;
    {
        BarUpdateScope scope(updatingBars_);
        outer = scope.outer();
        updateHorzBar();
    }
    // The inner block has ended the scope by now, so the flag is clear again and bar updates made
    // by Resize count as outer ones. Only the outermost update gets here with outer set, which
    // keeps nested updates from each starting a resize.
    if (outer && resizePending_)
        Resize();
}

void TVlCustomGridControl::updateHorzBar() {
    TVlScrollBar* bar = HorzScrollBar();
    if (!isReport(gridStyle_)) {
        bar->SetVisible(false);
    } else {
        const int max = columns_->GetClientWidth() +
                        (options_.testFlag(TGridOption::goIndicator) ? GridIndicatorWidth : 0);
        bar->SetMax(max);
        // The extra 1 fits a bar whose last position is maximum - page + 1: 812 - 601 + 1 = 211 +
        // 1 = 212, the distance GetHorzMax gives for a 600 pixel client.
        bar->SetPageSize(ClientWidth() + 1);
        // A page step in that client is 591 pixels, so a strip of the previous view stays in
        // sight.
        bar->SetLargeChange(bar->PageSize() - 10);
        bar->SetVisible(bar->PageSize() < bar->Max());
        // The window's bar re-clamps the position after a resize.
        bar->SetPosition(GetRealScrollPosition(bar));
    }
}

void TVlCustomGridControl::UpdateVertScrollBar() {
    bool outer;
    {
        BarUpdateScope scope(updatingBars_);
        outer = scope.outer();
        updateVertBar();
    }
    if (outer && resizePending_)
        Resize();
}

void TVlCustomGridControl::updateVertBar() {
    TVlScrollBar* bar = VertScrollBar();
    const int rows = GetRowCount();
    // A single row gets no bar, even when it is taller than the body: v is 0, so f < v cannot
    // hold.
    const int v = rows == 1 ? 0 : GetVisibleRows();
    // Visible rows from the top row that fit wholly.
    const TRect body = GetBodyRect();
    const int pitch = GetGridSpace(TGridLinePosition::lpTopBottom);
    int f = 0;
    int64_t y = body.Top;
    for (int i = topRow_; i < rows; ++i) {
        if (!GetRowVisible(i))
            continue;
        y += int64_t(GetActualRowHeight(i)) + pitch;
        if (y > body.Bottom)
            break;
        ++f;
    }
    // With 100 visible rows of which 10 fit, the page is 11 and the last position 100 - 11 + 1 =
    // 90, where rows 90 to 99 fill the body.
    if (f < v) {
        bar->SetMax(v);
        // The page counts the row shown in part; where no row shows whole (rows taller than
        // the body), the last position still has the last row at the top, and a page is a row.
        bar->SetPageSize(std::max(f, 1) + 1);
        bar->SetLargeChange(f + 1);
    } else {
        bar->SetMax(0);
    }
    // When at most one visible row is missing from the count, the position is set anew from the
    // top row. The bar counts visible rows, so the index is turned into the number of visible rows
    // above it.
    if (f + 1 >= v)
        bar->SetPosition(GetRowsInRange(0, topRow_));
}

int TVlCustomGridControl::GetHorzOffset(int oldPosition, int newPosition) {
    // Moving the bar from 0 to 50 gives -50: the content goes left.
    return oldPosition - newPosition;
}

// Turns a bar move, counted in visible rows, into pixels, and moves topRow_ along the way. It must
// therefore run once per move; a second call would move the top row again. From 10 to 12 with rows
// of 18 and spaces of 2 the offset is -40, and hidden rows passed on the way cost nothing.
int TVlCustomGridControl::GetVertOffset(int oldPosition, int newPosition) {
    const int spaces =
        GetGridSpace(TGridLinePosition::lpTop) + GetGridSpace(TGridLinePosition::lpBottom);
    const int rows = GetRowCount();
    int64_t offset = 0;
    // Rows passed beyond a screenful move nothing into view: with every row visible they are
    // counted at once (a scroll to the end of a million rows).
    const int64_t screenful = int64_t(ClientHeight()) + 1;
    const bool counted = EveryRowVisible();
    if (newPosition > oldPosition) {
        int row = topRow_;
        for (int passed = 0; passed < newPosition - oldPosition && row < rows; ++row) {
            if (counted && -offset > screenful) {
                // Jumps over the rows still to pass. In a client of 300 with a pitch of 20, a move
                // from 0 to 1000 walks 16 rows to -320, then adds the other 984 to land on row
                // 1000. The offset stays at -320, which already clears the screen.
                row = std::min(int64_t(rows), int64_t(row) + (newPosition - oldPosition - passed));
                break;
            }
            if (!GetRowVisible(row))
                continue;
            offset -= int64_t(GetActualRowHeight(row)) + spaces;
            ++passed;
        }
        // The next visible row comes to the top.
        while (row < rows && !GetRowVisible(row))
            ++row;
        topRow_ = std::min(row, std::max(rows, 0));
    } else if (newPosition < oldPosition) {
        int passed = 0;
        for (int row = std::min(topRow_, rows) - 1; row >= 0 && passed < oldPosition - newPosition;
             --row) {
            if (counted && offset > screenful) {
                // The last row passed is row + 1, so the rest is taken off from there: from 1000
                // to 0, 16 rows are walked, row is 983, and 984 - 984 gives 0.
                topRow_ = std::max(0, row + 1 - (oldPosition - newPosition - passed));
                break;
            }
            // Set before the visibility test, so the top row ends on the last visible row passed.
            topRow_ = row;
            if (!GetRowVisible(row))
                continue;
            offset += int64_t(GetActualRowHeight(row)) + spaces;
            ++passed;
        }
    }
    return BoundCoordinate(offset);
}

void TVlCustomGridControl::setScrollRects() {
    const TRect body = GetBodyRect();
    const int w = ClientWidth();
    const int h = ClientHeight();
    if (isReport(gridStyle_)) {
        // Sideways scrolling leaves out the indicator and the fixed columns but takes header and
        // footer along over the full height. Vertical scrolling is the reverse: it keeps to the
        // body's height and includes the indicator and fixed columns.
        SetHorzScrollRect(TRect(body.Left + columns_->FixedWidth(), 0, w, h));
        SetVertScrollRect(TRect(0, body.Top, w, body.Bottom));
    } else {
        SetHorzScrollRect(TRect(0, 0, w, h));
        SetVertScrollRect(TRect(0, body.Top, w, h));
    }
}

void TVlCustomGridControl::ScrollToRow(int index) {
    const int inView = GetVisibleCount(false);
    if (index >= topRow_ && index < topRow_ + inView)
        return;
    int n;
    if (index < topRow_) {
        // Upwards, the wanted row becomes the top row, hence the negative count of visible rows
        // between them.
        n = -GetRowsInRange(index, topRow_);
    } else {
        // Downwards, the view moves just far enough for the wanted row to become the last one:
        // with rows 0 to 9 in view, row 12 needs 3 steps when heights are equal.
        n = GetRowsInRange(GetLastRowInView(inView), index);
    }
    VertScrollBar()->MoveBy(n);
    CellsScrolled(n);
}

void TVlCustomGridControl::ScrollToColumn(TVlCustomColumn* column) {
    // Fixed columns do not scroll, so there is nothing to bring into view.
    if (!column || column->Position() < fixedCols_)
        return;
    const int x = column->Left() - HorzScrollPosition();
    const TRect s = GetScrollRect();
    // The left edge is tested first, so a column cut off on both sides is aligned at its left. In
    // an area from 100 to 600, a column at 550 that is 120 wide moves the bar by 70.
    if (x < s.Left)
        HorzScrollBar()->MoveBy(x - s.Left);
    else if (x + column->Width() > s.Right)
        HorzScrollBar()->MoveBy(x + column->Width() - s.Right);
    else
        return;
    RefreshCellEditor();
}

void TVlCustomGridControl::ScrollRows(int oldTop, int newTop) {
    const int bottomSpace = GetGridSpace(TGridLinePosition::lpBottom);
    int64_t sum = 0;
    if (newTop < oldTop) {
        for (int i = newTop; i < oldTop; ++i)
            sum += int64_t(GetRowHeight(i)) + bottomSpace;
    } else {
        for (int i = oldTop; i < newTop; ++i)
            sum -= int64_t(GetRowHeight(i)) + bottomSpace;
    }
    // Positive when the new top row is above the old one: the picture moves down and makes room at
    // the top.
    const int dy = BoundCoordinate(sum);
    TRect clip = GetBodyRect();
    // The clip takes in the indicator, whose marks must move with their rows, while header, input
    // row and footer stay put. SW_INVALIDATE has the uncovered strip painted again.
    clip.Left = 0;
    ScrollWindowEx(0, dy, nullptr, &clip, nullptr, SW_INVALIDATE);
}

void TVlCustomGridControl::ExpandColumn(TVlCustomColumn* column, int delta, bool headerOnly) {
    RefreshColumn(column, TGridArea::gaNone);
    const int right = column->GetAbsoluteLeft() + column->Width();
    // Everything from the column's right edge on is shifted by delta instead of being painted
    // anew. With headerOnly the shift stops at the header's height and the rows stay as they are.
    const TRect moved(right, 0, ClientWidth(), headerOnly ? headerSize_ : ClientHeight());
    ScrollWindowEx(delta, 0, nullptr, &moved, nullptr, SW_INVALIDATE);
}

} // namespace grid
