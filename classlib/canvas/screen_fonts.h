#pragma once
// The names of the fonts the screen can draw, as the class library's screen object lists them.
#include <string>
#include <vector>

namespace classlib {

// The font families installed for the screen, in the active ANSI code page, sorted without
// regard to case, each once.
std::vector<std::string> ScreenFontNames();

} // namespace classlib
