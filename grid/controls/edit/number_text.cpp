/*
 * Turns what is typed or pasted into a number editor into a reading, a new text or a refusal, and
 * shows the reason. The free functions keep no state: they take a text with its selection or
 * options and leave it to the caller to put the result in. TNumberHint does keep state, one hint
 * window and a timer, so a later word takes the place of the earlier one.
 */
#include "grid/controls/edit/number_text.h"

#include "classlib/controls/popup.h"

#include <algorithm>

namespace grid {

using namespace classlib;

TNumberReading ReadNumberText(std::u16string_view text, TVlNumberEditOptions options,
                              bool typing) {
    return ReadTypedNumber(text, (options & eoAllowFloat) != 0, (options & eoAllowSigns) != 0,
                           typing);
}

std::u16string RefusalSaid(const TNumberReading& reading) {
    return NumberRefusalText(reading.refusal).toStdU16String();
}

std::u16string NoteSaid(const TNumberReading& reading) {
    return reading.noted ? NumberNoteText(reading.notedMark).toStdU16String() : std::u16string();
}

std::optional<TSignInFront> SignInFront(std::u16string_view text, int selStart, int selEnd,
                                        char16_t sign) {
    const size_t from = static_cast<size_t>(selStart);
    const bool hasSign = text.find_first_of(u"+-") != std::u16string_view::npos;
    const bool replacesSign = text.substr(from, static_cast<size_t>(selEnd - selStart))
                                  .find_first_of(u"+-") != std::u16string_view::npos;
    if ((selStart == 0 && !hasSign) || replacesSign)
        return std::nullopt;
    const size_t digitsFrom = text.find_first_not_of(u"+-");
    // True only when the text opens with a sign, so index 0 is the one to overwrite: "+125" with
    // the caret at 4 and "-" typed gives "-125", caret still 4. "125" with the caret at 3 gets the
    // sign inserted and the caret moves to 4.
    const bool hadSign = hasSign && text.find_first_of(u"+-") < digitsFrom;
    TSignInFront out{std::u16string(text), selStart + (hadSign ? 0 : 1)};
    if (hadSign)
        out.text[0] = sign;
    else
        out.text.insert(out.text.begin(), sign);
    return out;
}

std::optional<std::u16string> PastedInto(std::u16string_view text, int selStart, int selLength,
                                         std::u16string_view clip, std::u16string& said) {
    if (!HoldsDigit(clip)) {
        TNumberRefusal none;
        none.fault = TNumberFault::PasteNoNumber;
        none.text = WithoutBlanks(clip);
        said = NumberRefusalText(none).toStdU16String();
        return std::nullopt;
    }
    std::u16string out(text);
    // A start outside the text is pulled to its nearer end, so erase and insert cannot throw;
    // erase itself stops at the end when the length runs over.
    const size_t start = std::min<size_t>(static_cast<size_t>(std::max(selStart, 0)), out.size());
    out.erase(start, static_cast<size_t>(std::max(selLength, 0)));
    out.insert(start, WithoutBlanks(clip));
    return out;
}

bool StartsNumberEdit(char16_t key, TVlNumberEditOptions options) {
    return key >= 0x20 && !(options & eoDisableTyping);
}

// ---- TNumberHint --------------------------------------------------------------------------------

TNumberHint::TNumberHint() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { hide(); });
}

TNumberHint::~TNumberHint() {
    delete window_;
}

void TNumberHint::say(const TPoint& at, const std::u16string& text, bool lasting) {
    // Created for the first word and then reused; it has no owner, so the destructor deletes it.
    if (!window_) {
        window_ = HintWindowClass().Create(nullptr);
        window_->SetColor(ApplicationHints().HintColor);
    }
    const TRect size = window_->CalcHintRect(320, text);
    window_->ActivateHint(TRect(at.X, at.Y, at.X + size.Width(), at.Y + size.Height()), text);
    lasting_ = lasting;
    // The timer of an earlier note may still be running and would hide this refusal.
    if (lasting)
        timer_.stop();
    else
        timer_.start(std::max(1000, ApplicationHints().HintHidePause));
}

void TNumberHint::hide() {
    timer_.stop();
    lasting_ = false;
    if (window_ && window_->isVisible())
        window_->hide();
}

bool TNumberHint::saysRefusal() const {
    return lasting_ && window_ && window_->isVisible();
}

} // namespace grid
