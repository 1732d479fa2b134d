/*
 * Answers modem-line, break and counter requests with terminal ioctls, and holds the pointer
 * through which callers reach either that implementation or a substitute. modemLines reads the
 * atomic pointer at each call, so a substitute set by setModemLines serves the calls that follow
 * without a device being reopened.
 */
#include "platform/serial/modem_lines.h"

#include <atomic>
#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace platform::serial {

namespace {
class IoctlModemLines final : public ModemLines {
public:
    int getStatus(int fd, uint32_t& bits) override {
        int value = 0;
        if (::ioctl(fd, TIOCMGET, &value) < 0)
            return errno;
        bits = static_cast<uint32_t>(value);
        return 0;
    }
    int setLines(int fd, uint32_t bits, bool on) override {
        int value = static_cast<int>(bits);
        // TIOCMBIS and TIOCMBIC set or clear just the lines named in the bits, so changing DTR
        // leaves RTS as it was.
        return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &value) < 0 ? errno : 0;
    }
    int setBreak(int fd, bool on) override {
        return ::ioctl(fd, on ? TIOCSBRK : TIOCCBRK) < 0 ? errno : 0;
    }
    int getCounters(int fd, Counters& c) override {
        serial_icounter_struct ic{};
        if (::ioctl(fd, TIOCGICOUNT, &ic) < 0)
            return errno;
        c.cts = static_cast<uint32_t>(ic.cts);
        c.dsr = static_cast<uint32_t>(ic.dsr);
        c.rng = static_cast<uint32_t>(ic.rng);
        c.dcd = static_cast<uint32_t>(ic.dcd);
        c.frame = static_cast<uint32_t>(ic.frame);
        c.overrun = static_cast<uint32_t>(ic.overrun);
        c.parity = static_cast<uint32_t>(ic.parity);
        c.brk = static_cast<uint32_t>(ic.brk);
        c.bufOverrun = static_cast<uint32_t>(ic.buf_overrun);
        return 0;
    }
};

IoctlModemLines ioctlLines;
std::atomic<ModemLines*> current{&ioctlLines};
} // namespace

ModemLines& modemLines() {
    return *current.load();
}

ModemLines* setModemLines(ModemLines* lines) {
    // Null selects ioctlLines, so the pointer is never null and modemLines can dereference it
    // unchecked.
    return current.exchange(lines ? lines : &ioctlLines);
}

} // namespace platform::serial
