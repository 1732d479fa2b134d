#pragma once
// The painters and interaction objects of the graphic kinds: tree nodes with lines and expand
// buttons, markup text with links, image-list icons, pictures, and hyperlinks.
#include "grid/engine/display/column_display.h"

namespace grid {

class TTreeColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    // Right of the indentation and the button.
    TRect GetTextRect() override;
    int GetContentWidth() override;
    void Paint() override;

    int GetIndent() const;
    // The 9 x 9 expand button of a row of `level` in `rect`.
    static TRect GetButtonRect(const TRect& rect, int level);
    void DrawLines();
};

class TTreeColumnPlay : public TColumnPlay {
    Q_OBJECT
public:
    using TColumnPlay::TColumnPlay;
    // In cell coordinates: the box the painter draws.
    TRect GetButtonRect(const TRect& rect, int level);
    bool IsExpandLock();
    // "+" and "-" both ask to toggle, and are taken.
    void KeyPress(char16_t& key) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
};

class THtmlColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    TSize GetTextSize() override;
    void Paint() override;

private:
    std::u16string markup() const;
};

class THtmlColumnPlay : public TColumnPlay {
    Q_OBJECT
public:
    using TColumnPlay::TColumnPlay;
    // The hand cursor over a link, else the column's.
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    std::u16string linkAt(int x, int y);
};

class TImageColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    int GetContentWidth() override;
    void Paint() override;
    void DrawImage(int index);
};

class TGraphicColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    void Paint() override;
    void DrawPicture(classlib::TGraphic* picture, int margin, int borderWidth, bool stretch);
    // Scaled to fit `rect` with its proportions kept, centred on the free axis.
    void DrawConstrainedPicture(const TRect& rect, const classlib::TGraphic& picture);
};

class THyperlinkColumnDisplay : public TColumnDisplay {
    Q_OBJECT
public:
    using TColumnDisplay::TColumnDisplay;
    // The extent of the link text on the painter's canvas.
    TSize GetTextSize() override;
    // Visited and invalidated links take their colours.
    void Paint() override;
};

class THyperlinkColumnPlay : public TColumnPlay {
    Q_OBJECT
public:
    using TColumnPlay::TColumnPlay;
    // Within the text's extent from the cell's left, whatever the alignment.
    virtual bool MouseIsOverHyperlink(int x, int y);
    void MouseLeave() override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
};

} // namespace grid
