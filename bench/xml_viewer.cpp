// The XML document viewer over the documents that stalled it, each written by the library's own
// XML writer: a page holding one text item of 1 MB and one of 9 MB (a search word near its end), a
// text of 4.5 million zero-width characters (soft hyphens, a 4.5 MB file), some 63 MB of real
// pages (a report of groups and detail rows, just under the viewer's 64 MB bound, made in a child
// process so that its memory stays out of the figures) and one page of short texts as large.
//
// For each: Open (the viewer reads the file and shows page 1 with its thumbnails, the window
// drawn), a page change (the page shown drawn afresh) and Find (a word searched and the hit list
// drawn); the goal is under a second each at 64 MB, and a page change under 0.2 s. Open and a
// page change are timed until the window answers again; whole_ms is the time until the page is
// drawn whole and longest_part_ms the longest the window did not answer meanwhile. On the one
// large page, a window of the viewer's own opened while the page is drawn afresh is timed from
// the click on Find (or Go to) until its dialog is on the screen (goal: 0.2 s). Open's counters
// give the file's size, what the open document holds (heap in use after it, less before) and the
// most the process held during the open above what it held before (peak resident set, reset
// before), both also as a multiple of the file, and how many thumbnails were drawn (only those
// that came into view).
#include "report/output/xml_viewer.h"
#include "bench/process_memory.h"
#include "bench/report_bench.h"
#include "classlib/canvas/graphics_objects.h"
#include "report/controls/printables/controls_unit.h"
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/shape_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/core/controllers.h"
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"
#include "report/output/xml_document.h"
#include "report/output/xml_document_filter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <functional>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kMakePages = "KX_BENCH_XML_PAGES";
constexpr long long kPagesBytes = 63ll << 20;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

std::string pathOf(const char* name) {
    return folder().filePath(name).toStdString();
}

// One page of a few texts and one long one, written as the library writes documents.
void writeLongText(const std::string& path, const std::string& longText) {
    classlib::TFont font;
    font.SetName("Arial");
    font.SetSize(10);
    report::TBkXDocumentFilter writer(path);
    writer.Start(2100, 2970, &font);
    writer.NewPage();
    for (int i = 0; i < 20; ++i)
        writer.TextOut(100, 100 + i * 50, &font, classlib::clWhite,
                       report::TAlignment::taLeftJustify, "Zone " + std::to_string(100000 + i));
    writer.TextOut(100, 1200, &font, classlib::clWhite, report::TAlignment::taLeftJustify,
                   longText);
    writer.Finish();
}

// One page of short texts written as the library writes them, `items` of them, all over the page.
void writeOnePage(const std::string& path, int items) {
    classlib::TFont font;
    font.SetName("Arial");
    font.SetSize(8);
    report::TBkXDocumentFilter writer(path);
    writer.Start(2100, 2970, &font);
    writer.NewPage();
    for (int i = 0; i < items; ++i)
        writer.TextOut(50 + (i % 19) * 105, 50 + (i / 19 % 280) * 102, &font, classlib::clWhite,
                       report::TAlignment::taLeftJustify, "Zone " + std::to_string(100000 + i));
    writer.Finish();
}

std::string words(size_t bytes) {
    const std::string word = "Meldelinie Zone Sued offen ";
    std::string text;
    text.reserve(bytes + 16);
    while (text.size() + word.size() < bytes - 32)
        text += word;
    text += "Sabotage am Deckel ";
    text.resize(bytes, ' ');
    return text;
}

using bench_support::Place;
using bench_support::StatusKb;

// A report of `records` rows in three group levels, each band with a label, an expression and a
// data text, the detail band framed, exported to `path` by the library's XML writer.
void writePages(const std::string& path, int records) {
    report::RegisterBkControlClasses();
    report::testing::TBkStandInReportForm form;
    form.SetName("Form1");
    auto* table = new classlib::TClientDataSet(&form);
    table->SetName("Table1");
    table->CreateField("ID", classlib::TFieldType::ftInteger);
    table->CreateField("A", classlib::TFieldType::ftString, 10);
    table->CreateField("B", classlib::TFieldType::ftString, 10);
    table->CreateField("C", classlib::TFieldType::ftString, 20);
    table->Open();
    for (int i = 0; i < records; ++i)
        table->AppendRecord({i + 1, QString("A%1").arg(i / 1000), QString("B%1").arg(i / 100),
                             QString("Z\u00FCrich %1").arg(i)});
    auto* rep = new report::TBriskRep(&form);
    rep->SetName("BriskRep1");
    rep->SetParent(&form);
    rep->SetDataSet(table);
    rep->SetShowProgress(false);
    rep->SetReportTitle("Zonen");
    const auto fill = [&](report::TBkControl* band, const std::string& tag, const char* field) {
        Place<report::TBkLabel>(band, tag + "Label", 5)->SetCaption(tag);
        Place<report::TBkExpr>(band, tag + "Expr", 50)->SetExpression("ID * 2");
        auto* text = Place<report::TBkDBText>(band, tag + "Text", 100);
        text->SetDataSet(table);
        text->SetDataField(field);
    };
    for (const char* key : {"A", "B"}) {
        auto* group = new report::TBkGroup(&form);
        group->SetName(std::string("Group") + key);
        group->SetParent(rep);
        group->GetBandSize()->SetHeight(5);
        group->SetExpression(key);
        fill(group, std::string("G") + key, key);
    }
    report::TBkBand* detail = rep->CreateBand(report::rbDetail);
    detail->SetName("DetailBand");
    detail->GetBandSize()->SetHeight(5);
    fill(detail, "Detail", "C");
    auto* rule = Place<report::TBkShape>(detail, "Rule", 5);
    rule->SetShape(report::bksHorLine);
    report::TBkXDocumentFilter writer(path);
    rep->ExportToFilter(&writer);
}

