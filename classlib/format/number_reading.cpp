/*
 * Reads a typed number by the desktop's own marks and phrases the reason when it refuses one.
 * ReadTypedNumber takes the marks from NumberMarks, folds and sorts the characters into items,
 * settles which one is the decimal point, checks the grouping, and only then converts the bare
 * digits. A failed check ends the reading with a TNumberRefusal, which NumberRefusalText later
 * turns into a sentence through the key table. NumberEditText goes the other way and writes a
 * value without grouping or exponent. The marks come from FormatSettings() afresh on each call, so
 * reading, writing and wording follow the settings in force at that moment.
 */
#include "classlib/format/number_reading.h"

#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "platform/text_codec.h"

#include <QChar>
#include <QCoreApplication>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace classlib {

namespace {

// The macro only marks the English for extraction; the lookup happens in textOf, whose context
// "NumberRule" must stay the same as here. The keys are matched as strings by the callers below,
// and the placeholder numbers are tied to the argument order in NumberRefusalText, so a changed
// key or number has to change there too.
constexpr TNumberText kTexts[] = {
    {"NumberNoDigit",
     QT_TRANSLATE_NOOP("NumberRule", "\u201c%1\u201d is no number: it holds no digit.")},
    {"NumberNotAPart",
     QT_TRANSLATE_NOOP("NumberRule",
                       "\u201c%1\u201d is no number: \u201c%2\u201d is no part of one.")},
    {"NumberNoSign",
     QT_TRANSLATE_NOOP("NumberRule",
                       "\u201c%1\u201d is no number here: this number takes no sign.")},
    {"NumberSignFirst", QT_TRANSLATE_NOOP("NumberRule", "\u201c%1\u201d is no number: a sign goes "
                                                        "only in front of the digits.")},
    {"NumberWholeOnly",
     QT_TRANSLATE_NOOP("NumberRule", "\u201c%1\u201d is no number here: this number takes whole "
                                     "numbers only, and \u201c%2\u201d is the decimal mark.")},
    {"NumberTwoDecimals",
     QT_TRANSLATE_NOOP("NumberRule", "\u201c%1\u201d is no number: it holds "
                                     "the decimal mark \u201c%2\u201d twice.")},
    {"NumberOtherMark",
     QT_TRANSLATE_NOOP("NumberRule", "\u201c%1\u201d is no number here: \u201c%2\u201d is neither "
                                     "the decimal mark \u201c%3\u201d nor a thousands separator.")},
    {"NumberTwoWays",
     QT_TRANSLATE_NOOP("NumberRule",
                       "\u201c%1\u201d can be read two ways: \u201c%2\u201d may group thousands, "
                       "and the decimal mark here is \u201c%3\u201d. Type \u201c%3\u201d for "
                       "decimals, or leave \u201c%2\u201d out.")},
    {"NumberGrouping",
     QT_TRANSLATE_NOOP("NumberRule", "\u201c%1\u201d is no number here: \u201c%2\u201d groups the "
                                     "digits as in \u201c%4\u201d, before the decimal mark "
                                     "\u201c%3\u201d.")},
    {"NumberOutOfRange", QT_TRANSLATE_NOOP("NumberRule", "\u201c%1\u201d is out of range: this "
                                                         "number goes from %2 to %3.")},
    {"NumberTooLarge", QT_TRANSLATE_NOOP("NumberRule", "\u201c%1\u201d is too large a number.")},
    {"NumberPasteNoNumber", QT_TRANSLATE_NOOP("NumberRule", "The clipboard holds no number: "
                                                            "\u201c%1\u201d. Nothing was pasted.")},
    {"NumberDropNoNumber", QT_TRANSLATE_NOOP("NumberRule", "The text dropped holds no number: "
                                                           "\u201c%1\u201d. Nothing was dropped.")},
    {"NumberNote",
     QT_TRANSLATE_NOOP("NumberRule", "\u201c%1\u201d is read as the decimal mark \u201c%2\u201d.")},
    {"NumberNamed", QT_TRANSLATE_NOOP("NumberRule", "%1: %2")},
};

// Asks the form's translation first; an empty answer counts as "none" and falls through to the
// program's own translation of the English text. A key absent from the table gives an empty
// string, and the message then vanishes without an error.
QString textOf(const char* key, const TNumberTranslation& texts) {
    if (texts) {
        if (QString own = texts(key); !own.isEmpty())
            return own;
    }
    for (const TNumberText& t : kTexts)
        if (std::string_view(t.key) == key)
            return QCoreApplication::translate("NumberRule", t.english);
    return {};
}

// Gives 0 when the separator does not convert to exactly one UTF-16 unit; for the group separator
// 0 means "none".
char16_t asWide(char c) {
    const std::u16string w = platform::ansiToWide(std::string(1, c));
    return w.size() == 1 ? w[0] : 0;
}

bool isSpace(char16_t c) {
    return c == u' ' || c == 0x00A0 || c == 0x202F || c == 0x2009 || c == 0x2007;
}

// A character as the rule reads it: digits of any script as ASCII digits, the fullwidth forms as
// the ASCII ones, the minus sign as '-', every kind of space as a space.
char16_t folded(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c;
    // The fullwidth block runs parallel to ASCII from '!' on, so one offset serves digits, signs
    // and marks: U+FF11 becomes 0xFF11 - 0xFF01 + 0x21 = 0x31, which is '1'.
    if (c >= 0xFF01 && c <= 0xFF5E)
        return static_cast<char16_t>(c - 0xFF01 + 0x21);
    if (c == 0x2212)
        return u'-';
    if (isSpace(c))
        return u' ';
    const QChar q(c);
    if (q.category() == QChar::Number_DecimalDigit) {
        const int digit = q.digitValue();
        if (digit >= 0 && digit <= 9)
            return static_cast<char16_t>(u'0' + digit);
    }
    return c;
}

// Tabs and line ends count as blank only here, for trimming. Inside a number a space may group
// digits, while a tab or line end is refused as no part of one.
bool isBlank(char16_t c) {
    return folded(c) == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

enum class Kind { Digit, Decimal, Group, Other };

// Both forms are kept because the rule compares and converts the folded character, while a refusal
// quotes the one the user typed.
struct Item {
    Kind kind;
    char16_t c;     // as read (folded)
    char16_t shown; // as typed
};

// The length is passed because a string view need not end in a null character.
QString quotedText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString mark(char16_t c) {
    return QString(QChar(c));
}

// "1,234,567" as the locale groups it.
QString groupedSample(const TNumberMarks& marks) {
    const QString digits = QStringLiteral("1234567");
    const QChar group(marks.group != 0 ? marks.group : u' ');
    QString out;
    // Cuts from the right: the first cut takes groupFirst digits, later ones groupNext. With 3 and
    // 2 it takes "567", "34" and "12", giving "12,34,567". Both sizes must be at least 1 or `end`
    // would never reach zero; NumberMarks clamps them so.
    qsizetype end = digits.size();
    int size = marks.groupFirst;
    while (end > 0) {
        const qsizetype from = std::max<qsizetype>(0, end - size);
        out.prepend(digits.mid(from, end - from));
        if (from > 0)
            out.prepend(group);
        end = from;
        size = marks.groupNext;
    }
    return out;
}

// The apostrophe of a Swiss keyboard and the right single quote its locale groups with.
bool isApostrophe(char16_t c) {
    return c == u'\'' || c == 0x2019;
}

QString shownNumber(double v) {
    return QString::fromStdU16String(NumberEditTextW(v));
}

} // namespace

// Expects a folded character. Matching is by family, so a locale grouping with U+2019 also accepts
// the plain apostrophe, and one grouping with a space accepts each kind that isSpace knows.
bool TNumberMarks::isGroup(char16_t c) const {
    return group != 0 && (c == group || (group == u' ' && isSpace(c)) ||
                          (isApostrophe(group) && isApostrophe(c)));
}

TNumberMarks NumberMarks() {
    const TFormatSettings& settings = FormatSettings();
    TNumberMarks marks;
    marks.decimal = asWide(settings.DecimalSeparator);
    marks.group = asWide(settings.ThousandSeparator);
    if (isSpace(marks.group))
        marks.group = u' ';
    // A character that served as both marks could not be told apart, so the decimal meaning wins.
    // This has to come before `other` is worked out, which is compared with the final group mark.
    if (marks.group == marks.decimal)
        marks.group = 0;
    // With ',' for decimals and a space for groups, `other` becomes '.'. With '.' for decimals and
    // ',' for groups, the candidate ',' is already the group mark, so there is no other.
    if (marks.decimal == u'.' || marks.decimal == u',') {
        marks.other = marks.decimal == u'.' ? u',' : u'.';
        if (marks.other == marks.group)
            marks.other = 0;
    }
    marks.groupFirst = std::clamp(settings.GroupSize, 1, 9);
    marks.groupNext = std::clamp(settings.GroupSizeHigher, 1, 9);
    return marks;
}

// Three outcomes leave the refusal unset: an empty text (`empty` is set), a text still being typed
// that cannot be settled yet (`number` and `plain` stay blank and `value` is 0), and a finished
// reading, where both strings are filled. A caller that passes `typing` must therefore look at the
// strings before it uses `value`. The checks run from the single character to the whole, and the
// first that fails names the fault.
TNumberReading ReadTypedNumber(std::u16string_view text, bool allowFloat, bool allowSigns,
                               bool typing, int wholeDigits) {
    const TNumberMarks marks = NumberMarks();
    size_t from = 0, to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    TNumberReading reading;
    // Set before any check, so that each refusal below can quote the text.
    reading.refusal.text = WithoutBlanks(text);
    if (from == to) {
        reading.empty = true;
        return reading;
    }
    // Returns a copy of the reading as it stands. `noted` may already be set when a later check
    // refuses, as for "1.234 567" with a decimal comma and space groups, so the refusal has to be
    // looked at before the note.
    auto refuse = [&](TNumberFault fault, char16_t at) {
        reading.refusal.fault = fault;
        reading.refusal.mark = at;
        return reading;
    };
    bool negative = false;
    size_t i = from;
    // The sign is taken off here and put back when the strings are built, so the items hold only
    // digits and marks. A blank after it is not skipped: "- 5" starts with an empty group and is
    // refused as wrong grouping.
    if (const char16_t first = folded(text[i]); first == u'+' || first == u'-') {
        if (!allowSigns)
            return refuse(TNumberFault::NoSign, text[i]);
        negative = first == u'-';
        ++i;
    }
    std::vector<Item> items;
    for (; i < to; ++i) {
        const char16_t c = folded(text[i]);
        // The order of the tests matters: the decimal mark is tried before the group marks, and a
        // space counts as grouping in any locale. A sign that gets this far is not in front, or is
        // a second one.
        Kind kind;
        if (c >= u'0' && c <= u'9')
            kind = Kind::Digit;
        else if (c == marks.decimal)
            kind = Kind::Decimal;
        else if (marks.isGroup(c) || c == u' ')
            kind = Kind::Group;
        else if (marks.other != 0 && c == marks.other)
            kind = Kind::Other;
        else if (c == u'+' || c == u'-')
            return refuse(allowSigns ? TNumberFault::SignFirst : TNumberFault::NoSign, text[i]);
        else
            return refuse(TNumberFault::NotAPart, text[i]);
        items.push_back({kind, c, text[i]});
    }
    constexpr size_t none = size_t(-1);
    size_t point = none;
    std::vector<size_t> others;
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].kind == Kind::Decimal) {
            if (point != none)
                return refuse(TNumberFault::TwoDecimals, items[k].shown);
            point = k;
        } else if (items[k].kind == Kind::Other) {
            others.push_back(k);
        }
    }
    if (point != none && !allowFloat)
        return refuse(TNumberFault::WholeOnly, items[point].shown);
    if (!others.empty()) {
        const char16_t other = items[others[0]].shown;
        // Never grouping here, it may only be the decimal mark: once, where decimals are taken.
        if (others.size() > 1 || point != none || !allowFloat)
            return refuse(TNumberFault::OtherMark, other);
        // Counts the digits on both sides of the doubtful mark and notes the first digit and any
        // real group separators, which together decide whether it could be a thousands mark.
        const size_t at = others[0];
        size_t before = 0, after = 0;
        bool groupedBefore = false, groupedAfter = false;
        char16_t first = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            if (items[k].kind == Kind::Digit) {
                if (k < at && first == 0)
                    first = items[k].c;
                ++(k < at ? before : after);
            } else if (items[k].kind == Kind::Group) {
                (k < at ? groupedBefore : groupedAfter) = true;
            }
        }
        // As thousands are grouped elsewhere: one to three digits (not a lone nought before
        // them), then groups of three.
        const bool mayGroup = !groupedBefore && !groupedAfter && before >= 1 && before <= 3 &&
                              first != u'0' && (typing ? after <= 3 : after == 3);
        // With a decimal comma, "1.234" could be 1234 or 1.234 and is refused, while "0.234",
        // "1.5", "1234.567" and "1 234.567" can only be decimals. During typing "1.5" is left open
        // too, since "1.500" may follow.
        if (mayGroup) {
            if (typing)
                return reading;
            return refuse(TNumberFault::TwoWays, other);
        }
        // From here the mark is an ordinary decimal point to the remaining steps; the note lets
        // the caller tell the user how it was read.
        items[at].kind = Kind::Decimal;
        point = at;
        reading.noted = true;
        reading.notedMark = other;
    }
    // Grouping, in the whole part: the digits between group separators, from the first.
    std::vector<size_t> groups{0};
    char16_t firstDigit = 0;
    char16_t groupShown = 0;
    const size_t wholeEnd = point == none ? items.size() : point;
    // Separators after the point are refused outright. Without a point the start lies past the
    // end, so the loop does not run.
    for (size_t k = wholeEnd + 1; k < items.size(); ++k)
        if (items[k].kind == Kind::Group)
            return refuse(TNumberFault::Grouping, items[k].shown);
    // Each separator opens a new count, so "12,34,567" gives 2, 2, 3 and a trailing separator
    // leaves a last count of 0.
    for (size_t k = 0; k < wholeEnd; ++k) {
        if (items[k].kind == Kind::Digit) {
            if (firstDigit == 0)
                firstDigit = items[k].c;
            ++groups.back();
        } else {
            if (groupShown == 0)
                groupShown = items[k].shown;
            groups.push_back(0);
        }
    }
    if (groups.size() > 1) {
        // The last group may be unfinished while the text is typed on at its end.
        const bool open = typing && point == none;
        // The leading group may be short but neither empty nor longer than groupNext, nor begin
        // with a nought; the groups between must be exactly groupNext, and the last one
        // groupFirst. With sizes of 3, "1,234,567" passes and "1,23" fails, except during typing,
        // where the 2 digits may still become 3.
        bool fits =
            groups.front() >= 1 && groups.front() <= size_t(marks.groupNext) && firstDigit != u'0';
        for (size_t g = 1; g + 1 < groups.size(); ++g)
            fits = fits && groups[g] == size_t(marks.groupNext);
        const size_t last = groups.back();
        fits =
            fits && (last == size_t(marks.groupFirst) || (open && last < size_t(marks.groupFirst)));
        if (!fits)
            return refuse(TNumberFault::Grouping, groupShown);
    }
    std::string whole, fraction;
    for (size_t k = 0; k < items.size(); ++k)
        if (items[k].kind == Kind::Digit)
            (point != none && k > point ? fraction : whole) += static_cast<char>(items[k].c);
    // Reached by a lone sign or mark. While typing, "-" may be the start of a number, so it comes
    // back without a refusal and without a value.
    if (whole.empty() && fraction.empty()) {
        if (typing)
            return reading;
        return refuse(TNumberFault::NoDigit, 0);
    }
    // Past the digits the place holds, the number would be kept as another one.
    if (wholeDigits > 0) {
        // Leading noughts do not count: "000123" gives 6 - 3 = 3. For noughts alone the search
        // finds nothing and returns the largest size_t, which the minimum cuts to the length,
        // leaving 0.
        const size_t significant =
            whole.size() - std::min(whole.size(), whole.find_first_not_of('0'));
        if (significant > size_t(wholeDigits))
            return refuse(TNumberFault::TooLarge, 0);
    }
    // Always written with a point, whatever the locale, because from_chars knows no other mark. A
    // missing whole part becomes "0", so ".5" turns into "0.5", and a mark with nothing after it
    // is dropped.
    std::string plain = (negative ? "-" : "") + (whole.empty() ? std::string("0") : whole);
    if (!fraction.empty())
        plain += "." + fraction;
    double value = 0;
    // The conversion must use up the whole string and give a finite value. With `wholeDigits` at 0
    // no earlier check limits the length, so a whole part of 400 nines is stopped here.
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return refuse(TNumberFault::TooLarge, 0);
    reading.value = value == 0 ? 0.0 : value; // no negative nought
    reading.plain = plain;
    // Differs from `plain` only in the mark: with a decimal comma, "1,5" gives "1.5" there and
    // "1,5" here.
    reading.number = (negative ? "-" : "") + (whole.empty() ? std::string("0") : whole);
    if (!fraction.empty())
        reading.number += FormatSettings().DecimalSeparator + fraction;
    return reading;
}

