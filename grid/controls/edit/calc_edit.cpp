#include "grid/controls/edit/calc_edit.h"

#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "grid/controls/edit/clipboard.h"
#include "grid/controls/popup/calc_popup.h"
#include "platform/text_codec.h"

#include <QPointer>
#include <cmath>

namespace grid {

using namespace classlib;

namespace {

char separator() {
    return FormatSettings().DecimalSeparator;
}

} // namespace

TVlCalcEdit::TVlCalcEdit(TComponent* owner, QWidget* parent) : TVlPopupEdit(owner, parent) {
    SetValue(0);
}

TVlCalcEdit::~TVlCalcEdit() = default;

TVlPopupControl* TVlCalcEdit::NewPopupControl() {
    return new TVlCalcPopup(this);
}

std::string TVlCalcEdit::GetValidText(const std::string& text, bool allowFloat,
                                      bool allowSigns) const {
    const TNumberReading r = ReadTypedNumber(platform::ansiToWide(text), allowFloat, allowSigns);
    // What is no number reads as 0, so that reading never fails.
    std::string s = r.refusal || r.empty ? std::string("0") : r.number;
    const double value = r.refusal || r.empty ? 0 : r.value;
    if (max_ > 0 && value > max_)
        return NumberEditText(max_);
    if (value < min_)
        return NumberEditText(min_);
    return s;
}

double TVlCalcEdit::GetValue() {
    const std::string text = Text();
    if (text.empty())
        return 0;
    double value = 0;
    // A result the calculator wrote reads as it stands (with its exponent); what the user typed
    // is read by the number rule, and a text that is no number reads as the last value set.
    if (!ownResult(value)) {
        const TNumberReading r = ReadTypedNumber(TextW(), true, true);
        if (r.refusal)
            return lastSet_;
        value = r.empty ? 0 : r.value;
    }
    if (max_ > 0 && value > max_)
        value = max_;
    if (value < min_)
        value = min_;
    return value;
}

bool TVlCalcEdit::ownResult(double& value) const {
    return !ownText_.empty() && Text() == ownText_ && TryStrToFloat(ownText_, value) &&
           std::isfinite(value);
}

void TVlCalcEdit::SetValue(double value) {
    lastSet_ = value;
    // As the number rule reads it back: no exponent, whatever the result.
    SetText(NumberEditText(value));
    ownText_ = Text();
}

void TVlCalcEdit::SetOptions(TVlNumberEditOptions value) {
    numberOptions_ = value;
    SetValue(GetValue());
}

void TVlCalcEdit::MoveCursor() {
    SetSelStart(GetTextLen());
}

bool TVlCalcEdit::show(double result) {
    if (!std::isfinite(result))
        return false;
    SetValue(result);
    return true;
}

void TVlCalcEdit::AddNumber(int digit) {
    std::string text = newNumber_ ? std::string() : Text();
    text += static_cast<char>('0' + digit % 10);
    SetText(text);
    MoveCursor();
    newNumber_ = false;
}

void TVlCalcEdit::AddDot() {
    // A number has one decimal mark: a second press of the key adds nothing.
    if (Text().find(separator()) == std::string::npos)
        SetText(Text() + separator());
    MoveCursor();
}

void TVlCalcEdit::Backspace() {
    std::u16string text = TextW();
    if (!text.empty())
        text.pop_back();
    if (text.empty()) {
        text = u"0";
        newNumber_ = true;
    }
    SetTextW(text);
    MoveCursor();
}

void TVlCalcEdit::Erase() {
    SetValue(0);
    newNumber_ = true;
    MoveCursor();
}

void TVlCalcEdit::ClearValue() {
    SetValue(0);
    operand_ = 0;
    afterEqual_ = false;
    newNumber_ = true;
    MoveCursor();
}

void TVlCalcEdit::operation(TCalcOperation op) {
    CalculateValue();
    operand_ = GetValue();
    operation_ = op;
    newNumber_ = true;
    afterEqual_ = false;
}

void TVlCalcEdit::Divide() {
    operation(TCalcOperation::coDivide);
}

void TVlCalcEdit::Multiply() {
    operation(TCalcOperation::coMultiply);
}

void TVlCalcEdit::Minus() {
    operation(TCalcOperation::coSubtract);
}

void TVlCalcEdit::Plus() {
    operation(TCalcOperation::coAdd);
}

void TVlCalcEdit::CalculateValue() {
    // After "=" the pending operation has been applied: a new chain starts from the result (or
    // a number typed since), while "=" alone repeats it.
    if (operand_ != 0 && !afterEqual_)
        Equal();
}

void TVlCalcEdit::Equal() {
    const double value = GetValue();
    double result = value;
    switch (operation_) {
    case TCalcOperation::coDivide:
        // A division by zero changes nothing: no infinite value reaches the text.
        if (value == 0)
            return;
        result = operand_ / value;
        break;
    case TCalcOperation::coMultiply:
        result = value * operand_;
        break;
    case TCalcOperation::coSubtract:
        result = operand_ - value;
        break;
    case TCalcOperation::coAdd:
        result = value + operand_;
        break;
    case TCalcOperation::coNone:
        break;
    }
    if (!std::isfinite(result))
        return;
    if (!formatMask_.empty()) {
        SetText(FormatFloat(formatMask_, result));
        ownText_ = Text();
        lastSet_ = result;
    } else
        SetValue(result);
    MoveCursor();
    newNumber_ = true;
    afterEqual_ = true;
    if (DroppedDown() && autoClose_)
        SetDroppedDown(false);
}

void TVlCalcEdit::Memory() {
    memory_ = GetValue();
}

void TVlCalcEdit::ClearMemory() {
    memory_ = 0;
}

void TVlCalcEdit::RestoreMemory() {
    if (memory_ > 0) {
        SetValue(memory_);
        MoveCursor();
    }
}

void TVlCalcEdit::Ratio() {
    CalculateValue();
    const double value = GetValue();
    if (value == 0)
        return;
    if (show(1 / value))
        MoveCursor();
}

void TVlCalcEdit::Sqrt() {
    CalculateValue();
    const double value = GetValue();
    if (value < 0)
        return;
    if (show(std::sqrt(value)))
        MoveCursor();
}

void TVlCalcEdit::Sign() {
    std::u16string text = TextW();
    if (!text.empty() && text[0] == u'-')
        text.erase(0, 1);
    else
        text.insert(0, 1, u'-');
    SetTextW(text);
    operand_ = GetValue();
}

void TVlCalcEdit::Percent() {
    const double value = GetValue();
    const double result =
        operation_ != TCalcOperation::coNone ? operand_ * value / 100 : value / 100;
    if (!show(result))
        return;
    MoveCursor();
    newNumber_ = true;
}

void TVlCalcEdit::BeforeDrop(TPoint& point) {
    TVlPopupEdit::BeforeDrop(point);
    operand_ = 0;
    afterEqual_ = false;
    if (TVlPopupControl* keypad = PopupControl()) {
        keypad->SetFont(Font());
        keypad->SetBounds(keypad->Left(), keypad->Top(), 199, 139);
    }
}

void TVlCalcEdit::KeyDown(uint16_t& key, TShiftState shift) {
    if ((numberOptions_ & eoDisableTyping) &&
        (key == VK_BACK || key == VK_CLEAR || key == VK_DELETE)) {
        key = 0;
        return;
    }
    TVlPopupEdit::KeyDown(key, shift);
}

void TVlCalcEdit::say(const std::u16string& text, bool lasting) {
    hint_.say(ClientToScreen(TPoint(0, height())), text, lasting);
}

void TVlCalcEdit::tellTyped(const std::u16string& text, bool markTyped) {
    const TNumberReading r = ReadNumberText(text, numberOptions_, true);
    if (r.refusal)
        say(RefusalSaid(r), true);
    else if (markTyped && r.noted)
        say(NoteSaid(r), false);
    else
        hint_.hide();
}

void TVlCalcEdit::Change() {
    TVlPopupEdit::Change();
    // A refusal said goes with the text it was said of.
    if (hint_.saysRefusal())
        tellTyped(TextW(), false);
}

void TVlCalcEdit::hideEvent(QHideEvent* event) {
    TVlPopupEdit::hideEvent(event);
    // A refusal goes with its edit; a note stays its while.
    if (hint_.saysRefusal())
        hint_.hide();
}

void TVlCalcEdit::KeyPress(char16_t& key) {
    if (numberOptions_ & eoDisableTyping) {
        key = 0;
        return;
    }
    if (IsEditCommandChar(key) || key == 9) {
        TVlPopupEdit::KeyPress(key);
        return;
    }
    // Enter and Escape act through their key-down handling only: Escape typed here leaves the
    // keypad open.
    if (key < 0x20 && key != 8) {
        key = 0;
        return;
    }
    const std::u16string text = TextW();
    const int selStart = std::clamp(SelStart(), 0, static_cast<int>(text.size()));
    const int selEnd = std::clamp(selStart + SelLength(), selStart, static_cast<int>(text.size()));
    const std::u16string before = text.substr(0, static_cast<size_t>(selStart));
    const std::u16string after = text.substr(static_cast<size_t>(selEnd));
    newNumber_ = true;
    // The number edit's rules: every key goes into the text and the whole text is read; a sign
    // typed after the digits goes in front of them.
    if ((key == u'+' || key == u'-') && (numberOptions_ & eoAllowSigns)) {
        if (const auto moved = SignInFront(text, selStart, selEnd, key)) {
            SetTextW(moved->text);
            SetSelStart(moved->caret);
            key = 0;
            tellTyped(moved->text, false);
            return;
        }
    }
    TVlPopupEdit::KeyPress(key);
    if (key >= 0x20)
        tellTyped(before + key + after, !(key >= u'0' && key <= u'9'));
}

void TVlCalcEdit::paste() {
    const int caret = SelStart();
    std::u16string said;
    const std::optional<std::u16string> text = PastedInto(
        TextW(), caret, SelLength(), ClipboardText().value_or(u""), said);
    if (!text) {
        say(said, false);
        return;
    }
    SetTextW(*text);
    SetSelStart(caret);
    tellTyped(*text, true);
}

bool TVlCalcEdit::RefusesDrop(const std::u16string& text) {
    if (HoldsDigit(text))
        return false;
    say(NumberRefusalText(NoNumberIn(text, true)).toStdU16String(), false);
    return true;
}

void TVlCalcEdit::ApplyEditing() {
    TVlPopupEdit::ApplyEditing();
    const std::u16string text = TextW();
    double value = 0;
    // A result of the calculator (perhaps with its exponent) is taken as it stands.
    if (text.empty() || ownResult(value))
        return;
    const TNumberReading r = ReadNumberText(text, numberOptions_);
    if (r.refusal) {
        say(RefusalSaid(r), true);
        throw EEditRefused(QString::fromStdU16String(RefusalSaid(r)).toStdString());
    }
    if (r.noted)
        say(NoteSaid(r), false);
    // The number as typed, its grouping left out: no range is applied to what is stored.
    if (!r.empty)
        SetText(r.number);
}

void TVlCalcEdit::WndProc(TMessage& message) {
    if (message.Msg == WM_PASTE) {
        paste();
        return;
    }
    TVlPopupEdit::WndProc(message);
    if (message.Msg != WM_KILLFOCUS)
        return;
    // Leaving the field writes the number typed in its shortest text, which the rule reads back
    // (no range applied: the number stays the one typed); a text that is no number as it stands
    // stays for the user to mend, and the reason is said.
    const std::u16string text = TextW();
    double value = 0;
    if (text.empty() || ownResult(value))
        return;
    const TNumberReading r = ReadNumberText(text, numberOptions_);
    if (r.refusal) {
        say(RefusalSaid(r), false);
        return;
    }
    if (r.empty)
        return;
    lastSet_ = r.value;
    if (const std::string shortest = NumberEditText(r.value); shortest != Text())
        SetText(shortest);
}

} // namespace grid
