/*
 * Checks how numbers become text and text becomes numbers, through masks, fixed styles,
 * printf-like specifiers and the integer and float readers. Nearly every test is a table of inputs
 * and exact expected texts run through one loop. Settings are handed to the calls that depend on
 * separators or currency, in an English and a decimal-comma variant, so the results there do not
 * hang on the machine's locale. Rounding differs by function: formatting takes an exact half away
 * from zero, Round takes it to the even neighbour.
 */
#include "classlib/format/format.h"
#include "classlib/format/number_format.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace format_number_test {

using namespace classlib;

namespace {

// A decimal-comma locale with the symbol after the amount.
TFormatSettings commaLocale() {
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    fs.CurrencyString = "\x80"; // the euro sign in Windows-1252
    // With these two codes the symbol follows the amount after a space and a negative amount has a
    // leading minus, as in "-1.234,50 \x80".
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    return fs;
}

} // namespace

// A mask may have sections for positive, negative and zero values, split by semicolons. An empty
// negative section falls back to the first one with a minus sign. A "#" prints no digit for a
// missing place, so zero under "#.##" is an empty text, while "0" forces the digit.
TEST(FormatFloat, DocumentedMasks) {
    const TFormatSettings fs = EnglishFormatSettings();
    struct Case {
        const char* mask;
        const char* positive; // 1234
        const char* negative; // -1234
        const char* half;     // 0.5
        const char* zero;     // 0
    } cases[] = {
        {"", "1234", "-1234", "0.5", "0"},
        {"0", "1234", "-1234", "1", "0"},
        {"0.00", "1234.00", "-1234.00", "0.50", "0.00"},
        {"#.##", "1234", "-1234", ".5", ""},
        {"#,##0.00", "1,234.00", "-1,234.00", "0.50", "0.00"},
        {"#,##0.00;(#,##0.00)", "1,234.00", "(1,234.00)", "0.50", "0.00"},
        {"#,##0.00;;Zero", "1,234.00", "-1,234.00", "0.50", "Zero"},
        {"0.000E+00", "1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"},
        {"#.###E-0", "1.234E3", "-1.234E3", "5E-1", "0E0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloat(c.mask, 1234, fs), c.positive) << c.mask;
        EXPECT_EQ(FormatFloat(c.mask, -1234, fs), c.negative) << c.mask;
        EXPECT_EQ(FormatFloat(c.mask, 0.5, fs), c.half) << c.mask;
        EXPECT_EQ(FormatFloat(c.mask, 0, fs), c.zero) << c.mask;
    }
}

// The section is chosen again after rounding: -0.001 under two decimals becomes zero and takes the
// third section, "nil". Forced digits are grouped too, so 5 under "#,0000" is 0005 and prints
// "0,005". Two digits before the point in "00.00E+0" make 1 into 10.00 with exponent -1.
TEST(FormatFloat, RoundingLiteralsAndSections) {
    const TFormatSettings fs = EnglishFormatSettings();
    struct Case {
        const char* mask;
        double value;
        const char* text;
    } cases[] = {
        {"0.00", 0.125, "0.13"}, // an exact half goes away from zero
        {"0.00", -0.125, "-0.13"},
        {"0.00", 2.675, "2.67"}, // the double lies below the half
        {"0.00", 1.005, "1.00"},
        {"0", 2.5, "3"},
        {"0.00", -0.001, "0.00"}, // rounds to zero: no sign
        {"0.00;(0.00);'nil'", -0.001, "nil"},
        {"#,##0.##", 1234567.891, "1,234,567.89"},
        {"00", 12345, "12345"}, // digits beyond the mask come first
        {"000", 7, "007"},
        {"'#'0", 3, "#3"},
        {"\"a;b\"0", 5, "a;b5"}, // a quoted ';' does not split
        {"#ms", 200, "200ms"},
        {"#ms", -5, "-5ms"},
        {"#s", 0, "s"},
        {"#", 0.4, ""},
        {"0.00", 1e20, "1E20"}, // beyond 18 digits: the general format
        {".00", 12.5, "12.50"},
        {"#,0000", 5, "0,005"},
        {"0.0#", 1.0, "1.0"},
        {"00.00E+0", 1, "10.00E-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.mask, c.value, fs), c.text) << c.mask << " " << c.value;
    // Not a number has no digits to place, so the mask is passed over.
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN(), fs), "NAN");
}

TEST(FormatFloat, DecimalCommaLocale) {
    const TFormatSettings fs = commaLocale();
    // Comma and point in a mask mark grouping and the decimal place; the characters printed come
    // from the settings.
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, fs), "1.234,50");
    EXPECT_EQ(FormatFloat("0.###", 0.25, fs), "0,25");
    EXPECT_EQ(FloatToStr(2.5, fs), "2,5");
}

// Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3. A number needing more than fifteen
// digits before the point switches to an exponent, so 999999999999999 stays plain and 1e15 does
// not. On the small side the switch falls between 0.0001 and 0.00001.
TEST(FloatToStr, FifteenSignificantDigits) {
    const TFormatSettings fs = EnglishFormatSettings();
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-2.5, "-2.5"},
        {100000, "100000"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-10, "1.5E-10"},
        {0, "0"},
        {-0.0, "0"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value, fs), c.text) << c.value;
    // Whole numbers at the edge of a smaller precision.
    EXPECT_EQ(FloatToStrF(9999, TFloatFormat::ffGeneral, 4, 0, fs), "9999");
    // Five digits do not fit a precision of 4, whereas 9999 just does.
    EXPECT_EQ(FloatToStrF(10000, TFloatFormat::ffGeneral, 4, 0, fs), "1E4");
    EXPECT_EQ(FloatToStrF(123456, TFloatFormat::ffGeneral, 4, 0, fs), "1.235E5");
    EXPECT_EQ(FloatToStrF(-7, TFloatFormat::ffGeneral, 1, 0, fs), "-7");
    EXPECT_EQ(FloatToStrF(10, TFloatFormat::ffGeneral, 1, 0, fs), "1E1");
}

TEST(FloatToStrF, FixedNumberExponentCurrency) {
    const TFormatSettings fs = EnglishFormatSettings();
    EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffFixed, 15, 2, fs), "1234.57");
    EXPECT_EQ(FloatToStrF(1234.5678, TFloatFormat::ffNumber, 15, 1, fs), "1,234.6");
    EXPECT_EQ(FloatToStrF(0.5, TFloatFormat::ffFixed, 15, 0, fs), "1");
    EXPECT_EQ(FloatToStrF(-0.004, TFloatFormat::ffFixed, 15, 2, fs), "0.00");
    // In the exponent style the last number is the least count of exponent digits, not of
    // decimals: 2 gives "E+03", and 0 in the next check gives "E-4". The precision of 4 covers the
    // whole mantissa, 1.235.
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffExponent, 4, 2, fs), "1.235E+03");
    EXPECT_EQ(FloatToStrF(0.00012, TFloatFormat::ffExponent, 3, 0, fs), "1.20E-4");
    EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 18, 2, fs), "($1,234.50)");
    EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 18, 2, commaLocale()),
              "-1.234,50 \x80");
}

// The last value is 2^52 + 1, where doubles are 1 apart. Rounding by adding 0.5 and cutting off
// would give the next even number there, so this case rules that method out.
TEST(Round, HalvesToEven) {
    struct Case {
        double value;
        int64_t rounded;
    } cases[] = {{0.5, 0},    {1.5, 2},      {2.5, 2},   {3.5, 4},
                 {-0.5, 0},   {-1.5, -2},    {-2.5, -2}, {2.4999, 2},
                 {2.5001, 3}, {-2.5001, -3}, {7.0, 7},   {4503599627370497.0, 4503599627370497}};
    for (const auto& c : cases)
        EXPECT_EQ(Round(c.value), c.rounded) << c.value;
    EXPECT_THROW(Round(std::nan("")), EInvalidOp);
    // The largest 64-bit integer is about 9.22e18, so this value has no result to return.
    EXPECT_THROW(Round(1e19), EInvalidOp);
    EXPECT_EQ(Trunc(-2.7), -2);
}