// Uses the same folding as the reading, so a fullwidth digit counts as well.
bool HoldsDigit(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) {
        const char16_t f = folded(c);
        return f >= u'0' && f <= u'9';
    });
}

std::u16string WithoutBlanks(std::u16string_view text) {
    size_t from = 0, to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return std::u16string(text.substr(from, to - from));
}

// The bounds are written by NumberEditText, so the user sees them with the same marks and in the
// same form as numbers in an edit.
TNumberRefusal NumberRangeRefusal(std::u16string_view text, double low, double high) {
    TNumberRefusal r;
    r.fault = TNumberFault::OutOfRange;
    r.text = WithoutBlanks(text);
    r.low = shownNumber(low).toStdU16String();
    r.high = shownNumber(high).toStdU16String();
    return r;
}

// The bounds stay integers throughout; by way of a double, a limit such as 9223372036854775807
// would lose its last digits.
TNumberRefusal WholeRangeRefusal(std::u16string_view text, int64_t low, int64_t high) {
    TNumberRefusal r;
    r.fault = TNumberFault::OutOfRange;
    r.text = WithoutBlanks(text);
    r.low = QString::number(qlonglong(low)).toStdU16String();
    r.high = QString::number(qlonglong(high)).toStdU16String();
    return r;
}

TNumberRefusal NoNumberIn(std::u16string_view text, bool dropped) {
    TNumberRefusal r;
    r.fault = dropped ? TNumberFault::DropNoNumber : TNumberFault::PasteNoNumber;
    r.text = WithoutBlanks(text);
    return r;
}

