#pragma once
// Conversions the typed cells share: texts between the cells (UTF-16) and the class library's
// routines (UTF-8), and rounding to a 32-bit integer that refuses what does not fit.
#include <string>

namespace grid {

std::u16string cellText(const std::string& utf8);
std::string cellUtf8(const std::u16string& text);
// Nearest, ties to even; EInvalidOp outside the integer range (and for NaN).
int roundToInteger(double value);
// Toward zero; EInvalidOp outside the integer range.
int truncToInteger(double value);

} // namespace grid
