/*
 * Implements an edit with a button at its right edge and the edits built on it: one that drops
 * down a popup, one with a glyph and caption, pickers for picture files and folders, and a
 * multi-line one. Pressing and releasing the button lead to the virtual DoButtonDown and
 * DoButtonClick, where the derived classes add their action. The popup is made on first demand and
 * hands its chosen text back through DoDropDownInput, which stores it and closes the popup. Event
 * handlers may destroy the edit, so methods that go on after calling one watch themselves through
 * a QPointer.
 */
#include "grid/controls/edit/button_edit.h"

#include "grid/controls/base/draw_providers.h"
#include "grid/controls/popup/popup_control.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"

#include <QPointer>

namespace grid {

using namespace classlib;

// ---- TVlCustomButtonEdit -----------------------------------------------------------------------

TVlCustomButtonEdit::TVlCustomButtonEdit(TComponent* owner, QWidget* parent)
    : TVlEdit(owner, parent) {
    setUp([](TVlCustomEdit* edit) { return new TVlExecuteButton(edit, edit); });
}

// The button type comes in as a factory because a virtual call made while this base is being
// constructed would not reach a derived class.
TVlCustomButtonEdit::TVlCustomButtonEdit(TComponent* owner, QWidget* parent,
                                         const TSmallButtonFactory& makeButton)
    : TVlEdit(owner, parent) {
    setUp(makeButton);
}

void TVlCustomButtonEdit::setUp(const TSmallButtonFactory& makeButton) {
    button_ = makeButton(this);
    button_->SetEdit(this);
    options_ = 0;
    showButton_ = true;
    // Shown by UpdateButton.
    button_->hide();
    // Both handlers call virtual methods, so a derived class changes what the button does by
    // overriding them, without rewiring the button.
    button_->OnPress = [this](QObject*) { DoButtonDown(); };
    button_->OnRelease = [this](QObject*) { DoButtonClick(); };
}

// The edit owns the popup given to SetPopup and deletes it here, after the destructors of derived
// classes have run.
TVlCustomButtonEdit::~TVlCustomButtonEdit() {
    delete popup_;
    popup_ = nullptr;
}

TVlPopupControl* TVlCustomButtonEdit::PopupControl() {
    if (!popupMade_) {
        // Set before the creation, so a nested call does not make a second popup, and an edit
        // whose CreatePopupControl makes none does not try again.
        popupMade_ = true;
        CreatePopupControl();
    }
    return popup_;
}

void TVlCustomButtonEdit::SetPopup(TVlPopupControl* popup) {
    popup_ = popup;
}

// An edit that does not override this has no popup, and callers of PopupControl must expect null.
void TVlCustomButtonEdit::CreatePopupControl() {}

void TVlCustomButtonEdit::SetShowButton(bool value) {
    showButton_ = value;
    button_->setVisible(value);
    UpdateButton();
    UpdateEditRect();
}

void TVlCustomButtonEdit::UpdateEditMargins(int& left, int& right) {
    TVlEdit::UpdateEditMargins(left, right);
    // Replaces the right margin of the base instead of adding to it: the button's full width, or 0
    // while the button is hidden. The left margin stays as the base set it.
    right = showButton_ ? button_->Width() : 0;
}

void TVlCustomButtonEdit::BeginEditing() {
    TVlEdit::BeginEditing();
    button_->Invalidate();
}

// Decides what the popup's text does to the edit; here it replaces the whole text.
void TVlCustomButtonEdit::ApplyInput(const std::string& text) {
    SetText(text);
}

// Called just before the popup is shown, with its screen position, which an override may change.
void TVlCustomButtonEdit::BeforeDrop(TPoint&) {}

void TVlCustomButtonEdit::DoDropDownInput(QObject*, const std::string& text) {
    // Storing the text and closing the popup can both run handlers that destroy the edit, hence a
    // check after each before button_ is touched.
    QPointer<TVlCustomButtonEdit> alive(this);
    ApplyInput(text);
    if (!alive)
        return;
    if (TVlPopupControl* popup = PopupControl())
        popup->ClosePopup();
    if (!alive)
        return;
    button_->SetHover(false);
    button_->SetDown(false);
}

void TVlCustomButtonEdit::UpdateButton() {
    Invalidate();
    const int w = button_->Width();
    // The button takes the full client height at the right edge: with a client width of 120 and a
    // button 17 wide it spans 103 to 120.
    PlaceChild(button_, TRect(ClientWidth() - w, 0, ClientWidth(), ClientHeight()), showButton_);
    button_->Invalidate();
}

void TVlCustomButtonEdit::DoButtonClick() {
    if (OnButtonClick)
        OnButtonClick(this);
}

void TVlCustomButtonEdit::DoButtonDown() {
    if (OnButtonDown)
        OnButtonDown(this);
}

void TVlCustomButtonEdit::DoDropDownDeactivate(QObject*) {
    button_->SetDown(false);
}

void TVlCustomButtonEdit::CreateWnd() {
    TVlEdit::CreateWnd();
    UpdateEditRect();
}

void TVlCustomButtonEdit::KeyDown(uint16_t& key, TShiftState shift) {
    // These keys delete text, so they are swallowed here along with the characters stopped in
    // KeyPress. Arrow keys and the like still reach the base, so the caret can move.
    if ((options_ & epDisableTyping) && (key == VK_BACK || key == VK_CLEAR || key == VK_DELETE)) {
        key = 0;
        return;
    }
    TVlEdit::KeyDown(key, shift);
}

void TVlCustomButtonEdit::KeyPress(char16_t& key) {
    if (options_ & epDisableTyping) {
        key = 0;
        return;
    }
    TVlEdit::KeyPress(key);
}

void TVlCustomButtonEdit::MouseEnter() {
    // The button lights up while the pointer is anywhere over the edit.
    if (!IsDesigning())
        button_->SetHover(true);
}

void TVlCustomButtonEdit::MouseLeave() {
    if (!IsDesigning())
        button_->SetHover(false);
}

void TVlCustomButtonEdit::WndProc(TMessage& message) {
    // Dropped before the base sees it, so the text stays unchanged. This option is independent of
    // epDisableTyping, which does not stop a WM_PASTE message.
    if (message.Msg == WM_PASTE && (options_ & epDisablePaste))
        return;
    TVlEdit::WndProc(message);
}

void TVlCustomButtonEdit::Resize() {
    TVlEdit::Resize();
    UpdateButton();
}

void TVlCustomButtonEdit::WindowPosChanged() {
    TVlEdit::WindowPosChanged();
    button_->update();
    update();
}

// ---- TVlPopupEdit ------------------------------------------------------------------------------

TVlPopupEdit::TVlPopupEdit(TComponent* owner, QWidget* parent)
    : TVlCustomButtonEdit(owner, parent,
                          [](TVlCustomEdit* edit) { return new TDropDownButton(edit, edit); }) {}

TVlPopupEdit::~TVlPopupEdit() {
    // The popup goes before the edit's parts it calls back into.
    if (TVlPopupControl* popup = ExistingPopup()) {
        // The base destructor deletes the popup only after this body has ended. Both handlers
        // capture this edit, so they are cleared first; a popup that reports its closing during
        // deletion would otherwise call into a half-destroyed object.
        popup->OnDeactivate = nullptr;
        popup->OnInput = nullptr;
    }
}

// Each call sets the read-only state and the cursor from the style, replacing what was set before.
// Only dsDropDown lets the user type.
void TVlPopupEdit::SetStyle(TDropDownStyle value) {
    style_ = value;
    if (value == TDropDownStyle::dsDropDown) {
        SetReadOnly(false);
        SetCursor(crDefault);
    } else {
        SetReadOnly(true);
        SetCursor(crArrow);
    }
    // Reads style_ through GetDefaultDrawing, so the new style has to be stored by now. For
    // dsDropDownList the engine's own face is hidden, because Paint draws the text itself.
    SetEngineFaceHidden(!GetDefaultDrawing());
    UpdateEditRect();
}

void TVlPopupEdit::SetHideFocus(bool value) {
    hideFocus_ = value;
    Invalidate();
}

bool TVlPopupEdit::GetDefaultDrawing() {
    return style_ != TDropDownStyle::dsDropDownList;
}

// Only a focused list-style edit standing on its own is highlighted; as an in-place editor it
// keeps its normal colour.
TColor TVlPopupEdit::GetFillColor() {
    if (!InplaceEditor() && style_ == TDropDownStyle::dsDropDownList && Focused())
        return clHighlight;
    return Color();
}

void TVlPopupEdit::DoEditInfoMouseDown(QObject*, TMouseButton button, TShiftState shift, int x,
                                       int y) {
    MouseDown(button, shift, x, y);
}

void TVlPopupEdit::CreatePopupControl() {
    TVlPopupControl* popup = NewPopupControl();
    SetPopup(popup);
    // NewPopupControl may give null; the edit then has nothing to drop down and SetDroppedDown
    // does nothing.
    if (!popup)
        return;
    popup->OnDeactivate = [this](QObject* sender) { DoDropDownDeactivate(sender); };
    popup->OnInput = [this](QObject* sender, const std::string& text) {
        DoDropDownInput(sender, text);
    };
}

bool TVlPopupEdit::DroppedDown() const {
    const TVlPopupControl* popup = ExistingPopup();
    return popup && popup->DropMode() == TDropMode::dmOpen;
}

// Brings the popup up to date with the edit and works out where it opens: one pixel left of the
// client area, just below it. With a client height of 21 that is the client point (-1, 21), turned
// into screen coordinates. BeforeDrop comes last, so an override sees the finished position and a
// popup that already has its font, width and text.
void TVlPopupEdit::preparePopup(TVlPopupControl& popup, TPoint& point) {
    point = ClientToScreen(TPoint(-1, ClientHeight()));
    popup.SetFont(Font());
    popup.SetWidth(Width());
    popup.SetText(Text());
    BeforeDrop(point);
}

void TVlPopupEdit::SetDroppedDown(bool value) {
    TVlPopupControl* popup = PopupControl();
    // Asking for the state already in force does nothing, so OnCloseUp is not raised for a popup
    // that is already closed.
    if (!popup || value == DroppedDown())
        return;
    if (value) {
        TPoint p;
        preparePopup(*popup, p);
        popup->Popup(p.X, p.Y);
        if (style_ == TDropDownStyle::dsDropDownList)
            Invalidate();
        return;
    }
    // Marked closed before the capture is released and the window hidden: if those steps lead back
    // here with false, the check above ends the nested call and DoCloseUp runs once.
    popup->SetDropMode(TDropMode::dmClosed);
    popup->ReleaseCapture();
    Button()->SetDown(false);
    popup->hide();
    // Stays last, since the OnCloseUp handler may destroy the edit.
    DoCloseUp();
}

void TVlPopupEdit::DoButtonDown() {
    QPointer<TVlPopupEdit> alive(this);
    // Raises OnButtonDown before the popup is prepared, so a handler can still change the text or
    // font the popup takes over.
    TVlCustomButtonEdit::DoButtonDown();
    if (!alive)
        return;
    if (TVlPopupControl* popup = PopupControl()) {
        TPoint p;
        // The point is thrown away, because SetDroppedDown prepares the popup again and uses its
        // own. BeforeDrop therefore runs twice when the popup opens this way, so an override
        // should give the same result both times.
        preparePopup(*popup, p);
        popup->SetCursor(Cursor());
    }
    if (alive)
        SetDroppedDown(true);
}

void TVlPopupEdit::DoDropDownInput(QObject* sender, const std::string& text) {
    QPointer<TVlPopupEdit> alive(this);
    // OnSelect is raised before the new text is stored, so Text() in the handler still gives the
    // old value.
    DoSelect();
    if (alive)
        TVlCustomButtonEdit::DoDropDownInput(sender, text);
}

void TVlPopupEdit::DoCloseUp() {
    if (OnCloseUp)
        OnCloseUp(this);
}

void TVlPopupEdit::DoSelect() {
    if (OnSelect)
        OnSelect(this);
}

// Only the dsDropDownList style paints over the base's result; the other styles keep what the base
// drew.
void TVlPopupEdit::Paint() {
    TVlCustomButtonEdit::Paint();
    if (style_ != TDropDownStyle::dsDropDownList)
        return;
    TCanvas& canvas = EditCanvas();
    const TRect face(0, 0, ClientWidth() - Button()->Width(), ClientHeight());
    // Starts from the edit's own font on each paint, so a highlight or grey text colour set by an
    // earlier paint does not carry over.
    canvas.SetFont(Font());
    if (Focused()) {
        canvas.Brush().SetColor(GetFillColor());
        if (!InplaceEditor())
            canvas.Font().SetColor(clHighlightText);
        canvas.FillRect(face);
        if (!hideFocus_ && !InplaceEditor())
            TGraphicsProvider::DrawFocused(canvas, face, false);
    } else {
        canvas.Brush().SetColor(Color());
        canvas.FillRect(face);
    }
    TRect text = face;
    // Leaves room for the EditInfo child only while it is not hidden.
    text.Left =
        face.Left + EditMargins().Left() + (EditInfo()->isHidden() ? 0 : EditInfo()->Width());
    text.Right = face.Right - EditMargins().Right();
    if (BorderStyle() == TBorderStyle::bsSingle) {
        // With a single border the text moves in by the border width plus 2 on each side. For a
        // face of 0 to 103, margins of 2, EditInfo hidden and a border of 1, it runs from 2 to 101
        // and then from 5 to 98.
        InflateRect(text, -BorderWidth(), -BorderWidth());
        InflateRect(text, -2, -2);
    }
    // Comes after the focus branch, so grey wins over the highlight text colour.
    if (!Enabled())
        canvas.Font().SetColor(clGrayText);
    TGraphicsProvider::DrawWrappedTextRect(
        canvas, text, Alignment(), TVerticalAlignment::taAlignTop, false, TextW(), BiDiMode());
}

void TVlPopupEdit::closeOpenPopup() {
    if (TVlPopupControl* popup = ExistingPopup())
        popup->ClosePopup();
}

void TVlPopupEdit::KeyDown(uint16_t& key, TShiftState shift) {
    QPointer<TVlPopupEdit> alive(this);
    TVlCustomButtonEdit::KeyDown(key, shift);
    if (!alive)
        return;
    // Tests the key after the base has handled it; a key the base has set to 0 matches nothing
    // here. Alt with Up or Down toggles the popup, and Return closes an open one.
    if ((key == VK_UP || key == VK_DOWN) && (shift & ssAlt))
        SetDroppedDown(!DroppedDown());
    if (key == VK_RETURN)
        SetDroppedDown(false);
}

void TVlPopupEdit::KeyPress(char16_t& key) {
    QPointer<TVlPopupEdit> alive(this);
    TVlCustomButtonEdit::KeyPress(key);
    if (alive && key == 27)
        closeOpenPopup();
}

void TVlPopupEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlPopupEdit> alive(this);
    TVlCustomButtonEdit::MouseDown(button, shift, x, y);
    if (!alive)
        return;
    if (button == TMouseButton::mbLeft && style_ == TDropDownStyle::dsDropDownList) {
        // A list-style edit cannot be typed in, so a left click on its face acts like a press of
        // the button. The button itself got no click, which is why it is set down by hand below;
        // closing the popup raises it again.
        DoButtonDown();
        if (alive)
            Button()->SetDown(true);
    }
}

