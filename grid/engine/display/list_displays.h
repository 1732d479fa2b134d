#pragma once
// The painter of the item-list kinds: the item's image from the column's image list and/or the
// cell's text, as the column's DisplayMode says.
#include "grid/engine/display/text_displays.h"

namespace grid {

class TCustomStringsColumnDisplay : public TTextColumnDisplay {
    Q_OBJECT
public:
    using TTextColumnDisplay::TTextColumnDisplay;
    void Paint() override;

protected:
    // The image of the cell: AsInteger, or for a combo box column the place of the cell's text
    // in the column's Items (-1 when it is none of them).
    int imageIndex() const;
};

class TStringsColumnDisplay : public TCustomStringsColumnDisplay {
    Q_OBJECT
public:
    using TCustomStringsColumnDisplay::TCustomStringsColumnDisplay;
    // Right of the image when one is shown.
    TRect GetTextRect() override;
    int GetContentWidth() override;
};

} // namespace grid