// Hex digits fill the 32 bits as a pattern, so $FFFFFFFF is -1 and $80000000 the lowest value,
// while a ninth digit is refused. Decimal text must lie in the signed range, so 2147483648 fails.
// Leading blanks are accepted, trailing ones are not.
TEST(StrToInt, DecimalAndDollarHex) {
    struct Case {
        const char* text;
        bool valid;
        int32_t value;
    } cases[] = {
        {"123", true, 123},
        {"  -45", true, -45},
        {"+7", true, 7},
        {"$FF", true, 255},
        {"$ff", true, 255},
        {"0x10", true, 16},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, std::numeric_limits<int32_t>::min()},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"$FG", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(StrToInt("$1F"), 31);
    try {
        StrToInt("x1y");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x1y' is not a valid integer value");
    }
    EXPECT_EQ(StrToIntDef("nope", -3), -3);
}

// Blanks on both sides are accepted, but not between sign and digits. Thousand separators are
// never skipped: "1,000" fails with a decimal point set. Too small a number becomes 0, too large a
// one is refused.
TEST(StrToFloat, LocaleSeparator) {
    const TFormatSettings point = EnglishFormatSettings();
    const TFormatSettings comma = commaLocale();
    struct Case {
        const char* text;
        const TFormatSettings* fs;
        bool valid;
        double value;
    } cases[] = {
        {"1.5", &point, true, 1.5},   {" -2.5e3 ", &point, true, -2500},
        {".5", &point, true, 0.5},    {"5.", &point, true, 5},
        {"+1E+2", &point, true, 100}, {"1e-400", &point, true, 0},
        {"1,5", &comma, true, 1.5},   {"1,5", &point, false, 0},
        {"1.5", &comma, false, 0},    {"1,000", &point, false, 0},
        {"", &point, false, 0},       {"e5", &point, false, 0},
        {"1e", &point, false, 0},     {"1e400", &point, false, 0},
        {"- 1", &point, false, 0},    {"1.5x", &point, false, 0},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that a valid result was really written, even where 0 is expected.
        double v = -1;
        EXPECT_EQ(TryStrToFloat(c.text, v, *c.fs), c.valid) << c.text;
        if (c.valid) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_THROW(StrToFloat("abc", point), EConvertError);
}

// Precision means different things by type: least digits for %d and %x, a cut for %s, decimals for
// %f. So -1 under "%.4x" keeps its eight digits. An index such as "%1:s" picks the argument by
// position from 0, and a star takes the width from the arguments.
TEST(Format, Specifiers) {
    const TFormatSettings fs = EnglishFormatSettings();
    struct Case {
        const char* format;
        // The list does not own its elements. They live as long as the local array initialized
        // with them below; copying the cases into a container that outlives it would leave the
        // lists dangling.
        std::initializer_list<FormatArg> args;
        const char* text;
    };
    const Case cases[] = {
        {"%d items", {42}, "42 items"},
        {"[%5d]", {42}, "[   42]"},
        {"[%-5d]", {42}, "[42   ]"},
        {"%.3d", {-5}, "-005"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.4x", {-1}, "FFFFFFFF"},
        {"%s and %s", {"a", std::string_view("b")}, "a and b"},
        {"%.2s", {"abc"}, "ab"},
        {"%10.2f", {3.14159}, "      3.14"},
        {"%f", {2.0}, "2.00"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%m", {1234.5}, "$1,234.50"},
        {"Total: %m", {-1234.5}, "Total: ($1,234.50)"},
        {"%.0m", {2.5}, "$3"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%g", {0.5}, "0.5"},
        {"%1:s %0:s", {"world", "hello"}, "hello world"},
        {"%*d", {5, 42}, "   42"},
        {"100%%", {}, "100%"},
        {"Missing %s", {"'"}, "Missing '"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.format, c.args, fs), c.text) << c.format;
    EXPECT_EQ(Format("%m", {-1234.5}, commaLocale()), "-1.234,50 \x80");
}

// Argument types are not converted: the integer 5 is refused for %f as well as for %s. A percent
// sign at the end of the text is an error too.
TEST(Format, BadSpecifiersRaise) {
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s", {5}), EConvertError);
    EXPECT_THROW(Format("%f", {5}), EConvertError);
    EXPECT_THROW(Format("%z", {5}), EConvertError);
    EXPECT_THROW(Format("abc %", {}), EConvertError);
    try {
        Format("%d %d", {1});
        FAIL();
    } catch (const EConvertError& e) {
        // The message quotes the whole format text, not the specifier that ran out of arguments.
        EXPECT_STREQ(e.what(), "No argument for format '%d %d'");
    }
}

} // namespace format_number_test
