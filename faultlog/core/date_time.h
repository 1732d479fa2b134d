#pragma once
// Date-time values as the library stores and prints them: days since 30 December 1899 with the
// time of day as the fraction, a double.
#include <cstdint>

namespace faultlog {

using TDateTime = double;

constexpr double kUnixEpochDays = 25569.0;

struct TDecodedDateTime {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    int DayOfWeek = 0; // 0 Sunday .. 6 Saturday
};

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);
TDecodedDateTime DecodeDateTime(TDateTime value);

// Seconds since 1970 (UTC) to a date-time in UTC or in local time.
TDateTime DateTimeFromUnixUtc(int64_t seconds, int milliseconds = 0);
TDateTime DateTimeFromUnixLocal(int64_t seconds, int milliseconds = 0);
TDateTime NowLocal();
TDateTime NowUtc();

// Local time minus UTC at the given local date-time, in minutes (daylight saving counted).
int LocalOffsetMinutesAt(TDateTime local);

} // namespace faultlog
