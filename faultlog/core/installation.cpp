#include "faultlog/core/installation.h"

#include "faultlog/core/class_tests.h"
#include "faultlog/core/code_libraries.h"
#include "faultlog/core/code_patching.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/exception_cache.h"
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/fault_signals.h"
#include "faultlog/core/freeze_watchdog.h"
#include "faultlog/core/hook_trace.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/mail_client.h"
#include "faultlog/core/memory_helpers.h"
#include "faultlog/core/memory_reserve.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/core/raise_data.h"
#include "faultlog/core/report_builder.h"
#include "faultlog/core/restart.h"
#include "faultlog/core/threads_list.h"
#include "faultlog/core/version.h"
#include "faultlog/core/virtual_file.h"
#include "faultlog/core/web_pages.h"
#include "platform/app_exception.h"
#include "platform/process_info.h"
#include "platform/thread_capture.h"

#include <QCoreApplication>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <unistd.h>

// Where the main thread's stack stood when the program started: its frames lie below.
extern "C" void* __libc_stack_end;

namespace faultlog {
namespace {

std::mutex startLock;
int starts = 0;
TInstallSettings installedWith;
std::terminate_handler previousTerminate = nullptr;
platform::ApplicationExceptionHandler& originalHandlerSlot() {
    static platform::ApplicationExceptionHandler handler;
    return handler;
}
bool handlerSet = false;
bool pageCapture = false;

uintptr_t mainModuleBase() {
    for (const auto& m : platform::loadedModules())
        if (m.MainProgram)
            return m.Base;
    return 0;
}

void reportInternalError(const std::string& section) {
    InternalError(section);
}

// An exception that nobody catches ends here with its frames still on the stack: it is
// reported, what waits to be reported is logged, and the program ends as the handling decided
// (never through abort).
[[noreturn]] void onTerminate() {
    static std::atomic<pid_t> first{0};
    // A terminate within the report of this thread's own is logged with it, once.
    static thread_local int depth = 0;
    const std::exception_ptr error = std::current_exception();
    const pid_t self = platform::CurrentThreadId();
    pid_t expected = 0;
    if (error && IsMishapLogInstalled() && !first.compare_exchange_strong(expected, self) &&
        expected != self) {
        // Another thread's terminate ends the program, with this error among what it logs.
        WaitForTheEnd(error);
    }
    if (error && IsMishapLogInstalled() && ++depth <= 2) {
        TerminateWithReport(error, [&error] {
            const TRaiseSite site = RaiseSiteOf(error);
            TraceHook("GoNotify",
                      {THookTraceArg::Type(ExceptionObjectRef(error).Type),
                       THookTraceArg::Pointer(reinterpret_cast<const void*>(site.Address)),
                       THookTraceArg::Boolean(site.Serial ? site.Language : true)},
                      2);
            ExceptionManager(error, 0, ekAutomatic);
            TraceHook("GoNotify", -2);
        });
    }
    if (previousTerminate && previousTerminate != onTerminate)
        previousTerminate();
    std::abort();
}

} // namespace

// The event loop's boundary: the library is the application's exception handler, and the
// handler it replaced runs when the library passes the exception on.
void OnApplicationException(std::exception_ptr error) {
    if (HookTraceOn()) {
        QCoreApplication* application = QCoreApplication::instance();
        TraceHook("Hooked_GUIHandleException",
                  {THookTraceArg::Type(application ? &typeid(*application) : nullptr),
                   THookTraceArg::Type(ExceptionObjectRef(error).Type)});
    }
    if (ExceptionManager(error, 0, ekWindow))
        PassOnApplicationException(error);
}

void PassOnApplicationException(std::exception_ptr error) {
    if (originalHandlerSlot())
        originalHandlerSlot()(error);
    else
        platform::ShowApplicationException(error);
}

namespace {

// The program's end logs what is still kept or waits its turn: the end of its event loop, the
// application going, exit(). The kept ones' own report is a queued call, which an ended loop
// never runs.
void logKeptAtTheEnd() {
    LogKeptExceptions();
}

// Once for each application object.
void watchTheEnd() {
    static std::atomic<QCoreApplication*> watched{nullptr};
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || watched.exchange(app) == app)
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        NoteMainLoopEnded();
        logKeptAtTheEnd();
    });
    qAddPostRoutine(logKeptAtTheEnd);
    QObject::connect(app, &QObject::destroyed, [] { watched = nullptr; });
}

void freeState() {
    auto& core = Core();
    StopThreadsList();
    {
        std::lock_guard lock(core.SwitchedOffLock);
        core.SwitchedOff.clear();
        core.SwitchedOffCount = 0;
    }
    core.Modules.reset();
    core.Processes.reset();
    core.HandlingOptions.reset();
    core.Options.reset();
    core.Installed = false;
}

} // namespace

uintptr_t ForwardingTarget() {
    const uintptr_t main = mainModuleBase();
    const uintptr_t own = platform::ownModuleBase();
    if (main == 0 || main == own || !IsCompatibleVersion(main))
        return 0;
    return RoutineOfModule(main, "ExceptionManager") ? main : 0;
}

