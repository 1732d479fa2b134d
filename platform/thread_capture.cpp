/*
 * Stops another thread of the process by a signal and reads its registers through a fixed table of
 * slots. StopThread claims a slot, names the target in it and sends the signal with the slot's
 * index; the handler onCapture, running on the target, fills in the registers and parks until
 * ReleaseThread or the time limit. The slot's atomic State is both the lock and the futex word,
 * and each side gives up by a compare-exchange, so just one of them wins a race.
 * InstallThreadCapture must have succeeded before, as StopThread returns an empty result until
 * then.
 */
#include "platform/thread_capture.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <mutex>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {
namespace {

// Free -> Claimed (a stopper took it) -> Requested (signal sent) -> Capturing (the thread writes
// its registers) -> Parked -> Released -> Free. Abandoned: one side gave up; the other frees it.
enum SlotState : int { Free, Claimed, Requested, Capturing, Parked, Released, Abandoned };

// Registers is a plain field: the target writes it while Capturing, and the stopper reads it only
// after seeing Parked.
struct Slot {
    std::atomic<int> State{Free};
    std::atomic<pid_t> Tid{0};
    TRegisters Registers;
};
// The kernel's futex works on a plain int, and State is passed to it by address.
static_assert(sizeof(std::atomic<int>) == sizeof(int));

constexpr int kSlots = 64;
Slot threadSlots[kSlots];
std::once_flag installOnce;
std::atomic<bool> installed{false};

int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void futexWait(std::atomic<int>& word, int expected, int64_t timeoutMs) {
    if (timeoutMs <= 0)
        return;
    timespec ts{static_cast<time_t>(timeoutMs / 1000),
                static_cast<long>(timeoutMs % 1000) * 1000000};
    // The kernel sleeps only if the word still equals `expected`, so a change made just before is
    // not missed. It may also return early, on a signal for instance, so callers must look at the
    // word again.
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, expected, &ts, nullptr,
            0);
}

void futexWake(std::atomic<int>& word) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
            nullptr, 0);
}

// Waits until the word leaves `from` or the time is up; the state then.
int waitWhile(std::atomic<int>& word, int from, int timeoutMs) {
    // A fixed deadline on the monotonic clock keeps early wake-ups from stretching the total wait.
    const int64_t deadline = nowMs() + timeoutMs;
    int state = word.load();
    while (state == from) {
        const int64_t left = deadline - nowMs();
        if (left <= 0)
            break;
        futexWait(word, from, left);
        state = word.load();
    }
    return state;
}

void onCapture(int, siginfo_t* info, void* context) {
    // The interrupted code may be about to read errno, which the system calls here can change.
    const int savedErrno = errno;
    // Takes only signals queued by this process, since the value they carry is used as a slot
    // index.
    if (info && info->si_code == SI_QUEUE && info->si_pid == getpid()) {
        const int index = info->si_value.sival_int;
        if (index >= 0 && index < kSlots) {
            Slot& s = threadSlots[index];
            int expected = Requested;
            // The thread id guards against a signal that arrives after its slot went to another
            // target.
            if (s.Tid.load() == CurrentThreadId() &&
                s.State.compare_exchange_strong(expected, Capturing)) {
                RegistersOfContext(context, s.Registers);
                // Parked is stored after the registers, which makes them visible to the stopper
                // that reads it.
                s.State.store(Parked);
                futexWake(s.State);
                int state = waitWhile(s.State, Parked, kParkLimitMs);
                if (state == Parked) {
                    // Nobody released it in time: it goes on, and the slot is given up.
                    expected = Parked;
                    // If a release came at this very moment the exchange fails, `expected` holds
                    // Released, and the slot is freed below as usual.
                    if (!s.State.compare_exchange_strong(expected, Abandoned))
                        state = expected;
                }
                if (state == Released) {
                    s.Tid.store(0);
                    s.State.store(Free);
                }
            } else {
                // The stopper gave up before this thread answered.
                expected = Abandoned;
                if (s.Tid.load() == CurrentThreadId() &&
                    s.State.compare_exchange_strong(expected, Free))
                    s.Tid.store(0);
            }
        }
    }
    errno = savedErrno;
}

} // namespace

pid_t CurrentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

