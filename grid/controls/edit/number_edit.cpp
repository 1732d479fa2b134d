/*
 * Edits a number as text between an optional prefix and suffix, and adds a variant with spin
 * buttons. GetValue parses the text on each call and clamps the result to the range, while
 * SetValue formats a number back into the text. A text that cannot be read stays in place with a
 * hint saying why, and GetValue then answers with lastGood_, the last value set or normalised.
 * Keys, pastes and changes are judged as they come; Normalize rewrites the text in its proper form
 * when the focus leaves or the editing is applied. Spinning goes through the same GetValue and
 * SetValue.
 */
#include "grid/controls/edit/number_edit.h"

#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "grid/controls/edit/clipboard.h"
#include "platform/text_codec.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace grid {

using namespace classlib;

// ---- TVlCustomNumberEdit -----------------------------------------------------------------------

TVlCustomNumberEdit::TVlCustomNumberEdit(TComponent* owner, QWidget* parent)
    : TVlEdit(owner, parent) {}

TVlCustomNumberEdit::~TVlCustomNumberEdit() = default;

void TVlCustomNumberEdit::say(const std::u16string& text, bool lasting) {
    hint_.say(ClientToScreen(TPoint(0, height())), text, lasting);
}

// Each affix is removed once and only if present, so with "$" and " kg" both "$12 kg" and a bare
// "12" give "12".
std::u16string TVlCustomNumberEdit::numberPart(std::u16string text) const {
    const std::u16string before = platform::ansiToWide(textBefore_);
    const std::u16string after = platform::ansiToWide(textAfter_);
    if (!before.empty() && text.starts_with(before))
        text.erase(0, before.size());
    if (!after.empty() && text.ends_with(after))
        text.erase(text.size() - after.size());
    return text;
}

TNumberReading TVlCustomNumberEdit::reading(const std::u16string& text, bool typing) const {
    return ReadNumberText(numberPart(text), options_, typing);
}

// A refusal stays up, a note shows for a while and only if markTyped is set, and a text with
// nothing to tell hides the hint.
void TVlCustomNumberEdit::tellTyped(const std::u16string& text, bool markTyped) {
    const TNumberReading r = reading(text, true);
    if (r.refusal)
        say(RefusalSaid(r), true);
    else if (markTyped && r.noted)
        say(NoteSaid(r), false);
    else
        hint_.hide();
}

// The minimum is applied last and so wins if the limits cross: with a minimum of 10 and a maximum
// of 3, a value of 5 becomes 3 and then 10.
void TVlCustomNumberEdit::AdjustToRange(double& value) const {
    if (!CheckRange())
        return;
    if (value > max_)
        value = max_;
    if (value < min_)
        value = min_;
}

std::optional<std::string> TVlCustomNumberEdit::validText(const std::u16string& text,
                                                          bool allowFloat, bool allowSigns) const {
    const TNumberReading r = ReadTypedNumber(numberPart(text), allowFloat, allowSigns);
    if (r.refusal)
        return std::nullopt;
    // An empty number stands for the minimum, even with range checking off. With a range of 1 to
    // 10, "" gives 1 and "25" gives 10.
    double value = min_;
    if (!r.empty) {
        value = r.value;
        AdjustToRange(value);
    }
    return NumberEditText(value);
}

std::optional<std::string>
TVlCustomNumberEdit::GetValidText(const std::string& text, bool allowFloat, bool allowSigns) const {
    return validText(platform::ansiToWide(text), allowFloat, allowSigns);
}

double TVlCustomNumberEdit::GetValue() {
    const std::string text = Text();
    // Reading can write here: the null text sets the value to 0, which also resets lastGood_. An
    // empty text takes this path too when nullText_ is empty, so min_ is returned for it only when
    // a null text is set.
    if (text == nullText_) {
        SetValue(0);
        return 0;
    }
    if (text.empty())
        return min_;
    const TNumberReading r = reading(TextW());
    if (r.refusal)
        return lastGood_;
    if (r.empty)
        return min_;
    double value = r.value;
    AdjustToRange(value);
    return value;
}

