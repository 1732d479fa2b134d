// Bug-tracker pages as the tracker clients read them, at 1, 4 and 16 MB (the largest reply
// kept): an input tag whose attributes stand far apart, and an option caption full of entity
// signs. The time a byte should stay the same from the smallest page to the largest.
#include "faultlog/editor-build/tracker_clients.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string spreadTag(size_t bytes) {
    return "<input name=\"token\"" + std::string(bytes, ' ') + "value=\"b\">";
}

std::string entityCaption(size_t bytes) {
    std::string caption;
    caption.reserve(bytes);
    while (caption.size() < bytes)
        caption += "& ";
    return "<select name=\"p\"><option value=\"9\">" + caption + "Lexmill</option></select>";
}

void BM_InputTagOfBlanks(benchmark::State& state) {
    const std::string page = spreadTag(static_cast<size_t>(state.range(0)) << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(faultlog::InputValue(page, "token"));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

void BM_OptionCaptionOfEntities(benchmark::State& state) {
    const std::string page = entityCaption(static_cast<size_t>(state.range(0)) << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(faultlog::OptionValueByCaption(page, "p", "Lexmill"));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

} // namespace

BENCHMARK(BM_InputTagOfBlanks)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptionCaptionOfEntities)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
