// The thread hooks: every thread the process starts through pthread_create runs inside the
// library's wrapper (it is listed, its creator's stack and registers at the creation are kept,
// an exception that escapes it is reported and ends only that thread), and pthread_exit takes
// the thread out of the list.
#include "faultlog/core/hook_trace.h"
#include "faultlog/core/raise_data.h"
#include "faultlog/core/threads_list.h"
#include "platform/thread_capture.h"

#include <atomic>
#include <cstdint>
#include <dlfcn.h>
#include <pthread.h>

namespace {
using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using TExit = void (*)(void*);
std::atomic<TCreate> realCreate{nullptr};
std::atomic<TExit> realExit{nullptr};

template <class T> T bind(std::atomic<T>& slot, const char* name) {
    T real = slot.load(std::memory_order_acquire);
    if (!real) {
        real = reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
        slot.store(real, std::memory_order_release);
    }
    return real;
}

__attribute__((constructor)) void bindThreads() {
    bind(realCreate, "pthread_create");
    bind(realExit, "pthread_exit");
}
} // namespace

// What the creation entry does: lists the thread with its creator's registers as they stood at
// the call (`creator`: the return address, the stack pointer after the return, rbp, rbx,
// r12 to r15), wraps its routine and creates it.
extern "C" __attribute__((visibility("hidden"))) int
kx_create_thread(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                 void* argument, const uint64_t* creator) {
    using faultlog::THookTraceArg;
    const TCreate real = bind(realCreate, "pthread_create");
    if (faultlog::HookTraceOn()) {
        size_t stackSize = 0;
        if (attributes)
            pthread_attr_getstacksize(attributes, &stackSize);
        faultlog::TraceHook("HookedCreateThread",
                            {THookTraceArg::Pointer(attributes),
                             THookTraceArg::Integer(static_cast<long long>(stackSize)),
                             THookTraceArg::Pointer(reinterpret_cast<void*>(routine)),
                             THookTraceArg::Pointer(argument)},
                            2);
    }
    platform::TRegisters registers;
    registers.Rip = creator[0];
    registers.Rsp = creator[1];
    registers.Rbp = creator[2];
    registers.Rbx = creator[3];
    registers.R12 = creator[4];
    registers.R13 = creator[5];
    registers.R14 = creator[6];
    registers.R15 = creator[7];
    faultlog::TThreadStart* start = faultlog::PrepareThreadStart(routine, argument, &registers);
    int result;
    if (!start) {
        result = real(thread, attributes, routine, argument);
    } else {
        const uint64_t id = faultlog::ThreadStartId(start);
        result = real(thread, attributes, faultlog::ThreadStartWrapper, start);
        faultlog::ThreadCreated(start, id, result == 0 ? *thread : pthread_t{}, result == 0);
    }
    if (faultlog::HookTraceOn())
        faultlog::TraceHook(
            "HookedCreateThread=",
            {THookTraceArg::Pointer(result == 0 ? reinterpret_cast<void*>(*thread) : nullptr)}, -2);
    return result;
}

// The creation entry, pthread_create (thread, attributes, routine, argument): it notes the
// registers that a walk of the creator's stack starts from, as they are at the call, before
// any code of the library changes them, and hands them over with the arguments.
asm(R"(
    .pushsection .text
    .globl pthread_create
    .type pthread_create, @function
    .p2align 4
pthread_create:
    .cfi_startproc
    subq $72, %rsp
    .cfi_adjust_cfa_offset 72
    movq 72(%rsp), %rax
    movq %rax, 0(%rsp)
    leaq 80(%rsp), %rax
    movq %rax, 8(%rsp)
    movq %rbp, 16(%rsp)
    movq %rbx, 24(%rsp)
    movq %r12, 32(%rsp)
    movq %r13, 40(%rsp)
    movq %r14, 48(%rsp)
    movq %r15, 56(%rsp)
    movq %rsp, %r8
    call kx_create_thread
    addq $72, %rsp
    .cfi_adjust_cfa_offset -72
    ret
    .cfi_endproc
    .size pthread_create, .-pthread_create
    .popsection
)");

extern "C" __attribute__((visibility("default"), noreturn)) void pthread_exit(void* value) {
    if (faultlog::HookTraceOn())
        faultlog::TraceHook("HookedExitThread",
                            {faultlog::THookTraceArg::Integer(faultlog::RaiseThreadId()),
                             faultlog::THookTraceArg::Pointer(value)},
                            2);
    faultlog::ThreadExiting();
    bind(realExit, "pthread_exit")(value);
    __builtin_unreachable();
}
