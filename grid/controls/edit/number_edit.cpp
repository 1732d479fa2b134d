#include "grid/controls/edit/number_edit.h"

#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "grid/controls/edit/clipboard.h"
#include "platform/text_codec.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace grid {

using namespace classlib;

namespace {

char decimalSeparator() {
    return FormatSettings().DecimalSeparator;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

QString tr(const char* text) {
    return QCoreApplication::translate("NumberEdit", text);
}

} // namespace

char16_t LocaleDecimalMark(char16_t key) {
    const char16_t mark = static_cast<unsigned char>(decimalSeparator());
    if ((key == u'.' || key == u',') && (mark == u'.' || mark == u','))
        return mark;
    return key;
}

std::u16string NumberKeyRefusal(char16_t key, TVlNumberEditOptions options, bool hasMark) {
    if ((key >= u'0' && key <= u'9') || key < 0x20 || (options & eoAllowAll))
        return {};
    const QString shown = QString(QChar(key));
    QString why;
    if (key == u'+' || key == u'-') {
        if (options & eoAllowSigns)
            return {};
        why = tr("This number takes no sign: \u201c%1\u201d is left out.");
    } else if (LocaleDecimalMark(key) == static_cast<unsigned char>(decimalSeparator())) {
        if (!(options & eoAllowFloat))
            why = tr("This number takes whole numbers only: \u201c%1\u201d is left out.");
        else if (hasMark)
            why = tr("The number has its decimal mark already: \u201c%1\u201d is left out.");
        else
            return {};
    } else {
        why = tr("Only digits go into this number: \u201c%1\u201d is left out.");
    }
    return why.arg(shown).toStdU16String();
}

// ---- TVlCustomNumberEdit -----------------------------------------------------------------------

TVlCustomNumberEdit::TVlCustomNumberEdit(TComponent* owner, QWidget* parent)
    : TVlEdit(owner, parent) {
    refusalTimer_.setSingleShot(true);
    connect(&refusalTimer_, &QTimer::timeout, this, [this] { hideRefusal(); });
}

TVlCustomNumberEdit::~TVlCustomNumberEdit() {
    delete refusal_;
}

void TVlCustomNumberEdit::sayRefused(const std::u16string& why) {
    if (!refusal_) {
        refusal_ = HintWindowClass().Create(nullptr);
        refusal_->SetColor(ApplicationHints().HintColor);
    }
    const TRect size = refusal_->CalcHintRect(320, why);
    const TPoint at = ClientToScreen(TPoint(0, height()));
    refusal_->ActivateHint(TRect(at.X, at.Y, at.X + size.Width(), at.Y + size.Height()), why);
    refusalTimer_.start(std::max(1000, ApplicationHints().HintHidePause));
}

void TVlCustomNumberEdit::hideRefusal() {
    if (refusal_ && refusal_->isVisible())
        refusal_->hide();
}

void TVlCustomNumberEdit::AdjustToRange(double& value) const {
    if (!CheckRange())
        return;
    if (value > max_)
        value = max_;
    if (value < min_)
        value = min_;
}

std::optional<std::string>
TVlCustomNumberEdit::GetValidText(const std::string& text, bool allowFloat, bool allowSigns) const {
    const char separator = decimalSeparator();
    std::string s = text;
    bool separatorMet = false;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        bool keep = isDigit(c) || c == '+' || c == '-' || c == '\b' || c == separator;
        if (keep && c == separator) {
            keep = allowFloat && !separatorMet;
            separatorMet = true;
        } else if (keep && (c == '+' || c == '-')) {
            keep = allowSigns && i == 0;
        }
        if (keep)
            ++i;
        else
            s.erase(i, 1); // the character that moves into its place is looked at next
    }
    if (s == "-" || s == "+")
        s = "0";
    double value = min_;
    if (!s.empty()) {
        // A lone decimal separator (or one with only signs) is no number.
        if (!TryStrToFloat(s, value))
            return std::nullopt;
        AdjustToRange(value);
    }
    return FloatToStr(value);
}

double TVlCustomNumberEdit::GetValue() {
    const std::string text = Text();
    if (text == nullText_) {
        SetValue(0);
        return 0;
    }
    if (text.empty())
        return min_;
    const auto cleaned =
        GetValidText(text, (options_ & eoAllowFloat) != 0, (options_ & eoAllowSigns) != 0);
    double value = 0;
    if (!cleaned || !TryStrToFloat(*cleaned, value))
        return lastGood_;
    AdjustToRange(value);
    lastGood_ = value;
    return value;
}

void TVlCustomNumberEdit::SetValue(double value) {
    SetValueToText(value);
}

void TVlCustomNumberEdit::SetValueToText(double value) {
    if (!EditorUpdating())
        SetText(GetFormatedValue(value));
}

std::string TVlCustomNumberEdit::GetFormatedValue(double value) const {
    if (value == 0 && !nullText_.empty())
        return nullText_;
    if (!(options_ & eoAllowFloat))
        return textBefore_ + FloatToStrF(value, TFloatFormat::ffFixed, 18, 0) + textAfter_;
    if (precision_ <= 0)
        return textBefore_ + FloatToStr(value) + textAfter_;
    return textBefore_ + FloatToStrF(value, TFloatFormat::ffFixed, 18, precision_) + textAfter_;
}

