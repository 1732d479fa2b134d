#include "classlib/controls/popup.h"

#include "classlib/controls/classic_draw.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace classlib {

TRect WorkAreaNear(const TRect& rect) {
    const QRect r = rect.IsEmpty() ? QRect(rect.Left, rect.Top, 1, 1) : rect.toQRect();
    QScreen* best = nullptr;
    int64_t bestScore = -1;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const QRect overlap = g & r;
        int64_t score;
        if (!overlap.isEmpty()) {
            score = INT64_MAX / 2 + static_cast<int64_t>(overlap.width()) * overlap.height();
        } else {
            // Nearest by the gap between the two rectangles.
            const int64_t dx = std::max({0, g.left() - r.right(), r.left() - g.right()});
            const int64_t dy = std::max({0, g.top() - r.bottom(), r.top() - g.bottom()});
            score = INT64_MAX / 2 - (dx * dx + dy * dy);
        }
        if (score > bestScore) {
            bestScore = score;
            best = s;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    return best ? TRect::fromQRect(best->availableGeometry()) : rect;
}

TPoint ClampToWorkArea(const TPoint& topLeft, const TSize& size, const TRect& workArea) {
    TPoint p = topLeft;
    if (p.X < workArea.Left)
        p.X = workArea.Left;
    if (workArea.Right < p.X + size.cx)
        p.X = workArea.Right - size.cx;
    if (p.Y < workArea.Top)
        p.Y = workArea.Top;
    if (workArea.Bottom < p.Y + size.cy)
        p.Y = workArea.Bottom - size.cy;
    return p;
}

TPoint ShowPopupAt(TCustomControl& popup, int x, int y) {
    const TSize size{popup.Width(), popup.Height()};
    const TRect work = WorkAreaNear(Bounds(x, y, size.cx, size.cy));
    const TPoint p = ClampToWorkArea(TPoint(x, y), size, work);
    popup.move(p.X, p.Y);
    popup.show();
    popup.raise();
    return p;
}

THintPauses& ApplicationHints() {
    static THintPauses pauses;
    return pauses;
}

THintWindowClass& HintWindowClass() {
    static THintWindowClass kind = HintWindowClassOf<THintWindow>();
    return kind;
}

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner, nullptr) {
    SetWindowKind(TWindowKind::wkHint);
    SetColor(ApplicationHints().HintColor);
    Font().SetColor(clInfoText);
    SetControlStyle(ControlStyle() | csOpaque);
}

TRect THintWindow::CalcHintRect(int maxWidth, const std::u16string& text) {
    TRect r(0, 0, std::max(maxWidth, 1), 0);
    // No hint is taller than a screen's work area (ActivateHint): a long text is laid out no
    // further down than the tallest one.
    int tallest = 0;
    for (QScreen* s : QGuiApplication::screens())
        tallest = std::max(tallest, s->availableGeometry().height());
    const uint32_t flags = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;
    if (tallest > 0)
        Canvas().MeasureTextW(text, r, flags, tallest);
    else
        Canvas().DrawTextW(text, r, DT_CALCRECT | flags);
    // Room for the frame and a little air around the text.
    r.Right += 6;
    r.Bottom += 2;
    return r;
}

void THintWindow::ActivateHint(const TRect& rect, std::u16string text) {
    caption_ = std::move(text);
    // The hint stays on the screen of the point it is anchored at (its top-left corner, beside
    // the cell or column it tells about), also when most of it would lie on the next screen. It
    // is no larger than that screen's work area: a long text would ask for a window taller than
    // any screen, which the window system refuses.
    const TRect work = WorkAreaNear(TRect(rect.Left, rect.Top, rect.Left, rect.Top));
    const TSize size{std::min(rect.Width(), work.Width()), std::min(rect.Height(), work.Height())};
    const TPoint p = ClampToWorkArea(TPoint(rect.Left, rect.Top), size, work);
    SetBounds(p.X, p.Y, size.cx, size.cy);
    show();
    raise();
    Invalidate();
}

void THintWindow::ReleaseHandle() {
    hide();
}

void THintWindow::Paint() {
    TCanvas& c = Canvas();
    TRect r = ClientRect();
    c.Brush().SetColor(Color());
    c.FillRect(r);
    c.Brush().SetColor(clWindowFrame);
    c.FrameRect(r);
    r.Left += 2;
    r.Top += 1;
    r.Right -= 2;
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.Font().SetColor(clInfoText);
    c.DrawTextW(caption_, r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    TCustomControl::Paint();
}

} // namespace classlib
