/*
 * Implements the editors' shared behaviour: converting between text and typed values, laying out
 * the info box beside the text, and refusing pastes and drops without a number. A change to the
 * glyph, preview or margins flows through UpdateEditRect, which sets the text margins, while
 * UpdateInfoRect sizes the box to match; the two must reserve space for the same things. The text
 * itself is the only store of the value, so each typed getter parses it anew. Input passes through
 * WndProc, which can stop a paste before the base control sees it. The final class adds select-all
 * from the left strip and the themed border.
 */
#include "grid/controls/edit/vl_edit.h"

#include "classlib/controls/cursors.h"
#include "classlib/format/number_format.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/theme_support.h"
#include "grid/controls/edit/clipboard.h"
#include "grid/controls/edit/number_text.h"
#include "platform/text_codec.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace grid {

using namespace classlib;

// ---- Boolean words -------------------------------------------------------------------------

std::string BoolToStr(bool value) {
    return value ? "True" : "False";
}

// The words are compared with surrounding blanks ignored; anything else goes through the number
// parser, so "0" is false, "2" is true and "yes" throws.
bool StrToBool(const std::string& text) {
    const QString t = QString::fromStdString(text).trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    double number = 0;
    if (TryStrToFloat(text, number))
        return number != 0;
    throw EConvertError("'" + text + "' is not a valid boolean value");
}

// ---- margins -----------------------------------------------------------------------------------

void TVlEditMargins::SetLeft(int value) {
    left_ = value;
    owner_->UpdateEditRect();
}

void TVlEditMargins::SetRight(int value) {
    right_ = value;
    owner_->UpdateEditRect();
}

void TVlMargins::changed() {
    owner_->UpdateEditRect();
}

void TVlMargins::SetTop(int value) {
    top_ = value;
    changed();
}

void TVlMargins::SetLeft(int value) {
    left_ = value;
    changed();
}

void TVlMargins::SetBottom(int value) {
    bottom_ = value;
    changed();
}

void TVlMargins::SetRight(int value) {
    right_ = value;
    changed();
}

// ---- the info box ------------------------------------------------------------------------------

TVlEditInfo::TVlEditInfo(TVlCustomEdit* edit) : TCustomControl(edit, edit), edit_(edit) {
    SetColor(edit->Color());
    hide();
}

// Draws from left to right, with x marking where the preview starts. A glyph 16 wide puts the
// preview at 18 to 38; without a glyph it is at 0 to 20.
void TVlEditInfo::Paint() {
    TCustomControl::Paint();
    TCanvas& canvas = Canvas();
    int x = 0;
    const TBitmap& glyph = edit_->Glyph();
    if (!glyph.Empty()) {
        // Centres the glyph vertically: a height of 20 and a glyph of 16 give y = 2.
        const int y = static_cast<int>(Round(Height() / 2.0 - glyph.Height() / 2.0));
        ApplyBitmap(canvas, 0, y, glyph);
        x = glyph.Width() + 2;
    }
    if (edit_->ShowPreview()) {
        TRect r(x, 0, x + 20, ClientHeight());
        if (edit_->PreviewBorder()) {
            canvas.Brush().SetColor(clGray);
            canvas.FrameRect(r);
            // The preview is painted inside the one-pixel frame, so it must not get the full
            // rectangle.
            InflateRect(r, -1, -1);
        }
        edit_->PaintPreview(canvas, r);
    }
}

void TVlEditInfo::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A mouse handler run by the base call may destroy the box, so members are touched again only
    // if the guarded pointer is still set.
    QPointer<TVlEditInfo> alive(this);
    TCustomControl::MouseDown(button, shift, x, y);
    if (!alive)
        return;
    const TBitmap& glyph = edit_->Glyph();
    // The hit area is as wide as the glyph but as tall as the box, so a click above or below the
    // picture counts too.
    if (!glyph.Empty() && PtInRect(TRect(0, 0, glyph.Width(), Height()), TPoint(x, y)))
        edit_->DoGlyphClick();
}

// ---- TVlCustomEdit -----------------------------------------------------------------------------

namespace {

// Runs for every edit constructed; if the resource cannot be loaded, the cursor slot is left as it
// was.
void registerReversedArrow() {
    if (auto cursor = LoadCursorResource("REVERSEDARROW"))
        Screen().SetCursors(crReversedArrow, *cursor);
}

} // namespace

