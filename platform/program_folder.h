#pragma once
// The folder of the running executable, with a trailing '/'. The programs find "Language",
// "DefaultConfig", "FirmwareUpdates" and "MyConfig" beside themselves.
#include <string>

namespace platform {

std::string programFolder();

// Tests point the programs at a folder of their own; an empty path restores the executable's.
void setProgramFolder(const std::string& folder);

} // namespace platform
