#pragma once
// Small top-level tool windows that float above a control (the roll-scrolling marker, the grid's
// column drag box and drop arrows): never activated, above the others, no erased background.
#include "classlib/controls/custom_control.h"

namespace grid {

using classlib::TPoint;
using classlib::TRect;

class TVlFlyoutControl : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TVlFlyoutControl(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
};

enum class TRollShadowKind { rkBoth, rkVertical, rkHorizontal };

// The roll-scrolling marker: an arrow head up, one down and a dot between them, in the grey-text
// colour, shaped by its window region.
class TRollShadow : public TVlFlyoutControl {
    Q_OBJECT
public:
    explicit TRollShadow(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    // Kept only; every kind has the same shape.
    TRollShadowKind Kind() const { return kind_; }
    void SetKind(TRollShadowKind value) { kind_ = value; }
    // Places the marker around the screen point.
    void SetPosition(const TPoint& p);
    TPoint Position() const { return position_; }
    // The window region of the marker's shape.
    virtual void SetWindowShape();

protected:
    void Paint() override;

private:
    TRollShadowKind kind_ = TRollShadowKind::rkVertical;
    TPoint position_;
};

} // namespace grid
