/*
 * Draws the small buttons that go with an edit and turns mouse presses on them into callbacks.
 * TVlSmallButton holds the pressed and hover state and calls OnPress and OnRelease; the two
 * classes derived from it add a width, a theme handle and the painting. TVlSpinButtons stands
 * apart: it is split into an upper and a lower half, and calls OnSpin at once and then repeatedly,
 * by two timers, while a half is held. Painting asks IsThemed each time whether to use the themed
 * or the classic look.
 */
#include "grid/controls/edit/small_buttons.h"

#include "classlib/controls/classic_draw.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/theme_support.h"
#include "grid/controls/edit/vl_edit.h"

#include <QPointer>

namespace grid {

using namespace classlib;

namespace {

HTHEME openTheme(QWidget* window, const std::u16string& className) {
    // The entries of the theme library may be null; handle 0 then stands for no theme, and
    // painting tests for it.
    const TThemeLibrary& lib = ThemeLibrary();
    return lib.OpenThemeData ? lib.OpenThemeData(window, className) : 0;
}

void closeTheme(HTHEME& theme) {
    const TThemeLibrary& lib = ThemeLibrary();
    if (theme && lib.CloseThemeData)
        lib.CloseThemeData(theme);
    // Zeroed through the reference, so a second close does nothing and the next themed paint opens
    // a fresh handle.
    theme = 0;
}

// 3 pressed, 2 hot, 1 normal; 4 whenever the edit is disabled.
int buttonState(bool down, bool hover, bool disabled) {
    if (disabled)
        return 4;
    return down ? 3 : hover ? 2 : 1;
}

} // namespace

// ---- TVlSmallButton ----------------------------------------------------------------------------

TVlSmallButton::TVlSmallButton(TComponent* owner, QWidget* parent) : TCustomControl(owner, parent) {
    // Painting covers the button: nothing is erased first.
    SetControlStyle(ControlStyle() | csOpaque);
}

void TVlSmallButton::SetDown(bool value) {
    down_ = value;
    Invalidate();
}

void TVlSmallButton::SetHover(bool value) {
    if (value == hover_)
        return;
    hover_ = value;
    Invalidate();
}

bool TVlSmallButton::EditDisabled() const {
    return edit_ && !edit_->Enabled();
}

void TVlSmallButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The inherited handler may run code that deletes this button; the guard is null then, and no
    // member is touched.
    QPointer<TVlSmallButton> alive(this);
    TCustomControl::MouseDown(button, shift, x, y);
    if (!alive || button != TMouseButton::mbLeft)
        return;
    if (edit_ && edit_->isVisible())
        edit_->SetFocus();
    // Set before OnPress, so that the handler already finds Down() true.
    SetDown(true);
    if (OnPress)
        OnPress(this);
}

void TVlSmallButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlSmallButton> alive(this);
    TCustomControl::MouseUp(button, shift, x, y);
    // Neither the mouse button nor the position is tested: the first release ends the press,
    // wherever it happens, and with down_ already false OnRelease is not called.
    if (!alive || !down_)
        return;
    down_ = false;
    Invalidate();
    if (OnRelease)
        OnRelease(this);
}

void TVlSmallButton::MouseEnter() {
    TCustomControl::MouseEnter();
    SetHover(true);
}

void TVlSmallButton::MouseLeave() {
    TCustomControl::MouseLeave();
    SetHover(false);
}

// ---- TVlExecuteButton --------------------------------------------------------------------------

TVlExecuteButton::TVlExecuteButton(TComponent* owner, QWidget* parent)
    : TVlSmallButton(owner, parent) {
    SetWidth(21);
}

TVlExecuteButton::~TVlExecuteButton() {
    closeTheme(theme_);
}

void TVlExecuteButton::CreateWnd() {
    TVlSmallButton::CreateWnd();
    if (IsThemed())
        theme_ = openTheme(this, u"button");
}

