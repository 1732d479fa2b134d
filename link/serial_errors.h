#pragma once
// The serial component's exception, its numbered messages, and the list of the system's ports.
#include "link/serial_types.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace devlink {

class ESerialPort : public std::runtime_error {
public:
    explicit ESerialPort(int code);
    // `winCode` is the system's error number (errno on Linux); it is put into the message.
    ESerialPort(int code, int winCode);
    // A port that did not open: the message names it and the reason.
    ESerialPort(int code, int winCode, std::string port);

    int WinCode;      // -1 when there is none
    int Code;         // 1..24
    std::string Port; // the device path that failed to open; empty for other errors
};

// Why a port did not open, from the system's error number.
enum class PortOpenFailure {
    Missing,      // no such device path
    NoPermission, // the user may not use it
    InUse,        // another program (or this one) holds it
    Unplugged,    // the path is there, its device is not
    NotSerial,    // the path names something that is no serial port
    Other,
};
PortOpenFailure ClassifyOpenFailure(int error);

// The message of an error code 1..24; empty for any other code.
const std::string& SerialErrorMessage(int code);

// "<Ok>", or "<SerialError:" with the names of the errors present and ">".
std::string SerialErrorsToStr(TSerialErrors errors);

// Fills `list` with the system's serial ports (device paths), sorted ignoring case.
void EnumSerialPorts(std::vector<std::string>& list);

} // namespace devlink
