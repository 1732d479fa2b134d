// A serial port's stored settings in an INI file, as a port loads them (its own section: speed,
// framing, flow control, buffers, time-outs, parity handling, event character): damaged values
// give the defaults or the port's load error, and what loads is stored back.
#include "fuzz_target.h"

#include "link/serial_errors.h"
#include "link/serial_port.h"

namespace port_ini_fuzz {
namespace {

void prepare(devlink::TSerialPort& port) {
    port.setObjectName("SerialPort1");
    port.SetStoredProps({devlink::spBasic, devlink::spFlowControl, devlink::spBuffer,
                         devlink::spTimeouts, devlink::spParity, devlink::spOthers});
}

void run(kxfuzz::Input input) {
    const std::string file = kxfuzz::WriteWorkFile("port.ini", input);
    devlink::TSerialPort port;
    prepare(port);
    try {
        port.LoadSettings(devlink::stIniFile, file);
        port.StoreSettings(devlink::stIniFile, kxfuzz::WorkFolder() + "/stored.ini");
    } catch (const devlink::ESerialPort&) {
    }
}

kxfuzz::Seeds seeds() {
    const std::string file = kxfuzz::WorkFolder() + "/seed.ini";
    devlink::TSerialPort port;
    prepare(port);
    port.SetPort("/dev/ttyUSB0");
    port.SetBaudRate(devlink::brCustom);
    port.SetCustomBaudRate(250000);
    port.SetEventChar('\xFC');
    port.StoreSettings(devlink::stIniFile, file);
    return {{"custom-speed.ini", kxfuzz::ReadFile(file)}};
}

const kxfuzz::Registration registration("port_ini", run, seeds);
} // namespace
} // namespace port_ini_fuzz
