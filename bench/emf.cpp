// Enhanced metafiles: recording and playing back a page of 1000 records of mixed figures and
// text, recording 100 pages of text, and saving and loading that page as a Windows metafile.
// Reports records (or pages) per second.
#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <string>

using namespace classlib;

namespace {

// A4 is 210 by 297 mm: 210 / 25.4 * 96 gives 793.7, rounded to 794, and 297 gives 1122.5, rounded
// to 1123.
constexpr int kPageW = 794; // A4 at 96 pixels per inch
constexpr int kPageH = 1123;

// About 1000 records: a header band, framed cells and their texts.
size_t drawMixedPage(TCanvas& c) {
    // Returns the number of drawing calls, 72 rows of 3 figure calls and 4 texts, or 504. That is
    // not the number of metafile records, which recordCount finds by walking the finished file.
    c.Font().SetName("Arial");
    c.Font().SetSize(9);
    c.SetBkMode(TRANSPARENT);
    size_t calls = 0;
    for (int row = 0; row < 72; ++row) {
        // Rows are 15 pixels apart and 14 high. The last starts at 30 + 71 * 15 = 1095 and ends at
        // 1109, still inside the page height of 1123.
        const int y = 30 + row * 15;
        // Fill and frame colours change on every row, so the page holds changes of pen and brush
        // as well as figures.
        c.Brush().SetColor(row % 2 ? clWhite : static_cast<TColor>(RGB(235, 235, 245)));
        c.Pen().SetColor(row % 2 ? clGray : clBlack);
        c.Rectangle(30, y, 764, y + 14);
        c.MoveTo(30, y + 14);
        c.LineTo(764, y + 14);
        for (int col = 0; col < 4; ++col) {
            c.TextOut(36 + col * 180, y + 1, "Zone " + std::to_string(row * 4 + col));
            calls++;
        }
        calls += 3;
    }
    return calls;
}

size_t drawTextPage(TCanvas& c, int page) {
    c.Font().SetName("Courier New");
    c.Font().SetSize(10);
    c.SetBkMode(TRANSPARENT);
    for (int line = 0; line < 60; ++line)
        c.TextOut(40, 40 + line * 17,
                  "Page " + std::to_string(page) + " line " + std::to_string(line) +
                      ": event code 0x1A2B reported to the monitoring station");
    return 60;
}

size_t recordCount(const TMetafile& mf) {
    size_t n = 0;
    // The comma expression counts the record and then returns true, which keeps the enumeration
    // going to the end.
    EnumEnhMetaFile(mf.bytes(), [&](const EmfRecord&) { return ++n, true; });
    return n;
}

// The size is set before the canvas is made on the metafile, and Close ends the recording before
// the metafile is returned. Keep that order: the callers read its bytes at once.
TMetafile mixedPage() {
    TMetafile mf;
    mf.SetWidth(kPageW);
    mf.SetHeight(kPageH);
    TMetafileCanvas mc(mf);
    drawMixedPage(mc);
    mc.Close();
    return mf;
}

void BM_EmfRecordPage(benchmark::State& s) {
    size_t records = 0;
    for (auto _ : s) {
        TMetafile mf = mixedPage();
        // Counting walks the whole metafile inside the timed loop, so its cost is part of the
        // result.
        records += recordCount(mf);
        benchmark::DoNotOptimize(mf.bytes().data());
    }
    // A rate counter is divided by the elapsed time when it is reported, so the plain total goes
    // in here. The counter after it is divided by the iterations by hand and gives an average per
    // page.
    s.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
    s.counters["records/page"] = static_cast<double>(records) / static_cast<double>(s.iterations());
}

void BM_EmfPlayPage(benchmark::State& s) {
    const TMetafile mf = mixedPage();
    // The same page is played each time, so one count before the loop serves for all passes and
    // stays out of the timing.
    const size_t perPage = recordCount(mf);
    QImage image(kPageW, kPageH, QImage::Format_RGB32);
    size_t records = 0;
    for (auto _ : s) {
        // Clears what the pass before has drawn; the fill is timed together with the playback.
        image.fill(Qt::white);
        TPainterCanvas canvas(&image, TPainterCanvas::imageCaps(image));
        // The target is as large as the recorded page, so it is played at its own size.
        canvas.StretchDraw(Rect(0, 0, kPageW, kPageH), mf);
        canvas.release();
        records += perPage;
    }
    s.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void BM_EmfRecord100TextPages(benchmark::State& s) {
    size_t records = 0;
    for (auto _ : s) {
        for (int page = 1; page <= 100; ++page) {
            TMetafile mf;
            mf.SetWidth(kPageW);
            mf.SetHeight(kPageH);
            TMetafileCanvas mc(mf);
            drawTextPage(mc, page);
            mc.Close();
            // Takes the count from the canvas after Close, which avoids a walk through the bytes
            // of each of the 100 pages.
            records += mc.RecordCount() + 1;
            benchmark::DoNotOptimize(mf.bytes().data());
        }
    }
    s.counters["records/s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

// The page exported in the older format (each page of a .wmf export goes this way).
void BM_WmfSavePage(benchmark::State& s) {
    TMetafile mf = mixedPage();
    // Selects the older format for SaveToBytes. It is set once, before the loop, so only the
    // saving is timed.
    mf.SetEnhanced(false);
    size_t pages = 0;
    for (auto _ : s) {
        const std::vector<uint8_t> wmf = mf.SaveToBytes();
        benchmark::DoNotOptimize(wmf.data());
        ++pages;
    }
    s.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

// A .wmf picture loaded: its records checked and turned into the enhanced form.
void BM_WmfLoadPage(benchmark::State& s) {
    TMetafile page = mixedPage();
    page.SetEnhanced(false);
    // The file bytes are made once; each pass then loads them into a new, empty metafile, so
    // nothing from an earlier load is reused.
    const std::vector<uint8_t> wmf = page.SaveToBytes();
    size_t pages = 0;
    for (auto _ : s) {
        TMetafile mf;
        mf.LoadFromBytes(wmf);
        benchmark::DoNotOptimize(mf.bytes().data());
        ++pages;
    }
    s.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_EmfRecordPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmfPlayPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmfRecord100TextPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WmfSavePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WmfLoadPage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // An empty variable counts as unset here, and any other value is kept. It has to be settled
    // before QGuiApplication is constructed, as that is when the platform is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before any benchmark runs, because drawing text needs Qt's fonts. It also takes
    // Qt's own options out of argv before the benchmark library reads the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
