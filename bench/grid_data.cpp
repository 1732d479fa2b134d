// The data-aware grid over 1,000,000 records of 20 fields (5 integer, 5 float, 10 short texts):
// page-down scrolling and thumb jumps in the windowed mode beside the in-memory grid's page-down
// over the same values, the data set's window operations (MoveBy, RecNo, the active record,
// Lookup) at that size, best fit of one text column at 100,000 and 1,000,000 records (the
// buffered mode, where every record can be read; the ratio shows whether a step is quadratic),
// and the XML and XHTML exports of every record to a file: time, the XHTML's beside the XML's
// (goal: at most 1.5), and the memory each takes beyond what the program held (goal: flat).
#include "bench/process_memory.h"
#include "bench/grid_scroll.h"
#include "classlib/controls/control_types.h"
#include "classlib/data/dataset.h"
#include "classlib/data/datasource.h"
#include "grid/controls/base/theme_support.h"
#include "grid/engine/data/db_grid.h"
#include "grid/engine/export/html_export.h"
#include "grid/engine/export/xml_export.h"
#include "grid/engine/tests/memory_support.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace grid_data_bench {

using namespace grid;
using classlib::TFieldType;

constexpr int kRecords = 1000000;
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;

using grid_bench::flush;
using grid_bench::pageDown;

std::string textOf(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "t%u", v % 100000);
    return text;
}

std::string nameOf(char kind, int c) {
    char text[8];
    std::snprintf(text, sizeof text, "%c%d", kind, c);
    return text;
}

// Records of 20 fields from a seeded generator; Key counts from 0 for the look-ups.
void fillDataSet(classlib::TDataSet& ds, int records) {
    std::mt19937 random(20261213);
    ds.CreateField("Key", TFieldType::ftInteger);
    for (int c = 1; c < 5; ++c)
        ds.CreateField(nameOf('I', c), TFieldType::ftInteger);
    for (int c = 0; c < 5; ++c)
        ds.CreateField(nameOf('F', c), TFieldType::ftFloat);
    for (int c = 0; c < 10; ++c)
        ds.CreateField(nameOf('S', c), TFieldType::ftString, 8);
    ds.Open();
    ds.DisableControls();
    const auto& fields = ds.Fields();
    for (int r = 0; r < records; ++r) {
        ds.Append();
        fields[0]->SetAsInteger(r);
        for (int c = 1; c < 5; ++c)
            fields[size_t(c)]->SetAsInteger(int32_t(random() % 1000000));
        for (int c = 5; c < 10; ++c)
            fields[size_t(c)]->SetAsFloat(double(random() % 100000) / 100);
        for (int c = 10; c < 20; ++c)
            fields[size_t(c)]->SetAsString(textOf(random()));
        ds.Post();
    }
    ds.EnableControls();
    ds.First();
}

struct DataGrid {
    classlib::TClientDataSet ds;
    classlib::TDataSource source;
    std::unique_ptr<TVelaDBGrid> grid = std::make_unique<TVelaDBGrid>();
    explicit DataGrid(int records, bool buffered) {
        InitializeControlUnits();
        grid->Font().SetNameW(u"Arial");
        grid->Font().SetSize(9);
        grid->SetOptions(TGridOption::goHeader | TGridOption::goGrid);
        grid->resize(kViewWidth, kViewHeight);
        if (buffered)
            grid->SetDataAwareOptions(TDataAwareOption::doAddColumns |
                                      TDataAwareOption::doBufferRecords);
        fillDataSet(ds, records);
        source.SetDataSet(&ds);
        grid->SetDataSource(&source);
    }
    ~DataGrid() { grid.reset(); }
};

// Made on first use and destroyed by main while the application still stands.
std::unique_ptr<DataGrid>& windowedGridSlot() {
    static std::unique_ptr<DataGrid> g;
    return g;
}

DataGrid& windowedGrid() {
    auto& g = windowedGridSlot();
    if (!g)
        g = std::make_unique<DataGrid>(kRecords, false);
    return *g;
}

// ---- scrolling ----------------------------------------------------------------------------------

