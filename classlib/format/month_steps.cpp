#include "classlib/format/month_steps.h"

#include <cmath>

namespace classlib {

TDateTime IncMonth(TDateTime value, int months) {
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    // Months counted from year 0, so that negative steps cross years as positive ones do.
    const int64_t total = int64_t(year) * 12 + (month - 1) + months;
    int64_t newYear = total / 12;
    int64_t newMonth = total % 12;
    if (newMonth < 0) {
        newMonth += 12;
        --newYear;
    }
    if (newYear < 1 || newYear > 9999)
        throw EConvertError("Invalid argument to date encode");
    const int y = static_cast<int>(newYear);
    const int m = static_cast<int>(newMonth) + 1;
    const TDateTime date = EncodeDate(y, m, std::min(day, DaysInMonth(y, m)));
    // The time of day counts forward from midnight on either side of day 0.
    const double time = std::fabs(value - std::trunc(value));
    return date < 0 ? date - time : date + time;
}

} // namespace classlib
