/*
 * Keeps the flyout windows on top and gives the roll marker its look: a window region cuts the
 * shape, and painting merely fills the client area, so only the region decides what is seen.
 */
#include "grid/controls/base/flyout.h"

namespace grid {

using namespace classlib;

TVlFlyoutControl::TVlFlyoutControl(TComponent* owner, QWidget* parent)
    : TCustomControl(owner, parent) {
    SetWindowKind(TWindowKind::wkFlyout);
    // Painting covers the whole window: no background is erased first.
    SetControlStyle(ControlStyle() | csOpaque);
    BringToFront();
}

TRollShadow::TRollShadow(TComponent* owner, QWidget* parent) : TVlFlyoutControl(owner, parent) {
    SetWindowShape();
    kind_ = TRollShadowKind::rkVertical;
}

void TRollShadow::SetPosition(const TPoint& p) {
    SetWindowShape();
    position_ = p;
    // The point lands at (7, 11) inside the window, within the dot's box of 5..10 by 9..14. For
    // (100, 50) the window starts at (93, 39).
    SetBounds(p.X - 7, p.Y - 11, 32, 32);
}

void TRollShadow::SetWindowShape() {
    HandleNeeded();
    const TRegion up = CreatePolygonRgn({{-1, 7}, {7, -1}, {8, 0}, {14, 7}, {0, 6}}, WINDING);
    const TRegion down =
        CreatePolygonRgn({{-1, 15}, {14, 15}, {6, 22}, {6, 22}, {-1, 14}}, WINDING);
    const TRegion dot = CreateEllipticRgn(5, 9, 10, 14);
    // Starts empty, so the three unions leave just the heads and the dot.
    TRegion shape = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(shape, shape, up, RGN_OR);
    CombineRgn(shape, shape, down, RGN_OR);
    CombineRgn(shape, shape, dot, RGN_OR);
    SetWindowRgn(shape, true);
}

void TRollShadow::Paint() {
    TVlFlyoutControl::Paint();
    Canvas().Brush().SetColor(clGrayText);
    Canvas().FillRect(ClientRect());
}

} // namespace grid
