/*
 * Draws a strip of captioned tabs with a row of image buttons under it, and turns mouse input into
 * tab changes, button clicks and delayed hints. Each tab owns its buttons, and the control owns
 * the tabs. Three indices carry the state between the mouse handlers and Paint: the active tab,
 * the hovered button and the pressed button, the last two counted within the active tab. Two
 * timers drive one hint window, one for the pause before a hint and one for hiding it. The glyph
 * settings at the end are separate: they pass changes of their bitmaps on to a single event.
 */
#include "grid/controls/tabs/tab_control.h"

#include "classlib/controls/frame_3d.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/shared_draw.h"
#include "grid/controls/base/theme_support.h"

#include <QPointer>

namespace grid {

using namespace classlib;

// ---- TVlPaletteButton, TVlTabButtons -----------------------------------------------------------

int TVlPaletteButton::Index() const {
    // Searched for on each call and not stored, so it follows the button's current place in its
    // tab; -1 without a tab.
    return tab_ ? tab_->IndexOf(this) : -1;
}

// The tab keeps ownership and the caller gets a plain pointer. It stays valid while more buttons
// are added, because the vector moves the owning pointers and not the buttons. Running out of
// memory gives a null pointer instead of an exception.
TVlPaletteButton* TVlTabButtons::AddButton(const QMetaObject* componentClass, int imageIndex) {
    try {
        auto button = std::make_unique<TVlPaletteButton>(this);
        button->ComponentClass = componentClass;
        button->ImageIndex = imageIndex;
        buttons_.push_back(std::move(button));
        return buttons_.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// An index out of range gives null, which lets the mouse code pass in the result of a hit test
// unchecked.
TVlPaletteButton* TVlTabButtons::Button(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return buttons_[static_cast<size_t>(index)].get();
}

int TVlTabButtons::IndexOf(const TVlPaletteButton* button) const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].get() == button)
            return static_cast<int>(i);
    return -1;
}

// ---- TVlTabControl -----------------------------------------------------------------------------

TVlTabControl::TVlTabControl(TComponent* owner, QWidget* parent) : TCustomControl(owner, parent) {
    // Paint covers the whole client area.
    SetControlStyle(ControlStyle() | csOpaque);
    SetBounds(Left(), Top(), 200, 47);
    hint_ = new TVlButtonHint(this);
    hint_->SetColor(ApplicationHints().HintColor);
    hintTimer_ = new TTimer(this);
    hintTimer_->SetEnabled(false);
    // Both pauses are read once, here, so a later change to the application's hint settings does
    // not reach the timers of an existing control.
    hintTimer_->SetInterval(ApplicationHints().HintPause);
    hintTimer_->OnTimer = [this](QObject*) { hintTimerFired(); };
    hideTimer_ = new TTimer(this);
    hideTimer_->SetEnabled(false);
    hideTimer_->SetInterval(ApplicationHints().HintHidePause);
    hideTimer_->OnTimer = [this](QObject*) { hideTimerFired(); };
}

TVlTabControl::~TVlTabControl() {
    // The timers go first because their handlers use the hint window, and the hint window goes
    // before the tabs because its Button may point to a button they own.
    delete hintTimer_;
    delete hideTimer_;
    delete hint_;
    tabs_.clear();
}

// The common end of the setters that affect the layout: with auto-size on, the height is worked
// out again and the width kept, and the control repaints in either case.
void TVlTabControl::changed() {
    if (autoSize_) {
        int w = Width(), h = Height();
        if (CanAutoSize(w, h))
            SetBounds(Left(), Top(), w, h);
    }
    Invalidate();
}

void TVlTabControl::SetBackgroundStyle(TTabsBackgroundStyle value) {
    backgroundStyle_ = value;
    Invalidate();
}

void TVlTabControl::SetButtonHeight(int value) {
    buttonHeight_ = value;
    changed();
}

void TVlTabControl::SetLeftIndent(int value) {
    leftIndent_ = value;
    changed();
}

void TVlTabControl::SetMargin(int value) {
    margin_ = value;
    changed();
}

void TVlTabControl::SetTabHeight(int value) {
    tabHeight_ = value;
    changed();
}

void TVlTabControl::SetTopIndent(int value) {
    topIndent_ = value;
    changed();
}

void TVlTabControl::SetAutoSize(bool value) {
    autoSize_ = value;
    changed();
}