void TVlPopupEdit::MouseMove(TShiftState shift, int x, int y) {
    TVlCustomButtonEdit::MouseMove(shift, x, y);
    SetCursor(style_ == TDropDownStyle::dsDropDownList ? crArrow : crDefault);
}

void TVlPopupEdit::WndProc(TMessage& message) {
    TVlCustomButtonEdit::WndProc(message);
    if (message.Msg == WM_KILLFOCUS) {
        SetDroppedDown(false);
        Button()->Invalidate();
        // The fill and the focus frame depend on Focused(), so both losing and gaining the focus
        // need a repaint.
        Invalidate();
    } else if (message.Msg == WM_SETFOCUS) {
        Invalidate();
    }
}

void TVlPopupEdit::showEvent(QShowEvent* e) {
    TVlCustomButtonEdit::showEvent(e);
    closeOpenPopup();
}

void TVlPopupEdit::hideEvent(QHideEvent* e) {
    TVlCustomButtonEdit::hideEvent(e);
    // While the edit is being destroyed the popup is left to the destructors.
    if (!IsDestroying())
        closeOpenPopup();
}

// ---- TVlButtonEdit -----------------------------------------------------------------------------

TVlButtonEdit::TVlButtonEdit(TComponent* owner, QWidget* parent)
    : TVlCustomButtonEdit(owner, parent) {
    // The cast holds because the two-argument base constructor makes a TVlExecuteButton. The
    // button is given the address of the member, so later glyphs must be assigned into that same
    // bitmap.
    static_cast<TVlExecuteButton*>(Button())->SetGlyph(&buttonGlyph_);
    Button()->SetWidth(buttonWidth_);
    buttonGlyph_.OnChange = [this] { Button()->Invalidate(); };
}