void TVlCustomNumberEdit::SetValue(double value) {
    // Kept as given, without clamping, and even when EditorUpdating holds back the text; the range
    // is applied when the text is read.
    lastGood_ = value;
    SetValueToText(value);
}

void TVlCustomNumberEdit::SetValueToText(double value) {
    if (!EditorUpdating())
        SetText(GetFormatedValue(value));
}

std::string TVlCustomNumberEdit::GetFormatedValue(double value) const {
    if (value == 0 && !nullText_.empty())
        return nullText_;
    // A text the number rule reads back as the same number: no exponent, nothing rounded away
    // of a number it takes.
    if (!(options_ & eoAllowFloat) && std::fabs(value) < 1e15)
        return textBefore_ + FloatToStrF(value, TFloatFormat::ffFixed, 18, 0) + textAfter_;
    // With eoAllowFloat and a precision of 2, 3.14159 becomes 3.14. Values from 1e15 up end here
    // with or without eoAllowFloat and skip the fixed format.
    if (precision_ <= 0 || std::fabs(value) >= 1e15)
        return textBefore_ + NumberEditText(value) + textAfter_;
    return textBefore_ + FloatToStrF(value, TFloatFormat::ffFixed, 18, precision_) + textAfter_;
}

// Shows the value 0 afterwards, whatever was in the edit, so a caller that wants to keep a value
// must set it after this.
void TVlCustomNumberEdit::SetNullText(const std::string& value) {
    nullText_ = value;
    SetValueToText(0);
}

void TVlCustomNumberEdit::SetPrecision(int value) {
    precision_ = value;
    // The value makes a round trip through the text, so decimals cut by a lower precision do not
    // come back: 3.14159 at 2 and then at 4 ends as 3.1400.
    SetValueToText(GetValue());
}

void TVlCustomNumberEdit::SetTextBefore(const std::string& value) {
    // The value is read with the old prefix still in place.
    const double current = GetValue();
    textBefore_ = value;
    if (!(options_ & eoAllowAll))
        SetValueToText(current);
}

void TVlCustomNumberEdit::SetTextAfter(const std::string& value) {
    const double current = GetValue();
    textAfter_ = value;
    if (!(options_ & eoAllowAll))
        SetValueToText(current);
}

void TVlCustomNumberEdit::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TVlCustomNumberEdit*>(source);
    if (!other) {
        std::string from = "nil";
        if (source)
            from = source->Object() ? source->ClassName() : "object";
        throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
    }
    // GetValue is not const, because it can rewrite the source's text when that is the null text.
    auto* from = const_cast<TVlCustomNumberEdit*>(other);
    max_ = from->max_;
    min_ = from->min_;
    SetNullText(from->nullText_);
    SetOptions(from->options_);
    SetPrecision(from->precision_);
    // Last, because SetNullText has put 0 into the text and the format depends on the options and
    // precision set above. The prefix and suffix stay those of this edit.
    SetValue(from->GetValue());
}

double TVlCustomNumberEdit::GetAsFloat() {
    return GetValue();
}

int TVlCustomNumberEdit::GetAsInteger() {
    return static_cast<int>(Trunc(GetValue()));
}

void TVlCustomNumberEdit::SetAsFloatValue(double value) {
    TVlEdit::SetAsFloatValue(value);
    SetValue(value);
}

void TVlCustomNumberEdit::SetAsIntegerValue(int value) {
    TVlEdit::SetAsIntegerValue(value);
    SetValue(value);
}

void TVlCustomNumberEdit::Normalize(bool leaving) {
    if (options_ & eoAllowAll)
        return;
    const std::u16string text = TextW();
    // The null text and an empty text read as they always do.
    if (Text() != nullText_ && !text.empty()) {
        const TNumberReading r = reading(text);
        if (r.refusal) {
            // What was typed stays, for the user to mend, and the reason is said.
            say(RefusalSaid(r), !leaving);
            return;
        }
        if (r.noted)
            say(NoteSaid(r), false);
    }
    // GetValue clamps, so in a range of 1 to 10 a typed "25" becomes 10 both in the text and in
    // lastGood_. SetText is called directly, so EditorUpdating does not hold this write back.
    const double value = GetValue();
    SetText(GetFormatedValue(value));
    lastGood_ = value;
}