// Has three ways out: non-finite values go to FloatToStr, values from 1e15 on are written with
// their full whole part whatever `precision` says, and the rest are rounded to `precision`
// significant digits.
std::string NumberEditText(double value, int precision) {
    if (!std::isfinite(value))
        return FloatToStr(value); // no number: the rule refuses it
    const char decimal = FormatSettings().DecimalSeparator;
    precision = std::clamp(precision, 1, kNumberDigits);
    std::string out;
    // From 1e15 on the whole part has at least 16 digits, more than kNumberDigits, so rounding to
    // 15 could change the number. The largest double has 309 digits before the point, which the
    // buffer holds with room to spare.
    if (std::fabs(value) >= 1e15) {
        // Every digit of the whole part, as the value holds it.
        char buf[400];
        const auto [end, ec] =
            std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        out.assign(buf, ec == std::errc() ? end : buf);
        // Values just above 1e15 can still carry a fraction, such as 1000000000000000.5, and
        // to_chars writes it with a point.
        if (const size_t point = out.find('.'); point != std::string::npos)
            out[point] = decimal;
        return out;
    }
    // The limit of 9999 decimals is beyond what a double can need, so only `precision` rounds and
    // a tiny value keeps its digits.
    const TFloatRec rec = FloatToDecimal(value, precision, 9999);
    // Zero has no digits. Leaving before the sign is written keeps a negative zero from showing as
    // "-0".
    if (rec.Digits.empty())
        return "0";
    if (rec.Negative)
        out += '-';
    AppendPlainDigits(out, rec, decimal);
    return out;
}