void TVlButtonEdit::SetButtonCaption(const std::u16string& value) {
    buttonCaption_ = value;
    Button()->SetCaption(value);
    Button()->Invalidate();
}

void TVlButtonEdit::SetButtonGlyph(const TBitmap& value) {
    buttonGlyph_.Assign(value);
    applyTransparency();
}

void TVlButtonEdit::SetTransparentColor(TColor value) {
    transparentColor_ = value;
    applyTransparency();
}

// Runs after a new glyph and after a new colour, so the two setters can be called in either order.
// An empty glyph is left alone; the colour is kept in transparentColor_ for the next one.
void TVlButtonEdit::applyTransparency() {
    if (buttonGlyph_.Empty())
        return;
    buttonGlyph_.SetTransparent(true);
    buttonGlyph_.SetTransparentColor(transparentColor_);
    Button()->Invalidate();
}

void TVlButtonEdit::SetButtonWidth(int value) {
    buttonWidth_ = value;
    // The button's width has to change first, since the edit margins and the button's position are
    // both worked out from it.
    Button()->SetWidth(value);
    UpdateEditRect();
    UpdateButton();
}

void TVlButtonEdit::KeyDown(uint16_t& key, TShiftState shift) {
    QPointer<TVlButtonEdit> alive(this);
    TVlCustomButtonEdit::KeyDown(key, shift);
    // Ctrl+Enter stands in for a click. The call is virtual, so in the derived picture and folder
    // edits it also opens their dialog.
    if (alive && key == VK_RETURN && (shift & ssCtrl))
        DoButtonClick();
}

