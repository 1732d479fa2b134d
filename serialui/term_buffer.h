#pragma once
// Screen storage of the serial terminal: one cell per character position plus one tab-stop flag
// per column. Scrolling and erasing also tell the owning window what to repaint.
#include "classlib/canvas/gdi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace serialui {

using classlib::TColor;

// One character cell. A cleared cell is all zero: character 0 marks an empty cell, which the
// terminal does not draw.
struct TSerialTermChar {
    char Character = 0;
    TColor Foreground = 0;
    TColor Background = 0;
    bool Underline = false;

    bool operator==(const TSerialTermChar&) const = default;
};

// Rectangle with Left, Top, Right and Bottom; what the edges mean is said where it is used.
struct TermRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool operator==(const TermRect&) const = default;
};

// What the buffer needs of the terminal window that owns it: the screen size in cells and, for
// repainting, the window's geometry. The display side defaults to "no window".
class TSerialTermBufferOwner {
public:
    virtual ~TSerialTermBufferOwner() = default;

    virtual int BufferColumns() const = 0;
    virtual int BufferRows() const = 0;

    virtual int CellWidth() const { return 0; }
    virtual int CellHeight() const { return 0; }
    virtual int ClientWidth() const { return 0; }
    virtual int ClientHeight() const { return 0; }
    virtual bool IsDoubleBuffered() const { return false; }
    // Repaint the whole window.
    virtual void InvalidateAll() {}
    // Move the window content inside `pixels` (exclusive right and bottom) by dy pixels and
    // repaint the uncovered strip.
    virtual void ScrollDisplay(const TermRect& pixels, int dy) { (void)pixels, (void)dy; }
    // Repaint the cells of `cells` (1-based, inclusive).
    virtual void InvalidatePortion(const TermRect& cells) { (void)cells; }
};

class TSerialTermBuffer {
public:
    explicit TSerialTermBuffer(TSerialTermBufferOwner& Owner) : owner_(Owner) {}

    // Drops the old storage and allocates the owner's Columns x Rows of cleared cells, with tab
    // stops at columns 1, 9, 17, ...
    void Init();

    // Size of the storage made by the last Init (0 x 0 before it).
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }

    // Cell access, X (column) and Y (row) from 1. Positions outside the storage are ignored on
    // writing and read as an empty cell.
    void SetChar(int X, int Y, const TSerialTermChar& Cell);
    TSerialTermChar GetChar(int X, int Y) const;

    // Every row moves up by one, the last row is cleared; the display scrolls up one line.
    void ScrollDown();
    // Every row moves down by one, row 1 is cleared; the display scrolls down one line.
    void ScrollUp();
    // Clears cells X..Columns of row Y.
    void EraseLine(int X, int Y);
    // Clears from (X, Y) to the end of the screen.
    void EraseScreen(int X, int Y);

    bool GetTab(int X) const;
    void SetTab(int X, bool Value);
    // First column >= X (and <= Columns) with a tab stop; 0 when there is none.
    int NextTab(int X) const;
    void ClearAllTabs();

    // Highest column of row Y holding a character; 0 for an empty row.
    int GetLineLength(int Y) const;
    // Highest row with a character; 0 when the screen is empty.
    int GetLastLine() const;

private:
    bool inside(int X, int Y) const { return X >= 1 && X <= columns_ && Y >= 1 && Y <= rows_; }
    size_t index(int X, int Y) const {
        return static_cast<size_t>(Y - 1) * static_cast<size_t>(columns_) +
               static_cast<size_t>(X - 1);
    }
    void clearCells(size_t from, size_t to);
    void scrollDisplay(int dy);
    void repaint(const TermRect& cells);

    TSerialTermBufferOwner& owner_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<TSerialTermChar> cells_;
    std::vector<uint8_t> tabs_;
};

} // namespace serialui
