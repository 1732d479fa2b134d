// The row tree of the in-memory grid: rows are stored depth-first, a row's descendants directly
// after it and deeper; collapsing hides them, and rows coming into view or leaving it move the
// painted body instead of repainting it.
#include "grid/engine/memory/vela_grid.h"

#include <algorithm>

namespace grid {

using classlib::TRect;

// ---- queries ------------------------------------------------------------------------------------

int TVelaGrid::GetChildCount(int ARow, bool recurse) {
    // Rejects a bad index before the store is asked. With recurse the answer covers the whole
    // subtree, the same figure GetLastChild and AddChildRow use to find where a subtree ends.
    checkRow(ARow);
    return recurse ? cells_->GetChildCount(ARow) : cells_->GetChildsCount(ARow);
}

int TVelaGrid::GetParent(int ARow) {
    // Gives -1 for a row of the top level. The store links rows by pointer, so the parent's
    // present index is looked up at the moment of the call and goes stale once rows are inserted,
    // moved or deleted.
    const TRow* row = cells_->GetRow(ARow);
    if (row->Level == 0 || !row->Parent)
        return -1;
    return cells_->GetRowIndex(row->Parent);
}

int TVelaGrid::GetFirstChild(int ARow) {
    checkRow(ARow);
    // Depth-first order leaves one place for a first child: the next row, if it is deeper. With
    // levels 0, 1, 0 row 0 answers 1 and row 1 answers -1.
    return ARow + 1 < GetRowCount() && GetRowLevel(ARow + 1) > GetRowLevel(ARow) ? ARow + 1 : -1;
}

int TVelaGrid::GetLastChild(int ARow) {
    checkRow(ARow);
    // The result is the last row of the subtree, which can be a grandchild or deeper. Row 4 with 3
    // descendants answers 7, whatever level row 7 has.
    const int descendants = cells_->GetChildCount(ARow);
    return descendants > 0 ? ARow + descendants : -1;
}

int TVelaGrid::GetNextSibling(int ARow) {
    // Deeper rows on the way belong to the subtree and are passed over; a shallower row means the
    // parent's subtree has ended. With levels 0, 1, 2, 1, 0 row 1 skips row 2 and answers 3, while
    // row 3 meets row 4 and answers -1.
    const int level = GetRowLevel(ARow);
    for (int i = ARow + 1; i < GetRowCount(); ++i) {
        const int l = GetRowLevel(i);
        if (l == level)
            return i;
        if (l < level)
            break;
    }
    return -1;
}

int TVelaGrid::GetPrevSibling(int ARow) {
    // The same walk upwards: the first shallower row met is the parent, so nothing above it can be
    // a sibling.
    const int level = GetRowLevel(ARow);
    for (int i = ARow - 1; i >= 0; --i) {
        const int l = GetRowLevel(i);
        if (l == level)
            return i;
        if (l < level)
            break;
    }
    return -1;
}

void TVelaGrid::ParentRowProc(int& ARow, int& sibling) {
    // The sibling has to be read before ARow is overwritten with its parent. One call climbs one
    // level, and ARow comes back as -1 from a row of the top level.
    sibling = GetNextSibling(ARow);
    ARow = GetParent(ARow);
}

void TVelaGrid::GetRowsHeight(int ARow, int& count, int& height) {
    // count takes in the descendants whether open or collapsed, while height adds those whose
    // ancestors up to ARow are expanded, plus ARow itself. With levels 0, 1, 2, 1 and row 1
    // collapsed, row 0 gets a count of 3 and the heights of rows 0, 1 and 3.
    const int space = GridSpace(TGridLinePosition::lpTopBottom);
    count = 0;
    height = GetRowHeight(ARow) + space;
    // Depth-first over the subtree: a row's height counts while every ancestor up to ARow is
    // expanded.
    const int level = GetRowLevel(ARow);
    std::vector<bool> open{GetExpanded(ARow)};
    for (int i = ARow + 1; i < GetRowCount(); ++i) {
        const int l = GetRowLevel(i);
        if (l <= level)
            break;
        // open holds one entry per ancestor, from ARow down to the parent of row i, so trimming to
        // the difference in level drops branches already left. The break above keeps that
        // difference at 1 or more, so back() has an entry to read.
        open.resize(static_cast<size_t>(l - level));
        ++count;
        const bool add = open.back();
        if (add)
            height += GetRowHeight(i) + space;
        // A row passes on openness only if it is itself in the open, so one collapsed ancestor
        // closes everything beneath it.
        open.push_back(add && GetExpanded(i));
    }
}

// ---- changes ------------------------------------------------------------------------------------

void TVelaGrid::AddChildRow(int ARow, TChildRowPosition position) {
    checkRow(ARow);
    // A last child goes behind the whole subtree, not behind the last direct child, or it would
    // split that child from its own descendants. Row 2 with 3 descendants gets the new row at 6.
    const int index =
        position == TChildRowPosition::crFirst ? ARow + 1 : ARow + cells_->GetChildCount(ARow) + 1;
    cells_->AddChildRow(ARow, index);
    TRow* parent = cells_->GetRow(ARow);
    // Rows shifted below the new one: the bounds are found again (a walk that stops at the
    // first visible row from either end).
    findFirstVisible();
    findLastVisible();
    applyDefaults(index);
    if (!IsUpdating()) {
        if (GetRowVisible(index))
            ShowRow(index, RowSize(), true);
        // The first child changes how the parent itself is drawn, since its child count is handed
        // to the column display.
        if (parent->ChildCount == 1)
            RefreshRow(ARow, false);
    }
    lastAddedRow_ = index;
    refreshRowNumbers();
    UpdateVertScrollBar();
}

void TVelaGrid::DeleteChildRow(int ARow, int index) {
    checkRow(ARow);
    // Taken before the deletion, because afterwards the count no longer tells whether the last
    // descendant has just gone.
    const int descendants = cells_->GetChildCount(ARow);
    if (descendants == 0)
        return;
    // index counts among the children of ARow and is turned into a grid row here; a negative
    // answer is reported with the caller's own index.
    const int row = cells_->GetAbsoluteIndex(ARow, index);
    if (row < 0)
        ListIndexError(index);
    DeleteRow(row);
    if (descendants == 1)
        RefreshRow(ARow, false);
}

void TVelaGrid::ClearChildRows(int ARow) {
    int count = 0;
    int height = 0;
    // Only the count is used here; the height comes along with it.
    GetRowsHeight(ARow, count, height);
    // Going from the end upwards keeps the indexes still to be deleted valid: for row 2 with 3
    // descendants the order is 5, 4, 3.
    for (int i = ARow + count; i > ARow; --i)
        cells_->DeleteRow(i);
    cells_->GetRow(ARow)->Clear();
    // The engine's row bookkeeping follows the rows that went.
    if (GetVisibleRows() == 0) {
        SetFirstVisibleIndex(0);
        SetLastVisibleIndex(0);
    } else {
        findFirstVisible();
        findLastVisible();
    }
    // With rows 3 to 5 gone from under row 2, a top row of 7 becomes 4 and still names the same
    // row, while a top row of 4 was itself removed and falls back to row 2.
    if (TopRow() > ARow)
        SetTopRow(TopRow() > ARow + count ? TopRow() - count : ARow);
    if (TopRow() >= GetRowCount())
        SetTopRow(std::max(GetRowCount() - 1, 0));
    // The selection follows the same rule as the top row: below the removed block it shifts up by
    // count, inside the block it passes to ARow.
    if (SelectedRow() > ARow) {
        if (SelectedRow() > ARow + count)
            SetSelectedCell(SelectedColumn(), SelectedRow() - count);
        else
            SetSelectedCell(SelectedColumn(), ARow);
    }
    UpdateVertScrollBar();
    Invalidate();
}

void TVelaGrid::SetExpanded(int ARow, bool value) {
    TRow* row = cells_->GetRow(ARow);
    // A row without children has nothing to open, and an unchanged state must not move the painted
    // body a second time or raise the event.
    if (row->ChildCount == 0 || row->Expanded == value)
        return;
    ExpandRows(ARow, row->ChildCount, value);
    row->Expanded = value;
    // The subtree lies below ARow and may hold the last visible row, or may have just lost it.
    findLastVisible();
    UpdateVertScrollBar();
    RefreshRow(ARow, false);
    // Raised for collapsing as well as expanding; a handler reads the row's new state to tell them
    // apart.
    DoExpand(ARow);
}

void TVelaGrid::ExpandRows(int ARow, int, bool value) {
    // The subtree is bounded by level, running until a row no deeper than ARow, so the unnamed
    // count argument plays no part.
    const int level = GetRowLevel(ARow);
    const int rows = GetRowCount();
    if (!value) {
        for (int i = ARow + 1; i < rows && GetRowLevel(i) > level; ++i) {
            // Rows already hidden under a collapsed descendant take no room in the body, and
            // handling them again would move it too far.
            if (!cells_->GetRow(i)->Shown)
                continue;
            cells_->ExpandRow(i, false);
            // A row switched off by its own Visible flag was not painted, so its change of Shown
            // moves nothing.
            if (cells_->GetRow(i)->Visible)
                ShowRow(i, GetRowHeight(i), false);
        }
        return;
    }
    for (int i = ARow + 1; i < rows && GetRowLevel(i) > level; ++i) {
        cells_->ExpandRow(i, true);
        if (cells_->GetRow(i)->Visible)
            ShowRow(i, GetRowHeight(i), true);
        // A collapsed descendant is shown but what lies under it stays hidden. At row 4 with 2
        // descendants i becomes 6 and the loop goes on with row 7; a leaf adds 0.
        if (!GetExpanded(i))
            i += cells_->GetChildCount(i);
    }
}

void TVelaGrid::SetRowVisible(int index, bool value) {
    if (value == GetRowVisible(index))
        return;
    cells_->ShowRow(index, value);
    // The flag alone does not decide: a row under a collapsed parent stays out of view even when
    // switched on, and then neither the bounds nor the body change.
    if (value == GetRowVisible(index)) {
        const int size = GridStyle() == TGridStyle::gsSlides ? SlideSize() : GetRowHeight(index);
        // Covers the first row to come into view and the last one to leave, where both bounds fall
        // on one index; otherwise the base adjusts them.
        if (GetVisibleRows() == (value ? 1 : 0)) {
            SetFirstVisibleIndex(value ? index : 0);
            SetLastVisibleIndex(value ? index : 0);
        } else {
            TVlCustomGrid::SetRowVisible(index, value);
        }
        if (!IsUpdating())
            ShowRow(index, size, value);
    }
}

// ---- moving the painted body --------------------------------------------------------------------

TRect TVelaGrid::showRowRect() {
    TRect r = GetBodyRect();
    // Starting from the left edge makes whatever is painted beside the body move together with its
    // rows.
    r.Left = 0;
    return r;
}

void TVelaGrid::scrollBody(const TRect& rect, int dy) {
    // Without a window, with an empty area or with no distance there is nothing painted to move.
    if (!HandleAllocated() || rect.Top >= rect.Bottom || dy == 0)
        return;
    // The area is also its own clip, so nothing outside it is touched, and SW_INVALIDATE has the
    // uncovered strip repainted.
    ScrollWindowEx(0, dy, &rect, &rect, nullptr, classlib::SW_INVALIDATE);
}

void TVelaGrid::refreshRowNumbers() {
    // Cells of an auto-increment column show the row index, so one inserted or deleted row changes
    // the number of the rows after it.
    if (IsUpdating())
        return;
    for (int c = 0; c < Columns()->Count(); ++c) {
        TVlCustomColumn* column = (*Columns())[c];
        if (column->ColumnType() == TColumnType::ctAutoInc && column->Visible())
            RefreshColumn(column, TGridArea::gaBody);
    }
}

void TVelaGrid::ShowRow(int ARow, int size, bool show) {
    // For rows that stay in the store; DeleteRow calls moveBodyForRow directly, because there the
    // index already belongs to the next row.
    moveBodyForRow(ARow, size, show, false);
}

void TVelaGrid::moveBodyForRow(int ARow, int size, bool show, bool removed) {
    // Expects the store to be changed already, since the count of visible rows is read in its new
    // state. The case then depends on where ARow lies relative to the top row.
    if (IsUpdating())
        return;
    TVlScrollBar* bar = VertScrollBar();
    const int space = GridSpace(TGridLinePosition::lpTopBottom);
    const bool report = GridStyle() != TGridStyle::gsSlides;
    TRect r = showRowRect();
    if (GetVisibleRows() == 0) {
        // The last row left: what is painted moves away and the top goes back to the start.
        TRect from = r;
        // Held at the top of the body, so a row that starts above it does not drag the area over
        // what is painted there.
        from.Top = std::max(r.Top, report ? GetRowTop(ARow) : GetSlideTop(ARow));
        SetTopRow(0);
        scrollBody(from, -(size + space));
        UpdateVertScrollBar();
        return;
    }
    if (ARow == TopRow()) {
        if (!show) {
            // A deleted top row already left its index to the next row.
            if (!bar->IsLast() && !removed) {
                const int next = GetFirstVisible(ARow + 1);
                // The search result is checked before use, since there may be no visible row after
                // ARow.
                if (next < GetRowCount() && GetRowVisible(next))
                    SetTopRow(next);
            }
            // Read before the body moves and used after it, so the step back is decided on the
            // state in which the row left.
            const bool last = bar->IsLast() && bar->Position() > 0;
            scrollBody(r, -(space + size));
            // At the end of the rows: one row steps back into view from above.
            if (last)
                bar->Prior();
        } else {
            scrollBody(r, GridSpace(TGridLinePosition::lpBottom) + size);
        }
    } else if (ARow > TopRow()) {
        r.Top = std::max(r.Top, report ? GetRowTop(ARow) : GetSlideTop(ARow));
        // Rows from ARow down give way or close up by the row and its spacing: size 20 with
        // spacing 1 moves them 21 down on showing and 21 up on hiding.
        scrollBody(r, show ? space + size : -(space + size));
        if (!show && bar->IsLast() && bar->Position() > 0)
            bar->Prior();
    } else if (bar->IsFirst()) {
        // With the bar at its start a row shown above the top becomes the new top, otherwise it
        // could not be scrolled to from there.
        if (show)
            SetTopRow(ARow);
        scrollBody(r, show ? space + size : space - size);
    } else {
        // Above the rows in view: only the bar's position changes.
        bar->BeginUpdate();
        if (!show && !bar->IsLast())
            bar->Prior();
        else
            bar->Next();
        bar->EndUpdate();
    }
    UpdateVertScrollBar();
}

} // namespace grid
