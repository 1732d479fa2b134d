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

    int WinCode; // -1 when there is none
    int Code;    // 1..24
};

// The message of an error code 1..24; empty for any other code.
const std::string& SerialErrorMessage(int code);

// "<Ok>", or "<SerialError:" with the names of the errors present and ">".
std::string SerialErrorsToStr(TSerialErrors errors);

// Fills `list` with the system's serial ports (device paths), sorted ignoring case.
void EnumSerialPorts(std::vector<std::string>& list);

} // namespace devlink
