#pragma once
// The floating windows of a column drag: the copy of the dragged header that follows the pointer
// and holds the mouse until the release, and the red arrows that mark the drop place.
#include "grid/controls/base/flyout.h"
#include "grid/engine/display/header_styles.h"

#include <functional>
#include <memory>

namespace grid {

class TVlCustomColumn;

// X and Y: the pointer's screen position.
using TDragBoxEvent = std::function<void(QObject* Sender, int X, int Y)>;

class TColumnDragBox : public TVlFlyoutControl {
    Q_OBJECT
public:
    // `grid` lends the header its font.
    explicit TColumnDragBox(classlib::TCustomControl* grid, QWidget* parent = nullptr);
    ~TColumnDragBox() override;

    // Starts the drag: the header of the column without a sort arrow, shown unless hidden, and
    // the mouse captured, so that every move and the release come here. The caller places and
    // sizes the box first.
    void Show(int X, int Y, TVlCustomColumn* column, bool hidden);
    TVlCustomColumn* Column() const { return column_; }

    TDragBoxEvent OnDragBoxDrop;
    TDragBoxEvent OnDragBoxMove;

protected:
    virtual void DoDragBoxDrop(int X, int Y);
    virtual void DoDragBoxMove(int X, int Y);
    void MouseMove(classlib::TShiftState shift, int X, int Y) override;
    void MouseUp(classlib::TMouseButton button, classlib::TShiftState shift, int X, int Y) override;
    void Paint() override;

private:
    classlib::TCustomControl* grid_;
    TVlCustomColumn* column_ = nullptr;
    std::unique_ptr<TDefaultStyleDisplay> styleDisplay_;
};

enum class TArrowKind { akNone, akUp, akDown };

// A 9 x 9 red arrow shaped by its window region.
class TDragArrow : public TVlFlyoutControl {
    Q_OBJECT
public:
    explicit TDragArrow(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    TArrowKind ArrowKind() const { return arrowKind_; }
    void SetArrowKind(TArrowKind value);
    // akNone: a region with nothing inside the window, so the arrow shows nothing.
    virtual void SetWindowShape();

protected:
    void Paint() override;

private:
    TArrowKind arrowKind_ = TArrowKind::akNone;
};

} // namespace grid
