#pragma once
// Installation and shutdown of the library in a module: the state the dispatch works with, and
// the points through which exceptions reach it: the raise notification (the hooks), the
// end of an exception nobody catches (std::terminate), the application's exception handler at
// the event loop, the thread wrappers and the fault signals. A module without module data
// stays uninstalled, and every hook then passes straight on.
#include <cstdint>
#include <exception>

namespace faultlog {

// How a build of the library dispatches, where builds differ. The defaults are this build's.
struct TDispatchProfile {
    // Reporting is serialised by a busy flag instead of the handling lock: another thread waits
    // in 10 ms steps until it is clear; the thread that holds it (or the handler thread) finds it
    // set and drops the new exception, its caller's handler included.
    bool BusyFlag = false;
    // A handler thread only for exceptions of the main thread; other threads handle directly.
    bool HandlerThreadForMainOnly = false;
    // A matching filter with a message shows that message in an information box, and the
    // library's own handling is skipped; a filter without a message changes nothing.
    bool FilterBox = false;
    // The raise notification takes the raising code's registers, and the report of that
    // exception through ExceptionManager shows them.
    bool RaiseRegisters = false;
    // The detailed dialog in its four-tab form (General, Call Stack, Modules, CPU).
    bool FourTabDialog = false;
};

struct TInstallSettings {
    // A module without module data is not installed.
    bool RequireModuleData = true;
    // The terminate handler, the application's exception handler and the fault signals.
    bool Hooks = true;
    bool Watchdog = true;
    // Installing in the reporter process of another.
    bool Reporter = false;
    TDispatchProfile Profile;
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

// The application's exception handler that the hooks install: an exception that left an event
// handler goes to the library, and to the handler it replaced when the library passes it on.
void OnApplicationException(std::exception_ptr error);
// What OnApplicationException does with an exception the library passes on: the handler it
// replaced (the program's box) takes it.
void PassOnApplicationException(std::exception_ptr error);

// Counts its calls: only the first start and the matching last stop act. False when the
// library did not install.
bool MishapCoreInit(const TInstallSettings& settings = {});
void MishapCoreDone();

// The module whose copy of the library handles for this one, when this is not the main program
// and the main program carries the library; 0 otherwise.
uintptr_t ForwardingTarget();

} // namespace faultlog
