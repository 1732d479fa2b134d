/*
 * Opens a pseudo-terminal pair, sets its device side raw and hands both descriptors to the caller,
 * who must close them.
 */
#include "tests/sim/pty_line.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>

namespace sim {

PtyLine OpenPtyLine() {
    PtyLine line;
    char name[256] = {};
    if (openpty(&line.master, &line.slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
    termios raw{};
    if (tcgetattr(line.slave, &raw) == 0) {
        cfmakeraw(&raw);
        cfsetispeed(&raw, B115200);
        cfsetospeed(&raw, B115200);
        tcsetattr(line.slave, TCSANOW, &raw);
    }
    line.path = name;
    // Adds non-blocking mode to the flags already set, so a read without data returns at once.
    fcntl(line.master, F_SETFL, fcntl(line.master, F_GETFL) | O_NONBLOCK);
    return line;
}

} // namespace sim
