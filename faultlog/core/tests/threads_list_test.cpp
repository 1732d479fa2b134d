// The library's list of threads: searches from the last entry, copies that share nothing, the
// purge of ended threads, and the copy that fault handlers read without locks.
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/threads_list.h"
#include "platform/thread_capture.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace threads_list_test {

using namespace faultlog;

namespace {
class ThreadsListTest : public ::testing::Test {
protected:
    // Each test begins with one entry, the main thread at index 0, so what a test adds starts at
    // index 1. On Linux the main thread's id equals the process id, which is why getpid() can
    // stand for it.
    void SetUp() override { StartThreadsList(getpid(), 0x7000); }
    // The list is one static object for the whole process, so entries left here would show up in
    // the next test.
    void TearDown() override { StopThreadsList(); }
    TMishapThreadsList& list = ThreadsList();
};
} // namespace

TEST_F(ThreadsListTest, SearchesFindTheLastEntryAndCopiesShareNothing) {
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_TRUE(list.Items(0).Main);
    EXPECT_EQ(list.Items(0).StackTop, 0x7000u);
    TThreadEntry a;
    a.Id = 100;
    a.ThreadID = 5;
    a.Handle = 50;
    a.ResumerThreadID = getpid();
    a.ResumerStack = std::make_shared<std::vector<uint8_t>>(16, 7);
    TThreadEntry b = a;
    b.Id = 101;
    {
        // Add and Delete leave locking to the caller, while Copy and Purge take the lock
        // themselves and must be called outside such a block.
        std::unique_lock lock(list.Lock);
        list.Add(a);
        list.Add(b);
    }
    // Both added entries have thread id 5 and handle 50; the search from the end meets index 2
    // before index 1.
    EXPECT_EQ(list.FindByThreadID(5), 2);
    EXPECT_EQ(list.FindByHandle(50), 2);
    EXPECT_EQ(list.FindById(100), 1);
    EXPECT_EQ(list.FindByThreadID(99), -1);
    auto copy = list.Copy();
    {
        std::unique_lock lock(list.Lock);
        list.Delete(1);
    }
    ASSERT_EQ(copy.size(), 3u);
    // copy[1] is the entry just deleted from the list; its stack snapshot lives on through the
    // copy's own shared pointer.
    EXPECT_EQ(copy[1].ResumerStack->size(), 16u);
    EXPECT_EQ(list.Count(), 2u);
}

TEST_F(ThreadsListTest, ThePurgeDropsThreadsThatEnded) {
    pid_t ended = 0;
    std::thread([&] { ended = platform::CurrentThreadId(); }).join();
    TThreadEntry gone;
    gone.Id = 200;
    gone.ThreadID = ended;
    TThreadEntry starting; // not running yet: no thread id
    starting.Id = 201;
    {
        std::unique_lock lock(list.Lock);
        list.Add(gone);
        list.Add(starting);
    }
    list.Purge();
    EXPECT_EQ(list.FindById(200), -1);
    // Entry 200 stood at index 1 and 201 at index 2, so the removal moves 201 down by one.
    EXPECT_EQ(list.FindById(201), 1);
    EXPECT_NE(list.FindByThreadID(getpid()), -1);
}

TEST_F(ThreadsListTest, FaultHandlersReadTheEntriesWithoutLocks) {
    TThreadEntry e;
    e.Id = 300;
    e.ThreadID = 77;
    e.ResumerThreadID = getpid();
    e.StackTop = 0x9000;
    {
        std::unique_lock lock(list.Lock);
        list.Add(e);
    }
    TThreadMirrorEntry mirror[kThreadMirrorSize];
    const size_t n = ReadThreadMirror(mirror, kThreadMirrorSize);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(mirror[0].ThreadId, getpid());
    // The main entry counts as a class thread although it has no thread object.
    EXPECT_EQ(mirror[0].Flags, tfMain | tfClassThread);
    EXPECT_EQ(mirror[1].ThreadId, 77);
    EXPECT_EQ(mirror[1].CreatorId, getpid());
    EXPECT_EQ(mirror[1].StackTop, 0x9000u);
    EXPECT_EQ(mirror[1].Flags, 0);
    // A capacity below the number of entries limits the result: 1 of the 2 entries is copied.
    EXPECT_EQ(ReadThreadMirror(mirror, 1), 1u);
}

TEST_F(ThreadsListTest, TheLibrarysOwnThreadsAreMarked) {
    EXPECT_FALSE(CreatingOwnThread());
    {
        TOwnThreadScope own;
        EXPECT_TRUE(CreatingOwnThread());
        // A thread created now is not wrapped.
        EXPECT_EQ(PrepareThreadStart([](void*) -> void* { return nullptr; }, nullptr), nullptr);
    }
    NoteOwnThread(1234, true);
    EXPECT_TRUE(IsOwnThread(1234));
    NoteOwnThread(1234, false);
    EXPECT_FALSE(IsOwnThread(1234));
}

} // namespace threads_list_test
