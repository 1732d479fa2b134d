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

namespace grid {

class TProgressColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    void Paint() override;
    void DrawProgressBar(double value);

protected:
    void DrawBoxes(const TRect& part, TColor color);
};

} // namespace grid

namespace grid {

class TRateColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    int GetContentWidth() override;
    void Paint() override;
};

class TRateColumnPlay : public TColumnPlay {
    Q_OBJECT
public:
    using TColumnPlay::TColumnPlay;
    // The rating under a point of the cell, from 1; -1 outside the glyph row.
    virtual int GetValueAtPos(int x, int y);
    virtual int GetGlyphHeight();
    virtual int GetGlyphWidth();
    virtual int GetMax();
    // The glyph row placed in `rect` by the column's alignments.
    static TRect GetRatesRect(TVlCustomColumn* column, const TRect& rect, int glyphWidth,
                              int glyphHeight, int max);
    // "+", "-" and digits up to Max.
    void KeyPress(char16_t& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void Show() override;

private:
    void setValue(int value);
};

} // namespace grid