// ---- picture and folder edits ------------------------------------------------------------------

TOpenPictureDialog::TOpenPictureDialog(TComponent* owner) : ComponentObject(owner) {
    // Descriptions and masks alternate, separated by bars; the first pair covers all the types
    // listed after it.
    Filter = "All (*.bmp;*.jpg;*.jpeg;*.emf;*.wmf)|*.bmp;*.jpg;*.jpeg;*.emf;*.wmf|"
             "Bitmaps (*.bmp)|*.bmp|JPEG Image File (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
             "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";
}

bool TOpenPictureDialog::Execute() {
    const auto chosen =
        platform::OpenFileDialog(platform::fromAnsi(Title), platform::fromAnsi(InitialDir),
                                 platform::fromAnsi(Filter), platform::fromAnsi(FileName));
    // Cancelling leaves FileName as it was. A successful choice is stored there and is offered
    // again at the next call.
    if (!chosen)
        return false;
    FileName = platform::toAnsi(*chosen);
    return true;
}

TVlImagePathEdit::TVlImagePathEdit(TComponent* owner, QWidget* parent)
    : TVlButtonEdit(owner, parent), dialog_(new TOpenPictureDialog(this)) {}

void TVlImagePathEdit::DoButtonClick() {
    QPointer<TVlImagePathEdit> alive(this);
    // OnButtonClick is raised before the dialog opens, so a handler can still set up the dialog's
    // folder or title.
    TVlButtonEdit::DoButtonClick();
    if (alive && dialog_->Execute() && alive)
        SetText(dialog_->FileName);
}

