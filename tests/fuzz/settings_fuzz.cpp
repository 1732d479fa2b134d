// The settings files (the current user's registry file) as the programs read them: Kanterix's
// settings by name (a value the user's file lacks is copied over from the machine's), a serial
// port's stored settings from its key, and every key under "\Software" opened by its path as
// the readers open keys, its values read as strings and as integers. Values of another type or
// damaged numbers raise the registry's own error, which the readers expect.
#include "fuzz_target.h"

#include "link/serial_port.h"
#include "platform/registry.h"
#include "platform/settings.h"

#include <cstdio>
#include <cstdlib>

namespace settings_fuzz {
namespace {
using platform::TRegistry;

void walk(const std::string& path, int depth) {
    TRegistry reg;
    if (depth > 8 || !reg.OpenKeyReadOnly(path))
        return;
    for (const std::string& name : reg.GetValueNames()) {
        try {
            reg.ReadString(name);
        } catch (const platform::ERegistryException&) {
        }
        try {
            reg.ReadInteger(name, -1);
        } catch (const platform::ERegistryException&) {
        }
    }
    const std::vector<std::string> keys = reg.GetKeyNames();
    for (size_t i = 0; i < keys.size() && i < 64; ++i)
        walk(path + "\\" + keys[i], depth + 1);
}

void run(kxfuzz::Input input) {
    const char* file = std::getenv("KX_REGISTRY_USER");
    kxfuzz::WriteWorkFile(std::string(file).substr(kxfuzz::WorkFolder().size() + 1), input);
    for (const char* name : {"FFileName", "COM enable", "COM", "COMindex", "Language"})
        platform::ReadSetting(name);
    devlink::TSerialPort port;
    port.setObjectName("SerialPort1");
    port.SetStoredProps({devlink::spBasic, devlink::spFlowControl, devlink::spBuffer,
                         devlink::spTimeouts, devlink::spParity, devlink::spOthers});
    try {
        port.LoadSettings(devlink::stRegistry, "HKEY_CURRENT_USER\\Software\\Velmora\\Ports");
    } catch (const std::exception&) {
    }
    walk("\\Software", 0);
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
        reg.OpenKey(platform::kSettingsKey, true);
        reg.WriteString("Language", "Fran\xE7" "ais = \\ ] [x]\r\nZ\xFCrich");
        reg.WriteString("COM", "/dev/ttyUSB0");
        reg.WriteString("COM enable", "1");
        reg.WriteInteger("Top", -120);
    }
    return {{"port-and-settings.registry", kxfuzz::ReadFile(file)}};
}

const kxfuzz::Registration registration("settings", run, seeds);
} // namespace
} // namespace settings_fuzz
