/*
 * Turns mouse input on a grid into gestures (resizing columns and rows, dragging them, clicking
 * and editing cells, wheel scrolling) and paints the lines and row markers that go with them. Hit
 * tests map a client point to an area, column, row or cell; a press stores what it hit in member
 * fields, moves advance the gesture those fields describe, and the release carries it out. During
 * a column drag the drag box holds the mouse and reports back through two callbacks. The grid
 * state flags and the pressed, dragged and resized fields describe one gesture between them, so
 * CancelGestures clears them together. The mouse handlers just ask for strips to be repainted;
 * Paint draws the overlays from the same fields.
 */
#include "grid/engine/core/custom_grid.h"

#include "classlib/controls/cursors.h"
#include "classlib/controls/popup.h"
#include "classlib/controls/timer.h"

#include <algorithm>

namespace grid {

using classlib::TPoint;

namespace {

// The area rectangles lose one pixel on their right and bottom sides before hit testing.
bool inShrunk(TRect rect, const TPoint& p) {
    // The rectangle is a copy, so shrinking it leaves the caller's own untouched.
    --rect.Right;
    --rect.Bottom;
    return classlib::PtInRect(rect, p);
}

} // namespace

namespace {

// Called from the grid's constructor, so a second grid sets the same cursor numbers again.
void registerGridCursors() {
    const std::pair<classlib::TCursor, const char*> cursors[] = {
        {crGridHorzSplit, "HORZSPLIT"},
        {crGridColumnNoDrag, "COLUMNNODRAG"},
        {crGridVertSplit, "VERTSPLIT"},
        {crGridIndicatorSel, "INDICATORSELECT"}};
    // A resource that does not load is skipped, and its number keeps whatever cursor Screen had
    // for it.
    for (const auto& [number, name] : cursors)
        if (auto cursor = classlib::LoadCursorResource(name))
            classlib::Screen().SetCursors(number, *cursor);
}

// With a mask of several flags this is true as soon as one of them is set.
bool hasShift(TShiftState shift, TShiftState flag) {
    return (shift & flag) != 0;
}

} // namespace

TVlCustomGrid::TVlCustomGrid(classlib::TComponent* owner, QWidget* parent)
    : TVlCustomGridControl(owner, parent), dragBox_(new TColumnDragBox(this, this)),
      upperArrow_(new TDragArrow(nullptr, this)), lowerArrow_(new TDragArrow(nullptr, this)),
      searchTimer_(std::make_unique<classlib::TTimer>()) {
    // The drag box and the arrows start hidden and are handed the grid as parent; the destructor
    // deletes none of them itself.
    registerGridCursors();
    dragBox_->hide();
    upperArrow_->hide();
    lowerArrow_->hide();
    // Once the box has captured the mouse, the moves and the release of a column drag reach the
    // grid through these two callbacks and not through its own MouseMove and MouseUp. The
    // positions they bring are screen positions.
    dragBox_->OnDragBoxDrop = [this](QObject* sender, int x, int y) {
        DoDragBoxDrop(sender, x, y);
    };
    dragBox_->OnDragBoxMove = [this](QObject* sender, int x, int y) {
        DoDragBoxMove(sender, x, y);
    };
    // The timer stays off until it is enabled elsewhere; it then fires after 700 milliseconds.
    searchTimer_->SetEnabled(false);
    searchTimer_->SetInterval(700);
    searchTimer_->OnTimer = [this](QObject*) { doSearchTimer(); };
}

TVlCustomGrid::~TVlCustomGrid() {
    // The columns outlive this part of the grid: their news must not reach it.
    Columns()->OnChange = nullptr;
    Columns()->OnRepaint = nullptr;
    // Both callbacks capture this grid, so they are cut before the members they use are gone.
    dragBox_->OnDragBoxDrop = nullptr;
    dragBox_->OnDragBoxMove = nullptr;
    // The hint is taken down while its window still exists, and the window is deleted after that.
    HideHint();
    delete hintWindow_;
}

void TVlCustomGrid::CreateWnd() {
    TVlCustomGridControl::CreateWnd();
    // The upper arrow points down and the lower one up, so that both point at the header lying
    // between them.
    upperArrow_->SetArrowKind(TArrowKind::akDown);
    lowerArrow_->SetArrowKind(TArrowKind::akUp);
    // A sideways line step is 5 pixels; the page steps follow the page (the engine's).
    HorzScrollBar()->SetSmallChange(5);
}

// Gives what must be subtracted from a column's Left to get its client x. Fixed columns do not
// scroll. With the grid scrolled by 120, a scrolled column at Left 300 shows at 180, while a fixed
// one shows at its own Left.
int TVlCustomGrid::columnOffset(const TVlCustomColumn* column) const {
    return column->Position() < FixedCols() ? 0 : HorzScrollPosition();
}

// The tests run in order and the first match wins. Each optional area is tested only while its
// option is on, so the rectangle of a switched-off header, input row, footer or indicator is not
// consulted.
TGridArea TVlCustomGrid::GetGridArea(const TPoint& p) {
    const TGridOptions o = Options();
    if (GridStyle() != TGridStyle::gsReport) {
        if (o.testFlag(TGridOption::goHeader) && inShrunk(GetHeaderRect(), p))
            return TGridArea::gaHeader;
        // Outside the report style whatever is not header counts as body, even a point beyond the
        // last slide. Callers must therefore still check the cell they find there.
        return TGridArea::gaBody;
    }
    if (o.testFlag(TGridOption::goHeader) && inShrunk(GetHeaderRect(), p))
        return TGridArea::gaHeader;
    if (o.testFlag(TGridOption::goInput) && inShrunk(GetInputRect(), p))
        return TGridArea::gaInput;
    if (inShrunk(GetBodyRect(), p))
        return TGridArea::gaBody;
    if (o.testFlag(TGridOption::goFooter) && inShrunk(GetFooterRect(), p))
        return TGridArea::gaFooter;
    if (o.testFlag(TGridOption::goIndicator) && inShrunk(GetIndicatorRect(), p))
        return TGridArea::gaIndicator;
    return TGridArea::gaNone;
}

// Looks at p.X alone, so header, body and footer share it. The walk goes by display position, not
// by index, which lets a fixed column win over a scrolled one lying beneath it.
TVlCustomColumn* TVlCustomGrid::GetColumnAtPos(const TPoint& p) {
    TVlColumns& columns = *Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        TVlCustomColumn* c = columns.PositionItem(i);
        // A column of no width shows nothing to point at: the pointer passes over it as over
        // a hidden one (its edge alone is there to grab).
        if (!c->Visible() || c->Width() <= 0)
            continue;
        // Both edges count as inside, so a shared edge belongs to the earlier column. With columns
        // at 0 to 100 and 100 to 180, x = 100 finds the first.
        const int left = c->Left() - columnOffset(c);
        if (left <= p.X && p.X <= left + c->Width())
            return c;
    }
    return nullptr;
}

