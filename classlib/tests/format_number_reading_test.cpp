// The number rule on the desktops it is read on: German, American, French, Indian, Chinese and C
// format settings. A text reads as the number its user means, or it is refused with the fault
// named; never as another number made of part of it. Digits of other scripts read as digits.
#include "classlib/format/format_settings.h"
#include "classlib/format/number_reading.h"

#include <QLocale>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>

namespace format_number_reading_test {

using namespace classlib;
using F = TNumberFault;

TFormatSettings desktop(const char* name) {
    return FormatSettingsFromLocale(std::string(name) == "C" ? QLocale::c() : QLocale(name));
}

struct Case {
    const char* desktop;
    const char16_t* text;
    std::optional<double> value; // none: refused with `fault`
    F fault = F::None;
    bool whole = false;    // the number takes whole numbers only
    bool unsigned_ = false; // ... and no sign
};

const std::u16string kNines(400, u'9');

const Case kCases[] = {
    // The faults of the last wave: a key left out made another number of the rest.
    {"de_DE", u"1,234,567", {}, F::TwoDecimals},
    {"en_US", u"12.345.678", {}, F::TwoDecimals},
    {"zh_CN", u"12.345.678", {}, F::TwoDecimals},
    {"C", u"12.345.678", {}, F::TwoDecimals},
    {"de_DE", u"1e3", {}, F::NotAPart},
    {"en_US", u"1e3", {}, F::NotAPart},
    {"de_DE", u"-1.000", {}, F::NoSign, true, true},
    {"de_DE", u"1.000-", {}, F::NoSign, true, true},
    {"de_DE", u"-1.000", -1000, F::None, true},
    // Grouping as each locale groups.
    {"de_DE", u"1.000", 1000},
    {"de_DE", u"1.234,5", 1234.5},
    {"de_DE", u"2.5", {}, F::Grouping},
    {"de_DE", u"1 000", 1000},
    {"en_US", u"1,000", 1000},
    {"en_US", u"2,5", {}, F::Grouping},
    {"en_US", u"1,00,000", {}, F::Grouping},
    {"hi_IN", u"1,00,000", 100000},
    {"hi_IN", u"12,34,567.5", 1234567.5},
    {"hi_IN", u"1,000", 1000},
    {"hi_IN", u"99,999", 99999},
    {"hi_IN", u"100,000", {}, F::Grouping},
    {"hi_IN", u"1,234,567", {}, F::Grouping},
    {"zh_CN", u"1,500", 1500},
    {"zh_CN", u"1,5", {}, F::Grouping},
    {"fr_FR", u"1\u202F000,5", 1000.5},
    {"fr_FR", u"2.5", 2.5},
    {"fr_FR", u"1.000", {}, F::TwoWays},
    {"fr_FR", u"1.000.000", {}, F::OtherMark},
    {"C", u"1,234.5", 1234.5},
    {"C", u"0,500", {}, F::Grouping},
    // Signs, marks and what is no part of a number.
    {"en_US", u"  -12.5 ", -12.5},
    {"en_US", u"+7", 7},
    {"en_US", u"7-", {}, F::SignFirst},
    {"en_US", u"\u22127", -7},
    {"en_US", u"2.5", {}, F::WholeOnly, true},
    {"en_US", u"1.2.3", {}, F::TwoDecimals},
    {"en_US", u"$3", {}, F::NotAPart},
    {"en_US", u"-", {}, F::NoDigit},
    {"en_US", u".", {}, F::NoDigit},
    {"en_US", u".5", 0.5},
    {"en_US", u"5.", 5},
    {"en_US", kNines.c_str(), {}, F::TooLarge},
    // The digits a floating number holds: fifteen before the mark (leading noughts aside).
    {"en_US", u"999999999999999", 999999999999999},
    {"en_US", u"000999999999999999.5", 999999999999999.5},
    {"en_US", u"1000000000000000", {}, F::TooLarge},
    {"en_US", u"-1,234,567,890,123,456", {}, F::TooLarge},
    {"de_DE", u"12345678901234567890", {}, F::TooLarge},
    // A Swiss desktop groups with a right single quote, its keyboard with an apostrophe.
    {"de_CH", u"1'000", 1000},
    {"de_CH", u"1\u2019000.5", 1000.5},
    {"de_CH", u"1'234'567", 1234567},
    {"de_CH", u"1'00", {}, F::Grouping},
    // Digits of other scripts, as digits; their marks are the desktop's.
    {"en_US", u"\u0663", 3},
    {"en_US", u"\uFF11\uFF12", 12},
    {"zh_CN", u"\uFF11\uFF0C\uFF15\uFF10\uFF10", 1500},
    {"hi_IN", u"\u0967,\u0966\u0966,\u0966\u0966\u0966", 100000},
    {"de_DE", u"\u0663,5", 3.5},
    {"de_DE", u"\u0663\u066B5", {}, F::NotAPart},
};

TEST(NumberReading, EveryDesktopReadsWhatItsUserMeansOrSaysWhyNot) {
    for (const Case& c : kCases) {
        const std::u16string text(c.text);
        SCOPED_TRACE(std::string(c.desktop) + " " + QString::fromStdU16String(text).toStdString());
        ScopedFormatSettings on{desktop(c.desktop)};
        const TNumberReading r = ReadTypedNumber(text, !c.whole, !c.unsigned_);
        if (c.value) {
            EXPECT_FALSE(r.refusal) << NumberRefusalText(r.refusal).toStdString();
            EXPECT_DOUBLE_EQ(r.value, *c.value);
        } else {
            EXPECT_EQ(r.refusal.fault, c.fault) << NumberRefusalText(r.refusal).toStdString();
            // The refusal quotes what was typed, as it was typed.
            EXPECT_TRUE(NumberRefusalText(r.refusal)
                            .contains(QString::fromStdU16String(text).trimmed().left(40)))
                << NumberRefusalText(r.refusal).toStdString();
        }
    }
}

// While a number is typed, an unfinished group or a mark at its end is no refusal yet; what can
// become no number however the typing goes on is.
TEST(NumberReading, TypingLeavesTheUnfinishedOpen) {
    ScopedFormatSettings on{desktop("hi_IN")};
    for (const char16_t* open : {u"1,", u"1,0", u"1,00,", u"1,00,00", u"-", u"12.", u""})
        EXPECT_FALSE(ReadTypedNumber(open, true, true, true).refusal)
            << QString::fromStdU16String(open).toStdString();
    for (const char16_t* shut : {u"1,000,", u"1e", u"12.3.", u"1,00,000.5,"})
        EXPECT_TRUE(ReadTypedNumber(shut, true, true, true).refusal)
            << QString::fromStdU16String(shut).toStdString();
}

// A refusal is said in the program's language, or in the form's where it has the text, and
// named after the place the user typed into.
TEST(NumberReading, RefusalsAreSaidTranslatedAndNamed) {
    ScopedFormatSettings on{desktop("de_DE")};
    const TNumberReading r = ReadTypedNumber(u"1,5", false, false);
    ASSERT_EQ(r.refusal.fault, F::WholeOnly);
    const ENumberRefused refused(r.refusal, "Zn_Speed");
    EXPECT_EQ(QString::fromStdString(refused.what()),
              QString::fromUtf8("Zn_Speed: \u201c1,5\u201d is no number here: this number takes "
                                "whole numbers only, and \u201c,\u201d is the decimal mark."));
    const TNumberTranslation german = [](const char* key) -> QString {
        if (std::string_view(key) == "NumberWholeOnly")
            return QString::fromUtf8("\u201e%1\u201c ist hier keine Zahl: nur ganze Zahlen.");
        if (std::string_view(key) == "NumberNamed")
            return QStringLiteral("%1 – %2");
        return {};
    };
    EXPECT_EQ(refused.said("Geschwindigkeit", german),
              QString::fromUtf8("Geschwindigkeit – \u201e1,5\u201c ist hier keine Zahl: nur "
                                "ganze Zahlen."));
    const TNumberRefusal range = NumberRangeRefusal(u" 70000 ", 0, 65535);
    EXPECT_EQ(ENumberRefused(range, "Speed").said("Speed"),
              QString::fromUtf8("Speed: \u201c70000\u201d is out of range: this number goes "
                                "from 0 to 65535."));
}

// A place that keeps the digits themselves (a 64-bit or decimal field) reads more of them.
TEST(NumberReading, APlaceThatKeepsItsDigitsReadsAsManyAsItHolds) {
    ScopedFormatSettings on{desktop("en_US")};
    const TNumberReading r = ReadTypedNumber(u"9,223,372,036,854,775,807", false, true, false, 0);
    EXPECT_FALSE(r.refusal);
    EXPECT_EQ(r.plain, "9223372036854775807");
    EXPECT_EQ(ReadTypedNumber(u"123456", true, true, false, 5).refusal.fault, F::TooLarge);
}

// What the program writes back into an edit is read again as the same number, on every desktop:
// no exponent, no grouping; a number past the digits a place holds keeps every digit of it (and
// is refused as too large, by that text).
TEST(NumberReading, ANumberWrittenBackReadsAsItself) {
    const double values[] = {0,
                             7,
                             -1500,
                             1.5,
                             0.00001,
                             -1e-18,
                             123.456,
                             1.0 / 3,
                             999999999999999,
                             0.1 + 0.2,
                             65535,
                             1234567.5,
                             -0.000123456789012345};
    for (const char* d : {"C", "de_DE", "en_US", "fr_FR", "hi_IN", "zh_CN", "de_CH", "ru_RU"}) {
        ScopedFormatSettings on{desktop(d)};
        for (const double v : values) {
            const std::u16string text = NumberEditTextW(v);
            SCOPED_TRACE(std::string(d) + " " + QString::fromStdU16String(text).toStdString());
            const TNumberReading r = ReadTypedNumber(text, true, true);
            ASSERT_FALSE(r.refusal) << NumberRefusalText(r.refusal).toStdString();
            EXPECT_EQ(NumberEditTextW(r.value), text);
            EXPECT_NEAR(r.value, v, std::fabs(v) * 1e-14);
        }
    }
    ScopedFormatSettings on{desktop("de_DE")};
    EXPECT_EQ(NumberEditText(0.00001), "0,00001");
    EXPECT_EQ(NumberEditText(-1500), "-1500");
    EXPECT_EQ(NumberEditText(1e15), "1000000000000000");
    EXPECT_EQ(NumberEditText(1234567890123456), "1234567890123456");
    EXPECT_EQ(NumberEditText(1e20), "100000000000000000000");
    EXPECT_EQ(ReadTypedNumber(NumberEditTextW(1e15), true, true).refusal.fault, F::TooLarge);
    // The bounds of a range are shown as numbers are typed, every digit of them.
    const TNumberRefusal range = WholeRangeRefusal(u"1e30", INT64_MIN, INT64_MAX);
    EXPECT_EQ(NumberRefusalText(range).toStdString(),
              "\u201c1e30\u201d is out of range: this number goes from -9223372036854775808 to "
              "9223372036854775807.");
    EXPECT_TRUE(NumberRefusalText(NumberRangeRefusal(u"5", 0.00001, 1e15))
                    .contains("from 0,00001 to 1000000000000000"));
    // A paste and a drop that hold no number say which they were.
    EXPECT_TRUE(NumberRefusalText(NoNumberIn(u" abc ", true)).contains("\u201cabc\u201d"));
    EXPECT_TRUE(NumberRefusalText(NoNumberIn(u"abc", true)).contains("dropped"));
    EXPECT_TRUE(NumberRefusalText(NoNumberIn(u"abc", false)).contains("pasted"));
}

} // namespace format_number_reading_test
