#pragma once
// Painters of the data-aware kinds that differ from their in-memory bases: the check box shows
// the state named by the field's text, the progress bar the field's numeric value.
#include "grid/engine/display/graphic_displays.h"
#include "grid/engine/display/state_displays.h"

namespace grid {

class TVlDBCheckBoxColumnDisplay : public TCheckBoxColumnDisplay {
    Q_OBJECT
public:
    using TCheckBoxColumnDisplay::TCheckBoxColumnDisplay;
    // Checked when the cell text equals the column's ValueChecked, letter case aside.
    void Paint() override;
};

class TVlDBProgressColumnDisplay : public TProgressColumnDisplay {
    Q_OBJECT
public:
    using TProgressColumnDisplay::TProgressColumnDisplay;
    // The value is the field's number on the record being painted (0 when it cannot be read as
    // one), not the formatted cell text, which may hold grouping characters or a currency sign.
    void Paint() override;
};

// The picture the grid read from the cell's blob; nothing without one (an unreadable blob).
class TVlDBGraphicColumnDisplay : public TGraphicColumnDisplay {
    Q_OBJECT
public:
    using TGraphicColumnDisplay::TGraphicColumnDisplay;
    void Paint() override;
};

} // namespace grid
