#pragma once
// The far end of a simulated serial line: a pseudo-terminal pair whose device side is raw at
// 115200 baud. The simulator keeps the device side open as well, so that the program's side never
// sees a hang-up between its openings of the port.
#include <string>

namespace sim {

struct PtyLine {
    int master = -1; // the simulator's side, non-blocking
    int slave = -1;  // the device side, kept open
    std::string path;
};

// Raises std::runtime_error when no pty is available.
PtyLine OpenPtyLine();

} // namespace sim
