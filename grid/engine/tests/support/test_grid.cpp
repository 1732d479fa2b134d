/*
 * Backs a test grid with a plain vector of rows, each holding its texts, height, visible flag and
 * selected flag. Reads go through GetCells, which checks the position; GetCellInfo converts that
 * text by column type, and SetDisplayParams and the draw and hint texts build on the result. Row
 * operations edit the vector and then bring visibleCount_, the first and last visible index, the
 * top row and the current row back in line with it. Repaints and scroll bar updates are skipped
 * while IsUpdating() holds, but change events still fire.
 */
#include "grid/engine/tests/support/test_grid.h"

#include "classlib/format/errors.h"
#include "grid/controls/base/theme_support.h"

#include <QString>
#include <algorithm>
#include <utility>

namespace engine_testing {

using namespace grid;
using classlib::TRect;

void TTextDisplay::Paint() {
    // Only the text is put into the info; its number, date and Boolean fields keep the defaults of
    // TCellInfo.
    TCellInfo info;
    info.AsString = AsString;
    DrawTextRect(Column->GetDrawText(info), GetTextRect());
}

TTextGrid::TTextGrid(classlib::TComponent* owner, QWidget* parent)
    : TVlCustomGrid(owner, parent) {
    InitializeControlUnits();
    Font().SetNameW(u"Arial");
    Font().SetSize(9);
}

void TTextGrid::SetColumnPlayAttributes(grid::TColumnPlay* play) {
    // GetCells raises outside the grid, so the position is asked about first and a play beyond the
    // cells gets an empty text.
    play->AsString = CellBounds(play->Col, play->Row) ? GetCells(play->Col, play->Row) : u"";
}

TTextColumn* TTextGrid::AddColumn(const std::u16string& caption, int width) {
    auto* column = Columns()->Add<TTextColumn>(caption);
    const QString name = QString::fromStdU16String(caption);
    // The caption becomes the column's name only if it starts with a letter and holds nothing but
    // ASCII letters, digits and underscores: "Col_1" qualifies, "Col 1" does not. The isEmpty test
    // must come first, as at(0) needs a character.
    bool plain = !name.isEmpty() && name.at(0).isLetter();
    for (QChar c : name)
        plain = plain && (c.isLetterOrNumber() || c == u'_') && c.unicode() < 128;
    // A name already taken is not given twice, so a second column with the same caption goes
    // without it.
    if (plain && !Columns()->Column(name.toStdString()))
        column->SetName(name.toStdString());
    column->SetWidth(width);
    return column;
}

int TTextGrid::AddTexts(std::initializer_list<std::u16string> texts) {
    // AddRow raises its data-change event before the texts are assigned, so a handler of that
    // event still finds the new row empty.
    AddRow(1);
    const int row = GetRowCount() - 1;
    rows_[static_cast<size_t>(row)].texts.assign(texts.begin(), texts.end());
    return row;
}

void TTextGrid::AddNumberedRows(int count) {
    // Taken before AddRow so the loop covers just the new rows. With 3 rows and 2 columns, the
    // next one is row 3 and gets "0:3" and "1:3". The texts go straight into rows_, so no OnChange
    // is raised for them. A count below 1 adds nothing and the loop does not run.
    const int first = GetRowCount();
    AddRow(count);
    const int columns = Columns()->Count();
    for (int r = first; r < GetRowCount(); ++r) {
        auto& texts = rows_[static_cast<size_t>(r)].texts;
        texts.resize(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            texts[static_cast<size_t>(c)] = QStringLiteral("%1:%2").arg(c).arg(r).toStdU16String();
    }
}

bool TTextGrid::inView(int row) const {
    // Rows outside what the last paint handled need no repaint (and no walk to find them).
    return row >= TopRow() && row < std::max(LastPaintedRow(), TopRow() + 1);
}

// ---- checks -------------------------------------------------------------------------------------

void TTextGrid::checkRow(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        ListIndexError(index);
}

void TTextGrid::checkCell(int ACol, int ARow) {
    // The column is checked against the grid's columns, not the row's texts, because a row may
    // hold fewer texts than there are columns.
    if (ACol < 0 || ACol >= Columns()->Count() || ARow < 0 ||
        ARow >= static_cast<int>(rows_.size()))
        throw classlib::Exception("Cell out of bounds (" + std::to_string(ACol) + ", " +
                                  std::to_string(ARow) + ")");
}

// ---- cells --------------------------------------------------------------------------------------

std::u16string TTextGrid::GetCells(int ACol, int ARow) {
    checkCell(ACol, ARow);
    const auto& texts = rows_[static_cast<size_t>(ARow)].texts;
    // Rows start without texts and grow only when written to, so a missing entry reads as an empty
    // cell.
    return ACol < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(ACol)]
                                                 : std::u16string();
}

void TTextGrid::SetCells(int ACol, int ARow, const std::u16string& value) {
    checkCell(ACol, ARow);
    auto& texts = rows_[static_cast<size_t>(ARow)].texts;
    // Writing column 3 of a row with one text grows it to four, leaving columns 1 and 2 empty.
    if (ACol >= static_cast<int>(texts.size()))
        texts.resize(static_cast<size_t>(ACol) + 1);
    texts[static_cast<size_t>(ACol)] = value;
    if (!IsUpdating() && inView(ARow)) {
        // The rectangle is widened by the grid line space on the right and at the bottom, so the
        // lines beside the cell are repainted with it.
        TRect r = GetCellRect(ACol, ARow);
        r.Right += GridSpace(TGridLinePosition::lpRight);
        r.Bottom += GridSpace(TGridLinePosition::lpBottom);
        RefreshRect(r);
    }
    // Raised on each write, also inside an update, for a row out of view or when the text is the
    // same as before.
    DoChange(ACol, ARow);
}

TCellInfo TTextGrid::GetCellInfo(int ACol, int ARow) {
    TCellInfo info;
    info.AsString = GetCells(ACol, ARow);
    // AsString is filled for every type; the switch only adds the typed value. Text that is no
    // number converts to 0, and any text but "True", in whatever case, gives false.
    const QString text = QString::fromStdU16String(info.AsString);
    switch ((*Columns())[ACol]->ColumnType()) {
    case TColumnType::ctAutoInc:
        info.AsInteger = ARow;
        break;
    case TColumnType::ctInteger:
        info.AsInteger = text.toInt();
        break;
    case TColumnType::ctFloat:
        info.AsFloat = text.toDouble();
        break;
    case TColumnType::ctDate:
        info.AsDateTime = text.toDouble();
        break;
    case TColumnType::ctBoolean:
        info.AsBoolean = text.compare(u"True", Qt::CaseInsensitive) == 0;
        break;
    default:
        break;
    }
    return info;
}

std::u16string TTextGrid::GetDrawText(int ACol, int ARow) {
    return (*Columns())[ACol]->GetDrawText(GetCellInfo(ACol, ARow));
}

std::u16string TTextGrid::GetHintText(int ACol, int ARow) {
    return (*Columns())[ACol]->GetHintText(GetCellInfo(ACol, ARow));
}

bool TTextGrid::DrawCellData(int ACol, int ARow, TCellState cellState) {
    TVlCustomGrid::DrawCellData(ACol, ARow, cellState);
    return true;
}

void TTextGrid::SetDisplayParams(int ACol, int ARow, TColumnDisplay* display) {
    const TCellInfo info = GetCellInfo(ACol, ARow);
    display->AsString = info.AsString;
    display->AsInteger = info.AsInteger;
    display->AsFloat = info.AsFloat;
    display->AsDateTime = info.AsDateTime;
    display->AsBoolean = info.AsBoolean;
}

// ---- selection ----------------------------------------------------------------------------------

bool TTextGrid::GetSelected(int index) {
    checkRow(index);
    return rows_[static_cast<size_t>(index)].selected;
}

void TTextGrid::SetSelected(int index, bool value) {
    checkRow(index);
    Row& row = rows_[static_cast<size_t>(index)];
    // Setting the same state again costs no repaint, which matters when SelectRange passes over
    // rows already selected.
    if (row.selected == value)
        return;
    row.selected = value;
    if (IsUpdating() || !inView(index))
        return;
    if (GridStyle() == TGridStyle::gsSlides) {
        RefreshSlide(index, false);
    } else {
        TRect r = GetRowRect(index);
        // The row's rectangle is stretched to the client's right edge, so the area beyond the last
        // column is refreshed as well.
        r.Right = ClientWidth();
        RefreshRect(r);
    }
}

void TTextGrid::SelectRange(int fromRow, int toRow, bool value) {
    // Both ends are included and may come in either order: (5, 2) covers rows 2 to 5. Rows are
    // checked one at a time, so with 5 rows a range of 3 to 9 changes rows 3 and 4 before the
    // index error.
    for (int i = std::min(fromRow, toRow); i <= std::max(fromRow, toRow); ++i)
        SetSelected(i, value);
}

// ---- rows ---------------------------------------------------------------------------------------

void TTextGrid::rowsChanged() {
    if (IsUpdating())
        return;
    RefreshArea(TGridArea::gaBody);
    RefreshArea(TGridArea::gaIndicator);
    UpdateVertScrollBar();
}

void TTextGrid::findVisibleBounds() {
    // With no visible row both indexes are 0, the same as when only row 0 is visible;
    // visibleCount_ tells the two cases apart.
    if (visibleCount_ == 0) {
        SetFirstVisibleIndex(0);
        SetLastVisibleIndex(0);
        return;
    }
    SetFirstVisibleIndex(GetFirstVisible(0));
    SetLastVisibleIndex(GetLastVisible(GetRowCount() - 1));
}

void TTextGrid::AddRow(int count) {
    if (count < 1)
        return;
    const int first = GetRowCount();
    Row row;
    row.height = RowSize();
    rows_.insert(rows_.end(), static_cast<size_t>(count), row);
    // New rows are visible, so if none was before, the first of them becomes the first visible
    // row, even behind hidden ones.
    if (visibleCount_ == 0)
        SetFirstVisibleIndex(first);
    visibleCount_ += count;
    SetLastVisibleIndex(GetRowCount() - 1);
    // Only new rows that can be in view need painting.
    if (!IsUpdating() && first <= TopRow() + GetVisibleCount(false) + 1)
        RefreshArea(TGridArea::gaBody);
    if (!IsUpdating()) {
        RefreshArea(TGridArea::gaIndicator);
        UpdateVertScrollBar();
    }
    // One event covers the whole batch and carries the index of its last row.
    DoDataChange(TDataChange::dcAddRow, GetRowCount() - 1);
}

void TTextGrid::InsertRow(int index) {
    // An index equal to the row count is allowed and appends.
    if (index < 0 || index > GetRowCount())
        ListIndexError(index);
    // Both values are read before anything changes, so they describe the grid without the new row.
    const int last = LastVisibleIndex();
    const bool hadVisible = visibleCount_ > 0;
    TVlCustomGrid::InsertRow(index);
    Row row;
    row.height = RowSize();
    rows_.insert(rows_.begin() + index, row);
    ++visibleCount_;
    if (!hadVisible) {
        SetFirstVisibleIndex(index);
        SetLastVisibleIndex(index);
    } else {
        // With the last visible row at 5, an insert at 3 pushes it to 6, while an insert at 8,
        // behind hidden rows, makes 8 the last.
        SetLastVisibleIndex(index <= last ? last + 1 : index);
    }
    // The current row moves with its data, only when the new row comes before it.
    if (SelectedRow() >= 0 && index <= SelectedRow())
        SetSelectedCell(SelectedColumn(), SelectedRow() + 1);
    rowsChanged();
    DoDataChange(TDataChange::dcInsertRow, index);
}

void TTextGrid::DeleteRow(int index) {
    checkRow(index);
    TVlCustomGrid::DeleteRow(index);
    // The flag has to be read before the erase, since afterwards the index belongs to the next
    // row.
    const bool wasVisible = rows_[static_cast<size_t>(index)].visible;
    rows_.erase(rows_.begin() + index);
    if (wasVisible)
        --visibleCount_;
    // The engine's indexes still count the deleted row here. Those behind it step back by one; if
    // the deleted row was itself a bound, a new one is searched for in the shortened vector.
    if (visibleCount_ == 0) {
        SetFirstVisibleIndex(0);
        SetLastVisibleIndex(0);
    } else {
        if (index < FirstVisibleIndex())
            SetFirstVisibleIndex(FirstVisibleIndex() - 1);
        else if (index == FirstVisibleIndex())
            SetFirstVisibleIndex(GetFirstVisible(index));
        if (index < LastVisibleIndex())
            SetLastVisibleIndex(LastVisibleIndex() - 1);
        else
            SetLastVisibleIndex(GetLastVisible(GetRowCount() - 1));
    }
    // Stepping back with the rows keeps the same row at the top when one above it goes.
    if (index < TopRow() && TopRow() > 0)
        SetTopRow(TopRow() - 1);
    const int rows = GetRowCount();
    // With 5 rows and the current row 4, deleting row 2 leaves 4 rows, and the current row becomes
    // 3. Deleting the only row leaves it at -1.
    if (SelectedRow() >= rows) {
        DoDeselectCell(SelectedColumn(), SelectedRow());
        SetSelectedCell(SelectedColumn(), rows - 1);
    } else if (index < SelectedRow()) {
        SetSelectedCell(SelectedColumn(), SelectedRow() - 1);
    }
    if (TopRow() >= rows)
        SetTopRow(std::max(rows - 1, 0));
    rowsChanged();
    DoDataChange(TDataChange::dcDeleteRow, index);
}

void TTextGrid::MoveRow(int fromPos, int toPos) {
    checkRow(fromPos);
    checkRow(toPos);
    TVlCustomGrid::MoveRow(fromPos, toPos);
    if (fromPos == toPos)
        return;
    Row row = std::move(rows_[static_cast<size_t>(fromPos)]);
    rows_.erase(rows_.begin() + fromPos);
    // toPos is the final index, counted after the erase: moving 0 to 2 in A B C D gives B C A D.
    rows_.insert(rows_.begin() + toPos, std::move(row));
    findVisibleBounds();
}

void TTextGrid::SwapRows(int index1, int index2) {
    checkRow(index1);
    checkRow(index2);
    // Whole rows change places, with height, visibility and selection, which is why the visible
    // bounds must be found again.
    std::swap(rows_[static_cast<size_t>(index1)], rows_[static_cast<size_t>(index2)]);
    findVisibleBounds();
    rowsChanged();
}

void TTextGrid::ClearRows() {
    // Rows and count are emptied before the base call, so whatever it asks through GetRowCount or
    // GetVisibleRows already answers 0.
    rows_.clear();
    visibleCount_ = 0;
    TVlCustomGrid::ClearRows();
    SetTopRow(0);
    SetFirstVisibleIndex(0);
    SetLastVisibleIndex(0);
    RefreshArea(TGridArea::gaBody);
    RefreshArea(TGridArea::gaIndicator);
    UpdateHorzScrollBar();
    UpdateVertScrollBar();
}

int TTextGrid::GetRowHeight(int index) {
    checkRow(index);
    int height = rows_[static_cast<size_t>(index)].height;
    // The handler works on a local copy, so a measured height is returned but never stored;
    // SetRowHeight compares with the stored one.
    DoMeasuringRowHeight(index, height);
    return height;
}

void TTextGrid::SetRowHeight(int index, int value) {
    checkRow(index);
    if (rows_[static_cast<size_t>(index)].height == value)
        return;
    rows_[static_cast<size_t>(index)].height = value;
    TVlCustomGrid::SetRowHeight(index, value);
    rowsChanged();
}

bool TTextGrid::GetRowVisible(int index) {
    checkRow(index);
    return rows_[static_cast<size_t>(index)].visible;
}

void TTextGrid::SetRowVisible(int index, bool value) {
    checkRow(index);
    Row& row = rows_[static_cast<size_t>(index)];
    if (row.visible == value)
        return;
    row.visible = value;
    visibleCount_ += value ? 1 : -1;
    // The first row shown and the last one hidden are settled here, because then both bounds are
    // known without a search; other changes go to the base class.
    if (value && visibleCount_ == 1) {
        SetFirstVisibleIndex(index);
        SetLastVisibleIndex(index);
    } else if (visibleCount_ == 0) {
        SetFirstVisibleIndex(0);
        SetLastVisibleIndex(0);
    } else {
        TVlCustomGrid::SetRowVisible(index, value);
    }
    rowsChanged();
}

void TTextGrid::SetRowSize(int value) {
    if (value <= 0)
        return;
    // Heights set for single rows are overwritten too. A size of zero or less leaves everything as
    // it was.
    for (Row& row : rows_)
        row.height = value;
    TVlCustomGrid::SetRowSize(value);
}

} // namespace engine_testing