void BM_DataGridPageDown(benchmark::State& state) {
    DataGrid& g = windowedGrid();
    pageDown(state, *g.grid);
    state.counters["rows/page"] = g.grid->DataLink().BufferCount();
}
BENCHMARK(BM_DataGridPageDown)->Unit(benchmark::kMicrosecond);

// The in-memory grid with the same columns and values, for the page-down beside it.
void BM_MemoryGridPageDownBeside(benchmark::State& state) {
    auto g = std::make_unique<TVelaGrid>();
    memory_testing::prepareGrid(*g);
    for (int c = 0; c < 20; ++c)
        memory_testing::addColumn(*g, u"C",
                                  c < 5    ? TColumnType::ctInteger
                                  : c < 10 ? TColumnType::ctFloat
                                           : TColumnType::ctString);
    g->SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    g->resize(kViewWidth, kViewHeight);
    std::mt19937 random(20261213);
    g->BeginUpdate();
    g->ReserveRows(kRecords);
    for (int r = 0; r < kRecords; ++r) {
        g->GetCell(0, r)->SetAsInteger(r);
        for (int c = 1; c < 5; ++c)
            g->GetCell(c, r)->SetAsInteger(int(random() % 1000000));
        for (int c = 5; c < 10; ++c)
            g->GetCell(c, r)->SetAsFloat(double(random() % 100000) / 100);
        for (int c = 10; c < 20; ++c) {
            const std::string s = textOf(random());
            g->GetCell(c, r)->SetAsString(std::u16string(s.begin(), s.end()));
        }
    }
    g->EndUpdate();
    pageDown(state, *g);
}
BENCHMARK(BM_MemoryGridPageDownBeside)->Unit(benchmark::kMicrosecond);

void BM_DataGridThumbJump(benchmark::State& state) {
    DataGrid& g = windowedGrid();
    g.grid->show();
    flush();
    std::mt19937 random(7);
    auto* bar = g.grid->VertScrollBar();
    for (auto _ : state) {
        // A jump as a released thumb makes it, positioned by the scroll bar.
        bar->SetPosition(int(random() % uint32_t(kRecords)));
        g.grid->CellsScrolled(1);
        g.grid->repaint();
        flush();
    }
    g.grid->Perform(classlib::WM_VSCROLL, classlib::SB_TOP, 0);
    g.grid->hide();
    flush();
}
BENCHMARK(BM_DataGridThumbJump)->Unit(benchmark::kMicrosecond);

// ---- the data set's window operations -----------------------------------------------------------

void BM_DataSetMoveBy(benchmark::State& state) {
    DataGrid& g = windowedGrid();
    int step = 997;
    for (auto _ : state) {
        if (g.grid->DataLink().MoveBy(step) != step)
            step = -step;
    }
}
BENCHMARK(BM_DataSetMoveBy)->Unit(benchmark::kNanosecond);

void BM_DataSetRecNo(benchmark::State& state) {
    DataGrid& g = windowedGrid();
    std::mt19937 random(11);
    for (auto _ : state) {
        g.ds.SetRecNo(int(random() % uint32_t(kRecords)) + 1);
        benchmark::DoNotOptimize(g.ds.RecNo());
    }
}
BENCHMARK(BM_DataSetRecNo)->Unit(benchmark::kNanosecond);

void BM_DataLinkActiveRecordRead(benchmark::State& state) {
    DataGrid& g = windowedGrid();
    auto& link = g.grid->DataLink();
    classlib::TField* name = g.ds.Fields()[10];
    const int n = link.RecordCount();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            link.SetActiveRecord(i);
            benchmark::DoNotOptimize(name->AsString());
        }
    }
    state.counters["records"] = n;
}
BENCHMARK(BM_DataLinkActiveRecordRead)->Unit(benchmark::kNanosecond);

// The key of the last record: a whole scan of the records' slots.
void BM_DataSetLookupLastKey(benchmark::State& state) {
    DataGrid& g = windowedGrid();
    for (auto _ : state)
        benchmark::DoNotOptimize(g.ds.Lookup("Key", kRecords - 1, "S0"));
}
BENCHMARK(BM_DataSetLookupLastKey)->Unit(benchmark::kMicrosecond);

