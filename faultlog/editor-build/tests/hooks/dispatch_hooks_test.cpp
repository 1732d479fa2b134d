// The library as a program carries it, with its hooks: the raise notification, the event
// loop's boundary, the thread wrappers, the stacks of other threads, and the reporter process
// that shows a dialog when the GUI thread cannot.
#include "faultlog/core/dispatch.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/events.h"
#include "faultlog/core/raise_data.h"
#include "faultlog/core/threads_list.h"
#include "hook_support.h"
#include "platform/app_exception.h"
#include "platform/testing/test_support.h"
#include "platform/thread_capture.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace faultlog;
using namespace hook_tests;
using testing_support::DialogRecorder;

namespace {

// Kept out of line so that the throw stays within this routine's own code; inlined, it would move
// into the calling test and the address check below could not find it.
__attribute__((noinline)) void throwHere() {
    throw std::runtime_error("thrown here");
}

// Takes addresses after the routine's first byte and within 80 bytes of it: for a start of 0x1000
// that is 0x1001 to 0x104f. The bound stands in for the routine's length, which C++ cannot give,
// so throwHere has to stay short.
bool inThrowHere(uint64_t address) {
    const auto start = reinterpret_cast<uint64_t>(&throwHere);
    return address > start && address < start + 80;
}

// Turns the event loop in slices of about 10 ms until the condition holds or the time is up. It
// returns the same way in both cases, so a caller must check afterwards what it waited for. A
// condition that already holds gets no events processed.
void spinEvents(const std::function<bool()>& done, int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Objects of this class share one virtual table, so a run() wrapped for the first thread is what
// the second one finds at its start.
class ThrowingThread : public QThread {
protected:
    void run() override { throw std::runtime_error("from run"); }
};

class Hooks : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests use `options`
        // without checking it for null.
        ASSERT_TRUE(IsMishapLogInstalled());
        options = ResetOptions(dir);
    }
    std::string log() const { return ReadText(options->OutputLogFile("")); }

    QTemporaryDir dir;
    DialogRecorder dialogs;
    TMishapModuleOptionsEx* options = nullptr;
};

} // namespace

TEST_F(Hooks, AThrowIsNotedAtItsCallAndACaughtOneIsNotReported) {
    std::exception_ptr caught;
    try {
        throwHere();
    } catch (...) {
        // Holding the exception keeps its object alive after the handler ends, so its raise site
        // can still be looked up by it.
        caught = std::current_exception();
    }
    const TRaiseSite site = RaiseSiteOf(caught);
    EXPECT_TRUE(inThrowHere(site.Address));
    // The noted address is the first byte of the call instruction, not the return address behind
    // it.
    EXPECT_EQ(*reinterpret_cast<const uint8_t*>(site.Address), 0xE8); // the call of the throw
    EXPECT_EQ(site.ThreadId, platform::CurrentThreadId());
    EXPECT_TRUE(site.Language);
    const TStackSnapshot snapshot = CopyStackSnapshot();
    // Equal serials tie the snapshot to this very raise; another throw in between could put a
    // different one in its place.
    EXPECT_EQ(snapshot.Serial, site.Serial);
    EXPECT_EQ(snapshot.Address, site.Address);
    EXPECT_FALSE(snapshot.Bytes.empty());
    // A report queued for the event loop would show its dialog in this turn, so the checks for
    // silence come after it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_EQ(log(), "");
}

