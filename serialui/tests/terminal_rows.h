#pragma once
// A terminal's screen row as text, trailing blanks cut.
#include "serialui/serial_terminal.h"

#include <string>

namespace serialui_testing {

inline std::string terminalRow(const serialui::TCustomSerialTerminal& t, int y) {
    std::string s;
    for (int x = 1; x <= t.Buffer().Columns(); ++x) {
        const char c = t.Buffer().GetChar(x, y).Character;
        s += c ? c : ' ';
    }
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

} // namespace serialui_testing