// Finds the column whose right edge can be grabbed at X. Unlike GetColumnAtPos it does not skip
// columns of no width, so that such a column can be pulled open again.
TVlCustomColumn* TVlCustomGrid::GetColumnSizeGripAtPos(int X, int) {
    TVlColumns& columns = *Columns();
    const int fixedRight = GetFixedColumnsRect().Right;
    for (int i = 0; i < columns.Count(); ++i) {
        TVlCustomColumn* c = columns.PositionItem(i);
        if (!c->Visible() || c->Options().testFlag(TColumnOption::coFixedSize))
            continue;
        // A scrolled column's edge hidden under the fixed columns is not there to grab.
        if (c->Position() >= FixedCols() && X < fixedRight)
            continue;
        const int right = c->Left() + c->Width() - columnOffset(c);
        // The grip is six pixels wide: for an edge at 200 it takes 197 to 202. Where two grips
        // overlap, the column earlier in position order wins.
        if (right - 3 <= X && X <= right + 2)
            return c;
    }
    return nullptr;
}

int TVlCustomGrid::GetRowAtPos(int X, int Y) {
    TRect body = GetBodyRect();
    // The indicator to the left of the body counts too: indicatorPress uses this method to find
    // the row to select.
    body.Left = 0;
    if (!classlib::PtInRect(body, TPoint(X, Y)))
        return -1;
    const int top = GridSpace(TGridLinePosition::lpTop);
    const int bottom = GridSpace(TGridLinePosition::lpBottom);
    const int count = GetRowCount();
    int y = body.Top;
    // Rows above TopRow are scrolled away and hidden rows take no space, so the sum starts at the
    // body's top and skips the hidden ones.
    for (int r = TopRow(); r < count; ++r) {
        if (!GetRowVisible(r))
            continue;
        // y is first the bottom of the row and then the start of the next. With the body at 20,
        // rows of 18 and line spaces of 1 and 1, the first row takes Y up to 39 and the second 40
        // to 59.
        y += GetRowHeight(r) + top;
        if (y >= Y)
            return r;
        y += bottom;
    }
    // The point is in the body but below the last row.
    return -1;
}

// Finds the row whose lower edge can be grabbed, or -1. Grips exist only within the width of the
// indicator, not across the cells.
int TVlCustomGrid::GetRowSizeGripAtPos(int X, int Y) {
    const TRect body = GetBodyRect();
    if (Y < body.Top || X > GridIndicatorWidth)
        return -1;
    const int space = GridSpace(TGridLinePosition::lpRight);
    const int count = GetRowCount();
    int y = body.Top;
    for (int r = TopRow(); r < count; ++r) {
        if (!GetRowVisible(r))
            continue;
        y += GetRowHeight(r) + space;
        // The grip is three pixels high: for y = 40 it takes 38, 39 and 40.
        if (y - 3 < Y && Y < y + 1)
            return r;
    }
    return -1;
}

// Finds the slide at Y without ever answering -1: above the body it gives the top row, and below
// the last slide it gives the row count, which is no row. Callers test the result with RowExist or
// CellBounds.
int TVlCustomGrid::GetSlideAtPos(int, int Y) {
    const TRect body = GetBodyRect();
    if (Y < body.Top)
        return TopRow();
    const int top = GridSpace(TGridLinePosition::lpTop);
    const int bottom = GridSpace(TGridLinePosition::lpBottom);
    const int count = GetRowCount();
    int y = body.Top;
    int r = TopRow();
    for (; r < count; ++r) {
        if (!GetRowVisible(r))
            continue;
        y += SlideSize() + top;
        if (y >= Y)
            return r;
        y += bottom;
    }
    return r;
}

// Returns the column index (not its display position) in X and the row in Y. In the report style
// the two are found independently, so either can be -1 while the other is valid.
TPoint TVlCustomGrid::GetCellAtPos(const TPoint& p) {
    if (GridStyle() == TGridStyle::gsReport) {
        const TVlCustomColumn* c = GetColumnAtPos(p);
        return TPoint(c ? c->GetIndex() : -1, GetRowAtPos(p.X, p.Y));
    }
    const int row = GetSlideAtPos(p.X, p.Y);
    // Slide bounds are measured from the top of their own slide, so y is made relative to it
    // before the columns are tested.
    const int y = p.Y - GetSlideTop(row);
    TVlColumns& columns = *Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TVlSlideBounds& b = columns[i]->SlideBounds();
        if (b.Left() <= p.X && p.X < b.Right() && b.Top() <= y && y < b.Bottom())
            return TPoint(i, row);
    }
    // No field lies under the pointer, but the row is still given; cellPress then falls back on
    // the selected column.
    return TPoint(-1, row);
}

// Gives a gap between rows rather than a row: r means before row r, r + 1 after it, so the result
// can equal the row count. MouseUp turns the gap into the final row number.
int TVlCustomGrid::GetNearestRow(int, int Y) {
    const TRect body = GetBodyRect();
    if (Y < body.Top)
        return -1;
    const bool slides = GridStyle() != TGridStyle::gsReport;
    const int space = GridSpace(TGridLinePosition::lpTopBottom);
    const int count = GetRowCount();
    int y = body.Top;
    for (int r = TopRow(); r < count && y < body.Bottom; ++r) {
        if (!GetRowVisible(r))
            continue;
        const int h = slides ? SlideSize() : GetRowHeight(r);
        // The row's middle decides. For a row at y = 20 with height 20 and line space 2, Y from 21
        // to 30 gives the gap above it and 31 to 42 the gap below.
        if (y < Y && Y <= y + h + space)
            return Y > y + h / 2 ? r + 1 : r;
        y += space + h;
    }
    return -1;
}

// Gives the position the dragged column would have after a drop at p. Its own present position is
// the answer for "no move", also when p lies on no column.
int TVlCustomGrid::GetNearestPosition(TVlCustomColumn* column, const TPoint& p) {
    TVlColumns& columns = *Columns();
    const TVlCustomColumn* previous = nullptr;
    for (int i = 0; i < columns.Count(); ++i) {
        const TVlCustomColumn* c = columns.PositionItem(i);
        // Hidden columns offer no drop place, but the dragged column itself is kept in the walk
        // even when hidden.
        if (!c->Visible() && c != column)
            continue;
        const int left = c->Left() - columnOffset(c);
        const int right = left + c->Width();
        // By the time a column matches, previous is the last shown column passed on the way, so
        // hidden ones between the two are not counted.
        if (p.X < left || p.X > right) {
            previous = c;
            continue;
        }
        if (c == column)
            return column->Position();
        int result;
        // Taking the dragged column out shifts the columns after it down by one. Dropped on the
        // right half of position 3, a column from 1 gets 3 and one from 5 gets 4. On the left
        // half, the one from 5 gets 3, and the one from 1 gets the position of the shown column
        // before it, normally 2.
        if (p.X > right - c->Width() / 2)
            result = column->Position() < c->Position() ? c->Position() : c->Position() + 1;
        else if (c->Position() < column->Position() || previous == nullptr)
            result = c->Position();
        else
            result = previous->Position();
        // A column scrolled in under the fixed columns is no drop place.
        if (result >= FixedCols() && c->Position() >= FixedCols() &&
            left < GetFixedColumnsRect().Right)
            return column->Position();
        return result;
    }
    return column->Position();
}

