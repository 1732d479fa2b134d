#pragma once
// The locale of number and date formatting: separators, date and time patterns, day and month
// names and the currency format. Every routine takes the settings explicitly or uses the
// process-wide ones, which start from the system locale and can be replaced (tests install a
// fixed locale).
#include <array>
#include <string>

class QLocale;

namespace classlib {

struct TFormatSettings {
    std::string CurrencyString = "$";
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int CurrencyFormat = 0;
    // 0 "($1)" .. 15 "(1 $)", the sixteen placements of sign, symbol and blank.
    int NegCurrFormat = 0;
    char ThousandSeparator = ',';
    // Digits in the group before the decimal mark, and in each group before it ("12,34,567" on
    // an Indian desktop: 3 and 2).
    int GroupSize = 3;
    int GroupSizeHigher = 3;
    char DecimalSeparator = '.';
    int CurrencyDecimals = 2;
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    // Date and time patterns in the letters of FormatDateTime ("m/d/yyyy", "h:nn:ss ampm").
    std::string ShortDateFormat = "M/d/yyyy";
    std::string LongDateFormat = "dddd, MMMM dd, yyyy";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string ShortTimeFormat = "h:mm AMPM";
    std::string LongTimeFormat = "h:mm:ss AMPM";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    // Sunday first.
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    // The locale's first day of the week as the platform counts it: 0 Monday .. 6 Sunday.
    int FirstDayOfWeek = 6;
    // Two-digit years fall into the hundred years that end this many years after the current
    // one; 0 puts them into the current century.
    int TwoDigitYearCenturyWindow = 50;
};

// US English, the same on every machine.
TFormatSettings EnglishFormatSettings();
// The settings of a Qt locale, its patterns translated into FormatDateTime letters and its texts
// into the active ANSI code page.
TFormatSettings FormatSettingsFromLocale(const QLocale& locale);

// The process-wide settings; the system locale's until replaced. Replace them only while no
// other thread formats.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Installs settings for its lifetime (tests) and restores the previous ones.
class ScopedFormatSettings {
public:
    explicit ScopedFormatSettings(const TFormatSettings& settings);
    ~ScopedFormatSettings();
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    TFormatSettings saved_;
};

} // namespace classlib

namespace classlib {

// An amount (digits and separators, no sign) with the currency symbol and sign placed by
// CurrencyFormat or NegCurrFormat.
std::string PlaceCurrency(const std::string& amount, bool negative,
                          const TFormatSettings& settings);

} // namespace classlib
