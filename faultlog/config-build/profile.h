#pragma once
// The older build as a profile of the core: its dispatch switches, its options carried over into
// the core's, and its report, log and sending put in the core's stages. There is no second
// dispatcher: the core handles every exception, in this build's form.
#include "faultlog/core/installation.h"
#include "faultlog/core/options.h"

#include <string>

namespace faultlog_config {

class TMishapModuleOptions;

// Busy flag, handler thread for the main thread only, the filter box and the registers of the
// raise; the core's hooks, watchdog and module-data test as this build has them.
faultlog::TInstallSettings OlderInstallSettings();

// The options of this build in the core's terms: sending, freeze, termination, log and the
// filters (a class name with the message shown for it).
void ApplyOldOptions(const TMishapModuleOptions& old, faultlog::TMishapModuleOptions& core);

// Puts this build's report, duplicate test, log and sending into the core's stages; they read
// `options` (which must outlive them) and log beside `moduleFile`. Remove puts the core's back.
void InstallOldStages(const TMishapModuleOptions* options, const std::string& moduleFile);
void RemoveOldStages();

// The text the sending takes for the report being handled: the report, or what the log stage
// made of it (the request added, the whole log).
std::string OldTextToSend();

} // namespace faultlog_config
