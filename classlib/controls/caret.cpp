/*
 * Holds one shared caret in a function-local static and turns changes to it into invalidations of
 * the owning control. Pixels change only in paintCaret, which draws with the caller's painter when
 * the caret is owned, has a hide count of 0 and is in its on half. A timer flips that half and
 * invalidates again.
 */
#include "classlib/controls/caret.h"

#include "classlib/controls/custom_control.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace classlib {

namespace {

struct Caret {
    QPointer<TCustomControl> owner;
    TRect rect;
    int hideCount = 1;
    bool on = true;
    int blinkTime = 530;
    QTimer* timer = nullptr;

    bool exists() const { return !owner.isNull(); }
    bool showing() const { return exists() && hideCount == 0 && on; }
    void refresh() {
        if (owner)
            owner->InvalidateRect(&rect);
    }
    // Restarts the blink in its on half, as moving or showing the caret does.
    void restartBlink() {
        on = true;
        if (!timer) {
            timer = new QTimer;
            QObject::connect(timer, &QTimer::timeout, [this] {
                // The owner pointer clears itself when the control is destroyed, and HideCaret
                // leaves the timer running, so the next tick stops it in both cases.
                if (!exists() || hideCount > 0) {
                    timer->stop();
                    return;
                }
                on = !on;
                refresh();
            });
        }
        timer->stop();
        if (exists() && hideCount == 0 && blinkTime > 0)
            timer->start(blinkTime);
    }
};

Caret& caret() {
    static Caret c;
    return c;
}

} // namespace

bool CreateCaret(TCustomControl* control, int width, int height) {
    if (!control)
        return false;
    DestroyCaret();
    Caret& c = caret();
    c.owner = control;
    c.rect = TRect(0, 0, std::max(width, 1), std::max(height, 1));
    c.hideCount = 1;
    c.on = true;
    return true;
}

bool DestroyCaret() {
    Caret& c = caret();
    if (!c.exists())
        return false;
    // Must precede clearing the owner, since refresh reaches the control through it.
    if (c.hideCount == 0)
        c.refresh();
    c.owner = nullptr;
    if (c.timer)
        c.timer->stop();
    return true;
}

bool SetCaretPos(int x, int y) {
    Caret& c = caret();
    if (!c.exists())
        return false;
    // Invalidates the old place before the move and the new one after it; otherwise the old block
    // would stay on screen.
    c.refresh();
    OffsetRect(c.rect, x - c.rect.Left, y - c.rect.Top);
    c.restartBlink();
    c.refresh();
    return true;
}

bool GetCaretPos(TPoint& pos) {
    const Caret& c = caret();
    if (!c.exists())
        return false;
    pos = TPoint(c.rect.Left, c.rect.Top);
    return true;
}

bool ShowCaret(TCustomControl* control) {
    Caret& c = caret();
    if (!c.exists() || (control && c.owner != control) || c.hideCount == 0)
        return false;
    if (--c.hideCount == 0) {
        c.restartBlink();
        c.refresh();
    }
    return true;
}

bool HideCaret(TCustomControl* control) {
    Caret& c = caret();
    if (!c.exists() || (control && c.owner != control))
        return false;
    // Only the step from 0 to 1 changes the screen; deeper hides just count.
    if (c.hideCount++ == 0)
        c.refresh();
    return true;
}

void SetCaretBlinkTime(int milliseconds) {
    caret().blinkTime = std::max(milliseconds, 0);
    caret().restartBlink();
}

int GetCaretBlinkTime() {
    return caret().blinkTime;
}

bool CaretShowing(const TCustomControl* control) {
    const Caret& c = caret();
    return c.showing() && c.owner == control;
}

void paintCaret(const TCustomControl* control, QPainter& painter) {
    const Caret& c = caret();
    if (!c.showing() || c.owner != control)
        return;
    painter.save();
    // XOR with white inverts each colour channel, so painting twice over the same background would
    // erase the caret.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(c.rect.toQRect(), Qt::white);
    painter.restore();
}

} // namespace classlib
