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
    if (!window_) {
        window_ = HintWindowClass().Create(nullptr);
        window_->SetColor(ApplicationHints().HintColor);
    }
    const TRect size = window_->CalcHintRect(320, text);
    window_->ActivateHint(TRect(at.X, at.Y, at.X + size.Width(), at.Y + size.Height()), text);
    lasting_ = lasting;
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