bool MishapCoreInit(const TInstallSettings& settings) {
    std::lock_guard lock(startLock);
    if (starts++ > 0)
        return IsMishapLogInstalled();
    auto& core = Core();
    try {
        installedWith = settings;
        SetInternalErrorHandler(reportInternalError);
        TInternalErrorSources sources;
        sources.Location = InternalErrorLocation;
        sources.CallStack = InternalErrorCallStack;
        sources.MailClient = [](const std::string& to, const std::string& subject,
                                const std::string& file) {
            return InternalSendMail(to, subject, "", file);
        };
        SetInternalErrorSources(sources);
        core.Module = platform::ownModuleBase();
        core.Forwarding = !settings.Reporter && ForwardingTarget() != 0;
        core.Reporter = settings.Reporter;
        core.BusyFlagProfile = settings.Profile.BusyFlag;
        core.HandlerThreadForMainOnly = settings.Profile.HandlerThreadForMainOnly;
        core.FilterBoxProfile = settings.Profile.FilterBox;
        core.RaiseRegistersProfile = settings.Profile.RaiseRegisters;
        SetFourTabDialog(settings.Profile.FourTabDialog);
        core.Busy = false;
        NoteStartFolder();
        RecentExceptions().Clear();
        ClearRaises();
        ClearStackSnapshot();
        SetEventsSuppressed(false);
        SetDialogShowing(false);
        ResetHandlingState();
        if (settings.RequireModuleData && !IsMishapLogModule(core.Module))
            return false; // every hook passes straight on
        // The libraries a report reads code with cost the start some milliseconds: they open
        // once the window is up, or at the first report.
        OpenCodeLibrariesOnceAWindowShows();
        core.Modules = std::make_unique<TMishapModulesList>();
        core.Processes = std::make_unique<TMishapProcessesList>();
        const std::string fileName = ModuleFileName(core.Module);
        core.Options = std::make_unique<TMishapModuleOptionsEx>(fileName);
        core.Options->ModuleHandle = core.Module;
        if (TMishapModuleInfo* own = core.Modules->RegisterModule(core.Module))
            if (own->Options)
                core.Options->Assign(own->Options.get());
        core.HandlingOptions = std::make_unique<TMishapModuleOptionsEx>("");

        // The main thread: the one that installs, as a rule (installation runs at start-up).
        core.MainThreadId = getpid();
        if (platform::CurrentThreadId() == core.MainThreadId) {
            NoteThreadStack(reinterpret_cast<uintptr_t>(__libc_stack_end));
            core.MainStackTop = ThreadRaiseData().StackHigh;
        }
        core.StartTime = NowLocal();
        StartThreadsList(core.MainThreadId, core.MainStackTop);
        ClearLastMishapLogError();
        core.Active = true;
        core.Installed = true;
        // The shared options of this user's processes that crashed or were killed.
        RemoveStaleVirtualFiles();

        if (settings.Hooks && !core.Forwarding) {
            previousTerminate = std::set_terminate(onTerminate);
            originalHandlerSlot() =
                platform::setApplicationExceptionHandler(OnApplicationException);
            handlerSet = true;
            InstallFaultSignals();
            // Only a CGI program's writes are kept; the test is made at each write, as the
            // program may set up its environment after the library started.
            pageCapture = InstallPageCapture();
        }
        if (settings.Hooks)
            platform::InstallThreadCapture();
        static std::once_flag atExit;
        std::call_once(atExit, [] { std::atexit(logKeptAtTheEnd); });
        if (QCoreApplication::instance())
            watchTheEnd();
        if (settings.Watchdog && !core.Forwarding) {
            WatchOptions(core.Options.get(), UpdateWatchdog);
            UpdateWatchdogOnceTheEventLoopRuns();
        }
        TakeMemoryReserve();
        return true;
    } catch (...) {
        try {
            InternalError("MishapCore.Init");
        } catch (...) {
        }
        freeState();
        return false;
    }
}

void MishapCoreDone() {
    std::lock_guard lock(startLock);
    if (starts == 0 || --starts > 0)
        return;
    auto& core = Core();
    try {
        if (core.Installed) {
            // Waits for a handling under way.
            { std::lock_guard handling(core.HandlingLock); }
            WatchOptions(nullptr, nullptr);
            StopWatchdog();
            if (handlerSet) {
                std::set_terminate(previousTerminate);
                platform::setApplicationExceptionHandler(std::move(originalHandlerSlot()));
                originalHandlerSlot() = nullptr;
                handlerSet = false;
            }
            RemoveFaultSignals();
            if (pageCapture)
                RemovePageCapture();
            pageCapture = false;
            core.Active = IsMishapLogActiveInThread(platform::CurrentThreadId()) && core.Active;
            freeState();
            CloseSharedOptionsFile();
        }
    } catch (...) {
        try {
            InternalError("MishapCore.Done");
        } catch (...) {
        }
    }
    core.Installed = false;
    SetFourTabDialog(false);
    SetInternalErrorSources({});
    ReleaseMemoryReserve();
}

} // namespace faultlog

namespace {
// A library started before the application object watches its end once that is made.
void watchTheEndOfTheApplication() {
    if (faultlog::IsMishapLogInstalled())
        faultlog::watchTheEnd();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(watchTheEndOfTheApplication)
