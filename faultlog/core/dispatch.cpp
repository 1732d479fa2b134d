#include "faultlog/core/dispatch.h"

#include "faultlog/core/app_windows.h"
#include "faultlog/core/call_stack.h"
#include "faultlog/core/class_tests.h"
#include "faultlog/core/code_libraries.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/event_exports.h"
#include "faultlog/core/events.h"
#include "faultlog/core/exception_cache.h"
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/facts_gathering.h"
#include "faultlog/core/fault_signals.h"
#include "faultlog/core/freeze_watchdog.h"
#include "faultlog/core/hashes.h"
#include "faultlog/core/installation.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/memory_helpers.h"
#include "faultlog/core/memory_reserve.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/pending_notes.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/raise_data.h"
#include "faultlog/core/raise_registers.h"
#include "faultlog/core/report_text.h"
#include "faultlog/core/request_dialogs.h"
#include "faultlog/core/reporter.h"
#include "faultlog/core/restart.h"
#include "faultlog/core/screenshot.h"
#include "faultlog/core/smtp_client.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/text_helpers.h"
#include "faultlog/core/threads_list.h"
#include "faultlog/core/web_pages.h"
#include "faultlog/core/window_facts.h"
#include "platform/dialogs.h"
#include "platform/file_writer.h"
#include "platform/process_info.h"
#include "platform/text_codec.h"
#include "platform/thread_capture.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <new>
#include <thread>
#include <unistd.h>
#include <vector>

namespace faultlog {

TMishapCoreState& Core() {
    static TMishapCoreState state;
    return state;
}

namespace {

using namespace std::chrono_literals;

// ---- Handling state

std::atomic<uint32_t> stage{0};
// Set when the waiting thread stops waiting: the handler thread ends at its next stage.
std::atomic<bool> cancelHandling{false};
struct TCancelled {};

void enterStage(uint32_t number) {
    stage = number;
    if (cancelHandling)
        throw TCancelled{};
}
std::atomic<bool> recordInUse{false};
// The library starts while the program's statics are still being made: its own are constant
// or made on first use.
TMishapExceptionRecord& currentRecordSlot() {
    static TMishapExceptionRecord record;
    return record;
}
std::atomic<bool> directMode{false};
std::atomic<bool> eventsSuppressed{false};
std::atomic<bool> dialogShowing{false};
std::atomic<bool> guiClosing{false};
// The program's end has begun from within (BeginLastWords); what guiClosing was before.
std::atomic<bool> lastWords{false};
std::atomic<bool> guiClosingBefore{false};
// The program's event loop has ended (its end may still show windows from loops of its own).
std::atomic<bool> mainLoopEnded{false};
// The thread that ends the program through std::terminate: its loops below take nothing more.
std::atomic<pid_t> terminatingThread{0};
// The thread that holds the handling lock in ExceptNotify (0: none, or a send's thread).
std::atomic<pid_t> lockHolder{0};
TDialogChoices choices;
std::atomic<uint32_t> exceptionCounter{0};
std::atomic<bool> terminationRequested{false};
std::mutex textsLock;
std::string& lastExceptionMessage() {
    static std::string text;
    return text;
}
std::string& customExceptionMessage() {
    static std::string text;
    return text;
}
std::string& bugIdentifier() {
    static std::string text;
    return text;
}
constinit std::vector<TDateTime> crashTimes;
std::atomic<uintptr_t> lastHandledAddress{0};
// The thread that waits in ExceptNotify for the handler thread: the "raising thread".
std::atomic<pid_t> waitingThread{0};

std::mutex programEndLock;
TProgramEnd& programEndSlot() {
    static TProgramEnd end;
    return end;
}

void logLeftBehind();

// Ends the program once what is kept or waits its turn is logged. The caller owns the handling
// (it ends one, or holds the lock).
void endProgram(uint8_t operation) {
    const bool began = !lastWords.load();
    if (began)
        BeginLastWords();
    logLeftBehind();
    TProgramEnd end;
    {
        std::lock_guard lock(programEndLock);
        end = programEndSlot();
    }
    if (end) {
        end(operation);
        if (began)
            EndLastWords();
        return;
    }
    RemoveLiveSendFolders();
    RestartOrTerminate(operation == toRestart);
}

// The thread that a handler thread hands its calls to can take none: it ends the program
// through std::terminate, or stands in a fault's handler.
bool threadGone(pid_t thread) {
    return thread != 0 && lastWords.load() &&
           (thread == terminatingThread.load() || thread == FaultReportingThread());
}

// ---- The pending call: a routine the handler thread hands to the waiting thread.

std::mutex pendingLock;
// Never destroyed: a report may still be made while the program's static objects go.
std::condition_variable& pendingChangedSlot() {
    alignas(std::condition_variable) static unsigned char storage[sizeof(std::condition_variable)];
    static std::condition_variable* const changed = new (storage) std::condition_variable;
    return *changed;
}
const std::function<void()>* pendingCall = nullptr;
bool handlerRunning = false;
bool waiterPresent = false;

void runSwallowing(const std::function<void()>& routine) {
    try {
        routine();
    } catch (...) {
    }
}

// Runs a pending call when there is one (in the waiting thread).
void servePendingCall() {
    const std::function<void()>* call = nullptr;
    {
        std::lock_guard lock(pendingLock);
        call = pendingCall;
    }
    if (!call)
        return;
    runSwallowing(*call);
    {
        std::lock_guard lock(pendingLock);
        pendingCall = nullptr;
    }
    pendingChangedSlot().notify_all();
}

// Runs the routine in the thread that waits for the handler thread (this one when it is that
// thread or when there is none); its exceptions are swallowed.
void runInWaitingThread(const std::function<void()>& routine) {
    const pid_t waiting = waitingThread.load();
    if (!directMode && waiting != 0 && waiting != platform::CurrentThreadId()) {
        std::unique_lock lock(pendingLock);
        // A waiting thread that ends the program takes nothing: the routine is left out.
        if (threadGone(waiting))
            return;
        if (handlerRunning && waiterPresent) {
            pendingCall = &routine;
            pendingChangedSlot().notify_all();
            while (!pendingChangedSlot().wait_for(lock, 50ms, [waiting] {
                return pendingCall == nullptr || !waiterPresent || threadGone(waiting);
            })) {
            }
            if (pendingCall == nullptr)
                return;
            if (threadGone(waiting))
                return; // what it was running stays unfinished below its end
            pendingCall = nullptr; // the waiting thread left: it runs here
        }
    }
    runSwallowing(routine);
}

struct TFlag {
    bool& Flag;
    bool Old;
    explicit TFlag(bool& flag, bool value = true) : Flag(flag), Old(flag) { Flag = value; }
    ~TFlag() { Flag = Old; }
};

// ---- A quit asked for while the GUI thread is held by a handling (its dialog shows, or it
// waits for the handler thread or its turn) ends no loop of the library's: it is kept, and
// carried out once the handling on the GUI thread is over.

std::atomic<bool> quitDeferred{false};
// The handlings under way on the GUI thread (nested ones too).
thread_local int guiHandlings = 0;

bool keptWaiting();

void carryOutDeferredQuit() {
    // The exceptions kept meanwhile are reported first; their end carries the quit out.
    if (keptWaiting() || !quitDeferred.exchange(false))
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new QEvent(QEvent::Quit));
}

// ---- Exceptions of the GUI thread that come while a handling holds it (a timer or a paint that
// throws again and again while the dialog shows, while the thread waits for its turn behind a
// send): each is kept, with the stack its raise left, and reported in its turn once the GUI
// thread is free, in the order they came. None goes to the program's own handler meanwhile: its
// box would stand over the library's windows, owned by one that goes before it.

constexpr size_t kMaxKept = 1000;
std::mutex keptExceptionsLock;
// Never destroyed: an exception may still be kept while the program's static objects go. It
// holds no memory while it is empty (the leak catcher counts what is held at the end).
using TKept = std::vector<TNotifyArguments>;
TKept& keptSlot() {
    alignas(TKept) static unsigned char storage[sizeof(TKept)];
    static TKept* const kept = new (storage) TKept;
    return *kept;
}
std::atomic<bool> keptReportPosted{false};

bool keptWaiting() {
    std::lock_guard lock(keptExceptionsLock);
    return !keptSlot().empty();
}

void reportKeptExceptions();

// The kept exceptions are reported from the GUI thread's event loop, outside any handling.
void postKeptReport() {
    auto* app = QCoreApplication::instance();
    if (!app || !keptWaiting() || keptReportPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        app, [] { reportKeptExceptions(); }, Qt::QueuedConnection);
    // The program's end reports what is still kept, its dialogs shown while they can be.
    static std::atomic<QCoreApplication*> watched{nullptr};
    if (watched.exchange(app) != app)
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { reportKeptExceptions(); });
}

// An exception reported later than it came: its thread, its time, and the stack its raise left
// (the one snapshot of a raise goes to the next: this exception's is copied now).
TNotifyArguments laterArguments(const TNotifyArguments& a, const TObjectRef& object) {
    TNotifyArguments later = a;
    if (!later.ThreadID)
        later.ThreadID = platform::CurrentThreadId();
    if (!later.Time)
        later.Time = NowLocal();
    if (!later.Snapshot) {
        TStackSnapshot snapshot = CopyStackSnapshot();
        if (snapshot.Object && snapshot.Object == object.Object && !snapshot.Bytes.empty())
            later.Snapshot = std::make_shared<const TStackSnapshot>(std::move(snapshot));
    }
    return later;
}

