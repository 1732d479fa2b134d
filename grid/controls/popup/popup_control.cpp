/*
 * Runs the life of a drop-down window, from placing it on screen to closing it, and draws the
 * small push buttons used in such windows. Popup shows the window and captures the mouse, so a
 * click outside it still arrives in MouseUp, which closes it, while a release inside goes to
 * AcquireValue. The capture is given up while the pointer is over the popup and taken back when it
 * leaves. Closing goes through the edit when there is one, and ends in OnDeactivate.
 */
#include "grid/controls/popup/popup_control.h"

#include "classlib/controls/classic_draw.h"
#include "classlib/controls/popup.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/theme_support.h"
#include "grid/controls/edit/button_edit.h"

#include <QGuiApplication>
#include <QPointer>

namespace grid {

using namespace classlib;

// ---- TVlPopupControl ---------------------------------------------------------------------------

TVlPopupControl::TVlPopupControl(TVlPopupEdit* edit) : TVlControl(edit, nullptr), edit_(edit) {
    setUp();
}

TVlPopupControl::TVlPopupControl(TComponent* owner) : TVlControl(owner, nullptr) {
    setUp();
}

void TVlPopupControl::setUp() {
    SetWindowKind(TWindowKind::wkPopup);
    SetBorderStyle(TBorderStyle::bsNone);
    // The popups paint their whole surface.
    SetControlStyle(ControlStyle() | csOpaque);
    // Stays hidden until Popup places and shows it.
    hide();
}

void TVlPopupControl::CreateWnd() {
    TVlControl::CreateWnd();
    // A page is 10 positions. It is set each time the window is created, replacing a value given
    // earlier.
    VertScrollBar()->SetLargeChange(10);
}

// Takes screen coordinates and shifts the window as needed to keep it in the work area nearest the
// requested place. The mode is set to open before show, since MouseLeave takes the capture back
// only in that mode.
void TVlPopupControl::Popup(int x, int y) {
    HandleNeeded();
    const TRect work = WorkAreaNear(Bounds(x, y, Width(), Height()));
    const TPoint p = ClampToWorkArea(TPoint(x, y), TSize{Width(), Height()}, work);
    move(p.X, p.Y);
    dropMode_ = TDropMode::dmOpen;
    // The release of the click that opened the popup is passed over; a popup opened from the
    // keyboard has no such release, and the user's first click in it counts.
    firstRelease_ = QGuiApplication::mouseButtons() == Qt::NoButton;
    show();
    raise();
    Repaint();
    SetCapture();
}

void TVlPopupControl::ClosePopup() {
    firstRelease_ = false;
    // The edit's or the window's closing may destroy this object, so OnDeactivate is raised only
    // if it still exists.
    QPointer<TVlPopupControl> alive(this);
    // With an edit, closing is left to it, so that its own dropped-down state changes too; a popup
    // without one hides itself.
    if (edit_) {
        edit_->SetDroppedDown(false);
    } else {
        dropMode_ = TDropMode::dmClosed;
        ReleaseCapture();
        hide();
    }
    if (alive)
        DoDeactivate();
}

void TVlPopupControl::DoDeactivate() {
    if (OnDeactivate)
        OnDeactivate(this);
}

void TVlPopupControl::DoInput(const std::string& text) {
    if (OnInput)
        OnInput(this, text);
}

void TVlPopupControl::WndProc(TMessage& message) {
    TVlControl::WndProc(message);
    // A zero WParam means that another application is being activated, and the popup must not stay
    // open above it.
    if (message.Msg == WM_ACTIVATEAPP && message.WParam == 0)
        ClosePopup();
}

void TVlPopupControl::MouseEnter() {
    TVlControl::MouseEnter();
    // Over the popup its own controls get the mouse as usual.
    ReleaseCapture();
}

void TVlPopupControl::MouseLeave() {
    TVlControl::MouseLeave();
    // Only an open popup takes the mouse back; a closed one would hold on to clicks meant for
    // other windows.
    if (dropMode_ == TDropMode::dmOpen)
        SetCapture();
}

void TVlPopupControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlPopupControl> alive(this);
    TVlControl::MouseUp(button, shift, x, y);
    if (!alive)
        return;
    // Opened by a click, the popup starts with firstRelease_ false: the first release only sets
    // it, and the second picks a value or closes. Opened from the keyboard, it starts true and the
    // first release already counts.
    if (!firstRelease_) {
        // The release that ends the click which opened the popup.
        firstRelease_ = true;
        // Captured again so that the next click outside the popup is still delivered here.
        SetCapture();
        return;
    }
    if (PtInRect(ClientRect(), TPoint(x, y)))
        AcquireValue(x, y);
    else if (dropMode_ == TDropMode::dmOpen)
        ClosePopup();
}

// ---- TVlMiniButton -----------------------------------------------------------------------------

TVlMiniButton::TVlMiniButton(TComponent* owner, QWidget* parent) : TCustomControl(owner, parent) {
    SetControlStyle(ControlStyle() | csOpaque);
    // A glyph altered in place repaints the button without going through a setter.
    glyph_.OnChange = [this] { update(); };
}

void TVlMiniButton::SetKind(TSmallButtonKind value) {
    kind_ = value;
    Invalidate();
}

void TVlMiniButton::Paint() {
    TCanvas& canvas = Canvas();
    const TRect client = ClientRect();
    if (IsThemed()) {
        // State 3 is the pressed look and 1 the normal one, for the button and the toolbar part
        // alike, so one expression serves both kinds.
        QWidget* window = parentWidget() ? parentWidget() : this;
        ThemeRect(window, canvas, client,
                  kind_ == TSmallButtonKind::sbkNormal ? u"button" : u"toolbar", 1,
                  pressed_ ? 3 : 1);
    } else {
        canvas.Brush().SetColor(clBtnFace);
        canvas.FillRect(client);
        TRect r = client;
        DrawEdge(canvas, r, pressed_ ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    // Centred by halves: a 16-pixel glyph on a 50-pixel button starts at 25 - 8 = 17. The caption
    // is drawn afterwards, over the glyph.
    if (!glyph_.Empty())
        canvas.Draw(Width() / 2 - glyph_.Width() / 2, Height() / 2 - glyph_.Height() / 2, glyph_);
    canvas.SetFont(Font());
    DrawTextRect(canvas, client, TAlignment::taCenter, Caption(), TBiDiMode::bdLeftToRight);
}

void TVlMiniButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlMiniButton> alive(this);
    TCustomControl::MouseDown(button, shift, x, y);
    if (!alive)
        return;
    pressed_ = true;
    Invalidate();
}

void TVlMiniButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // A click handler may close the popup and destroy this button, so the pressed state is cleared
    // only if it is still there.
    QPointer<TVlMiniButton> alive(this);
    TCustomControl::MouseUp(button, shift, x, y);
    if (!alive)
        return;
    pressed_ = false;
    Invalidate();
}

} // namespace grid
