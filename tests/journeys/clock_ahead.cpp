// Preloaded into a program by the journeys (LD_PRELOAD) where time must pass for it faster than
// for the journey: KX_CLOCK_AHEAD=<file> names a file holding a number of seconds, which every
// reading of the monotonic clocks is put forward by (the file is read again at most ten times a
// second of real time; without it the clocks read as they are). A journey writes the file where
// a person would have waited that long.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

ClockGetTime realClock() {
    static const auto next = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return next;
}

std::atomic<long long> aheadSeconds{0};
std::atomic<long long> readAt{-1}; // real monotonic milliseconds of the last reading

void readAhead(long long nowMs) {
    const long long last = readAt.load(std::memory_order_relaxed);
    if (last >= 0 && nowMs - last < 100)
        return;
    readAt.store(nowMs, std::memory_order_relaxed);
    const char* path = std::getenv("KX_CLOCK_AHEAD");
    if (!path || !*path)
        return;
    const int saved = errno;
    long long seconds = 0;
    if (FILE* f = std::fopen(path, "re")) {
        if (std::fscanf(f, "%lld", &seconds) != 1)
            seconds = 0;
        std::fclose(f);
    }
    errno = saved;
    // Forward only: a monotonic clock never goes back.
    long long current = aheadSeconds.load();
    while (seconds > current && !aheadSeconds.compare_exchange_weak(current, seconds)) {
    }
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
    const int result = realClock()(clock, time);
    if (result != 0)
        return result;
    if (clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_COARSE ||
        clock == CLOCK_MONOTONIC_RAW || clock == CLOCK_BOOTTIME) {
        readAhead(static_cast<long long>(time->tv_sec) * 1000 + time->tv_nsec / 1000000);
        time->tv_sec += static_cast<time_t>(aheadSeconds.load(std::memory_order_relaxed));
    }
    return result;
}
