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
    const char sep = separator();
    std::string s = text;
    bool separatorMet = false;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        bool keep = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '\b' || c == sep;
        if (keep && c == sep) {
            keep = allowFloat && !separatorMet;
            separatorMet = true;
        } else if (keep && (c == '+' || c == '-')) {
            keep = allowSigns && i == 0;
        }
        if (keep)
            ++i;
        else
            s.erase(i, 1);
    }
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

void TVlCalcEdit::KeyPress(char16_t& key) {
    if (numberOptions_ & eoDisableTyping) {
        key = 0;
        return;
    }
    if (IsEditCommandChar(key) || key == 9) {
        TVlPopupEdit::KeyPress(key);
        return;
    }
    const char16_t sep = static_cast<unsigned char>(separator());
    const bool digit = key >= u'0' && key <= u'9';
    if (!(digit || key == 8 || key == u'+' || key == u'-' || key == sep)) {
        key = 0;
        return;
    }
    const std::u16string text = TextW();
    const int selStart = SelStart();
    const int selEnd = selStart + SelLength();
    auto inSelection = [&](size_t i) {
        return static_cast<int>(i) >= selStart && static_cast<int>(i) < selEnd;
    };
    if (key == sep && !digit) {
        if (!(numberOptions_ & eoAllowFloat)) {
            key = 0;
            return;
        }
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == sep && !inSelection(i)) {
                key = 0;
                return;
            }
    }
    if (key == u'+' || key == u'-') {
        bool replacesSign = false;
        bool hasSign = false;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == u'+' || text[i] == u'-') {
                hasSign = true;
                replacesSign = replacesSign || inSelection(i);
            }
        if (!(numberOptions_ & eoAllowSigns) || !((selStart == 0 && !hasSign) || replacesSign)) {
            key = 0;
            return;
        }
    }
    newNumber_ = true;
    TVlPopupEdit::KeyPress(key);
}

void TVlCalcEdit::paste() {
    const int caret = SelStart();
    const std::string clip = platform::wideToAnsi(ClipboardText().value_or(u""));
    std::string text = Text();
    const size_t start = std::min<size_t>(static_cast<size_t>(caret), text.size());
    text.erase(start, static_cast<size_t>(SelLength()));
    const bool allowFloat =
        (numberOptions_ & eoAllowFloat) && text.find(separator()) == std::string::npos;
    const bool allowSigns = (numberOptions_ & eoAllowSigns) && caret == 0;
    text.insert(start, GetValidText(clip, allowFloat, allowSigns));
    SetText(text);
    SetSelStart(caret);
}

void TVlCalcEdit::WndProc(TMessage& message) {
    if (message.Msg == WM_PASTE) {
        paste();
        return;
    }
    TVlPopupEdit::WndProc(message);
    if (message.Msg == WM_KILLFOCUS)
        SetValue(GetValue());
}

} // namespace grid
