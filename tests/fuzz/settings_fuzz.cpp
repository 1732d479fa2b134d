// The settings files (the current user's registry file) as the programs read them: every key and
// value is walked as strings and integers, and a serial port loads its stored settings from the
// key the programs use. Values that cannot be read raise the registry's own error.
#include "fuzz_target.h"

#include "link/serial_port.h"
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>

namespace settings_fuzz {
namespace {
using platform::TRegistry;

void walk(TRegistry& reg, const std::string& path, int depth) {
    if (depth > 8 || !reg.OpenKeyReadOnly(path))
        return;
    for (const std::string& name : reg.GetValueNames()) {
        try {
            reg.ReadString(name);
        } catch (const platform::ERegistryException&) {
        }
        reg.ReadInteger(name, -1);
    }
    const std::vector<std::string> keys = reg.GetKeyNames();
    for (size_t i = 0; i < keys.size() && i < 64; ++i)
        walk(reg, path + "\\" + keys[i], depth + 1);
}

void run(kxfuzz::Input input) {
    const char* file = std::getenv("KX_REGISTRY_USER");
    kxfuzz::WriteWorkFile(std::string(file).substr(kxfuzz::WorkFolder().size() + 1), input);
    TRegistry reg;
    walk(reg, "\\", 0);
    devlink::TSerialPort port;
    port.setObjectName("SerialPort1");
    port.SetStoredProps({devlink::spBasic, devlink::spFlowControl, devlink::spBuffer,
                         devlink::spTimeouts, devlink::spParity, devlink::spOthers});
    try {
        port.LoadSettings(devlink::stRegistry, "HKEY_CURRENT_USER\\Software\\Velmora\\Ports");
    } catch (const std::exception&) {
    }
}

kxfuzz::Seeds seeds() {
    const std::string file = std::getenv("KX_REGISTRY_USER");
    std::remove(file.c_str());
    {
        devlink::TSerialPort port;
        port.setObjectName("SerialPort1");
        port.SetStoredProps({devlink::spBasic, devlink::spFlowControl, devlink::spBuffer,
                             devlink::spTimeouts, devlink::spParity, devlink::spOthers});
        port.StoreSettings(devlink::stRegistry, "HKEY_CURRENT_USER\\Software\\Velmora\\Ports");
        TRegistry reg;
        reg.OpenKey("\\Software\\Velmora\\Kanterix\\Settings", true);
        reg.WriteString("Language", "Fran\xE7" "ais = \\ ] [x]\r\nZ\xFCrich");
        reg.WriteInteger("COM enable", 1);
    }
    return {{"port-and-settings.registry", kxfuzz::ReadFile(file)}};
}

const kxfuzz::Registration registration("settings", run, seeds);
} // namespace
} // namespace settings_fuzz