// The info box, margins and glyph come first because the layout methods dereference them, and the
// later property setters may lead to a resize. DoEditInfoMouseDown is called through a lambda, so
// a descendant's override is found at click time.
TVlCustomEdit::TVlCustomEdit(TComponent* owner, QWidget* parent) : TCustomEdit(owner, parent) {
    editInfo_ = new TVlEditInfo(this);
    editInfo_->OnMouseDown = [this](QObject* sender, TMouseButton button, TShiftState shift, int x,
                                    int y) { DoEditInfoMouseDown(sender, button, shift, x, y); };
    editMargins_ = std::make_unique<TVlEditMargins>(this);
    glyph_ = std::make_unique<TBitmap>();
    glyph_->OnChange = [this] { UpdateGlyph(); };
    SetAutoSize(true);
    SetBorderStyle(TBorderStyle::bsSingle);
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(Left(), Top(), 121, 20);
    registerReversedArrow();
}

// The glyph's handler is detached first so that no late change calls back into a half-destroyed
// edit. Clearing editInfo_ makes the methods that test it skip the deleted box.
TVlCustomEdit::~TVlCustomEdit() {
    glyph_->OnChange = nullptr;
    delete editInfo_;
    editInfo_ = nullptr;
}

// Copies the two numbers through the setters, so the margins object keeps this edit as its owner.
void TVlCustomEdit::SetEditMargins(const TVlEditMargins& value) {
    editMargins_->SetLeft(value.Left());
    editMargins_->SetRight(value.Right());
}

// Assigns into the existing bitmap instead of replacing it, so the OnChange handler set in the
// constructor stays attached.
void TVlCustomEdit::SetGlyph(const TBitmap& value) {
    glyph_->Assign(value);
}

// Runs as the glyph's OnChange handler. Setting the transparency below alters the same bitmap and
// can raise OnChange again, so the flag cuts off the nested call.
void TVlCustomEdit::UpdateGlyph() {
    if (updatingGlyph_)
        return;
    updatingGlyph_ = true;
    // Clears the flag on every way out, including an exception; a flag left set would block all
    // later glyph updates.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{updatingGlyph_};
    if (!glyph_->Empty()) {
        // The bottom-left pixel names the transparent colour. An empty glyph has no such pixel,
        // hence the test.
        glyph_->SetTransparentColor(glyph_->Pixel(0, glyph_->Height() - 1));
        glyph_->SetTransparent(true);
    }
    UpdateEditRect();
    UpdateInfoRect();
    RecreateWnd();
}

// The alignment is part of the window style built in CreateParams, so the window has to be made
// again for it to show.
void TVlCustomEdit::SetAlignment(TAlignment value) {
    alignment_ = value;
    RecreateWnd();
}

void TVlCustomEdit::SetShowPreview(bool value) {
    showPreview_ = value;
    UpdateEditRect();
    UpdateInfoRect();
    Invalidate();
}

void TVlCustomEdit::SetPreviewBorder(bool value) {
    previewBorder_ = value;
    RefreshPreview();
}

// Both alignment bits are cleared before one is set, so a bit left by the base cannot combine with
// the new one; left alignment is neither bit. WS_CLIPCHILDREN keeps the edit from painting over
// its child controls.
void TVlCustomEdit::CreateParams(TCreateParams& params) {
    TCustomEdit::CreateParams(params);
    params.Style |= ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_CLIPCHILDREN;
    params.Style &= ~(ES_CENTER | ES_RIGHT);
    if (alignment_ == TAlignment::taRightJustify)
        params.Style |= ES_RIGHT;
    else if (alignment_ == TAlignment::taCenter)
        params.Style |= ES_CENTER;
}

// Text margins belong to the window, so each newly created one needs them set again.
void TVlCustomEdit::CreateWnd() {
    TCustomEdit::CreateWnd();
    UpdateEditRect();
}

void TVlCustomEdit::PressKey(char16_t key) {
    Perform(WM_CHAR, key);
}

// Converts the box's widget position to client coordinates before adding its width. isHidden is
// used because it reflects the box's own state, even while the edit itself is not yet on screen.
int TVlCustomEdit::GetEditLeft() const {
    if (editInfo_ && !editInfo_->isHidden())
        return editInfo_->x() - clientOrigin().x() - BorderWidth() + editInfo_->width();
    return 0;
}

void TVlCustomEdit::RefreshPreview() {
    if (editInfo_)
        editInfo_->Invalidate();
}

