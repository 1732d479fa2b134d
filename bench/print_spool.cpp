// Print of the HX2 report to a print server of the benchmark's own (a cupsd with a queue that
// holds its jobs), from the click to the job in the server's list, beside lp handing the same
// PDF over; and the parts of a Print: the question about its printer, the report made again for
// the printer and the hand-over. Then the same through a relay that holds each answer of the
// server back 0.1 s, as a link to an office's server does, with fifteen printers on it: Print on
// the default printer and on one chosen, beside lp; the first Report of a run (the printers not
// known yet) and a Report once a printer was chosen, each from the command to its preview.
#include "bench/report_bench.h"
#include "classlib/printing/print_server.h"
#include "classlib/printing/printer.h"
#include "classlib/printing/testing/private_print_server.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/output_services.h"
#include "report/output/standard_preview.h"
#include "reports/report_forms.h"
#include "reports/tests/fake_editor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <iostream>
#include <memory>

namespace {

using Server = classlib::testing::PrivatePrintServer;

struct World {
    std::unique_ptr<Server> server;
    std::unique_ptr<reports_testing::FakeEditor> editor;
    QString document; // a PDF a Print handed over, for lp
    QString skipped;
};

World& world() {
    static World w;
    return w;
}

report::TBriskRep* hx2() {
    return reports::HX13_rep ? reports::HX13_rep->BriskRep1() : nullptr;
}

// A fresh server whose queues hold their jobs, `byDefault` its default, the program asking it
// (through a relay of `delayMs` when given) and knowing none of its printers yet.
bool startServer(const QStringList& queues, const QString& byDefault, int delayMs) {
    World& w = world();
    w.server.reset();
    w.server = std::make_unique<Server>();
    if (const QString why = w.server->Start(); !why.isEmpty()) {
        w.skipped = "no private print server: " + why;
        return false;
    }
    for (const QString& q : queues) {
        if (const QString why = w.server->AddQueue(q); !why.isEmpty()) {
            w.skipped = why;
            return false;
        }
        classlib::testing::RunTool(QStandardPaths::findExecutable("cupsdisable", {"/usr/sbin"}),
                                   {"-h", w.server->Socket(), q});
    }
    w.server->MakeDefault(byDefault);
    if (delayMs > 0)
        if (const QString why = w.server->StartRelay(delayMs); !why.isEmpty()) {
            w.skipped = why;
            return false;
        }
    // Nothing known of the printers: as at the program's start.
    classlib::SetPrinterDevices(std::nullopt);
    return true;
}

void choose(const QString& printer) {
    report::TBriskRep* rep = hx2();
    rep->PrinterSettings()->SetPrinterName(printer.toStdString());
}

// Prints `state`'s iterations with the Print command of the preview, as it reaches the report;
// each must make a job.
void printEach(benchmark::State& state) {
    const qsizetype held = world().server->HeldJobs().size();
    try {
        for (auto _ : state)
            hx2()->Print();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (world().server->HeldJobs().size() - held != qsizetype(state.iterations()))
        state.SkipWithError("a Print made no job");
}

// The Report command until its preview shows every page; the preview is closed then.
double reportToPreview() {
    QElapsedTimer clock;
    double took = 0;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        report::TBriskRep* rep = dynamic_cast<report::TBriskRep*>(
            reports::HX13_rep ? reports::HX13_rep->FindComponent("BriskRep1") : nullptr);
        report::TBkPrinter* printer = rep ? rep->ReportPrinter() : nullptr;
        if (!printer || !printer->PagesComplete() || !printer->PreviewWindow())
            return;
        poll.stop();
        took = clock.nsecsElapsed() / 1e9;
        QMetaObject::invokeMethod(printer->PreviewWindow(), "close", Qt::QueuedConnection);
    });
    poll.start();
    clock.start();
    try {
        reports::PrintReport(world().editor->window.get());
    } catch (const std::exception&) {
    }
    return took;
}

// lp of the PDF to `queue`, as a person types it.
void lp(const QString& queue) {
    int code = 0;
    const QString said = classlib::testing::RunTool(QStandardPaths::findExecutable("lp"),
                                                    {"-d", queue, world().document}, &code);
    if (code != 0)
        throw std::runtime_error("lp failed: " + said.toStdString());
}

void setUpLocal();
void setUpSlowLink();

// The server of the case's phase, set up by its first case.
bool usable(benchmark::State& state, bool slowLink = false) {
    static int phase = 0; // 1 local, 2 the slow link
    if (phase != (slowLink ? 2 : 1)) {
        phase = slowLink ? 2 : 1;
        world().skipped.clear();
        try {
            slowLink ? setUpSlowLink() : setUpLocal();
        } catch (const std::exception& e) {
            world().skipped = QString::fromStdString(e.what());
        }
    }
    if (!world().skipped.isEmpty()) {
        state.SkipWithError(world().skipped.toStdString().c_str());
        return false;
    }
    return true;
}

