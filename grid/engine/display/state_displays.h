#pragma once
// The painters and interaction objects of the state kinds: a check box drawn in the cell and
// toggled by a click in its square or by the space key.
#include "grid/engine/display/column_display.h"

namespace grid {

class TCheckBoxColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    int GetContentWidth() override;
    void Paint() override;
    virtual void DrawCheckBoxState(const TRect& rect, bool checked, bool hot, bool pressed);
};

class TCheckBoxColumnPlay : public TColumnPlay {
    Q_OBJECT
public:
    using TColumnPlay::TColumnPlay;
    // The square in cell coordinates.
    TRect GetCheckBoxRect();
    void KeyPress(char16_t& key) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Show() override;

protected:
    void DoChange() override;

private:
    void toggle();
};

} // namespace grid