// The margins are passed by reference through the virtual UpdateEditMargins, so descendants can
// widen them before they are applied. EditMargins itself is not altered, and repeated calls do not
// add up.
void TVlCustomEdit::UpdateEditRect() {
    int left = editMargins_->Left();
    int right = editMargins_->Right();
    UpdateEditMargins(left, right);
    SetTextMargins(left, right);
}

void TVlCustomEdit::UpdateEditMargins(int& left, int& right) {
    (void)right;
    if (showPreview_)
        left += left + 20 + 5;
    // The 4 extra pixels match those in UpdateInfoRect: a left margin of 2 and a glyph 16 wide
    // give 22 when no preview shows.
    if (!glyph_->Empty())
        left += glyph_->Width() + 4;
}

// A glyph 16 wide plus the preview makes a box of 16 + 4 + 20 = 40. The height follows the client
// area, so this runs again on size and position changes.
void TVlCustomEdit::UpdateInfoRect() {
    if (!editInfo_)
        return;
    const int width = (glyph_->Empty() ? 0 : glyph_->Width() + 4) + (showPreview_ ? 20 : 0);
    PlaceChild(editInfo_, TRect(0, 0, width, ClientHeight()), showPreview_ || !glyph_->Empty());
}

// Draws only the outer two pixels, as the inside is excluded from the clip. Border style and theme
// are not tested here; the caller does that.
void TVlCustomEdit::RedrawBorder(QPainter& painter) {
    TPainterCanvas canvas(&painter, TDeviceCaps::screen(width(), height()));
    const TRect r(0, 0, width(), height());
    TRect inner = r;
    InflateRect(inner, -2, -2);
    canvas.ExcludeClipRect(inner);
    ThemeRect(this, canvas, r, u"edit", 1, 0);
}

// ---- typed values ------------------------------------------------------------------------------

bool TVlCustomEdit::GetAsBoolean() {
    return StrToBool(Text());
}

// Empty text yields 0 instead of going to the parser.
TDateTime TVlCustomEdit::GetAsDateTime() {
    const std::string text = Text();
    if (text.empty())
        return 0;
    return StrToDateTime(text);
}

double TVlCustomEdit::GetAsFloat() {
    return StrToFloat(Text());
}

int TVlCustomEdit::GetAsInteger() {
    return StrToInt(Text());
}

std::u16string TVlCustomEdit::GetAsString() {
    return TextW();
}

bool TVlCustomEdit::GetDefaultDrawing() {
    return true;
}

TRect TVlCustomEdit::GetPreviewRect() {
    TRect r = TCustomEdit::ClientRect();
    r.Left += glyph_->Empty() ? 0 : glyph_->Width() + 4;
    r.Right = r.Left + 20;
    return r;
}

// Hook for descendants; the info box's OnMouseDown ends up here.
void TVlCustomEdit::DoEditInfoMouseDown(QObject*, TMouseButton, TShiftState, int, int) {}

// By default the preview is left to the OnCustomPreviewDraw handler, which receives the rectangle
// but not the canvas.
void TVlCustomEdit::PaintPreview(TCanvas&, const TRect& rect) {
    DoCustomPreviewDraw(rect);
}

void TVlCustomEdit::DoCustomPreviewDraw(const TRect& rect) {
    if (OnCustomPreviewDraw)
        OnCustomPreviewDraw(this, rect);
}

void TVlCustomEdit::DoGlyphClick() {
    if (OnGlyphClick)
        OnGlyphClick(this);
}

void TVlCustomEdit::SetAsBooleanValue(bool value) {
    SetText(BoolToStr(value));
}

void TVlCustomEdit::SetAsDateTimeValue(TDateTime value) {
    SetText(DateTimeToStr(value));
}

void TVlCustomEdit::SetAsFloatValue(double value) {
    // An edit of a number column holds what the number rule reads back.
    SetText(numberTyped_ ? NumberEditText(value) : FloatToStr(value));
}

void TVlCustomEdit::SetAsIntegerValue(int value) {
    SetText(IntToStr(value));
}

void TVlCustomEdit::SetAsStringValue(const std::u16string& value) {
    SetText(platform::wideToAnsi(value));
}

// The hooks do nothing here, so an editor overrides only the steps it needs.
void TVlCustomEdit::ApplyEditing() {}
void TVlCustomEdit::BeginEditing() {}
void TVlCustomEdit::EndEditing() {}

// ---- messages ----------------------------------------------------------------------------------

