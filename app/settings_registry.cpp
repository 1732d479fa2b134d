/*
 * Reads and writes string settings in the registry, with the machine-wide hive as the fallback for
 * the current user's. A read that finds nothing for the user stores the fallback under the user's
 * key, so later reads find it there. Writes go to the user's hive alone, and registry exceptions
 * stay inside.
 */
#include "app/settings_registry.h"

#include "platform/registry.h"

namespace app {
namespace {
std::string readFrom(platform::RootKey root, const std::string& key, const std::string& name) {
    try {
        platform::TRegistry reg(root);
        bool opened = root == platform::RootKey::HKEY_CURRENT_USER ? reg.OpenKey(key, false)
                                                                   : reg.OpenKeyReadOnly(key);
        if (!opened)
            return {};
        return reg.ReadString(name);
    } catch (const platform::ERegistryException&) {
        return {}; // a value of another type reads as empty
    }
}
} // namespace

std::string RegReadString(const std::string& key, const std::string& name) {
    std::string value = readFrom(platform::RootKey::HKEY_CURRENT_USER, key, name);
    if (value.empty()) {
        value = readFrom(platform::RootKey::HKEY_LOCAL_MACHINE, key, name);
        // Runs for an empty fallback too; if the write fails, the caller still gets the value.
        RegWriteString(key, name, value);
    }
    return value;
}

void RegWriteString(const std::string& key, const std::string& name, const std::string& text) {
    try {
        platform::TRegistry reg(platform::RootKey::HKEY_CURRENT_USER);
        if (reg.OpenKey(key, true)) {
            reg.WriteString(name, text);
            reg.CloseKey();
        }
    } catch (const platform::ERegistryException&) {
        // nothing is written and nothing reported
    }
}

} // namespace app