// Everything above the body, from the client's top edge, accepts a dropped column; past the last
// header or the client's right edge nothing does.
TRect TVlCustomGrid::GetColumnDropRect() {
    return TRect(0, 0, std::min(GetHeaderRect().Right, ClientWidth()), GetBodyRect().Top);
}

// Adds up the rows until they run out or pass the body's bottom. MouseMove uses the result to keep
// the row-selecting cursor off the empty space below the last row.
int TVlCustomGrid::GetBodyDownLimit() {
    const TRect body = GetBodyRect();
    const int space = GridSpace(TGridLinePosition::lpBottom);
    const int count = GetRowCount();
    int y = body.Top;
    for (int r = TopRow(); r < count && y <= body.Bottom; ++r)
        y += GetRowHeight(r) + space;
    return y;
}

// ---- plays --------------------------------------------------------------------------------------

bool TVlCustomGrid::UpdateColumnPlay(int ACol, int ARow, const TRect& rect) {
    // A handler may refuse the cell, and the play is then left as it was. Since takesMouse comes
    // through here, the event is raised for pointer moves over a cell as well as for edits.
    bool accept = true;
    DoBeforeEdit(ACol, ARow, accept);
    if (!accept)
        return false;
    TVlCustomColumn* column = (*Columns())[ACol];
    // The play belongs to the column and serves all its rows, so it is pointed at the cell anew
    // before each use. The column must have a play; takesMouse checks this before calling.
    TColumnPlay* play = column->Play();
    play->Col = ACol;
    play->Row = ARow;
    play->Canvas = &Canvas();
    SetColumnPlayAttributes(play);
    play->Column = column;
    play->ClientRect = rect;
    play->OnChange = [this](QObject* sender) { DoColumnPlayChange(sender); };
    play->OnExpand = [this](QObject* sender) { DoColumnPlayExpand(sender); };
    return true;
}

// More than a test: when it returns true, the column's play has been set up for this cell. Callers
// send their mouse event to the play straight afterwards, before another cell of the column can
// claim it.
bool TVlCustomGrid::takesMouse(int ACol, int ARow) {
    TVlCustomColumn* column = (*Columns())[ACol];
    if (!column->Play() || ReadOnly())
        return false;
    if (!column->Options().testFlag(TColumnOption::coEditing) &&
        !column->GetColumnStyle().testFlag(TColumnStyleFlag::csClickable))
        return false;
    return UpdateColumnPlay(ACol, ARow, GetCellRect(ACol, ARow));
}

void TVlCustomGrid::MouseLeaveCell() {
    // playCell_ is remembered between moves, and its column may have been deleted since; the index
    // is checked before it is used.
    if (playCell_ == TPoint(-1, -1) || !Columns()->Exists(playCell_.X))
        return;
    if (TColumnPlay* play = (*Columns())[playCell_.X]->Play())
        play->MouseLeave();
}

// ---- pressing -----------------------------------------------------------------------------------

void TVlCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TVlCustomGridControl::MouseDown(button, shift, x, y);
    // The press is recorded for every button and before any early return: drag thresholds are
    // measured from pressPoint_, and the release is compared with pressedCell_.
    pressPoint_ = TPoint(x, y);
    pressedCell_ = GetCellAtPos(pressPoint_);
    const TGridArea area = GetGridArea(pressPoint_);
    // A double click is dealt with entirely here and returns, so it starts no resize, drag or
    // selection.
    if (hasShift(shift, classlib::ssDouble)) {
        // The press point is forgotten even when a handler raises.
        struct Forget {
            TPoint& p;
            ~Forget() { p = TPoint(-1, -1); }
        } forget{pressPoint_};
        // gripColumn_ was left by the last move over the header or by the end of a resize; it does
        // not come from this press.
        if (gripColumn_ &&
            gripColumn_->GetColumnStyle().testFlag(TColumnStyleFlag::csFitToLargest)) {
            TVlCustomColumn* column = gripColumn_;
            gripColumn_ = nullptr;
            BestFitColumn(column->GetIndex(), TBestFitMode::bfCells, true);
        } else if (area == TGridArea::gaBody && CellBounds(pressedCell_.X, pressedCell_.Y)) {
            DoCellDblClick(pressedCell_.X, pressedCell_.Y);
        } else if (area == TGridArea::gaHeader) {
            if (TVlCustomColumn* column = GetColumnAtPos(pressPoint_))
                DoHeaderDblClick(column->GetIndex());
        } else if (area == TGridArea::gaIndicator &&
                   Options().testFlag(TGridOption::goRowResizing)) {
            const int row = GetRowSizeGripAtPos(x, y);
            if (RowExist(row))
                BestFitRow(row);
        }
        return;
    }
    if (!IsDesigning() && isVisible() && isEnabled())
        TryFocus();
    if (Columns()->Count() == 0 || button == TMouseButton::mbMiddle)
        return;
    if (button == TMouseButton::mbLeft && Options().testFlag(TGridOption::goHeader) &&
        classlib::PtInRect(GetHeaderRect(), pressPoint_)) {
        // The edge is tried before the header press, so grabbing it starts neither a drag nor a
        // sort.
        resizeColumn_ = GetColumnSizeGripAtPos(x, y);
        if (resizeColumn_) {
            SetGridState(GridState() | TGridStateFlag::gtColumnResizing);
            resizeDelta_ = 0;
            const int left = resizeColumn_->Left() - columnOffset(resizeColumn_);
            // Two lines are shown, where the column begins and where it would end. For a column
            // showing at 100 with width 80 they are at 99 and 179; the column with index 0 has no
            // neighbour to its left and uses its own first pixel.
            resizeStartLine_ = resizeColumn_->GetIndex() == 0 ? left : left - 1;
            resizeLine_ = left + resizeColumn_->Width() - 1;
            refreshColumnLine(resizeStartLine_);
            refreshColumnLine(resizeLine_);
            return;
        }
    }
    switch (area) {
    case TGridArea::gaBody:
        cellPress(button, shift);
        break;
    case TGridArea::gaHeader:
        headerPress(button, shift, x, y);
        break;
    case TGridArea::gaIndicator:
        indicatorPress(x, y);
        break;
    case TGridArea::gaInput:
        break;
    case TGridArea::gaNone:
    case TGridArea::gaFooter:
        // A press beside the cells finishes the work in progress: the edited value is applied, the
        // editor closed, and then the row posted.
        ApplyEditing();
        EndEditing();
        PostRow();
        break;
    }
}

