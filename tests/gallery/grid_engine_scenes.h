#pragma once
// Where the header-styles scene puts things, for its pixel probes. One row of blocks per header
// style; in each row a block drawn with visual styles on and one drawn classic. A block is a
// small grid: a 12-pixel indicator column and three 72-pixel columns "Name" (with a glyph; the
// mouse over it), "Price" (sorted ascending) and "Qty" (its header pressed); from the top a
// header, an input row with its splitter, two body rows and a footer below its splitter.
#include "classlib/canvas/gdi.h"

namespace grid_engine_scene {

constexpr int LabelWidth = 120;
constexpr int ColumnWidth = 72;
constexpr int Indicator = 12;
constexpr int BlockWidth = Indicator + 3 * ColumnWidth;
constexpr int BlockGap = 24;
constexpr int TopMargin = 24;
constexpr int RowPitch = 106;
constexpr int StyleCount = 7;

// Rows inside a block, from its top.
constexpr int HeaderTop = 0, HeaderBottom = 18;
constexpr int InputTop = 18, InputCellBottom = 34, InputBottom = 40;
constexpr int Row0Top = 40, Row1Top = 56, RowsBottom = 72;
constexpr int FooterTop = 72, FooterCellTop = 76, FooterBottom = 94;

constexpr int SceneWidth = LabelWidth + 2 * (BlockWidth + BlockGap);
constexpr int SceneHeight = TopMargin + StyleCount * RowPitch;

// Top-left corner of the block of a style (its place in the header-style enumeration).
constexpr classlib::TPoint blockOrigin(int style, bool themed) {
    return classlib::TPoint{LabelWidth + (themed ? 0 : BlockWidth + BlockGap),
                            TopMargin + style * RowPitch};
}
// Left edge of a column (0 Name, 1 Price, 2 Qty) inside a block.
constexpr int columnLeft(int column) {
    return Indicator + column * ColumnWidth;
}
// Where the scene asks for a bpTop corner box, right of each block.
constexpr int TopBoxLeft = BlockWidth + 4;

} // namespace grid_engine_scene
