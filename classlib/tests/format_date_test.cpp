/*
 * Checks dates and times held as one double, with whole days counted from 30 December 1899 and the
 * time of day as the fraction. Encoding and decoding carry the rest, because the later tests build
 * their inputs and expected values with the same encoders. Formatting, reading, month steps and
 * settings taken from Qt locales mostly run as tables through one loop. Format settings are
 * usually handed to the call, while the present moment comes from a shared source that a fixture
 * pins for the tests reading it.
 */
#include "classlib/format/date_time.h"
#include "classlib/format/month_steps.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace format_date_test {

using namespace classlib;

namespace {

// Adding the fraction is right from day 0 on. For an earlier day with a time the fraction must be
// subtracted instead: 29 December 1899 06:00 is -1.25, but this sum would give -1 + 0.25 = -0.75.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// A fixed "today" for the readers that fill in the current year.
class FixedNow : public ::testing::Test {
protected:
    FixedNow() {
        SetNowSource([] { return at(2026, 12, 12, 9, 30); });
    }
    // The source outlives the fixture object, so it is emptied here; otherwise the pinned moment
    // would carry over into later tests.
    ~FixedNow() override { SetNowSource({}); }
};

// Fields not set here keep the defaults of TFormatSettings, so the expected texts below also rest
// on those, such as the colon between hours and minutes.
TFormatSettings germanStyle() {
    TFormatSettings fs;
    fs.DateSeparator = '.';
    fs.DecimalSeparator = ',';
    fs.ShortDateFormat = "dd.mm.yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    // Month names are indexed from 0, so 2 is March. The name is in Windows-1252, where a-umlaut
    // is the single byte E4.
    fs.LongMonthNames[2] = "M\xE4rz";
    return fs;
}

} // namespace

TEST(DateTime, DayCountsFrom18991230) {
    struct Case {
        int y, m, d;
        double days;
    } cases[] = {{1899, 12, 30, 0},  {1899, 12, 31, 1},      {1900, 1, 1, 2},
                 {1900, 3, 1, 61},   {2000, 1, 1, 36526},    {2021, 1, 31, 44227},
                 {1, 1, 1, -693593}, {9999, 12, 31, 2958465}};
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.days, y, m, d);
        // Packing the three parts into one number compares them at once: 31 January 2021 becomes
        // 20210131.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
    // 1900 is no leap year, which the table shows too: 1 January is day 2, and 31 + 28 days later
    // 1 March is day 61. The year 2000 does have a 29 February, being divisible by 400.
    EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2021, 13, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_EQ(EncodeDate(2000, 2, 29) + 1, EncodeDate(2000, 3, 1));
    // Weekdays are numbered from Sunday as 1 to Saturday as 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(2021, 1, 31)), 1);  // a Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7); // a Saturday
}

TEST(DateTime, DecodeRoundTripsEveryDayOfFourCenturies) {
    TDateTime start = EncodeDate(1800, 1, 1);
    // The day before the start, so that the first pass is accepted as a change of year.
    int prevY = 1799, prevM = 12, prevD = 31;
    // 400 Gregorian years have 400 * 365 + 97 leap days = 146097 days. From 1800 the walk runs
    // through 31 December 2199 and so crosses day 0, where the sign of the count changes.
    for (int i = 0; i < 146097; ++i) {
        int y, m, d;
        DecodeDate(start + i, y, m, d);
        bool nextDay = y == prevY && m == prevM && d == prevD + 1;
        bool nextMonth = y == prevY && m == prevM + 1 && d == 1 && prevD == DaysInMonth(y, prevM);
        bool nextYear = y == prevY + 1 && m == 1 && d == 1 && prevM == 12 && prevD == 31;
        // Decoding must move to the very next calendar day, and encoding must then lead back to
        // the same count. An ASSERT ends the test at the first break instead of reporting
        // thousands of follow-on failures.
        ASSERT_TRUE(nextDay || nextMonth || nextYear) << y << "-" << m << "-" << d;
        ASSERT_EQ(EncodeDate(y, m, d), start + i);
        prevY = y, prevM = m, prevD = d;
    }
}

