#pragma once
// The program's five settings, string values under one key. Reads look in the current user's hive
// first and, whenever that gives an empty string, copy the machine-wide value over.
#include "i18n/settings_key.h"
#include "platform/registry.h"

#include <string>

namespace app {

using platform::RegReadString;
using platform::RegWriteString;

using i18n::kSettingsKey;

// Shorthands for the settings key.
inline std::string ReadSetting(const std::string& name) {
    return RegReadString(kSettingsKey, name);
}
inline void WriteSetting(const std::string& name, const std::string& text) {
    RegWriteString(kSettingsKey, name, text);
}

} // namespace app
