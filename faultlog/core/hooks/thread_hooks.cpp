// The thread hooks: every thread the process starts through pthread_create runs inside the
// library's wrapper (it is listed, its creator's stack is kept, an exception that escapes it is
// reported and ends only that thread), and pthread_exit takes the thread out of the list.
#include "faultlog/core/hook_trace.h"
#include "faultlog/core/raise_data.h"
#include "faultlog/core/threads_list.h"

#include <atomic>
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

extern "C" __attribute__((visibility("default"))) int
pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
               void* argument) {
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
    faultlog::TThreadStart* start = faultlog::PrepareThreadStart(routine, argument);
    int result;
    if (!start) {
        result = real(thread, attributes, routine, argument);
    } else {
        const uint64_t id = faultlog::ThreadStartId(start);
        result = real(thread, attributes, faultlog::ThreadStartWrapper, start);
        faultlog::ThreadCreated(start, id, result == 0 ? *thread : pthread_t{}, result == 0);
    }
    if (faultlog::HookTraceOn())
        faultlog::TraceHook("HookedCreateThread=",
                            {THookTraceArg::Pointer(
                                result == 0 ? reinterpret_cast<void*>(*thread) : nullptr)},
                            -2);
    return result;
}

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
