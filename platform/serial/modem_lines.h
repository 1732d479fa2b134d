#pragma once
// Modem lines, break and the line-error counters of a serial device. Pseudo-terminals have none
// of these, so this is the one place where tests substitute a device that has them.
#include <cstdint>

namespace platform::serial {

class ModemLines {
public:
    virtual ~ModemLines() = default;

    // Interrupt counters as the driver keeps them (they only grow).
    struct Counters {
        uint32_t cts = 0, dsr = 0, rng = 0, dcd = 0;
        uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
    };

    // Each returns 0 or an errno. ENOTTY and EINVAL mean the device has no such lines.
    virtual int getStatus(int fd, uint32_t& tiocmBits) = 0; // TIOCM_* bits
    virtual int setLines(int fd, uint32_t tiocmBits, bool on) = 0;
    virtual int setBreak(int fd, bool on) = 0;
    virtual int getCounters(int fd, Counters& counters) = 0;
};

// The ioctl implementation, or the one a test installed.
ModemLines& modemLines();
// Installs `lines` (not owned; null restores the ioctl one) and returns the previous one.
ModemLines* setModemLines(ModemLines* lines);

// Whether an errno from ModemLines means "this device has no such lines".
inline bool unsupported(int error) {
    return error == 25 /*ENOTTY*/ || error == 22 /*EINVAL*/;
}

} // namespace platform::serial