uint32_t TVlCustomEdit::GetDlgCode() {
    uint32_t code = TCustomEdit::GetDlgCode() | DLGC_WANTARROWS;
    if (wantTabs_)
        code |= DLGC_WANTTAB;
    else
        code &= ~DLGC_WANTTAB;
    return code;
}

// Returns true when the text is refused, after the hint has been shown. An edit not marked as
// numeric, or a read-only one, refuses nothing here. The dropped flag only affects the wording.
bool TVlCustomEdit::refusesNoNumber(const std::u16string& text, bool dropped) {
    if (!numberTyped_ || ReadOnly() || HoldsDigit(text))
        return false;
    // The hint object is created at the first refusal and reused afterwards.
    if (!noNumberHint_)
        noNumberHint_ = std::make_unique<TNumberHint>();
    noNumberHint_->say(ClientToScreen(TPoint(0, height())),
                       NumberRefusalText(NoNumberIn(text, dropped)).toStdU16String(), false);
    return true;
}

bool TVlCustomEdit::RefusesDrop(const std::u16string& text) {
    return refusesNoNumber(text, true);
}

// The paste is checked before the base call because the base would insert the text; returning
// early leaves the edit unchanged. If the clipboard offers no text, the message goes on as usual.
void TVlCustomEdit::WndProc(TMessage& message) {
    if (message.Msg == WM_PASTE) {
        if (const std::optional<std::u16string> clip = ClipboardText();
            clip && refusesNoNumber(*clip, false))
            return;
    }
    TCustomEdit::WndProc(message);
    if ((message.Msg == WM_SETFOCUS || message.Msg == WM_KILLFOCUS) && editInfo_ &&
        !editInfo_->isHidden())
        editInfo_->Invalidate(); // previews that show the focus repaint
}

void TVlCustomEdit::EnabledChanged() {
    TCustomEdit::EnabledChanged();
    // The buttons and the info box draw their disabled look from the edit.
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child))
            w->update();
}

void TVlCustomEdit::WindowPosChanged() {
    TCustomEdit::WindowPosChanged();
    update();
    UpdateInfoRect();
    if (editInfo_)
        editInfo_->update();
}

void TVlCustomEdit::Resize() {
    TCustomEdit::Resize();
    UpdateInfoRect();
}

// ---- TVlEdit -----------------------------------------------------------------------------------

TVlEdit::TVlEdit(TComponent* owner, QWidget* parent) : TVlCustomEdit(owner, parent) {}

void TVlEdit::SetAsStringValue(const std::u16string& value) {
    TVlCustomEdit::SetAsStringValue(value);
}

// Puts the caret behind the last character, so typing continues the existing text.
void TVlEdit::BeginEditing() {
    TVlCustomEdit::BeginEditing();
    SetSelStart(GetTextLen());
}

void TVlEdit::DoTextChange() {}

void TVlEdit::TextChanged() {
    TVlCustomEdit::TextChanged();
    DoTextChange();
}

// A click in the left strip selects the whole text. The strip reaches 2 pixels past the info box,
// so a box ending at 40 gives x up to 42, and without a box it is x up to 2. The selection comes
// after the base call, which would otherwise place the caret over it, and only if a handler has
// not destroyed the edit.
void TVlEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlEdit> alive(this);
    TVlCustomEdit::MouseDown(button, shift, x, y);
    if (alive && x <= GetEditLeft() + 2)
        SelectAll();
}

// Uses the same limit as MouseDown, so the reversed arrow marks exactly where a click selects
// everything; change both together.
void TVlEdit::MouseMove(TShiftState shift, int x, int y) {
    SetCursor(x > GetEditLeft() + 2 ? crDefault : crReversedArrow);
    TVlCustomEdit::MouseMove(shift, x, y);
}

// The margins are applied again once the base has taken the new font.
void TVlEdit::FontChanged() {
    TVlCustomEdit::FontChanged();
    UpdateEditRect();
}

void TVlEdit::Resize() {
    TVlCustomEdit::Resize();
    UpdateEditRect();
}

// The base must finish first: its painting would cover the frame, and a widget allows only one
// active QPainter at a time.
void TVlEdit::paintEvent(QPaintEvent* e) {
    TVlCustomEdit::paintEvent(e);
    if (BorderStyle() == TBorderStyle::bsSingle && IsThemed()) {
        QPainter painter(this);
        RedrawBorder(painter);
    }
}

} // namespace grid