const std::vector<std::string>& documents() {
    static const std::vector<std::string> made = [] {
        writeLongText(pathOf("long-text-1MB.bkx"), words(1 << 20));
        writeLongText(pathOf("long-text-9MB.bkx"), words(9 << 20));
        writeLongText(pathOf("zero-width-4.5MB.bkx"), std::string(4'500'000, '\xAD'));
        // The rows for the size wanted, from a small run's bytes a row.
        const auto pages = [](int records) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kMakePages, QString::fromStdString(pathOf("pages.bkx")) + "\n" +
                                       QString::number(records));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {});
            child.waitForFinished(-1);
            return QFileInfo(QString::fromStdString(pathOf("pages.bkx"))).size();
        };
        const int probe = 2000;
        const long long probeBytes = pages(probe);
        pages(static_cast<int>(probe * (kPagesBytes - (64 << 10)) / std::max(1ll, probeBytes)));
        const std::string onePage = pathOf("one-page.bkx");
        writeOnePage(onePage, probe);
        const long long itemBytes =
            (QFileInfo(QString::fromStdString(onePage)).size() + probe - 1) / probe;
        writeOnePage(onePage,
                     static_cast<int>((kPagesBytes - (64 << 10)) / std::max(1ll, itemBytes)));
        return std::vector<std::string>{"long-text-1MB.bkx", "long-text-9MB.bkx",
                                        "zero-width-4.5MB.bkx", "pages.bkx", "one-page.bkx"};
    }();
    return made;
}

double heapMB() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1 << 20);
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

std::unique_ptr<report::TBkXStandardViewer> shownViewer() {
    auto viewer = std::make_unique<report::TBkXStandardViewer>();
    viewer->setAttribute(Qt::WA_DontShowOnScreen);
    viewer->SetDocument(std::make_shared<report::TBkXDocument>(), report::TBkXViewerOptions());
    viewer->resize(784, 563);
    viewer->show();
    settle();
    return viewer;
}

// Lets the window draw the page shown whole; the longest the window did not answer meanwhile
// (ms).
double untilDrawn(report::TBkXStandardViewer& viewer) {
    double longest = 0;
    while (!viewer.PageDrawn()) {
        QElapsedTimer part;
        part.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, static_cast<double>(part.nsecsElapsed()) * 1e-6);
    }
    return longest;
}

void BM_Open(benchmark::State& state) {
    const std::string path = pathOf(documents()[static_cast<size_t>(state.range(0))].c_str());
    const double fileMB =
        static_cast<double>(QFileInfo(QString::fromStdString(path)).size()) / (1 << 20);
    double heldMB = 0, peakMB = 0, wholeMs = 0, longestMs = 0;
    int thumbs = 0;
    for (auto _ : state) {
        auto viewer = shownViewer();
        malloc_trim(0);
        const double heapBefore = heapMB();
        std::ofstream("/proc/self/clear_refs") << "5";
        const long rssBefore = StatusKb("VmRSS");
        QElapsedTimer clock;
        clock.start();
        if (!viewer->LoadFile(path))
            state.SkipWithError("the document did not open");
        viewer->repaint();
        settle();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9);
        longestMs = untilDrawn(*viewer);
        wholeMs = static_cast<double>(clock.nsecsElapsed()) * 1e-6;
        heldMB = heapMB() - heapBefore;
        peakMB = static_cast<double>(StatusKb("VmHWM") - rssBefore) / 1024;
        thumbs = viewer->ThumbnailsDrawn();
    }
    state.SetLabel(documents()[static_cast<size_t>(state.range(0))]);
    state.counters["file_MB"] = fileMB;
    state.counters["held_MB"] = heldMB;
    state.counters["held_x_file"] = heldMB / fileMB;
    state.counters["peak_MB"] = peakMB;
    state.counters["peak_x_file"] = peakMB / fileMB;
    state.counters["thumbs_drawn"] = thumbs;
    state.counters["whole_ms"] = wholeMs;
    state.counters["longest_part_ms"] = longestMs;
}

