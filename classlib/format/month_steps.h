#pragma once
// Steps of whole months on date-time values, as the class library's IncMonth takes them.
#include "classlib/format/date_time.h"

namespace classlib {

// The same day `months` months later (earlier when negative), limited to the last day of the
// target month; the time of day is kept. A result outside the years 1..9999 raises
// EConvertError "Invalid argument to date encode".
TDateTime IncMonth(TDateTime value, int months = 1);

} // namespace classlib
