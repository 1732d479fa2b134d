/*
 * Finds rows by their text, computes totals over a column, and turns keys into selection moves,
 * edits and search as you type. KeyDown cancels a running gesture on Escape; other keys go through
 * the base class to ProcessKeyDown, which moves the selection or scrolls. KeyPress takes
 * characters: it may start an edit, and in a column without coEditing it adds them to searchText_,
 * which SearchNext looks up as a prefix. Each such key restarts searchTimer_, and doSearchTimer
 * empties the text after a pause. Locate and FindText search with the caller's options and leave
 * searchText_ alone.
 */
#include "classlib/controls/timer.h"
#include "classlib/format/number_format.h"
#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/core/custom_grid.h"

#include <QString>

namespace grid {

namespace {

QString qs(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// An exact search compares the whole cell, so an empty text finds empty cells. Otherwise the text
// may stand anywhere: "bac" is found in "Abacus". The empty text is ruled out there because
// contains() would accept it in each cell.
bool locateMatch(const QString& cell, const QString& text, TSearchOptions options) {
    const bool exact = options.testFlag(TSearchOption::soExactMatch);
    const Qt::CaseSensitivity cs = options.testFlag(TSearchOption::soCaseInsensitive)
                                       ? Qt::CaseInsensitive
                                       : Qt::CaseSensitive;
    if (exact)
        return QString::compare(cell, text, cs) == 0;
    return !text.isEmpty() && cell.contains(text, cs);
}

// The cell text begins with the text, case aside.
bool searchPrefixMatch(const std::u16string& cell, const std::u16string& text) {
    // left() returns the whole string when the cell is shorter than the text, so the cell "Ab"
    // does not match "Abacus".
    const QString wanted = qs(text);
    return QString::compare(qs(cell).left(wanted.size()), wanted, Qt::CaseInsensitive) == 0;
}

} // namespace

// When several columns carry coSearchColumn, the one with the lowest index is used.
TVlCustomColumn* TVlCustomGrid::GetSearchColumn() const {
    TVlColumns& columns = *const_cast<TVlCustomGrid*>(this)->Columns();
    for (int i = 0; i < columns.Count(); ++i)
        if (columns[i]->Options().testFlag(TColumnOption::coSearchColumn))
            return columns[i];
    return nullptr;
}

// The pause ends the word, so the next key begins a new one. The timer is switched off here and
// stays off until KeyPress starts it again.
void TVlCustomGrid::doSearchTimer() {
    searchText_.clear();
    searchTimer_->SetEnabled(false);
}

// Selects the next visible row whose cell begins with the text, case aside. The search starts
// below the selected row, wraps to the top and ends with the selected row itself: with 5 rows and
// row 2 selected the order is 3, 4, 0, 1, 2. A sole match that is already selected is thus still
// reported as found.
bool TVlCustomGrid::SearchNext(int ACol, const std::u16string& text, bool fromTop) {
    const int count = GetRowCount();
    if (count == 0)
        return false;
    const QString wanted = qs(text);
    // Visibility is tested first, so the text of a hidden row is not fetched. An empty text
    // matches each visible row.
    auto matches = [&](int row) {
        return GetRowVisible(row) && QString::compare(qs(GetCells(ACol, row)).left(wanted.size()),
                                                      wanted, Qt::CaseInsensitive) == 0;
    };
    auto select = [&](int row) {
        SetSelectedRow(row);
        // Between BeginUpdate and EndUpdate the view is left where it is; the selection still
        // moves.
        if (!IsUpdating())
            ScrollToRow(row);
        return true;
    };
    if (fromTop) {
        for (int r = 0; r < count; ++r)
            if (matches(r))
                return select(r);
        return false;
    }
    const int selected = SelectedRow();
    for (int r = selected + 1; r < count; ++r)
        if (matches(r))
            return select(r);
    for (int r = 0; r <= selected && r < count; ++r)
        if (matches(r))
            return select(r);
    return false;
}

// Both ends of the range are included, and FromRow greater than ToRow finds nothing. The rows are
// not checked against the grid, so callers must pass existing ones, as FindText does. The first
// match is selected.
bool TVlCustomGrid::Locate(int ACol, int FromRow, int ToRow, const std::u16string& text,
                           TSearchOptions options) {
    const QString wanted = qs(text);
    for (int r = FromRow; r <= ToRow; ++r) {
        if (!options.testFlag(TSearchOption::soSearchInvisible) && !GetRowVisible(r))
            continue;
        if (locateMatch(qs(GetCells(ACol, r)), wanted, options)) {
            SetSelectedRow(r);
            if (!IsUpdating())
                ScrollToRow(r);
            return true;
        }
    }
    return false;
}

bool TVlCustomGrid::FindText(int ACol, const std::u16string& text, TSearchOptions options) {
    const int count = GetRowCount();
    if (count == 0)
        return false;
    if (!options.testFlag(TSearchOption::soFromSelected))
        return Locate(ACol, 0, count - 1, text, options);
    // With 10 rows and row 6 selected, rows 7 to 9 are searched first. With soContinueFromTop a
    // second pass then takes rows 0 to 9, the selected one included. When the last row is
    // selected, the first range is empty and simply fails.
    if (Locate(ACol, SelectedRow() + 1, count - 1, text, options))
        return true;
    if (options.testFlag(TSearchOption::soContinueFromTop))
        return Locate(ACol, 0, count - 1, text, options);
    return false;
}

bool TVlCustomGrid::SearchRow(const std::u16string& text) {
    bool found = false;
    for (int i = 0; i < Columns()->Count(); ++i)
        found = SearchNext(i, text, false) || found;
    return found;
}

// Reads the cells' text and converts it, so the column must hold numbers. Hidden rows count too,
// and an empty grid gives 0. An average of 2, 4 and 9 is built as 15 and then divided by 3, giving
// 5.
double TVlCustomGrid::GetFormulaValue(TVlCustomColumn* column, TFormulaKind formulaKind) {
    const int index = column->GetIndex();
    const int count = GetRowCount();
    auto value = [&](int row) {
        return classlib::StrToFloat(qs(GetCells(index, row)).toStdString());
    };
    // Both extremes start from the first row's value: a column of negative numbers has a
    // negative maximum.
    double v = 0;
    if ((formulaKind == TFormulaKind::fkMinimum || formulaKind == TFormulaKind::fkMaximum) &&
        count > 0)
        v = value(0);
    for (int r = 0; r < count; ++r) {
        const double x = value(r);
        switch (formulaKind) {
        case TFormulaKind::fkAverage:
        case TFormulaKind::fkSum:
            v += x;
            break;
        case TFormulaKind::fkMaximum:
            if (x > v)
                v = x;
            break;
        case TFormulaKind::fkMinimum:
            if (x < v)
                v = x;
            break;
        default:
            // A kind other than these four gives 0 as soon as the first row is reached.
            return 0;
        }
    }
    if (formulaKind == TFormulaKind::fkAverage && v != 0 && count > 0)
        v /= count;
    return v;
}

} // namespace grid

namespace grid {

// ---- keys ---------------------------------------------------------------------------------------

void TVlCustomGrid::KeyDown(uint16_t& key, TShiftState shift) {
    // Escape calls off a drag or a resize under way, and does nothing else.
    const TGridState gestures = TGridState(TGridStateFlag::gtRowMoving) |
                                TGridStateFlag::gtColumnMoving | TGridStateFlag::gtColumnResizing;
    if (key == classlib::VK_ESCAPE && (GridState() & gestures)) {
        CancelGestures();
        key = 0;
        return;
    }
    // The base class sees the key first and shares the same variable, so a key it sets to 0 falls
    // through to the default case of ProcessKeyDown.
    TVlCustomGridControl::KeyDown(key, shift);
    ProcessKeyDown(key, shift);
}

uint32_t TVlCustomGrid::GetDlgCode() {
    uint32_t code =
        TVlCustomGridControl::GetDlgCode() | classlib::DLGC_WANTARROWS | classlib::DLGC_WANTCHARS;
    const bool anyVisible = Columns()->VisibleCount() > 0;
    // Tab is claimed only when there is a cell for it to move to. Otherwise the flag is cleared,
    // even if the base class had set it, so that Tab can leave the grid.
    if (WantTabs() && anyVisible && (GetRowCount() > 0 || InputSelected()))
        code |= classlib::DLGC_WANTTAB;
    else
        code &= ~classlib::DLGC_WANTTAB;
    return code;
}

// The two rows may come in either order. The shift state is not consulted: without Shift, the
// SelectCell call that follows in the Home and End cases finds gtMultiSelect set and drops the
// range again.
void TVlCustomGrid::SelectRows(TShiftState, int FromRow, int ToRow) {
    if (FromRow == ToRow || !MultiSelect())
        return;
    SetGridState(GridState() | TGridStateFlag::gtMultiSelect);
    for (int r = std::min(FromRow, ToRow); r <= std::max(FromRow, ToRow); ++r)
        if (RowExist(r) && GetRowVisible(r))
            SetSelected(r, true);
}

void TVlCustomGrid::ProcessKeyDown(uint16_t& key, TShiftState shift) {
    using namespace classlib;
    if (Options().testFlag(TGridOption::goDisableKeys))
        return;
    const bool editing = GridState().testFlag(TGridStateFlag::gtEdit) ||
                         GridState().testFlag(TGridStateFlag::gtInput);
    // While an editor is open these keys move its caret. Tab and the page keys still go on to the
    // switch.
    if (editing && (key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_RIGHT ||
                    key == VK_UP || key == VK_DOWN))
        return;
    const int n = GetVisibleCount(false);
    // Left and Right step between cells only where a single current cell matters; with plain full
    // row selection they scroll sideways instead.
    const bool cellMoves = InputSelected() || !Options().testFlag(TGridOption::goSelectFullRow) ||
                           AppearanceOptions().testFlag(TAppearanceOption::aoIndicateSelectedCell);
    switch (key) {
    case VK_TAB:
        // Ctrl+Tab leaves the grid (what was typed is stored first); Tab goes from cell to cell,
        // and out of the grid from its last cell.
        if (shift & ssCtrl) {
            if (editing)
                applyAndEnd();
            if (shift & ssShift)
                SelectPrevControl();
            else
                SelectNextControl();
        } else if (shift & ssShift) {
            MoveToPrevCell();
        } else {
            MoveToNextCell(true);
        }
        break;
    case VK_LEFT:
        if (cellMoves)
            MoveSelectionLeft();
        else
            HorzScrollBar()->Prior();
        break;
    case VK_RIGHT:
        if (cellMoves)
            MoveSelectionRight();
        else
            HorzScrollBar()->Next();
        break;
    case VK_UP:
        MoveSelectionUp(shift);
        break;
    case VK_DOWN:
        MoveSelectionDown(shift, false);
        break;
    case VK_HOME:
        // The range has to be marked before the move, because afterwards SelectedRow() is no
        // longer the row it started from.
        SelectRows(shift, 0, SelectedRow());
        if (HomeEndBehaviour() == THomeEndBehaviour::hebTopBottom) {
            if (Columns()->Exists(SelectedColumn()))
                SelectFirstRow(shift);
        } else {
            SelectFirstColumn();
        }
        break;
    case VK_END:
        SelectRows(shift, SelectedRow(), GetRowCount() - 1);
        if (HomeEndBehaviour() == THomeEndBehaviour::hebTopBottom) {
            if (Columns()->Exists(SelectedColumn()))
                SelectLastRow(shift);
        } else {
            SelectLastColumn();
        }
        break;
    case VK_PRIOR:
    case VK_NEXT:
        // The selection leaves the edited cell, which would end its edit unapplied: what was
        // typed is stored first, as Return, a click and the wheel store it.
        if (editing)
            applyAndEnd();
        if (n == 0) {
            // No whole row in view (rows taller than the body): a page is one row, shown at
            // the top.
            MoveSelectionBy(key == VK_NEXT ? 1 : -1);
            if (RowExist(SelectedRow()))
                ScrollToRow(SelectedRow());
        } else if (key == VK_NEXT) {
            // The first press goes to the last whole row in view, and later ones move a page. With
            // TopRow() 10 and n = 5, row 12 goes to the last row in view. From row 14 the
            // selection and the scroll bar both move by 5, unless 14 + 5 exceeds the row count,
            // when the last row is selected.
            if (SelectedRow() < TopRow() + n - 1)
                SetSelectedRow(GetLastRowInView(n));
            else if (SelectedRow() + n > GetRowCount())
                SelectLastRow({});
            else {
                MoveSelectionBy(n);
                VertScrollBar()->MoveBy(n);
            }
        } else if (SelectedRow() > TopRow()) {
            SetSelectedRow(TopRow());
        } else {
            MoveSelectionBy(-n);
            VertScrollBar()->MoveBy(-n);
        }
        break;
    default:
        break;
    }
}

void TVlCustomGrid::KeyPress(char16_t& key) {
    TVlCustomGridControl::KeyPress(key);
    // While an editor is open the characters belong to it, and 27 is Escape, which must neither
    // start an edit nor join the search text.
    if (GridState().testFlag(TGridStateFlag::gtEdit) ||
        GridState().testFlag(TGridStateFlag::gtInput) ||
        Options().testFlag(TGridOption::goDisableKeys) || key == 27)
        return;
    if (key == 13 && WantReturns()) {
        if (!InputSelected()) {
            switch (SelectionMoveDirection()) {
            case TSelectionMoveDirection::mdUp:
                MoveSelectionUp({});
                break;
            case TSelectionMoveDirection::mdDown:
                MoveSelectionDown({}, false);
                break;
            case TSelectionMoveDirection::mdLeft:
                MoveSelectionLeft();
                break;
            case TSelectionMoveDirection::mdRight:
                MoveSelectionRight();
                break;
            case TSelectionMoveDirection::mdNone:
                break;
            }
        } else if (InputEnterMode() == TInputEnterMode::imAlways) {
            // The order matters: the edit is applied before the editor is emptied, and the new row
            // is added before the column's InputValue is put back. That text ends up selected, so
            // the next key typed replaces it.
            ApplyEditing();
            if (InplaceEdit())
                InplaceEdit()->SetTextW({});
            AddRowFromInput();
            if (InplaceEdit() && Columns()->Exists(InputColumn())) {
                InplaceEdit()->SetTextW((*Columns())[InputColumn()]->InputValue());
                InplaceEdit()->SelectAll();
            }
        }
    }
    // Read only now, because Return may have moved the selection above; what follows works on the
    // new cell.
    const int col = SelectedColumn();
    if (!Columns()->Exists(col) || !(InputSelected() || RowExist(SelectedRow())))
        return;
    TVlCustomColumn* column = (*Columns())[col];
    // UpdateColumnPlay stands last because it should run only for a column whose Play() may take
    // the key: a writable grid, a data row, and a column that is editable or clickable.
    if (column->Play() && !ReadOnly() && !InputSelected() &&
        (column->Options().testFlag(TColumnOption::coEditing) ||
         column->GetColumnStyle().testFlag(TColumnStyleFlag::csClickable)) &&
        UpdateColumnPlay(col, SelectedRow(), GetCellRect(col, SelectedRow())))
        column->Play()->KeyPress(key);
    // Return and Tab end here, after Play() has had its turn, so they cannot start an edit or
    // become part of the search text.
    if (key == 13 || key == 9) {
        key = 0;
        return;
    }
    if (column->IsKeyValid(key)) {
        if (InputSelected()) {
            StartInput(col, key);
        } else {
            // The wheel or the scroll bar may have taken the row out of view: it comes back,
            // so that the edit begun here is seen and takes every key that follows.
            BringCellIntoView(col, SelectedRow());
            StartEdit(col, SelectedRow(), key);
        }
    } else if (column->Options().testFlag(TColumnOption::coEditing) && !ReadOnly()) {
        // A character the cell cannot take (a sign in a number without one): the user is told.
        if (const std::u16string why = column->KeyRefusal(key); !why.empty()) {
            BringCellIntoView(col, SelectedRow());
            const TRect cell = InputSelected() ? GetInputCellRect(col)
                                               : GetCellRect(col, SelectedRow());
            ShowColumnHint(cell.Left, cell.Bottom + 2, why);
            key = 0;
            return;
        }
    }
    TVlCustomColumn* search = GetSearchColumn();
    // In a column with coEditing, typed characters are meant for the cell, so only other columns
    // search. A key of 0 has already been used up.
    if (InputSelected() || column->Options().testFlag(TColumnOption::coEditing) || !search ||
        GetRowCount() == 0 || key == 0)
        return;
    // Switching the timer off and on starts its interval afresh, so the text is cleared only after
    // a pause in typing.
    searchTimer_->SetEnabled(false);
    searchTimer_->SetEnabled(true);
    searchText_ += key;
    // A longer word that the selected row still begins with keeps that row: "ab" after "a"
    // stays on the "Abacus" that "a" found.
    const int row = SelectedRow();
    // A single letter skips this test and searches on from the selected row, so the same letter
    // typed again after a pause steps to the next match.
    if (searchText_.size() > 1 && RowExist(row) && GetRowVisible(row) &&
        searchPrefixMatch(GetCells(search->GetIndex(), row), searchText_))
        return;
    SearchNext(search->GetIndex(), searchText_, false);
}

} // namespace grid