void TVlCustomGrid::cellPress(TMouseButton button, TShiftState shift) {
    // The state is copied because the calls below may change the flags, and the test for the input
    // row must see them as they were at the press.
    const TGridState state = GridState();
    if (state.testFlag(TGridStateFlag::gtEdit) || state.testFlag(TGridStateFlag::gtInput)) {
        ApplyEditing();
        if (state.testFlag(TGridStateFlag::gtInput))
            AddRowFromInput();
        EndEditing();
    }
    if (GridStyle() == TGridStyle::gsReport)
        SetInputSelected(false);
    // Noted before SelectCell moves the selection. cellRelease needs to know whether the cell was
    // already selected when this click began.
    pressedCellSelected_ = IsSameCell(pressedCell_, GetSelectedCell());
    // A left press starts the selection afresh. A right press does so only on an unselected row in
    // full-row multi-selection; on a selected row it leaves the selection standing.
    bool resetMulti = button == TMouseButton::mbLeft;
    int row = pressedCell_.Y;
    if (Options().testFlag(TGridOption::goMultiSelect) &&
        Options().testFlag(TGridOption::goSelectFullRow) && button == TMouseButton::mbRight &&
        RowExist(row) && !GetSelected(row)) {
        resetMulti = true;
    }
    if (!RowExist(row))
        return;
    // This only makes a row drag possible; cellMove starts it once the pointer has gone far enough
    // and goRowMoving is on.
    draggedRow_ = row;
    int col = pressedCell_.X;
    // A press on a row but beside its columns selects the row and keeps the current column.
    if (!Columns()->Exists(col))
        col = SelectedColumn();
    if (Columns()->Exists(col) && takesMouse(col, row)) {
        // Plays work in cell coordinates: in a cell whose left edge is at 150, a press at x = 163
        // arrives as 13.
        const TRect r = GetCellRect(col, row);
        (*Columns())[col]->Play()->MouseDown(button, shift, pressPoint_.X - r.Left,
                                             pressPoint_.Y - r.Top);
    }
    SelectCell(col, row, shift, resetMulti);
    if (GridStyle() == TGridStyle::gsReport) {
        // A row cut off by the bottom of the body is brought into view once selected.
        if (GetRowRect(row).Bottom > GetBodyRect().Bottom)
            ScrollToRow(row);
    } else if (GetSlideRect(row).Bottom > GetBodyRect().Bottom) {
        VertScrollBar()->Next();
    }
}

void TVlCustomGrid::headerPress(TMouseButton button, TShiftState shift, int, int) {
    if (IsDesigning() || hasShift(shift, classlib::ssDouble) || button != TMouseButton::mbLeft)
        return;
    // Two fields hold the press: pressedColumn_ serves dragging and sorting, pressedHeaderColumn_
    // the pressed look and the click event.
    pressedColumn_ = GetColumnAtPos(pressPoint_);
    if (pressedColumn_ && pressedColumn_->Options().testFlag(TColumnOption::coCanClick)) {
        SetGridState(GridState() | TGridStateFlag::gtColumnHeaderDown);
        pressedHeaderColumn_ = pressedColumn_;
        RefreshColumn(pressedColumn_, TGridArea::gaHeader);
    } else {
        // A column that cannot be clicked can neither be dragged.
        pressedColumn_ = nullptr;
    }
}

void TVlCustomGrid::indicatorPress(int x, int y) {
    if (Options().testFlag(TGridOption::goRowResizing)) {
        // The grip goes before the selection: a press on a row's lower edge resizes the row and
        // leaves the selected row alone.
        resizedRow_ = GetRowSizeGripAtPos(x, y);
        if (resizedRow_ >= 0) {
            resizeLinePoint_ = TPoint(x, y);
            rowLineShown_ = true;
            refreshRowLine(y);
            return;
        }
    }
    SetSelectedRow(GetRowAtPos(x, y));
}

// ---- moving -------------------------------------------------------------------------------------

void TVlCustomGrid::MouseMove(TShiftState shift, int x, int y) {
    TVlCustomGridControl::MouseMove(shift, x, y);
    // The old cell is kept for cellHint. Clearing the field first means that a move ending outside
    // the body leaves no hover cell behind.
    const TPoint oldHover = hoverCell_;
    hoverCell_ = TPoint(-1, -1);
    if (Columns()->Count() == 0 || (ViewState() & vsRolling))
        return;
    if (GridState().testFlag(TGridStateFlag::gtColumnResizing) && resizeColumn_) {
        refreshColumnLine(resizeLine_);
        const int offset = columnOffset(resizeColumn_);
        // The column keeps its width until the release, so the change is always measured from the
        // old one. With Left 100, width 80, minimum 30 and no scrolling, x = 200 gives 20 and a
        // line at 199; x = 110 gives -70, held to -50, and a line at 129.
        resizeDelta_ = x + offset - resizeColumn_->Left() - resizeColumn_->Width();
        resizeDelta_ = std::max(resizeDelta_, resizeColumn_->MinWidth() - resizeColumn_->Width());
        resizeLine_ = resizeColumn_->Left() + resizeColumn_->Width() + resizeDelta_ - 1 - offset;
        refreshColumnLine(resizeLine_);
        return;
    }
    if (Options().testFlag(TGridOption::goRowResizing) && resizedRow_ >= 0) {
        refreshRowLine(resizeLinePoint_.Y);
        // The line stays at least 8 pixels below the row's top, which is also the least height a
        // drag can give the row.
        resizeLinePoint_ = TPoint(x, std::max(y, GetRowTop(resizedRow_) + 8));
        refreshRowLine(resizeLinePoint_.Y);
        return;
    }
    const TPoint p(x, y);
    const TGridArea area = GetGridArea(p);
    // A header dragged briskly: the window system merges the moves, and the first one the grid
    // hears may lie off the header already. The drag is on all the same.
    if (area != TGridArea::gaHeader && !IsDesigning() && columnDrag(shift, x, y))
        return;
    if (area == TGridArea::gaHeader) {
        headerMove(shift, x, y);
    } else {
        // Off the header there is no grip: a stale gripColumn_ would make a double click in the
        // body fit that column.
        withdrawHint(THintPosition::hpHeader);
        gripColumn_ = nullptr;
        setHoverColumn(nullptr);
    }
    if (area == TGridArea::gaFooter)
        footerHint(x, y);
    else
        withdrawHint(THintPosition::hpFooter);
    if (area == TGridArea::gaBody) {
        cellMove(shift, x, y, oldHover);
    } else {
        withdrawHint(THintPosition::hpTextFit);
        withdrawHint(THintPosition::hpCellHint);
        MouseLeaveCell();
    }
    if (area == TGridArea::gaIndicator) {
        if (Options().testFlag(TGridOption::goRowResizing) && GetRowSizeGripAtPos(x, y) >= 0)
            SetCursor(crGridVertSplit);
        else if (GetBodyRect().Top < y && y < GetBodyDownLimit())
            SetCursor(crGridIndicatorSel);
        else
            SetCursor(classlib::crDefault);
    } else if (area == TGridArea::gaNone) {
        HideHint();
        SetCursor(classlib::crDefault);
    }
}

