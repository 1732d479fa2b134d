#pragma once
// Windows that open above others: the work area of the monitor a rectangle lies on, the placement
// of a drop-down inside it, and the hint window with the application's hint pauses.
#include "classlib/controls/custom_control.h"

#include <string>

namespace classlib {

// The work area (screen minus task bars) of the monitor nearest to `rect`, in screen coordinates.
TRect WorkAreaNear(const TRect& rect);

// Where a window of `size` asked at `topLeft` goes so that it stays in `workArea`: pushed right
// to the left edge, then left to the right edge (which wins for a window wider than the area);
// the same for top and bottom.
TPoint ClampToWorkArea(const TPoint& topLeft, const TSize& size, const TRect& workArea);

// Shows a popup or flyout control with its top-left corner at the screen point, kept inside the
// work area of its monitor. Returns where it went.
TPoint ShowPopupAt(TCustomControl& popup, int x, int y);

// The application's hint settings: whether hints show at all, their background and their
// timing in milliseconds.
struct THintPauses {
    int HintPause = 500;      // pointer resting on a control until its hint shows
    int HintShortPause = 50;  // from one hint to the next while hints are showing
    int HintHidePause = 2500; // how long a hint stays
    bool ShowHint = true;
    TColor HintColor = clInfoBk; // the colour a hint window starts with
};
THintPauses& ApplicationHints();

// A small window of plain text in the application's hint colour, shown without taking the focus.
class THintWindow : public TCustomControl {
    Q_OBJECT
public:
    explicit THintWindow(TComponent* owner = nullptr);

    // Shows the hint in `rect` (screen coordinates). The text is kept: a caller done with it
    // moves it in (a cell's text may be a megabyte).
    virtual void ActivateHint(const TRect& rect, std::u16string text);
    // The rectangle (at 0, 0) the text needs, wrapped at `maxWidth`.
    virtual TRect CalcHintRect(int maxWidth, const std::u16string& text);
    void ReleaseHandle();
    const std::u16string& Caption() const { return caption_; }

protected:
    void Paint() override;

private:
    std::u16string caption_;
};

// The kind of hint window the application's controls create (a program may set its own).
struct THintWindowClass {
    const QMetaObject* Type = nullptr;
    THintWindow* (*Create)(TComponent* owner) = nullptr;
};
template <class T> THintWindowClass HintWindowClassOf() {
    return {&T::staticMetaObject, [](TComponent* owner) -> THintWindow* { return new T(owner); }};
}
// THintWindow until a program sets another.
THintWindowClass& HintWindowClass();

} // namespace classlib
