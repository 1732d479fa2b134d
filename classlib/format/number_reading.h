#pragma once
// The one rule by which a number the user types, pastes or drops is read: in the number and
// calculator edits and the cells of both grid libraries, in the fields and the data-aware controls
// of the class library, and in the program's own editors and dialogs.
//
// The locale's group separator (and a space, on every desktop) groups digits as the locale does,
// in threes or, on an Indian desktop, as "12,34,567", and never marks decimals; where the locale
// groups with a right single quote (Swiss), the keyboard's apostrophe groups as well. The other one
// of
// '.' and ',' (where it is not the group separator: a French desktop's point) is the decimal mark
// only where it cannot be grouping. Digits of other scripts ("٣", fullwidth "１２") are read as
// their digits. A text that reads two ways, or no way, is refused whole, with the reason: it is
// never read as some other number, and nothing of it is dropped to make one. A number of more
// digits before its decimal mark than a place holds is refused as too large, by what was typed.
//
// A number the program writes back into an edit is written so that the rule reads it again
// (NumberEditText): never with an exponent, never rounded to another number.
//
// Numbers in files, protocols and stored forms are not read here: they go through
// platform/numbers.h, in one form on every desktop.
#include "classlib/format/errors.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace classlib {

// The marks of numbers in the format settings in force.
struct TNumberMarks {
    char16_t decimal = u'.';
    // 0 when the locale groups with nothing; a space stands for every kind of space.
    char16_t group = 0;
    // The other one of '.' and ',' where it is neither mark; 0 when there is none.
    char16_t other = 0;
    // Digits in the group before the decimal mark, and in each group before that one.
    int groupFirst = 3;
    int groupNext = 3;
    bool isGroup(char16_t c) const;
};
TNumberMarks NumberMarks();

enum class TNumberFault {
    None,
    NoDigit,       // no digit at all ("-", ",")
    NotAPart,      // a character that is no part of a number (`mark`)
    NoSign,        // a sign where the number takes none
    SignFirst,     // a sign anywhere but in front
    WholeOnly,     // a decimal mark where the number takes whole numbers only
    TwoDecimals,   // the decimal mark more than once
    OtherMark,     // the other of '.' and ',' where it can be neither mark
    TwoWays,       // the other of '.' and ',' where it may group as well as mark decimals
    Grouping,      // a group separator where the locale does not group
    OutOfRange,    // beyond the bounds the number takes (`low`, `high`)
    TooLarge,      // more digits before the decimal mark than the place holds
    PasteNoNumber, // a paste that holds no number
    DropNoNumber   // a text dropped that holds no number
};

// Why a text is no number here; false when it is one.
struct TNumberRefusal {
    TNumberFault fault = TNumberFault::None;
    // What was typed, without the blanks around it.
    std::u16string text;
    // The character at fault (NotAPart, NoSign, SignFirst, WholeOnly, TwoDecimals, OtherMark,
    // TwoWays, Grouping).
    char16_t mark = 0;
    // The bounds (OutOfRange), as the user reads numbers.
    std::u16string low, high;
    explicit operator bool() const { return fault != TNumberFault::None; }
};

struct TNumberReading {
    // No digit and nothing else: an empty text (or blanks).
    bool empty = false;
    double value = 0;
    // The number as the class library's conversions read it: a leading '-', the digits, the
    // locale's decimal mark; no grouping, no exponent. Empty for an empty text.
    std::string number;
    // The same with a point, as files and protocols hold numbers (platform/numbers.h).
    std::string plain;
    TNumberRefusal refusal;
    // A mark read otherwise than the locale has it (a point taken as the decimal mark): said.
    bool noted = false;
    char16_t notedMark = 0;
};

// The most digits before the decimal mark that a number kept as a floating value holds exactly
// (and shows without an exponent): its 15 significant digits.
inline constexpr int kNumberDigits = 15;

// Reads a text as a number. `typing`: the text is still being typed, so a group or the digits
// after a mark may be unfinished, and a text without digits is no refusal yet. `wholeDigits`:
// the most digits before the decimal mark the place holds (0: as many as a double's range, for a
// place that keeps the digits themselves and checks its own range).
TNumberReading ReadTypedNumber(std::u16string_view text, bool allowFloat, bool allowSigns,
                               bool typing = false, int wholeDigits = kNumberDigits);

// A number as the rule reads it back, in the class library's format settings: its decimal mark,
// no grouping, no exponent, `precision` (1..15) significant digits; a number of more digits
// before the mark than that with all of them (which the rule refuses as too large, by this
// text). ANSI, or UTF-16.
std::string NumberEditText(double value, int precision = kNumberDigits);
std::u16string NumberEditTextW(double value, int precision = kNumberDigits);

// Whether a text holds a digit (of any script): a paste without one holds no number.
bool HoldsDigit(std::u16string_view text);
// The text without the blanks and line ends around it.
std::u16string WithoutBlanks(std::u16string_view text);

// A refusal of a number read as `value` beyond [low, high] (whole numbers shown without places).
TNumberRefusal NumberRangeRefusal(std::u16string_view text, double low, double high);
// The same for bounds of whole numbers, shown exactly however many digits they have.
TNumberRefusal WholeRangeRefusal(std::u16string_view text, int64_t low, int64_t high);
// A paste or a drop of `text`, which holds no digit: nothing goes in.
TNumberRefusal NoNumberIn(std::u16string_view text, bool dropped);

// The texts the rule says, by key, in English; a form translates them with hidden label
// components of these names (the program's language files), else they are the program's own.
struct TNumberText {
    const char* key;
    const char* english;
};
std::span<const TNumberText> NumberRuleTexts();
// The text of a key in the user's language: the form's translation, or empty for the own one.
using TNumberTranslation = std::function<QString(const char* key)>;

// What the user is told of a refusal, a note or a refusal in a named place ("Speed: ...").
QString NumberRefusalText(const TNumberRefusal& refusal, const TNumberTranslation& texts = {});
QString NumberNoteText(char16_t mark, const TNumberTranslation& texts = {});
QString NumberNamed(const QString& name, const QString& said,
                    const TNumberTranslation& texts = {});

// A number the user typed that a field or control refused; `what()` is the refusal in the
// program's own language, named after the field.
class ENumberRefused : public EConvertError {
public:
    ENumberRefused(TNumberRefusal refusal, const QString& name);
    const TNumberRefusal& refusal() const { return refusal_; }
    // The refusal named after `name` (the column or the label the user sees) in the language of
    // `texts`.
    QString said(const QString& name, const TNumberTranslation& texts = {}) const;

private:
    TNumberRefusal refusal_;
};

} // namespace classlib
