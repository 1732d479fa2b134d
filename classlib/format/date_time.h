#pragma once
// Date-time values as the class library keeps them: days since 1899-12-30, the fraction being
// the time of day (for days before that date the fraction still counts forward from midnight:
// -1.25 is 1899-12-29 06:00). Encoding, decoding, FormatDateTime patterns and the reading of
// dates and times in the locale's order and separators.
#include "classlib/format/errors.h"
#include "classlib/format/format_settings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace classlib {

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Years 1..9999. Encode raises EConvertError "Invalid argument to date encode" / "... time
// encode" for values out of range.
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
TDateTime EncodeTime(int hour, int minute, int second, int msec);

// The value is first rounded to whole milliseconds. Dates before year 1 decode as 0/0/0.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 for Sunday .. 7 for Saturday.
int DayOfWeek(TDateTime value);

// The wall clock: the local date and time, or what a test installed.
TDateTime Now();
TDateTime Date();
TDateTime Time();
using NowSource = std::function<TDateTime()>;
// An empty function restores the system clock.
void SetNowSource(NowSource source);

// Pattern letters (case does not matter): c (short date and, unless midnight, long time),
// d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after an hour), yy yyyy, h hh, n nn,
// s ss, z zzz, t tt, am/pm a/p ampm, aaa aaaa, / and : for the locale's separators, quoted text.
// An empty pattern is "c".
std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& settings = FormatSettings());
std::string DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());

// Dates in the order of the short date pattern with the date separator (a missing year is the
// current one, a two-digit year is placed by the century window); times as hours[:minutes
// [:seconds[.msec]]] with an optional AM/PM. Raise EConvertError "'%s' is not a valid date" /
// "... time" / "... date and time".
bool TryStrToDate(std::string_view text, TDateTime& value,
                  const TFormatSettings& settings = FormatSettings());
bool TryStrToTime(std::string_view text, TDateTime& value,
                  const TFormatSettings& settings = FormatSettings());
bool TryStrToDateTime(std::string_view text, TDateTime& value,
                      const TFormatSettings& settings = FormatSettings());
TDateTime StrToDate(std::string_view text, const TFormatSettings& settings = FormatSettings());
TDateTime StrToTime(std::string_view text, const TFormatSettings& settings = FormatSettings());
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings = FormatSettings());

} // namespace classlib
