/*
 * Keeps a rectangular table of strings with a width for each column and a height for each row; the
 * lengths of these two vectors are the column and row counts. Both count setters resize cells_ to
 * match, so a check against the counts is enough before indexing.
 */
#include "classlib/dbctrls/string_grid.h"

namespace classlib {

TStringGrid::TStringGrid(TComponent* owner) : ComponentObject(owner) {
    SetColCount(5);
    SetRowCount(5);
}

void TStringGrid::SetColCount(int value) {
    // Existing columns keep their widths; going from 5 to 7 adds two at the current
    // DefaultColWidth. A negative count acts as 0.
    colWidths_.resize(static_cast<size_t>(std::max(0, value)), DefaultColWidth);
    for (auto& row : cells_)
        row.resize(colWidths_.size());
}

void TStringGrid::SetRowCount(int value) {
    rowHeights_.resize(static_cast<size_t>(std::max(0, value)), DefaultRowHeight);
    cells_.resize(rowHeights_.size(), std::vector<std::string>(colWidths_.size()));
}

std::string TStringGrid::Cells(int col, int row) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        return {};
    return cells_[size_t(row)][size_t(col)];
}

void TStringGrid::SetCells(int col, int row, const std::string& text) {
    if (row >= 0 && row < RowCount() && col >= 0 && col < ColCount())
        cells_[size_t(row)][size_t(col)] = text;
}

int TStringGrid::ColWidths(int col) const {
    return col >= 0 && col < ColCount() ? colWidths_[size_t(col)] : DefaultColWidth;
}

void TStringGrid::SetColWidths(int col, int width) {
    if (col >= 0 && col < ColCount())
        colWidths_[size_t(col)] = width;
}

int TStringGrid::RowHeights(int row) const {
    return row >= 0 && row < RowCount() ? rowHeights_[size_t(row)] : DefaultRowHeight;
}

} // namespace classlib
