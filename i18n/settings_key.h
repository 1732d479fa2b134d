#pragma once
// The registry key Kanterix keeps its settings under, and the value naming the interface language.

namespace i18n {

inline constexpr const char* kSettingsKey = "\\SOFTWARE\\Velmora\\Configuration\\1.0";
inline constexpr const char* kLanguageValue = "Language";

} // namespace i18n
