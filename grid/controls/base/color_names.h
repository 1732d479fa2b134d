#pragma once
// Two tables of colour names for colour editors and the markup renderer: the names of the class
// library's colour constants, and the named colours of the web as (name, "#RRGGBB") pairs.
#include <array>
#include <string_view>

namespace grid {

// The 52 names of the class library's colour constants (basic, extra, system, clDefault, clNone).
extern const std::array<std::string_view, 52> LibraryColorNames;

// 141 pairs, name then value: "transparent" first, then the web's named colours in alphabetical
// order (lower-case names, upper-case hexadecimal values).
extern const std::array<std::string_view, 282> WebColorNames;

} // namespace grid
