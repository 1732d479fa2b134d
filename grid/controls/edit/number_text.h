#pragma once
// How a number typed or pasted into an edit reads on this desktop. The locale's group separator
// groups thousands, in threes, and is dropped; it never marks decimals. The other one of '.' and
// ',' (where it is not the group separator: a French or Russian desktop's point) is taken as the
// decimal mark only where it cannot be grouping. A text that reads two ways, or no way, is no
// number until the user mends it: it is refused, never read as some other number. Typing and
// pasting put the same characters into the text; the text is read whole.
#include "classlib/canvas/gdi.h"

#include <QTimer>
#include <cstdint>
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

// The marks of numbers in the format settings in force.
struct TNumberMarks {
    char16_t decimal = u'.';
    // 0 when the locale groups with nothing; a space stands for every kind of space.
    char16_t group = 0;
    // The other one of '.' and ',' where it is neither mark; 0 when there is none.
    char16_t other = 0;
    bool isGroup(char16_t c) const;
};
TNumberMarks NumberMarks();

struct TNumberReading {
    // The number for TryStrToFloat: a leading sign, the digits, the locale's decimal mark; empty
    // for a text without digits (it stands for Min).
    std::string number;
    // Why the text is no number as it stands; empty when it reads.
    std::u16string refusal;
    // A mark read otherwise than the locale has it (a point taken as the decimal mark): said.
    std::u16string note;
};

// Reads the number alone (no prefix or suffix). Characters that belong to no number are dropped,
// a sign where it may stand (allowSigns, first), the first decimal mark (allowFloat). `typing`:
// the text is still being typed, so a group or the digits after a mark may be unfinished.
TNumberReading ReadNumberText(std::u16string_view text, bool allowFloat, bool allowSigns,
                              bool typing = false);

// Why `key` typed where `before` ends and `after` begins (the selection left out) cannot go into
// a number with these options, in the user's language; empty when it goes in. A mark goes in
// wherever it stands, so that keys typed ahead of a refusal never make another number of what
// was typed; only a second decimal mark, a mark where no decimals are taken, a sign where none
// is taken and what is no part of a number are refused.
std::u16string NumberKeyRefusal(char16_t key, TVlNumberEditOptions options,
                                std::u16string_view before = {}, std::u16string_view after = {});

// What of a pasted text goes into a number, by the rules of typing: the characters typing puts in
// (the options' marks and signs; marks as they stand, read with the whole text), a sign only at
// the start of the number (`atStart`), a decimal mark only where the number has none
// (`hasDecimal`: the text it goes into). `refused`: the first of what was left out and why.
std::u16string PastedNumber(std::u16string_view pasted, TVlNumberEditOptions options,
                            bool hasDecimal, bool atStart, std::u16string& refused);

// Says below an edit, for a while, what became of a key or a text (what was refused, how a mark
// was read); a later word takes its place for its whole while.
class TNumberHint {
public:
    TNumberHint();
    ~TNumberHint();
    TNumberHint(const TNumberHint&) = delete;
    TNumberHint& operator=(const TNumberHint&) = delete;

    // `at`: the screen point of the edit's bottom left corner.
    void say(const classlib::TPoint& at, const std::u16string& text);
    void hide();

private:
    classlib::THintWindow* window_ = nullptr;
    QTimer timer_;
};

} // namespace grid
