/*
 * Tests the blocking cross-thread call and the window messages with a real worker thread. onWorker
 * runs a routine on that worker while the main thread turns its event loop, and Receiver notes
 * what arrives and on which thread.
 */
#include "platform/thread_call.h"
#include "platform/window_message.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

namespace thread_call_test {

using namespace platform;

namespace {
class Receiver : public QObject {
public:
    bool event(QEvent* e) override {
        if (auto* m = asWindowMessage(e)) {
            lastMsg = m->Msg;
            lastW = m->WParam;
            onMainThread = isMainThread();
            // The answer is twice WParam, so a sender can tell a real result from the zero it
            // started with.
            m->Result = intptr_t(m->WParam) * 2;
            return true;
        }
        return QObject::event(e);
    }
    uint32_t lastMsg = 0;
    uintptr_t lastW = 0;
    bool onMainThread = false;
};

// Runs `fn` on a worker while the main thread keeps its event loop turning.
template <typename F> void onWorker(F fn) {
    std::atomic<bool> done{false};
    QThread* t = QThread::create([&] {
        fn();
        done = true;
    });
    t->start();
    // The loop has to turn here: a blocking call made by the worker is delivered through it, and a
    // plain wait() would leave both threads waiting for each other.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    t->wait();
    delete t;
}
} // namespace

TEST(ThreadCall, BlockingCallRunsOnMainThreadAndCarriesExceptionsBack) {
    bool ranOnMain = false;
    bool caught = false;
    onWorker([&] {
        runOnMainThread([&] { ranOnMain = isMainThread(); });
        try {
            runOnMainThread([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "boom";
        }
    });
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(caught);
    bool direct = false;
    runOnMainThread([&] { direct = true; }); // already on the main thread: runs at once
    EXPECT_TRUE(direct);
}

TEST(WindowMessage, PostedFromWorkerAndSentWithResult) {
    Receiver r;
    onWorker([&] { PostMessage(&r, WM_USER + 1, 42, 0); });
    // The post does not wait, so the message may still be queued when the worker ends.
    QCoreApplication::processEvents();
    EXPECT_EQ(r.lastMsg, WM_USER + 1);
    EXPECT_EQ(r.lastW, 42u);
    EXPECT_TRUE(r.onMainThread);
    intptr_t result = 0;
    // Receiver doubles 21, hence 42.
    onWorker([&] { result = SendMessage(&r, WM_USER + 4, 21); });
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(PostMessage(nullptr, WM_USER));
}

} // namespace thread_call_test
