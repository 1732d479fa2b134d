#pragma once
// Numbers in files, protocols and stored forms: written with a point and without grouping, and
// read the same way, whatever locale the C library was given. Qt sets that locale from LANG, so
// strtod, the printf family and std::to_string of a floating value follow the user's desktop
// ("1,50" under de_DE). Texts shown to the user follow the class library's format settings
// instead (classlib/format).
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// printf's "%.*f", "%.*e" and "%.*g" as the C locale gives them.
std::string fixedText(double value, int decimals);
std::string exponentText(double value, int decimals);
std::string generalText(double value, int precision);

// The whole text as a decimal number ("12.5", "-3", ".5", "1e-3"); blanks around it and a
// leading '+' are allowed. Nothing for any other text and for a value beyond double's range
// (a value too small for it reads as the nearest one, as strtod reads it).
std::optional<double> readReal(std::string_view text);

} // namespace platform
