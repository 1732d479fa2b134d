// The raise notification: every C++ throw of the process passes here first, while the stack of
// the throw is intact. The object, its type and the throw site are noted and the stack snapshot
// is taken (without allocating), then the run time's own throw goes on. The end of every catch
// passes here as well, for the report of exceptions the program handles itself.
#include "faultlog/core/dispatch.h"
#include "faultlog/core/hook_trace.h"

#include <atomic>
#include <cstdint>
#include <dlfcn.h>
#include <typeinfo>

namespace {
using TThrow = void (*)(void*, void*, void (*)(void*));
std::atomic<TThrow> realThrow{nullptr};

using TEndCatch = void (*)();
std::atomic<TEndCatch> realEndCatch{nullptr};

TEndCatch resolveEndCatch() {
    TEndCatch real = realEndCatch.load(std::memory_order_acquire);
    if (!real) {
        real = reinterpret_cast<TEndCatch>(dlsym(RTLD_NEXT, "__cxa_end_catch"));
        realEndCatch.store(real, std::memory_order_release);
    }
    return real;
}

TThrow resolve() {
    TThrow real = realThrow.load(std::memory_order_acquire);
    if (!real) {
        real = reinterpret_cast<TThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
        realThrow.store(real, std::memory_order_release);
    }
    return real;
}

// Bound while the program loads, so that a throw later finds it at once.
__attribute__((constructor)) void bindThrow() {
    resolve();
    resolveEndCatch();
}
} // namespace

// What the throw entry does before the run time's own throw: notes the throw and returns that
// throw. `stackPosition` is the thrower's stack position before its call, `framePointer` its
// frame pointer register as the entry found it.
extern "C" __attribute__((visibility("hidden"))) void*
kx_note_throw(void* object, void* type, void (*)(void*), uintptr_t returnAddress,
              uintptr_t stackPosition, uintptr_t framePointer) {
    if (faultlog::HookTraceOn())
        faultlog::TraceHook(
            "HookedRaise",
            {faultlog::THookTraceArg::Type(static_cast<std::type_info*>(type)),
             faultlog::THookTraceArg::Pointer(object),
             faultlog::THookTraceArg::Pointer(reinterpret_cast<const void*>(returnAddress))});
    faultlog::NotifyRaise(object, static_cast<const std::type_info*>(type), returnAddress,
                          stackPosition, true, framePointer);
    return reinterpret_cast<void*>(resolve());
}

// The throw entry, __cxa_throw (object, type, destructor): it keeps the arguments, notes the
// throw, and jumps to the run time's throw, which then finds the thrower's frame right below
// it. A frame of the entry left on the stack would be unwound twice (the search, then the
// cleanup) at every throw, handled or not.
asm(R"(
    .pushsection .text
    .globl __cxa_throw
    .type __cxa_throw, @function
    .p2align 4
__cxa_throw:
    .cfi_startproc
    pushq %rdi
    .cfi_adjust_cfa_offset 8
    pushq %rsi
    .cfi_adjust_cfa_offset 8
    pushq %rdx
    .cfi_adjust_cfa_offset 8
    movq 24(%rsp), %rcx
    leaq 32(%rsp), %r8
    movq %rbp, %r9
    call kx_note_throw
    popq %rdx
    .cfi_adjust_cfa_offset -8
    popq %rsi
    .cfi_adjust_cfa_offset -8
    popq %rdi
    .cfi_adjust_cfa_offset -8
    jmp *%rax
    .cfi_endproc
    .size __cxa_throw, .-__cxa_throw
    .popsection
)");

// The end of every catch block: an exception the program handles itself may be reported too.
extern "C" __attribute__((visibility("default"))) void __cxa_end_catch() {
    faultlog::NotifyEndCatch();
    resolveEndCatch()();
}