bool TVlTabControl::CanAutoSize(int&, int& newHeight) const {
    // The margin counts twice, above and below the buttons: a top indent of 3, tabs of 20, buttons
    // of 24 and a margin of 2 give 3 + 20 + 24 + 4 = 51. The width is left as it came in.
    newHeight = topIndent_ + tabHeight_ + buttonHeight_ + 2 * margin_;
    return true;
}

// Equal captions are not refused; GetPaletteByName then finds the first of them.
TVlTabButtons* TVlTabControl::Add(const std::u16string& caption) {
    try {
        tabs_.push_back(std::make_unique<TVlTabButtons>(caption));
        return tabs_.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

TVlPaletteButton* TVlTabControl::AddButton(const std::u16string& caption,
                                           const QMetaObject* componentClass, int imageIndex) {
    // The caption is the key: the first button under a new caption creates the tab, and later ones
    // join it.
    TVlTabButtons* tab = GetPaletteByName(caption);
    if (!tab)
        tab = Add(caption);
    if (!tab)
        return nullptr;
    TVlPaletteButton* button = tab->AddButton(componentClass, imageIndex);
    Invalidate();
    return button;
}

TVlTabButtons* TVlTabControl::GetPaletteByName(const std::u16string& caption) const {
    for (const auto& tab : tabs_)
        if (tab->Caption() == caption)
            return tab.get();
    return nullptr;
}

TVlTabButtons* TVlTabControl::TabButtons(int index) const {
    return TabExist(index) ? tabs_[static_cast<size_t>(index)].get() : nullptr;
}

bool TVlTabControl::TabExist(int index) const {
    return index >= 0 && index < Count();
}

// Looks only at the active tab, so the same index can exist before a tab change and not after it.
bool TVlTabControl::ButtonExist(int index) const {
    const TVlTabButtons* tab = TabButtons(activeIndex_);
    return tab && index >= 0 && index < tab->Count();
}

TVlPaletteButton* TVlTabControl::Button(int index) const {
    const TVlTabButtons* tab = TabButtons(activeIndex_);
    return tab ? tab->Button(index) : nullptr;
}

TRect TVlTabControl::GetTabsRect() const {
    return TRect(0, 0, ClientWidth(), topIndent_ + tabHeight_);
}

TRect TVlTabControl::GetTabRect(int index) {
    // The captions are measured with the control's own font, the one paintTab draws them with;
    // with another font on the canvas the hit areas would not match the picture.
    Canvas().SetFont(Font());
    int left = leftIndent_;
    // Tabs have no stored position; the widths before this one are added up, each with 12 pixels
    // of padding. With a left indent of 4 and captions 30 and 40 wide, tab 1 runs from 4 + 42 = 46
    // to 46 + 52 = 98.
    for (int i = 0; i < index && i < Count(); ++i)
        left += GetTextWidth(Canvas(), tabs_[static_cast<size_t>(i)]->Caption()) + 12;
    const int width =
        TabExist(index) ? GetTextWidth(Canvas(), tabs_[static_cast<size_t>(index)]->Caption()) + 12
                        : 0;
    return TRect(left, topIndent_, left + width, topIndent_ + tabHeight_);
}

int TVlTabControl::GetTabAtPos(int x, int y) {
    for (int i = 0; i < Count(); ++i)
        if (PtInRect(GetTabRect(i), TPoint(x, y)))
            return i;
    return -1;
}

TRect TVlTabControl::GetButtonsRect() const {
    const int top = topIndent_ + tabHeight_ + margin_;
    return TRect(margin_, top, ClientWidth() - 2, top + buttonHeight_);
}

TRect TVlTabControl::GetButtonRect(int index) const {
    // With 28-pixel buttons and a margin of 2, button 3 runs from 86 to 114. GetButtonAtPos
    // reverses this calculation, so the two must change together.
    const int left = index * buttonWidth_ + margin_;
    const int top = margin_ + topIndent_ + tabHeight_;
    return TRect(left, top, left + buttonWidth_, top + buttonHeight_);
}

int TVlTabControl::GetButtonAtPos(int x, int) const {
    // A program may set the width to 0: then no button is under any point.
    if (buttonWidth_ <= 0)
        return -1;
    // With the same 28 and 2, x = 90 gives 88 / 28 = 3. The division rounds towards zero, so a
    // point just left of the margin would also give 0; callers test GetButtonsRect first. The
    // result can lie past the last button, which is why they also check that the button exists.
    return (x - margin_) / buttonWidth_;
}

void TVlTabControl::RefreshButton(int index) {
    const TRect r = GetButtonRect(index);
    InvalidateRect(&r);
}

void TVlTabControl::DoButtonClick(int index) {
    if (OnButtonClick)
        OnButtonClick(this, index);
}

// ---- painting ----------------------------------------------------------------------------------

void TVlTabControl::paintTab(int index, const TRect& rect) {
    TCanvas& canvas = Canvas();
    const bool active = index == activeIndex_;
    if (IsThemed()) {
        TRect r = rect;
        // An inactive tab starts 2 pixels lower, which makes the active one stand out.
        if (!active)
            r.Top += 2;
        ThemeRect(this, canvas, r, u"tab", TABP_TABITEM, active ? TIS_SELECTED : TIS_NORMAL);
    } else if (active) {
        // Without a theme only the active tab has a shape: a grey outline with cut upper corners,
        // open at the bottom, and a window-coloured body one pixel inside it. Inactive tabs are
        // just their captions.
        const int L = rect.Left, T = rect.Top, R = rect.Right, B = rect.Bottom;
        canvas.Pen().SetColor(clGrayText);
        canvas.Polyline({TPoint(L, B - 1), TPoint(L, T + 2), TPoint(L + 2, T), TPoint(R - 3, T),
                         TPoint(R - 1, T + 2), TPoint(R - 1, B - 1)});
        canvas.Pen().SetColor(clWindow);
        canvas.Brush().SetColor(clWindow);
        canvas.Polygon({TPoint(L + 1, B - 1), TPoint(L + 1, T + 2), TPoint(L + 3, T + 1),
                        TPoint(R - 4, T + 1), TPoint(R - 2, T + 2), TPoint(R - 2, B - 1)});
    }
    TRect text = rect;
    OffsetRect(text, 0, active ? -1 : 1);
    canvas.SetFont(Font());
    TGraphicsProvider::DrawTextRect(canvas, text, TAlignment::taCenter,
                                    tabs_[static_cast<size_t>(index)]->Caption(),
                                    TBiDiMode::bdLeftToRight);
}

void TVlTabControl::paintButton(const TRect& rect, int imageIndex, TButtonState state) {
    TCanvas& canvas = Canvas();
    // The frame appears only under the pointer, raised when hovered and sunken when also pressed.
    // A button held down while the pointer is elsewhere is drawn flat.
    if (state & btHover) {
        TRect frame = rect;
        if (state & btDown)
            Frame3D(canvas, frame, clBtnShadow, clBtnHighlight, 1);
        else
            Frame3D(canvas, frame, clBtnHighlight, clBtnShadow, 1);
    }
    if (!images_ || imageIndex < 0 || imageIndex >= images_->Count())
        return;
    const int shift = state == (btHover | btDown) ? 1 : 0;
    // Centres the image and moves it one pixel right and down while pressed: in a 28-wide button
    // at 30, a 16-wide image goes to 30 + 14 - 8 = 36, or 37 when pressed.
    const int x = rect.Left + rect.Width() / 2 - images_->Width() / 2 + shift;
    const int y = rect.Top + rect.Height() / 2 - images_->Height() / 2 + shift;
    images_->Draw(canvas, x, y, imageIndex, true);
}

void TVlTabControl::Paint() {
    TCanvas& canvas = Canvas();
    canvas.SetFont(Font());
    canvas.Brush().SetColor(clBtnFace);
    const TRect strip = GetTabsRect();
    if (backgroundStyle_ == TTabsBackgroundStyle::tbsSolid)
        canvas.FillRect(strip);
    else
        DrawVertGradient(canvas, strip, cl3DLight, clBtnFace);
    TRect activeRect;
    for (int i = 0; i < Count(); ++i) {
        const TRect r = GetTabRect(i);
        if (i == activeIndex_) {
            // The active tab is 2 pixels wider on each side and so overlaps its neighbours. It is
            // left out of this loop and painted after them to lie on top.
            activeRect = TRect(r.Left - 2, r.Top, r.Right + 2, r.Bottom);
            continue;
        }
        paintTab(i, r);
    }
    canvas.Brush().SetColor(clBtnFace);
    canvas.FillRect(TRect(0, topIndent_ + tabHeight_, ClientWidth(), ClientHeight()));
    if (IsDesigning()) {
        canvas.Pen().SetColor(clGrayText);
        canvas.Pen().SetStyle(TPenStyle::psDot);
        // A clear brush keeps the rectangle to its dotted outline. Pen and brush go back to solid
        // afterwards for the painting that follows.
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        canvas.Rectangle(GetButtonsRect());
        canvas.Pen().SetStyle(TPenStyle::psSolid);
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    }
    if (TabExist(activeIndex_)) {
        paintTab(activeIndex_, activeRect);
        // The line runs along the bottom pixel row of the strip in two pieces, leaving a gap under
        // the active tab so that it joins the button area. For an active rectangle from 44 to 100
        // the pieces are 0 to 45 and 99 to the right edge.
        const int y = topIndent_ + tabHeight_ - 1;
        canvas.Pen().SetColor(clGrayText);
        canvas.MoveTo(0, y);
        canvas.LineTo(activeRect.Left + 1, y);
        canvas.MoveTo(activeRect.Right - 1, y);
        canvas.LineTo(ClientWidth(), y);
        const TVlTabButtons* tab = TabButtons(activeIndex_);
        for (int i = 0; i < tab->Count(); ++i) {
            TButtonState state = 0;
            if (i == hoverIndex_)
                state |= btHover;
            if (i == pressedIndex_)
                state |= btDown;
            paintButton(GetButtonRect(i), tab->Button(i)->ImageIndex, state);
        }
    }
    TCustomControl::Paint();
}

// ---- mouse and hints ---------------------------------------------------------------------------

void TVlTabControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The inherited handler may end with the control destroyed; the guard turns null then, and no
    // member may be touched.
    QPointer<TVlTabControl> alive(this);
    TCustomControl::MouseDown(button, shift, x, y);
    if (!alive)
        return;
    const TPoint p(x, y);
    if (PtInRect(GetTabsRect(), p)) {
        const int tab = GetTabAtPos(x, y);
        if (tab >= 0) {
            activeIndex_ = tab;
            Invalidate();
        }
    } else if (PtInRect(GetButtonsRect(), p)) {
        // This may be a slot with no button in it; MouseUp clears it all the same.
        pressedIndex_ = GetButtonAtPos(x, y);
        if (ButtonExist(pressedIndex_))
            RefreshButton(pressedIndex_);
    }
}

void TVlTabControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlTabControl> alive(this);
    TCustomControl::MouseUp(button, shift, x, y);
    if (!alive)
        return;
    // The press is over before the click is announced, so that a failing handler leaves no
    // button held down.
    const int pressed = pressedIndex_;
    pressedIndex_ = -1;
    if (ButtonExist(pressed))
        RefreshButton(pressed);
    if (PtInRect(GetButtonsRect(), TPoint(x, y))) {
        const int index = GetButtonAtPos(x, y);
        // A click needs press and release on the same button: pressing 2 and releasing on 3 does
        // nothing. The handler is called last, after the state has been reset.
        if (ButtonExist(index) && index == pressed)
            DoButtonClick(index);
    }
}