std::u16string NumberEditTextW(double value, int precision) {
    return platform::ansiToWide(NumberEditText(value, precision));
}

std::span<const TNumberText> NumberRuleTexts() {
    return kTexts;
}

// Builds the sentence from the refusal and the marks in force now, not those at the time of
// reading. The texts are passed to one arg() call where there are several, which fills all places
// in a single pass; with chained calls a "%2" typed by the user would be taken for a placeholder.
QString NumberRefusalText(const TNumberRefusal& r, const TNumberTranslation& texts) {
    const TNumberMarks marks = NumberMarks();
    const QString text = quotedText(r.text);
    const QString at = mark(r.mark);
    const QString decimal = mark(marks.decimal);
    switch (r.fault) {
    case TNumberFault::None:
        return {};
    case TNumberFault::NoDigit:
        return textOf("NumberNoDigit", texts).arg(text);
    case TNumberFault::NotAPart:
        return textOf("NumberNotAPart", texts).arg(text, at);
    case TNumberFault::NoSign:
        return textOf("NumberNoSign", texts).arg(text);
    case TNumberFault::SignFirst:
        return textOf("NumberSignFirst", texts).arg(text);
    case TNumberFault::WholeOnly:
        return textOf("NumberWholeOnly", texts).arg(text, at);
    case TNumberFault::TwoDecimals:
        return textOf("NumberTwoDecimals", texts).arg(text, at);
    case TNumberFault::OtherMark:
        return textOf("NumberOtherMark", texts).arg(text, at, decimal);
    case TNumberFault::TwoWays:
        return textOf("NumberTwoWays", texts).arg(text, at, decimal);
    case TNumberFault::Grouping:
        return textOf("NumberGrouping", texts).arg(text, at, decimal, groupedSample(marks));
    case TNumberFault::OutOfRange:
        return textOf("NumberOutOfRange", texts)
            .arg(text, QString::fromStdU16String(r.low), QString::fromStdU16String(r.high));
    case TNumberFault::TooLarge:
        return textOf("NumberTooLarge", texts).arg(text);
    case TNumberFault::PasteNoNumber:
        return textOf("NumberPasteNoNumber", texts).arg(text);
    case TNumberFault::DropNoNumber:
        return textOf("NumberDropNoNumber", texts).arg(text);
    }
    return {};
}

// `other` is the mark as typed (`notedMark` of the reading); the decimal mark beside it is the
// locale's.
QString NumberNoteText(char16_t other, const TNumberTranslation& texts) {
    return textOf("NumberNote", texts).arg(mark(other), mark(NumberMarks().decimal));
}

// A blank name leaves the sentence as it is, without a stray colon in front. Name and sentence go
// into one arg() call, so a percent sign in either is not filled in again.
QString NumberNamed(const QString& name, const QString& said, const TNumberTranslation& texts) {
    if (name.trimmed().isEmpty())
        return said;
    return textOf("NumberNamed", texts).arg(name.trimmed(), said);
}

// The base class is built before the member, so the message is made from `refusal` while it still
// holds its text, and only then is it moved.
ENumberRefused::ENumberRefused(TNumberRefusal refusal, const QString& name)
    : EConvertError(NumberNamed(name, NumberRefusalText(refusal)).toStdString()),
      refusal_(std::move(refusal)) {}

// Words the stored refusal anew instead of translating what(), so the name and language may differ
// from those given when the error was raised.
QString ENumberRefused::said(const QString& name, const TNumberTranslation& texts) const {
    return NumberNamed(name, NumberRefusalText(refusal_, texts), texts);
}

} // namespace classlib
