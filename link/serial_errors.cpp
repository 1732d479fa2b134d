/*
 * Turns numeric error codes, system error numbers and line error sets into text or categories for
 * the user. The exception's constructors take their wording from one message table, so a code
 * means the same wherever it is thrown. The port listing is passed on to the platform layer.
 */
#include "link/serial_errors.h"

#include "platform/serial/port_list.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace devlink {

namespace {
// The position is the error code minus 1, so the order must not change, and a new message belongs
// at the end together with a larger bound in SerialErrorMessage.
const std::array<std::string, 24>& messages() {
    static const std::array<std::string, 24> table = {
        "Unable to open com port",
        "WriteFile function failed",
        "ReadFile function failed",
        "Invalid Async parameter",
        "PurgeComm function failed",
        "Unable to get async status",
        "SetCommState function failed",
        "SetCommTimeouts failed",
        "SetupComm function failed",
        "ClearCommError function failed",
        "GetCommModemStatus function failed",
        "EscapeCommFunction function failed",
        "TransmitCommChar function failed",
        "Cannot set property while connected",
        "EnumPorts function failed",
        "Failed to store settings",
        "Failed to load settings",
        "Link (un)registration failed",
        "Cannot change led state if SerialPort is selected",
        "Cannot wait for event if event thread is created",
        "WaitForEvent method failed",
        "A component is linked to OnRxBuf event",
        "Registry error",
        "Port Not Open",
    };
    return table;
}
} // namespace

// Code 1 reads the first entry and 24 the last. Both the table and the empty string are static, so
// the returned reference stays valid.
const std::string& SerialErrorMessage(int code) {
    static const std::string none;
    return code >= 1 && code <= 24 ? messages()[static_cast<size_t>(code - 1)] : none;
}

ESerialPort::ESerialPort(int code)
    : std::runtime_error(SerialErrorMessage(code)), WinCode(-1), Code(code) {}

// Code 2 with system error 5 reads "WriteFile function failed (Error: 5)".
ESerialPort::ESerialPort(int code, int winCode)
    : std::runtime_error(SerialErrorMessage(code) + " (Error: " + std::to_string(winCode) + ")"),
      WinCode(winCode), Code(code) {}

// The base class is initialized before the members, so the message is built from `port` before the
// last initializer moves it away.
ESerialPort::ESerialPort(int code, int winCode, std::string port)
    : std::runtime_error(SerialErrorMessage(code) + " " + port + ": " + std::strerror(winCode) +
                         " (Error: " + std::to_string(winCode) + ")"),
      WinCode(winCode), Code(code), Port(std::move(port)) {}

// Groups errno values by what the user can do about them; a number not listed becomes Other.
PortOpenFailure ClassifyOpenFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return PortOpenFailure::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
        return PortOpenFailure::NoPermission;
    case EBUSY:
    case EWOULDBLOCK:
        return PortOpenFailure::InUse;
    case ENXIO:
    case ENODEV:
    case EIO:
        return PortOpenFailure::Unplugged;
    case ENOTTY:
    case EISDIR:
    case ELOOP:
        return PortOpenFailure::NotSerial;
    default:
        return PortOpenFailure::Other;
    }
}

std::string SerialErrorsToStr(TSerialErrors errors) {
    if (errors.Empty())
        return "<Ok>";
    // Indexed by the enum value, so the names must keep the order of TSerialError from ceFrame, at
    // 0, to ceTxFull.
    static const char* const names[] = {"Frame", "Parity", "Overrun", "Break",
                                        "IO",    "Mode",   "RxOver",  "TxFull"};
    std::string text = "<SerialError:";
    bool first = true;
    // Frame and Overrun together give "<SerialError:Frame,Overrun>".
    for (int e = ceFrame; e <= ceTxFull; ++e) {
        if (!errors.Contains(static_cast<TSerialError>(e)))
            continue;
        if (!first)
            text += ",";
        text += names[e];
        first = false;
    }
    return text + ">";
}

void EnumSerialPorts(std::vector<std::string>& list) {
    // Replaces what the list held before; nothing is appended.
    list = platform::serial::listSerialPorts();
}

} // namespace devlink
