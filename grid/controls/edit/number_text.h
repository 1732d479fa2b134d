#pragma once
// The number edits' options, how a text reads with them, and what the edits say below
// themselves. The rule that reads a number is the class library's (classlib/format/
// number_reading.h), one for every editor of both grid libraries, the fields and the dialogs:
// every key typed goes into the text, and the text is read whole, never some other number made of
// what a filter left of it.
#include "classlib/canvas/gdi.h"
#include "classlib/format/number_reading.h"

#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace classlib {
class THintWindow;
}

namespace grid {

using TVlNumberEditOptions = uint8_t;
// No key filtering; the text is not reformatted on leaving, on ApplyEditing or when the prefix
// or suffix change.
constexpr TVlNumberEditOptions eoAllowAll = 1u << 0;
// A decimal separator may be typed; the value shows Precision decimals.
constexpr TVlNumberEditOptions eoAllowFloat = 1u << 1;
// A leading sign may be typed; the spin edit may go below 0 from 0.
constexpr TVlNumberEditOptions eoAllowSigns = 1u << 2;
constexpr TVlNumberEditOptions eoDisablePaste = 1u << 3;
constexpr TVlNumberEditOptions eoDisableTyping = 1u << 4;

// The text (no prefix or suffix) read by the rule with the options' decimals and signs.
classlib::TNumberReading ReadNumberText(std::u16string_view text, TVlNumberEditOptions options,
                                        bool typing = false);
// What a reading tells the user: its refusal, else the mark it read otherwise (`noted`); empty
// when there is nothing to tell.
std::u16string RefusalSaid(const classlib::TNumberReading& reading);
std::u16string NoteSaid(const classlib::TNumberReading& reading);

// A sign typed after the digits goes in front of them (in place of one there): the text so made
// and where the caret stays (with the digits it was at). None where it goes in as typed: at the
// start of a text without one, or over a selected one.
struct TSignInFront {
    std::u16string text;
    int caret = 0;
};
std::optional<TSignInFront> SignInFront(std::u16string_view text, int selStart, int selEnd,
                                        char16_t sign);

// A paste into a number: the text with the clipboard's text in place of the selection, as it
// stands but for the blanks and line ends around it, as typing puts it in. None, with `said` the
// reason, where the clipboard holds no number: nothing changes.
std::optional<std::u16string> PastedInto(std::u16string_view text, int selStart, int selLength,
                                         std::u16string_view clip, std::u16string& said);

// Whether `key` starts an edit of a number: every character does but where typing is off, so
// that what is typed first is read with the rest, never left out of it.
bool StartsNumberEdit(char16_t key, TVlNumberEditOptions options);

// Says below an edit what became of a key or a text: a refusal for as long as it holds (until
// the text is mended or the edit left), a note for a while.
class TNumberHint {
public:
    TNumberHint();
    ~TNumberHint();
    TNumberHint(const TNumberHint&) = delete;
    TNumberHint& operator=(const TNumberHint&) = delete;

    // `at`: the screen point of the edit's bottom left corner.
    void say(const classlib::TPoint& at, const std::u16string& text, bool lasting);
    void hide();
    // A lasting word is shown.
    bool saysRefusal() const;

private:
    classlib::THintWindow* window_ = nullptr;
    QTimer timer_;
    bool lasting_ = false;
};

} // namespace grid
