/*
 * Converts between calendar fields, Unix seconds and a date-time held as a double of days from 30
 * December 1899. Two integer helpers turn a civil date into a day number from 1970 and back, and
 * the public routines shift by kUnixEpochDays between the two origins. Zone offsets come from the
 * C library, asked for the instant or the local fields in question.
 */
#include "faultlog/core/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace faultlog {
namespace {
// Days from 1970-01-01 for a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years run from March here, so that the leap day falls at a year's end; January 1970 counts
    // as month 10 of 1969.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era 4, yoe 369, doy 306 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing: doe 135080 gives (135080 - 92 + 3) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

int offsetSecondsAt(time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<int>(local.tm_gmtoff);
}
} // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
    const int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The time is added even to a negative day number, so noon on 29 December 1899 is -0.5.
    return static_cast<double>(days) + kUnixEpochDays +
           (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
}

TDecodedDateTime DecodeDateTime(TDateTime value) {
    TDecodedDateTime out;
    // NaN, infinities and values beyond three million days give the default fields, 30 December
    // 1899.
    if (!std::isfinite(value) || std::fabs(value) > 3e6)
        return out;
    // Whole milliseconds, so that 0.5 hour reads 12:00:00.000 and not 11:59:59.999.
    const int64_t ms = std::llround(value * 86400000.0);
    int64_t days = ms / 86400000;
    int64_t rest = ms % 86400000;
    // Division truncates toward zero, so a negative remainder borrows a day: -0.25 becomes day -1
    // at 18:00.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    civilFromDays(days - static_cast<int64_t>(kUnixEpochDays), out.Year, out.Month, out.Day);
    out.Hour = static_cast<int>(rest / 3600000);
    out.Minute = static_cast<int>(rest / 60000 % 60);
    out.Second = static_cast<int>(rest / 1000 % 60);
    out.Millisecond = static_cast<int>(rest % 1000);
    // 30 December 1899 was a Saturday.
    out.DayOfWeek = static_cast<int>(((days % 7) + 7 + 6) % 7);
    return out;
}

TDateTime DateTimeFromUnixUtc(int64_t seconds, int milliseconds) {
    return kUnixEpochDays + (static_cast<double>(seconds) * 1000.0 + milliseconds) / 86400000.0;
}

TDateTime DateTimeFromUnixLocal(int64_t seconds, int milliseconds) {
    return DateTimeFromUnixUtc(seconds + offsetSecondsAt(static_cast<time_t>(seconds)),
                               milliseconds);
}

TDateTime NowLocal() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return DateTimeFromUnixLocal(ms / 1000, static_cast<int>(ms % 1000));
}

TDateTime NowUtc() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return DateTimeFromUnixUtc(ms / 1000, static_cast<int>(ms % 1000));
}

int LocalOffsetMinutesAt(TDateTime local) {
    const TDecodedDateTime d = DecodeDateTime(local);
    std::tm tm{};
    tm.tm_year = d.Year - 1900;
    tm.tm_mon = d.Month - 1;
    tm.tm_mday = d.Day;
    tm.tm_hour = d.Hour;
    tm.tm_min = d.Minute;
    tm.tm_sec = d.Second;
    // Lets mktime decide whether daylight saving holds at these fields.
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    // mktime could not place the fields, so the offset in force now stands in.
    if (t == static_cast<time_t>(-1))
        return offsetSecondsAt(time(nullptr)) / 60;
    return static_cast<int>(tm.tm_gmtoff / 60);
}

} // namespace faultlog
