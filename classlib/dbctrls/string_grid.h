#pragma once
// A grid of strings as reports read it: columns and rows with their sizes, fixed rows and
// columns, cell texts, line options, colours and the font. Not a screen control.
#include "classlib/canvas/graphics_objects.h"
#include "classlib/component/component.h"

#include <string>
#include <vector>

namespace classlib {

enum TGridOption : unsigned {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3
};
using TGridOptions = unsigned;

class TStringGrid : public ComponentObject {
    Q_OBJECT
public:
    explicit TStringGrid(TComponent* owner = nullptr);

    int ColCount() const { return static_cast<int>(colWidths_.size()); }
    void SetColCount(int value);
    int RowCount() const { return static_cast<int>(rowHeights_.size()); }
    void SetRowCount(int value);
    int FixedCols = 1;
    int FixedRows = 1;
    // Empty outside the grid.
    std::string Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& text);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    int DefaultColWidth = 64;
    int DefaultRowHeight = 24;
    TGridOptions Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;
    int Color = 0xFFFFFF;
    int FixedColor = 0xF0F0F0;
    TFont& Font() { return font_; }

private:
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    std::vector<std::vector<std::string>> cells_; // by row
    TFont font_;
};

} // namespace classlib