// The document alone read into memory: the part of Open that the readers' threads take (its CPU
// time is theirs, all threads together).
void BM_Read(benchmark::State& state) {
    const std::string& name = documents()[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        report::TBkXDocument document;
        if (!document.LoadFromFile(pathOf(name.c_str())))
            state.SkipWithError("the document did not load");
    }
    state.SetLabel(name);
}

// Each round of `step` timed in the viewer showing the benchmark's document (whole): a step may
// say how long its timed part took.
void timedInViewer(benchmark::State& state,
                   const std::function<std::optional<qint64>(report::TBkXStandardViewer&,
                                                             const std::string&)>& step) {
    const std::string& name = documents()[static_cast<size_t>(state.range(0))];
    auto viewer = shownViewer();
    viewer->LoadFile(pathOf(name.c_str()));
    while (!viewer->PageDrawn())
        QCoreApplication::processEvents();
    settle();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const std::optional<qint64> timed = step(*viewer, name);
        state.SetIterationTime(static_cast<double>(timed.value_or(clock.nsecsElapsed())) * 1e-9);
    }
    state.SetLabel(name);
}

// A page change: the page shown drawn afresh (the zoom turned between fit and 100 %, as a page
// change to another page draws). Timed until the window answers again; whole_ms until the page
// is drawn whole, the window answering meanwhile.
void BM_PageChange(benchmark::State& state) {
    double wholeMs = 0, longestMs = 0;
    bool fit = false;
    timedInViewer(state, [&](report::TBkXStandardViewer& viewer, const std::string&) {
        QElapsedTimer clock;
        clock.start();
        fit ? viewer.ZoomFitClick() : viewer.Zoom100Click();
        fit = !fit;
        viewer.repaint();
        const qint64 answering = clock.nsecsElapsed();
        longestMs = std::max(longestMs, static_cast<double>(answering) * 1e-6);
        longestMs = std::max(longestMs, untilDrawn(viewer));
        wholeMs += static_cast<double>(clock.nsecsElapsed()) * 1e-6;
        return answering;
    });
    state.counters["whole_ms"] = wholeMs / static_cast<double>(state.iterations());
    state.counters["longest_part_ms"] = longestMs;
}

// A window of the viewer's own opened while the page shown is drawn afresh: the time from the
// click on Find (or Go to) until its dialog is shown on the screen (exposed), the page still
// being drawn.
void BM_WindowWhileDrawing(benchmark::State& state) {
    const char* opener = state.range(1) ? "Go to" : "Find";
    bool fit = false, drawnFirst = false;
    timedInViewer(state, [&](report::TBkXStandardViewer& viewer, const std::string&) {
        fit ? viewer.ZoomFitClick() : viewer.Zoom100Click();
        fit = !fit;
        QAction* button = nullptr;
        for (QAction* a : viewer.findChildren<QAction*>())
            if (a->text() == opener)
                button = a;
        QElapsedTimer clock;
        qint64 shown = -1;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
                return;
            shown = clock.nsecsElapsed();
            drawnFirst = drawnFirst || viewer.PageDrawn();
            dialog->reject();
        });
        look.start(0);
        clock.start();
        button->trigger();
        look.stop();
        while (!viewer.PageDrawn())
            QCoreApplication::processEvents();
        return std::optional<qint64>(shown);
    });
    state.SetLabel(std::string(opener) + ", " + documents()[static_cast<size_t>(state.range(0))]);
    state.counters["drawn_before_shown"] = drawnFirst;
}

void BM_Find(benchmark::State& state) {
    int hits = 0;
    timedInViewer(state, [&](report::TBkXStandardViewer& viewer, const std::string& name) {
        // Near the long texts' end; in every row of the report.
        viewer.Find(name.rfind("pages", 0) == 0 ? "Z\xFCrich 4"
                    : name.rfind("one", 0) == 0 ? "Zone 4"
                                                : "sabotage",
                    false);
        viewer.repaint();
        settle();
        hits = viewer.SearchResults()->model()->rowCount();
        return std::nullopt;
    });
    state.counters["hits"] = hits;
}

} // namespace

BENCHMARK(BM_Open)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Read)
    ->Arg(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_PageChange)
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK(BM_WindowWhileDrawing)
    ->Args({4, 0})
    ->Args({4, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
BENCHMARK(BM_Find)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    bench_support::UseOffscreenScreen();
    QApplication app(argc, argv);
    bench_support::StartReportEngine();
    if (const QStringList make = qEnvironmentVariable(kMakePages).split('\n'); make.size() == 2) {
        writePages(make[0].toStdString(), make[1].toInt());
        classlib::SetPrinterDevices(std::nullopt);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    classlib::SetPrinterDevices(std::nullopt);
    return 0;
}