// Notes an exception that is reported later among the errors not logged yet.
uint32_t notePending(TPendingKind kind, const TNotifyArguments& a, const TObjectRef& object) {
    return NotePending(kind, a.ThreadID, a.Time, a.Address, ClassNameOf(object),
                       ExceptionMessageOf(a.Exception));
}

void keepForLater(const TNotifyArguments& a, const TObjectRef& object) {
    TNotifyArguments kept = laterArguments(a, object);
    kept.Kept = true;
    kept.NoteSerial = notePending(TPendingKind::Kept, kept, object);
    bool full = false;
    {
        std::lock_guard lock(keptExceptionsLock);
        full = keptSlot().size() >= kMaxKept;
        if (!full)
            keptSlot().push_back(std::move(kept));
    }
    if (full) {
        ForgetPending(kept.NoteSerial);
        std::fprintf(
            stderr, "MishapLog: %zu errors wait to be reported already; this one is not: %s: %s\n",
            kMaxKept, ClassNameOf(object).c_str(), ExceptionMessageOf(a.Exception).c_str());
    }
    postKeptReport();
}

// ---- Exceptions that wait their turn behind another handling (blocked on its lock, or the GUI
// thread's wait). Each is listed while it waits: the program's end logs those still waiting.

struct TWaitingTurn {
    TNotifyArguments Arguments;
    bool Taken = false; // logged by the program's end meanwhile: not handled again
};
std::mutex waitingLock;
using TWaitingList = std::vector<std::shared_ptr<TWaitingTurn>>;
// Never destroyed, as the kept ones.
TWaitingList& waitingSlot() {
    alignas(TWaitingList) static unsigned char storage[sizeof(TWaitingList)];
    static TWaitingList* const list = new (storage) TWaitingList;
    return *list;
}

class TWaitingRegistration {
public:
    TWaitingRegistration(const TNotifyArguments& a, const TObjectRef& object)
        : entry_(std::make_shared<TWaitingTurn>()) {
        entry_->Arguments = laterArguments(a, object);
        entry_->Arguments.NoteSerial =
            notePending(TPendingKind::Waiting, entry_->Arguments, object);
        std::lock_guard lock(waitingLock);
        waitingSlot().push_back(entry_);
    }
    ~TWaitingRegistration() {
        // Its handling notes it again, as in hand.
        ForgetPending(entry_->Arguments.NoteSerial);
        std::lock_guard lock(waitingLock);
        std::erase(waitingSlot(), entry_);
        if (waitingSlot().empty())
            TWaitingList().swap(waitingSlot());
    }
    TWaitingRegistration(const TWaitingRegistration&) = delete;
    TWaitingRegistration& operator=(const TWaitingRegistration&) = delete;
    bool Taken() const {
        std::lock_guard lock(waitingLock);
        return entry_->Taken;
    }

private:
    std::shared_ptr<TWaitingTurn> entry_;
};

// ---- Events of the waiting GUI thread while a dialog shows: input is dropped with a beep (a
// window's close button too: the code that waits may use that window after the wait),
// quitting waits for the handling's end, everything else runs.

// The send's progress window takes input all the same: its Cancel ends the send.
bool inSendProgressWindow(QObject* watched) {
    const TSendProgressDialog* progress = SendProgressDialog();
    if (!progress || !watched)
        return false;
    if (auto* window = qobject_cast<QWindow*>(watched))
        return window == progress->windowHandle();
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && (widget == progress || progress->isAncestorOf(widget));
}

// What the user does to a window (a key, a click, the window system's close request); the
// program's own closes are not among it. A widget's window passes both kinds on to its widget,
// the request as a spontaneous close, the program's close() as a plain one; a window of no
// widget has only the first kind spontaneous.
bool isUserInput(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        if (auto* window = qobject_cast<QWindow*>(watched))
            return e->spontaneous() && !window->inherits("QWidgetWindow");
        return e->spontaneous() && watched->isWidgetType();
    default:
        return false;
    }
}

// The GUI thread held by a handling: a quit waits for the handling's end, input is dropped with
// one beep. While the dialog shows every window drops it, and a pass ends after a few events;
// while the thread waits its turn, only the windows it had before drop it (the code that waits
// may use them after the wait), those made meanwhile (a send's progress window, its outcome box,
// the dialog of another thread's handling) take it.
class THoldFilter : public QObject {
public:
    THoldFilter(bool newWindowsTakeInput, int eventsPerPass)
        : newWindowsTakeInput_(newWindowsTakeInput), eventsPerPass_(eventsPerPass) {
        if (newWindowsTakeInput)
            for (QWindow* window : QGuiApplication::topLevelWindows())
                before_.push_back(window);
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~THoldFilter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (isUserInput(watched, e))
            return dropInput(watched, e);
        if (e->type() == QEvent::Quit) {
            quitDeferred = true;
            return true;
        }
        if (eventsPerPass_ && e->type() != QEvent::Close && ++count_ >= eventsPerPass_)
            if (auto* d = QAbstractEventDispatcher::instance())
                d->interrupt();
        return false;
    }

private:
    bool dropInput(QObject* watched, QEvent* e) {
        if (inSendProgressWindow(watched) || (newWindowsTakeInput_ && !fromWindowBefore(watched)))
            return false;
        // A close refused, not merely unseen: a widget's window closes when its widget does not
        // ignore the close.
        e->ignore();
        if (!beeped_) {
            QApplication::beep();
            beeped_ = true;
        }
        return true;
    }
    bool fromWindowBefore(QObject* watched) const {
        QWindow* window = qobject_cast<QWindow*>(watched);
        if (auto* widget = qobject_cast<QWidget*>(watched))
            window = widget->window()->windowHandle();
        while (window && window->parent())
            window = window->parent();
        return window && std::find(before_.begin(), before_.end(), window) != before_.end();
    }
    const bool newWindowsTakeInput_;
    const int eventsPerPass_;
    std::vector<QPointer<QWindow>> before_;
    bool beeped_ = false;
    int count_ = 0;
};

// While the library's dialog shows, a quit (a Quit action, the last window closed, the session
// ending) ends it unanswered, as the program's end does; the quit itself is carried out after
// the handling, so that no loop of the library's is ended under it.
class TQuitFilter : public QObject {
public:
    TQuitFilter() : below_(QApplication::activeModalWidget()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TQuitFilter() override {
        QCoreApplication::instance()->removeEventFilter(this);
        if (guiHandlings == 0) { // a dialog for another thread's handling
            carryOutDeferredQuit();
            postKeptReport();
        }
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Quit)
            return false;
        quitDeferred = true;
        asked_ = true;
        // The modal windows above the one on top when the dialog began are the library's.
        for (int i = 0; i < 16; ++i) {
            QWidget* top = QApplication::activeModalWidget();
            if (!top || top == below_)
                break;
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialog->done(QDialog::Rejected);
            else
                top->close();
            if (QApplication::activeModalWidget() == top)
                break;
        }
        return true;
    }
    bool Asked() const { return asked_; }

private:
    QPointer<QWidget> below_;
    bool asked_ = false;
};

