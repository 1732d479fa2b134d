#pragma once
// Horizontal alignment of text and boxes, and the reading order of a control.
namespace classlib {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

enum class TBiDiMode {
    bdLeftToRight,
    bdRightToLeft,
    bdRightToLeftNoAlign,
    bdRightToLeftReadingOnly,
};

} // namespace classlib
