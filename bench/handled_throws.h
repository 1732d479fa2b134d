#pragma once
// Handled throws as a program makes them, the same code in every benchmark that includes this:
// a shallow one (the thrower called from the catching frame) and a deep one (through kDeep
// frames, each with an object to destroy on the way). The time of one throw is the least over
// several batches of the thread's processor time: the machine's other work only ever adds to it.
// Without the benchmark library: Lexmill's drill makes the same throws in the program as shipped.
#include <ctime>
#include <stdexcept>

namespace handled_throws {

// What the compiler must not drop.
template <class T> inline void keep(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

constexpr int kDeep = 40;

struct TCleanup {
    int* Count;
    ~TCleanup() { ++*Count; }
};

__attribute__((noinline)) inline void thrower(int i) {
    if (i >= 0)
        throw std::runtime_error(i % 2 ? "odd" : "even");
}

__attribute__((noinline)) inline int descend(int depth, int i, int* cleaned) {
    TCleanup cleanup{cleaned};
    if (depth <= 1) {
        thrower(i);
        return 0;
    }
    return descend(depth - 1, i, cleaned) + 1; // not a tail call: every frame stays
}

inline void throwAndCatch(int depth, int i, int* cleaned) {
    try {
        if (depth == 0)
            thrower(i);
        else
            descend(depth, i, cleaned);
    } catch (const std::exception& e) {
        keep(e.what());
    }
}

// The thread's own processor time: what other programs on the machine take is not counted.
inline double threadNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// A deep throw takes some twenty times a shallow one: a tenth of the throws keeps its batches
// as long.
inline double nanosecondsPerThrow(int depth, int batches = 7) {
    const int throws = depth == 0 ? 20000 : 2000;
    int cleaned = 0;
    double best = 0;
    for (int b = 0; b < batches; ++b) {
        const double start = threadNanoseconds();
        for (int i = 0; i < throws; ++i)
            throwAndCatch(depth, i, &cleaned);
        const double each = (threadNanoseconds() - start) / throws;
        if (b == 0 || each < best)
            best = each;
    }
    keep(cleaned);
    return best;
}

template <class TState> void throwLoop(TState& state, int depth) {
    int i = 0, cleaned = 0;
    for (auto _ : state)
        throwAndCatch(depth, ++i, &cleaned);
    keep(cleaned);
}

} // namespace handled_throws
