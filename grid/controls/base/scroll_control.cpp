/*
 * Scrolls a control's content in answer to the window's scroll messages, and keeps scrolling while
 * the middle button is held. A scroll message reaches scrollMessage, which turns its code into a
 * bounded position on the matching bar; the scroll event is then raised with that bar's position.
 * The base class moves pixels in ScrollContent, between two empty hooks that a descendant may
 * fill. Roll scrolling works through shared state: MouseDown records the start and starts the
 * timer, MouseMove sets the direction, DoRollTimer steps the vertical bar by it, and MouseUp stops
 * the timer.
 */
#include "grid/controls/base/scroll_control.h"

#include "classlib/controls/cursors.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <cstdlib>

namespace grid {

using namespace classlib;

// ---- TVlCustomScrollControl -------------------------------------------------------------------

TVlCustomScrollControl::TVlCustomScrollControl(TComponent* owner, QWidget* parent)
    : TCustomControl(owner, parent) {}

int TVlCustomScrollControl::GetHorzOffset(int, int) {
    return 0;
}

int TVlCustomScrollControl::GetVertOffset(int, int) {
    return 0;
}

void TVlCustomScrollControl::AfterScroll(TScrollBarKind) {}

void TVlCustomScrollControl::BeforeScroll(TScrollBarKind) {}

// A null bar counts as horizontal for the two hooks, but the rectangle depends on the deltas
// alone: a non-zero deltaX selects the horizontal one, even when deltaY is set too. The rectangle
// is the clip, so pixels outside it stay where they are.
void TVlCustomScrollControl::ScrollContent(TVlCustomScrollBar* scrollBar, int deltaX, int deltaY) {
    const TScrollBarKind kind = scrollBar ? scrollBar->Kind() : TScrollBarKind::skHorizontal;
    BeforeScroll(kind);
    TRect update;
    const TRect clip = deltaX != 0 ? horzScrollRect_ : vertScrollRect_;
    ScrollWindowEx(deltaX, deltaY, nullptr, &clip, &update, SW_INVALIDATE);
    AfterScroll(kind);
}

void TVlCustomScrollControl::TryFocus() {
    if (parentWidget())
        QWidget::setFocus(Qt::OtherFocusReason);
}

void TVlCustomScrollControl::SelectNextControl() {
    // The key press goes through the event queue, so it is handled later and not within this call;
    // the queue takes ownership of the new event.
    if (QWidget* parent = parentWidget())
        QCoreApplication::postEvent(parent,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

void TVlCustomScrollControl::SelectPrevControl() {
    if (QWidget* parent = parentWidget())
        QCoreApplication::postEvent(
            parent, new QKeyEvent(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier));
}

// ---- TVlScrollControl -------------------------------------------------------------------------

namespace {

// Enters the cursors under the numbers that MouseDown and MouseMove use later. A resource that
// fails to load is skipped, and its entry stays as it was.
void registerRollCursors() {
    const std::pair<TCursor, const char*> cursors[] = {
        {crRoll, "ROLL"}, {crRollUp, "ROLLUP"}, {crRollDown, "ROLLDOWN"}};
    for (const auto& [number, name] : cursors)
        if (auto cursor = LoadCursorResource(name))
            Screen().SetCursors(number, *cursor);
}

} // namespace

TVlScrollControl::TVlScrollControl(TComponent* owner, QWidget* parent)
    : TVlCustomScrollControl(owner, parent) {
    // The background is never erased: painting covers the whole client area.
    SetControlStyle(ControlStyle() | csOpaque);
    mouseWheelEnabled_ = true;
    // Both bars are created alike; SetKind below tells them apart, and GetRealScrollPosition
    // relies on it to choose SB_VERT or SB_HORZ.
    horzScrollBar_ = std::make_unique<TVlScrollBar>(this, nullptr);
    vertScrollBar_ = std::make_unique<TVlScrollBar>(this, nullptr);
    rollShadow_ = new TRollShadow(nullptr, this);
    rollShadow_->hide();
    rollTimer_ = new TTimer(this);
    // The timer is held off while its handler is attached; MouseDown starts it.
    rollTimer_->SetEnabled(false);
    rollTimer_->OnTimer = [this](QObject* sender) { DoRollTimer(sender); };
    rollTimer_->SetInterval(1);
    scrollStyle_ = rsRoll;
    horzScrollBar_->SetKind(TScrollBarKind::skHorizontal);
    vertScrollBar_->SetKind(TScrollBarKind::skVertical);
    viewState_ = 0;
    registerRollCursors();
}

TVlScrollControl::~TVlScrollControl() {
    // The timer's handler captures this control, so the timer is deleted here, while the members
    // it uses still exist.
    delete rollShadow_;
    rollShadow_ = nullptr;
    delete rollTimer_;
    rollTimer_ = nullptr;
    horzScrollBar_.reset();
    vertScrollBar_.reset();
}

void TVlScrollControl::CreateWnd() {
    // The base goes first, so that the window exists before the bars update.
    TVlCustomScrollControl::CreateWnd();
    horzScrollBar_->UpdateScrollBar();
    vertScrollBar_->UpdateScrollBar();
}

void TVlScrollControl::EnabledChanged() {
    TVlCustomScrollControl::EnabledChanged();
    Invalidate();
    horzScrollBar_->UpdateScrollBar();
    vertScrollBar_->UpdateScrollBar();
}

uint32_t TVlScrollControl::GetDlgCode() {
    // Asks for the arrow keys, which a dialog would otherwise use to move the focus.
    return DLGC_WANTARROWS;
}

int TVlScrollControl::GetRealScrollPosition(const TVlCustomScrollBar* scrollBar) const {
    TScrollInfo info;
    info.fMask = SIF_TRACKPOS;
    const bool vertical = scrollBar && scrollBar->Kind() == TScrollBarKind::skVertical;
    GetScrollInfo(vertical ? SB_VERT : SB_HORZ, info);
    return info.nTrackPos;
}

void TVlScrollControl::scrollMessage(TVlScrollBar& bar, TMessage& message) {
    // The low word is the scroll code. The kind is set before the position, so the bar already
    // holds it when SetPosition runs. SB_ENDSCROLL matches neither switch and leaves both as they
    // are.
    const int code = LoWord(message.WParam);
    switch (code) {
    case SB_LINEUP:
    case SB_LINEDOWN:
        bar.SetScrollKind(TScrollKind::rkLine);
        break;
    case SB_PAGEUP:
    case SB_PAGEDOWN:
        bar.SetScrollKind(TScrollKind::rkPage);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        bar.SetScrollKind(TScrollKind::rkThumb);
        break;
    case SB_TOP:
    case SB_BOTTOM:
        bar.SetScrollKind(TScrollKind::rkTopBottom);
        break;
    default:
        break;
    }
    bool moves = true;
    int p = 0;
    switch (code) {
    case SB_LINEUP:
        p = bar.Position() - bar.SmallChange();
        break;
    case SB_LINEDOWN:
        p = bar.Position() + bar.SmallChange();
        break;
    case SB_PAGEUP:
        p = bar.Position() - bar.LargeChange();
        break;
    case SB_PAGEDOWN:
        p = bar.Position() + bar.LargeChange();
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The whole position: the message carries only its low 16 bits.
        p = GetRealScrollPosition(&bar);
        break;
    case SB_TOP:
        p = 0;
        break;
    case SB_BOTTOM:
        p = bar.Max();
        break;
    default:
        moves = false;
        break;
    }
    if (moves) {
        // Position 3 less a small change of 5 gives -2 and becomes 0. With Max 100 and a page of
        // 10, a position above 90 becomes 91, where the page covers 91 to 100; SB_BOTTOM arrives
        // as 100 and ends there too.
        if (p < 0)
            p = 0;
        if (p > bar.Max() - bar.PageSize())
            p = bar.Max() - bar.PageSize() + 1;
        bar.SetPosition(p);
    }
}

void TVlScrollControl::WMHScroll(TMessage& message) {
    TVlCustomScrollControl::WMHScroll(message);
    scrollMessage(*horzScrollBar_, message);
    // Read back from the bar, so the event carries the position it holds after the message, moved
    // or not.
    DoHorizontalScroll(horzScrollBar_->Position());
}

void TVlScrollControl::WMVScroll(TMessage& message) {
    TVlCustomScrollControl::WMVScroll(message);
    scrollMessage(*vertScrollBar_, message);
    DoVerticalScroll(vertScrollBar_->Position());
}

void TVlScrollControl::DoHorizontalScroll(int position) {
    if (OnHorizontalScroll)
        OnHorizontalScroll(this, position);
}

void TVlScrollControl::DoVerticalScroll(int position) {
    if (OnVerticalScroll)
        OnVerticalScroll(this, position);
}

bool TVlScrollControl::DoMouseWheelDown(TShiftState shift, const TPoint& mousePos) {
    if (mouseWheelEnabled_)
        return true;
    return TVlCustomScrollControl::DoMouseWheelDown(shift, mousePos);
}

bool TVlScrollControl::DoMouseWheelUp(TShiftState shift, const TPoint& mousePos) {
    if (mouseWheelEnabled_)
        return true;
    return TVlCustomScrollControl::DoMouseWheelUp(shift, mousePos);
}

void TVlScrollControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TVlCustomScrollControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbMiddle || !(scrollStyle_ & rsRoll))
        return;
    viewState_ |= vsRolling;
    rollShadow_->SetCursor(crRoll);
    rollStart_ = TPoint(x, y);
    rollShadow_->SetPosition(ClientToScreen(rollStart_));
    rollShadow_->show();
    rollTimer_->SetInterval(1);
    rollTimer_->SetEnabled(true);
    // Capture keeps the moves and the release coming here when the pointer leaves the control;
    // without it a release elsewhere would leave the timer running.
    SetCaptureControl(this);
}

void TVlScrollControl::MouseMove(TShiftState shift, int x, int y) {
    TVlCustomScrollControl::MouseMove(shift, x, y);
    if (!(viewState_ & vsRolling))
        return;
    // Rebuilt on each move, so coming back to the start height stops the scrolling while the roll
    // goes on: 5 pixels off is still neutral, 6 pixels rolls.
    rollDirection_ = 0;
    const int dy = y - rollStart_.Y;
    TCursor cursor = crRoll;
    if (dy < -5) {
        cursor = crRollUp;
        rollDirection_ = rdUp;
    } else if (dy > 5) {
        cursor = crRollDown;
        rollDirection_ = rdDown;
    }
    Screen().SetCursor(cursor);
    rollShadow_->SetCursor(cursor);
}

void TVlScrollControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TVlCustomScrollControl::MouseUp(button, shift, x, y);
    // The button is not checked: releasing any button ends the roll.
    rollTimer_->SetEnabled(false);
    viewState_ &= static_cast<TViewState>(~vsRolling);
    rollShadow_->hide();
    Screen().SetCursor(crDefault);
    SetCaptureControl(nullptr);
}

void TVlScrollControl::DoRollTimer(QObject*) {
    const TPoint p = ScreenToClient(GetCursorPos());
    const int dy = p.Y - rollStart_.Y;
    // The wait shrinks by 1 ms per pixel of distance: 30 pixels away gives 70 ms, and 99 or more
    // gives the minimum of 1 ms. The distance is read from the cursor now, while the direction is
    // the one the last MouseMove set.
    rollTimer_->SetInterval(std::max(1, 100 - std::abs(dy)));
    if (rollDirection_ & rdUp)
        vertScrollBar_->Prior();
    if (rollDirection_ & rdDown)
        vertScrollBar_->Next();
}

} // namespace grid