void TVlTabControl::MouseMove(TShiftState shift, int x, int y) {
    QPointer<TVlTabControl> alive(this);
    TCustomControl::MouseMove(shift, x, y);
    if (!alive || Count() == 0)
        return;
    const TVlTabButtons* tab = TabButtons(activeIndex_);
    if (!tab || tab->Count() == 0)
        return;
    const int previous = hoverIndex_;
    if (!PtInRect(GetButtonsRect(), TPoint(x, y))) {
        hideHint();
        hoverIndex_ = -1;
        if (ButtonExist(previous))
            RefreshButton(previous);
        return;
    }
    hoverIndex_ = GetButtonAtPos(x, y);
    // Moves within one button stop here, so they neither repaint nor restart the wait for the
    // hint.
    if (hoverIndex_ == previous)
        return;
    if (ButtonExist(hoverIndex_))
        RefreshButton(hoverIndex_);
    if (ButtonExist(previous))
        RefreshButton(previous);
    TVlPaletteButton* button = Button(hoverIndex_);
    if (button && hint_->Button == button)
        return; // its hint is shown already
    if (button && button->ShowHint && !button->Hint.empty() && ApplicationHints().ShowHint) {
        // A set Button means that hints are in progress, even if the window has already been
        // hidden by its timer.
        if (hint_->Button) {
            // A hint is showing (or just was): the next one follows at once.
            hideTimer_->SetEnabled(false);
            hint_->Button = button;
            showButtonHint(button);
        } else {
            // Switching off and on starts the pause anew, so sweeping over several buttons shows
            // nothing until the pointer rests on one.
            hintTimer_->SetEnabled(false);
            hintTimer_->SetEnabled(true);
        }
        return;
    }
    // Reached over an empty slot or a button without a hint. It also ends the run of immediate
    // hints, so the next one waits for the full pause.
    hideHint();
}

