#include "faultlog/core/freeze_watchdog.h"

#include "faultlog/core/app_windows.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/facts_gathering.h"
#include "faultlog/core/fault_signals.h"
#include "faultlog/core/raise_data.h"
#include "faultlog/core/reporter.h"
#include "faultlog/core/threads_list.h"
#include "faultlog/core/window_facts.h"
#include "platform/thread_capture.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace faultlog {
namespace {

using namespace std::chrono_literals;

std::mutex ownerLock; // guards the thread object
// A plain pointer: no destructor of this file may run before the library's stop.
std::thread* watchdog = nullptr;
std::atomic<bool> terminated{false};
std::atomic<uint32_t> reports{0};
std::atomic<int> mainThreadHolds{0};

std::mutex waitLock;
// Made on first use (the watchdog may start before this file's statics) and never destroyed:
// the watchdog waits on it until the library stops, after the program's static objects went.
std::condition_variable& waitChangedSlot() {
    alignas(std::condition_variable) static unsigned char storage[sizeof(std::condition_variable)];
    static std::condition_variable* const changed = new (storage) std::condition_variable;
    return *changed;
}

struct TProbe {
    std::atomic<bool> Answered{false};
    std::atomic<bool> MainWindow{false};
};

// Probes go only to a living application: it says when it goes.
std::mutex probeLock;
QCoreApplication* probedApplication = nullptr;
QCoreApplication* goneApplication = nullptr;

void applicationGoes() {
    std::lock_guard lock(probeLock);
    goneApplication = probedApplication;
    probedApplication = nullptr;
}

bool sendProbe(const std::shared_ptr<TProbe>& probe) {
    std::lock_guard lock(probeLock);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app == goneApplication)
        return false;
    if (probedApplication != app) {
        // Told in the GUI thread once the application runs; until then it only receives.
        QMetaObject::invokeMethod(
            app, [] { qAddPostRoutine(applicationGoes); }, Qt::QueuedConnection);
        probedApplication = app;
    }
    return QMetaObject::invokeMethod(
        app,
        [probe] {
            probe->MainWindow = MainWindowOfProcess() != nullptr;
            RefreshWindowFacts();
            {
                std::lock_guard lock(waitLock);
                probe->Answered = true;
            }
            waitChangedSlot().notify_all();
        },
        Qt::QueuedConnection);
}

// Waits until the time is up or the watchdog stops; false when it stops.
template <class Predicate> bool waitFor(std::chrono::milliseconds time, Predicate done) {
    std::unique_lock lock(waitLock);
    waitChangedSlot().wait_for(lock, time, [&] { return terminated.load() || done(); });
    return !terminated;
}

bool wanted() {
    try {
        TMishapModuleOptionsEx* o = CurrentMishapLogOptions();
        return o->FreezeActivate && o->Active;
    } catch (...) {
        return false;
    }
}

int32_t freezeTimeout() {
    try {
        TMishapModuleOptionsEx* o = CurrentMishapLogOptions();
        return o->FreezeActivate && o->Active ? o->FreezeTimeout : 0;
    } catch (...) {
        return 0;
    }
}

void reportFreeze() {
    auto& core = Core();
    platform::TRegisters regs;
    TMemoryBlock stack;
    if (!CaptureThread(core.MainThreadId, core.MainStackTop, kStackSnapshotSize, regs, stack,
                       500))
        return; // no registers: nothing is reported
    TFaultFacts f;
    f.Kind = TFactsKind::Freeze;
    AddProcessHeader(f, core.Module);
    f.ThreadId = core.MainThreadId;
    f.ExceptionTime = NowLocal();
    f.ExceptionCount = ExceptionCounter();
    f.ExceptionAddress = regs.Rip;
    f.Language = false;
    f.Registers = regs;
    f.Blocks.push_back(std::move(stack));
    AddLiveBlock(f, TBlockRole::Code, core.MainThreadId, regs.Rip - 128, regs.Rip + 256, regs.Rip);
    AddThreadsModulesWindows(f, ThreadsList().Copy(), core.MainThreadId);
    try {
        AddOtherThreadStacks(f, CurrentMishapLogOptions()->CallStackFlags, {core.MainThreadId});
    } catch (...) {
    }
    const int answer = ReportThroughProcess(f);
    ++reports;
    if (answer == roTerminate)
        EndProgram(toTerminate);
    else if (answer == roRestart)
        EndProgram(toRestart);
}

void execute() {
    const pid_t self = platform::CurrentThreadId();
    NoteOwnThread(self, true);
    TFreezeCounter counter;
    bool mainWindow = false;
    std::shared_ptr<TProbe> probe;
    while (!terminated) {
        const int32_t timeout = freezeTimeout();
        if (!probe) {
            probe = std::make_shared<TProbe>();
            if (!sendProbe(probe)) {
                probe.reset();
                waitFor(50ms, [] { return false; });
                continue;
            }
        }
        if (!waitFor(std::chrono::milliseconds(TFreezeCounter::kProbeMs),
                     [&] { return probe->Answered.load(); }))
            break;
        if (probe->Answered) {
            mainWindow = probe->MainWindow;
            probe.reset();
            counter.Answered();
            // A responsive program is probed about three times a second.
            if (!waitFor(mainWindow ? 300ms : 50ms, [] { return false; }))
                break;
            continue;
        }
        if (!mainWindow || timeout <= 0)
            continue; // no main window yet, or the watchdog is off: nothing counts
        if (FaultBeingReported() || mainThreadHolds.load() > 0 || LastWords()) {
            // The library's own work holds the main thread, or the program ends.
            counter.Answered();
            continue;
        }
        if (counter.Unanswered(timeout)) {
            reportFreeze();
            // A window that stays frozen is reported again after the next time-out.
            counter.Answered();
        }
    }
    NoteOwnThread(self, false);
}

} // namespace

TMainThreadHold::TMainThreadHold() {
    const pid_t main = Core().MainThreadId;
    held_ = main != 0 && platform::CurrentThreadId() == main;
    if (held_)
        ++mainThreadHolds;
}

TMainThreadHold::~TMainThreadHold() {
    if (held_)
        --mainThreadHolds;
}

void StartWatchdog() {
    std::lock_guard lock(ownerLock);
    if (watchdog || !wanted())
        return;
    terminated = false;
    TOwnThreadScope own;
    watchdog = new std::thread(execute);
}

void StopWatchdog() {
    std::unique_ptr<std::thread> thread;
    {
        std::lock_guard lock(ownerLock);
        thread.reset(std::exchange(watchdog, nullptr));
    }
    if (!thread)
        return;
    {
        std::lock_guard lock(waitLock);
        terminated = true;
    }
    waitChangedSlot().notify_all();
    if (thread->get_id() == std::this_thread::get_id())
        thread->detach(); // stopped from its own report: it ends by itself
    else
        thread->join(); // it wakes within one probe
}

bool WatchdogRunning() {
    std::lock_guard lock(ownerLock);
    return watchdog != nullptr;
}

void UpdateWatchdog() {
    if (wanted())
        StartWatchdog();
    else
        StopWatchdog();
}

void UpdateWatchdogOnceTheEventLoopRuns() {
    static std::atomic<bool> registered{false};
    const auto schedule = [] {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { UpdateWatchdog(); });
    };
    if (QCoreApplication::instance())
        schedule();
    else if (!registered.exchange(true))
        qAddPreRoutine(schedule); // from the application object's constructor
}

uint32_t WatchdogReports() {
    return reports.load();
}

} // namespace faultlog
