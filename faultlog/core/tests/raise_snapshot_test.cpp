// What is noted at a raise: the call that raised, the last raises of the process, and the stack
// snapshot of the raising thread.
#include "faultlog/core/raise_data.h"
#include "platform/thread_capture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace raise_snapshot_test {

using namespace faultlog;

namespace {
// A code buffer whose last bytes are a call instruction; the return address is its end.
uintptr_t callStart(std::initializer_list<uint8_t> code, size_t& length) {
    static uint8_t buffer[32];
    std::memset(buffer, 0xCC, sizeof buffer);
    std::memcpy(buffer + sizeof buffer - code.size(), code.begin(), code.size());
    length = code.size();
    const auto end = reinterpret_cast<uintptr_t>(buffer + sizeof buffer);
    return end - CallStartBefore(end);
}

__attribute__((noinline)) size_t deepSnapshot(int depth, uintptr_t& position) {
    volatile uint8_t frame[4096];
    frame[0] = static_cast<uint8_t>(depth);
    if (depth > 0)
        return deepSnapshot(depth - 1, position) + frame[0];
    position = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    ThreadRaiseData().RaisePosition = position;
    TakeStackSnapshot(0x1005, true);
    return frame[0];
}
} // namespace

TEST(RaiseData, CallStartBeforeTheReturnAddress) {
    struct Case {
        const char* form;
        std::initializer_list<uint8_t> code;
    };
    const Case cases[] = {
        {"call rel32", {0xE8, 1, 2, 3, 4}},
        {"call [rip+disp32]", {0xFF, 0x15, 1, 2, 3, 4}},
        {"call [rax+disp32]", {0xFF, 0x90, 1, 2, 3, 4}},
        {"call [rax+disp8]", {0xFF, 0x50, 8}},
        {"call [r8+disp8]", {0x41, 0xFF, 0x50, 8}},
        {"call rax", {0xFF, 0xD0}},
        {"call r11", {0x41, 0xFF, 0xD3}},
        {"call [rax]", {0xFF, 0x10}},
    };
    for (const Case& c : cases) {
        size_t length = 0;
        EXPECT_EQ(callStart(c.code, length), length) << c.form;
    }
    size_t length = 0;
    EXPECT_EQ(callStart({0x90, 0x90}, length), 5u) << "unknown: five bytes back";
}

TEST(RaiseData, TheLastSixteenRaisesAreKept) {
    ClearRaises();
    int objects[20];
    for (int i = 0; i < 20; ++i)
        NoteRaise({&objects[i], &typeid(int), 0x1000u + static_cast<unsigned>(i), 7, 0, true});
    EXPECT_FALSE(FindRaise(&objects[3]));
    const auto last = FindRaise(&objects[19]);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Address, 0x1013u);
    EXPECT_EQ(last->ThreadId, 7);
    EXPECT_GT(last->Serial, FindRaise(&objects[4])->Serial);
    EXPECT_FALSE(FindRaise(nullptr));
    ClearRaises();
    EXPECT_FALSE(FindRaise(&objects[19]));
}

TEST(RaiseData, StaleRaisePositionCopiesFromTheCurrentFrame) {
    std::thread([] {
        NoteThreadStack();
        ThreadRaiseData().RaisePosition = 0x10; // not on this thread's stack
        int marker = 0;
        TakeStackSnapshot(0x2000, false, &marker, 9);
        const TStackSnapshot s = CopyStackSnapshot();
        EXPECT_EQ(s.ThreadId, platform::CurrentThreadId());
        EXPECT_EQ(s.Address, 0x2000u);
        EXPECT_EQ(s.Object, &marker);
        EXPECT_EQ(s.Serial, 9u);
        const auto here = reinterpret_cast<uintptr_t>(&marker);
        EXPECT_LT(s.StackAddress, here);
        EXPECT_EQ(s.StackAddress + s.Bytes.size(), ThreadRaiseData().StackHigh);
        // The marker's bytes are in the copy at its place.
        int copied = -1;
        std::memcpy(&copied, s.Bytes.data() + (here - s.StackAddress), sizeof copied);
        EXPECT_EQ(copied, 0);
        // A copy holds its bytes, not the room of the deepest snapshot: an exception kept to be
        // reported later holds it until then.
        EXPECT_LT(s.Bytes.size(), kStackSnapshotSize / 2);
        EXPECT_EQ(s.Bytes.capacity(), s.Bytes.size());
    }).join();
}

TEST(RaiseData, ADeepStackIsCutNearTheRaise) {
    std::thread([] {
        NoteThreadStack();
        uintptr_t position = 0;
        deepSnapshot(40, position); // about 160 KB of frames
        const TStackSnapshot s = CopyStackSnapshot();
        EXPECT_EQ(s.Address, 0x1000u); // a return address moves to its call
        EXPECT_EQ(s.StackAddress, position);
        EXPECT_EQ(s.Bytes.size(), kStackSnapshotSize);
        ClearStackSnapshot();
        EXPECT_TRUE(CopyStackSnapshot().Bytes.empty());
    }).join();
}

} // namespace raise_snapshot_test