void TVlTabControl::MouseLeave() {
    TCustomControl::MouseLeave();
    if (Count() == 0)
        return;
    const int previous = hoverIndex_;
    hoverIndex_ = -1;
    if (ButtonExist(previous))
        RefreshButton(previous);
    hideHint();
}

void TVlTabControl::hintTimerFired() {
    hintTimer_->SetEnabled(false);
    // The button is looked up when the timer fires, not when it was started, so the hint belongs
    // to whatever is under the pointer by then.
    TVlPaletteButton* button = Button(hoverIndex_);
    if (!button)
        return;
    hint_->Button = button;
    showButtonHint(button);
}

void TVlTabControl::showButtonHint(TVlPaletteButton* button) {
    // Checked again because the timer's path comes here without looking at the hint settings,
    // which may also have changed during the pause.
    if (!button || !button->ShowHint || button->Hint.empty() || !ApplicationHints().ShowHint)
        return;
    hintTimer_->SetEnabled(false);
    TRect r = hint_->CalcHintRect(ClientWidth(), button->Hint);
    const TRect b = GetButtonRect(button->Index());
    // The hint rectangle is moved to the button's lower left corner in screen coordinates. Index
    // counts within the button's own tab, which fits GetButtonRect because the callers take the
    // button from the active tab.
    const TPoint at = ClientToScreen(TPoint(b.Left, b.Bottom));
    OffsetRect(r, at.X, at.Y);
    hint_->ActivateHint(r, button->Hint);
    hideTimer_->SetEnabled(false);
    hideTimer_->SetEnabled(true);
}

