#include "faultlog/config-build/installation.h"

#include "faultlog/config-build/profile.h"
#include "faultlog/config-build/routine_names.h"
#include "faultlog/config-build/trace_log.h"
#include "faultlog/config-build/virtual_files.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/core/reporter.h"
#include "platform/process_info.h"

#include <mutex>

namespace faultlog_config {
namespace {
struct InstallationState {
    std::mutex lock;
    bool installed = false;
    std::unique_ptr<TMishapModulesList> modules;
    std::unique_ptr<TMishapModuleOptionsEx> options;
    bool coreStarted = false;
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
    // The hooks write their entries while the trace log is on.
    faultlog::SetHookTrace(TraceLibraryHook);
    // A program built without the library's data stays dormant, and its file says so at once:
    // its module record would first read its version texts and every exported symbol. Only
    // the trace log, which shows that search, still gets the whole of it.
    if (!IsInterlanLogActive() && !CarriesModuleData(platform::ownModuleBase()))
        return false;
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
    // The core handles, with this build's switches, options, report, log and sending.
    s.coreStarted = faultlog::MishapCoreInit(OlderInstallSettings());
    if (!s.coreStarted) {
        faultlog::MishapCoreDone(); // every start is paired with a stop
    } else {
        if (faultlog::TMishapModuleOptionsEx* running = faultlog::CurrentMishapLogOptions())
            ApplyOldOptions(*s.options, *running);
        InstallOldStages(s.options.get(), own->FileName);
    }
    s.installed = true;
    return true;
}

void StopMishapLog() {
    InstallationState& s = installation();
    std::lock_guard guard(s.lock);
    if (!s.installed)
        return;
    if (s.coreStarted) {
        faultlog::MishapCoreDone();
        RemoveOldStages();
        s.coreStarted = false;
    }
    s.options.reset();
    s.modules.reset();
    CloseOwnVirtualFiles();
    faultlog::SetHookTrace(nullptr);
    SaveLog();
    s.installed = false;
}

int OldReporterMain(const std::string& factsFile) {
    const faultlog::TFaultFacts facts = faultlog::ReadFaultFacts(factsFile);
    const uintptr_t own = platform::ownModuleBase();
    const std::string moduleFile = faultlog::ModuleFileName(own);
    TMishapModuleOptions options(moduleFile, false);
    if (!LoadSharedOptions(static_cast<uintptr_t>(facts.ModuleHandle), options,
                           MishapLogCurrentVersion, facts.ProcessId)) {
        TMishapModulesList modules;
        const TMishapModuleInfo* record = modules.RegisterModule(own);
        if (record && record->Options)
            options.Assign(record->Options.get());
    }
    InstallOldStages(&options, moduleFile);
    struct TRemove {
        ~TRemove() { RemoveOldStages(); }
    } remove;
    return faultlog::RunReporter(facts);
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

uintptr_t MishapRoutineByName(const std::string& name) {
    InstallationState& s = installation();
    std::lock_guard guard(s.lock);
    if (!s.installed || !s.modules)
        return 0;
    const uintptr_t own = platform::ownModuleBase();
    const TMishapModuleInfo* record = s.modules->Find(own);
    // The block exists from data version 405 on.
    if (!record || record->DataVersion <= 404 || !record->DebugData)
        return 0;
    const auto offset = FindRoutineOffset(*record->DebugData, name);
    return offset ? own + *offset : 0;
}

} // namespace faultlog_config
