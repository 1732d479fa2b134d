// Handled throws in a program without the exception library: the measure that a program that
// carries it is held to (bench_faultlog_dispatch). Started with "--ns <depth>", it prints the
// time of one throw in nanoseconds and ends.
#include "handled_throws.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void BM_HandledThrowShallow(benchmark::State& state) {
    handled_throws::throwLoop(state, 0);
}

void BM_HandledThrowDeep(benchmark::State& state) {
    handled_throws::throwLoop(state, handled_throws::kDeep);
}

} // namespace

BENCHMARK(BM_HandledThrowShallow);
BENCHMARK(BM_HandledThrowDeep);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--ns") == 0) {
        std::printf("%.3f\n", handled_throws::nanosecondsPerThrow(std::atoi(argv[2])));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