void TVlTabControl::hideTimerFired() {
    // The window keeps its button: the next button shows its hint at once, this one none until
    // the mouse leaves the buttons.
    hideTimer_->SetEnabled(false);
    hint_->ReleaseHandle();
}

// Unlike the hide timer, this also forgets the button, so the next hint has to wait for its pause
// again.
void TVlTabControl::hideHint() {
    hintTimer_->SetEnabled(false);
    hideTimer_->SetEnabled(false);
    hint_->Button = nullptr;
    hint_->ReleaseHandle();
}

// ---- TVlGlyphSettings --------------------------------------------------------------------------

TVlGlyphSettings::TVlGlyphSettings() {
    watch(normal_);
}

TVlGlyphSettings::~TVlGlyphSettings() {
    // The bitmap is destroyed after this body has run; with the handler gone it can no longer call
    // into an object that is being torn down.
    normal_.OnChange = nullptr;
}

void TVlGlyphSettings::watch(TBitmap& bitmap) {
    // The handler captures this object's address, so the settings must stay at one place in memory
    // for as long as the bitmap is watched.
    bitmap.OnChange = [this] { DoChange(); };
}

void TVlGlyphSettings::DoChange() {
    if (OnChange)
        OnChange(this);
}

// The value is kept here and handed to the bitmap. OnChange is not raised directly; it follows
// only if the bitmap reports a change.
void TVlGlyphSettings::SetTransparent(bool value) {
    transparent_ = value;
    normal_.SetTransparent(value);
}

void TVlGlyphSettings::SetTransparentColor(TColor value) {
    transparentColor_ = value;
    normal_.SetTransparentColor(value);
}

TVlActiveGlyphSettings::TVlActiveGlyphSettings() {
    // The base constructor already watches the normal bitmap, so only the hover one is added; both
    // end in the same OnChange.
    watch(hover_);
}

void TVlActiveGlyphSettings::SetTransparent(bool value) {
    // The base call stores the value and updates the normal bitmap; the hover bitmap then gets the
    // same value so that the two pictures stay alike.
    TVlGlyphSettings::SetTransparent(value);
    hover_.SetTransparent(value);
}

void TVlActiveGlyphSettings::SetTransparentColor(TColor value) {
    TVlGlyphSettings::SetTransparentColor(value);
    hover_.SetTransparentColor(value);
}

} // namespace grid