void TVlCustomGrid::setHoverColumn(TVlCustomColumn* column) {
    if (column == hoverColumn_)
        return;
    TVlCustomColumn* old = hoverColumn_;
    hoverColumn_ = column;
    // The new column is stored in any case, but the two headers are repainted only when the style
    // shows a hover.
    if (StyleDisplay().GetStyleDisplayAttributes().testFlag(
            TStyleDisplayAttribute::sdaHoverEnabled)) {
        if (column)
            RefreshColumn(column, TGridArea::gaHeader);
        if (old)
            RefreshColumn(old, TGridArea::gaHeader);
    }
}

void TVlCustomGrid::headerMove(TShiftState shift, int x, int y) {
    if (IsDesigning())
        return;
    gripColumn_ = GetColumnSizeGripAtPos(x, y);
    SetCursor(gripColumn_ ? crGridHorzSplit : classlib::crDefault);
    // While a column is held for dragging, the hover and the header hint stay as they are.
    if (columnDrag(shift, x, y))
        return;
    setHoverColumn(GetColumnAtPos(TPoint(x, y)));
    headerHint();
}

bool TVlCustomGrid::columnDrag(TShiftState shift, int x, int y) {
    TVlCustomColumn* column = pressedColumn_;
    // True means the move belongs to a held, movable column, even while it is still within the
    // threshold and no box is shown. The callers then do nothing more with it.
    if (!column || !hasShift(shift, classlib::ssLeft) ||
        column->Options().testFlag(TColumnOption::coDisableMoving) ||
        Options().testFlag(TGridOption::goDisableColumnMoving))
        return false;
    if (!GridState().testFlag(TGridStateFlag::gtColumnMoving) &&
        (std::abs(x - pressPoint_.X) > 3 || std::abs(y - pressPoint_.Y) > 3)) {
        SetGridState(GridState() | TGridStateFlag::gtColumnMoving);
        dragBox_->Canvas().SetFont(Font());
        // The box is laid exactly over the column's header, in screen coordinates and with the
        // scrolling taken off.
        const TPoint at = ClientToScreen(TPoint(column->Left() - columnOffset(column), 0));
        dragBox_->SetBounds(at.X, at.Y, column->Width(), HeaderSize());
        dragBox_->Show(x, y, column, false);
    }
    return true;
}

// ---- column drag
// ---------------------------------------------------------------------------------

bool TVlCustomGrid::dropPositions(const TPoint& p, int& from, int& to) {
    // pressedColumn_ must be set; both callers test it first in the same condition.
    from = pressedColumn_->Position();
    to = GetNearestPosition(pressedColumn_, p);
    // With goLockFixedCols neither end of the move may be a fixed place. With two fixed columns, 3
    // to 5 is allowed, while 3 to 1 and 0 to 1 are refused.
    return !Options().testFlag(TGridOption::goLockFixedCols) ||
           (from >= FixedCols() && to >= FixedCols());
}

void TVlCustomGrid::DoDragBoxMove(QObject*, int X, int Y) {
    const TPoint p = ScreenToClient(TPoint(X, Y));
    int from = 0;
    int to = 0;
    if (pressedColumn_ && classlib::PtInRect(GetColumnDropRect(), p) &&
        dropPositions(p, from, to)) {
        if (TVlCustomColumn* target = Columns()->PositionItem(to); target && target->Visible())
            UpdateArrows(from, to, false);
        classlib::Screen().SetCursor(classlib::crDefault);
        return;
    }
    HideArrows();
    // This cursor is set on Screen and not on the grid, so the drop and CancelGestures have to put
    // the default back.
    classlib::Screen().SetCursor(crGridColumnNoDrag);
}

void TVlCustomGrid::DoDragBoxDrop(QObject*, int X, int Y) {
    classlib::Screen().SetCursor(classlib::crDefault);
    const TPoint p = ScreenToClient(TPoint(X, Y));
    // Kept in a local because CancelGestures clears pressedColumn_ before the column is hidden.
    TVlCustomColumn* column = pressedColumn_;
    int from = 0;
    int to = 0;
    const bool inStrip = classlib::PtInRect(GetColumnDropRect(), p);
    const bool move = column && inStrip && dropPositions(p, from, to);
    // Three outcomes: in the strip the column moves, outside it the column is hidden if the option
    // allows, and a refused place in the strip changes nothing.
    const bool hide = column && !inStrip && Options().testFlag(TGridOption::goCanHideColumn);
    // The gesture ends before the columns change: a handler that raises finds it over.
    CancelGestures();
    if (move)
        Columns()->ChangePosition(from, to);
    else if (hide)
        column->SetVisible(false);
}

void TVlCustomGrid::UpdateArrows(int From, int To, bool ShowAtSame) {
    if (IsDesigning())
        return;
    TVlColumns& columns = *Columns();
    TVlCustomColumn* target = columns.PositionItem(To);
    TVlCustomColumn* source = columns.PositionItem(From);
    if (!target || !source)
        return;
    int x;
    // A column coming from the right lands before the target, so the arrows mark the target's left
    // edge.
    if (From > To) {
        x = target->Left();
    } else if (From < To) {
        const TColumnLocation where = target->GetLocation();
        x = (where == TColumnLocation::clAlone || where == TColumnLocation::clLeftSide) &&
                    source->Visible()
                ? target->Left()
                : target->Left() + target->Width();
    } else if (ShowAtSame) {
        x = target->Left();
    } else {
        // Dropping the column on its own place moves nothing, so nothing is marked.
        HideArrows();
        return;
    }
    TPoint p = ClientToScreen(TPoint(x, 0));
    // Left does not include the scrolling, which is taken off here for all but the fixed columns.
    if (To >= FixedCols())
        p.X -= HorzScrollPosition();
    ShowPositionIndicator(p, false);
}

void TVlCustomGrid::ShowPositionIndicator(const TPoint& p, bool hide) {
    if (hide) {
        HideArrows();
        return;
    }
    // Without a kind an arrow shows nothing, so the kinds are supplied here if they have not been
    // set yet.
    if (upperArrow_->ArrowKind() == TArrowKind::akNone)
        upperArrow_->SetArrowKind(TArrowKind::akDown);
    if (lowerArrow_->ArrowKind() == TArrowKind::akNone)
        lowerArrow_->SetArrowKind(TArrowKind::akUp);
    // Nine pixels wide and moved back by 4, each arrow is centred on p.X. With p.Y = 100 and a
    // header of 24, the upper one covers 88 to 96 and the lower one 123 to 131.
    upperArrow_->SetBounds(p.X - 4, p.Y - 12, 9, 9);
    lowerArrow_->SetBounds(p.X - 4, p.Y + HeaderSize() - 1, 9, 9);
    upperArrow_->show();
    lowerArrow_->show();
}