bool isGuiThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// One filtered pass of the waiting GUI thread's events; false when it failed.
bool pumpFilteredEvents() {
    try {
        constexpr int kEventsPerPass = 11;
        THoldFilter filter(/*newWindowsTakeInput=*/false, kEventsPerPass);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Where windows can be shown

// Runs `routine` on the GUI thread and waits for it: in this thread when it is the GUI thread,
// as a pending call when the waiting thread is, else as a queued call that the GUI thread must
// take within a bound. False when no GUI thread took it.
bool runOnGui(const std::function<void()>& routine) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || guiClosing)
        return false;
    if (isGuiThread()) {
        routine();
        return true;
    }
    const pid_t waiting = waitingThread.load();
    if (!directMode && waiting != 0 && waiting == Core().MainThreadId) {
        std::exception_ptr error;
        runInWaitingThread([&] {
            try {
                routine();
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error)
            std::rethrow_exception(error);
        return true;
    }
    // The program's event loop has ended: a call queued now would wait in vain.
    if (mainLoopEnded)
        return false;
    struct TCall {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Taken = false, Cancelled = false, Done = false;
        std::exception_ptr Error;
    };
    auto call = std::make_shared<TCall>();
    const std::function<void()> copy = routine;
    QMetaObject::invokeMethod(
        app,
        [call, copy] {
            {
                std::lock_guard lock(call->Lock);
                if (call->Cancelled)
                    return;
                call->Taken = true;
            }
            call->Changed.notify_all();
            try {
                copy();
            } catch (...) {
                call->Error = std::current_exception();
            }
            {
                std::lock_guard lock(call->Lock);
                call->Done = true;
            }
            call->Changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->Lock);
    if (!call->Changed.wait_for(lock, 3s, [&] { return call->Taken; })) {
        call->Cancelled = true;
        return false;
    }
    // The user answers the dialog: no bound, but for a GUI thread that ends the program below
    // it (what it ran stays unfinished there).
    while (!call->Changed.wait_for(lock, 50ms, [&] { return call->Done; }))
        if (threadGone(Core().MainThreadId))
            return true;
    if (call->Error)
        std::rethrow_exception(call->Error);
    return true;
}

// ---- Facts of the exception

std::shared_ptr<TFaultFacts> gatherFacts(const TNotifyArguments& a,
                                         const TExceptNotifyParams& params,
                                         const TObjectRef& object, uintptr_t address,
                                         const std::vector<TThreadEntry>& threads,
                                         const TMishapModuleOptionsEx& options) {
    auto f = std::make_shared<TFaultFacts>();
    if (params.Facts) {
        *f = *params.Facts;
        if (f->ExceptionClass.empty())
            f->ExceptionClass = ClassNameOf(object);
        if (f->ExceptionMessage.empty())
            f->ExceptionMessage = ExceptionMessageOf(a.Exception);
        if (!f->ExceptionAddress)
            f->ExceptionAddress = address;
        return f;
    }
    f->Kind = TFactsKind::Exception;
    AddProcessHeader(*f, options.ModuleHandle);
    f->ThreadId = params.ThreadID;
    f->ExceptionTime = a.Time ? a.Time : NowLocal();
    f->ExceptionCount = exceptionCounter.load();
    f->ExceptionAddress = address;
    f->Language = a.Language;
    f->ExceptionClass = ClassNameOf(object);
    f->ExceptionMessage = ExceptionMessageOf(a.Exception);
    f->Registers = params.Context;

    // The raising thread's stack: the snapshot taken at the raise when it belongs to this
    // exception, else the frames still standing above the raising thread's stack position
    // (that thread waits meanwhile, so they hold still).
    const TStackSnapshot snapshot = a.Snapshot ? *a.Snapshot : CopyStackSnapshot();
    if (snapshot.ThreadId == params.ThreadID && snapshot.Object &&
        snapshot.Object == object.Object && !snapshot.Bytes.empty()) {
        TMemoryBlock b;
        b.Role = TBlockRole::Stack;
        b.ThreadId = params.ThreadID;
        b.Address = snapshot.StackAddress;
        b.Bytes = snapshot.Bytes;
        f->Blocks.push_back(std::move(b));
        f->RaiseFramePointer = snapshot.FramePointer;
    } else if (params.StackPointer && params.StackTop > params.StackPointer &&
               (params.ThreadID == waitingThread.load() ||
                params.ThreadID == platform::CurrentThreadId())) {
        AddLiveBlock(*f, TBlockRole::Stack, params.ThreadID, params.StackPointer,
                     std::min<uint64_t>(params.StackTop, params.StackPointer + kStackSnapshotSize),
                     params.StackPointer);
    }
    if (address)
        AddLiveBlock(*f, TBlockRole::Code, params.ThreadID, address - 128, address + 256, address);
    AddThreadsModulesWindows(*f, threads, params.ThreadID);
    return f;
}

// ---- Small pieces of the handling

std::string moduleFileOf(uintptr_t address) {
    const auto m = platform::moduleOfAddress(reinterpret_cast<const void*>(address));
    return m ? m->Path : std::string();
}

uintptr_t mainProgramModule() {
    for (const auto& m : platform::loadedModules())
        if (m.MainProgram)
            return m.Base;
    return 0;
}

bool hasDebugData(const TMishapModuleInfo* m) {
    return m && (m->DebugData || m->OtherDebugData);
}

void presetChoices(const TMishapModuleOptions& o) {
    choices.Send = o.EMailSendOptions != 0 || o.WebUploadKind != 0;
    choices.SecondChoice = false;
    choices.AttachScreenshot = (o.SendFlags & sndSendScreenshot) != 0;
    choices.CopyToClipboard = false;
    choices.TerminateRequested = false;
    choices.Cancelled = false;
    choices.DialogFailed = false;
}

bool sendingTest(const TMishapModuleOptions& o, bool duplicate) {
    return (o.EMailSendOptions != 0 || o.WebUploadKind != 0) && !duplicate &&
           (o.DialogStyle == 0 || choices.Send);
}

// The handling's variables of the exception in hand, which option texts name: the library's
// own, in force while it is handled (and on the thread that sends its report), never set in the
// process's environment.
std::shared_ptr<const THandlingVariables> handlingVariables(const TMishapExceptionRecord& r,
                                                            const std::string& message) {
    auto v = std::make_shared<THandlingVariables>();
    std::string description, version;
    const std::string mainName = moduleFileOf(mainProgramModule());
    GetFileVersionTexts(mainName, description, version);
    v->emplace_back("_MainModuleName", ExtractFileName(mainName));
    v->emplace_back("_MainModuleDesc", description);
    v->emplace_back("_MainModuleVer", version);
    const std::string exceptName = moduleFileOf(r.ExceptionAddress);
    description.clear();
    version.clear();
    GetFileVersionTexts(exceptName, description, version);
    v->emplace_back("_ExceptModuleName", ExtractFileName(exceptName));
    v->emplace_back("_ExceptModuleDesc", description);
    v->emplace_back("_ExceptModuleVer", version);
    v->emplace_back("_ExceptMsg", message);
    v->emplace_back("_BugReport", r.LogText);
    v->emplace_back("_LineBreak", "\r\n");
    return v;
}

void crashLimitCheck(const TMishapModuleOptions& o) {
    if (o.CrashLimitAction == 0 || o.CrashLimitCount <= 0 ||
        crashTimes.size() != static_cast<size_t>(o.CrashLimitCount))
        return;
    if (crashTimes.back() - crashTimes.front() <= o.CrashLimitMinutes / 1440.0)
        ForceApplicationTermination(o.CrashLimitAction);
}

std::string computeBugIdentifier(const TFaultFacts& f, const TMishapStackList* stack) {
    std::string text = f.ExceptionClass + f.ExceptionMessage;
    if (const TModuleFacts* m = f.ModuleOf(f.ExceptionAddress)) {
        char offset[24];
        std::snprintf(offset, sizeof offset, "%llX",
                      static_cast<unsigned long long>(f.ExceptionAddress - m->Base));
        text += ExtractFileName(m->Path) + offset;
    }
    // The located lines of the first entry's module.
    if (stack && stack->Count() > 0) {
        const TMishapModuleInfo* module = stack->Items(0).Module;
        for (size_t i = 0; i < stack->Count(); ++i) {
            const TMishapDebugInfo& e = stack->Items(i);
            if (e.Detail == ddSourceCode && e.Module == module)
                text += e.UnitName + e.ClassName + e.ProcName + std::to_string(e.Line);
        }
    }
    char id[8];
    std::snprintf(id, sizeof id, "%04X", CRC16(text));
    return id;
}

// The output mode of the kind: 0 window, 1 console, 2 web page.
int outputMode(uint8_t kind) {
    if (kind == ekWebPage || (kind == ekAutomatic && IsWebProgram()))
        return 2;
    return IsConsole() ? 1 : 0;
}

// Lets the reporter process show the dialogs (and log and send) when this process cannot;
// its answer may ask for termination.
void showThroughReporter(const TFaultFacts& facts, const std::string& report) {
    TFaultFacts copy = facts;
    copy.Report = report;
    const int answer = ReportThroughProcess(copy);
    if (answer == toTerminate || answer == toRestart)
        ForceApplicationTermination(static_cast<uint8_t>(answer));
}

struct TStopped {
    std::vector<platform::TStoppedThread> Threads;
    ~TStopped() { ReleaseAll(); }
    void ReleaseAll() {
        for (auto& t : Threads)
            platform::ReleaseThread(t);
        Threads.clear();
    }
};

// ---- The handler thread

struct THandlerState {
    TNotifyArguments Arguments;
    TExceptNotifyParams Params;
    std::atomic<bool> Result{true};
};

} // namespace

// ---- Public state

void ResetHandlingState() {
    EndLastWords();
    mainLoopEnded = false;
    exceptionCounter = 0;
    terminationRequested = false;
    crashTimes.clear();
    lastHandledAddress = 0;
    std::lock_guard lock(textsLock);
    lastExceptionMessage().clear();
    customExceptionMessage().clear();
    bugIdentifier().clear();
}

uint32_t HandlingStage() {
    return stage.load();
}

TMishapExceptionRecord* CurrentExceptionRecord() {
    return recordInUse ? &currentRecordSlot() : nullptr;
}

uint32_t ExceptionCounter() {
    return exceptionCounter.load();
}

bool TerminationRequested() {
    return terminationRequested.load();
}

std::string LastExceptionMessage() {
    std::lock_guard lock(textsLock);
    return lastExceptionMessage();
}

std::string CustomExceptionMessage() {
    std::lock_guard lock(textsLock);
    return customExceptionMessage();
}

std::string BugIdentifier() {
    std::lock_guard lock(textsLock);
    return bugIdentifier();
}

bool DirectMode() {
    return directMode.load();
}

void SetEventsSuppressed(bool suppressed) {
    eventsSuppressed = suppressed;
}

bool EventsSuppressed() {
    return eventsSuppressed.load();
}

void SetDialogShowing(bool showing) {
    dialogShowing = showing;
}

bool DialogShowing() {
    return dialogShowing.load();
}

pid_t MainThreadId() {
    return Core().MainThreadId;
}

TDialogChoices& DialogChoices() {
    return choices;
}

void EndProgram(uint8_t operation) {
    // Outside a handling the lock is taken first (a send at its end holds it a while): what
    // waits is logged by the lock's holder alone.
    std::unique_lock lock(Core().HandlingLock, std::defer_lock);
    if (!ThreadRaiseData().Handling && lockHolder.load() != platform::CurrentThreadId()) {
        for (int i = 0; i < 2000 && !lock.try_lock(); ++i)
            std::this_thread::sleep_for(10ms);
        if (!lock.owns_lock()) {
            BeginLastWords();
            RemoveLiveSendFolders();
            RestartOrTerminate(operation == toRestart);
        }
    }
    endProgram(operation);
}

TProgramEnd SetProgramEnd(TProgramEnd end) {
    std::lock_guard lock(programEndLock);
    return std::exchange(programEndSlot(), std::move(end));
}

bool IsMishapLogInstalled() {
    return Core().Installed.load();
}

bool IsMishapLogActive() {
    return Core().Active.load();
}

void SetMishapLogState(bool active) {
    Core().Active = active;
}

bool IsMishapLogActiveInThread(pid_t thread) {
    auto& core = Core();
    if (core.SwitchedOffCount.load() == 0)
        return true;
    std::lock_guard lock(core.SwitchedOffLock);
    return std::find(core.SwitchedOff.begin(), core.SwitchedOff.end(), thread) ==
           core.SwitchedOff.end();
}

void SetMishapLogInThread(pid_t thread, bool active) {
    auto& core = Core();
    std::lock_guard lock(core.SwitchedOffLock);
    std::erase(core.SwitchedOff, thread);
    if (!active)
        core.SwitchedOff.push_back(thread);
    core.SwitchedOffCount = static_cast<int>(core.SwitchedOff.size());
}

void FinishThreadedSend(const TMishapExceptionRecord& record) {
    RemovePrivateFolder(record.FilesFolder);
    if (!record.ModuleOptions || lastWords)
        return;
    const TMishapModuleOptions& options = *record.ModuleOptions;
    crashLimitCheck(options);
    if (terminationRequested)
        endProgram(options.TerminateBtnOperation == toRestart ? toRestart : toTerminate);
}

bool ForceApplicationTermination(uint8_t operation) {
    if (!IsMishapLogInstalled())
        return false;
    terminationRequested = true;
    TMishapModuleOptionsEx* options = recordInUse && currentRecordSlot().ModuleOptions
                                          ? currentRecordSlot().ModuleOptions
                                          : Core().Options.get();
    if (options)
        options->SetTerminateBtnOperation(operation);
    return true;
}

TMishapModuleOptionsEx* CurrentMishapLogOptions() {
    auto& core = Core();
    if (!core.Installed || !core.Options)
        throw std::logic_error(
            "Cannot use 'CurrentMishapLogOptions' function without MishapLog activate.");
    return core.Options.get();
}

bool RunOnGuiThread(const std::function<void()>& routine) {
    return runOnGui(routine);
}

void PumpWhileWaiting() {
    if (isGuiThread())
        pumpFilteredEvents();
}

void SetGuiClosing(bool closing) {
    guiClosing = closing;
}

bool GuiClosing() {
    return guiClosing.load();
}

int LibraryMessageBox(const QString& text, const QString& caption, unsigned flags) {
    // Without a widget application the dialog hook answers here (a test's recorder, a console);
    // once the program ends no window can be made.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) && !guiClosing)
        return platform::MessageBox(text, caption, flags);
    int answer = platform::IDOK;
    bool shown = false;
    try {
        shown = runOnGui([&] { answer = platform::MessageBox(text, caption, flags); });
    } catch (...) {
        shown = false;
    }
    // A window made on another thread would never be painted nor answered.
    if (!shown)
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                     text.toLocal8Bit().constData());
    return answer;
}

void ShowLibraryWindow(const std::function<void()>& show) {
    TFlag showing(ThreadRaiseData().ShowingDialog);
    // A quit ends it unanswered, and is carried out (and the kept ones reported) once it is gone.
    TQuitFilter quitFilter;
    show();
}

void RunInRaisingThread(const std::function<void()>& routine) {
    if (eventsSuppressed)
        return;
    runInWaitingThread(routine);
    if (recordInUse) {
        try {
            DispatchStages().IsDuplicate(currentRecordSlot(), false);
            if (currentRecordSlot().ModuleOptions)
                currentRecordSlot().ModuleOptions->LoadSharedData();
        } catch (...) {
        }
    }
}

TRaiseSite RaiseSiteOf(const std::exception_ptr& exception) {
    TRaiseSite site;
    const TObjectRef object = ExceptionObjectRef(exception);
    if (const auto raise = FindRaise(object.Object)) {
        site.Address = raise->Address;
        site.ThreadId = raise->ThreadId;
        site.Serial = raise->Serial;
        site.Language = raise->Language;
    }
    return site;
}

// ---- NotifyRaise

void NotifyRaise(const void* object, const std::type_info* type, uintptr_t returnAddress,
                 uintptr_t stackPosition, bool language, uintptr_t framePointer) {
    TThreadRaiseData& t = ThreadRaiseData();
    // The guard is the thread's own: only a throw of this thread (made here, or by a signal's
    // handler) comes back to it, so no locked instruction is needed at every throw.
    if (t.RaiseGuard.load(std::memory_order_relaxed) != 0)
        return;
    t.RaiseGuard.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const int savedErrno = errno;
    TRaiseRecord record;
    record.Object = object;
    record.Type = type;
    // The return address of the throw's call points just past that call, in code that runs.
    if (returnAddress >= 8)
        record.Address =
            CallStartOfCode(returnAddress, reinterpret_cast<const uint8_t*>(returnAddress - 7));
    record.ThreadId = RaiseThreadId();
    record.Language = language;
    t.RaisePosition = stackPosition;
    t.RaiseFramePointer = framePointer;
    auto& core = Core();
    if (core.Installed.load(std::memory_order_relaxed) &&
        core.Active.load(std::memory_order_relaxed) && IsMishapLogActiveInThread(record.ThreadId)) {
        record.Serial = NoteRaise(record);
        TakeStackSnapshot(record.Address, false, object, record.Serial);
        t.StackStart = stackPosition;
        if (core.RaiseRegistersProfile.load(std::memory_order_relaxed))
            t.HasContext = CaptureRaiseRegisters(returnAddress, record.Address, stackPosition,
                                                 object, type, t.Context);
    }
    t.Current = record;
    errno = savedErrno;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t.RaiseGuard.store(0, std::memory_order_relaxed);
}

// ---- ExceptionManager

namespace {

// A build's trace entries around an entry point of the dispatch; the exit entry is written also
// when the handling fails.
template <class F> bool traced(const char* name, const TNotifyArguments* a, F&& body) {
    const TDispatchTrace trace = DispatchStages().Trace;
    if (!trace)
        return body();
    trace(name, a, nullptr);
    struct TExit {
        const TDispatchTrace& Trace;
        const char* Name;
        bool Result = false;
        ~TExit() {
            try {
                Trace(Name, nullptr, &Result);
            } catch (...) {
            }
        }
    } exit{trace, name};
    exit.Result = body();
    return exit.Result;
}

bool exceptionManagerBody(std::exception_ptr exception, uintptr_t address, uint8_t kind,
                          uintptr_t module) {
    auto& core = Core();
    const uintptr_t own = core.Module ? core.Module : platform::ownModuleBase();
    // A module whose main program carries the library hands the exception over.
    if (core.Forwarding) {
        if (auto* routine = reinterpret_cast<TExceptionManagerExport>(
                RoutineOfModule(mainProgramModule(), "ExceptionManager")))
            return routine(&exception, address, kind, module ? module : own);
    }
    if (!core.Installed || !IsMishapLogActive() ||
        !IsMishapLogActiveInThread(platform::CurrentThreadId()))
        return true;
    const TObjectRef object = ExceptionObjectRef(exception);
    if (!IsManageableObject(object))
        return true;
    const TRaiseSite site = RaiseSiteOf(exception);
    if (!address)
        address = site.Address;
    // The same exception reported once: the serial of its raise tells a new one at the same
    // place from this one seen again.
    const TExceptionCacheKey key{object.Type, address,
                                 site.Serial ? static_cast<uintptr_t>(site.Serial)
                                             : reinterpret_cast<uintptr_t>(object.Object)};
    if (const auto seen = RecentExceptions().Find(key); seen && seen->Byte3 == 1)
        return true;
    RecentExceptions().Add(key, {0, 0, 0, 1});
    TThreadRaiseData& t = ThreadRaiseData();
    if (!t.StackStart)
        t.StackStart = CurrentStackPosition();
    bool language = site.Serial ? site.Language : IsLanguageException(object);
    if (const auto m = platform::moduleOfAddress(reinterpret_cast<const void*>(address))) {
        if (auto* ask = reinterpret_cast<TLastLanguageExceptionExport>(
                RoutineOfModule(m->Base, "MishapLog_LastLanguageException")))
            language = ask();
    }
    TNotifyArguments a;
    a.Exception = exception;
    a.Address = address;
    a.Language = language;
    a.Kind = kind;
    a.Module = module;
    a.ThreadID = site.ThreadId ? site.ThreadId : platform::CurrentThreadId();
    // The registers the raise notification took for this very raise.
    if (core.RaiseRegistersProfile && t.HasContext && site.Serial &&
        site.Serial == t.Current.Serial && a.ThreadID == platform::CurrentThreadId())
        a.Context = t.Context;
    return ExceptNotify(a);
}

} // namespace

bool ExceptionManager(std::exception_ptr exception, uintptr_t address, uint8_t kind,
                      uintptr_t module) {
    return traced("ExceptionManager", nullptr, [&] {
        return exceptionManagerBody(std::move(exception), address, kind, module);
    });
}

// ---- The handled-exception report

void NotifyEndCatch() {
    static thread_local bool inside = false;
    auto& core = Core();
    if (inside || !core.Installed || !core.Active || !core.Options ||
        !(core.Options->BehaviourFlags & 0x0100))
        return;
    TThreadRaiseData& t = ThreadRaiseData();
    if (t.InExceptNotify || t.Handling || t.ShowingDialog ||
        !IsMishapLogActiveInThread(platform::CurrentThreadId()))
        return;
    TFlag insideFlag(inside);
    try {
        const std::exception_ptr error = std::current_exception();
        if (!error)
            return;
        const TObjectRef object = ExceptionObjectRef(error);
        const TRaiseSite site = RaiseSiteOf(error);
        const std::string name = ClassNameOf(object).substr(0, 64);
        // Reported already: at a boundary of its own, or at an earlier catch.
        if (name == t.LastExceptionClass && site.Address == t.LastExceptionAddress)
            return;
        std::memcpy(t.LastExceptionClass, name.c_str(), name.size() + 1);
        t.LastExceptionAddress = site.Address;
        TNotifyArguments a;
        a.Exception = error;
        a.Address = site.Address;
        a.Language = site.Language;
        a.Kind = ekAutomatic;
        a.Handled = true;
        ExceptNotify(a);
    } catch (...) {
        // Reporting must not change what the program's own handler does.
    }
}

// ---- ExceptNotify

namespace {
// What the handling knows of the raise when it begins.
TExceptNotifyParams paramsOf(const TNotifyArguments& a) {
    TExceptNotifyParams params;
    params.Handled = a.Handled;
    params.Context = a.Context;
    params.Facts = a.Facts;
    params.StackTop = a.StackTop;
    params.StackPointer = a.StackPointer;
    params.ThreadID = a.ThreadID ? a.ThreadID : platform::CurrentThreadId();
    const TWindowFacts windows = WindowFactsNow();
    params.ActiveControlClass = windows.FocusClass;
    params.ActiveControlText = windows.FocusText;
    return params;
}

// Another handling, or a send on a thread of its own, holds the lock: the GUI thread waits its
// turn with its events flowing (the send's progress window answers its Cancel, the freeze
// watchdog's probes are answered, queued windows show), never blocked on the lock. An exception
// raised meanwhile on this thread goes to the program's own handler. The calls queued before
// the wait are sent by hand: where the wait began inside a queued call, the event loop sends
// them again only once something new is queued.
void waitForTurnOnGui(std::unique_lock<std::mutex>& lock) {
    TFlag waiting(ThreadRaiseData().InExceptNotify);
    THoldFilter filter(/*newWindowsTakeInput=*/true, /*eventsPerPass=*/0);
    while (!lock.try_lock()) {
        try {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents();
        } catch (...) {
        }
        std::this_thread::sleep_for(10ms);
    }
}

bool exceptNotifyBody(const TNotifyArguments& a) {
    auto& core = Core();
    if (!core.Installed || !a.Exception)
        return true;
    const TObjectRef object = ExceptionObjectRef(a.Exception);
    if (IsAParentStr(object, "EAbort"))
        return true;
    // The busy-flag profile: one report at a time, taken in one atomic step. The holder and its
    // handler thread drop what they raise meanwhile; other threads wait their turn.
    struct TBusyHold {
        TMishapCoreState* Core = nullptr;
        ~TBusyHold() {
            if (Core) {
                Core->BusyHolder = 0;
                Core->Busy = false;
            }
        }
    } busy;
    if (core.BusyFlagProfile) {
        const pid_t self = platform::CurrentThreadId();
        bool expected = false;
        while (!core.Busy.compare_exchange_strong(expected, true)) {
            expected = false;
            if (self == core.BusyHolder || self == core.BusyHandlerThread)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        core.BusyHolder = self;
        busy.Core = &core;
    }
    TThreadRaiseData& t = ThreadRaiseData();
    // An exception inside this thread's own handling, or while this thread shows a dialog of
    // the library, goes to the caller's original handler at once. One that left an event handler
    // of the GUI thread, whose events keep coming meanwhile, is kept and reported in its turn.
    if (t.InExceptNotify || t.ShowingDialog || t.Handling) {
        if (a.Kind != ekWindow || !isGuiThread())
            return true;
        keepForLater(a, object);
        return false;
    }

    ReleaseMemoryReserve();
    struct TReserveAgain {
        ~TReserveAgain() { TakeMemoryReserve(); }
    } reserveAgain;
    const uint16_t behaviour = core.Options ? core.Options->BehaviourFlags : 0;
    const bool mayPump =
        !IsAParentStr(object, "EStackOverflow") && !((behaviour & 0x01) && !(behaviour & 0x02));

    std::unique_lock handlingLock(core.HandlingLock, std::defer_lock);
    if (!handlingLock.try_lock()) {
        // Listed while it waits: should the program end meanwhile, its end logs it.
        const TWaitingRegistration waiting(a, object);
        if (isGuiThread())
            waitForTurnOnGui(handlingLock);
        else
            handlingLock.lock();
        if (waiting.Taken())
            return false;
    }
    lockHolder = platform::CurrentThreadId();
    struct THolderGone {
        ~THolderGone() { lockHolder = 0; }
    } holderGone;
    TFlag inNotify(t.InExceptNotify);
    if (!core.Options || !core.Options->Active)
        return true;

    TExceptNotifyParams params = paramsOf(a);
    if (!a.Handled) {
        const std::string name = ClassNameOf(object).substr(0, 64);
        std::memcpy(t.LastExceptionClass, name.c_str(), name.size() + 1);
        t.LastExceptionAddress = a.Address;
    }

    bool result = true;
    const bool direct =
        core.Reporter || IsAParentStr(object, "EMemoryLeak") ||
        (core.Module != mainProgramModule() && (core.InInitialization || core.InFinalization)) ||
        (core.HandlerThreadForMainOnly && platform::CurrentThreadId() != core.MainThreadId);
    if (direct) {
        directMode = true;
        result = InternalExceptNotify(a, params);
        directMode = false;
        ClearThreadRaiseContext();
        return result;
    }

    directMode = false;
    auto state = std::make_shared<THandlerState>();
    state->Arguments = a;
    state->Params = params;
    waitingThread = platform::CurrentThreadId();
    {
        std::lock_guard lock(pendingLock);
        handlerRunning = true;
        waiterPresent = true;
        pendingCall = nullptr;
    }
    struct TWaiterGone {
        ~TWaiterGone() {
            {
                std::lock_guard lock(pendingLock);
                waiterPresent = false;
            }
            pendingChangedSlot().notify_all();
        }
    } waiterGone;
    std::thread handler;
    try {
        TOwnThreadScope own;
        handler = std::thread([state] {
            const pid_t self = platform::CurrentThreadId();
            NoteOwnThread(self, true);
            Core().BusyHandlerThread = self;
            traced("TExceptionThread.Execute", nullptr, [&state] {
                state->Result = InternalExceptNotify(state->Arguments, state->Params);
                return state->Result.load();
            });
            Core().BusyHandlerThread = 0;
            NoteOwnThread(self, false);
            {
                std::lock_guard lock(pendingLock);
                handlerRunning = false;
            }
            pendingChangedSlot().notify_all();
        });
    } catch (...) {
        // No thread: the handling runs here.
        {
            std::lock_guard lock(pendingLock);
            handlerRunning = false;
        }
        directMode = true;
        result = InternalExceptNotify(a, params);
        directMode = false;
        waitingThread = 0;
        ClearThreadRaiseContext();
        return result;
    }
    bool pumping = mayPump && isGuiThread();
    try {
        for (;;) {
            if (pumping && dialogShowing)
                pumping = pumpFilteredEvents();
            servePendingCall();
            std::unique_lock lock(pendingLock);
            if (!handlerRunning)
                break;
            pendingChangedSlot().wait_for(lock, 10ms,
                                          [] { return pendingCall != nullptr || !handlerRunning; });
            if (!handlerRunning && !pendingCall)
                break;
        }
        handler.join();
        result = state->Result;
    } catch (...) {
        // The handler thread is asked to stop and given a bounded time; one that does not stop
        // is left to finish on its own (it owns what it uses).
        cancelHandling = true;
        std::unique_lock lock(pendingLock);
        const bool ended = pendingChangedSlot().wait_for(lock, 5s, [] { return !handlerRunning; });
        lock.unlock();
        if (ended)
            handler.join();
        else
            handler.detach();
        cancelHandling = false;
    }
    waitingThread = 0;
    ClearThreadRaiseContext();
    return result;
}
} // namespace

namespace {
void reportKeptExceptions() {
    keptReportPosted = false;
    static thread_local bool reporting = false;
    const TThreadRaiseData& t = ThreadRaiseData();
    // Within a handling's loop: its end asks again.
    if (reporting || !isGuiThread() || guiHandlings > 0 || t.InExceptNotify || t.ShowingDialog ||
        t.Handling)
        return;
    TFlag reportingFlag(reporting);
    for (;;) {
        TNotifyArguments next;
        {
            std::lock_guard lock(keptExceptionsLock);
            if (keptSlot().empty())
                break;
            next = std::move(keptSlot().front());
            keptSlot().erase(keptSlot().begin());
            if (keptSlot().empty())
                TKept().swap(keptSlot());
        }
        // One a fault's reporter took is in its log already; the handling notes it again.
        if (PendingReported(next.NoteSerial))
            continue;
        ForgetPending(std::exchange(next.NoteSerial, 0));
        // Passed on: the program's own handler shows it, as it would have then.
        if (ExceptNotify(next))
            PassOnApplicationException(next.Exception);
    }
    carryOutDeferredQuit();
}
} // namespace

size_t KeptExceptionCount() {
    std::lock_guard lock(keptExceptionsLock);
    return keptSlot().size();
}

bool ExceptNotify(const TNotifyArguments& a) {
    const TMainThreadHold hold; // a report on the main thread is no freeze of the program
    // A quit kept while the handling held the GUI thread is carried out once it is over.
    struct TGuiHandling {
        const bool Gui = isGuiThread();
        TGuiHandling() {
            if (Gui)
                ++guiHandlings;
        }
        ~TGuiHandling() {
            if (Gui && --guiHandlings == 0) {
                carryOutDeferredQuit();
                postKeptReport();
            }
        }
    } guiHandling;
    return traced("ExceptNotify", &a, [&a] { return exceptNotifyBody(a); });
}

// ---- The program's end while exceptions wait

namespace {

// Logs the exception without asking and without sending. The caller owns the handling: it
// holds the lock with no handler thread at work, or it ends a handling of its own (whose
// waiting thread then takes the events' calls as for that handling).
void logSilently(TNotifyArguments a) {
    a.Silent = true;
    try {
        InternalExceptNotify(a, paramsOf(a));
    } catch (...) {
    }
}

// Every exception kept or waiting its turn, logged: the program ends. Those that come while
// these are logged are logged too, a few rounds long (a storm that never stops would keep the
// program from ending).
void logLeftBehind() {
    // The log is read and written once for all of them.
    const TLogBatch batch;
    for (int round = 0; round < 3; ++round) {
        std::vector<TNotifyArguments> left;
        {
            std::lock_guard lock(keptExceptionsLock);
            left.swap(keptSlot());
        }
        {
            std::lock_guard lock(waitingLock);
            for (const auto& w : waitingSlot())
                if (!std::exchange(w->Taken, true))
                    left.push_back(w->Arguments);
        }
        if (left.empty())
            return;
        for (TNotifyArguments& a : left) {
            // Those a fault's reporter took are in its log already.
            if (PendingReported(a.NoteSerial))
                continue;
            ForgetPending(std::exchange(a.NoteSerial, 0));
            logSilently(std::move(a));
        }
    }
}

// The exception as a hook hands it over, from the object alone.
TNotifyArguments argumentsOf(const std::exception_ptr& error) {
    TNotifyArguments a;
    a.Exception = error;
    const TObjectRef object = ExceptionObjectRef(error);
    const TRaiseSite site = RaiseSiteOf(error);
    a.Address = site.Address;
    a.Language = site.Serial ? site.Language : IsLanguageException(object);
    a.Kind = ekAutomatic;
    a.ThreadID = site.ThreadId ? site.ThreadId : platform::CurrentThreadId();
    TThreadRaiseData& t = ThreadRaiseData();
    if (!t.StackStart)
        t.StackStart = CurrentStackPosition();
    return a;
}

// Makes the handling this thread's to use at the program's end: the handling it waits for ends
// (with no window, its send given a few seconds and then ended), or another's lock is taken.
// False when that did not come within a bound.
bool ownHandlingAtTheEnd() {
    using clock = std::chrono::steady_clock;
    const auto began = clock::now();
    bool sendEnded = false;
    const auto waitedTooLong = [&] {
        const auto waited = clock::now() - began;
        // A send under way may finish; past that it ends, as it does with the program.
        if (!sendEnded && waited > 10s) {
            SendWatch().EndedWithProgram = true;
            sendEnded = true;
        }
        return waited > 25s;
    };
    const pid_t self = platform::CurrentThreadId();
    if (lockHolder.load() == self) {
        pendingChangedSlot().notify_all();
        std::unique_lock lock(pendingLock);
        while (handlerRunning) {
            if (waitedTooLong())
                return false;
            pendingChangedSlot().wait_for(lock, 10ms);
        }
        return true;
    }
    while (!Core().HandlingLock.try_lock()) {
        if (waitedTooLong())
            return false;
        std::this_thread::sleep_for(10ms);
    }
    lockHolder = self; // kept to the end
    return true;
}

} // namespace

void BeginLastWords() {
    if (!lastWords.exchange(true))
        guiClosingBefore = guiClosing.exchange(true);
}

void EndLastWords() {
    if (lastWords.exchange(false))
        guiClosing = guiClosingBefore.load();
}

bool LastWords() {
    return lastWords.load();
}

size_t WaitingExceptionCount() {
    std::lock_guard lock(waitingLock);
    return static_cast<size_t>(std::count_if(waitingSlot().begin(), waitingSlot().end(),
                                             [](const auto& w) { return !w->Taken; }));
}

[[noreturn]] void TerminateWithReport(const std::exception_ptr& error,
                                      const std::function<void()>& report) {
    const TMainThreadHold hold; // the library's own work, no freeze of the program
    const pid_t self = platform::CurrentThreadId();
    auto& core = Core();
    const TThreadRaiseData& t = ThreadRaiseData();
    // This thread holds a handling (its dialog, its wait for the handler thread or for its turn):
    // nothing below the terminate goes on, and nothing more can be shown.
    const bool held = t.InExceptNotify || t.ShowingDialog || t.Handling ||
                      (isGuiThread() && guiHandlings > 0);
    bool reported = false;
    if (error && core.Installed && !held && !lastWords && !FaultReportingThread()) {
        try {
            report();
        } catch (...) {
        }
        reported = true;
    }
    // The rest is the program's last words.
    terminatingThread = self;
    BeginLastWords();
    bool owned = false;
    if (core.Installed) {
        owned = ownHandlingAtTheEnd();
        if (owned) {
            TFlag inNotify(ThreadRaiseData().InExceptNotify);
            const bool wasDirect = directMode.exchange(true);
            if (!reported && error)
                logSilently(argumentsOf(error));
            logLeftBehind();
            directMode = wasDirect;
        } else {
            std::fprintf(stderr, "MishapLog: the program ends while a report does not end; %zu "
                                 "errors that wait to be reported are not logged\n",
                         KeptExceptionCount() + WaitingExceptionCount());
        }
    }
    RemoveLiveSendFolders();
    // A fault reported meanwhile ends the program as its reporter answers.
    for (int i = 0; i < 6000 && FaultReportingThread(); ++i)
        std::this_thread::sleep_for(100ms);
    const bool restart = core.Installed && TerminationRequested() && core.Options &&
                         CurrentMishapLogOptions()->TerminateBtnOperation == toRestart;
    if (owned)
        endProgram(restart ? toRestart : toTerminate);
    else
        RestartOrTerminate(restart);
    _exit(1);
}

[[noreturn]] void WaitForTheEnd(const std::exception_ptr& error) {
    const TNotifyArguments a = argumentsOf(error);
    const TWaitingRegistration waiting(a, ExceptionObjectRef(error));
    for (;;)
        pause();
}

void NoteMainLoopEnded() {
    mainLoopEnded = true;
}

void LogKeptExceptions() {
    auto& core = Core();
    const TThreadRaiseData& t = ThreadRaiseData();
    if (!core.Installed || t.InExceptNotify || t.ShowingDialog || t.Handling ||
        (isGuiThread() && guiHandlings > 0) || (!KeptExceptionCount() && !WaitingExceptionCount()))
        return;
    // Another thread's handling at the end shows no more windows: it is waited for. A send at
    // the end holds the lock until it ends; it is waited for only once no window can show it
    // any more.
    std::unique_lock lock(core.HandlingLock, std::defer_lock);
    for (int i = 0; !lock.try_lock(); ++i) {
        if ((!guiClosing && lockHolder.load() == 0) || i >= 1500) {
            if (i >= 1500)
                std::fprintf(stderr,
                             "MishapLog: the program ends while a report does not end; %zu "
                             "errors that wait to be reported are not logged\n",
                             KeptExceptionCount() + WaitingExceptionCount());
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    lockHolder = platform::CurrentThreadId();
    struct THolderGone {
        ~THolderGone() { lockHolder = 0; }
    } holderGone;
    const TMainThreadHold hold;
    TFlag inNotify(ThreadRaiseData().InExceptNotify);
    const bool wasDirect = directMode.exchange(true);
    logLeftBehind();
    directMode = wasDirect;
}

// ---- InternalExceptNotify

namespace {

// The output, logging and sending of a handled exception (stages 8 to 16).
void reportOutput(const TNotifyArguments& a, TMishapModuleOptionsEx& options,
                  const TFaultFacts& facts, TDateTime now, const std::string& message,
                  bool duplicate, bool& sending, bool& sendThread) {
    // The program ends: the exception is logged without asking, and neither sent nor counted.
    const bool silent = a.Silent || lastWords;
    if (options.CrashLimitAction != 0 && !silent) {
        crashTimes.push_back(now);
        while (crashTimes.size() > static_cast<size_t>(std::max(options.CrashLimitCount, 0)))
            crashTimes.erase(crashTimes.begin());
    }
    const int mode = outputMode(a.Kind);
    // The screen as it is now, before any dialog, when a report may carry it.
    if (mode == 0 && !silent && (options.SendFlags & sndSendScreenshot) &&
        (options.EMailSendOptions != 0 || options.WebUploadKind != 0)) {
        try {
            runOnGui([&] { CaptureScreenshot(options, facts, Core().Reporter); });
        } catch (...) {
        }
    }
    struct TScreenshotFree {
        const bool& Sending;
        const bool& SendThread;
        ~TScreenshotFree() { FreeScreenshot(!Sending || !SendThread); }
    } screenshotFree{sending, sendThread};
    CustomDataList().clear();
    RunInRaisingThread([] { FireCustomDataRequest(); });
    {
        TMishapExceptionRecord& r = currentRecordSlot();
        AddCustomDataGroup(r.LogText, r.GeneralText, options, CustomDataList());
        // The report stays as it is while the dialog shows: a fault then hands it on whole.
        NotePendingReport(r.PendingNote, &r.LogText);
    }

    enterStage(9);
    ++exceptionCounter;
    enterStage(10);
    {
        std::lock_guard lock(textsLock);
        lastExceptionMessage() = message;
    }
    enterStage(11);
    if (!choices.FilterChoseDialog)
        choices.DialogKind = options.DialogStyle;

    bool delegated = false;
    choices.Duplicate = duplicate;
    if (choices.DialogKind != 0) {
        enterStage(12);
        bool execute = true;
        ClearLastMishapLogError();
        RunInRaisingThread([&] { FireActionNotify(atShowingExceptionInfo, execute); });
        presetChoices(options);
        if (execute) {
            enterStage(13);
            if (mode == 0 && (silent || (a.Kept && quitDeferred))) {
                // The program is to end: what was kept meanwhile is logged, and asks no more.
                NoAnswer(choices);
            } else if (mode == 0) {
                try {
                    const bool shown = runOnGui([&facts] {
                        TFlag showingFlag(ThreadRaiseData().ShowingDialog);
                        // A quit ends the dialog unanswered; it is carried out afterwards.
                        TQuitFilter quitFilter;
                        SetDialogShowing(true);
                        struct TNotShowing {
                            ~TNotShowing() { SetDialogShowing(false); }
                        } notShowing;
                        NoteDialogWorkArea(&facts, Core().Reporter);
                        const uint8_t firstKind = choices.DialogKind;
                        choices.ShownBefore = false;
                        bool first = true;
                        do {
                            DispatchStages().ShowDialog(first);
                            first = false;
                            choices.ShownBefore = true;
                        } while (choices.DialogKind != 0 && !quitFilter.Asked());
                        // After the detailed dialog (not after the classic one's link to it),
                        // the user may say how to reproduce the error.
                        if (firstKind == 3 && !quitFilter.Asked()) {
                            TDialogSession session = CurrentDialogSession();
                            AskReproduceText(session);
                        }
                        // A dialog ended by a quit was not answered.
                        if (quitFilter.Asked())
                            NoAnswer(choices);
                    });
                    if (!shown && (mainLoopEnded || guiClosing)) {
                        // The program's event loop has ended: the error is logged, and asks
                        // no more, as one kept then.
                        NoAnswer(choices);
                    } else if (!shown) {
                        // No GUI thread takes the dialog: the reporter process shows it, and
                        // logs and sends as well.
                        showThroughReporter(facts, currentRecordSlot().LogText);
                        delegated = true;
                    }
                } catch (...) {
                    execute = false;
                    const auto error = std::current_exception();
                    if (IsValidObject(ExceptionObjectRef(error)))
                        WarningFromException(eeShowError, "GUI", error);
                    else
                        GeneralWarning(eeShowError, "GUI");
                }
            } else if (mode == 1) {
                std::fwrite(currentRecordSlot().LogText.data(), 1,
                            currentRecordSlot().LogText.size(), stdout);
                std::fputs("\r\n", stdout);
                if (std::fflush(stdout) != 0) {
                    execute = false;
                    GeneralWarning(eeShowError, "Console");
                }
            } else {
                execute = DispatchStages().WebPage(options, currentRecordSlot().LogText);
            }
            enterStage(14);
            RunInRaisingThread([&] { FireActionNotify(atShowedExceptionInfo, execute); });
            // What the user wrote in the dialog about reproducing the error.
            if ((options.LogOptions & loAppendReproduceText) && !options.ReproduceText.empty()) {
                TMishapExceptionRecord& r = currentRecordSlot();
                ForgetPendingReport(r.PendingNote);
                AddRequestGroup(r.LogText, r.GeneralText, options, options.ReproduceText);
            }
        }
    } else {
        presetChoices(options);
        if (IsWebProgram()) {
            const std::string custom = CustomExceptionMessage();
            DispatchStages().WebPage(options, custom.empty() ? message : custom);
        }
    }
    if (delegated) {
        sending = false;
        return;
    }

    enterStage(15);
    if (options.LogOptions & loDeleteLogAtVersionChange) {
        const std::string logged = DispatchStages().LoggedVersion(currentRecordSlot());
        std::string description, version;
        GetFileVersionTexts(moduleFileOf(mainProgramModule()), description, version);
        if (!logged.empty() && logged != version)
            DispatchStages().DeleteLog(currentRecordSlot());
    }
    sending = !silent && sendingTest(options, duplicate);
    // The send's files live in a folder of their own, which goes when the send is over (or,
    // when a thread of its own sends, with that thread).
    struct TFilesFolder {
        const bool& SendThread;
        ~TFilesFolder() {
            if (!SendThread) {
                RemovePrivateFolder(currentRecordSlot().FilesFolder);
                currentRecordSlot().FilesFolder.clear();
            }
        }
    } filesFolder{sendThread};
    if (sending) {
        currentRecordSlot().FilesFolder = NewSendFolder();
        if ((options.SendFlags & sndSendScreenshot) && choices.AttachScreenshot &&
            !currentRecordSlot().FilesFolder.empty()) {
            const std::string path = currentRecordSlot().FilesFolder + "Screenshot.png";
            int error = 0;
            if (!SaveScreenshot(path, &error) && error != 0)
                currentRecordSlot().ScreenshotError =
                    platform::EFileWriteError(path, error, false).what();
        }
    }
    // Unless a fault's reporter logged it already.
    if (options.SaveLogFile && !PendingReported(currentRecordSlot().PendingNote))
        DispatchStages().SaveLog(currentRecordSlot());
    ForgetPending(std::exchange(currentRecordSlot().PendingNote, 0));
    if (choices.CopyToClipboard)
        CopyTextToClipboard(currentRecordSlot().LogText);
    enterStage(16);
    if (sending)
        sendThread = DispatchStages().Send(currentRecordSlot(),
                                           !directMode && (options.SendFlags & sndSendInThread));
    if ((!sending || !sendThread) && !silent)
        crashLimitCheck(options);
}

} // namespace

namespace {
bool internalExceptNotifyBody(const TNotifyArguments& a, TExceptNotifyParams params) {
    auto& core = Core();
    bool result = false;
    TFlag handlingFlag(ThreadRaiseData().Handling);
    TStopped stopped;
    bool sending = false;
    bool sendThread = false;
    uint8_t raiseContext = a.RaiseContext;
    struct TRecordRelease {
        bool* SendThread;
        ~TRecordRelease() {
            ClearErrorInHand();
            SetHandlingVariables(nullptr);
            ForgetPending(std::exchange(currentRecordSlot().PendingNote, 0));
            recordInUse = false;
            if (!*SendThread) // the sender keeps the record while it works
                currentRecordSlot() = TMishapExceptionRecord{};
        }
    } recordRelease{&sendThread};
    try {
        enterStage(1);
        const TDateTime now = a.Time ? a.Time : NowLocal();
        const TObjectRef object = ExceptionObjectRef(a.Exception);
        const std::vector<TThreadEntry> threads = ThreadsList().Copy();
        const uintptr_t address = a.Address;
        lastHandledAddress = address;
        core.Modules->DropStaleRecords();
        currentRecordSlot() = TMishapExceptionRecord{};
        currentRecordSlot().Exception = a.Exception;
        currentRecordSlot().ExceptionObject = object;
        currentRecordSlot().ExceptionAddress = address;
        currentRecordSlot().ThreadID = params.ThreadID;
        // Until it is logged, a fault that ends the program hands it to its reporter.
        currentRecordSlot().PendingNote =
            NotePending(TPendingKind::InHand, params.ThreadID, now, address, ClassNameOf(object),
                        ExceptionMessageOf(a.Exception));
        const uintptr_t module = a.Module ? a.Module : core.Module;
        uintptr_t other = module == core.Module ? mainProgramModule() : core.Module;
        if (other == module)
            other = 0;

        // The options of the module the exception belongs to.
        enterStage(101);
        // The reporter process knows the faulting process's addresses, not its modules: the
        // options it took over are those in force.
        TMishapModuleInfo* r = core.Reporter ? nullptr : core.Modules->ModuleByAddress(address);
        if (!core.Reporter && !hasDebugData(r)) {
            enterStage(102);
            r = core.Modules->ModuleByHandle(module);
            if (!hasDebugData(r) && other) {
                enterStage(103);
                if (TMishapModuleInfo* o = core.Modules->ModuleByHandle(other))
                    r = o;
            }
        }
        if (!core.Reporter && (core.Options->BehaviourFlags & 0x08)) {
            TMishapModuleInfo* o = other ? core.Modules->Find(other) : nullptr;
            if (hasDebugData(o))
                r = o;
        }
        TMishapModuleOptionsEx& options = *core.HandlingOptions;
        // The running module's options are the running options (with what the program changed
        // in them); another module's come from its record.
        if (!r || r->Handle == core.Module || !r->Options) {
            options.Assign(core.Options.get());
            options.ModuleName = core.Options->ModuleName;
            options.ModuleHandle = core.Options->ModuleHandle;
        } else {
            options.Assign(r->Options.get());
            options.ModuleName = r->FileName;
            options.ModuleHandle = r->Handle;
        }
        options.ReproduceText.clear();
        currentRecordSlot().ModuleOptions = &options;
        currentRecordSlot().ModulesList = core.Modules.get();
        const uint16_t behaviour = options.BehaviourFlags;

        // Filters.
        enterStage(2);
        {
            std::lock_guard lock(textsLock);
            customExceptionMessage().clear();
        }
        int handlerChoice = 2;
        uint8_t filterAction = 0;
        choices.DialogKind = options.DialogStyle;
        choices.FilterChoseDialog = false;
        if (raiseContext != rcThreadProcedure && options.ActivateHandle) {
            const int i = options.ExceptionFilterList.IndexOfMatch(object, params.Handled);
            enterStage(201);
            if (i >= 0 && core.FilterBoxProfile) {
                const std::string message =
                    options.ExceptionFilterList.Items(static_cast<size_t>(i)).ExceptionMessage;
                if (!message.empty()) {
                    const std::string caption = options.GetCustomizedTexts(txtInformation);
                    try {
                        runOnGui([&] {
                            platform::MessageBox(platform::fromAnsi(message),
                                                 platform::fromAnsi(caption),
                                                 platform::MB_OK | platform::MB_ICONINFORMATION);
                        });
                    } catch (...) {
                    }
                    handlerChoice = 0;
                }
            } else if (i >= 0) {
                const TMishapExceptionFilter& f =
                    options.ExceptionFilterList.Items(static_cast<size_t>(i));
                filterAction = f.ActionKind;
                handlerChoice = f.HandlerKind;
                choices.DialogKind = f.DialogKind == 1 ? options.DialogStyle
                                     : f.DialogKind <= 4
                                         ? static_cast<uint8_t>(f.DialogKind ? f.DialogKind - 1 : 0)
                                         : 0;
                choices.FilterChoseDialog = true;
                const std::string message = ExpandVariables(f.ExceptionMessage);
                if (!message.empty()) {
                    std::lock_guard lock(textsLock);
                    customExceptionMessage() = message;
                }
            }
        }
        sending = sendingTest(options, false);
        enterStage(3);
        if (handlerChoice == 1)
            result = true;

        if (handlerChoice == 2) {
            if (!params.StackTop && params.ThreadID == platform::CurrentThreadId())
                params.StackTop = ThreadRaiseData().StackHigh;
            const pid_t exceptionThread = params.ThreadID;

            // The facts: the raising thread's stack, the code, the other threads.
            enterStage(4);
            // The report reads code while the threads the options name are held, one of them
            // perhaps inside the loader: the libraries it reads with are opened before that.
            OpenCodeLibraries();
            auto facts = gatherFacts(a, params, object, address, threads, options);
            if (!params.Facts)
                AddOtherThreadStacks(*facts, options.CallStackFlags,
                                     {exceptionThread, waitingThread.load()});
            currentRecordSlot().Facts = facts;
            // A fault of the report's own making from here on keeps this error in its report.
            NoteErrorInHand(*facts, {platform::CurrentThreadId(), waitingThread.load()});
            if (a.CallStack) {
                RebindCallStack(*a.CallStack, std::make_shared<TLocationResolver>(facts));
                currentRecordSlot().CallStack = a.CallStack;
            } else {
                currentRecordSlot().CallStack = BuildReportCallStack(
                    std::make_shared<TLocationResolver>(facts), options.CallStackFlags);
            }
            {
                std::lock_guard lock(textsLock);
                bugIdentifier() = computeBugIdentifier(*facts, currentRecordSlot().CallStack.get());
            }

            enterStage(5);
            if (raiseContext != rcThreadProcedure) {
                // Threads held still while the report is made, as the options ask.
                if (!params.Facts) {
                    const pid_t me = platform::CurrentThreadId();
                    for (const TThreadFacts& t : facts->Threads) {
                        if (t.ThreadId == me || t.ThreadId == exceptionThread ||
                            t.ThreadId == waitingThread.load() || IsOwnThread(t.ThreadId))
                            continue;
                        const bool hold =
                            t.Flags & tfClassThread
                                ? (behaviour & 0x01) && (!(t.Flags & tfMain) || !(behaviour & 0x02))
                                : (behaviour & 0x04) != 0;
                        if (hold)
                            if (auto s = platform::StopThread(t.ThreadId))
                                stopped.Threads.push_back(s);
                    }
                }

                enterStage(6);
                if (options.LogOptions & loSaveModulesAndProcesses) {
                    RefreshModulesList(*core.Modules);
                    RefreshProcessesList(*core.Processes);
                }
                enterStage(7);
                enterStage(702);
                currentRecordSlot().LogText =
                    DispatchStages().BuildReport(currentRecordSlot(), *facts);
                // What programs of this user left in the temporary folder when they were
                // killed goes at each report, whether or not this one is sent.
                SweepLeftFolders();
                enterStage(703);
                enterStage(704);
                recordInUse = true;
                const bool duplicate = DispatchStages().IsDuplicate(
                    currentRecordSlot(), options.LogOptions & loNoDuplicateErrors);
                enterStage(705);
                ClearLastMishapLogError();
                enterStage(706);
                const std::string message = ExceptionMessageOf(a.Exception);
                currentRecordSlot().Variables = handlingVariables(currentRecordSlot(), message);
                SetHandlingVariables(currentRecordSlot().Variables);
                currentRecordSlot().LastHtmlPage.clear();
                if (IsCGIProgram() && (options.SendFlags & sndSendLastHtmlPage))
                    currentRecordSlot().LastHtmlPage = LastHtmlPage();
                if (outputMode(a.Kind) == 0 && !a.Silent && !lastWords &&
                    (options.DialogStyle != 0 ||
                     (sending && (options.SendFlags & (sndShowProgress | sndSendScreenshot))))) {
                    try {
                        runOnGui([] {
                            if (QWidget* w = MainWindowOfProcess(); w && w->isMinimized())
                                w->showNormal();
                        });
                    } catch (...) {
                    }
                }
                bool handled = true;
                RunInRaisingThread([&] {
                    if (params.Handled)
                        FireHandledExceptionNotify(handled);
                    else
                        FireExceptionNotify(handled);
                });

                enterStage(8);
                if (!handled)
                    result = true; // a handler took the exception: nothing more is done
                else
                    reportOutput(a, options, *facts, now, message, duplicate, sending, sendThread);
                stopped.ReleaseAll();
                enterStage(17);
                if (!terminationRequested && !a.Silent && !lastWords &&
                    (filterAction == toTerminate || filterAction == toRestart))
                    ForceApplicationTermination(filterAction);
            }
            if (behaviour & 0x80)
                result = true;
        }
        enterStage(18);
        // Once the program's end has begun, whoever ends it does.
        if (raiseContext != rcThreadProcedure && (!sending || !sendThread) &&
            terminationRequested && !a.Silent && !lastWords) {
            endProgram(options.TerminateBtnOperation == toRestart ? toRestart : toTerminate);
        }
    } catch (TCancelled&) {
        // The waiting thread gave up on this handling.
    } catch (...) {
        const std::string section = std::to_string(stage.load());
        try {
            if (auto handler = GetInternalErrorHandler())
                handler(section);
            else
                InternalError(section);
        } catch (...) {
        }
    }
    return result;
}

} // namespace

bool InternalExceptNotify(const TNotifyArguments& a, TExceptNotifyParams params) {
    return traced("InternalExceptNotify", &a,
                  [&] { return internalExceptNotifyBody(a, std::move(params)); });
}

} // namespace faultlog