void RegistersOfContext(const void* ucontext, TRegisters& r) {
    const auto* uc = static_cast<const ucontext_t*>(ucontext);
    if (!uc) {
        r = {};
        return;
    }
    const greg_t* g = uc->uc_mcontext.gregs;
    r.Rax = static_cast<uint64_t>(g[REG_RAX]);
    r.Rbx = static_cast<uint64_t>(g[REG_RBX]);
    r.Rcx = static_cast<uint64_t>(g[REG_RCX]);
    r.Rdx = static_cast<uint64_t>(g[REG_RDX]);
    r.Rsi = static_cast<uint64_t>(g[REG_RSI]);
    r.Rdi = static_cast<uint64_t>(g[REG_RDI]);
    r.Rbp = static_cast<uint64_t>(g[REG_RBP]);
    r.Rsp = static_cast<uint64_t>(g[REG_RSP]);
    r.R8 = static_cast<uint64_t>(g[REG_R8]);
    r.R9 = static_cast<uint64_t>(g[REG_R9]);
    r.R10 = static_cast<uint64_t>(g[REG_R10]);
    r.R11 = static_cast<uint64_t>(g[REG_R11]);
    r.R12 = static_cast<uint64_t>(g[REG_R12]);
    r.R13 = static_cast<uint64_t>(g[REG_R13]);
    r.R14 = static_cast<uint64_t>(g[REG_R14]);
    r.R15 = static_cast<uint64_t>(g[REG_R15]);
    r.Rip = static_cast<uint64_t>(g[REG_RIP]);
    r.EFlags = static_cast<uint64_t>(g[REG_EFL]);
}

bool ContextFaultWasWrite(const void* ucontext) {
    const auto* uc = static_cast<const ucontext_t*>(ucontext);
    return uc && (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
}

int ThreadCaptureSignal() {
    // A function and not a constant, because the C library works out SIGRTMIN at run time.
    return SIGRTMIN + 6;
}

bool InstallThreadCapture() {
    std::call_once(installOnce, [] {
        struct sigaction action {};
        action.sa_sigaction = onCapture;
        // SA_RESTART lets many interrupted system calls resume, and SA_ONSTACK uses the thread's
        // alternate stack if it has set one up.
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        installed = sigaction(ThreadCaptureSignal(), &action, nullptr) == 0;
    });
    return installed.load();
}

TStoppedThread StopThread(pid_t tid, int waitMs) {
    TStoppedThread result;
    if (tid <= 0 || tid == CurrentThreadId() || !installed.load())
        return result;
    int index = -1;
    for (int i = 0; i < kSlots && index < 0; ++i) {
        int expected = Free;
        // The exchange claims the slot in one step, so two stoppers cannot take the same one. With
        // all slots busy the result is empty.
        if (threadSlots[i].State.compare_exchange_strong(expected, Claimed))
            index = i;
    }
    if (index < 0)
        return result;
    Slot& s = threadSlots[index];
    // Both stores come before the signal, because the handler may run at once and checks them.
    s.Tid.store(tid);
    s.State.store(Requested);
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    info.si_signo = ThreadCaptureSignal();
    info.si_code = SI_QUEUE;
    info.si_pid = getpid();
    info.si_uid = getuid();
    info.si_value.sival_int = index;
    // Aimed at one thread and carrying a value, which tells the handler its slot. On failure no
    // handler will come, so the slot is freed here.
    if (syscall(SYS_rt_tgsigqueueinfo, getpid(), tid, ThreadCaptureSignal(), &info) != 0) {
        s.Tid.store(0);
        s.State.store(Free);
        return result;
    }
    int state = waitWhile(s.State, Requested, waitMs);
    if (state == Requested) {
        int expected = Requested;
        // Success leaves the slot to the late handler to free. Failure means that the thread
        // answered just now, and `state` takes on how far it got.
        if (s.State.compare_exchange_strong(expected, Abandoned))
            return result;
        state = expected;
    }
    // Writing the registers takes no time; the bound only guards against the impossible.
    if (state == Capturing)
        state = waitWhile(s.State, Capturing, 1000);
    if (state != Parked)
        return result;
    result.Slot = index;
    result.ThreadId = tid;
    result.Registers = s.Registers;
    return result;
}

void ReleaseThread(TStoppedThread& stopped) {
    if (stopped.Slot < 0 || stopped.Slot >= kSlots)
        return;
    Slot& s = threadSlots[stopped.Slot];
    int expected = Parked;
    // The woken thread frees the slot itself, so it is not reused while that thread is still
    // leaving the handler's wait.
    if (s.State.compare_exchange_strong(expected, Released)) {
        futexWake(s.State);
    } else if (expected == Abandoned) {
        // It went on by itself already.
        s.Tid.store(0);
        s.State.store(Free);
    }
    // Makes a second release of the same result do nothing.
    stopped.Slot = -1;
}

} // namespace platform
