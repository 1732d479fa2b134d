#pragma once
// The scrolling controls of the library. TVlCustomScrollControl scrolls its content by moving
// pixels: a scroll bar asks it how far the content moves (GetHorzOffset, GetVertOffset) and lets
// it move the window content (ScrollContent), repainting only the uncovered strip.
// TVlScrollControl adds the two window scroll bars with their scroll messages, the wheel switch,
// the two scroll events and roll scrolling: while the middle button is held the content keeps
// scrolling up or down, faster the further the pointer is from where the button went down,
// with a shaped marker at that point.
#include "classlib/controls/custom_control.h"
#include "classlib/controls/timer.h"
#include "grid/controls/base/flyout.h"
#include "grid/controls/base/scroll_bar.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace grid {

using classlib::TMessage;
using classlib::TMouseButton;
using classlib::TShiftState;

class TVlCustomScrollControl : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TVlCustomScrollControl(classlib::TComponent* owner = nullptr,
                                    QWidget* parent = nullptr);

    // Pixels the content moves when a bar goes from the old to the new position (positive:
    // right or down). The base moves nothing.
    virtual int GetHorzOffset(int oldPosition, int newPosition);
    virtual int GetVertOffset(int oldPosition, int newPosition);
    virtual void AfterScroll(TScrollBarKind kind);
    virtual void BeforeScroll(TScrollBarKind kind);
    // Moves the pixels of the horizontal scroll rectangle (dx not 0) or of the vertical one; the
    // uncovered strip repaints.
    virtual void ScrollContent(TVlCustomScrollBar* scrollBar, int deltaX, int deltaY);

    // The parts of the client area that move with a horizontal or vertical scroll (client
    // coordinates); a descendant sets them whenever its layout changes.
    const TRect& HorzScrollRect() const { return horzScrollRect_; }
    void SetHorzScrollRect(const TRect& r) { horzScrollRect_ = r; }
    const TRect& VertScrollRect() const { return vertScrollRect_; }
    void SetVertScrollRect(const TRect& r) { vertScrollRect_ = r; }

    // Focus to this control when it sits on a window.
    void TryFocus();
    // The next or previous control of the window takes the focus, as Tab and Shift+Tab do.
    void SelectNextControl();
    void SelectPrevControl();

private:
    TRect horzScrollRect_;
    TRect vertScrollRect_;
};

using TScrollEvent = std::function<void(QObject* Sender, int Position)>;

// Roll scrolling allowed.
using TVlScrollStyle = uint8_t;
constexpr TVlScrollStyle rsRoll = 1u << 0;
// A roll is under way.
using TViewState = uint8_t;
constexpr TViewState vsRolling = 1u << 0;
using TRollDirection = uint8_t;
constexpr TRollDirection rdUp = 1u << 0;
constexpr TRollDirection rdDown = 1u << 1;

// Cursors of roll scrolling, in the screen's cursor table.
constexpr classlib::TCursor crRoll = 4003;     // pointer within 5 px of the start height
constexpr classlib::TCursor crRollUp = 4004;   // rolling up
constexpr classlib::TCursor crRollDown = 4005; // rolling down

class TVlScrollControl : public TVlCustomScrollControl {
    Q_OBJECT
public:
    explicit TVlScrollControl(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlScrollControl() override;

    TVlScrollBar* HorzScrollBar() const { return horzScrollBar_.get(); }
    TVlScrollBar* VertScrollBar() const { return vertScrollBar_.get(); }
    // Assigns to the owned bar (which copies nothing).
    void SetHorzScrollBar(const TVlScrollBar* value) { horzScrollBar_->Assign(value); }
    void SetVertScrollBar(const TVlScrollBar* value) { vertScrollBar_->Assign(value); }

    // When set, the wheel is reported handled and its events do not fire (a descendant that
    // scrolls by wheel does so in its own overrides).
    bool MouseWheelEnabled() const { return mouseWheelEnabled_; }
    void SetMouseWheelEnabled(bool value) { mouseWheelEnabled_ = value; }

    TVlScrollStyle ScrollStyle() const { return scrollStyle_; }
    void SetScrollStyle(TVlScrollStyle value) { scrollStyle_ = value; }
    TViewState ViewState() const { return viewState_; }
    void SetViewState(TViewState value) { viewState_ = value; }
    TRollDirection RollDirection() const { return rollDirection_; }
    void SetRollDirection(TRollDirection value) { rollDirection_ = value; }
    TPoint RollStartPoint() const { return rollStart_; }
    TRollShadow* RollShadow() const { return rollShadow_; }
    classlib::TTimer* RollTimer() const { return rollTimer_; }

    // The whole 32-bit thumb position while the thumb is dragged.
    int GetRealScrollPosition(const TVlCustomScrollBar* scrollBar) const;

    // Raised with the bar's position after every scroll message, SB_ENDSCROLL included.
    TScrollEvent OnHorizontalScroll;
    TScrollEvent OnVerticalScroll;

protected:
    void CreateWnd() override;
    void EnabledChanged() override;
    uint32_t GetDlgCode() override;
    void WMHScroll(TMessage& message) override;
    void WMVScroll(TMessage& message) override;
    bool DoMouseWheelDown(TShiftState shift, const TPoint& mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, const TPoint& mousePos) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    virtual void DoHorizontalScroll(int position);
    virtual void DoVerticalScroll(int position);
    // One tick of roll scrolling.
    virtual void DoRollTimer(QObject* sender);

private:
    void scrollMessage(TVlScrollBar& bar, TMessage& message);

    std::unique_ptr<TVlScrollBar> horzScrollBar_;
    std::unique_ptr<TVlScrollBar> vertScrollBar_;
    bool mouseWheelEnabled_ = true;
    TVlScrollStyle scrollStyle_ = 0;
    TViewState viewState_ = 0;
    TRollDirection rollDirection_ = 0;
    TPoint rollStart_;
    TRollShadow* rollShadow_ = nullptr;
    classlib::TTimer* rollTimer_ = nullptr;
};

} // namespace grid