// A text key: the general comparison, record by record.
void BM_DataSetLookupTextKey(benchmark::State& state) {
    DataGrid& g = windowedGrid();
    for (auto _ : state)
        benchmark::DoNotOptimize(g.ds.Lookup("S0", "no such text", "Key"));
}
BENCHMARK(BM_DataSetLookupTextKey)->Unit(benchmark::kMillisecond);

// The same key in records ordered by it: found by halving.
void BM_DataSetLookupIndexedKey(benchmark::State& state) {
    DataGrid& g = windowedGrid();
    g.ds.SetIndexFieldNames("Key");
    std::mt19937 random(5);
    for (auto _ : state)
        benchmark::DoNotOptimize(g.ds.Lookup("Key", int(random() % uint32_t(kRecords)), "S0"));
    g.ds.SetIndexFieldNames("");
}
BENCHMARK(BM_DataSetLookupIndexedKey)->Unit(benchmark::kNanosecond);

// ---- best fit -----------------------------------------------------------------------------------

void BM_DataGridBestFitText(benchmark::State& state) {
    const int records = int(state.range(0));
    auto g = std::make_unique<DataGrid>(records, true);
    for (auto _ : state)
        g->grid->BestFitColumn(10, TBestFitMode::bfCells, false);
    state.counters["records"] = records;
}
BENCHMARK(BM_DataGridBestFitText)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// ---- exports -----------------------------------------------------------------------------------

using bench_support::StatusKb;

// Rounds of the XML and then the XHTML export of every record of the windowed grid (the first
// round untimed: it faults the records in), each to its file; the counters give the medians of
// the rounds, the XHTML's beside the XML's, and what each export held at its most beyond what the
// program held before (the peak resident set is reset before each).
void BM_DataGridExports(benchmark::State& state) {
    DataGrid& g = windowedGrid();
    QTemporaryDir dir;
    const std::u16string xmlFile = dir.filePath("records.xml").toStdU16String();
    const std::u16string xhtmlFile = dir.filePath("records.xhtml").toStdU16String();
    constexpr int kRounds = 3;
    std::vector<double> xml, xhtml, xmlCpu, xhtmlCpu;
    long xmlKb = 0, xhtmlKb = 0;
    const auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    // Wall time (the user's wait, the file's flush to disk included) and the thread's CPU time.
    auto timed = [&](const std::function<void()>& save, long& peakKb) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKb("VmRSS");
        const double cpu = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        save();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peakKb = std::max(peakKb, StatusKb("VmHWM") - before);
        return std::pair(seconds, cpuSeconds() - cpu);
    };
    for (auto _ : state) {
        for (int round = 0; round <= kRounds; ++round) {
            const auto x =
                timed([&] { SaveToXMLFile(*g.grid, xmlFile, TUniEncoding::enUTF_8); }, xmlKb);
            const auto h =
                timed([&] { SaveToHtml(*g.grid, xhtmlFile, TVlHtmlSaveSetting::hsSaveHeaders); },
                      xhtmlKb);
            if (round > 0) {
                xml.push_back(x.first);
                xhtml.push_back(h.first);
                xmlCpu.push_back(x.second);
                xhtmlCpu.push_back(h.second);
            }
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto megabytes = [](double bytes) { return bytes / (1 << 20); };
    state.counters["xml_s"] = median(xml);
    state.counters["xhtml_s"] = median(xhtml);
    state.counters["xhtml_vs_xml"] = median(xhtml) / median(xml);
    state.counters["xml_cpu_s"] = median(xmlCpu);
    state.counters["xhtml_cpu_s"] = median(xhtmlCpu);
    state.counters["xhtml_vs_xml_cpu"] = median(xhtmlCpu) / median(xmlCpu);
    state.counters["xml_peak_extra_MB"] = static_cast<double>(xmlKb) / 1024;
    state.counters["xhtml_peak_extra_MB"] = static_cast<double>(xhtmlKb) / 1024;
    state.counters["xml_file_MB"] =
        megabytes(static_cast<double>(QFileInfo(QString::fromStdU16String(xmlFile)).size()));
    state.counters["xhtml_file_MB"] =
        megabytes(static_cast<double>(QFileInfo(QString::fromStdU16String(xhtmlFile)).size()));
}
BENCHMARK(BM_DataGridExports)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace grid_data_bench

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    grid_data_bench::windowedGridSlot().reset();
    return 0;
}
