#pragma once
// Installation and shutdown of the library in a module: the state the dispatch works with, and
// the points through which exceptions reach it: the raise notification (the hooks), the
// end of an exception nobody catches (std::terminate), the application's exception handler at
// the event loop, the thread wrappers and the fault signals. A module without module data
// stays uninstalled, and every hook then passes straight on.
#include <cstdint>

namespace faultlog {

struct TInstallSettings {
    // A module without module data is not installed.
    bool RequireModuleData = true;
    // The terminate handler, the application's exception handler and the fault signals.
    bool Hooks = true;
    bool Watchdog = true;
    // Installing in the reporter process of another.
    bool Reporter = false;
};

// How the reporter process installs the library: without module data, hooks or watchdog.
inline TInstallSettings ReporterInstallSettings() {
    TInstallSettings settings;
    settings.RequireModuleData = false;
    settings.Hooks = false;
    settings.Watchdog = false;
    settings.Reporter = true;
    return settings;
}

// Counts its calls: only the first start and the matching last stop act. False when the
// library did not install.
bool MishapCoreInit(const TInstallSettings& settings = {});
void MishapCoreDone();

// The module whose copy of the library handles for this one, when this is not the main program
// and the main program carries the library; 0 otherwise.
uintptr_t ForwardingTarget();

} // namespace faultlog
