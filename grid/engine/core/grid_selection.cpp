// The current cell, the row selection and the navigation steps the keyboard and the mouse call.
#include "grid/engine/core/custom_grid_control.h"

#include <QMetaObject>
#include <QPointer>

namespace grid {

namespace {

bool isReportStyle(TGridStyle style) {
    return style == TGridStyle::gsReport;
}

} // namespace

// Most moves of the selection end here. The position is stored first, then a running cell edit is
// ended and the view scrolled, and after that one of four branches updates the marks and requests
// the repaints: input row, single cell, multiple rows, or one full row. DoSelectCell comes last in
// the branches for data rows, when the state is complete.
void TVlCustomGridControl::SelectCell(int ACol, int ARow, TShiftState shift, bool resetMulti) {
    if (!CanSelectCell(ACol, ARow))
        return;
    const bool withShift = (shift & classlib::ssShift) != 0;
    const bool withCtrl = (shift & classlib::ssCtrl) != 0;
    // A plain selection ends a multiple one. NoSelection also resets the current cell to row -1
    // and column 0, and it runs before the old position is read below, so the comparison is made
    // with the reset position.
    if (gridState_.testFlag(TGridStateFlag::gtMultiSelect) && resetMulti && !withShift && !withCtrl)
        NoSelection();
    if (ACol < 0 || ACol >= columns_->Count() || !(*columns_)[ACol]->Enabled())
        return;
    const int oldCol = selectedColumn_;
    const int oldRow = GetSelectedRow();
    selectedColumn_ = ACol;
    selectedRow_ = ARow;
    const bool cellChanged = oldCol != ACol || oldRow != ARow;
    const bool rowChanged = oldRow != ARow;
    const bool report = isReportStyle(gridStyle_);
    if (cellChanged) {
        // The old position can be row -1 or a row that has since gone, and such a cell is not
        // reported. The new position is already stored when DoDeselectCell runs.
        if (CellBounds(oldCol, oldRow))
            DoDeselectCell(oldCol, oldRow);
        // A cell edit is discarded; an input edit is left for the input row to apply.
        if (gridState_.testFlag(TGridStateFlag::gtEdit))
            EndEditing();
    }
    // ARow can be -1 here, since SetSelectedRow accepts it to mean no row.
    if (autoScroll_ && ARow >= 0 && ARow < GetRowCount())
        ScrollToRow(ARow);
    if (inputSelected_) {
        // In the input row only the column counts, so staying in the same one needs no repaint and
        // no call.
        if (oldCol == ACol)
            return;
        DoInputSelectCell(ACol);
        RefreshColumn((*columns_)[ACol], TGridArea::gaInput);
        if (oldCol >= 0 && oldCol < columns_->Count())
            RefreshColumn((*columns_)[oldCol], TGridArea::gaInput);
        return;
    }
    if (GetRowCount() == 0)
        return;

    if (!options_.testFlag(TGridOption::goSelectFullRow)) {
        if (cellChanged) {
            if (rowChanged) {
                if (report) {
                    RefreshIndicator(ARow);
                    RefreshIndicator(oldRow);
                } else {
                    RefreshSlide(ARow, true);
                    if (RowExist(oldRow))
                        RefreshSlide(oldRow, true);
                }
            }
            RefreshCell(ACol, ARow);
            RefreshCell(oldCol, oldRow);
        }
        // Called even when the cell has not changed, so selecting the same cell again is reported
        // too.
        DoSelectCell(ACol, ARow);
        return;
    }

    if (options_.testFlag(TGridOption::goMultiSelect) && (withCtrl || withShift)) {
        gridState_.setFlag(TGridStateFlag::gtMultiSelect, true);
        if (withCtrl && !withShift) {
            // Ctrl alone toggles one row and makes it the anchor from which a later Shift
            // selection extends.
            anchorRow_ = ARow;
            if (RowExist(ARow))
                SetSelected(ARow, !GetSelected(ARow));
            if (rowChanged && RowExist(oldRow)) {
                if (!report)
                    RefreshSlide(oldRow, true);
                RefreshRow(oldRow, false);
            }
            DoSelectCell(ACol, ARow);
            return;
        }
        const int rows = GetRowCount();
        // The anchor may lie beyond the end if rows have been removed since it was set. The empty
        // grid has returned above, so rows - 1 is at least 0, as std::clamp needs.
        const int anchor = std::clamp(anchorRow_ < 0 ? ARow : anchorRow_, 0, rows - 1);
        const int target = std::clamp(ARow, 0, rows - 1);
        const int low = std::min(anchor, target);
        const int high = std::max(anchor, target);
        // Shift alone replaces the selection, and Ctrl+Shift adds to it. The anchor stays put:
        // with anchor 4, Shift on row 7 selects 4 to 7, and Shift on row 2 after that leaves 2 to
        // 4.
        if (!withCtrl) {
            if (low > 0)
                SelectRange(0, low - 1, false);
            if (high < rows - 1)
                SelectRange(high + 1, rows - 1, false);
        }
        SelectRange(low, high, true);
        if (rowChanged) {
            RefreshRow(ARow, false);
            RefreshRow(oldRow, false);
            if (!report) {
                RefreshSlide(ARow, false);
                if (RowExist(oldRow))
                    RefreshSlide(oldRow, false);
            }
        }
        DoSelectCell(ACol, ARow);
        return;
    }

    // Within the same row only the mark of the current cell moves, so two cells are repainted, and
    // only if that mark is shown.
    if (!rowChanged) {
        if (appearanceOptions_.testFlag(TAppearanceOption::aoIndicateSelectedCell) &&
            oldCol != ACol) {
            RefreshCell(ACol, ARow);
            if (oldCol >= 0 && oldCol < columns_->Count())
                RefreshCell(oldCol, oldRow);
        }
    } else if (!gridState_.testFlag(TGridStateFlag::gtMultiSelect) && RowExist(oldRow)) {
        SetSelected(oldRow, false);
    }
    if (RowExist(ARow))
        SetSelected(ARow, true);
    // A later Shift selection starts from this row.
    anchorRow_ = ARow;
    if (!IsUpdating()) {
        if (report) {
            RefreshRow(ARow, false);
            RefreshRow(oldRow, false);
        } else {
            if (RowExist(ARow))
                RefreshSlide(ARow, false);
            if (RowExist(oldRow))
                RefreshSlide(oldRow, false);
        }
    }
    DoSelectCell(ACol, ARow);
}

// -1 is accepted and means no row; other values outside the grid are ignored. The selection leaves
// the input row, and a multiple selection ends because no shift state is passed.
void TVlCustomGridControl::SetSelectedRow(int value) {
    const int rows = GetRowCount();
    if (rows == 0 || value < -1 || value >= rows)
        return;
    inputSelected_ = false;
    SelectCell(selectedColumn_, value, 0, true);
}

void TVlCustomGridControl::SetSelectedColumn(int value) {
    if (value < 0 || value >= columns_->Count())
        return;
    SelectCell(value, GetSelectedRow(), 0, true);
}

void TVlCustomGridControl::SelectFirstRow(TShiftState shift) {
    // Must be cleared before SelectCell, which would otherwise treat the move as one within the
    // input row.
    inputSelected_ = false;
    SelectCell(selectedColumn_, GetFirstVisibleRow(), shift, true);
    VertScrollBar()->First();
}

void TVlCustomGridControl::SelectLastRow(TShiftState shift) {
    inputSelected_ = false;
    SelectCell(selectedColumn_, GetLastVisibleRow(), shift, true);
    VertScrollBar()->Last();
}

void TVlCustomGridControl::SelectFirstColumn() {
    TVlCustomColumn* column = columns_->GetFirstSelectable();
    if (!column)
        return;
    SetSelectedColumn(column->GetIndex());
    ScrollToColumn(column);
}

void TVlCustomGridControl::SelectLastColumn() {
    TVlCustomColumn* column = columns_->GetLastSelectable();
    if (!column)
        return;
    SetSelectedColumn(column->GetIndex());
    ScrollToColumn(column);
}

// From the input row this goes to the first visible row, otherwise to the next row that is visible
// and can be selected. On the last row nothing happens unless wrapToNext is set; then the focus
// goes to the next control and the first row is selected.
void TVlCustomGridControl::MoveSelectionDown(TShiftState shift, bool wrapToNext) {
    const int rows = GetRowCount();
    if (rows == 0)
        return;
    int target = -1;
    if (inputSelected_) {
        SetInputSelected(false);
        target = GetFirstVisibleRow();
    } else {
        const int row = GetSelectedRow();
        if (row < 0)
            return;
        if (row >= rows - 1) {
            if (wrapToNext) {
                // The focus change is only queued here, so SelectFirstRow still runs before it.
                SelectNextControl();
                SelectFirstRow(0);
            }
            return;
        }
        for (int i = row + 1; i < rows; ++i)
            if (GetRowVisible(i) && CanSelectCell(selectedColumn_, i)) {
                target = i;
                break;
            }
        if (target < 0)
            return;
    }
    SelectCell(selectedColumn_, target, shift, true);
    // Read again rather than taken from target, because SelectCell may have refused the move.
    const int current = GetSelectedRow();
    if (!RowExist(current))
        return;
    const int bottom = isReportStyle(gridStyle_) ? GetCellRect(selectedColumn_, current).Bottom
                                                 : GetSlideRect(current).Bottom;
    // A row taller than the body stays at the top, where what is typed into it shows.
    if (bottom >= GetBodyRect().Bottom && current != topRow_)
        VertScrollBar()->Next();
}

void TVlCustomGridControl::MoveSelectionUp(TShiftState shift) {
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    // In report style with goInput, the input row lies above the first visible row, so Up enters
    // it from there.
    if (row == GetFirstVisibleRow() && options_.testFlag(TGridOption::goInput) &&
        isReportStyle(gridStyle_)) {
        SetInputSelected(true);
        return;
    }
    if (inputSelected_)
        return;
    int target = -1;
    for (int i = row - 1; i >= 0; --i)
        if (GetRowVisible(i) && CanSelectCell(selectedColumn_, i)) {
            target = i;
            break;
        }
    if (target < 0)
        return;
    SelectCell(selectedColumn_, target, shift, true);
    if (target < topRow_)
        VertScrollBar()->Prior();
}

void TVlCustomGridControl::MoveSelectionLeft() {
    if (selectedColumn_ < 0 || selectedColumn_ >= columns_->Count())
        return;
    TVlCustomColumn* column = (*columns_)[selectedColumn_]->GetPrevColumn();
    if (!column)
        return;
    SelectCell(column->GetIndex(), GetSelectedRow(), 0, true);
    if (isReportStyle(gridStyle_))
        ScrollToColumn(column);
}

void TVlCustomGridControl::MoveSelectionRight() {
    if (selectedColumn_ < 0 || selectedColumn_ >= columns_->Count())
        return;
    TVlCustomColumn* column = (*columns_)[selectedColumn_]->GetNextColumn();
    if (!column)
        return;
    SelectCell(column->GetIndex(), GetSelectedRow(), 0, true);
    if (isReportStyle(gridStyle_))
        ScrollToColumn(column);
}

// Steps over delta visible rows, and hidden ones do not count: from row 4 with delta 3 and row 6
// hidden, it passes 5, 7 and 8 and ends on 8. It stops early at the first or last visible row.
void TVlCustomGridControl::MoveSelectionBy(int delta) {
    int r = GetSelectedRow();
    if (delta > 0) {
        const int last = GetLastVisibleRow();
        for (int passed = 0; passed < delta && r < last;) {
            ++r;
            if (GetRowVisible(r))
                ++passed;
        }
    } else if (delta < 0) {
        const int first = GetFirstVisibleRow();
        for (int passed = 0; passed < -delta && first < r;) {
            --r;
            if (GetRowVisible(r))
                ++passed;
        }
    } else {
        return;
    }
    SetSelectedRow(r);
}

void TVlCustomGridControl::MoveToNextCell(bool wrapToNext) {
    if (selectedColumn_ < 0 || selectedColumn_ >= columns_->Count())
        return;
    // On to the next column the selection can take; from the last such one (columns of no width
    // or disabled after it) to the next row.
    TVlCustomColumn* current = (*columns_)[selectedColumn_];
    // GetNextColumn gives the column itself when there is none to move on to, so comparing the two
    // detects the last cell.
    if (current->GetNextColumn() != current) {
        MoveSelectionRight();
        return;
    }
    if (inputSelected_) {
        SelectNextControl();
        return;
    }
    MoveSelectionDown(0, wrapToNext);
    // The column is set after the row has moved, which puts Tab on the first cell of the new row.
    if (TVlCustomColumn* first = columns_->GetFirstSelectable())
        SetSelectedColumn(first->GetIndex());
}

void TVlCustomGridControl::MoveToPrevCell() {
    if (selectedColumn_ < 0 || selectedColumn_ >= columns_->Count())
        return;
    TVlCustomColumn* current = (*columns_)[selectedColumn_];
    if (current->GetPrevColumn() != current) {
        MoveSelectionLeft();
        return;
    }
    if (inputSelected_)
        return;
    const int row = GetSelectedRow();
    MoveSelectionUp(0);
    // Shift+Tab from the first cell leaves the grid, as Tab from the last one does.
    if (GetSelectedRow() == row && !inputSelected_) {
        SelectPrevControl();
        return;
    }
    if (TVlCustomColumn* last = columns_->GetLastSelectable())
        SetSelectedColumn(last->GetIndex());
}

// Marks hidden rows as well. With gtMultiSelect set, the next plain selection clears them all
// through NoSelection.
void TVlCustomGridControl::SelectAll() {
    if (!MultiSelect())
        return;
    BeginUpdate();
    const int rows = GetRowCount();
    for (int i = 0; i < rows; ++i)
        SetSelected(i, true);
    gridState_.setFlag(TGridStateFlag::gtMultiSelect, true);
    EndUpdate();
}

void TVlCustomGridControl::NoSelection() {
    BeginUpdate();
    ClearSelection();
    gridState_.setFlag(TGridStateFlag::gtMultiSelect, false);
    selectedRow_ = -1;
    selectedColumn_ = 0;
    EndUpdate();
}

// Sets only the state; no row is marked here.
void TVlCustomGridControl::SetMultiSelected() {
    gridState_.setFlag(TGridStateFlag::gtMultiSelect, true);
}

void TVlCustomGridControl::SelectNextControl() {
    // After the current event, as a posted Tab would be.
    QPointer<TVlCustomGridControl> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->focusNextChild();
        },
        Qt::QueuedConnection);
}

} // namespace grid