TEST_F(Hooks, AHandledExceptionIsReportedOnceWithTheStackOfItsRaise) {
    options->SetDialogStyle(0);
    // With this bit set the caught exception below is reported; it is cleared again further down,
    // and the logic_error thrown then stays out of the log.
    options->SetBehaviourFlags(static_cast<uint16_t>(options->BehaviourFlags | 0x0100));
    TFaultFacts facts;
    // The stage keeps a copy of the facts for the checks and still returns the short report, so
    // the log entry is written as usual.
    DispatchStages().BuildReport = [&](const TMishapExceptionRecord& r, const TFaultFacts& f) {
        facts = f;
        return BuildShortReport(r, f);
    };
    int handled = 0, unhandled = 0;
    TMishapLogHolder holder;
    holder.OnHandledExceptionNotify = [&](TMishapExceptionRecord&, bool&) { ++handled; };
    holder.OnExceptionNotify = [&](TMishapExceptionRecord&, bool&) { ++unhandled; };
    RegisterMishapLogHolder(&holder);
    // Caught, passed on and caught again: one report.
    try {
        try {
            throwHere();
        } catch (const std::exception&) {
            // Passes on the same exception object instead of raising a new one, which is why two
            // handlers make one report and one call of the notification.
            throw;
        }
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(inThrowHere(facts.ExceptionAddress));
    const TMemoryBlock* stack = facts.Block(TBlockRole::Stack);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->Address, CopyStackSnapshot().StackAddress);
    options->SetBehaviourFlags(static_cast<uint16_t>(options->BehaviourFlags & ~0x0100));
    try {
        throw std::logic_error("not reported");
    } catch (const std::exception&) {
    }
    UnregisterMishapLogHolder(&holder);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(unhandled, 0);
    EXPECT_EQ(Count(log(), "Message       : thrown here"), 1);
    EXPECT_EQ(Count(log(), "not reported"), 0);
    EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(Hooks, ASlotsExceptionIsReportedAtTheEventLoopWithItsThrowSite) {
    TFaultFacts facts;
    DispatchStages().BuildReport = [&](const TMishapExceptionRecord& r, const TFaultFacts& f) {
        facts = f;
        return BuildShortReport(r, f);
    };
    // Fires only once spinEvents turns the loop, so the exception leaves the slot through the
    // event loop and not through this test body.
    QTimer::singleShot(0, [] { throwHere(); });
    spinEvents([&] { return !dialogs.requests().empty(); });
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "thrown here");
    EXPECT_EQ(Count(log(), "Message       : thrown here"), 1);
    // Reported with the stack of the throw, although the boundary caught it later.
    EXPECT_TRUE(inThrowHere(facts.ExceptionAddress));
    const TMemoryBlock* stack = facts.Block(TBlockRole::Stack);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->Address, CopyStackSnapshot().StackAddress);
}

