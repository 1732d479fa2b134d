/*
 * Runs the two small windows of a column drag: a box that carries the column's header along with
 * the pointer, and an arrow cut to shape by a window region. Show takes the mouse capture, so the
 * box keeps getting mouse events when the pointer leaves it. Each move is reported in screen
 * coordinates and then followed. Releasing the left button hides the box, gives up the capture and
 * reports the drop, in that order.
 */
#include "grid/engine/core/column_drag_box.h"

#include "classlib/canvas/region.h"
#include "grid/engine/columns/column.h"

namespace grid {

TColumnDragBox::TColumnDragBox(classlib::TCustomControl* grid, QWidget* parent)
    : TVlFlyoutControl(nullptr, parent), grid_(grid),
      styleDisplay_(std::make_unique<TDefaultStyleDisplay>(this)) {
    styleDisplay_->Canvas = &Canvas();
}

TColumnDragBox::~TColumnDragBox() {
    // Otherwise the capture would go on pointing at a destroyed control. A capture held by another
    // control is left alone.
    if (classlib::GetCaptureControl() == this)
        classlib::SetCaptureControl(nullptr);
}

// The first two arguments are not used: the box is placed by MouseMove. Only a pointer to the
// column is kept, so the column has to live as long as the box may paint it.
void TColumnDragBox::Show(int, int, TVlCustomColumn* column, bool hidden) {
    styleDisplay_->ShowSortState = false;
    Canvas().SetFont(grid_->Font());
    SetVisible(!hidden);
    column_ = column;
    classlib::SetCaptureControl(this);
}

void TColumnDragBox::DoDragBoxDrop(int X, int Y) {
    if (OnDragBoxDrop)
        OnDragBoxDrop(this, X, Y);
}

void TColumnDragBox::DoDragBoxMove(int X, int Y) {
    if (OnDragBoxMove)
        OnDragBoxMove(this, X, Y);
}

void TColumnDragBox::MouseMove(classlib::TShiftState shift, int X, int Y) {
    TVlFlyoutControl::MouseMove(shift, X, Y);
    const TPoint p = ClientToScreen(TPoint(X, Y));
    DoDragBoxMove(p.X, p.Y);
    // Centres the box on the pointer, which sits 4 above its bottom edge. A box of 100 by 20 with
    // the pointer at (300, 200) goes to (250, 184).
    SetBounds(p.X - ClientWidth() / 2, p.Y - ClientHeight() + 4, Width(), Height());
}

void TColumnDragBox::MouseUp(classlib::TMouseButton button, classlib::TShiftState shift, int X,
                             int Y) {
    TVlFlyoutControl::MouseUp(button, shift, X, Y);
    if (button != classlib::TMouseButton::mbLeft)
        return;
    const TPoint p = ClientToScreen(TPoint(X, Y));
    // The box is hidden and the capture free before the event is raised, so the handler can show
    // windows or take the capture itself.
    SetVisible(false);
    if (classlib::GetCaptureControl() == this)
        classlib::SetCaptureControl(nullptr);
    DoDragBoxDrop(p.X, p.Y);
}

void TColumnDragBox::Paint() {
    TVlFlyoutControl::Paint();
    styleDisplay_->Canvas = &Canvas();
    if (column_)
        styleDisplay_->DrawHeader(column_, ClientRect());
    classlib::TCanvas& canvas = Canvas();
    const int w = ClientWidth();
    const int h = ClientHeight();
    canvas.Pen().SetColor(classlib::clBlack);
    canvas.MoveTo(0, h - 1);
    canvas.LineTo(w - 1, h - 1);
    // Ends one above the top row, so row 0 is drawn even though a line leaves out its last point.
    canvas.LineTo(w - 1, -1);
}

TDragArrow::TDragArrow(classlib::TComponent* owner, QWidget* parent)
    : TVlFlyoutControl(owner, parent) {
    SetBounds(Left(), Top(), 9, 9);
}

void TDragArrow::SetArrowKind(TArrowKind value) {
    arrowKind_ = value;
    SetWindowShape();
}

void TDragArrow::SetWindowShape() {
    using classlib::TPoint;
    // A region is set on a window, so the window must exist first.
    HandleNeeded();
    switch (arrowKind_) {
    case TArrowKind::akUp:
        // The points fit the 9 by 9 window: the tip is at x 4, the head is widest at y 5 and the
        // shaft runs from x 3 to 6 down to y 9.
        SetWindowRgn(classlib::CreatePolygonRgn(
                         {{-1, 5}, {4, -1}, {9, 5}, {6, 5}, {6, 9}, {3, 9}, {3, 4}, {0, 5}},
                         classlib::WINDING),
                     true);
        break;
    case TArrowKind::akDown:
        SetWindowRgn(classlib::CreatePolygonRgn(
                         {{5, 0}, {3, 0}, {3, 4}, {0, 4}, {4, 9}, {9, 4}, {6, 4}, {6, 0}},
                         classlib::WINDING),
                     true);
        break;
    case TArrowKind::akNone:
        // Nothing of the window shows. An empty region would mean no region at all to the
        // window system, and the whole square would show: the region lies outside instead.
        SetWindowRgn(classlib::CreateRectRgn(-1, -1, 0, 0), true);
        break;
    }
}

void TDragArrow::Paint() {
    TVlFlyoutControl::Paint();
    // Fills the whole square; the region set on the window leaves only the arrow to be seen.
    Canvas().Brush().SetColor(0x0000FF);
    Canvas().FillRect(ClientRect());
}

} // namespace grid
