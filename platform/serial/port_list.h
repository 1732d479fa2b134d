#pragma once
// The serial ports the system has, as device paths. Windows names its ports COM1, COM2...; here a
// port is named by its device path, and a name of the form "COMn" stands for the n-th entry of the
// sorted list (COM1 the first), so settings written on Windows still find a port.
#include <string>
#include <vector>

namespace platform::serial {

// "/dev/<name>" for every /sys/class/tty/<name> that has a device behind it (serial8250 slots
// without a UART, of type 0, are left out), sorted ignoring case.
std::vector<std::string> listSerialPorts(const std::string& sysClassTty = "/sys/class/tty",
                                         const std::string& devFolder = "/dev");

// The device path for a port name: "COMn" (any case, n >= 1) is the n-th listed port, or the name
// itself when there are fewer ports; every other name is a path already.
std::string resolvePortName(const std::string& name, const std::vector<std::string>& ports);
std::string resolvePortName(const std::string& name);

// The group whose members may use a port: the group owning its device file, or "dialout" (the
// serial ports' group on Debian) when the file cannot be looked at.
std::string portGroup(const std::string& path);

} // namespace platform::serial