// One Print on the server's default: the printers known, and the document it handed over for
// lp (none, and the case skipped, when it reached no spool).
void printForLp() {
    choose(QString());
    hx2()->Print();
    const QStringList spooled = QDir(world().server->path("spool")).entryList({"d*"});
    if (spooled.isEmpty()) {
        world().skipped = "the first Print reached no spool";
        return;
    }
    world().document = world().server->path("spool/" + spooled.front());
}

// ---- a server on this machine

void setUpLocal() {
    if (!startServer({"KxSpool"}, "KxSpool", 0))
        return;
    printForLp();
}

void BM_PrintToSpool(benchmark::State& state) {
    if (!usable(state))
        return;
    printEach(state);
}

void BM_LpToSpool(benchmark::State& state) {
    if (!usable(state))
        return;
    try {
        for (auto _ : state)
            lp("KxSpool");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The parts of a Print: the question about its printer, and the hand-over of the document.
void BM_PrintAsksItsPrinter(benchmark::State& state) {
    if (!usable(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(classlib::AskPrinter("KxSpool"));
}

void BM_PrintHandsTheDocumentOver(benchmark::State& state) {
    if (!usable(state))
        return;
    QFile f(world().document);
    f.open(QIODevice::ReadOnly);
    const QByteArray document = f.readAll();
    for (auto _ : state)
        classlib::SubmitToPrintServer("KxSpool", document, "HX2", {{"copies", "1"}});
}

// ---- through a slow link, fifteen printers

void setUpSlowLink() {
    QStringList queues;
    for (int i = 0; i < 15; ++i)
        queues << QString("KxOffice%1").arg(i, 2, 10, QChar('0'));
    const QString document = world().document;
    if (!startServer(queues, "KxOffice07", 100))
        return;
    // lp's document: the one a Print handed over.
    if (document.isEmpty() || !QFile::exists(document))
        printForLp();
}

void BM_SlowLinkFirstReport(benchmark::State& state) {
    if (!usable(state, true))
        return;
    for (auto _ : state) {
        classlib::SetPrinterDevices(std::nullopt);
        choose(QString());
        state.SetIterationTime(reportToPreview());
    }
}

void BM_SlowLinkPrintOnTheDefault(benchmark::State& state) {
    if (!usable(state, true))
        return;
    choose(QString());
    printEach(state);
}

void BM_SlowLinkReportOnceAPrinterWasChosen(benchmark::State& state) {
    if (!usable(state, true))
        return;
    choose("KxOffice03");
    for (auto _ : state)
        state.SetIterationTime(reportToPreview());
}

void BM_SlowLinkPrintOnThePrinterChosen(benchmark::State& state) {
    if (!usable(state, true))
        return;
    choose("KxOffice03");
    printEach(state);
}

void BM_SlowLinkLp(benchmark::State& state) {
    if (!usable(state, true))
        return;
    try {
        for (auto _ : state)
            lp("KxOffice03");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    bench_support::UseOffscreenScreen();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    reports::RegisterReportForms();
    report::RegisterBkOutputServices();
    world().editor = std::make_unique<reports_testing::FakeEditor>();
    reports::CreateReportHX2(true);
    reports::FillReportHX2(world().editor->window.get());

    // Iterations counted out: every job stays in the server's list.
    using Case = std::pair<const char*, void (*)(benchmark::State&)>;
    for (const auto& [name, fn] :
         {Case{"BM_PrintToSpool", BM_PrintToSpool}, Case{"BM_LpToSpool", BM_LpToSpool},
          Case{"BM_PrintAsksItsPrinter", BM_PrintAsksItsPrinter},
          Case{"BM_PrintHandsTheDocumentOver", BM_PrintHandsTheDocumentOver}})
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    // The slow link: each case a few times, the link's time being what it measures.
    for (const auto& [name, fn] :
         {Case{"BM_SlowLinkFirstReport", BM_SlowLinkFirstReport},
          Case{"BM_SlowLinkPrintOnTheDefault", BM_SlowLinkPrintOnTheDefault},
          Case{"BM_SlowLinkReportOnceAPrinterWasChosen", BM_SlowLinkReportOnceAPrinterWasChosen},
          Case{"BM_SlowLinkPrintOnThePrinterChosen", BM_SlowLinkPrintOnThePrinterChosen},
          Case{"BM_SlowLinkLp", BM_SlowLinkLp}}) {
        auto* b =
            benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(5);
        if (QByteArray(name).contains("Report"))
            b->UseManualTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world().server.reset();
    world().editor.reset();
    return 0;
}
