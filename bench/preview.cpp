// The preview control following a background run: 1000 pages recorded into the page store (it
// spills into its temporary file) while the preview is attached. Reports when page 1 shows and
// when the run ends (first_page_ms before run_ms is the goal), then the page-turn time at zoom
// 100 (under 50 ms is the goal) beside the floor: playing the same page's metafile onto an image.
// The same for the preview window: page 1 visible in it during a background run, and a page turn
// at zoom 100 with the thumbnails shown (the whole window painted).
#include "report/core/preview.h"

#include "bench/report_bench.h"
#include "classlib/canvas/canvas.h"
#include "classlib/emf/metafile.h"
#include "classlib/printing/fake_printer.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/report_services.h"
#include "report/core/testing/standin_printables.h"
#include "report/core/units.h"
#include "report/output/standard_preview.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

// Builds a report on a generated table, runs it in the background under an event loop, and times
// page display in two settings: a bare preview control and the standard preview window. Each
// setting keeps its report in a static Run, and the cases pass it on: the first case of a setting
// builds and runs the report, and the later ones turn or play the pages it left. Those later cases
// skip with an error when no run came before them, for example under a filter. main() takes both
// settings down by hand while the application object still exists.
constexpr int kRecords = 9000; // 30 mm bands, nine to a page: 1000 pages

// The form owns the report and its parts, so rep is a plain pointer that must not be used once
// form is reset. preview is filled for the control's setting only; in the window's setting it
// stays null, since the engine opens that window.
struct Run {
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    report::TBriskRep* rep = nullptr;
    std::unique_ptr<report::TBkPreview> preview;
};

// The control's setting, shared by the cases, ControlPreview and the teardown in main().
Run& run() {
    static Run r;
    return r;
}

// The preview window's part: the preview control takes the printer object.
class ControlPreview : public report::TBkPreviewInterface {
public:
    // Called by the engine when a run wants its preview. It makes no window but attaches the
    // control that buildReport() has already created, so that one must exist before Preview() is
    // called.
    QObject* Show(report::TBkPrinter* printer) override {
        run().preview->SetBkPrinter(printer);
        return run().preview.get();
    }
};

// Fills r with a report of one detail band and three texts per record; used for both settings.
// Assigning form frees an earlier form held by the same Run.
void buildReport(Run& r) {
    r.form = std::make_unique<report::testing::TBkStandInReportForm>();
    r.form->SetName("Form1");
    classlib::TClientDataSet* table = report::testing::MakeKeyTable(r.form.get(), kRecords);
    r.rep = new report::TBriskRep(r.form.get());
    r.rep->SetName("BriskRep1");
    r.rep->SetParent(r.form.get());
    r.rep->SetDataSet(table);
    r.rep->SetCreateInBGThread(true);
    report::TBkBand* band = r.rep->CreateBand(report::rbDetail);
    band->GetBandSize()->SetHeight(30);
    for (int i = 0; i < 3; ++i) {
        auto* t = new report::testing::TBkStandInText(r.form.get());
        t->SetParent(band);
        t->SetCaption(i == 0 ? "Record " : "Key ");
        t->SetExpression(i == 0 ? "ID" : i == 1 ? "A" : "B");
        // For i = 0, 1, 2 the second value is 3, 68, 133 and the third 3, 11, 19, so the three
        // texts are staggered across the band.
        t->Size()->SetValues(5, 3 + i * 65, 3 + i * 8, 60);
    }
}

void buildReport() {
    Run& r = run();
    buildReport(r);
    r.preview = std::make_unique<report::TBkPreview>();
    r.preview->SetBounds(0, 0, 900, 700);
    // Qt treats the control as shown, so it is laid out and can be rendered, but no window appears
    // on a screen.
    r.preview->setAttribute(Qt::WA_DontShowOnScreen);
    r.preview->show();
    report::RegisterPreviewClass([] { return std::make_unique<ControlPreview>(); });
}

// The run of the preview window: the engine opens the standard preview itself.
Run& windowRun() {
    static Run r;
    return r;
}

// Null until the window's case has run, and also when the printer's preview is of another class:
// the cast then fails.
report::TBkStandardPreview* windowOf() {
    report::TBkPrinter* printer = windowRun().rep ? windowRun().rep->ReportPrinter() : nullptr;
    return printer ? qobject_cast<report::TBkStandardPreview*>(printer->PreviewWindow()) : nullptr;
}

report::TBkPrinter* printerOf() {
    return run().rep ? run().rep->ReportPrinter() : nullptr;
}

// Times the whole run by hand, from before Preview() until the printer has finished and the report
// is available again. The loop keeps handling events meanwhile, as a program's own event loop
// would.
void BM_FirstPageDuringBackgroundRun(benchmark::State& state) {
    for (auto _ : state) {
        buildReport();
        Run& r = run();
        QElapsedTimer clock;
        clock.start();
        r.rep->Preview();
        report::TBkPrinter* printer = printerOf();
        if (!printer) {
            state.SkipWithError("no printer object");
            return;
        }
        // Stays -1 in the counter if the loop never sees a page drawn.
        double firstPage = -1;
        // In milliseconds: ten minutes, after which a stuck run is given up.
        QDeadlineTimer deadline(600000);
        while (!(printer->Status() == report::TBkPrinterStatus::mpFinished && r.rep->Available())) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            // Looked at only between rounds of event handling, each asked to last about 5 ms, so
            // first_page_ms is that coarse.
            if (firstPage < 0 && r.preview->Image()->ImageOK())
                firstPage = double(clock.nsecsElapsed()) / 1e6;
            if (deadline.hasExpired()) {
                state.SkipWithError("the run did not end");
                return;
            }
        }
        const double runEnd = double(clock.nsecsElapsed()) / 1e6;
        // The library takes seconds, while runEnd is in milliseconds.
        state.SetIterationTime(runEnd / 1000);
        state.counters["first_page_ms"] = firstPage;
        state.counters["run_ms"] = runEnd;
        state.counters["pages"] = printer->PageCount();
    }
}

