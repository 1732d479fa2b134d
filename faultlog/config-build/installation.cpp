#include "faultlog/config-build/installation.h"

#include "faultlog/config-build/trace_log.h"
#include "faultlog/config-build/virtual_files.h"
#include "platform/process_info.h"

#include <mutex>

namespace faultlog_config {
namespace {
struct InstallationState {
    std::mutex lock;
    bool installed = false;
    std::unique_ptr<TMishapModulesList> modules;
    std::unique_ptr<TMishapModuleOptionsEx> options;
};

InstallationState& installation() {
    static InstallationState state;
    return state;
}
} // namespace

bool StartMishapLog() {
    InstallationState& s = installation();
    std::lock_guard guard(s.lock);
    if (s.installed)
        return true;
    if (platform::debuggerPresent())
        ActivateInterlanLog();
    s.modules = std::make_unique<TMishapModulesList>();
    const TMishapModuleInfo* own = s.modules->RegisterModule(platform::ownModuleBase());
    if (!own || !own->DebugData) {
        s.modules.reset();
        return false;
    }
    // This module's virtual files: no exception noted yet, then its options published.
    CreateOwnVirtualFiles(own->Handle);
    s.options = std::make_unique<TMishapModuleOptionsEx>(own->FileName, own->Handle);
    s.options->Assign(own->Options.get());
    s.installed = true;
    return true;
}

void StopMishapLog() {
    InstallationState& s = installation();
    std::lock_guard guard(s.lock);
    if (!s.installed)
        return;
    s.options.reset();
    s.modules.reset();
    CloseOwnVirtualFiles();
    SaveLog();
    s.installed = false;
}

bool IsMishapLogInstalled() {
    InstallationState& s = installation();
    std::lock_guard guard(s.lock);
    return s.installed;
}

TMishapModuleOptionsEx& CurrentMishapLogOptions() {
    InstallationState& s = installation();
    std::lock_guard guard(s.lock);
    if (!s.installed || !s.options)
        throw EMishapLogGeneralError(
            "Cannot use 'CurrentMishapLogOptions' function without MishapLog activate.");
    return *s.options;
}

} // namespace faultlog_config
