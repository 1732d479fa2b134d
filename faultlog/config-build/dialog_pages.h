#pragma once
// The older build's tab pages of the core's detailed dialog (its four-tab form): General and CPU
// as plain text in the text font, Call Stack and Modules as lists with a row image each. Each
// page has its header label above.
#include "faultlog/core/exception_dialogs.h"

#include <cstdint>
#include <string>

namespace faultlog_config {

class TMishapModuleOptions;

// The factory for the dialog; `options` (the labels) must outlive it.
faultlog::TDetailPageFactory OldDetailPageFactory(const TMishapModuleOptions* options);

// A version with at least two points is cut after its second one and gets "x" (7.0.1 gives
// 7.0.x); 7 and 7.0 stay as they are.
std::string OldVersionText(const std::string& version);
// Bytes in kilobytes, rounded, with " Kb".
std::string OldSizeText(uint64_t bytes);
// The CPU part of an older report: from its "Registers:" title (text 68) on; empty when none.
std::string OldCpuText(const TMishapModuleOptions& options, const std::string& report);

} // namespace faultlog_config
