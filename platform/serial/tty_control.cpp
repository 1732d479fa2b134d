#include "platform/serial/tty_control.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace platform::serial::tty {

int applyLine(int fd, const LineSettings& s) {
    if (s.baudRate == 0 || s.dataBits < 5 || s.dataBits > 8)
        return EINVAL;
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) < 0)
        return errno;

    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | INPCK | IGNPAR | IUCLC | IMAXBEL);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    tio.c_cflag &=
        ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= CREAD | CLOCAL | BOTHER;

    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[s.dataBits - 5];
    switch (s.parity) {
    case Parity::None:
        break;
    case Parity::Odd:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case Parity::Even:
        tio.c_cflag |= PARENB;
        break;
    case Parity::Mark:
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case Parity::Space:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    }
    // One and a half stop bits exist only with five data bits, where CSTOPB gives them.
    if (s.stopBits != StopBits::One)
        tio.c_cflag |= CSTOPB;
    // Checked parity: the terminal marks each byte received with an error ("\377\0" before it)
    // and doubles a real 0xFF, for the device's receive filter to decode.
    if (s.parityCheck)
        tio.c_iflag |= INPCK | PARMRK;
    if (s.ctsFlow || s.rts == LineControl::Handshake)
        tio.c_cflag |= CRTSCTS;
    if (s.xonXoffOut)
        tio.c_iflag |= IXON;
    if (s.xonXoffIn)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = s.xonChar;
    tio.c_cc[VSTOP] = s.xoffChar;
    // With a non-blocking descriptor this makes an empty queue read as EAGAIN, so that a read of
    // 0 bytes means the end of the device.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tio.c_ispeed = s.baudRate;
    tio.c_ospeed = s.baudRate;

    if (::ioctl(fd, TCSETS2, &tio) < 0)
        return errno;
    return 0;
}

int flush(int fd, bool input, bool output) {
    if (!input && !output)
        return 0;
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ::ioctl(fd, TCFLSH, which) < 0 ? errno : 0;
}

int flowControl(int fd, bool resume) {
    return ::ioctl(fd, TCXONC, resume ? TCOON : TCOOFF) < 0 ? errno : 0;
}

int inputQueue(int fd, uint32_t& count) {
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) < 0)
        return errno;
    count = n > 0 ? static_cast<uint32_t>(n) : 0;
    return 0;
}

int outputQueue(int fd, uint32_t& count) {
    int n = 0;
    if (::ioctl(fd, TIOCOUTQ, &n) < 0)
        return errno;
    count = n > 0 ? static_cast<uint32_t>(n) : 0;
    return 0;
}

int currentBaud(int fd, uint32_t& baud) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) < 0)
        return errno;
    baud = tio.c_ospeed;
    return 0;
}

} // namespace platform::serial::tty
