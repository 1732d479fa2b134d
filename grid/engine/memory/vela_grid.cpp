/*
 * Joins the painted grid control to the store that holds its rows and cells. For painting, a cell
 * is read into a record by column type and copied to the column's display, then its font is
 * settled. A changed cell reports back through the store's handler, which repaints it and raises
 * the change event unless an update is running. Row operations change the store first and then
 * bring the visible bounds, top row, selection and scroll bar into line, because these are plain
 * indexes that shift with the rows.
 */
#include "grid/engine/memory/vela_grid.h"

#include "classlib/format/errors.h"
#include "classlib/format/number_format.h"
#include "classlib/format/number_reading.h"
#include "grid/engine/columns/graphic_columns.h"
#include "grid/engine/memory/cell_text.h"
#include "platform/text_codec.h"

#include <QString>
#include <algorithm>
#include <set>

namespace grid {

using classlib::TRect;

TVelaGrid::TVelaGrid(classlib::TComponent* owner, QWidget* parent)
    : TVlCustomGrid(owner, parent), cells_(std::make_unique<TCells>(this, Columns())) {
    // Rows created by the store take their height from here, so SetRowSize has to pass on later
    // changes too.
    cells_->SetDefaultRowHeight(RowSize());
    // The handlers capture this, so they must not be called once the grid is being torn down; the
    // destructor detaches the change handler before it clears the store.
    cells_->OnCellChange = [this](TCells* s, int c, int r) { DoCellChange(s, c, r); };
    cells_->OnCellCompare = [this](TCells* s, TCell* a, TCell* b, int& compare) {
        DoCellsCompare(s, a, b, compare);
    };
}

TVelaGrid::~TVelaGrid() {
    // The store goes first: the columns it reads die with the base.
    cells_->OnCellChange = nullptr;
    // With the change handler detached, clearing cells cannot call back into a grid that is half
    // destroyed.
    cells_->ClearColumns();
}

// ---- checks -------------------------------------------------------------------------------------

void TVelaGrid::checkCell(int ACol, int ARow) {
    if (ACol < 0 || ACol >= Columns()->Count() || ARow < 0 || ARow >= GetRowCount())
        throw classlib::Exception("Cell out of bounds (" + std::to_string(ACol) + ", " +
                                  std::to_string(ARow) + ")");
}

void TVelaGrid::checkRow(int index) {
    if (index < 0 || index >= GetRowCount())
        ListIndexError(index);
}

int TVelaGrid::rowSizeForStyle() {
    // The height a new row takes on screen: a whole slide in the slides style, otherwise the
    // default row.
    return GridStyle() == TGridStyle::gsSlides ? SlideSize() : RowSize();
}

void TVelaGrid::findLastVisible() {
    // Searched from the end backwards. Without visible rows the bound is 0, which is also a valid
    // index, so callers test GetVisibleRows before they rely on it.
    SetLastVisibleIndex(GetVisibleRows() == 0 ? 0 : GetLastVisible(GetRowCount() - 1));
}

void TVelaGrid::findFirstVisible() {
    SetFirstVisibleIndex(GetVisibleRows() == 0 ? 0 : GetFirstVisible(0));
}

// ---- cells --------------------------------------------------------------------------------------

TCell* TVelaGrid::GetCell(int ACol, int ARow) {
    // No bounds check is made here; GetCells, SetCells and GetEditText call checkCell first.
    return cells_->GetCell(ACol, ARow);
}

TCell* TVelaGrid::CellByName(const std::u16string& ACol, const std::u16string& ARow) {
    const classlib::TPoint p = GetCellByVariant(ACol, ARow);
    return GetCell(p.X, p.Y);
}

std::u16string TVelaGrid::GetCells(int ACol, int ARow) {
    checkCell(ACol, ARow);
    return GetCell(ACol, ARow)->GetAsString();
}

std::u16string TVelaGrid::GetEditText(int ACol, int ARow) {
    checkCell(ACol, ARow);
    TCell* cell = GetCell(ACol, ARow);
    // A number kept as a number is edited as the number rule reads it.
    if (dynamic_cast<TFloatCell*>(cell) && !cell->GetEmpty())
        return classlib::NumberEditTextW(cell->GetAsFloat());
    // An empty number cell also ends up here, so the editor opens with the cell's own text instead
    // of a formatted number.
    return cell->GetAsString();
}

void TVelaGrid::SetCells(int ACol, int ARow, const std::u16string& value) {
    checkCell(ACol, ARow);
    GetCell(ACol, ARow)->SetAsString(value);
}

bool TVelaGrid::IsCellEmpty(int ACol, int ARow) {
    return GetCell(ACol, ARow)->GetEmpty();
}

TColor TVelaGrid::GetCellColor(int ACol, int ARow) {
    // The column decides whether its cells take the grid's colour or keep their own.
    if ((*Columns())[ACol]->ParentCellColor())
        return TVlCustomGrid::GetCellColor(ACol, ARow);
    return GetCell(ACol, ARow)->Color();
}

std::u16string TVelaGrid::GetCellHint(int ACol, int ARow) {
    std::u16string hint = GetCell(ACol, ARow)->Hint();
    // The cell's hint is a starting value; the handler gets it by reference and may replace it.
    DoCellHint(ACol, ARow, hint);
    return hint;
}

TCellInfo TVelaGrid::GetCellInfo(int ACol, int ARow) {
    // Fills just the field that belongs to the column's type. Whoever reads the record has to pick
    // the field by the same type, as DrawCellData does.
    TCellInfo info;
    TCell* cell = GetCell(ACol, ARow);
    switch ((*Columns())[ACol]->ColumnType()) {
    case TColumnType::ctAutoInc:
        // The value is the row's index, counted from 0, so it follows the row's position and
        // nothing in the cell is read.
        info.AsInteger = ARow;
        break;
    case TColumnType::ctBoolean:
        info.AsBoolean = cell->GetAsBoolean();
        break;
    case TColumnType::ctDate:
        info.AsDateTime = cell->GetAsDateTime();
        break;
    case TColumnType::ctFloat:
        info.AsFloat = cell->GetAsFloat();
        break;
    case TColumnType::ctInteger:
        info.AsInteger = cell->GetAsInteger();
        break;
    case TColumnType::ctGuid:
    case TColumnType::ctString:
    case TColumnType::ctVirtual:
        info.AsString = cell->GetAsString();
        break;
    case TColumnType::ctGraphic:
        info.ObjectReference = cell->ObjectReference();
        break;
    default:
        break;
    }
    return info;
}

std::u16string TVelaGrid::GetDrawText(int ACol, int ARow) {
    // The wording is left to the column, which gets the typed value and not the cell's text.
    return (*Columns())[ACol]->GetDrawText(GetCellInfo(ACol, ARow));
}

std::u16string TVelaGrid::GetHintText(int ACol, int ARow) {
    return (*Columns())[ACol]->GetHintText(GetCellInfo(ACol, ARow));
}

// ---- painting -----------------------------------------------------------------------------------

bool TVelaGrid::DrawCellData(int ACol, int ARow, TCellState cellState) {
    // The base prepares the cell first; the values and the font settings below go on top of that.
    TVlCustomGrid::DrawCellData(ACol, ARow, cellState);
    const TCellInfo info = GetCellInfo(ACol, ARow);
    TVlCustomColumn* column = (*Columns())[ACol];
    // The display belongs to the column and serves all its cells, so the value has to be set anew
    // for each cell before it is drawn.
    TColumnDisplay* display = column->Display();
    switch (column->ColumnType()) {
    case TColumnType::ctAutoInc:
        display->AsInteger = ARow;
        break;
    case TColumnType::ctBoolean:
        display->AsBoolean = info.AsBoolean;
        break;
    case TColumnType::ctDate:
        display->AsDateTime = info.AsDateTime;
        break;
    case TColumnType::ctFloat:
        display->AsFloat = info.AsFloat;
        break;
    case TColumnType::ctGraphic:
        display->ObjectReference = info.ObjectReference;
        break;
    case TColumnType::ctGuid:
    case TColumnType::ctString:
    case TColumnType::ctVirtual:
        display->AsString = info.AsString;
        break;
    case TColumnType::ctInteger:
        display->AsInteger = info.AsInteger;
        break;
    default:
        break;
    }
    // Comes last, so that the font chosen for this cell is the one in force when the data is
    // drawn.
    ApplyCellFormating(ACol, ARow, info.AsString, cellState);
    return true;
}

void TVelaGrid::ApplyCellFormating(int ACol, int ARow, const std::u16string&,
                                   TCellState cellState) {
    classlib::TCanvas& canvas = Canvas();
    classlib::TFontStyles style = GetCell(ACol, ARow)->FontStyle();
    // Bold for selected text is added to the cell's own style, so italics or underlining survive
    // it.
    if (cellState.testFlag(TCellStateFlag::csBoldTextSelection))
        style |= classlib::fsBold;
    TColor textColor = canvas.Font().Color();
    // The handler gets colour and style by reference after the defaults are settled, so its choice
    // wins; both are written to the canvas afterwards.
    DoCellFormating(ACol, ARow, textColor, style, cellState);
    canvas.Font().SetColor(textColor);
    canvas.Font().SetStyle(style);
}

void TVelaGrid::SetDisplayParams(int ACol, int ARow, TColumnDisplay* display) {
    TVlCustomGrid::SetDisplayParams(ACol, ARow, display);
    // The tree painter's view of the row.
    const TRow* row = cells_->GetRow(ARow);
    display->ChildCount = row->ChildCount;
    display->Expanded = row->Expanded;
    display->Level = row->Level;
    display->Row = ARow;
    display->FirstRow = ARow == FirstVisibleIndex();
    // Finding the next sibling walks the row's subtree: only the tree painter needs it.
    if (!dynamic_cast<TVlTreeColumn*>(display->Column))
        return;
    // A missing next sibling marks the end of a branch, where the painter's connecting line stops.
    display->LastSibling = GetNextSibling(ARow) < 0;
    // Lets the painter climb from the row towards the root one level per call and learn at each
    // step whether a sibling follows.
    display->ParentRowProc = [this](int& row, int& sibling) { ParentRowProc(row, sibling); };
}

void TVelaGrid::DoCellFormating(int ACol, int ARow, TColor& textColor,
                                classlib::TFontStyles& fontStyle, TCellState cellState) {
    if (OnCellFormatting)
        OnCellFormatting(this, ACol, ARow, textColor, fontStyle, cellState);
}

// ---- hooks --------------------------------------------------------------------------------------

void TVelaGrid::DoCellChange(TCells*, int ACol, int ARow) {
    // During an update neither the repaint nor the change event happens for the cell, so a bulk
    // load is not slowed by either.
    if (IsUpdating())
        return;
    RefreshCell(ACol, ARow);
    DoChange(ACol, ARow);
}

void TVelaGrid::DoCellsCompare(TCells*, TCell* cell1, TCell* cell2, int& compare) {
    DoCompare(cell1, cell2, compare);
}

void TVelaGrid::DoCompare(TCell* cell1, TCell* cell2, int& compare) {
    // Without a handler compare keeps the value the store came with.
    if (OnCompare)
        OnCompare(this, cell1, cell2, compare);
}

void TVelaGrid::DoExpand(int ARow) {
    if (OnExpand)
        OnExpand(this, ARow);
}

void TVelaGrid::ColumnsChange(TColumnsOperation operation, int value1, int value2) {
    TVlCustomGrid::ColumnsChange(operation, value1, value2);
    // A column the store refused (the table was full) leaves the collection again unseen.
    if (operation == TColumnsOperation::opDelete && value1 >= cells_->ColumnCount())
        return;
    // Compared with the count after the store has handled the change, to notice that deleting the
    // last column emptied the rows.
    const int rows = GetRowCount();
    cells_->ColumnsChange(operation, value1, value2);
    if (rows > 0 && GetRowCount() == 0) {
        // The last column took the rows with it: the engine's row state goes too.
        TVlCustomGrid::ClearRows();
        // With no rows left both bounds go back to 0, the value used elsewhere for a grid without
        // visible rows.
        SetFirstVisibleIndex(0);
        SetLastVisibleIndex(0);
        if (!IsUpdating())
            UpdateVertScrollBar();
    }
}

// ---- plays --------------------------------------------------------------------------------------

void TVelaGrid::SetColumnPlayAttributes(TColumnPlay* play) {
    // The level is set for every column type, while a value is loaded for boolean, integer and
    // string columns.
    play->Level = GetRowLevel(play->Row);
    switch (play->Column->ColumnType()) {
    case TColumnType::ctBoolean:
        play->AsBoolean = GetCell(play->Col, play->Row)->GetAsBoolean();
        break;
    case TColumnType::ctInteger:
        play->AsInteger = GetCell(play->Col, play->Row)->GetAsInteger();
        break;
    case TColumnType::ctString:
        // A string column hands over the text as drawn, with the column's formatting applied, not
        // the raw cell text.
        play->AsString = GetDrawText(play->Col, play->Row);
        break;
    default:
        break;
    }
}

void TVelaGrid::DoColumnPlayChange(QObject* sender) {
    auto* play = qobject_cast<TColumnPlay*>(sender);
    // qobject_cast gives null for a sender of another class, and without a play there is no cell
    // to write to.
    if (!play)
        throw classlib::Exception("Invalid class typecast");
    bool accept = true;
    // The handler can refuse the edit before the cell is touched; then no after-edit event follows
    // either.
    DoEditAccept(play->Col, play->Row, play->AsString, accept);
    if (!accept)
        return;
    TCell* cell = GetCell(play->Col, play->Row);
    switch (play->Column->ColumnType()) {
    case TColumnType::ctBoolean:
        cell->SetAsBoolean(play->AsBoolean);
        break;
    case TColumnType::ctInteger:
        cell->SetAsInteger(play->AsInteger);
        break;
    default:
        break;
    }
    // The text is read back from the cell, so the handler sees what was stored and not what was
    // typed.
    DoAfterEdit(play->Col, play->Row, GetCell(play->Col, play->Row)->GetAsString());
}

void TVelaGrid::DoColumnPlayExpand(QObject* sender) {
    auto* play = qobject_cast<TColumnPlay*>(sender);
    if (!play)
        throw classlib::Exception("Invalid class typecast");
    // Reads the present state and reverses it; for a row without children SetExpanded returns
    // without effect.
    SetExpanded(play->Row, !GetExpanded(play->Row));
}

// ---- selection ----------------------------------------------------------------------------------

bool TVelaGrid::GetSelected(int index) {
    return cells_->GetRow(index)->Selected;
}

void TVelaGrid::SetSelected(int index, bool value) {
    // A row that does not exist is ignored here, unlike in the row operations, which report a bad
    // index.
    if (!RowExist(index))
        return;
    TRow* row = cells_->GetRow(index);
    if (row->Selected == value)
        return;
    // The flag is set during an update as well; just the repaint is left out.
    row->Selected = value;
    if (IsUpdating())
        return;
    // In the slides style a record covers a slide, so the repaint has to take in the slide and not
    // one line.
    if (GridStyle() == TGridStyle::gsSlides)
        RefreshSlide(index, SlidesOptions().testFlag(TSlideOption::soHideSelection));
    else
        RefreshRow(index, false);
}

void TVelaGrid::SelectRange(int fromRow, int toRow, bool value) {
    // Both ends must exist. The range includes both, so 2 to 4 changes three rows, and fromRow is
    // expected not to lie after toRow.
    if (!RowExist(fromRow) || !RowExist(toRow))
        return;
    for (int i = fromRow; i <= toRow; ++i)
        cells_->GetRow(i)->Selected = value;
    // One repaint for the range, where SetSelected would repaint row by row.
    if (!IsUpdating())
        RefreshRange(fromRow, toRow);
}

// ---- rows ---------------------------------------------------------------------------------------

void TVelaGrid::applyDefaults(int ARow) {
    if (!Options().testFlag(TGridOption::goUseDefaultValues))
        return;
    for (int c = 0; c < Columns()->Count(); ++c) {
        const std::u16string& value = (*Columns())[c]->DefaultValue();
        // Defaults are given as text and go through SetCells, so the cell converts them as it
        // would typed input; columns with an empty default are passed over.
        if (!value.empty())
            SetCells(c, ARow, value);
    }
}

void TVelaGrid::AddRow(int count) {
    if (count < 1)
        return;
    // The old count is the index of the first new row, because AddRow appends.
    const int before = GetRowCount();
    const bool hadVisible = GetVisibleRows() > 0;
    cells_->AddRow(count);
    for (int r = before; r < GetRowCount(); ++r)
        applyDefaults(r);
    const int last = GetRowCount() - 1;
    // With nothing visible before, the first new row becomes the first visible one; otherwise rows
    // added at the end leave that bound alone.
    if (!hadVisible)
        SetFirstVisibleIndex(before);
    if (!IsUpdating()) {
        // In the framed style the former last row is no longer at the edge, so its lines have to
        // be redrawn.
        if (GridLinesStyle() == TGridLinesStyle::lsFramed &&
            Options().testFlag(TGridOption::goGrid) && GetRowCount() > 1 && before > 0)
            RefreshRowGrid(before - 1);
        // Rows added out of view need no painting. With top row 10 and 5 rows in view, new rows
        // starting at 16 or earlier are drawn.
        if (before <= TopRow() + GetVisibleCount(false) + 1) {
            RefreshRowGrid(last);
            RefreshVisibleRows(before, last);
        }
        RefreshArea(TGridArea::gaIndicator);
    }
    lastAddedRow_ = last;
    SetLastVisibleIndex(last);
    if (!IsUpdating())
        UpdateVertScrollBar();
    // Raised once per call with the index of the last new row, however many were added.
    DoDataChange(TDataChange::dcAddRow, lastAddedRow_);
}

void TVelaGrid::AddCells(const std::vector<std::u16string>& values) {
    // The first row is added before the values are looked at, so an empty list still gives one
    // row.
    AddRow(1);
    const int columns = Columns()->Count();
    if (columns == 0)
        return;
    int c = 0;
    for (const std::u16string& value : values) {
        // A new row is started when a further value arrives, not when a row fills up. With 3
        // columns, 6 values give 2 rows and no empty third one, and 7 values give 3.
        if (c == columns) {
            AddRow(1);
            c = 0;
        }
        SetCells(c++, GetRowCount() - 1, value);
    }
}

void TVelaGrid::AddCells(const std::vector<std::u16string>& values, int ACol) {
    // The rows grow to fit the values but are not cut down; cells of the column below the last
    // value keep what they had.
    if (GetRowCount() < static_cast<int>(values.size()))
        SetRowCount(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        GetCell(ACol, static_cast<int>(i))->SetAsString(values[i]);
}

void TVelaGrid::ReserveRows(int count) {
    const bool hadVisible = GetVisibleRows() > 0;
    const int before = GetRowCount();
    cells_->AddRow(count);
    // Asks again after the rows were added, because the bound may be set only when one of them is
    // visible.
    if (!hadVisible && GetVisibleRows() > 0)
        SetFirstVisibleIndex(before);
    lastAddedRow_ = GetRowCount() - 1;
    // If the store is still empty lastAddedRow_ is -1, which is not a valid bound, so 0 is used.
    SetLastVisibleIndex(std::max(lastAddedRow_, 0));
    Invalidate();
    RefreshCellEditor();
}

void TVelaGrid::ClearRow(int ARow) {
    if (!RowExist(ARow))
        return;
    // Empties the cells and keeps the row itself, with its height, level and children.
    for (int c = 0; c < cells_->ColumnCount(); ++c)
        GetCell(c, ARow)->Clear();
}

void TVelaGrid::InsertRow(int index) {
    // An index equal to the row count is allowed and appends.
    if (index < 0 || index > GetRowCount())
        ListIndexError(index);
    const bool hadVisible = GetVisibleRows() > 0;
    // Both values describe the rows before the insertion and are needed after it, so they are read
    // first.
    const int last = LastVisibleIndex();
    TVlCustomGrid::InsertRow(index);
    lastAddedRow_ = index;
    // Rows above the top row keep the rows in view where they are.
    if (index < TopRow() && !VertScrollBar()->IsFirst())
        SetTopRow(TopRow() + 1);
    cells_->InsertRow(index);
    if (!hadVisible) {
        SetFirstVisibleIndex(index);
        SetLastVisibleIndex(index);
    } else {
        // With the last visible row at 5, inserting at 3 pushes it to 6; a row inserted behind it
        // becomes the last visible one itself.
        SetLastVisibleIndex(index <= last ? last + 1 : index);
    }
    // Called once the store and the bounds include the new row, since the move of the body reads
    // both.
    ShowRow(index, rowSizeForStyle(), true);
    refreshRowNumbers();
    // The selection stays on its record: it moves only when the new row comes before it.
    if (SelectedRow() >= 0 && index <= SelectedRow())
        SetSelectedCell(SelectedColumn(), SelectedRow() + 1);
    UpdateVertScrollBar();
    DoDataChange(TDataChange::dcInsertRow, index);
}

void TVelaGrid::DeleteRow(int index) {
    checkRow(index);
    TVlCustomGrid::DeleteRow(index);
    // Descendants go first. They lie below index, so index still names the same row afterwards.
    if (HasChildren(index))
        ClearChildRows(index);
    TRow* row = cells_->GetRow(index);
    // The parent has to be told while the row still exists, since the link to it is held in the
    // row.
    if (row->Parent)
        row->Parent->DeleteChild();
    // Height and visibility are read before the deletion; afterwards index names the row that
    // moved up.
    const int size = GridStyle() == TGridStyle::gsSlides ? SlideSize() : GetRowHeight(index);
    const bool wasVisible = GetRowVisible(index);
    cells_->DeleteRow(index);
    if (wasVisible) {
        if (GetVisibleRows() == 0) {
            SetFirstVisibleIndex(0);
            SetLastVisibleIndex(0);
        } else {
            // Deleting a row behind the first visible one does not move that bound, so the search
            // is spared.
            if (index <= FirstVisibleIndex())
                findFirstVisible();
            // With the last visible row at 7, deleting row 3 makes it 6; when the last visible row
            // itself goes, a new one has to be searched for.
            if (index < LastVisibleIndex())
                SetLastVisibleIndex(LastVisibleIndex() - 1);
            else
                findLastVisible();
        }
    }
    // With the top row at 5, deleting row 2 makes it 4, so the same rows stay in view. If the top
    // row itself goes, its index is left to the next row.
    if (index < TopRow() && TopRow() > 0)
        SetTopRow(TopRow() - 1);
    if (TopRow() >= GetRowCount())
        SetTopRow(std::max(GetRowCount() - 1, 0));
    if (wasVisible)
        moveBodyForRow(index, size, false, true);
    refreshRowNumbers();
    if (SelectedRow() >= 0) {
        // A selection past the remaining visible rows is first reported as left and then set to
        // the last visible row, or to -1 when none is visible.
        if (SelectedRow() >= GetRowCount() || SelectedRow() > LastVisibleIndex()) {
            DoDeselectCell(SelectedColumn(), SelectedRow());
            SetSelectedCell(SelectedColumn(), GetVisibleRows() > 0 ? LastVisibleIndex() : -1);
        } else if (index < SelectedRow()) {
            // The selected record moved up by one. If the selected row itself was deleted, the
            // index stays and now names the row after it.
            SetSelectedCell(SelectedColumn(), SelectedRow() - 1);
        }
    }
    if (!IsUpdating()) {
        RefreshSelectedCells();
        RefreshArea(TGridArea::gaIndicator);
        UpdateVertScrollBar();
    }
    DoDataChange(TDataChange::dcDeleteRow, index);
}

void TVelaGrid::MoveRow(int fromPos, int toPos) {
    checkRow(fromPos);
    checkRow(toPos);
    TVlCustomGrid::MoveRow(fromPos, toPos);
    if (fromPos == toPos)
        return;
    // Has to be read before the move, when fromPos still names the row in question.
    const bool fromVisible = GetRowVisible(fromPos);
    cells_->MoveRow(fromPos, toPos);
    if (!fromVisible)
        return;
    // Rows between shifted by one: the bounds are found again.
    findFirstVisible();
    findLastVisible();
}

void TVelaGrid::SwapRows(int index1, int index2) {
    cells_->SwapRows(index1, index2);
    // One of the two rows may be hidden, so a swap can shift either bound.
    findFirstVisible();
    findLastVisible();
    if (!IsUpdating()) {
        RefreshRow(index1, false);
        RefreshRow(index2, false);
    }
}

void TVelaGrid::ClearRows() {
    TVlCustomGrid::ClearRows();
    cells_->ClearRows();
    SetTopRow(0);
    SetFirstVisibleIndex(0);
    SetLastVisibleIndex(0);
    RefreshArea(TGridArea::gaBody);
    RefreshArea(TGridArea::gaIndicator);
    UpdateHorzScrollBar();
    UpdateVertScrollBar();
}

void TVelaGrid::SetStartRowCount(int value) {
    if (value == startRowCount_ || value < 0)
        return;
    if (value > startRowCount_) {
        // Growing appends the difference and leaves the rows already there alone.
        AddRow(value - startRowCount_);
    } else {
        // Rows beyond the starting ones are not counted away: going from 5 to 2 with 8 rows
        // removes 3 and leaves 5. With just 3 rows left it removes 1, down to the new value.
        const int remove =
            startRowCount_ >= GetRowCount() ? GetRowCount() - value : startRowCount_ - value;
        // The rows are taken from the top. The count is tested on each turn because DeleteRow
        // takes a row's descendants with it and the grid may run empty early.
        for (int i = 0; i < remove && GetRowCount() > 0; ++i)
            DeleteRow(0);
    }
    startRowCount_ = value;
    Invalidate();
}

int TVelaGrid::GetFirstRow() {
    // The bar's position counts visible rows, so it has to be translated into a row index.
    const int position = VertScrollBar()->Position();
    if (position <= 0)
        return 0;
    int seen = 0;
    const int rows = GetRowCount();
    // With nothing hidden, position and index are the same, and the walk over the rows is saved.
    if (EveryRowVisible())
        return std::min(position, std::max(rows - 1, 0));
    for (int i = 0; i < rows; ++i) {
        // seen goes up for visible rows alone, because && skips the second test for the others. At
        // position 2 with row 1 hidden, rows 0 and 2 are counted and row 3 is the answer.
        if (GetRowVisible(i) && seen++ == position)
            return i;
    }
    return std::max(rows - 1, 0);
}

// ---- heights and visibility ---------------------------------------------------------------------

int TVelaGrid::GetRowHeight(int index) {
    // The stored height is a proposal that the measuring handler may change. The result is bounded
    // afterwards and not written back, so the handler is asked on each call.
    int height = cells_->GetRow(index)->Height;
    DoMeasuringRowHeight(index, height);
    return BoundMeasure(height);
}

void TVelaGrid::SetRowHeight(int index, int value) {
    // Bounded before the comparison, so that a request outside the limits is compared by the
    // height it would really get.
    value = BoundMeasure(value);
    if (GetRowHeight(index) == value)
        return;
    TRow* row = cells_->GetRow(index);
    const int delta = value - row->Height;
    row->Height = value;
    TVlCustomGrid::SetRowHeight(index, value);
    if (IsUpdating())
        return;
    RefreshRow(index, false);
    if (GetRowVisible(index) && HandleAllocated()) {
        TRect below = GetBodyRect();
        below.Left = 0;
        below.Top = std::max(below.Top, GetRowTop(index) + value);
        if (below.Top < below.Bottom)
            ScrollWindowEx(0, delta, &below, &below, nullptr, classlib::SW_INVALIDATE);
    }
    UpdateVertScrollBar();
}

void TVelaGrid::SetRowSize(int value) {
    if (value <= 0)
        return;
    TVlCustomGrid::SetRowSize(value);
    // Reads the size back from the base instead of using value, so the store gets whatever the
    // base settled on.
    cells_->SetDefaultRowHeight(RowSize());
}

bool TVelaGrid::GetRowVisible(int index) {
    const TRow* row = cells_->GetRow(index);
    // Visible is the row's own switch and Shown goes off when an ancestor collapses; keeping them
    // apart lets a row hidden by its own flag stay hidden when the parent opens again.
    return row->Visible && row->Shown;
}

// ---- sorting and footers ------------------------------------------------------------------------

void TVelaGrid::SortColumn(TVlCustomColumn* column, bool ascending) {
    TVlCustomGrid::SortColumn(column, ascending);
    // The base call above has run by now even for a column that cannot be sorted; the store is
    // left in its order.
    if (!column || !column->Options().testFlag(TColumnOption::coCanSort))
        return;
    // The selected row is followed by its place in the store, which the sort does not move.
    const int selected = RowExist(SelectedRow()) ? cells_->GetPlaceOf(SelectedRow()) : -1;
    cells_->SortColumn(column->GetIndex(), column->SortType(),
                       ascending ? TSortKind::skAscending : TSortKind::skDescending,
                       column->Options().testFlag(TColumnOption::coFullResort));
    // The place noted before the sort is turned back into an index, so the same record stays
    // selected at its new position.
    if (selected >= 0)
        SetSelectedCell(SelectedColumn(), cells_->GetRowAt(selected));
    if (SelectedRow() >= 0)
        ScrollToRow(SelectedRow());
    // The bar's position may now stand for a different row, so the top row is worked out from it
    // again after the scrolling.
    SetTopRow(GetFirstRow());
    findFirstVisible();
    findLastVisible();
    RefreshArea(TGridArea::gaBody);
    if (Options().testFlag(TGridOption::goIndicator))
        RefreshArea(TGridArea::gaIndicator);
    // Raised at the end, when the handler finds the selection, the top row and the bounds in their
    // new state.
    DoAfterSort(column->GetIndex());
}

void TVelaGrid::CalculateFooter(bool visibleOnly) {
    const int rows = GetRowCount();
    for (int c = 0; c < Columns()->Count(); ++c) {
        TVlCustomColumn* column = (*Columns())[c];
        const TFormulaKind kind = column->Footer().FormulaKind();
        if (kind == TFormulaKind::fkNone)
            continue;
        // An empty grid shows 0 for whichever formula is set, without asking the footer handlers.
        if (rows == 0) {
            column->Footer().SetCaption(u"0");
            continue;
        }
        // Decides for the formulas that walk the rows whether a row takes part; hidden ones drop
        // out when visibleOnly is set.
        auto counts = [&](int r) { return !visibleOnly || GetRowVisible(r); };
        double value = 0;
        switch (kind) {
        case TFormulaKind::fkCount:
            value = rows;
            break;
        case TFormulaKind::fkDistinct: {
            std::set<std::string> seen;
            for (int r = 0; r < rows; ++r)
                if (counts(r)) {
                    // Values are compared as lower-case ANSI text, so "Ab" and "AB" count as one.
                    const QString text = QString::fromStdU16String(GetCells(c, r)).toLower();
                    seen.insert(platform::toAnsi(text));
                }
            value = static_cast<double>(seen.size());
            break;
        }
        case TFormulaKind::fkCustom:
            DoColumnFooterValue(c, value);
            break;
        default: {
            // Everything starts from the first row that counts, and the average divides by
            // the rows that count (0 when none does).
            int counted = 0;
            for (int r = 0; r < rows; ++r) {
                if (!counts(r))
                    continue;
                const double v = GetCell(c, r)->GetAsFloat();
                // The first value is taken over as it is. Starting from 0 would give a minimum of
                // 0 for 5 and 8.
                if (counted++ == 0) {
                    value = v;
                    continue;
                }
                if (kind == TFormulaKind::fkMaximum)
                    value = std::max(value, v);
                else if (kind == TFormulaKind::fkMinimum)
                    value = std::min(value, v);
                else
                    value += v;
            }
            // The loop has added the values up: 4, 10 and 7 give 21, divided by 3 rows is 7.
            if (kind == TFormulaKind::fkAverage)
                value = counted > 0 ? value / counted : 0;
            break;
        }
        }
        // The handler sees the finished value and may change it before it becomes the caption.
        DoFooterCalculate(c, value);
        column->Footer().SetCaption(cellText(classlib::FloatToStr(value)));
    }
}

} // namespace grid