// Asked before a spin: GetValue would answer a refused text with lastGood_, and the step would
// overwrite what the user typed.
bool TVlCustomNumberEdit::RefusesText() {
    if ((options_ & eoAllowAll) || Text() == nullText_)
        return false;
    const TNumberReading r = reading(TextW());
    if (!r.refusal)
        return false;
    say(RefusalSaid(r), true);
    return true;
}

void TVlCustomNumberEdit::ApplyEditing() {
    TVlEdit::ApplyEditing();
    if (!(options_ & eoAllowAll) && Text() != nullText_) {
        const TNumberReading r = reading(TextW());
        if (r.refusal) {
            say(RefusalSaid(r), true);
            // Leaves before Normalize, so the refused text stays for the user, and carries the
            // same words as the hint.
            throw EEditRefused(QString::fromStdU16String(RefusalSaid(r)).toStdString());
        }
    }
    Normalize();
}

void TVlCustomNumberEdit::Change() {
    TVlEdit::Change();
    // A refusal said goes with the text it was said of: mended, it goes; changed, it is said of
    // the text as it stands.
    if (hint_.saysRefusal())
        tellTyped(TextW(), false);
}

void TVlCustomNumberEdit::hideEvent(QHideEvent* event) {
    TVlEdit::hideEvent(event);
    // A refusal goes with its edit; a note stays its while.
    if (hint_.saysRefusal())
        hint_.hide();
}

void TVlCustomNumberEdit::BeginEditing() {
    TVlEdit::BeginEditing();
}

void TVlCustomNumberEdit::CreateWnd() {
    TVlEdit::CreateWnd();
    // A recreated window comes through here as well. A refused text is replaced by lastGood_ at
    // this point.
    SetText(GetFormatedValue(GetValue()));
}

void TVlCustomNumberEdit::KeyDown(uint16_t& key, TShiftState shift) {
    // Delete and Clear change the text without sending a character, so blocking KeyPress alone
    // would not stop them.
    if ((options_ & eoDisableTyping) && (key == VK_BACK || key == VK_CLEAR || key == VK_DELETE)) {
        key = 0;
        return;
    }
    TVlEdit::KeyDown(key, shift);
}

void TVlCustomNumberEdit::KeyPress(char16_t& key) {
    if (options_ & eoDisableTyping) {
        key = 0;
        return;
    }
    if ((options_ & eoAllowAll) || IsEditCommandChar(key) || key == 9) {
        TVlEdit::KeyPress(key);
        return;
    }
    const std::u16string text = TextW();
    // The clamps keep both positions inside the text, since substr throws on a start beyond its
    // end.
    const int selStart = std::clamp(SelStart(), 0, static_cast<int>(text.size()));
    const int selEnd = std::clamp(selStart + SelLength(), selStart, static_cast<int>(text.size()));
    const std::u16string before = text.substr(0, static_cast<size_t>(selStart));
    const std::u16string after = text.substr(static_cast<size_t>(selEnd));
    // Every key goes into the text, and the text is read whole: a key the number cannot take
    // makes the text no number, which is said, and never another number of the keys around it.
    if ((key == u'+' || key == u'-') && (options_ & eoAllowSigns)) {
        if (const auto moved = SignInFront(text, selStart, selEnd, key)) {
            SetTextW(moved->text);
            SetSelStart(moved->caret);
            // The sign is already in the new text; zeroing the key keeps it from being typed a
            // second time.
            key = 0;
            tellTyped(moved->text, false);
            return;
        }
    }
    // The base may change or zero the key, so it is looked at only afterwards. The engine has not
    // typed it yet, hence the text is put together here: "125" with the 2 selected and a 7 typed
    // is judged as "175". Control characters such as Backspace add nothing, and a digit brings up
    // no note.
    TVlEdit::KeyPress(key);
    if (key >= 0x20)
        tellTyped(before + key + after, !(key >= u'0' && key <= u'9'));
}