void TVlExecuteButton::ThemeChanged() {
    // The old handle goes first; with theming now off it stays 0 and Paint takes the classic
    // branch.
    closeTheme(theme_);
    if (IsThemed())
        theme_ = openTheme(this, u"button");
    Invalidate();
}

void TVlExecuteButton::Paint() {
    TCanvas& canvas = Canvas();
    const TRect client = ClientRect();
    if (IsThemed()) {
        if (!theme_)
            theme_ = openTheme(this, u"button");
        canvas.Brush().SetColor(Color());
        canvas.FillRect(client);
        TRect r = client;
        // One pixel larger on each side, so the outermost pixels of the themed picture fall
        // outside the client area.
        InflateRect(r, 1, 1);
        if (theme_ && ThemeLibrary().DrawThemeBackground)
            ThemeLibrary().DrawThemeBackground(
                theme_, canvas, 1, buttonState(Down(), Hover(), EditDisabled()), r, nullptr);
    } else if (Down()) {
        canvas.Brush().SetColor(clBtnFace);
        canvas.Pen().SetColor(clBtnShadow);
        canvas.Rectangle(client);
    } else {
        TRect r = client;
        DrawFrameControl(canvas, r, DFC_BUTTON,
                         DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (EditDisabled() ? DFCS_INACTIVE : 0));
    }
    // Centred with whole-number halves: in a width of 21 a glyph 9 wide starts at 10 - 4 = 6. The
    // caption comes later and is drawn over it.
    if (glyph_ && !glyph_->Empty())
        TDrawProvider::ApplyBitmap(canvas, Width() / 2 - glyph_->Width() / 2,
                                   Height() / 2 - glyph_->Height() / 2, *glyph_);
    if (!Caption().empty()) {
        canvas.SetFont(Font());
        TGraphicsProvider::DrawTextRect(canvas, client, TAlignment::taCenter, Caption(),
                                        TBiDiMode::bdLeftToRight);
    }
}

// ---- TDropDownButton ---------------------------------------------------------------------------

TDropDownButton::TDropDownButton(TComponent* owner, QWidget* parent)
    : TVlSmallButton(owner, parent) {
    SetWidth(16);
}

TDropDownButton::~TDropDownButton() {
    closeTheme(theme_);
}

void TDropDownButton::CreateWnd() {
    TVlSmallButton::CreateWnd();
    if (IsThemed())
        theme_ = openTheme(this, u"combobox");
}

void TDropDownButton::ThemeChanged() {
    closeTheme(theme_);
    if (IsThemed())
        theme_ = openTheme(this, u"combobox");
    Invalidate();
}

void TDropDownButton::Paint() {
    TCanvas& canvas = Canvas();
    const TRect client = ClientRect();
    canvas.Brush().SetColor(clWindow);
    canvas.FillRect(client);
    if (IsThemed()) {
        if (!theme_)
            theme_ = openTheme(this, u"combobox");
        if (theme_ && ThemeLibrary().DrawThemeBackground)
            ThemeLibrary().DrawThemeBackground(
                theme_, canvas, 1, buttonState(Down(), Hover(), EditDisabled()), client, nullptr);
        // Leaves even when no theme could be opened; the window-coloured background is then all
        // that shows.
        return;
    }
    TRect r = client;
    DrawFrameControl(canvas, r, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | DFCS_ADJUSTRECT | (Down() ? DFCS_PUSHED : 0) |
                         (EditDisabled() ? DFCS_INACTIVE : 0));
}

// ---- TVlSpinButtons ----------------------------------------------------------------------------

TVlSpinButtons::TVlSpinButtons(TComponent* owner, QWidget* parent) : TCustomControl(owner, parent) {
    SetControlStyle(ControlStyle() | csOpaque);
    repeatTimer_ = new TTimer(this);
    repeatTimer_->SetEnabled(false);
    // With 400 ms of delay and 20 ms between repeats, holding for one second gives the first step
    // at once and about 30 more.
    repeatTimer_->SetInterval(20);
    repeatTimer_->OnTimer = [this](QObject*) { spin(); };
    delayTimer_ = new TTimer(this);
    delayTimer_->SetEnabled(false);
    delayTimer_->SetInterval(400);
    // The repeat starts when the delay has run out; later delay ticks change nothing.
    delayTimer_->OnTimer = [this](QObject*) { repeatTimer_->SetEnabled(true); };
}

