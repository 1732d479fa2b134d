// The raise notification: every C++ throw of the process passes here first, while the stack of
// the throw is intact. The object, its type and the throw site are noted and the stack snapshot
// is taken (without allocating), then the run time's own throw goes on. The end of every catch
// passes here as well, for the report of exceptions the program handles itself.
#include "faultlog/core/dispatch.h"

#include <atomic>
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

// The type is a std::type_info; the compiler's own declaration has it as void*.
extern "C" __attribute__((visibility("default"), noreturn)) void
__cxa_throw(void* object, void* type, void (*destructor)(void*)) {
    // The caller's stack position before the call: above this frame's saved frame pointer and
    // return address. The saved frame pointer is the caller's.
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    faultlog::NotifyRaise(object, static_cast<const std::type_info*>(type),
                          reinterpret_cast<uintptr_t>(__builtin_return_address(0)),
                          frame + 2 * sizeof(void*), true,
                          *reinterpret_cast<const uintptr_t*>(frame));
    resolve()(object, type, destructor);
    __builtin_unreachable();
}

// The end of every catch block: an exception the program handles itself may be reported too.
extern "C" __attribute__((visibility("default"))) void __cxa_end_catch() {
    faultlog::NotifyEndCatch();
    resolveEndCatch()();
}
