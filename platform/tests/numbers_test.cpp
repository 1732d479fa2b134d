/*
 * Checks that number formatting and parsing do not depend on the process locale. Expected texts
 * come from snprintf under the C locale and are compared with the platform functions while
 * comma-decimal locales are active. Parsing is checked against a fixed table under the C locale
 * and two comma locales.
 */
#include "platform/numbers.h"

#include "platform/testing/test_support.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace numbers_test {

using testing_support::ScopedCLocale;

// Follows whichever locale is current, so callers set that first. The longest text, DBL_MAX with
// 17 decimals, takes 309 + 1 + 17 = 327 characters and fits the buffer.
std::string printed(const char* format, int precision, double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    return buffer;
}

// Includes awkward cases: negative zero, 2.675, which is stored slightly below its decimal value,
// and 5e-324, the smallest subnormal.
const double kValues[] = {0.0, -0.0, 1.5, -1.5, 12.5, 0.125, 2.675, 1e-7, 123456789.0, 1e21,
                          -0.001, DBL_MAX, DBL_MIN, 5e-324, 1.0 / 3};

// What the C locale's printf gives, under every desktop locale: files written on one desktop
// are the bytes written on any other.
TEST(Numbers, WrittenAsTheCLocalesPrintfWritesThemUnderAnyLocale) {
    struct Expected {
        double value;
        int precision;
        std::string fixed, exponent, general;
    };
    std::vector<Expected> expected;
    {
        // The expected texts are all made inside this scope, before a comma locale is set.
        ScopedCLocale c("C");
        for (double v : kValues)
            for (int p : {0, 1, 2, 3, 6, 15, 17})
                expected.push_back({v, p, printed("%.*f", p, v), printed("%.*e", p, v),
                                    printed("%.*g", p, v)});
    }
    // Each value fills seven entries, so index 2 * 7 + 2 = 16 is the third value, 1.5, at the
    // third precision, 2.
    EXPECT_EQ(expected[2 * 7 + 2].fixed, "1.50");
    for (const char* name : testing_support::kCommaLocales) {
        ScopedCLocale desktop(name);
        ASSERT_TRUE(desktop.installed());
        // Proves that the comma locale is really in effect; without that, the comparisons below
        // would pass without testing anything.
        ASSERT_EQ(printed("%.*f", 2, 1.5), "1,50") << "the C library follows " << name;
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string(name) + " " + e.fixed + " precision " +
                         std::to_string(e.precision));
            EXPECT_EQ(platform::fixedText(e.value, e.precision), e.fixed);
            EXPECT_EQ(platform::exponentText(e.value, e.precision), e.exponent);
            EXPECT_EQ(platform::generalText(e.value, e.precision), e.general);
        }
    }
}

// The whole text must be one finite number. Surrounding blanks and line ends are accepted, but a
// comma, trailing letters, a second number or an overflow such as 1e999 gives no value.
TEST(Numbers, ReadTheSameUnderAnyLocale) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12.5", 12.5},       {"  12.50 ", 12.5},   {"+3", 3.0},       {"-0.25", -0.25},
        {".5", 0.5},          {"1e-3", 0.001},      {"148.33\r\n", 148.33},
        {"12,5", {}},         {"1.234,5", {}},      {"", {}},          {"  ", {}},
        {"-", {}},            {"+-1", {}},          {"1.5x", {}},      {"x1.5", {}},
        {"inf", {}},          {"nan", {}},          {"1e999", {}},     {"12 5", {}},
    };
    for (const char* name : {"C", testing_support::kCommaLocales[0],
                             testing_support::kCommaLocales[1]}) {
        ScopedCLocale desktop(name);
        for (const Case& c : cases)
            EXPECT_EQ(platform::readReal(c.text), c.value) << name << ": \"" << c.text << "\"";
        // Below double's normal range a value reads as strtod reads it, not as nothing.
        const std::optional<double> tiny = platform::readReal("4.9e-324");
        // 4.9e-324 rounds to the same double as 5e-324, so the exact comparison holds.
        ASSERT_TRUE(tiny) << name;
        EXPECT_EQ(*tiny, 5e-324);
        // Underflow is treated differently from overflow: a value too small for a double reads as
        // 0.0, not as empty.
        EXPECT_EQ(platform::readReal("1e-400"), 0.0) << name;
    }
}

} // namespace numbers_test
