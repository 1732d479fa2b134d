/*
 * Gives a control a scroll bar that reports what the user does and leaves the position to the
 * program. Qt's signals reach onAction or sendScroll, which send the control a scroll message; its
 * handler is expected to answer through setInfo. setInfo keeps range, page and position in info_,
 * the one truth, and syncView copies them into the Qt slider. The syncing_ flag keeps that copy
 * from being reported as the user's scrolling.
 */
#include "classlib/controls/window_scroll_bar.h"

#include "classlib/controls/custom_control.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>

namespace classlib {

TWindowScrollBar::TWindowScrollBar(TCustomControl* control, int which)
    : QScrollBar(which == SB_VERT ? Qt::Vertical : Qt::Horizontal, control), control_(control),
      which_(which) {
    // The window bar takes no focus and offers no menu; the thumb only tracks while dragged.
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setTracking(false);
    setRange(0, 0);
    hide();
    connect(this, &QAbstractSlider::actionTriggered, this, &TWindowScrollBar::onAction);
    connect(this, &QAbstractSlider::sliderMoved, this,
            [this](int pos) { sendScroll(SB_THUMBTRACK, pos); });
    connect(this, &QAbstractSlider::sliderReleased, this,
            [this] { sendScroll(SB_THUMBPOSITION, sliderPosition()); });
}

// With 0..99 and a page of 10 the last position is 99 - 9 = 90, where the final page just fills
// the view. A page of 0 or 1 gives 99, and a page larger than the range gives nMin.
int TWindowScrollBar::maxPosition() const {
    const int page = static_cast<int>(std::min<uint32_t>(info_.nPage, INT32_MAX));
    return std::max(info_.nMin, info_.nMax - std::max(page - 1, 0));
}

QRect TWindowScrollBar::thumbRect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
}

int TWindowScrollBar::setInfo(const TScrollInfo& info) {
    // Range, page and position are taken in this order because each is limited by the ones before
    // it.
    if (info.fMask & SIF_RANGE) {
        info_.nMin = info.nMin;
        info_.nMax = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE) {
        // 64 bits, since a range over all of int has more positions than an int can count.
        const int64_t span = static_cast<int64_t>(info_.nMax) - info_.nMin + 1;
        info_.nPage = static_cast<uint32_t>(std::min<int64_t>(info.nPage, span));
    }
    if (info.fMask & SIF_POS)
        info_.nPos = info.nPos;
    // Clamped on every call, so a smaller range or larger page also pulls back a position set
    // earlier.
    info_.nPos = std::clamp(info_.nPos, info_.nMin, maxPosition());
    if (info.fMask & (SIF_RANGE | SIF_PAGE)) {
        // A range that fits in one page needs no bar: it goes, or shows disabled when asked to.
        const int64_t span = static_cast<int64_t>(info_.nMax) - info_.nMin + 1;
        // 0..99 with a page of 100 needs no bar (100 > 100 fails); with a page of 99 it does.
        const bool needed =
            info_.nPage == 0 ? info_.nMax > info_.nMin : span > static_cast<int64_t>(info_.nPage);
        if (info.fMask & SIF_DISABLENOSCROLL) {
            setShown(true);
            setArrows(needed ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
        } else {
            setShown(needed);
        }
    }
    syncView();
    return info_.nPos;
}

void TWindowScrollBar::getInfo(TScrollInfo& info) const {
    if (info.fMask & SIF_RANGE) {
        info.nMin = info_.nMin;
        info.nMax = info_.nMax;
    }
    if (info.fMask & SIF_PAGE)
        info.nPage = info_.nPage;
    if (info.fMask & SIF_POS)
        info.nPos = info_.nPos;
    if (info.fMask & SIF_TRACKPOS)
        info.nTrackPos = isSliderDown() ? sliderPosition() : info_.nPos;
}

void TWindowScrollBar::setArrows(uint32_t arrows) {
    arrows_ = arrows;
    setEnabled(arrows != ESB_DISABLE_BOTH);
}

void TWindowScrollBar::setShown(bool shown) {
    if (shown == shown_)
        return;
    shown_ = shown;
    setVisible(shown);
    control_->layoutScrollBars();
}

void TWindowScrollBar::syncView() {
    // While the thumb is dragged it follows the pointer; the program's position shows after.
    if (isSliderDown())
        return;
    syncing_ = true;
    setRange(info_.nMin, maxPosition());
    setPageStep(static_cast<int>(std::min<uint32_t>(info_.nPage, INT32_MAX)));
    setValue(info_.nPos);
    syncing_ = false;
}

void TWindowScrollBar::sendScroll(int code, int pos) {
    if (syncing_)
        return;
    // The message has 16 bits for the position: 70000 arrives as 4464. During a drag the handler
    // gets the full value from getInfo with SIF_TRACKPOS.
    control_->Perform(which_ == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
                      MakeWParam(static_cast<uint16_t>(code), static_cast<uint16_t>(pos & 0xFFFF)),
                      0);
}

void TWindowScrollBar::onAction(int action) {
    if (syncing_)
        return;
    // The handler may call setInfo during the send, so the reset after the switch uses the
    // position it chose.
    switch (action) {
    case SliderSingleStepAdd:
        sendScroll(SB_LINEDOWN);
        break;
    case SliderSingleStepSub:
        sendScroll(SB_LINEUP);
        break;
    case SliderPageStepAdd:
        sendScroll(SB_PAGEDOWN);
        break;
    case SliderPageStepSub:
        sendScroll(SB_PAGEUP);
        break;
    case SliderToMinimum:
        sendScroll(SB_TOP);
        break;
    case SliderToMaximum:
        sendScroll(SB_BOTTOM);
        break;
    default: // the thumb: reported through sliderMoved and sliderReleased
        break;
    }
    // Qt is about to move the bar to its own idea of the position; keep the program's.
    setSliderPosition(info_.nPos);
}

void TWindowScrollBar::mouseReleaseEvent(QMouseEvent* e) {
    // Qt's release comes first: it ends the drag and sends SB_THUMBPOSITION. Only then can
    // syncView move the thumb, and SB_ENDSCROLL closes the sequence.
    QScrollBar::mouseReleaseEvent(e);
    syncView();
    sendScroll(SB_ENDSCROLL);
}

void TWindowScrollBar::wheelEvent(QWheelEvent* e) {
    // The wheel over a window bar belongs to the window.
    e->ignore();
}

} // namespace classlib
