/*
 * Holds the terminal screen as one row-by-row vector of cells beside a vector of tab flags.
 * Scrolling and erasing change the cells first and then ask the owner to move or repaint its
 * pixels, whereas SetChar and Init leave the display alone. Until Init has run the size is 0 x 0,
 * so writes are dropped and reads give empty cells.
 */
#include "serialui/term_buffer.h"

#include <algorithm>

namespace serialui {

void TSerialTermBuffer::Init() {
    // Take the size once: the owner may change its Columns and Rows before the next Init, and
    // every access below stays inside what was allocated here.
    columns_ = std::max(0, owner_.BufferColumns());
    rows_ = std::max(0, owner_.BufferRows());
    // A size with one zero side becomes 0 x 0, so the scroll methods need to test only rows_.
    if (columns_ == 0 || rows_ == 0)
        columns_ = rows_ = 0;
    cells_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), TSerialTermChar{});
    tabs_.assign(static_cast<size_t>(columns_), 0);
    for (int x = 1; x <= columns_; x += 8)
        tabs_[static_cast<size_t>(x - 1)] = 1;
}

void TSerialTermBuffer::SetChar(int X, int Y, const TSerialTermChar& Cell) {
    if (inside(X, Y))
        cells_[index(X, Y)] = Cell;
}

TSerialTermChar TSerialTermBuffer::GetChar(int X, int Y) const {
    return inside(X, Y) ? cells_[index(X, Y)] : TSerialTermChar{};
}

void TSerialTermBuffer::clearCells(size_t from, size_t to) {
    std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(from),
              cells_.begin() + static_cast<std::ptrdiff_t>(to), TSerialTermChar{});
}

void TSerialTermBuffer::ScrollDown() {
    if (rows_ == 0)
        return;
    const auto row = static_cast<std::ptrdiff_t>(columns_);
    // At 80 x 24, cells 80..1919 move to 0..1839 and 1840..1919 are then cleared.
    std::move(cells_.begin() + row, cells_.end(), cells_.begin());
    clearCells(cells_.size() - static_cast<size_t>(columns_), cells_.size());
    scrollDisplay(-owner_.CellHeight());
}

void TSerialTermBuffer::ScrollUp() {
    if (rows_ == 0)
        return;
    const auto row = static_cast<std::ptrdiff_t>(columns_);
    // Copies from the end backwards: the ranges overlap, and a forward copy would overwrite rows
    // before they had been moved.
    std::move_backward(cells_.begin(), cells_.end() - row, cells_.end());
    clearCells(0, static_cast<size_t>(columns_));
    scrollDisplay(owner_.CellHeight());
}

void TSerialTermBuffer::scrollDisplay(int dy) {
    if (owner_.IsDoubleBuffered()) {
        owner_.InvalidateAll();
        return;
    }
    // Limited to the grid, so a margin beyond the last column or row does not move with the text.
    const TermRect pixels{0, 0, std::min(owner_.ClientWidth(), columns_ * owner_.CellWidth()),
                          std::min(owner_.ClientHeight(), rows_ * owner_.CellHeight())};
    owner_.ScrollDisplay(pixels, dy);
}

void TSerialTermBuffer::repaint(const TermRect& cells) {
    if (owner_.IsDoubleBuffered())
        owner_.InvalidateAll();
    else
        owner_.InvalidatePortion(cells);
}

void TSerialTermBuffer::EraseLine(int X, int Y) {
    if (Y < 1 || Y > rows_)
        return;
    // Column columns_ + 1 stands for an empty range. With 80 columns, X = 100 on row 3 becomes 81,
    // and both indexes are 240.
    X = std::clamp(X, 1, columns_ + 1);
    clearCells(index(X, Y), index(1, Y + 1));
    repaint({X, Y, columns_, Y});
}

void TSerialTermBuffer::EraseScreen(int X, int Y) {
    if (Y < 1 || Y > rows_)
        return;
    X = std::clamp(X, 1, columns_ + 1);
    clearCells(index(X, Y), cells_.size());
    // Starts at column 1, not X, because the rows below Y are cleared over their full width.
    repaint({1, Y, columns_, rows_});
}

bool TSerialTermBuffer::GetTab(int X) const {
    return X >= 1 && X <= columns_ && tabs_[static_cast<size_t>(X - 1)] != 0;
}

void TSerialTermBuffer::SetTab(int X, bool Value) {
    if (X >= 1 && X <= columns_)
        tabs_[static_cast<size_t>(X - 1)] = Value ? 1 : 0;
}

int TSerialTermBuffer::NextTab(int X) const {
    for (int x = std::max(X, 1); x <= columns_; ++x)
        if (tabs_[static_cast<size_t>(x - 1)] != 0)
            return x;
    return 0;
}

void TSerialTermBuffer::ClearAllTabs() {
    std::fill(tabs_.begin(), tabs_.end(), 0);
}

int TSerialTermBuffer::GetLineLength(int Y) const {
    if (Y < 1 || Y > rows_)
        return 0;
    // A space counts as a character here; only character 0 is empty.
    for (int x = columns_; x >= 1; --x)
        if (cells_[index(x, Y)].Character != 0)
            return x;
    return 0;
}

int TSerialTermBuffer::GetLastLine() const {
    for (int y = rows_; y >= 1; --y)
        if (GetLineLength(y) > 0)
            return y;
    return 0;
}

} // namespace serialui