TEST_F(Hooks, AnExceptionPassedOnReachesTheHandlerTheLibraryReplaced) {
    // The rule names the class that throwHere throws. The library then makes no log entry, and the
    // one box seen comes from the handler it replaced.
    options->ExceptionFilterList.Add({true, "std::runtime_error", "", 0, 0, 1, 0});
    QTimer::singleShot(0, [] { throwHere(); });
    spinEvents([&] { return !dialogs.requests().empty(); });
    ASSERT_EQ(dialogs.requests().size(), 1u);
    // The class library's own box: the program's name as its caption.
    EXPECT_EQ(dialogs.requests()[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(log(), "");
}

TEST_F(Hooks, AThreadsEscapingExceptionIsReportedOnceAndEndsOnlyThatThread) {
    KX_NEEDS_LINE_TABLES();
    options->SetDialogStyle(0);
    pid_t worker = 0;
    std::thread([&] {
        worker = platform::CurrentThreadId();
        // Leaving a std::thread's function with an exception would normally end the process
        // through std::terminate; getting past join() shows that the wrapper caught it. The join
        // also makes `worker` and the log ready to read.
        throw std::logic_error("escaped a plain thread");
    }).join();
    const std::string text = log();
    EXPECT_EQ(Count(text, "Message       : escaped a plain thread"), 1);
    // The thread's stack, then its creator's as it was at the creation.
    const auto own = text.find("|*Exception Thread: ID=" + std::to_string(worker) + ";");
    // On Linux the main thread's id equals the process id, so getpid() names the creator.
    const auto creator = text.find("|Calling Thread: ID=" + std::to_string(getpid()) + ";");
    EXPECT_NE(own, std::string::npos) << text;
    EXPECT_NE(creator, std::string::npos) << text;
    EXPECT_LT(own, creator);
}

TEST_F(Hooks, QThreadsOfOneClassShareTheWrappedRunAndEachReports) {
    options->SetDialogStyle(0);
    ThrowingThread first, second;
    first.start();
    ASSERT_TRUE(first.wait(10000));
    // Started only after the first thread has ended, so the second report shows that the wrapped
    // run still works on a later object.
    second.start();
    ASSERT_TRUE(second.wait(10000));
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(Count(log(), "Message       : from run"), 2);
}

TEST_F(Hooks, AThreadIsListedWithItsCreatorsStackUntilItEnds) {
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    pid_t worker = 0;
    std::thread t([&] {
        std::unique_lock l(lock);
        worker = platform::CurrentThreadId();
        changed.notify_all();
        changed.wait(l, [&] { return release; });
    });
    {
        std::unique_lock l(lock);
        // The worker sets its id under the lock and gives the lock up only by waiting. Once this
        // wait returns, the worker is therefore inside its own wait and stays there until
        // `release` is set.
        changed.wait(l, [&] { return worker != 0; });
    }
    TThreadEntry entry;
    {
        std::shared_lock l(ThreadsList().Lock);
        const int i = ThreadsList().FindByThreadID(worker);
        ASSERT_GE(i, 0);
        // Copied out so that the list's lock is free again before the checks and the report made
        // below.
        entry = ThreadsList().Items(static_cast<size_t>(i));
    }
    EXPECT_EQ(entry.ResumerThreadID, getpid());
    ASSERT_TRUE(entry.ResumerStack);
    EXPECT_FALSE(entry.ResumerStack->empty());
    EXPECT_GT(entry.StackTop, 0u);

    // A report made meanwhile shows the waiting thread's registers and stack.
    options->SetDialogStyle(0);
    TFaultFacts facts;
    DispatchStages().BuildReport = [&](const TMishapExceptionRecord& r, const TFaultFacts& f) {
        facts = f;
        return BuildShortReport(r, f);
    };
    // Called directly, without a throw, while the worker is still blocked: the report has to
    // gather that thread's state from outside.
    ExceptionManager(std::make_exception_ptr(std::runtime_error("look at the threads")), 0,
                     ekAutomatic);
    const TThreadFacts* seen = facts.Thread(worker);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->CreatorId, getpid());
    ASSERT_TRUE(seen->Registers);
    EXPECT_TRUE(seen->Flags & tfStopped);
    const TMemoryBlock* stack = facts.Block(TBlockRole::Stack, worker);
    ASSERT_NE(stack, nullptr);
    // The stack block begins at the stack pointer among the captured registers, so the two belong
    // to the same moment.
    EXPECT_EQ(stack->Address, seen->Registers->Rsp);
    EXPECT_NE(facts.Block(TBlockRole::CreatorStack, worker), nullptr);

    {
        std::lock_guard l(lock);
        // Set under the lock, so the worker cannot test the flag, miss the notification and then
        // sleep on, which would hang the join.
        release = true;
    }
    changed.notify_all();
    t.join();
    std::shared_lock l(ThreadsList().Lock);
    // The search gives -1 for an id that is not listed; after the join the ended thread must be
    // gone.
    EXPECT_EQ(ThreadsList().FindByThreadID(worker), -1);
}

TEST_F(Hooks, WhenTheGuiThreadCannotShowTheDialogTheReporterProcessDoes) {
    const std::string record = dir.path().toStdString() + "/dialogs.txt";
    // Set before the report is made, because the reporter process inherits the environment and
    // notes its dialog in this file. The recorder in this process sees only dialogs shown here,
    // and so must stay empty.
    setenv("KX_DIALOG_RECORD", record.c_str(), 1);
    // The GUI thread waits for the worker without turning its event loop.
    std::thread([] {
        ExceptionManager(std::make_exception_ptr(std::runtime_error("nobody at the GUI")), 0,
                         ekAutomatic);
    }).join();
    unsetenv("KX_DIALOG_RECORD");
    EXPECT_TRUE(dialogs.requests().empty());
    // One line per dialog, the caption before the bar and the text after it; comparing the whole
    // file also shows that there was just one.
    EXPECT_EQ(ReadText(record), "Error occurred|nobody at the GUI\n");
    // The reporter logged the report this process made.
    EXPECT_EQ(Count(log(), "Message       : nobody at the GUI"), 1);
}