void TVlCustomNumberEdit::SetNullText(const std::string& value) {
    nullText_ = value;
    SetValueToText(0);
}

void TVlCustomNumberEdit::SetPrecision(int value) {
    precision_ = value;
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
    auto* from = const_cast<TVlCustomNumberEdit*>(other);
    max_ = from->max_;
    min_ = from->min_;
    SetNullText(from->nullText_);
    SetOptions(from->options_);
    SetPrecision(from->precision_);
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

void TVlCustomNumberEdit::Normalize() {
    if (!(options_ & eoAllowAll))
        SetText(GetFormatedValue(GetValue()));
}

void TVlCustomNumberEdit::ApplyEditing() {
    TVlEdit::ApplyEditing();
    Normalize();
}

void TVlCustomNumberEdit::BeginEditing() {
    TVlEdit::BeginEditing();
}

void TVlCustomNumberEdit::CreateWnd() {
    TVlEdit::CreateWnd();
    SetText(GetFormatedValue(GetValue()));
}

void TVlCustomNumberEdit::KeyDown(uint16_t& key, TShiftState shift) {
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
    if (options_ & eoAllowAll) {
        TVlEdit::KeyPress(key);
        return;
    }
    if (IsEditCommandChar(key) || key == 9) {
        TVlEdit::KeyPress(key);
        return;
    }
    const char16_t separator = static_cast<unsigned char>(decimalSeparator());
    // The other locale's decimal mark (a key pad's, or a habit's) is taken as this one's.
    key = LocaleDecimalMark(key);
    const std::u16string text = TextW();
    const int selStart = SelStart();
    const int selEnd = selStart + SelLength();
    bool hasMark = false;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == separator &&
            !(static_cast<int>(i) >= selStart && static_cast<int>(i) < selEnd))
            hasMark = true;
    // What cannot go into the number is left out, and the user is told why.
    if (const std::u16string why = NumberKeyRefusal(key, options_, hasMark); !why.empty()) {
        key = 0;
        sayRefused(why);
        return;
    }
    hideRefusal();
    if (key == u'+' || key == u'-') {
        const bool hasSign = text.find_first_of(u"+-") != std::u16string::npos;
        const std::u16string selected =
            text.substr(std::min<size_t>(selStart, text.size()),
                        static_cast<size_t>(std::max(selEnd - selStart, 0)));
        const bool replacesSign = selected.find_first_of(u"+-") != std::u16string::npos;
        if (!((selStart == 0 && !hasSign) || replacesSign)) {
            // Typed after the digits: the sign goes in front of them (in place of one there),
            // the caret staying with the digits it was at.
            const size_t digitsFrom = text.find_first_not_of(u"+-");
            const bool hadSign = hasSign && text.find_first_of(u"+-") < digitsFrom;
            std::u16string signed_ = text;
            if (hadSign)
                signed_[0] = key;
            else
                signed_.insert(signed_.begin(), key);
            SetTextW(signed_);
            SetSelStart(selStart + (hadSign ? 0 : 1));
            key = 0;
            return;
        }
    }
    TVlEdit::KeyPress(key);
}

void TVlCustomNumberEdit::Paste() {
    if (options_ & eoDisablePaste)
        return;
    const int caret = SelStart();
    const std::string clip = platform::wideToAnsi(ClipboardText().value_or(u""));
    std::string text = Text();
    const int selLength = SelLength();
    const size_t start = std::min<size_t>(caret, text.size());
    text.erase(start, static_cast<size_t>(selLength));
    const bool allowFloat =
        (options_ & eoAllowFloat) && text.find(decimalSeparator()) == std::string::npos;
    const bool allowSigns = (options_ & eoAllowSigns) && caret == 0;
    // Clipboard text that cleans to no number pastes as the empty text does: Min.
    const std::string valid = GetValidText(clip, allowFloat, allowSigns).value_or(FloatToStr(min_));
    text.insert(start, valid);
    SetText(text);
    SetSelStart(caret);
}

void TVlCustomNumberEdit::WndProc(TMessage& message) {
    if (message.Msg == WM_PASTE) {
        Paste();
        return;
    }
    TVlEdit::WndProc(message);
    if (message.Msg == WM_KILLFOCUS)
        Normalize();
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
    delete buttons_;
}

void TVlSpinEdit::SetSpinButtons(bool value) {
    spinButtons_ = value;
    buttons_->setVisible(value);
    UpdateEditRect();
}

double TVlSpinEdit::GetAsFloat() {
    return GetValue();
}

int TVlSpinEdit::GetAsInteger() {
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
    if (ReadOnly())
        return;
    if (!Focused() && isVisible())
        SetFocus();
    const double value = GetValue();
    if (set == sbUp) {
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
    UpdateButtonRect();
    buttons_->Invalidate();
}

void TVlSpinEdit::WindowPosChanged() {
    TVlCustomNumberEdit::WindowPosChanged();
    update();
    buttons_->update();
}

} // namespace grid
