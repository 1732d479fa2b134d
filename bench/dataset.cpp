// The in-memory data set at editor scale and far beyond: appending a million records of twenty
// fields, walking them, scrolling a 30-record window over them, and the first offscreen paint of
// a grid bound to them.
#include "classlib/data/datasource.h"
#include "classlib/dbctrls/db_grid.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace classlib;

namespace {

constexpr int kRecords = 1000000;

// ID, 5 integers, a word, 4 booleans, 6 strings of 20, 2 floats, a date-time: 20 fields.
std::unique_ptr<TClientDataSet> makeTable() {
    // The order of creation fixes the positions appendRecords writes to: 0 is ID, 1 to 5 the
    // integers, 6 the word, 7 to 10 the booleans, 11 to 16 the strings, 17 and 18 the floats, 19
    // the date-time. A field added in the middle shifts all that follow.
    auto ds = std::make_unique<TClientDataSet>();
    ds->CreateField("ID", TFieldType::ftInteger);
    for (int i = 1; i <= 5; ++i)
        ds->CreateField("I" + std::to_string(i), TFieldType::ftInteger);
    ds->CreateField("W", TFieldType::ftWord);
    for (int i = 1; i <= 4; ++i)
        ds->CreateField("B" + std::to_string(i), TFieldType::ftBoolean);
    for (int i = 1; i <= 6; ++i)
        ds->CreateField("S" + std::to_string(i), TFieldType::ftString, 20);
    ds->CreateField("F1", TFieldType::ftFloat);
    ds->CreateField("F2", TFieldType::ftFloat);
    ds->CreateField("D", TFieldType::ftDateTime);
    ds->SetIndexFieldNames("ID");
    ds->CreateDataSet();
    return ds;
}

// Expects the field layout of makeTable, since it addresses fields by position. IDs rise from 0,
// so records arrive already in the order of the ID index.
void appendRecords(TDataSet& ds, int count) {
    const auto& f = ds.Fields();
    ds.DisableControls();
    for (int r = 0; r < count; ++r) {
        ds.Append();
        f[0]->SetAsInteger(r);
        for (int i = 1; i <= 5; ++i)
            f[size_t(i)]->SetAsInteger(r * i);
        // Keeps the value within 16 bits: record 65535 stores 65535, and record 65536 starts again
        // at 0.
        f[6]->SetAsInteger(r & 0xFFFF);
        // Alternates by record and by field: record 0 gets true, false, true, false, and record 1
        // the reverse.
        for (int i = 7; i <= 10; ++i)
            f[size_t(i)]->SetAsBoolean((r + i) & 1);
        // The longest text, "Zone text 999999", has 16 characters and fits the field size of 20.
        for (int i = 11; i <= 16; ++i)
            f[size_t(i)]->SetAsString("Zone text " + std::to_string(r));
        f[17]->SetAsFloat(r * 0.5);
        f[18]->SetAsFloat(r * 0.25);
        f[19]->SetAsDateTime(45000.5 + r);
        ds.Post();
    }
    ds.EnableControls();
}

// Built on the first call and then shared by the walk, scroll and paint benches, which ask for it
// before their timed loops. The cursor is shared as well, so a bench that depends on the position
// must set it itself, as the walk and the scroll do with First().
TClientDataSet& bigTable() {
    static std::unique_ptr<TClientDataSet> table = [] {
        auto t = makeTable();
        appendRecords(*t, kRecords);
        return t;
    }();
    return *table;
}

void BM_Append1M(benchmark::State& state) {
    for (auto _ : state) {
        auto ds = makeTable();
        appendRecords(*ds, kRecords);
        benchmark::DoNotOptimize(ds->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
// One iteration is enough, as it already appends a million records; creating and freeing the table
// are part of its time.
BENCHMARK(BM_Append1M)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Walk1M(benchmark::State& state) {
    TClientDataSet& ds = bigTable();
    TField* id = ds.Fields()[0];
    TField* text = ds.Fields()[11];
    for (auto _ : state) {
        // The IDs add up to 499999500000, which does not fit in 32 bits.
        int64_t sum = 0;
        size_t bytes = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            sum += id->AsInteger();
            bytes += text->AsString().size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Walk1M)->Unit(benchmark::kMillisecond);

// As a windowed grid scrolls: move by a window, then read every cell of its 30 rows.
void BM_ScrollWindow30(benchmark::State& state) {
    TClientDataSet& ds = bigTable();
    TDataSource source;
    source.SetDataSet(&ds);
    TDataLink link;
    link.SetBufferCount(30);
    link.SetDataSource(&source);
    int64_t windows = 0;
    for (auto _ : state) {
        ds.First();
        size_t bytes = 0;
        do {
            // Choosing a row makes the fields read that row's record, so the active row is
            // remembered before the loop and put back after it.
            int active = link.ActiveRecord();
            for (int row = 0; row < link.RecordCount(); ++row) {
                link.SetActiveRecord(row);
                for (TField* f : ds.Fields())
                    bytes += f->DisplayText().size();
            }
            link.SetActiveRecord(active);
            link.SetActiveRecord(0);
            // Counted from row 0, a full window moves by 30 + 29 = 59, which is row 29 of the
            // window after it: records 0 to 29 are followed by 30 to 59. The test comes after the
            // reading, so the first window is read in any case.
            ++windows;
        } while (link.MoveBy(link.RecordCount() + 29) > 0 && !ds.Eof());
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["windows"] = double(windows) / double(state.iterations());
}
BENCHMARK(BM_ScrollWindow30)->Unit(benchmark::kMillisecond);

void BM_GridFirstPaint(benchmark::State& state) {
    TClientDataSet& ds = bigTable();
    TDataSource source;
    source.SetDataSet(&ds);
    for (auto _ : state) {
        // A new grid in each pass keeps every paint a first one. It is declared after the source
        // and so is destroyed before it.
        TDBGrid grid;
        grid.resize(1000, 700);
        grid.SetDataSource(&source);
        grid.show();
        QPixmap pixmap = grid.grab();
        benchmark::DoNotOptimize(pixmap.width());
    }
}
BENCHMARK(BM_GridFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The final 0 leaves a platform the user has already set in place. This must come before
    // QApplication, which picks its platform plugin when it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
