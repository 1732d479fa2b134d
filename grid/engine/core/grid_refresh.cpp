// Exact repaint requests for parts of the grid, best fit of widths and heights, the sort hook and
// cells addressed by name.
#include "grid/engine/core/custom_grid_control.h"

#include "classlib/format/errors.h"
#include "classlib/format/format.h"
#include "classlib/format/number_format.h"

#include <QString>

namespace grid {

using namespace classlib;

namespace {

// Both messages take the rejected text first, then the class name and the component's own name, in
// the order in which fail() passes them.
const char* const InvalidRowName = "Invalid Rowname '%s' for '%s:%s'.";
const char* const InvalidColumnName = "Invalid Columnname '%s' for '%s:%s'.";

// b must end in a null character, because fromUtf16 is given no length.
bool sameTextIgnoringCase(const std::u16string& a, const char16_t* b) {
    return QString::fromStdU16String(a).compare(QString::fromUtf16(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- refreshing ---------------------------------------------------------------------------------

void TVlCustomGridControl::RefreshCell(int ACol, int ARow) {
    // SelectCell passes the previous cell here unchecked, so a position outside the grid, such as
    // row -1, has to be dropped quietly.
    if (!CellBounds(ACol, ARow))
        return;
    TRect r = GetCellRect(ACol, ARow);
    // The rectangle grows by the right and bottom line space, so that the grid lines next to the
    // cell are repainted with it.
    r.Right += GetGridSpace(TGridLinePosition::lpRight);
    r.Bottom += GetGridSpace(TGridLinePosition::lpBottom);
    RequestRepaint(r);
}

// Requests everything from the column's left edge to the right end of the client area, over its
// full height. That covers the header and the columns after this one, which move when its width
// changes.
void TVlCustomGridControl::RefreshFromColumn(TVlCustomColumn* column) {
    if (!column)
        return;
    RequestRepaint(TRect(column->GetAbsoluteLeft(), 0, ClientWidth(), ClientHeight()));
}

void TVlCustomGridControl::RefreshIndicator(int index) {
    if (!RowExist(index))
        return;
    const int top = GetRowTop(index);
    // Only the strip at the left edge, GridIndicatorWidth wide, is requested. It is widened above
    // and below by the line space so that the lines around the row are included.
    RequestRepaint(TRect(0, top - GetGridSpace(TGridLinePosition::lpTop), GridIndicatorWidth,
                         top + GetRowHeight(index) + GetGridSpace(TGridLinePosition::lpBottom)));
}

void TVlCustomGridControl::RefreshRow(int index, bool validateInner) {
    // lastPaintedRow_ is exclusive: with topRow_ 10 and lastPaintedRow_ 25, rows 10 to 24 are
    // requested and the rest are ignored. Callers can therefore pass a row that has scrolled away
    // or does not exist.
    if (!RowExist(index) || index < topRow_ || index >= lastPaintedRow_)
        return;
    const TRect r = GetRowRect(index);
    if (validateInner)
        requestOutline(r, 1, 1);
    else
        RequestRepaint(r);
}

void TVlCustomGridControl::RefreshRowGrid(int index) {
    const TRect r = gridStyle_ == TGridStyle::gsReport ? GetRowRect(index) : GetSlideRect(index);
    // The strip is one pixel high and lies at the inner bottom edge: a row ending at 40 gives 39
    // to 40.
    RequestRepaint(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
}

// The two rows may come in either order. The request starts at x = 0 rather than at the row's own
// left edge, so the indicators are repainted too.
void TVlCustomGridControl::RefreshRange(int index1, int index2) {
    const int upper = std::min(index1, index2);
    const int lower = std::max(index1, index2);
    const bool report = gridStyle_ == TGridStyle::gsReport;
    const TRect top = report ? GetRowRect(upper) : GetSlideRect(upper);
    const TRect bottom = report ? GetRowRect(lower) : GetSlideRect(lower);
    RequestRepaint(TRect(0, top.Top, GetBodyRect().Right, bottom.Bottom));
}

// Here the order matters, unlike in RefreshRange: when index1 is not below index2 the loop never
// runs and only the rectangle of index1 is requested. The rectangle grows downwards and stops at
// the bottom of the body, so a long range costs no more than the rows in view.
void TVlCustomGridControl::RefreshVisibleRows(int index1, int index2) {
    const bool report = gridStyle_ == TGridStyle::gsReport;
    TRect r = report ? GetRowRect(index1) : GetSlideRect(index1);
    const int bodyBottom = GetBodyRect().Bottom;
    const int space = GetGridSpace(TGridLinePosition::lpBottom);
    for (int i = index1; i < index2 && r.Bottom < bodyBottom; ++i)
        r.Bottom += GetActualRowHeight(i) + space;
    RequestRepaint(r);
}

void TVlCustomGridControl::RefreshSelectedCells() {
    // The input row comes before the test for an empty grid, since it can be selected when there
    // are no rows.
    if (inputSelected_)
        RefreshArea(TGridArea::gaInput);
    const int rows = GetRowCount();
    if (columns_->Count() == 0 || rows == 0)
        return;
    if (!options_.testFlag(TGridOption::goSelectFullRow)) {
        RefreshCell(selectedColumn_, GetSelectedRow());
        return;
    }
    // The bound is inclusive, one row past the count of whole rows, to catch a row cut off at the
    // bottom. With topRow_ 10 and 5 whole rows, rows 10 to 15 are tested.
    const int last = topRow_ + GetVisibleCount(false);
    for (int row = topRow_; row < rows && row <= last; ++row)
        if (GetSelected(row))
            RefreshRow(row, false);
}

// ---- best fit -----------------------------------------------------------------------------------

void TVlCustomGridControl::BestFitColumn(int index, TBestFitMode mode, bool visibleOnly) {
    TVlCustomColumn* column = (*columns_)[index];
    TColumnDisplay* display = column->Display();
    display->Canvas = &Canvas();
    // 8 is the least content width when only cells are measured, so a column without rows keeps a
    // usable size. In the other modes the header's width replaces it.
    int width = 8;
    if (mode != TBestFitMode::bfCells) {
        styleDisplay_->Canvas = &Canvas();
        Canvas().SetFont(Font());
        width = styleDisplay_->GetHeaderContentWidth(column);
    }
    if (mode != TBestFitMode::bfHeader) {
        const int rows = GetRowCount();
        for (int i = 0; i < rows; ++i) {
            const int row = GetScanRow(i);
            // This leaves out rows that are hidden, not rows that are merely scrolled out of view.
            if (visibleOnly && !GetRowVisible(row))
                continue;
            display->ClientRect = TRect(0, 0, column->Width(), GetRowHeight(row));
            // The cell state sets the column's font.
            const TCellState state = GetCellState(index, row);
            std::u16string text = GetDrawText(index, row);
            DoApplyCell(index, row, text);
            display->AsString = text;
            // Formatting comes after the text is set and before the measuring, so that the width
            // is taken with the font and format the cell is drawn with.
            ApplyCellFormating(index, row, text, state);
            width = std::max(width, display->GetContentWidth());
        }
    }
    // Padding counts once for each side, and 5 pixels are added: padding 3 and a widest content of
    // 40 give 6 + 40 + 5 = 51.
    column->SetWidth(2 * column->Padding() + width + 5);
}

// Measures each visible row of each column, so the cost grows with rows times columns.
void TVlCustomGridControl::BestFitColumns(TBestFitMode mode) {
    for (int i = 0; i < columns_->Count(); ++i)
        BestFitColumn(i, mode, true);
}

// The height starts from rowSize_, so the row never becomes lower than the default: with rowSize_
// 18, texts of 16 and 42 pixels give 42, and texts of 12 and 16 give 18. Hidden columns have no
// say.
void TVlCustomGridControl::BestFitRow(int index) {
    int height = rowSize_;
    const int left = GetGridSpace(TGridLinePosition::lpLeft);
    const int right = GetGridSpace(TGridLinePosition::lpRight);
    for (int i = 0; i < columns_->Count(); ++i) {
        TVlCustomColumn* column = (*columns_)[i];
        if (!column->Visible())
            continue;
        TColumnDisplay* display = column->Display();
        display->Canvas = &Canvas();
        display->ClientRect = TRect(0, 0, column->Width() + left - right, rowSize_);
        Canvas().SetFont(column->Font());
        const TCellState state = GetCellState(i, index);
        std::u16string text = GetDrawText(i, index);
        DoApplyCell(i, index, text);
        display->AsString = text;
        ApplyCellFormating(i, index, text, state);
        height = std::max(height, static_cast<int>(display->GetTextSize().cy));
    }
    SetRowHeight(index, height);
}

// ---- sorting ------------------------------------------------------------------------------------

void TVlCustomGridControl::SortColumn(TVlCustomColumn* column, bool ascending) {
    // This test comes before the edit is touched, so a request for a column that cannot be sorted
    // leaves an open edit alone.
    if (!column || !column->Options().testFlag(TColumnOption::coCanSort))
        return;
    // What was typed and not yet stored goes into its cell first, and is sorted with it. A
    // value the cell refuses keeps the edit open and the rows as they are.
    if (GridState().testFlag(TGridStateFlag::gtEdit))
        ApplyEditing();
    EndEditing();
    // The column shows and keeps the sort asked for, as after a click on its header: its arrow,
    // and a layout saved later, tell how the rows are ordered.
    const TSortKind kind = ascending ? TSortKind::skAscending : TSortKind::skDescending;
    // The header is repainted only when the arrow changes; sorting again in the same direction
    // still reaches the hook below.
    if (!column->Sorted() || column->SortKind() != kind) {
        column->SetSortState(kind);
        RefreshColumn(column, TGridArea::gaHeader);
    }
    sortedColumn_ = column;
    // The direction is read back from the column, so the hook gets what the header shows.
    DoSortColumn(column->GetIndex(), column->SortKind() == TSortKind::skAscending);
}

// Repeats the last sort after the data has changed. It goes through SortColumn, so a pending edit
// is stored first and a column that has since lost coCanSort is left unsorted.
void TVlCustomGridControl::Resort() {
    if (sortedColumn_)
        SortColumn(sortedColumn_, sortedColumn_->SortKind() == TSortKind::skAscending);
}

// ---- cells by name ------------------------------------------------------------------------------

TVlCustomColumn* TVlCustomGridControl::GetColumnByName(const std::u16string& name) const {
    // Case is ignored, and with duplicate names the column with the lowest index wins. The result
    // is null when no name matches.
    const QString wanted = QString::fromStdU16String(name);
    for (int i = 0; i < columns_->Count(); ++i) {
        TVlCustomColumn* column = (*columns_)[i];
        if (QString::fromStdString(column->Name()).compare(wanted, Qt::CaseInsensitive) == 0)
            return column;
    }
    return nullptr;
}

// Turns two texts into a cell position. "Last" and "3" in a grid of 5 columns give X = 4 and Y =
// 3. Numbers are not checked against the grid's size, and "Last" gives -1 when there are no rows,
// so the caller must be ready for a position that does not exist. The row is resolved first, so
// when both texts are bad the exception names the row.
TPoint TVlCustomGridControl::GetCellByVariant(const std::u16string& ACol,
                                              const std::u16string& ARow) {
    // fail always throws, so past each chain the coordinate is set.
    const auto fail = [this](const char* message, const std::u16string& value) {
        throw Exception(
            Format(message, {QString::fromStdU16String(value).toStdString(), ClassName(), Name()}));
    };
    TPoint cell;
    if (sameTextIgnoringCase(ARow, u"First"))
        cell.Y = 0;
    else if (sameTextIgnoringCase(ARow, u"Last"))
        cell.Y = GetRowCount() - 1;
    else if (sameTextIgnoringCase(ARow, u"Selected"))
        cell.Y = GetSelectedRow();
    else if (int32_t value = 0; TryStrToInt(QString::fromStdU16String(ARow).toStdString(), value))
        cell.Y = value;
    else
        fail(InvalidRowName, ARow);

    // Keywords come first, then names, then numbers. A column named "2" is therefore found before
    // the column with index 2, and a column named "First" cannot be reached by its name.
    if (sameTextIgnoringCase(ACol, u"First"))
        cell.X = 0;
    else if (sameTextIgnoringCase(ACol, u"Last"))
        cell.X = columns_->Count() - 1;
    else if (sameTextIgnoringCase(ACol, u"Selected"))
        cell.X = selectedColumn_;
    else if (TVlCustomColumn* column = GetColumnByName(ACol))
        cell.X = column->GetIndex();
    else if (int32_t value = 0; TryStrToInt(QString::fromStdU16String(ACol).toStdString(), value))
        cell.X = value;
    else
        fail(InvalidColumnName, ACol);
    return cell;
}

std::u16string TVlCustomGridControl::CellsByName(const std::u16string& ACol,
                                                 const std::u16string& ARow) {
    const TPoint cell = GetCellByVariant(ACol, ARow);
    return GetCells(cell.X, cell.Y);
}

void TVlCustomGridControl::SetCellsByName(const std::u16string& ACol, const std::u16string& ARow,
                                          const std::u16string& value) {
    const TPoint cell = GetCellByVariant(ACol, ARow);
    SetCells(cell.X, cell.Y, value);
}

} // namespace grid
