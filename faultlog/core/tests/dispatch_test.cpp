// The dispatch of an exception handed over by a hook, with the library installed in this test
// program without its process-wide hooks: where the handling runs, the filters, the events, the
// message box, the log entry, the crash limit and the termination.
#include "classlib/data/database_error.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/events.h"
#include "faultlog/core/exception_cache.h"
#include "faultlog/core/installation.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/raise_registers.h"
#include "faultlog/core/tests/held_input.h"
#include "platform/process_info.h"
#include "platform/testing/test_support.h"
#include "platform/thread_capture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace dispatch_test {

using namespace faultlog;
using testing_support::DialogRecorder;

namespace {

TInstallSettings plainSettings() {
    TInstallSettings s;
    s.RequireModuleData = false; // this test program carries no module data
    s.Hooks = false;
    s.Watchdog = false;
    return s;
}

// The events' record of what they saw.
std::vector<pid_t> notifyThreads;
bool clearHandled = false;
std::function<void()> duringNotify;

void onNotify(TMishapExceptionRecord&, bool& handled) {
    notifyThreads.push_back(platform::CurrentThreadId());
    if (clearHandled)
        handled = false;
    if (duringNotify)
        duringNotify();
}

class Dispatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(MishapCoreInit(plainSettings())); }
    static void TearDownTestSuite() { MishapCoreDone(); }

    void SetUp() override {
        options = CurrentMishapLogOptions();
        options->SetToDefaultOptions();
        options->SetOutputPath(dir.path().toStdString());
        options->SetDialogStyle(1);
        options->SetCrashLimitAction(0);
        options->SetCallStackFlags(0);
        RecentExceptions().Clear();
        ends.clear();
        notifyThreads.clear();
        clearHandled = false;
        duringNotify = nullptr;
        MishapLogProcedures() = {};
        MishapLogProcedures().ExceptionNotify = onNotify;
        SetProgramEnd([this](uint8_t operation) { ends.push_back(operation); });
        ResetDispatchStages();
    }
    void TearDown() override {
        SetProgramEnd(nullptr);
        MishapLogProcedures() = {};
        ResetDispatchStages();
        ResetHandlingState();
    }

    bool notify(std::exception_ptr e, bool handled = false) {
        TNotifyArguments a;
        a.Exception = std::move(e);
        a.Address = 0x1234;
        a.Handled = handled;
        return ExceptNotify(a);
    }
    QString logText() const {
        QFile f(QString::fromStdString(options->OutputLogFile("")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    DialogRecorder dialogs;
    TMishapModuleOptionsEx* options = nullptr;
    std::vector<uint8_t> ends;
};

std::exception_ptr failure(const char* message = "Something failed") {
    return std::make_exception_ptr(std::runtime_error(message));
}

} // namespace

TEST_F(Dispatch, AnExceptionGivesOneMessageBoxAndOneLogEntry) {
    const uint32_t before = ExceptionCounter();
    EXPECT_FALSE(notify(failure())); // dealt with: the caller's handler does not run
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "Something failed");
    EXPECT_EQ(dialogs.requests()[0].caption, "Error occurred");
    const QString log = logText();
    EXPECT_TRUE(log.contains("  2.5 Type          : std::runtime_error\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("  2.6 Message       : Something failed.\r\n"));
    EXPECT_EQ(ExceptionCounter(), before + 1);
    EXPECT_EQ(LastExceptionMessage(), "Something failed");
    EXPECT_EQ(BugIdentifier().size(), 4u);
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(CurrentExceptionRecord(), nullptr); // only while handling
}

// Each report made in the program, sent or not, removes what killed programs of the user left
// in the temporary folder; a folder of a program still running (this one) stays.
TEST_F(Dispatch, EveryReportSweepsTheFoldersOfKilledPrograms) {
    const std::string temp = dir.path().toStdString() + "/tmp/";
    ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
    struct TTmpDir {
        const std::optional<std::string> Old;
        ~TTmpDir() { Old ? setenv("TMPDIR", Old->c_str(), 1) : unsetenv("TMPDIR"); }
    } tmpdir{getenv("TMPDIR") ? std::optional<std::string>(getenv("TMPDIR")) : std::nullopt};
    setenv("TMPDIR", temp.c_str(), 1);
    const std::string alive = NewPrivateFolder();
    ASSERT_FALSE(alive.empty());
    for (int i = 0; i < 2; ++i) {
        // A program that made its send folder and was killed.
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t gone = fork();
        if (gone == 0) {
            char out[PATH_MAX] = {};
            const std::string prefix = "mishap-send-" + std::to_string(getpid()) + "-";
            MakePrivateFolder(temp.c_str(), out, sizeof out, prefix.c_str());
            (void)!write(ends[1], out, std::strlen(out) + 1);
            _exit(0);
        }
        ASSERT_GT(gone, 0);
        close(ends[1]);
        char left[PATH_MAX] = {};
        ASSERT_GT(read(ends[0], left, sizeof left - 1), 1);
        close(ends[0]);
        waitpid(gone, nullptr, 0);
        ASSERT_TRUE(QFile::exists(QString::fromUtf8(left))) << left;
        notify(failure());
        EXPECT_FALSE(QFile::exists(QString::fromUtf8(left))) << left;
    }
    EXPECT_TRUE(QFile::exists(QString::fromStdString(alive)));
    RemovePrivateFolder(alive);
}

// While the GUI thread waits for the handling (here for its send, which shows the progress
// window), what the user does to the program's windows is dropped: the window system's close
// request, a key, two clicks. The window the program's code goes on with after the report
// stands.
TEST_F(Dispatch, InputWhileTheGuiThreadWaitsLeavesTheProgramsWindowStanding) {
    held_input::THeldInput input;
    options->SetDialogStyle(0);
    options->SetEMailSendOptions(esoSMTPClient);
    DispatchStages().Send = [&input](TMishapExceptionRecord&, bool) {
        input.Queue();
        // Behind the input: the GUI thread has taken it once it takes this.
        std::atomic<bool> taken{false};
        SetDialogShowing(true);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&taken] { taken = true; }, Qt::QueuedConnection);
        for (int i = 0; i < 2000 && !taken; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SetDialogShowing(false);
        EXPECT_TRUE(taken);
        return false;
    };
    notify(failure());
    QCoreApplication::processEvents();
    EXPECT_TRUE(input.Stands());
    EXPECT_EQ(input.Clicks(), 0);
}

// An exception of a queued call waits its turn while another handling (a send on a thread of
// its own) holds it: the calls queued behind it come meanwhile, though nothing new is queued
// (here the one that lets the other handling end; before, it came only once that gave up).
TEST_F(Dispatch, CallsQueuedBehindAWaitingExceptionComeWhileItWaits) {
    std::atomic<bool> holding{false}, behind{false}, reported{false};
    bool behindCameMeanwhile = false;
    std::thread other([&] {
        std::lock_guard lock(Core().HandlingLock);
        holding = true;
        for (int i = 0; i < 3000 && !behind; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        behindCameMeanwhile = behind;
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QObject* app = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        app, [&] { notify(failure()); reported = true; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(app, [&] { behind = true; }, Qt::QueuedConnection);
    QElapsedTimer took;
    took.start();
    while (!reported && took.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    other.join();
    EXPECT_TRUE(behindCameMeanwhile);
    EXPECT_TRUE(reported);
    EXPECT_EQ(dialogs.requests().size(), 1u);
}

TEST_F(Dispatch, TheSilentAbortNeverReachesTheHandler) {
    EXPECT_TRUE(notify(std::make_exception_ptr(classlib::EAbort())));
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_TRUE(notifyThreads.empty());
    EXPECT_TRUE(logText().isEmpty());
}

TEST_F(Dispatch, FiltersDecideHowAMatchingExceptionIsHandled) {
    struct Case {
        const char* name;
        uint8_t dialog, handler, action;
        const char* message;
        bool passOn;
        int boxes;
        bool logged;
        std::vector<uint8_t> ends;
    };
    const Case cases[] = {
        {"handler 1: nothing, pass on", 4, 1, 0, "", true, 0, false, {}},
        {"handler 0: nothing, dealt with", 4, 0, 0, "", false, 0, false, {}},
        {"no dialog, logged", 0, 2, 0, "", false, 0, true, {}},
        {"the filter's message in the box", 2, 2, 0, "Custom text", false, 1, true, {}},
        {"terminate afterwards", 2, 2, 1, "", false, 1, true, {toTerminate}},
        {"restart afterwards", 0, 2, 2, "", false, 0, true, {toRestart}},
    };
    for (const Case& c : cases) {
        SetUp();
        options->ExceptionFilterList.Add(
            {true, "runtime_error", c.message, 0, c.dialog, c.handler, c.action});
        EXPECT_EQ(notify(failure()), c.passOn) << c.name;
        EXPECT_EQ(static_cast<int>(dialogs.requests().size()), c.boxes) << c.name;
        if (c.boxes && *c.message) {
            EXPECT_EQ(dialogs.requests()[0].text, c.message) << c.name;
        }
        EXPECT_EQ(!logText().isEmpty(), c.logged) << c.name;
        EXPECT_EQ(ends, c.ends) << c.name;
        // Another class passes the filter by.
        dialogs.clear();
        ends.clear();
        notify(std::make_exception_ptr(std::logic_error("other")));
        EXPECT_EQ(dialogs.requests().size(), 1u) << c.name;
        TearDown();
        dialogs.clear();
        QFile::remove(QString::fromStdString(options->OutputLogFile("")));
    }
}

TEST_F(Dispatch, ANotifyHandlerThatTakesTheExceptionStopsTheHandling) {
    clearHandled = true;
    EXPECT_TRUE(notify(failure()));
    EXPECT_EQ(notifyThreads.size(), 1u);
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_TRUE(logText().isEmpty());
}

TEST_F(Dispatch, HandledExceptionsFireTheirOwnEvent) {
    int handledEvents = 0;
    MishapLogProcedures().HandledExceptionNotify = [](TMishapExceptionRecord&, bool& h) {
        h = false;
    };
    TMishapLogHolder holder;
    holder.OnHandledExceptionNotify = [&](TMishapExceptionRecord&, bool&) { ++handledEvents; };
    RegisterMishapLogHolder(&holder);
    EXPECT_TRUE(notify(failure(), true));
    UnregisterMishapLogHolder(&holder);
    EXPECT_EQ(handledEvents, 1);
    EXPECT_TRUE(notifyThreads.empty());
}

TEST_F(Dispatch, EventsRunInTheRaisingThreadWhileAHandlerThreadWorks) {
    std::vector<std::string> actions;
    MishapLogProcedures().ExceptionActionNotify = [](TMishapExceptionRecord& r, TMishapActionType,
                                                     bool&) {
        // The record is the one being handled, with its report made.
        EXPECT_FALSE(r.LogText.empty());
        notifyThreads.push_back(platform::CurrentThreadId());
    };
    notify(failure());
    // Notify, then the two actions around the box and the two around the log.
    ASSERT_EQ(notifyThreads.size(), 5u);
    for (pid_t t : notifyThreads)
        EXPECT_EQ(t, platform::CurrentThreadId());
}

TEST_F(Dispatch, AnExceptionInsideTheHandlingPassesOnAtOnce) {
    bool inner = false;
    duringNotify = [&] { inner = notify(failure("inner")); };
    EXPECT_FALSE(notify(failure("outer")));
    EXPECT_TRUE(inner);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "outer");
}

TEST_F(Dispatch, ExceptionManagerReportsAnExceptionOnce) {
    const auto e = failure();
    EXPECT_FALSE(ExceptionManager(e, 0x4321, ekWindow));
    EXPECT_TRUE(ExceptionManager(e, 0x4321, ekWindow));
    EXPECT_EQ(dialogs.requests().size(), 1u);
    SetMishapLogState(false);
    EXPECT_TRUE(ExceptionManager(failure(), 0x4321, ekWindow));
    SetMishapLogState(true);
    SetMishapLogInThread(platform::CurrentThreadId(), false);
    EXPECT_FALSE(IsMishapLogActiveInThread(platform::CurrentThreadId()));
    EXPECT_TRUE(ExceptionManager(failure(), 0x4321, ekWindow));
    SetMishapLogInThread(platform::CurrentThreadId(), true);
    EXPECT_EQ(dialogs.requests().size(), 1u);
}

TEST_F(Dispatch, ANotifyHandlerMayAskForTermination) {
    duringNotify = [] { ForceApplicationTermination(toRestart); };
    notify(failure());
    EXPECT_EQ(ends, std::vector<uint8_t>{toRestart});
    EXPECT_TRUE(TerminationRequested());
}

TEST_F(Dispatch, TheCrashLimitRestartsAtItsCount) {
    options->SetDialogStyle(0);
    options->SetCrashLimitAction(toRestart);
    options->SetCrashLimitCount(3);
    options->SetCrashLimitMinutes(1);
    notify(failure());
    notify(failure());
    EXPECT_TRUE(ends.empty());
    notify(failure());
    EXPECT_EQ(ends, std::vector<uint8_t>{toRestart});
}

// Past the crash limit the program ends; the errors of the GUI thread kept while the last box
// stood, and one of another thread waiting its turn, are logged before that end, without a box
// of their own.
TEST_F(Dispatch, TheCrashLimitsEndLogsWhatWaitsFirst) {
    options->SetCrashLimitAction(toRestart);
    options->SetCrashLimitCount(2);
    options->SetCrashLimitMinutes(1);
    std::string loggedAtTheEnd;
    SetProgramEnd([&](uint8_t operation) {
        ends.push_back(operation);
        loggedAtTheEnd = logText().toStdString();
    });
    int shown = 0;
    std::thread other;
    DispatchStages().ShowDialog = [&](bool) {
        if (++shown == 2) {
            for (int i = 1; i <= 3; ++i) {
                TNotifyArguments a;
                a.Exception = failure(("Kept #" + std::to_string(i)).c_str());
                a.Address = 0x1234;
                a.Kind = ekWindow;
                EXPECT_FALSE(ExceptNotify(a));
            }
            other = std::thread([] {
                TNotifyArguments a;
                a.Exception = failure("Waiting its turn");
                a.Address = 0x1234;
                ExceptNotify(a);
            });
            for (int i = 0; i < 2000 && WaitingExceptionCount() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        DialogChoices().DialogKind = 0;
    };
    notify(failure("First"));
    notify(failure("Second"));
    other.join();
    EXPECT_EQ(ends, std::vector<uint8_t>{toRestart});
    for (const char* waited : {"Kept #1", "Kept #2", "Kept #3", "Waiting its turn"})
        EXPECT_NE(loggedAtTheEnd.find(waited), std::string::npos) << waited;
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(KeptExceptionCount(), 0u);
    EXPECT_EQ(WaitingExceptionCount(), 0u);
}

// The handling's variables are the library's own: the option texts name them while it runs,
// and the process's environment never holds them. One is the whole report: had a report of
// more than 128 KiB gone into the environment, no program the application starts (a link
// opened, a mail program) would start any more.
TEST_F(Dispatch, TheHandlingsVariablesNeverReachTheEnvironment) {
    const auto environment = [] {
        std::vector<std::string> entries;
        for (char** e = environ; e && *e; ++e)
            entries.push_back(*e);
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const std::vector<std::string> before = environment();
    DispatchStages().BuildReport = [](TMishapExceptionRecord&, const TFaultFacts&) {
        return std::string(200 * 1024, 'r');
    };
    std::string named;
    size_t reportSize = 0;
    duringNotify = [&] {
        named = ExpandVariables("%_ExceptMsg%|%_LineBreak%|%_MainModuleName%");
        reportSize = VariableValue("_BugReport").size();
    };
    notify(failure("Zu groß"));
    EXPECT_EQ(named, "Zu groß|\r\n|" + ExtractFileName(platform::executablePath()));
    EXPECT_EQ(reportSize, 200u * 1024);
    EXPECT_EQ(environment(), before);
    EXPECT_EQ(VariableValue("_BugReport"), "");
    pid_t child = 0;
    char program[] = "true";
    char* arguments[] = {program, nullptr};
    ASSERT_EQ(posix_spawnp(&child, "true", nullptr, nullptr, arguments, environ), 0);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The program's own close() of a window while the GUI thread waits for the handling is the
// program's, not the user's: it is carried out. The window system's close request of another
// window, a key and clicks are dropped as before.
TEST_F(Dispatch, TheProgramsOwnCloseWhileTheGuiThreadWaitsIsCarriedOut) {
    held_input::THeldInput input;
    QWidget own;
    own.resize(200, 100);
    own.show();
    options->SetDialogStyle(0);
    options->SetEMailSendOptions(esoSMTPClient);
    DispatchStages().Send = [&](TMishapExceptionRecord&, bool) {
        input.Queue();
        QMetaObject::invokeMethod(&own, [&own] { own.close(); }, Qt::QueuedConnection);
        std::atomic<bool> taken{false};
        SetDialogShowing(true);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&taken] { taken = true; }, Qt::QueuedConnection);
        for (int i = 0; i < 2000 && !taken; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SetDialogShowing(false);
        EXPECT_TRUE(taken);
        return false;
    };
    notify(failure());
    QCoreApplication::processEvents();
    EXPECT_FALSE(own.isVisible());
    EXPECT_TRUE(input.Stands());
    EXPECT_EQ(input.Clicks(), 0);
    options->SetEMailSendOptions(esoNoSend);
}

TEST_F(Dispatch, AWorkerThreadsExceptionShowsItsBoxOnTheGuiThread) {
    std::atomic<bool> done{false};
    bool result = true;
    pid_t worker = 0;
    std::thread t([&] {
        worker = platform::CurrentThreadId();
        result = notify(failure("from a worker"));
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    t.join();
    EXPECT_FALSE(result);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "from a worker");
    ASSERT_EQ(notifyThreads.size(), 1u);
    EXPECT_EQ(notifyThreads[0], worker);
}

TEST_F(Dispatch, TheReportIsBuiltFromTheFactsOfTheRaise) {
    TFaultFacts seen;
    DispatchStages().BuildReport = [&](const TMishapExceptionRecord& r, const TFaultFacts& f) {
        seen = f;
        return BuildShortReport(r, f);
    };
    TNotifyArguments a;
    a.Exception = failure();
    a.Address = reinterpret_cast<uintptr_t>(&BuildShortReport);
    a.StackPointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    a.StackTop = a.StackPointer + 256;
    ExceptNotify(a);
    EXPECT_EQ(seen.ExceptionClass, "std::runtime_error");
    EXPECT_EQ(seen.ThreadId, platform::CurrentThreadId());
    EXPECT_EQ(seen.MainThreadId, getpid());
    ASSERT_NE(seen.Block(TBlockRole::Stack), nullptr);
    EXPECT_EQ(seen.Block(TBlockRole::Stack)->Address, a.StackPointer);
    ASSERT_NE(seen.Block(TBlockRole::Code), nullptr);
    uint8_t code = 0;
    EXPECT_TRUE(seen.ReadCaptured(a.Address, &code, 1)); // the code at the address
    EXPECT_EQ(code, *reinterpret_cast<const uint8_t*>(a.Address));
    ASSERT_NE(seen.Thread(getpid()), nullptr);
    EXPECT_TRUE(seen.Thread(getpid())->Flags & tfMain);
    EXPECT_TRUE(seen.Thread(getpid())->Flags & tfException);
    EXPECT_NE(seen.ModuleOf(a.Address), nullptr);
}

namespace {
__attribute__((noinline)) int faultingRoutine(int x) {
    return x * 7 + 1;
}
} // namespace

TEST_F(Dispatch, TheFullReportIsBuiltAndCustomDataGoesIntoIt) {
    KX_NEEDS_LINE_TABLES();
    MishapLogProcedures().CustomDataRequest = [](TMishapExceptionRecord&, TStringList& lines) {
        lines.push_back("Build=17");
    };
    TNotifyArguments a;
    a.Exception = failure();
    a.Address = reinterpret_cast<uintptr_t>(&faultingRoutine);
    ExceptNotify(a);
    const std::string log = logText().toStdString();
    const char* parts[] = {"MishapLog 6.1-kx\r\n\r\nApplication:\r\n",
                           "\r\nCustom Information:\r\n",
                           "  8.1 Build: 17\r\n",
                           "\r\nCall Stack Information:\r\n",
                           "|dispatch_test.cpp|",
                           "|faultingRoutine ",
                           "\r\nModules Information:\r\n",
                           "\r\nProcesses Information:\r\n",
                           "  ; <-- EXCEPTION\r\n",
                           "\r\nRegisters:\r\n",
                           "RAX: ????               RBX: ????"};
    for (const char* part : parts)
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    // The custom data follows the General section, before the call stack.
    EXPECT_LT(log.find("Custom Information:"), log.find("Call Stack Information:"));
}

TEST_F(Dispatch, WhatTheDialogAskedForGoesIntoTheReportAsARequest) {
    options->SetLogOptions(options->LogOptions | loAppendReproduceText);
    DispatchStages().ShowDialog = [](bool) {
        CurrentExceptionRecord()->ModuleOptions->ReproduceText = "Saved twice";
        DialogChoices().DialogKind = 0;
    };
    notify(failure());
    const std::string log = logText().toStdString();
    EXPECT_NE(log.find("\r\nRequest:\r\n-------------------\r\n  8.1 : Saved twice\r\n\r\n"),
              std::string::npos)
        << log;
    EXPECT_LT(log.find("Request:"), log.find("Call Stack Information:"));
}

TEST_F(Dispatch, ARecordOfTheRunningModuleLeavesTheRunningOptionsAlone) {
    options->SetDialogStyle(0);
    TMishapModulesList list;
    ASSERT_NE(list.RegisterModule(platform::ownModuleBase()), nullptr);
    options->LoadSharedData();
    EXPECT_EQ(options->DialogStyle, 0);
}

TEST_F(Dispatch, APasswordLongerThanAskedForIsCut) {
    MishapLogProcedures().PasswordRequest = [](std::string& password) {
        password = "a password far longer than ten";
    };
    std::string password = "old";
    FirePasswordRequest(0, password, 10);
    EXPECT_EQ(password, "a password");
}

// A home that cannot take the log with this report: the report's box names the log and why, on a
// full disk as on a read-only one, and the log already there stays as it was.
TEST_F(Dispatch, ALogThatCannotTakeTheReportIsSaidInItsBox) {
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string oldData = before ? before : "";
    const auto home = [this](const QString& folder) {
        setenv("XDG_DATA_HOME", folder.toStdString().c_str(), 1);
        // An installed program's log: in the user's log folder, where nothing else is tried.
        options->SetOutputPath(MishapLogFolder() + "/" + ProgramName());
        return options->OutputLogFile("");
    };
    const auto box = [this](const char* message) {
        dialogs.clear();
        notify(failure(message));
        return dialogs.requests().empty() ? std::string()
                                          : dialogs.requests()[0].text.toStdString();
    };
    {
        testing_support::FullDisk disk;
        const std::string log = home(disk.path());
        EXPECT_EQ(box("Zählung fehlgeschlagen"), "Zählung fehlgeschlagen");
        const std::vector<unsigned char> kept =
            testing_support::readFileBytes(QString::fromStdString(log));
        ASSERT_FALSE(kept.empty());
        disk.fill();
        EXPECT_EQ(box("Zählung fehlgeschlagen"),
                  "Zählung fehlgeschlagen\n\nThis report could not be kept in the log: \"" + log +
                      "\" cannot be written (No space left on device).");
        disk.free();
        EXPECT_EQ(testing_support::readFileBytes(QString::fromStdString(log)), kept);
    }
    {
        testing_support::RefusingFolder folder(testing_support::RefusingFolder::ReadOnly);
        if (folder.made()) {
            const std::string log = home(folder.path());
            EXPECT_EQ(box("Zählung fehlgeschlagen"),
                      "Zählung fehlgeschlagen\n\nThis report could not be kept in the log: \"" +
                          log + "\" cannot be written (" + folder.reason() + ").");
        }
    }
    if (before)
        setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// A quit asked for while the dialog waits (a Quit action, the last window closed, the session
// ending) ends the dialog unanswered: nothing is sent, whatever the dialog held; the quit is
// carried out once the handling is over, not lost.
TEST_F(Dispatch, AQuitWhileTheDialogShowsEndsItUnansweredAndIsCarriedOutAfter) {
    // Counts the quits that get past the library, and takes them.
    class QuitCounter : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::Quit)
                return false;
            ++quits;
            return true;
        }
        int quits = 0;
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    options->SetDialogStyle(2);
    options->SetEMailSendOptions(esoSMTPClient);
    int sends = 0;
    DispatchStages().Send = [&sends](TMishapExceptionRecord&, bool) {
        ++sends;
        return false;
    };
    bool waitedOut = false;
    DispatchStages().ShowDialog = [&waitedOut](bool) {
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [] {
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        });
        // The user's answer, had the quit not ended the dialog.
        QTimer::singleShot(5000, &dialog, [&] {
            waitedOut = true;
            dialog.accept();
        });
        dialog.exec();
        DialogChoices().Send = true;
        DialogChoices().DialogKind = 0;
    };
    notify(failure());
    EXPECT_FALSE(waitedOut);
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(counter.quits, 0); // not during the handling
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.quits, 1);
    QCoreApplication::instance()->removeEventFilter(&counter);
    options->SetEMailSendOptions(esoNoSend);
}

// The older build's dispatch: a busy flag in place of the handling lock, a handler thread only
// for the main thread.
class OlderProfileDispatch : public Dispatch {
protected:
    static void SetUpTestSuite() {
        TInstallSettings s = plainSettings();
        s.Profile.BusyFlag = true;
        s.Profile.HandlerThreadForMainOnly = true;
        s.Profile.FilterBox = true;
        s.Profile.RaiseRegisters = true;
        ASSERT_TRUE(MishapCoreInit(s));
    }
    static void TearDownTestSuite() { MishapCoreDone(); }

    // Runs the routine in a thread of its own while this one pumps events (the boxes of other
    // threads show on this one).
    static void inOtherThread(const std::function<void()>& routine) {
        std::atomic<bool> done{false};
        std::thread t([&] {
            routine();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        t.join();
    }
};

TEST_F(OlderProfileDispatch, OnlyTheMainThreadIsHandledOnAHandlerThread) {
    std::vector<bool> direct;
    duringNotify = [&] { direct.push_back(DirectMode()); };
    EXPECT_FALSE(notify(failure("main")));
    bool result = true;
    inOtherThread([&] { result = notify(failure("worker")); });
    EXPECT_FALSE(result);
    EXPECT_EQ(direct, (std::vector<bool>{false, true}));
    EXPECT_EQ(dialogs.requests().size(), 2u);
}

TEST_F(OlderProfileDispatch, TheReportingThreadDropsWhatItRaisesMeanwhile) {
    bool inner = true;
    bool once = true;
    duringNotify = [&] {
        if (std::exchange(once, false))
            inner = notify(failure("inner"));
    };
    EXPECT_FALSE(notify(failure("outer")));
    EXPECT_FALSE(inner); // dropped: neither reported nor passed on
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "outer");
}

TEST_F(OlderProfileDispatch, AnotherThreadWaitsItsTurnAndIsReported) {
    std::thread other;
    std::atomic<bool> otherDone{false};
    bool otherResult = true;
    bool once = true;
    duringNotify = [&] {
        if (!std::exchange(once, false))
            return;
        other = std::thread([&] {
            otherResult = notify(failure("second"));
            otherDone = true;
        });
    };
    EXPECT_FALSE(notify(failure("first")));
    while (!otherDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    other.join();
    EXPECT_FALSE(otherResult);
    ASSERT_EQ(dialogs.requests().size(), 2u);
    EXPECT_EQ(dialogs.requests()[0].text, "first");
    EXPECT_EQ(dialogs.requests()[1].text, "second");
}

TEST_F(OlderProfileDispatch, AFilterWithAMessageShowsOnlyThatMessage) {
    options->ExceptionFilterList.Add({true, "runtime_error", "Check the input.", 0, 1, 2, 0});
    options->ExceptionFilterList.Add({true, "logic_error", "", 0, 1, 2, 0});
    EXPECT_FALSE(notify(failure()));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "Check the input.");
    EXPECT_EQ(dialogs.requests()[0].caption, "Information.");
    EXPECT_TRUE(logText().isEmpty()); // the library's own handling was skipped
    // A filter without a message leaves the handling as it is.
    dialogs.clear();
    EXPECT_FALSE(notify(std::make_exception_ptr(std::logic_error("plain"))));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "plain");
    EXPECT_FALSE(logText().isEmpty());
}

// Stands for the raise hook: the notification of a throw from the calling function.
__attribute__((noinline)) void noteRaiseFromCaller(const std::exception_ptr& e) {
    const TObjectRef object = ExceptionObjectRef(e);
    NotifyRaise(object.Object, object.Type,
                reinterpret_cast<uintptr_t>(__builtin_return_address(0)),
                reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + 2 * sizeof(void*), true);
}

TEST_F(OlderProfileDispatch, TheRegistersTakenAtTheRaiseReachTheReport) {
    const std::exception_ptr e = failure("raised");
    noteRaiseFromCaller(e);
    std::optional<platform::TRegisters> registers;
    DispatchStages().BuildReport = [&](TMishapExceptionRecord&, const TFaultFacts& facts) {
        registers = facts.Registers;
        return std::string("report");
    };
    ExceptionManager(e, 0, ekAutomatic);
    ASSERT_TRUE(registers.has_value());
    EXPECT_NE(registers->Rip, 0u);
    EXPECT_NE(registers->Rsp, 0u);
    EXPECT_EQ(registers->Rdi, reinterpret_cast<uintptr_t>(ExceptionObjectRef(e).Object));
    // Another exception, not raised through the notification, has none.
    registers.reset();
    ExceptionManager(failure("unnoted"), 0x1234, ekAutomatic);
    EXPECT_FALSE(registers.has_value());
}

TEST(RaiseRegisters, OnlyAFrameOnTheStackGivesRegisters) {
    platform::TRegisters r;
    EXPECT_FALSE(CaptureRaiseRegisters(0x10, 0x8, 0x1000, nullptr, nullptr, r));
    EXPECT_EQ(r.Rip, 0u);
}

} // namespace dispatch_test