void TVlCustomGrid::HideArrows() {
    upperArrow_->hide();
    lowerArrow_->hide();
}

// ---- ending gestures
// -----------------------------------------------------------------------------

void TVlCustomGrid::CancelGestures() {
    // forgetGoneColumns also calls this when pressedColumn_ or resizeColumn_ may already be
    // deleted, so neither may be dereferenced here. The lines are repainted from their stored x
    // instead.
    const TGridState state = GridState();
    if (dragBox_->isVisible() || classlib::GetCaptureControl() == dragBox_) {
        dragBox_->hide();
        // The capture is asked for again after the hiding, and is released only if the box still
        // has it.
        if (classlib::GetCaptureControl() == dragBox_)
            classlib::SetCaptureControl(nullptr);
    }
    HideArrows();
    if (state.testFlag(TGridStateFlag::gtColumnResizing)) {
        refreshColumnLine(resizeStartLine_);
        refreshColumnLine(resizeLine_);
    }
    if (rowLineShown_)
        refreshRowLine(resizeLinePoint_.Y);
    if (state.testFlag(TGridStateFlag::gtRowMoving)) {
        // RefreshRowPosition repaints around previousDropRow_, so the row marked now is put there
        // to have its marker wiped.
        previousDropRow_ = dropRow_;
        RefreshRowPosition();
    }
    if (state.testFlag(TGridStateFlag::gtRowMoving) ||
        state.testFlag(TGridStateFlag::gtColumnMoving))
        classlib::Screen().SetCursor(classlib::crDefault);
    SetGridState(state &
                 ~(TGridState(TGridStateFlag::gtColumnMoving) | TGridStateFlag::gtColumnResizing |
                   TGridStateFlag::gtRowMoving | TGridStateFlag::gtColumnHeaderDown));
    resizeColumn_ = nullptr;
    resizedRow_ = -1;
    rowLineShown_ = false;
    draggedRow_ = -1;
    previousDropRow_ = -1;
    pressedColumn_ = nullptr;
    pressPoint_ = TPoint(-1, -1);
    // The field is cleared before the repaint, so the header is no longer the pressed one when it
    // is drawn.
    if (TVlCustomColumn* column = pressedHeaderColumn_) {
        pressedHeaderColumn_ = nullptr;
        RefreshColumn(column, TGridArea::gaHeader);
    }
}

void TVlCustomGrid::ColumnsChange(TColumnsOperation operation, int value1, int value2) {
    // The grid lets go of deleted columns before the base class reacts, so nothing it triggers
    // meets a pointer to one.
    if (operation == TColumnsOperation::opDelete || operation == TColumnsOperation::opClear)
        forgetGoneColumns();
    TVlCustomGridControl::ColumnsChange(operation, value1, value2);
}

void TVlCustomGrid::forgetGoneColumns() {
    const TVlColumns& columns = *Columns();
    const auto gone = [&](TVlCustomColumn* c) { return c && columns.IndexOf(c) < 0; };
    if (gone(pressedColumn_) || gone(pressedHeaderColumn_) || gone(resizeColumn_)) {
        // The column of the gesture under way is gone: the gesture ends.
        pressedHeaderColumn_ = nullptr;
        // The pressed header is forgotten beforehand because CancelGestures would repaint it, and
        // its column may be the deleted one.
        CancelGestures();
    }
    if (gone(headerHintColumn_) || gone(footerHintColumn_)) {
        HideHint();
        hintPosition_ = THintPosition::hpNone;
        headerHintColumn_ = nullptr;
        footerHintColumn_ = nullptr;
    }
    if (gone(hoverColumn_))
        hoverColumn_ = nullptr;
    if (gone(gripColumn_))
        gripColumn_ = nullptr;
}

void TVlCustomGrid::DoExit() {
    HideHint();
    CancelGestures();
    setHoverColumn(nullptr);
    TVlCustomGridControl::DoExit();
}

void TVlCustomGrid::WndProc(classlib::TMessage& message) {
    TVlCustomGridControl::WndProc(message);
    if (message.Msg == classlib::WM_ACTIVATEAPP) {
        // WParam 0 means the application is being deactivated: the release may then never arrive,
        // so the gesture is ended. The selected cells are repainted on activation and deactivation
        // alike.
        if (message.WParam == 0) {
            CancelGestures();
            pressedCell_ = TPoint(-1, -1);
            classlib::Screen().SetCursor(classlib::crDefault);
        }
        RefreshSelectedCells();
    }
}

void TVlCustomGrid::cellMove(TShiftState shift, int x, int y, const TPoint& oldHover) {
    hoverCell_ = GetCellAtPos(TPoint(x, y));
    // MouseLeaveCell speaks to the cell in playCell_, so it has to run before the new cell is
    // stored there.
    if (hoverCell_ != playCell_)
        MouseLeaveCell();
    playCell_ = hoverCell_;
    const bool inside = CellBounds(hoverCell_.X, hoverCell_.Y);
    if (inside && takesMouse(hoverCell_.X, hoverCell_.Y)) {
        const TRect r = GetCellRect(hoverCell_.X, hoverCell_.Y);
        (*Columns())[hoverCell_.X]->Play()->MouseMove(shift, x - r.Left, y - r.Top);
    }
    if (draggedRow_ >= 0 && Options().testFlag(TGridOption::goRowMoving) &&
        hasShift(shift, classlib::ssLeft) && !GridState().testFlag(TGridStateFlag::gtRowMoving) &&
        (std::abs(x - pressPoint_.X) > 5 || std::abs(y - pressPoint_.Y) > 5)) {
        SetGridState(GridState() | TGridStateFlag::gtRowMoving);
        classlib::Screen().SetCursor(classlib::crDrag);
    }
    if (GridState().testFlag(TGridStateFlag::gtRowMoving)) {
        // Both rows are kept: the old one tells where to wipe the marker, the new one where to
        // draw it.
        previousDropRow_ = dropRow_;
        dropRow_ = rowDropAt(x, y);
        // On the top row, or past the last row in view, the rows scroll on by one at each move;
        // the drop row is then the one under the pointer again, where the row lands when let go.
        const int top = TopRow();
        const int inView = GetVisibleCount(false);
        if (dropRow_ >= 0 && dropRow_ == top && top > 0)
            VertScrollBar()->Prior();
        else if (dropRow_ >= 0 && inView > 0 && dropRow_ > GetLastRowInView(inView))
            VertScrollBar()->Next();
        const bool scrolled = TopRow() != top;
        if (scrolled)
            dropRow_ = rowDropAt(x, y);
        // After a scroll the marker is repainted even for the same row number, because that row
        // now stands elsewhere.
        if (dropRow_ != previousDropRow_ || scrolled) {
            RefreshRowPosition();
            DrawRowPosition(dropRow_);
        }
    }
    // Over the cell being edited the cursor is left alone.
    if (inside && hoverCell_ != EditingCell())
        SetCursor((*Columns())[hoverCell_.X]->Cursor());
    else if (!inside)
        SetCursor(classlib::crDefault);
    cellHint(oldHover);
}

