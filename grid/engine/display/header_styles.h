#pragma once
// The seven header looks of the grid, one style painter each. They override only the drawing of
// backgrounds, boxes, indicator cells and (two of them) the sort arrow; header and footer text,
// glyphs, the input row and the current-row marker are those of the base. Only the default look
// tells the header and footer corner boxes apart; no look draws the top one.
#include "grid/engine/display/style_display.h"

#include <memory>

namespace grid {

// hsAuto: the visual-style header item when themed, else raised buttons with notched joints.
class TDefaultStyleDisplay : public TStyleDisplay {
    Q_OBJECT
public:
    using TStyleDisplay::TStyleDisplay;
    TStyleDisplayAttributes GetStyleDisplayAttributes() override;
    void DrawCornerBox(const TRect& rect, TBoxLocation location) override;
    void DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect) override;
    void DrawIndicator(const TRect& rect, int index, bool isCurrent, bool isSelected) override;
    void DrawInactiveHeader(const TRect& rect) override;
    virtual void DrawDefaultFrameBox(TVlCustomColumn* column, const TRect& rect);
    virtual void DrawThemedFrameBox(TVlCustomColumn* column, const TRect& rect);
};

// hsFlatBorders: flat fills with a grey line at the right and bottom.
class TFlatStyleDisplay : public TStyleDisplay {
    Q_OBJECT
public:
    using TStyleDisplay::TStyleDisplay;
    void DrawAreaSplitter(const TRect& rect) override;
    void DrawCornerBox(const TRect& rect, TBoxLocation location) override;
    void DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect) override;
    void DrawIndicator(const TRect& rect, int index, bool isCurrent, bool isSelected) override;
    virtual void DrawDefaultFrameBox(TVlCustomColumn* column, const TRect& rect);
};

// hsLightGradient: a vertical gradient from white to the colour scheme's header colour, with
// scheme dividers and borders; upside down while the header is pressed.
class TLightGradientStyleDisplay : public TStyleDisplay {
    Q_OBJECT
public:
    using TStyleDisplay::TStyleDisplay;
    void AdjustTextRect(TRect& rect) override;
    void DrawAreaSplitter(const TRect& rect) override;
    void DrawCornerBox(const TRect& rect, TBoxLocation location) override;
    void DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect) override;
    void DrawIndicator(const TRect& rect, int index, bool isCurrent, bool isSelected) override;
    virtual void DrawFrameBox(TVlCustomColumn* column, const TRect& rect);

protected:
    // The gradient's top and bottom colours.
    virtual TColor gradientStart() const;
    virtual TColor gradientEnd() const;
};

// hsSchemeGradient: the same between the scheme's two grid-header colours, with a filled arrow.
class TSchemeGradientStyleDisplay : public TLightGradientStyleDisplay {
    Q_OBJECT
public:
    using TLightGradientStyleDisplay::TLightGradientStyleDisplay;
    void DrawArrow(int x, int y, bool ascending) override;

protected:
    TColor gradientStart() const override;
    TColor gradientEnd() const override;
};

// hsOldStyle: button-face boxes in a dark 3D frame; the header colour is ignored.
class TOldStyleDisplay : public TStyleDisplay {
    Q_OBJECT
public:
    using TStyleDisplay::TStyleDisplay;
    TStyleDisplayAttributes GetStyleDisplayAttributes() override;
    void DrawCornerBox(const TRect& rect, TBoxLocation location) override;
    void DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect) override;
    void DrawIndicator(const TRect& rect, int index, bool isCurrent, bool isSelected) override;
    void DrawFrameBox(const TRect& rect);
};

// hsSoftShadow: flat headers standing on three blended shadow rows.
class TSoftShadowStyleDisplay : public TStyleDisplay {
    Q_OBJECT
public:
    using TStyleDisplay::TStyleDisplay;
    TStyleDisplayAttributes GetStyleDisplayAttributes() override;
    void AdjustTextRect(TRect& rect) override;
    void DrawAreaSplitter(const TRect& rect) override;
    void DrawCornerBox(const TRect& rect, TBoxLocation location) override;
    void DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect) override;
    void DrawIndicator(const TRect& rect, int index, bool isCurrent, bool isSelected) override;
    virtual void DrawFrameBox(TVlCustomColumn* column, const TRect& rect);

protected:
    // The three shadow rows above the rectangle's bottom.
    void drawShadowRows(const TRect& rect);
};

// hsTopBand: light grey headers; a sorted one turns white under a light blue band at its top
// with a small white arrow in the middle.
class TTopBandStyleDisplay : public TStyleDisplay {
    Q_OBJECT
public:
    using TStyleDisplay::TStyleDisplay;
    TStyleDisplayAttributes GetStyleDisplayAttributes() override;
    void AdjustTextRect(TRect& rect) override;
    void DrawAreaSplitter(const TRect& rect) override;
    void DrawArrow(int x, int y, bool ascending) override;
    void DrawCornerBox(const TRect& rect, TBoxLocation location) override;
    void DrawHeaderBackground(TVlCustomColumn* column, const TRect& rect) override;
    void DrawIndicator(const TRect& rect, int index, bool isCurrent, bool isSelected) override;
    virtual void DrawFrameBox(TVlCustomColumn* column, const TRect& rect);
};

// The painter of a header style, owned by the caller.
std::unique_ptr<TStyleDisplay> CreateStyleDisplay(THeaderStyle style,
                                                  classlib::TCustomControl* owner);

} // namespace grid
