// The thread hooks: every thread the process starts through pthread_create runs inside the
// library's wrapper (it is listed, its creator's stack is kept, an exception that escapes it is
// reported and ends only that thread), and pthread_exit takes the thread out of the list.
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
    const TCreate real = bind(realCreate, "pthread_create");
    faultlog::TThreadStart* start = faultlog::PrepareThreadStart(routine, argument);
    if (!start)
        return real(thread, attributes, routine, argument);
    const uint64_t id = faultlog::ThreadStartId(start);
    const int result = real(thread, attributes, faultlog::ThreadStartWrapper, start);
    faultlog::ThreadCreated(start, id, result == 0 ? *thread : pthread_t{}, result == 0);
    return result;
}

extern "C" __attribute__((visibility("default"), noreturn)) void pthread_exit(void* value) {
    faultlog::ThreadExiting();
    bind(realExit, "pthread_exit")(value);
    __builtin_unreachable();
}