TVlSpinButtons::~TVlSpinButtons() {
    delete repeatTimer_;
    delete delayTimer_;
}

bool TVlSpinButtons::editDisabled() const {
    return edit_ && !edit_->Enabled();
}

void TVlSpinButtons::spin() {
    if (OnSpin)
        OnSpin(this, pressed_);
}

void TVlSpinButtons::SetHoverButtons(TSpinButtonSet value) {
    if (ComponentState() & classlib::csDesigning)
        return;
    hover_ = value;
    Invalidate();
}

void TVlSpinButtons::SetPressedButtons(TSpinButtonSet value) {
    pressed_ = value;
    QPointer<TVlSpinButtons> alive(this);
    if (value != 0) {
        // Started before the step: a handler that sets the pressed buttons back to 0 inside OnSpin
        // then stops this timer, where starting it afterwards would leave it running.
        delayTimer_->SetEnabled(true);
        spin();
        if (!alive)
            return;
    } else {
        repeatTimer_->SetEnabled(false);
        delayTimer_->SetEnabled(false);
    }
    Invalidate();
}

void TVlSpinButtons::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlSpinButtons> alive(this);
    TCustomControl::MouseDown(button, shift, x, y);
    if (!alive || button != TMouseButton::mbLeft)
        return;
    // The middle row belongs to the lower half: at height 21 the half is 10, so y 0 to 9 steps up
    // and 10 to 20 down.
    SetPressedButtons(y < Height() / 2 ? sbUp : sbDown);
}

void TVlSpinButtons::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    // Only the hover follows the pointer; pressed_ keeps the half where the press began, so
    // dragging across the middle does not change the direction.
    hover_ = y < Height() / 2 ? sbUp : sbDown;
    Invalidate();
}

void TVlSpinButtons::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlSpinButtons> alive(this);
    TCustomControl::MouseUp(button, shift, x, y);
    if (!alive)
        return;
    pressed_ = 0;
    repeatTimer_->SetEnabled(false);
    delayTimer_->SetEnabled(false);
    Invalidate();
}

void TVlSpinButtons::MouseLeave() {
    TCustomControl::MouseLeave();
    // The press and its timers are left alone, so a held button goes on stepping until MouseUp.
    hover_ = 0;
    Invalidate();
}

void TVlSpinButtons::Paint() {
    TCanvas& canvas = Canvas();
    const TRect client = ClientRect();
    const int half = client.Height() / 2;
    // Starts one row above the client area, which cuts off the top edge of the upper button; at
    // height 21 the halves run from -1 to 10 and from 10 to 21.
    TRect upper(0, -1, client.Width(), half);
    TRect lower(0, half, client.Width(), client.Height());
    if (IsThemed()) {
        auto state = [this](TSpinButtonSet b) {
            if (editDisabled())
                return 4;
            return (pressed_ & b) ? 3 : (hover_ & b) ? 2 : 1;
        };
        ThemeRect(this, canvas, upper, u"spin", 1, state(sbUp));
        ThemeRect(this, canvas, lower, u"spin", 2, state(sbDown));
        return;
    }
    // The classic flags add up, while the themed states exclude one another with disabled first;
    // hover shows in the themed look only.
    const uint32_t inactive = editDisabled() ? DFCS_INACTIVE : 0;
    DrawFrameControl(canvas, upper, DFC_SCROLL,
                     DFCS_SCROLLUP | DFCS_ADJUSTRECT | ((pressed_ & sbUp) ? DFCS_PUSHED : 0) |
                         inactive);
    DrawFrameControl(canvas, lower, DFC_SCROLL,
                     DFCS_SCROLLDOWN | DFCS_ADJUSTRECT | inactive |
                         ((pressed_ & sbDown) ? DFCS_PUSHED : 0));
}

} // namespace grid
