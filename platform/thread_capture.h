#pragma once
// Another thread's registers, taken by a real-time signal: the thread, interrupted by the signal,
// publishes its registers and parks until it is released, so that its stack holds still while it
// is read. Both sides wait with a bound: a thread that does not answer is given up, and a parked
// thread that nobody releases goes on by itself. Everything here is safe in a signal handler.
#include <cstdint>
#include <sys/types.h>

namespace platform {

// The general registers of x86-64, in the order the reports list them.
struct TRegisters {
    uint64_t Rax = 0, Rbx = 0, Rcx = 0, Rdx = 0, Rsi = 0, Rdi = 0, Rbp = 0, Rsp = 0;
    uint64_t R8 = 0, R9 = 0, R10 = 0, R11 = 0, R12 = 0, R13 = 0, R14 = 0, R15 = 0;
    uint64_t Rip = 0, EFlags = 0;
};
constexpr int kRegisterCount = 18;

// The registers of a signal's context (the third argument of an SA_SIGINFO handler).
void RegistersOfContext(const void* ucontext, TRegisters& registers);
// The page-fault error code of that context says the access was a write.
bool ContextFaultWasWrite(const void* ucontext);

// The signal that stops a thread; its handler is installed on the first stop.
int ThreadCaptureSignal();
bool InstallThreadCapture();

struct TStoppedThread {
    int Slot = -1;
    pid_t ThreadId = 0;
    TRegisters Registers;
    explicit operator bool() const { return Slot >= 0; }
};

// Stops the thread `tid` of this process and takes its registers. An empty result when the thread
// is gone, is the calling thread, or does not answer within `waitMs`.
TStoppedThread StopThread(pid_t tid, int waitMs = 200);
// Lets it go on. Does nothing for an empty result.
void ReleaseThread(TStoppedThread& stopped);
// A stopped thread goes on by itself after this long.
constexpr int kParkLimitMs = 10000;

pid_t CurrentThreadId();

} // namespace platform
