#pragma once
// The termios calls of the serial backend, kept apart because they use the kernel's termios2
// structure (arbitrary baud rates), which cannot share a file with <termios.h>.
#include "platform/serial/serial_device.h"

namespace platform::serial::tty {

// Raw mode with the given line settings. Returns 0 or an errno.
int applyLine(int fd, const LineSettings& settings);
int flush(int fd, bool input, bool output);
// Output resumed (true) or suspended (false) as by a received XON / XOFF.
int flowControl(int fd, bool resume);
int inputQueue(int fd, uint32_t& count);
int outputQueue(int fd, uint32_t& count);
// The baud rate the device is set to (tests).
int currentBaud(int fd, uint32_t& baud);

} // namespace platform::serial::tty
