// Expression evaluation over a data set: one prepared expression with fields and arithmetic,
// computed for each of 1 000 000 records (items per second = evaluations per second).
#include "report/core/evaluator.h"
#include "classlib/data/dataset.h"

#include <benchmark/benchmark.h>

namespace {

// Both benchmarks hand an expression to evaluateAll, which prepares it once and then walks the
// shared data set from first record to last, evaluating at each. The records are built on the
// first orders() call, before the timed loop, so neither benchmark times the filling.
constexpr int kRecords = 1000000;

// Built once and never deleted, so both benchmarks read the same records.
classlib::TClientDataSet& orders() {
    static classlib::TClientDataSet* ds = [] {
        auto* d = new classlib::TClientDataSet;
        // The comparison expression qualifies its field with this name.
        d->setObjectName("Orders");
        d->CreateField("Price", classlib::TFieldType::ftFloat);
        d->CreateField("Quantity", classlib::TFieldType::ftInteger);
        d->CreateField("Discount", classlib::TFieldType::ftInteger);
        d->CreateDataSet();
        auto* price = d->FieldByName("Price");
        auto* quantity = d->FieldByName("Quantity");
        auto* discount = d->FieldByName("Discount");
        for (int i = 0; i < kRecords; ++i) {
            d->Append();
            price->SetAsFloat(1.25 + i % 100);
            quantity->SetAsInteger(i % 17);
            discount->SetAsInteger(i % 5);
            d->Post();
        }
        return d;
    }();
    return *ds;
}

void evaluateAll(benchmark::State& state, const char* expression) {
    classlib::TClientDataSet& ds = orders();
    // Declared before the evaluator, which gets its address, so it is destroyed after it.
    report::TBkDataSetList datasets{&ds};
    report::TBkEvaluator ev;
    ev.SetDatasets(&datasets);
    ev.Prepare(expression);
    report::TBkEvResult result;
    for (auto _ : state) {
        // First() rewinds for each iteration; without it the second pass would start at the end.
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ev.Value(result);
            benchmark::DoNotOptimize(result.DoubleValue);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ds.RecordCount());
}

void BM_EvaluateArithmetic(benchmark::State& state) {
    // Record 5 holds 6.25, 5 and 0, giving 32.25.
    evaluateAll(state, "Price * Quantity - Discount / 2 + 1");
}
void BM_EvaluateComparison(benchmark::State& state) {
    // True only for quantities 15 and 16: 15 gives 104, 14 gives 98.
    evaluateAll(state, "(Orders.Quantity * 3 + 7) * 2 > 100");
}
BENCHMARK(BM_EvaluateArithmetic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EvaluateComparison)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