TVlFolderEdit::TVlFolderEdit(TComponent* owner, QWidget* parent) : TVlButtonEdit(owner, parent) {}

void TVlFolderEdit::DoButtonClick() {
    QPointer<TVlFolderEdit> alive(this);
    TVlButtonEdit::DoButtonClick();
    if (!alive)
        return;
    // The dialog is given the current text as its starting folder. The edit may be gone by the
    // time it returns, so alive is tested again; a cancelled dialog leaves the text unchanged.
    const auto chosen = platform::SelectFolderDialog(
        platform::fromAnsi(dialogCaption_), platform::fromAnsi(root_), platform::fromAnsi(Text()));
    if (chosen && alive)
        SetText(platform::toAnsi(*chosen));
}

// ---- TVlMemoInplaceEdit ------------------------------------------------------------------------

TVlMemoInplaceEdit::TVlMemoInplaceEdit(TComponent* owner, QWidget* parent)
    : TVlButtonEdit(owner, parent) {
    UseMultiLineEngine();
    // Turned off before the bounds are set, so automatic sizing does not act on the height of 89.
    SetAutoSize(false);
    SetBounds(Left(), Top(), 185, 89);
    wantReturns_ = true;
    wordWrap_ = true;
}

void TVlMemoInplaceEdit::CreateParams(TCreateParams& params) {
    TVlButtonEdit::CreateParams(params);
    params.Style |= ES_MULTILINE;
    if (scrollBars_ == TScrollStyle::ssHorizontal || scrollBars_ == TScrollStyle::ssBoth)
        params.Style |= WS_HSCROLL;
    if (scrollBars_ == TScrollStyle::ssVertical || scrollBars_ == TScrollStyle::ssBoth)
        params.Style |= WS_VSCROLL;
    // A multi-line Windows edit wraps its lines only without ES_AUTOHSCROLL, so the style is
    // removed for word wrap.
    if (wordWrap_)
        params.Style &= ~ES_AUTOHSCROLL;
}

void TVlMemoInplaceEdit::SetScrollBars(TScrollStyle value) {
    if (value == scrollBars_)
        return;
    scrollBars_ = value;
    // The scroll bar styles are read only in CreateParams, so the window has to be made anew for
    // the change to show.
    RecreateWnd();
}

uint32_t TVlMemoInplaceEdit::GetDlgCode() {
    uint32_t code = TVlButtonEdit::GetDlgCode();
    // Without DLGC_WANTALLKEYS the dialog handles Enter itself, for instance by pressing its
    // default button, instead of the edit starting a new line.
    if (!wantReturns_)
        code &= ~DLGC_WANTALLKEYS;
    return code;
}

} // namespace grid
