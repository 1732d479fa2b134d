#pragma once
// The library's state while it is installed: created by the installation, read by the dispatch,
// the watchdog, the fault signals and the events, freed by the shutdown.
#include "faultlog/core/date_time.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/virtual_file.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace faultlog {

struct TMishapCoreState {
    std::atomic<bool> Installed{false};
    std::atomic<bool> Active{false};
    // This module is not the main program, whose copy of the library handles for it.
    bool Forwarding = false;
    // Running as the reporter process of another.
    bool Reporter = false;
    // While a module's static start or stop runs (handling then runs in the raising thread).
    std::atomic<bool> InInitialization{false};
    std::atomic<bool> InFinalization{false};
    uintptr_t Module = 0; // the library's own module
    pid_t MainThreadId = 0;
    uintptr_t MainStackTop = 0;
    TDateTime StartTime = 0;
    // The build's dispatch switches (see TDispatchProfile).
    bool BusyFlagProfile = false;
    bool HandlerThreadForMainOnly = false;
    bool FilterBoxProfile = false;
    std::atomic<bool> RaiseRegistersProfile{false};
    // Set while one exception is reported, under the busy-flag profile; its holder and the
    // handler thread of that report.
    std::atomic<bool> Busy{false};
    std::atomic<pid_t> BusyHolder{0};
    std::atomic<pid_t> BusyHandlerThread{0};

    std::unique_ptr<TMishapModulesList> Modules;
    std::unique_ptr<TMishapProcessesList> Processes;
    // The module's running options (CurrentMishapLogOptions) and the options in force for the
    // exception being handled.
    std::unique_ptr<TMishapModuleOptionsEx> Options;
    std::unique_ptr<TMishapModuleOptionsEx> HandlingOptions;

    // One exception is handled at a time in the process.
    std::mutex HandlingLock;

    std::mutex SwitchedOffLock;
    std::vector<pid_t> SwitchedOff;
    std::atomic<int> SwitchedOffCount{0};
};

TMishapCoreState& Core();

} // namespace faultlog
