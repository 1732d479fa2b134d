#pragma once
// The painters of the text kinds: the column's draw text, the raw text over several lines for
// memos, and a colour swatch before the text for colour columns.
#include "grid/engine/display/column_display.h"

namespace grid {

class TTextColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    void Paint() override;
};

class TTimeColumnDisplay : public TTextColumnDisplay {
    Q_OBJECT
public:
    using TTextColumnDisplay::TTextColumnDisplay;
    void Paint() override;
};

class TMemoColumnDisplay : public TTextColumnDisplay {
    Q_OBJECT
public:
    using TTextColumnDisplay::TTextColumnDisplay;
    TRect GetTextRect() override;
    void DrawTextRect(const std::u16string& text, const TRect& rect) override;
    void Paint() override;
};

class TVlColorColumnDisplay : public TTextColumnDisplay {
    Q_OBJECT
public:
    using TTextColumnDisplay::TTextColumnDisplay;
    // Leaves room for the swatch.
    TRect GetTextRect() override;
    // An unreadable colour text paints black; an empty one white, crossed out in red.
    void Paint() override;
};

} // namespace grid

namespace grid {

class TNumberColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    void Paint() override;
};

class TDateColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    void Paint() override;
};

class TIncrementColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    void Paint() override;
};

} // namespace grid

namespace grid {

// The GUID column's framing texts around the identifier, on screen only.
class TVlGuidColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    void Paint() override;
};

} // namespace grid
