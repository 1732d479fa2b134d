// LZW throughput on a picture-like buffer (rows of slowly changing RGB pixels, the PDF writer's
// load) and on noise, 1 MiB each, encoding and decoding.
#include "report/output/lzw.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {
std::vector<uint8_t> picture(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i / 3) % 640 / 40 * 16 + (i % 3) * 50);
    return b;
}
std::vector<uint8_t> noise(size_t n) {
    std::mt19937 gen(1);
    std::vector<uint8_t> b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(gen());
    return b;
}
std::vector<uint8_t> input(int kind) { return kind == 0 ? picture(1 << 20) : noise(1 << 20); }

void BM_LzwEncode(benchmark::State& s) {
    const auto in = input(int(s.range(0)));
    for (auto _ : s) {
        std::vector<uint8_t> out;
        LZWEncode(in, out);
        benchmark::DoNotOptimize(out.data());
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(in.size()));
}
void BM_LzwDecode(benchmark::State& s) {
    const auto in = input(int(s.range(0)));
    std::vector<uint8_t> packed;
    LZWEncode(in, packed);
    for (auto _ : s) {
        std::vector<uint8_t> out;
        LZWDecode(packed, out);
        benchmark::DoNotOptimize(out.data());
    }
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(in.size()));
}
} // namespace

// Argument 0: picture rows, 1: noise.
BENCHMARK(BM_LzwEncode)->Arg(0)->Arg(1);
BENCHMARK(BM_LzwDecode)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