// Needs two pages at least: with a single one the step below would select the same page each time
// and no turn would be measured.
void BM_PageTurnAt100(benchmark::State& state) {
    report::TBkPrinter* printer = printerOf();
    if (!printer || printer->PageCount() < 2) {
        state.SkipWithError("no finished run");
        return;
    }
    report::TBkPreview& preview = *run().preview;
    preview.SetZoom(100);
    // Made after the zoom is set, so that it fits the size the image has at that zoom.
    QImage target(preview.Image()->size(), QImage::Format_RGB32);
    int page = 1;
    for (auto _ : state) {
        // Starts at 2 and wraps: with 1000 pages, 999 gives 1000 and 1000 gives 1.
        page = page % printer->PageCount() + 1;
        preview.SetPageNumber(page);
        // Paints at once into target, so the drawing falls inside the timed iteration rather than
        // in a later paint event.
        preview.Image()->render(&target);
    }
    state.counters["pages"] = printer->PageCount();
}

// The page is fetched once before the loop, so neither the page store nor the control is in this
// time. The target takes the control's present size, which is that of zoom 100 when the page-turn
// case ran before.
void BM_PlayPageFloor(benchmark::State& state) {
    report::TBkPrinter* printer = printerOf();
    if (!printer) {
        state.SkipWithError("no finished run");
        return;
    }
    const std::unique_ptr<classlib::TMetafile> page = printer->GetPage(500);
    const QSize size = run().preview->Image()->size();
    QImage target(size, QImage::Format_RGB32);
    for (auto _ : state) {
        classlib::TPainterCanvas canvas(&target,
                                        classlib::TDeviceCaps::screen(size.width(), size.height()));
        page->Draw(canvas, classlib::TRect(0, 0, size.width(), size.height()));
    }
}

void BM_WindowFirstPageDuringBackgroundRun(benchmark::State& state) {
    for (auto _ : state) {
        Run& r = windowRun();
        buildReport(r);
        r.rep->SetPreviewWidth(1000);
        r.rep->SetPreviewHeight(760);
        r.rep->SetPrevInitialZoom(report::bkZoom100);
        // Takes the place of the ControlPreview factory, so it must come before Preview(), which
        // opens the window through it.
        report::RegisterPreviewClass(
            [] { return std::make_unique<report::TBkStandardPreviewInterface>(); });
        QElapsedTimer clock;
        clock.start();
        r.rep->Preview();
        report::TBkStandardPreview* window = windowOf();
        report::TBkPrinter* printer = r.rep->ReportPrinter();
        if (!window || !printer) {
            state.SkipWithError("no preview window");
            return;
        }
        double firstPage = -1;
        QDeadlineTimer deadline(600000);
        while (!(printer->Status() == report::TBkPrinterStatus::mpFinished && r.rep->Available())) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (firstPage < 0 && window->BkPreview->Image()->ImageOK())
                firstPage = double(clock.nsecsElapsed()) / 1e6;
            if (deadline.hasExpired()) {
                state.SkipWithError("the run did not end");
                return;
            }
        }
        // One more round for events still waiting at the end of the run; its time counts in
        // run_ms.
        QApplication::processEvents();
        const double runEnd = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(runEnd / 1000);
        state.counters["first_page_ms"] = firstPage;
        state.counters["run_ms"] = runEnd;
        state.counters["pages"] = printer->PageCount();
    }
}

// Works on the window the case before left open. Rendering the window itself, not just its preview
// control, brings the thumbnails into the time; thumb_rows reports how many rows of them there
// are.
void BM_WindowPageTurnAt100(benchmark::State& state) {
    report::TBkStandardPreview* window = windowOf();
    if (!window || !window->Printer() || window->Printer()->PageCount() < 2) {
        state.SkipWithError("no finished run in a window");
        return;
    }
    window->Zoom100Click();
    QImage target(window->size(), QImage::Format_RGB32);
    const int pages = window->Printer()->PageCount();
    int page = 1;
    for (auto _ : state) {
        page = page % pages + 1;
        window->SelectPage(page);
        window->render(&target);
    }
    state.counters["pages"] = pages;
    state.counters["thumb_rows"] = window->ThumbRows();
}

} // namespace

// The order of these registrations is the order of running, and the cases that turn pages rely on
// it. One iteration only, as each builds and runs a whole report.
BENCHMARK(BM_FirstPageDuringBackgroundRun)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageTurnAt100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayPageFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFirstPageDuringBackgroundRun)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowPageTurnAt100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The platform must be settled before QApplication is constructed.
    bench_support::UseOffscreenScreen();
    QApplication app(argc, argv);
    bench_support::StartReportEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The preview lets the printer object go before the report frees it.
    if (run().preview)
        run().preview->SetBkPrinter(nullptr);
    // The two Run objects are statics and outlive app, which is local to main(); a widget left in
    // them would be destroyed after the application object.
    run().preview.reset();
    run().form.reset();
    // The window is reached through the report, so it is closed before the form that holds the
    // report is freed.
    if (report::TBkStandardPreview* window = windowOf())
        window->close();
    QApplication::processEvents();
    windowRun().form.reset();
    report::RegisterPreviewClass(nullptr);
    classlib::SetPrinterDevices(std::nullopt);
    return 0;
}