int TVlCustomGrid::rowDropAt(int x, int y) {
    const int row = GetNearestRow(x, y);
    // -1 remains for a point above the body and for a grid without rows. Otherwise, with row 9 of
    // 30 the last in view, the result is 10; with row 29 the last, it is 30, the gap after the
    // last row.
    if (row >= 0 || y < GetBodyRect().Top || GetRowCount() == 0)
        return row;
    // Below the last row, on the footer or below the grid: the row goes after the last row in
    // view (the last place, when the last row shows), where the marker shows it.
    return std::min(GetLastRowInView(GetVisibleCount(false)) + 1, GetRowCount());
}

// ---- releasing ----------------------------------------------------------------------------------

void TVlCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TVlCustomGridControl::MouseUp(button, shift, x, y);
    // The column is kept for the sort test further down, while the fields are cleared at once so
    // that handlers called from here find the press over.
    TVlCustomColumn* pressed = pressedColumn_;
    pressedColumn_ = nullptr;
    pressPoint_ = TPoint(-1, -1);
    const TPoint p(x, y);
    if (GridState().testFlag(TGridStateFlag::gtRowMoving)) {
        const int dragged = draggedRow_;
        SetGridState(GridState() & ~TGridState(TGridStateFlag::gtRowMoving));
        draggedRow_ = -1;
        RefreshRowPosition();
        previousDropRow_ = -1;
        classlib::Screen().SetCursor(classlib::crDefault);
        // Let go outside the window, the drag is called off, as with Escape.
        const TPoint at = ClientToScreen(TPoint(x, y));
        const QWidget* top = window();
        const bool inWindow =
            QRect(top->mapToGlobal(QPoint(0, 0)), top->size()).contains(QPoint(at.X, at.Y));
        int target = inWindow ? rowDropAt(x, y) : -1;
        if (target >= 0 && dragged >= 0) {
            // The target is a gap counted with the dragged row still in place. Row 2 dropped in
            // gap 6 ends as row 5, since the rows after it move up; row 6 dropped in gap 2 ends as
            // row 2.
            if (dragged < target)
                --target;
            if (CanMoveRow(dragged, target)) {
                MoveRow(dragged, target);
                DoAfterRowMove(dragged, target);
                SetSelectedRow(target);
            }
        }
    }
    draggedRow_ = -1;
    SetGridState(GridState() & ~TGridState(TGridStateFlag::gtColumnHeaderDown));
    if (GridState().testFlag(TGridStateFlag::gtColumnResizing) && resizeColumn_) {
        TVlCustomColumn* column = resizeColumn_;
        // The field and the flag are cleared before the width changes, so Paint no longer draws
        // the lines. The width found during the moves is applied here, once.
        resizeColumn_ = nullptr;
        SetGridState(GridState() & ~TGridState(TGridStateFlag::gtColumnResizing));
        refreshColumnLine(resizeStartLine_);
        refreshColumnLine(resizeLine_);
        column->SetWidth(column->Width() + resizeDelta_);
        // The pointer's place is looked at again, as a move after the release would: a double
        // click on a grip finds its column.
        gripColumn_ =
            GetGridArea(p) == TGridArea::gaHeader ? GetColumnSizeGripAtPos(x, y) : nullptr;
        // A resize ends here, so its release counts neither as a header click nor as a sort.
        return;
    }
    SetGridState(GridState() & ~TGridState(TGridStateFlag::gtColumnResizing));
    if (resizedRow_ >= 0) {
        const int row = resizedRow_;
        resizedRow_ = -1;
        rowLineShown_ = false;
        refreshRowLine(resizeLinePoint_.Y);
        // The new height runs from the row's top to the line: a top at 60 and a line at 95 give
        // 35.
        if (Options().testFlag(TGridOption::goRowResizing) && RowExist(row))
            SetRowHeight(row, resizeLinePoint_.Y - GetRowTop(row));
    }
    // A column drag does not come this way: its release goes to the drag box, and CancelGestures
    // has cleared the field.
    if (TVlCustomColumn* column = pressedHeaderColumn_) {
        pressedHeaderColumn_ = nullptr;
        RefreshColumn(column, TGridArea::gaHeader);
        DoHeaderClick(column->GetIndex());
    }
    if (button != TMouseButton::mbLeft) {
        EndEditing();
        return;
    }
    const TGridArea area = GetGridArea(p);
    if (IsDesigning() &&
        (area == TGridArea::gaBody || area == TGridArea::gaHeader || area == TGridArea::gaInput))
        return;
    switch (area) {
    case TGridArea::gaBody:
        cellRelease(shift, x, y);
        break;
    case TGridArea::gaFooter:
        if (TVlCustomColumn* column = GetColumnAtPos(p))
            DoFooterClick(column->GetIndex());
        break;
    case TGridArea::gaHeader:
        // Sorting needs the press and the release on the same column. pressed is compared but not
        // followed, which matters because the header-click handler has already run.
        if (TVlCustomColumn* column = GetColumnAtPos(p);
            column && column == pressed && column->Options().testFlag(TColumnOption::coCanSort)) {
            // The first click sorts the column, and later ones switch between ascending and
            // descending.
            if (column->Sorted())
                column->SetSortKind(column->SortKind() == TSortKind::skAscending
                                        ? TSortKind::skDescending
                                        : TSortKind::skAscending);
            else
                column->SetSorted(true);
        }
        break;
    case TGridArea::gaInput:
        if (TVlCustomColumn* column = GetColumnAtPos(p))
            InputColumn(column, {});
        break;
    default:
        if (GridState().testFlag(TGridStateFlag::gtMultiSelect))
            ClearSelection();
        break;
    }
}

void TVlCustomGrid::cellRelease(TShiftState shift, int x, int y) {
    const TPoint cell = GetCellAtPos(TPoint(x, y));
    // A click, and the edit that may follow, needs press and release on the same valid cell.
    const bool same = CellBounds(cell.X, cell.Y) && IsSameCell(cell, pressedCell_);
    if (same)
        DoCellClick(cell.X, cell.Y);
    if (!Columns()->Exists(cell.X))
        return;
    // With several rows selected a release opens no editor; below the last row it clears the
    // selection.
    if (GridState().testFlag(TGridStateFlag::gtMultiSelect)) {
        if (cell.Y == -1)
            ClearSelection();
        return;
    }
    if (!same)
        return;
    TRect r = GetCellRect(cell.X, cell.Y);
    if (takesMouse(cell.X, cell.Y))
        (*Columns())[cell.X]->Play()->MouseUp(TMouseButton::mbLeft, shift, x - r.Left, y - r.Top);
    (*Columns())[cell.X]->AdjustEditRect(GetRowLevel(cell.Y), r);
    // With goSecondClickEdit the first click only selects the cell and the next one edits it. The
    // point must also lie in the part of the cell that AdjustEditRect leaves for the editor.
    if (classlib::PtInRect(r, TPoint(x, y)) &&
        (!Options().testFlag(TGridOption::goSecondClickEdit) || pressedCellSelected_))
        EditCell(cell.X, cell.Y, {});
}

