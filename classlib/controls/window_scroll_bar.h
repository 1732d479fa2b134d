#pragma once
// One scroll bar at an edge of a control's window, with the window bar's semantics: a range
// (nMin..nMax), a page, a position the program sets and a track position while the thumb is
// dragged. The bar never moves itself: what the user does reaches the control as WM_HSCROLL or
// WM_VSCROLL with an SB_* code, and the control's handler sets the new position.
#include "classlib/controls/control_types.h"

#include <QRect>
#include <QScrollBar>

namespace classlib {

class TCustomControl;

class TWindowScrollBar : public QScrollBar {
    Q_OBJECT
public:
    TWindowScrollBar(TCustomControl* control, int which);

    int which() const { return which_; }
    // Returns the position after the change.
    int setInfo(const TScrollInfo& info);
    void getInfo(TScrollInfo& info) const;
    void setArrows(uint32_t arrows);
    // Shown by the program (ShowScrollBar) or by a range that needs scrolling.
    void setShown(bool shown);
    bool shown() const { return shown_; }
    // The largest position the range allows (nMax - nPage + 1 with a page).
    int maxPosition() const;
    // Where the thumb is drawn, in the bar's coordinates.
    QRect thumbRect() const;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void sendScroll(int code, int pos = 0);
    void syncView();
    void onAction(int action);

    TCustomControl* control_;
    int which_;
    TScrollInfo info_;
    uint32_t arrows_ = ESB_ENABLE_BOTH;
    bool shown_ = false;
    bool syncing_ = false;
};

} // namespace classlib
