#pragma once
// The base of the library's drop-down windows: a scrolling control with a thin border of its own
// and a vertical scroll bar it draws inside its client area (with the visual style's scroll-bar
// parts, or the classic frame controls). A press on the bar's arrows or track moves the position
// and repeats while the button is held; dragging the thumb follows the mouse.
#include "classlib/controls/timer.h"
#include "grid/controls/base/scroll_control.h"

#include <cstdint>

namespace grid {

enum class TScrollButtonKind { bkBack, bkForward };
enum class TScrollBarArea { saBackBtn, saThumb, saForwardBtn };
enum class TScrollDirection { sdIdle, sdLineUp, sdLineDown, sdPageUp, sdPageDown };

// A vertical bar painted by its owner inside the owner's client area. PageSize is the thumb's
// height in pixels.
class TVlVertScrollBar : public TVlCustomScrollBar {
public:
    TVlVertScrollBar(TVlCustomScrollControl* owner, classlib::TCanvas* canvas);

    void UpdateScrollBar() override;
    void PageDown() override;
    void PageUp() override;

    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void Paint();
    virtual void PaintBackground(const TRect& rect, bool pressed);
    virtual void PaintButton(const TRect& rect, TScrollButtonKind kind);
    virtual void PaintThumb();
    virtual int GetButtonSize() const;
    virtual TRect GetBoundsRect() const;
    virtual TRect GetClientRect() const;
    // Stores the bounds (owner's client coordinates); nothing is repainted.
    virtual void SetBounds(int left, int top, int width, int height);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int GetInnerHeight() const;
    TRect GetButtonRect(TScrollButtonKind kind) const;
    // Empty when Max is 0 or less (no thumb and no page areas).
    TRect GetThumbRect() const;
    TRect GetPageUpRect() const;
    TRect GetPageDownRect() const;
    bool GetThumbMoving() const { return thumbPressed_; }
    // Sets Position from a y measured from the top of the track (x is not used).
    void GetPosition(int x, int y);
    // Repaints one part.
    void Refresh(TScrollBarArea area);
    // Clears the hot parts and repaints them.
    void MouseLeave();

    // Interaction states: hot (under the mouse) and pressed (the thumb: dragged).
    bool BackHot() const { return backHot_; }
    bool BackPressed() const { return backPressed_; }
    void SetBackPressed(bool value) { backPressed_ = value; }
    bool ForwardHot() const { return forwardHot_; }
    bool ForwardPressed() const { return forwardPressed_; }
    void SetForwardPressed(bool value) { forwardPressed_ = value; }
    bool ThumbHot() const { return thumbHot_; }
    void SetThumbPressed(bool value) { thumbPressed_ = value; }

private:
    QWidget* window() const;
    classlib::TCanvas& canvas() const;
    TRect areaRect(TScrollBarArea area) const;

    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool backHot_ = false;
    bool backPressed_ = false;
    bool forwardHot_ = false;
    bool forwardPressed_ = false;
    bool thumbHot_ = false;
    bool thumbPressed_ = false;
};

class TVlControl : public TVlCustomScrollControl {
    Q_OBJECT
public:
    explicit TVlControl(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlControl() override;

    TVlVertScrollBar* VertScrollBar() const { return vertScrollBar_.get(); }
    void SetVertScrollBar(const TVlVertScrollBar* value) { vertScrollBar_->Assign(value); }

    int GetControlHeight() const;
    int GetControlWidth() const;
    // The area inside the two-pixel border, left of the bar.
    TRect GetControlRect() const;
    TRect GetVertScrollBarRect() const;
    TScrollDirection ScrollDirection() const { return direction_; }
    classlib::TTimer* DelayTimer() const { return delayTimer_; }
    classlib::TTimer* IncrementTimer() const { return incrementTimer_.get(); }

    // A black frame and, inside it, a frame in Color.
    virtual void DrawBorder();

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseLeave() override;
    virtual void DoDelayTimer(QObject* sender);
    virtual void DoIncrementTimer(QObject* sender);

private:
    std::unique_ptr<TVlVertScrollBar> vertScrollBar_;
    classlib::TTimer* delayTimer_;
    std::unique_ptr<classlib::TTimer> incrementTimer_;
    TScrollDirection direction_ = TScrollDirection::sdIdle;
};

// The classic 8 x 8 pattern brush of two colours (alternate pixels), aligned to the canvas origin.
void FillPatternRect(classlib::TCanvas& canvas, const TRect& rect, classlib::TColor color1,
                     classlib::TColor color2);

} // namespace grid
