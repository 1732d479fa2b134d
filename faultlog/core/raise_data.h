#pragma once
// What the library notes when the program raises an exception, before any handler runs: per
// thread its raise data, and process-wide the last raises (object, site, thread) with the stack
// snapshot of the raising thread. Noting a raise never allocates, so that it can run in the
// throw itself.
#include "platform/thread_capture.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <typeinfo>
#include <vector>

namespace faultlog {

constexpr size_t kStackSnapshotSize = 102400;
// How much of a stack by its top a report keeps beside the snapshot, when the snapshot does not
// reach the top.
constexpr size_t kStackBaseSize = 32768;

// One raise: the thrown object, where it was thrown and by which thread.
struct TRaiseRecord {
    const void* Object = nullptr;
    const std::type_info* Type = nullptr;
    uintptr_t Address = 0; // the start of the call that raised
    pid_t ThreadId = 0;
    uint64_t Serial = 0; // counts the raises of the process; 0 for none
    bool Language = true;
};

struct TThreadRaiseData {
    // Noted by the dispatch for an unhandled exception: what the handled-exception test reads.
    char LastExceptionClass[65] = {};
    uintptr_t LastExceptionAddress = 0;
    // Where the stack walk of the current exception starts, and the stack position at the raise.
    uintptr_t StackStart = 0;
    uintptr_t RaisePosition = 0;
    uintptr_t RaiseFramePointer = 0; // the raising code's rbp at the raise; 0 when not known
    platform::TRegisters Context;
    bool HasContext = false;
    // The thread's current exception.
    TRaiseRecord Current;
    // The thread's stack, noted when it starts (or on first need).
    uintptr_t StackLow = 0;
    uintptr_t StackHigh = 0;
    // The dispatch's flags: inside ExceptNotify, handling an exception, showing a dialog.
    bool InExceptNotify = false;
    bool Handling = false;
    bool ShowingDialog = false;
    std::atomic<uint8_t> RaiseGuard{0};
    pid_t ThreadId = 0; // kept: asking the kernel at every raise costs
};

TThreadRaiseData& ThreadRaiseData();
// The calling thread's id, kept in its raise data (a forked child asks again).
pid_t RaiseThreadId();
// Forgets the raise position, the context and the current exception's stack start.
void ClearThreadRaiseContext();

// Notes the current thread's stack bounds; `top` when the caller knows a better top than the
// thread's stack mapping (the main thread's frames end below its arguments and environment).
void NoteThreadStack(uintptr_t top = 0);

// The start of the call instruction whose return address is given: E8 rel32, FF 15 and the
// other indirect forms; five bytes back when none is recognised.
uintptr_t CallStartBefore(uintptr_t returnAddress);
// The same on the 7 code bytes before the return address, read by the caller.
uintptr_t CallStartOfCode(uintptr_t returnAddress, const uint8_t code[7]);

// The last raises of the process, most recent first when searched.
uint64_t NoteRaise(TRaiseRecord record);
std::optional<TRaiseRecord> FindRaise(const void* object);
void ClearRaises();

// The stack snapshot: the top of the raising thread's stack at the raise.
struct TStackSnapshot {
    pid_t ThreadId = 0;
    uintptr_t Address = 0; // the exception address
    const void* Object = nullptr;
    uint64_t Serial = 0;
    uintptr_t StackAddress = 0; // the stack address of the first byte copied
    uintptr_t FramePointer = 0; // the raising code's, when the raise noted it
    std::vector<uint8_t> Bytes;
};

// Copies the current thread's stack from its raise position (or, when that lies outside the
// thread's stack, from the caller's frame) up to its top, at most kStackSnapshotSize bytes.
// `returnAddress` says the address is one and moves it to its call.
void TakeStackSnapshot(uintptr_t address, bool returnAddress, const void* object = nullptr,
                       uint64_t serial = 0);
TStackSnapshot CopyStackSnapshot();
void ClearStackSnapshot();

} // namespace faultlog
