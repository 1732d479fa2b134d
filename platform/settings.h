#pragma once
// Kanterix keeps its settings as string values under one registry key. Reads look in the current
// user's hive first and, whenever that gives an empty string, copy the machine-wide value over.
#include "platform/registry.h"

#include <string>

namespace platform {

inline constexpr const char* kSettingsKey = "\\SOFTWARE\\Velmora\\Configuration\\1.0";
// The value naming the interface language.
inline constexpr const char* kLanguageValue = "Language";

inline std::string ReadSetting(const std::string& name) {
    return RegReadString(kSettingsKey, name);
}
inline void WriteSetting(const std::string& name, const std::string& text) {
    RegWriteString(kSettingsKey, name, text);
}

} // namespace platform
