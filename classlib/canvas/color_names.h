#pragma once
// Colours as text, as the class library writes and reads them: the names of its colour constants
// ("clRed", "clBtnFace"...) and otherwise "$" with eight hexadecimal digits.
#include "classlib/canvas/gdi.h"

#include <string>
#include <string_view>
#include <vector>

namespace classlib {

// The name of a colour constant, matched without regard to case.
bool ColorToIdent(TColor color, std::string& ident);
bool IdentToColor(std::string_view ident, TColor& color);
// The constant's name, else "$" and eight upper-case hexadecimal digits ("$00123456").
std::string ColorToString(TColor color);
// A constant's name, else an integer (decimal, or hexadecimal after "$"); anything else raises
// EConvertError "'%s' is not a valid integer value".
TColor StringToColor(std::string_view text);

// Every colour constant with its name, in the class library's order.
struct TColorIdent {
    TColor value;
    const char* name;
};
const std::vector<TColorIdent>& ColorIdents();

} // namespace classlib
