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
    const TNumberReading r = ReadNumberText(platform::ansiToWide(text), allowFloat, allowSigns);
    std::string s = r.refusal.empty() ? r.number : std::string();
    if (s.empty() || s == "-" || s == "+")
        s = "0";
    double value = 0;
    // What is still no number (a lone separator) reads as 0, so that reading never fails.
    if (!TryStrToFloat(s, value)) {
        s = "0";
        value = 0;
    }
    if (max_ > 0 && value > max_)
        return FloatToStr(max_);
    if (value < min_)
        return FloatToStr(min_);
    return s;
}

double TVlCalcEdit::GetValue() {
    const std::string text = Text();
    if (text.empty())
        return 0;
    double value = 0;
    // A whole number text reads as it is, so that a result written with an exponent reads back;
    // anything else is cleaned first.
    if (TryStrToFloat(text, value) && std::isfinite(value)) {
        if (max_ > 0 && value > max_)
            value = max_;
        if (value < min_)
            value = min_;
        return value;
    }
    if (!TryStrToFloat(GetValidText(text, true, true), value))
        return 0;
    return value;
}

void TVlCalcEdit::SetValue(double value) {
    SetText(FloatToStr(value));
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
    if (!formatMask_.empty())
        SetText(FormatFloat(formatMask_, result));
    else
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

void TVlCalcEdit::say(const std::u16string& text) {
    hint_.say(ClientToScreen(TPoint(0, height())), text);
}

void TVlCalcEdit::tellTyped(const std::u16string& text, bool markTyped) {
    const TNumberReading r = ReadNumberText(text, (numberOptions_ & eoAllowFloat) != 0,
                                            (numberOptions_ & eoAllowSigns) != 0, true);
    if (!r.refusal.empty())
        say(r.refusal);
    else if (markTyped && !r.note.empty())
        say(r.note);
    else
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
    // The number edit's rules: what cannot go in is left out and said; a mark goes in as typed
    // and the whole text tells how it reads.
    const auto options = static_cast<TVlNumberEditOptions>(numberOptions_ & ~eoAllowAll);
    if (const std::u16string why = NumberKeyRefusal(key, options, before, after); !why.empty()) {
        key = 0;
        say(why);
        return;
    }
    if (key == u'+' || key == u'-') {
        const std::u16string selected =
            text.substr(static_cast<size_t>(selStart), static_cast<size_t>(selEnd - selStart));
        const bool hasSign = text.find_first_of(u"+-") != std::u16string::npos;
        const bool replacesSign = selected.find_first_of(u"+-") != std::u16string::npos;
        if (!((selStart == 0 && !hasSign) || replacesSign)) {
            key = 0;
            return;
        }
    }
    newNumber_ = true;
    TVlPopupEdit::KeyPress(key);
    if (key >= 0x20)
        tellTyped(before + key + after, !(key >= u'0' && key <= u'9'));
}

void TVlCalcEdit::paste() {
    const int caret = SelStart();
    std::u16string text = TextW();
    const size_t start = std::min<size_t>(static_cast<size_t>(std::max(caret, 0)), text.size());
    text.erase(start, static_cast<size_t>(std::max(SelLength(), 0)));
    // Read as typing reads it: what typing refuses is left out and said, marks go in as they
    // stand. A piece that is a number of its own goes in cleaned and within the range.
    const auto options = static_cast<TVlNumberEditOptions>(numberOptions_ & ~eoAllowAll);
    std::u16string refused;
    std::u16string piece =
        PastedNumber(ClipboardText().value_or(u""), options,
                     text.find(NumberMarks().decimal) != std::u16string::npos, start == 0, refused);
    const bool digits = piece.find_first_of(u"0123456789") != std::u16string::npos;
    const TNumberReading alone = ReadNumberText(piece, true, true);
    if (!digits || alone.refusal.empty())
        piece = platform::ansiToWide(GetValidText(platform::wideToAnsi(piece), true, true));
    text.insert(start, piece);
    SetTextW(text);
    SetSelStart(caret);
    if (!refused.empty())
        say(refused);
    else if (digits && alone.refusal.empty() && !alone.note.empty())
        say(alone.note);
    else
        tellTyped(text, true);
}

void TVlCalcEdit::ApplyEditing() {
    TVlPopupEdit::ApplyEditing();
    const std::u16string text = TextW();
    double value = 0;
    // A number as it stands (a result with its exponent) is taken as it is.
    if (text.empty() || TryStrToFloat(Text(), value))
        return;
    const TNumberReading r = ReadNumberText(text, (numberOptions_ & eoAllowFloat) != 0,
                                            (numberOptions_ & eoAllowSigns) != 0);
    if (!r.refusal.empty())
        throw EEditRefused(QString::fromStdU16String(r.refusal).toStdString());
    if (!r.note.empty())
        say(r.note);
    // The number as typed, its grouping left out: no range is applied to what is stored.
    if (r.number.find_first_of("0123456789") != std::string::npos)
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
    // Leaving the field writes the value's shortest text; a text that is no number as it stands
    // stays for the user to mend, and the reason is said.
    const std::u16string text = TextW();
    double value = 0;
    if (!text.empty() && !TryStrToFloat(Text(), value)) {
        const TNumberReading r = ReadNumberText(text, (numberOptions_ & eoAllowFloat) != 0,
                                                (numberOptions_ & eoAllowSigns) != 0);
        if (!r.refusal.empty()) {
            say(r.refusal);
            return;
        }
    }
    SetValue(GetValue());
}

} // namespace grid
