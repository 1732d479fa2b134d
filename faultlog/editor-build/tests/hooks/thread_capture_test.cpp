// Another thread's registers, taken by a real-time signal while it holds still.
#include "platform/process_info.h"
#include "platform/thread_capture.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

namespace {
std::atomic<bool> stop{false};
std::atomic<uint64_t> turns{0};
std::atomic<uintptr_t> stackLow{0}, stackHigh{0};

__attribute__((noinline)) void spin() {
    const platform::TStackBounds b = platform::currentThreadStack();
    stackLow = b.Low;
    stackHigh = b.High;
    while (!stop)
        ++turns;
}
} // namespace

TEST(ThreadCapture, AStoppedThreadGivesItsRegistersAndGoesOnWhenReleased) {
    ASSERT_TRUE(platform::InstallThreadCapture());
    stop = false;
    pid_t tid = 0;
    std::atomic<bool> started{false};
    std::thread t([&] {
        tid = platform::CurrentThreadId();
        started = true;
        spin();
    });
    while (!started || stackHigh == 0)
        std::this_thread::yield();
    platform::TStoppedThread s = platform::StopThread(tid);
    ASSERT_TRUE(s);
    EXPECT_EQ(s.ThreadId, tid);
    EXPECT_GE(s.Registers.Rsp, stackLow.load());
    EXPECT_LT(s.Registers.Rsp, stackHigh.load());
    const auto module = platform::moduleOfAddress(reinterpret_cast<const void*>(s.Registers.Rip));
    ASSERT_TRUE(module);
    EXPECT_TRUE(module->MainProgram);
    // It holds still until released.
    const uint64_t before = turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(turns.load(), before);
    platform::ReleaseThread(s);
    EXPECT_FALSE(s);
    while (turns == before)
        std::this_thread::yield();
    stop = true;
    t.join();
    EXPECT_FALSE(platform::StopThread(tid)); // gone
    EXPECT_FALSE(platform::StopThread(platform::CurrentThreadId()));
}

TEST(ThreadCapture, AThreadThatDoesNotAnswerIsGivenUp) {
    ASSERT_TRUE(platform::InstallThreadCapture());
    std::atomic<bool> ready{false}, done{false};
    pid_t tid = 0;
    std::thread t([&] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, platform::ThreadCaptureSignal());
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        tid = platform::CurrentThreadId();
        ready = true;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The signal that waited while blocked finds the stopper gone and does nothing.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    });
    while (!ready)
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::StopThread(tid, 100));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    done = true;
    t.join();
}