void TVlCustomNumberEdit::Paste() {
    if (options_ & eoDisablePaste)
        return;
    const int caret = SelStart();
    std::u16string said;
    const std::optional<std::u16string> text = PastedInto(
        TextW(), caret, SelLength(), ClipboardText().value_or(u""), said);
    if (!text) {
        say(said, false);
        return;
    }
    SetTextW(*text);
    // The caret goes back to where the paste began, not behind it.
    SetSelStart(caret);
    tellTyped(*text, true);
}

bool TVlCustomNumberEdit::RefusesDrop(const std::u16string& text) {
    if (options_ & eoDisablePaste)
        return true;
    // One digit is enough to let a drop in. With pasting disabled the drop is refused above
    // without a hint.
    if ((options_ & eoAllowAll) || HoldsDigit(text))
        return false;
    say(NumberRefusalText(NoNumberIn(text, true)).toStdU16String(), false);
    return true;
}

void TVlCustomNumberEdit::WndProc(TMessage& message) {
    if (message.Msg == WM_PASTE) {
        Paste();
        return;
    }
    TVlEdit::WndProc(message);
    if (message.Msg == WM_KILLFOCUS)
        Normalize(true);
}

// ---- TVlNumberEdit -----------------------------------------------------------------------------

TVlNumberEdit::TVlNumberEdit(TComponent* owner, QWidget* parent)
    : TVlCustomNumberEdit(owner, parent) {
    SetValue(0);
}

// ---- TVlSpinEdit -------------------------------------------------------------------------------

TVlSpinEdit::TVlSpinEdit(TComponent* owner, QWidget* parent) : TVlCustomNumberEdit(owner, parent) {
    buttons_ = new TVlSpinButtons(this, this);
    buttons_->SetEdit(this);
    buttons_->SetBounds(0, 0, GetSystemMetrics(SM_CXVSCROLL), 16);
    buttons_->OnSpin = [this](QObject* sender, TSpinButtonSet set) { DoSpin(sender, set); };
    spinButtons_ = true;
    SetPrecision(0);
    SetValue(0);
    increment_ = 1;
}

TVlSpinEdit::~TVlSpinEdit() {
    // Deleting a child takes it off its Qt parent's list, so the parent does not delete it again.
    delete buttons_;
}

void TVlSpinEdit::SetSpinButtons(bool value) {
    spinButtons_ = value;
    buttons_->setVisible(value);
    // Comes after setVisible because UpdateEditMargins looks at whether the buttons are hidden.
    UpdateEditRect();
}

double TVlSpinEdit::GetAsFloat() {
    return GetValue();
}

int TVlSpinEdit::GetAsInteger() {
    // Rounds where the base class truncates: 2.7 gives 3 here and 2 there.
    return static_cast<int>(Round(GetValue()));
}

void TVlSpinEdit::SetAsFloatValue(double value) {
    SetValue(value);
}

void TVlSpinEdit::SetAsIntegerValue(int value) {
    SetValue(value);
}

void TVlSpinEdit::UpdateEditMargins(int& left, int& right) {
    TVlCustomNumberEdit::UpdateEditMargins(left, right);
    if (buttons_ && !buttons_->isHidden())
        right += buttons_->Width();
}

void TVlSpinEdit::BeginEditing() {
    TVlCustomNumberEdit::BeginEditing();
    buttons_->Invalidate();
}