// ---- overlays -----------------------------------------------------------------------------------

void TVlCustomGrid::refreshColumnLine(int x) {
    RefreshRect(TRect(x, 0, x + 1, ClientHeight()));
}

void TVlCustomGrid::refreshRowLine(int y) {
    RefreshRect(TRect(0, y, ClientWidth(), y + 1));
}

// Gives the y of the line above a row, and the row's rectangle through rect. A row at 60 gives 59,
// the space before it; the top row keeps its own top, so the line does not slip out of the body.
int TVlCustomGrid::rowPositionY(int ARow, TRect& rect) {
    rect = GridStyle() == TGridStyle::gsReport ? GetRowRect(ARow) : GetSlideRect(ARow);
    return ARow == TopRow() ? rect.Top : rect.Top - 1;
}

void TVlCustomGrid::DrawRowPosition(int ARow) {
    if (ARow < 0)
        return;
    TRect r;
    const int y = rowPositionY(ARow, r);
    // The markers are drawn in the paint (overlay state); the drop row's strip repaints.
    RefreshRect(TRect(0, y - 5, r.Right + 1, y + 6));
}

void TVlCustomGrid::RefreshRowPosition() {
    // -1 means no marker has been shown yet.
    if (previousDropRow_ < 0)
        return;
    TRect r;
    const int y = rowPositionY(previousDropRow_, r);
    // Three strips cover what Paint draws for the marker: the two arrows and the line between
    // them. The arrow tips reach one pixel past their strips but lie on the line's row, which the
    // third covers. A change to the shapes in Paint must be made here too.
    RefreshRect(TRect(0, y - 5, 7, y + 6));
    RefreshRect(TRect(r.Right - 7, y - 5, r.Right + 1, y + 6));
    RefreshRect(TRect(7, y, r.Right, y + 1));
}

void TVlCustomGrid::Paint() {
    // The grid itself is painted first, so the overlays lie on top of it.
    TVlCustomGridControl::Paint();
    classlib::TCanvas& canvas = Canvas();
    const int w = ClientWidth();
    const int h = ClientHeight();
    using classlib::TPenMode;
    if (GridState().testFlag(TGridStateFlag::gtColumnResizing) && resizeColumn_) {
        // Inverting what lies beneath keeps the lines visible on any background colour short of
        // middle grey. The pen is set back to copying afterwards, as other painting uses the same
        // canvas.
        canvas.Pen().SetMode(TPenMode::pmNot);
        for (int x : {resizeStartLine_, resizeLine_}) {
            canvas.MoveTo(x, 0);
            canvas.LineTo(x, h);
        }
        canvas.Pen().SetMode(TPenMode::pmCopy);
    }
    if (rowLineShown_ && resizedRow_ >= 0) {
        canvas.Pen().SetMode(TPenMode::pmNot);
        canvas.MoveTo(0, resizeLinePoint_.Y);
        canvas.LineTo(w, resizeLinePoint_.Y);
        canvas.Pen().SetMode(TPenMode::pmCopy);
    }
    if (GridState().testFlag(TGridStateFlag::gtRowMoving) && dropRow_ >= 0) {
        TRect r;
        const int y = rowPositionY(dropRow_, r);
        const int m = r.Right - 1;
        canvas.Pen().SetColor(0x0000FF);
        canvas.Brush().SetColor(0x0000FF);
        // The left arrow points inwards: for y = 100 its tip is at (7, 100) and its head spans 95
        // to 105 at x = 2. The second polygon mirrors it from the right edge.
        canvas.Polygon({{0, y - 2},
                        {2, y - 2},
                        {2, y - 5},
                        {7, y},
                        {2, y + 5},
                        {2, y + 2},
                        {0, y + 2},
                        {0, y - 2}});
        canvas.Polygon({{m, y - 2},
                        {m - 2, y - 2},
                        {m - 2, y - 5},
                        {m - 7, y},
                        {m - 2, y + 5},
                        {m - 2, y + 2},
                        {m, y + 2},
                        {m, y - 2}});
        canvas.MoveTo(8, y);
        canvas.LineTo(r.Right - 7, y);
    }
}

// ---- the wheel ----------------------------------------------------------------------------------

namespace {

void stepBar(TVlScrollBar& bar, bool forward, bool page) {
    if (page)
        forward ? bar.PageDown() : bar.PageUp();
    else
        forward ? bar.Next() : bar.Prior();
}

} // namespace

bool TVlCustomGrid::DoMouseWheelDown(TShiftState shift, const TPoint& mousePos) {
    const bool handled = TVlCustomGridControl::DoMouseWheelDown(shift, mousePos);
    if (!handled || GridState().testFlag(TGridStateFlag::gtEdit))
        return handled;
    // Ctrl turns the single step into a page.
    const bool page = (shift & classlib::ssCtrl) != 0;
    TVlScrollBar& vert = *VertScrollBar();
    TVlScrollBar& horz = *HorzScrollBar();
    // Rows scroll until the end is reached. The wheel moves the columns only when no vertical bar
    // is visible, so reaching the last row does not suddenly send the grid sideways.
    if (vert.Max() > 0 && vert.Position() < vert.Max())
        stepBar(vert, true, page);
    else if (GridStyle() == TGridStyle::gsReport && horz.Max() > 0 && !vert.Visible())
        stepBar(horz, true, page);
    return handled;
}

bool TVlCustomGrid::DoMouseWheelUp(TShiftState shift, const TPoint& mousePos) {
    const bool handled = TVlCustomGridControl::DoMouseWheelUp(shift, mousePos);
    if (!handled || GridState().testFlag(TGridStateFlag::gtEdit))
        return handled;
    const bool page = (shift & classlib::ssCtrl) != 0;
    TVlScrollBar& vert = *VertScrollBar();
    TVlScrollBar& horz = *HorzScrollBar();
    // Whenever the rows can scroll at all, the wheel stays with them, even at the top; the columns
    // move only when there is nothing to scroll vertically.
    if (vert.Max() >= 1)
        stepBar(vert, false, page);
    else if (GridStyle() == TGridStyle::gsReport && horz.Max() > 0)
        stepBar(horz, false, page);
    return handled;
}

} // namespace grid