TEST(DateTime, TimeOfDayAndNegativeDates) {
    int h, n, s, ms;
    DecodeTime(at(2021, 3, 4, 13, 5, 9, 250), h, n, s, ms);
    // The parts are packed as hhnnsszzz, so 13:05:09.250 reads 130509250.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 130509250);
    // Before the epoch the fraction still counts forward: -1.25 is 29 Dec 1899, 06:00.
    int y, m, d;
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    EXPECT_EQ(h, 6);
    // A hair before midnight rounds into the next day, date and time together.
    DecodeDate(0.9999999999, y, m, d);
    // The value lies about 0.009 ms before midnight. If the time rounded up but the date did not,
    // the pair would name midnight of 30 December, a whole day early.
    DecodeTime(0.9999999999, h, n, s, ms);
    EXPECT_EQ(d, 31);
    EXPECT_EQ(h + n + s + ms, 0);
}

// "c" leaves the time out when it is midnight, and an empty pattern acts as "c". An am/pm marker
// turns the hour to the 12-hour clock, so 13 prints as 1 and 0 as 12. Letters without a meaning,
// such as e, g and x, are copied.
TEST(FormatDateTime, Patterns) {
    const TFormatSettings fs = EnglishFormatSettings();
    const TDateTime afternoon = at(2021, 3, 4, 13, 5, 9, 7);
    struct Case {
        const char* pattern;
        TDateTime value;
        const char* text;
    } cases[] = {
        {"c", at(2021, 3, 4), "3/4/2021"},
        {"c", afternoon, "3/4/2021 1:05:09 PM"},
        {"", afternoon, "3/4/2021 1:05:09 PM"},
        {"yyyy-mm-dd hh:nn:ss.zzz", afternoon, "2021-03-04 13:05:09.007"},
        {"hh:mm", afternoon, "13:05"},            // m right after an hour is minutes
        {"h:mm:ss mm", afternoon, "13:05:09 03"}, // ... but not after seconds
        {"d/m/yy", afternoon, "4/3/21"},
        {"y", afternoon, "21"},
        {"ddd dddd mmm mmmm", afternoon, "Thu Thursday Mar March"},
        {"ddddd", afternoon, "3/4/2021"},
        {"dddddd", afternoon, "Thursday, March 04, 2021"},
        {"t", afternoon, "1:05 PM"},
        {"tt", afternoon, "1:05:09 PM"},
        {"h a/p", afternoon, "1 p"},
        {"hh am/pm", at(2021, 3, 4, 0, 30), "12 am"},
        {"h AMPM", at(2021, 3, 4, 11), "11 AM"},
        {"z zz", afternoon, "7 07"},
        {"aaa aaaa", afternoon, "Thu Thursday"},
        {"'h'h \"at\" n", afternoon, "h13 at 5"},
        {"c", -1.25, "12/29/1899 6:00:00 AM"},
        {"dd.mm.yyyy", 0, "30.12.1899"},
        {"e g x", afternoon, "e g x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.pattern, c.value, fs), c.text) << c.pattern;
    // Quoted text is copied although it holds pattern letters. In the same pattern mmmm is the
    // month, while mm after hh is the minutes.
    EXPECT_EQ(FormatDateTime("\"The meeting is on \"dddd, mmmm d, yyyy\" at \"hh:mm AM/PM",
                             at(1995, 2, 15, 10, 30), fs),
              "The meeting is on Wednesday, February 15, 1995 at 10:30 AM");
}

TEST(FormatDateTime, LocaleSeparatorsAndNames) {
    const TFormatSettings fs = germanStyle();
    // A slash in the pattern stands for the locale's date separator and is not printed as such;
    // the dot in "d. mmmm" below is plain text.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", at(2021, 3, 4), fs), "04.03.2021");
    EXPECT_EQ(FormatDateTime("c", at(2021, 3, 4, 13, 5, 9), fs), "04.03.2021 13:05:09");
    EXPECT_EQ(FormatDateTime("d. mmmm", at(2021, 3, 4), fs), "4. M\xE4rz");
}

TEST_F(FixedNow, StrToDateInTheLocaleOrder) {
    const TFormatSettings us = EnglishFormatSettings();
    // The order of day, month and year is taken from ShortDateFormat, so changing the pattern and
    // the separator is enough to read year first.
    TFormatSettings ymd = us;
    ymd.ShortDateFormat = "yyyy-mm-dd";
    ymd.DateSeparator = '-';
    struct Case {
        const char* text;
        const TFormatSettings* fs;
        // As a day count -1 is itself a date, 29 December 1899, so that date cannot be used as a
        // valid case in this table.
        double value; // -1: not a date
    } cases[] = {
        {"2/15/1995", &us, EncodeDate(1995, 2, 15)},
        {" 2 / 15 / 1995 ", &us, EncodeDate(1995, 2, 15)},
        {"2/15/95", &us, EncodeDate(1995, 2, 15)}, // window: 1976..2075
        {"2/15/30", &us, EncodeDate(2030, 2, 15)},
        {"2/15/0095", &us, EncodeDate(95, 2, 15)}, // four digits are taken as written
        {"2/15", &us, EncodeDate(2026, 2, 15)},
        {"2/15/1995/", &us, EncodeDate(1995, 2, 15)},
        {"1995-02-15", &ymd, EncodeDate(1995, 2, 15)},
        {"2/30/2021", &us, -1},
        {"2/15/1995 x", &us, -1},
        {"15.2.1995", &us, -1},
        {"2", &us, -1},
        {"", &us, -1},
    };
    for (const auto& c : cases) {
        TDateTime v = -1;
        EXPECT_EQ(TryStrToDate(c.text, v, *c.fs), c.value != -1) << c.text;
        if (c.value != -1) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // The same text is refused in the table under the American settings, whose separator is a
    // slash.
    EXPECT_EQ(StrToDate("15.2.1995", germanStyle()), EncodeDate(1995, 2, 15));
    TFormatSettings century = us;
    century.TwoDigitYearCenturyWindow = 0;
    // With the window at 0 the text that gave 1995 above gives 2095.
    EXPECT_EQ(StrToDate("2/15/95", century), EncodeDate(2095, 2, 15));
    try {
        StrToDate("nope", us);
        // Reached when nothing was thrown; without it a reader accepting the text would pass
        // unnoticed.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'nope' is not a valid date");
    }
}

// Digits after the decimal separator count milliseconds and are no decimal fraction: "15,5" is 15
// s and 5 ms, not 15.5 s. A fourth digit is refused, and so is an hour above 12 with PM.
TEST_F(FixedNow, StrToTimeAndDateTime) {
    const TFormatSettings fs = EnglishFormatSettings();
    struct Case {
        const char* text;
        // Zero cannot mark a refusal here, since "12:00 AM" rightly reads as 0.
        double value; // -1: not a time
    } cases[] = {
        {"10:30", EncodeTime(10, 30, 0, 0)},
        {"10:30:15.250", EncodeTime(10, 30, 15, 250)},
        {"10", EncodeTime(10, 0, 0, 0)},
        {"10:30 PM", EncodeTime(22, 30, 0, 0)},
        {"10:30pm", EncodeTime(22, 30, 0, 0)},
        {"12:00 AM", 0},
        {"PM 3", EncodeTime(15, 0, 0, 0)},
        {"13:00 PM", -1},
        {"24:00", -1},
        {"10:", -1},
        {"10:30:15.1234", -1},
    };
    for (const auto& c : cases) {
        TDateTime v = -1;
        EXPECT_EQ(TryStrToTime(c.text, v, fs), c.value != -1) << c.text;
        if (c.value != -1) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_DOUBLE_EQ(StrToDateTime("2/15/95 10:30am", fs), at(1995, 2, 15, 10, 30));
    // A time without a date leaves the day part 0 and does not take today's date.
    EXPECT_DOUBLE_EQ(StrToDateTime("10:30", fs), EncodeTime(10, 30, 0, 0));
    EXPECT_THROW(StrToDateTime("2/15/95 10:30 junk", fs), EConvertError);
    EXPECT_THROW(StrToTime("x", fs), EConvertError);
    // The comma locale reads milliseconds after its decimal separator.
    EXPECT_DOUBLE_EQ(StrToTime("10:30:15,5", germanStyle()), EncodeTime(10, 30, 15, 5));
}

TEST_F(FixedNow, NowDateAndTimeComeFromTheSource) {
    EXPECT_EQ(Date(), EncodeDate(2026, 12, 12));
    // The time is what remains of a value above 32768, where neighbouring doubles lie about 7e-12
    // apart. An exact comparison could fail on those lost bits; 1e-9 of a day is below 0.1 ms.
    EXPECT_NEAR(Time(), EncodeTime(9, 30, 0, 0), 1e-9);
}

// The day is cut to the length of the target month, so 31 January plus one month is 28 or 29
// February, and stepping back does not restore the 31. Going back 29 months from May 2026 is two
// years to May 2024 and five months to December 2023.
TEST(FormatDate, IncMonthKeepsTheDayWithinTheTargetMonthAndTheTime) {
    struct Case {
        TDateTime from;
        int months;
        TDateTime to;
    } cases[] = {
        {at(2026, 1, 31), 1, at(2026, 2, 28)},
        {at(2024, 1, 31), 1, at(2024, 2, 29)},
        {at(2026, 3, 31), -1, at(2026, 2, 28)},
        {at(2000, 1, 15), -1, at(1999, 12, 15)},
        {at(1999, 12, 15), 1, at(2000, 1, 15)},
        {at(2026, 5, 10), -29, at(2023, 12, 10)},
        {at(2026, 5, 10), 0, at(2026, 5, 10)},
        {at(2026, 5, 10, 6, 30), 12, at(2027, 5, 10, 6, 30)},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(IncMonth(c.from, c.months), c.to) << c.from << " + " << c.months;
    // Before day 0 the time still counts forward from midnight: 1899-12-29 06:00 is -1.25.
    EXPECT_DOUBLE_EQ(IncMonth(-1.25, -1), EncodeDate(1899, 11, 29) - 0.25);
    // The steps would lead to the years 10000 and 0, outside the range of dates that can be
    // encoded.
    EXPECT_THROW(IncMonth(at(9999, 12, 1), 1), EConvertError);
    EXPECT_THROW(IncMonth(at(1, 1, 1), -1), EConvertError);
}

TEST(FormatSettings, FromQtLocale) {
    TFormatSettings de = FormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DecimalSeparator, ',');
    EXPECT_EQ(de.ThousandSeparator, '.');
    EXPECT_EQ(de.DateSeparator, '.');
    EXPECT_EQ(de.LongMonthNames[2], "M\xE4rz");
    // Day names start with Sunday at index 0, but FirstDayOfWeek counts from Monday as 0 to Sunday
    // as 6. An index from one must not be used for the other.
    EXPECT_EQ(de.LongDayNames[0], "Sonntag");
    EXPECT_EQ(de.FirstDayOfWeek, 0); // Monday
    // Just the day and month are compared, so the check does not depend on how many year digits
    // Qt's pattern has.
    EXPECT_EQ(FormatDateTime("ddddd", EncodeDate(2021, 3, 4), de).substr(0, 6), "04.03.");
    // A no-break space of either width (French: the narrow one, in no ANSI code page) groups as
    // a space.
    for (const QLocale::Language language : {QLocale::French, QLocale::Russian})
        EXPECT_EQ(FormatSettingsFromLocale(QLocale(language)).ThousandSeparator, ' ') << language;
    TFormatSettings us = FormatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.CurrencyString, "$");
    EXPECT_EQ(us.CurrencyFormat, 0);
    EXPECT_EQ(us.CurrencyDecimals, 2);
    EXPECT_EQ(us.FirstDayOfWeek, 6); // Sunday
    EXPECT_EQ(FormatDateTime("tt", EncodeTime(13, 5, 9, 0), us), "1:05:09 PM");
    // The process-wide settings can be replaced and come back.
    {
        // The inner block ends the life of this object right after the check.
        ScopedFormatSettings scoped(de);
        EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
    }
}

TEST(FormatSettings, ShortDatesFromTheLocaleReadBack) {
    // The C locale spells the month in its short pattern; a date written with it must read back.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedKingdom),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        const TFormatSettings fs = FormatSettingsFromLocale(locale);
        // Both 12 and 3 are possible months, so a reader that swapped them would still succeed but
        // return 3 December, which the comparison below catches.
        const TDateTime date = EncodeDate(2026, 3, 12);
        const std::string text = DateToStr(date, fs);
        TDateTime back = 0;
        EXPECT_TRUE(TryStrToDate(text, back, fs)) << locale.name().toStdString() << ": " << text;
        EXPECT_EQ(back, date) << text;
    }
    EXPECT_EQ(FormatSettingsFromLocale(QLocale::c()).ShortDateFormat, "dd/mm/yyyy");
}

} // namespace format_date_test