void TVlSpinEdit::UpdateButtonRect() {
    // Before the window exists there is nothing to place; CreateWnd calls this again once it does.
    if (!HandleAllocated())
        return;
    const int w = GetSystemMetrics(SM_CXVSCROLL);
    const int x = ClientWidth() - buttons_->Width();
    if (BorderStyle() == TBorderStyle::bsSingle)
        PlaceChild(buttons_, TRect(x, 1, x + w, ClientHeight()), spinButtons_);
    else
        PlaceChild(buttons_, TRect(x, 0, x + w, ClientHeight() + 1), spinButtons_);
}

void TVlSpinEdit::DoSpin(QObject*, TSpinButtonSet set) {
    if (ReadOnly() || RefusesText())
        return;
    if (!Focused() && isVisible())
        SetFocus();
    const double value = GetValue();
    if (set == sbUp) {
        // A step past the limit is dropped, not cut short: at 9 with an increment of 2 and a
        // maximum of 10 the value stays 9.
        if (CheckRange() && value + increment_ > Max())
            return;
        SetValue(value + increment_);
    } else {
        // Without signs the value stays at 0 or above: a negative text would read back
        // without its sign.
        if (!(Options() & eoAllowSigns) && value - increment_ < 0)
            return;
        if (CheckRange() && value - increment_ < Min())
            return;
        SetValue(value - increment_);
    }
    SetSelStart(GetTextLen());
    QPointer<TVlSpinEdit> alive(this);
    if (OnSpin)
        OnSpin(this, set);
    // SetValue writes the text by code, which clears Modified, but a spin is the user's edit. The
    // guard is for an OnSpin handler that destroys the edit.
    if (alive)
        SetModified(true);
}

void TVlSpinEdit::CreateWnd() {
    TVlCustomNumberEdit::CreateWnd();
    UpdateButtonRect();
    buttons_->Invalidate();
}

bool TVlSpinEdit::DoMouseWheelDown(TShiftState shift, const TPoint& mousePos) {
    QPointer<TVlSpinEdit> alive(this);
    TVlCustomNumberEdit::DoMouseWheelDown(shift, mousePos);
    if (alive && !InplaceEditor() && spinButtons_) {
        // One wheel step is a press and a release of the button. The press can run handlers, so
        // the edit is checked again before the release. An in-place editor does not spin, yet the
        // wheel still counts as handled.
        buttons_->SetPressedButtons(sbDown);
        if (alive)
            buttons_->SetPressedButtons(0);
    }
    return true;
}

bool TVlSpinEdit::DoMouseWheelUp(TShiftState shift, const TPoint& mousePos) {
    QPointer<TVlSpinEdit> alive(this);
    TVlCustomNumberEdit::DoMouseWheelUp(shift, mousePos);
    if (alive && !InplaceEditor() && spinButtons_) {
        buttons_->SetPressedButtons(sbUp);
        if (alive)
            buttons_->SetPressedButtons(0);
    }
    return true;
}

void TVlSpinEdit::MouseEnter() {
    buttons_->SetHoverButtons(sbUp | sbDown);
}

void TVlSpinEdit::MouseLeave() {
    buttons_->SetHoverButtons(0);
}

void TVlSpinEdit::WndProc(TMessage& message) {
    TVlCustomNumberEdit::WndProc(message);
    if (message.Msg == WM_KEYDOWN) {
        if (!InplaceEditor() && spinButtons_) {
            // WParam holds the key as KeyDown left it, so a handler that zeroes the arrow key also
            // stops the spin.
            if (message.WParam == VK_UP)
                buttons_->SetPressedButtons(sbUp);
            else if (message.WParam == VK_DOWN)
                buttons_->SetPressedButtons(sbDown);
        }
    } else if (message.Msg == WM_KEYUP) {
        if (!InplaceEditor())
            buttons_->SetPressedButtons(0);
    }
}

void TVlSpinEdit::Resize() {
    TVlCustomNumberEdit::Resize();
    // The buttons sit at the right edge, so their place changes with the client width.
    UpdateButtonRect();
    buttons_->Invalidate();
}

void TVlSpinEdit::WindowPosChanged() {
    TVlCustomNumberEdit::WindowPosChanged();
    update();
    buttons_->update();
}

} // namespace grid
