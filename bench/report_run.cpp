// A report run into the page store: 10,000 records in three group levels, a label, an expression
// and a data text on every band. The same report exported through the engine's PDF writer, and
// beside it the floor: the same texts drawn at the same places straight onto Qt's PDF writer.
// Reports pages and texts per second of each.
//
// Then the same report over enough records for 10,000 pages, each leg in a child process of its
// own so that one leg's peak cannot hide another's: the run into the page store with the preview
// window attached, the export to a PDF file, and the floor of Qt's PDF writer putting the same
// texts on as many pages into a file. Each reports the peak resident memory of its process
// (VmHWM; the goal is 200 MB at most for the first two), the peak before the run (the records
// and the report alone) and its time. The export is run again over twice the records (20,000
// pages): what it adds above the peak before the run stays under 20 MB at both lengths.
//
// Last, a report of 1,000,000 rows (one detail band of three texts: a number, a name and a
// telephone number) exported to XLS and to CSV, each in a process of its own: the time of each
// (the goal: XLS at most 1.5 times CSV) and what each adds above the peak before the run (the
// records and the report); the spreadsheet holds every row at any length.
#include "bench/report_bench.h"
#include "classlib/emf/metafile.h"
#include "classlib/printing/fake_printer.h"
#include "report/controls/printables/controls_unit.h"
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/core/controllers.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/report_services.h"
#include "report/core/testing/standin_printables.h"
#include "report/output/csv_filter.h"
#include "report/output/pdf_filter.h"
#include "report/output/standard_preview.h"
#include "report/output/xls_filter.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 10000;
// 45 records a page: 10,000 pages.
constexpr int kRecordsFor10kPages = 450200;
constexpr int kPagesGoal = 10000;
constexpr double kMemoryGoalMB = 200;

struct PageText {
    int page;
    int x, y; // device units of the page (96 per inch)
    std::u16string text;
};

using bench_support::Place;

// A label, an expression and a data text on `band`.
void fill(report::TBkControl* band, const std::string& tag, classlib::TDataSet* data,
          const char* field) {
    Place<report::TBkLabel>(band, tag + "Label", 5)->SetCaption(tag);
    Place<report::TBkExpr>(band, tag + "Expr", 50)->SetExpression("ID * 2");
    auto* text = Place<report::TBkDBText>(band, tag + "Text", 100);
    text->SetDataSet(data);
    text->SetDataField(field);
}

void installPrinter() {
    bench_support::InstallFakePrinter();
}

struct Bench {
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    report::TBriskRep* rep = nullptr;

    explicit Bench(int records = kRecords, bool warm = true) {
        report::RegisterBkControlClasses();
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("Form1");
        // ID 1..n, A changes every 1000 records, B every 100, C every 10.
        auto* table = new classlib::TClientDataSet(form.get());
        table->SetName("Table1");
        table->CreateField("ID", classlib::TFieldType::ftInteger);
        table->CreateField("A", classlib::TFieldType::ftString, 10);
        table->CreateField("B", classlib::TFieldType::ftString, 10);
        table->CreateField("C", classlib::TFieldType::ftString, 10);
        table->Open();
        for (int i = 0; i < records; ++i)
            table->AppendRecord({i + 1, QString("A%1").arg(i / 1000), QString("B%1").arg(i / 100),
                                 QString("C%1").arg(i / 10)});
        rep = new report::TBriskRep(form.get());
        rep->SetName("BriskRep1");
        rep->SetParent(form.get());
        rep->SetDataSet(table);
        const char* keys[] = {"A", "B", "C"};
        for (const char* key : keys) {
            auto* group = new report::TBkGroup(form.get());
            group->SetName(std::string("Group") + key);
            group->SetParent(rep);
            group->GetBandSize()->SetHeight(5);
            group->SetExpression(key);
            fill(group, std::string("Head") + key, table, key);
            report::TBkBand* footer = rep->CreateBand(report::rbGroupFooter);
            footer->SetName(std::string("Foot") + key);
            footer->GetBandSize()->SetHeight(5);
            group->SetFooterBand(footer);
            fill(footer, std::string("Foot") + key, table, key);
        }
        report::TBkBand* detail = rep->CreateBand(report::rbDetail);
        detail->SetName("Detail");
        detail->GetBandSize()->SetHeight(5);
        fill(detail, "Detail", table, "ID");
        installPrinter();
        // One run first, so that fonts and caches are warm for every measured run.
        if (warm)
            rep->Prepare();
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

// The texts of one run, with their places, read back from the page store.
const std::vector<PageText>& runTexts() {
    static const std::vector<PageText> texts = [] {
        std::vector<PageText> out;
        bench().rep->Prepare();
        report::TBkPrinter* printer = bench().rep->ReportPrinter();
        for (int p = 1; p <= printer->PageCount(); ++p) {
            std::unique_ptr<classlib::TMetafile> page = printer->GetPage(p);
            classlib::EnumEnhMetaFile(page->bytes(), [&](const classlib::EmfRecord& r) {
                if (auto t = classlib::emfRecordText(r)) {
                    int32_t x = 0, y = 0;
                    std::memcpy(&x, r.bytes.data() + 36, 4);
                    std::memcpy(&y, r.bytes.data() + 40, 4);
                    out.push_back({p, x, y, *t});
                }
                return true;
            });
        }
        return out;
    }();
    return texts;
}

void BM_ReportRunPageStore(benchmark::State& s) {
    installPrinter();
    Bench& b = bench();
    int pages = 0;
    for (auto _ : s) {
        b.rep->Prepare();
        pages += b.rep->ReportPrinter()->PageCount();
    }
    s.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    s.counters["pages/run"] = static_cast<double>(pages) / static_cast<double>(s.iterations());
}

void BM_ReportRunPdfFloor(benchmark::State& s) {
    installPrinter();
    const std::vector<PageText>& texts = runTexts();
    const int pageCount = texts.empty() ? 0 : texts.back().page;
    std::vector<QString> strings;
    strings.reserve(texts.size());
    for (const PageText& t : texts)
        strings.push_back(QString::fromStdU16String(t.text));
    int pages = 0;
    for (auto _ : s) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(96);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        QFont font("Arial");
        font.setPointSize(9);
        painter.setFont(font);
        int page = 1;
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i].page != page) {
                writer.newPage();
                page = texts[i].page;
            }
            painter.drawText(texts[i].x, texts[i].y, strings[i]);
        }
        painter.end();
        pages += pageCount;
        benchmark::DoNotOptimize(buffer.data().size());
    }
    s.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    s.counters["texts/run"] = static_cast<double>(texts.size());
}

// The whole run exported to a PDF document (held in memory, as the floor's is).
void BM_ReportRunPdfExport(benchmark::State& s) {
    installPrinter();
    Bench& b = bench();
    int pages = 0;
    for (auto _ : s) {
        report::TBkPDFDocumentFilter writer("");
        b.rep->ExportToFilter(&writer);
        pages += writer.PageCount();
        benchmark::DoNotOptimize(writer.Document().size());
    }
    s.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}

// The 10,000 records exported to CSV and to XLS: CSV page by page, XLS streamed into one long
// page of text cells; the goal is the XLS export in at most 1.5 times the CSV export's time.
constexpr double kXlsOverCsvGoal = 1.5;

double exportSeconds(report::TBkExportFilter& filter) {
    QElapsedTimer clock;
    clock.start();
    bench().rep->ExportToFilter(&filter);
    return double(clock.nsecsElapsed()) / 1e9;
}

void BM_ReportRunXlsAgainstCsv(benchmark::State& s) {
    installPrinter();
    bench().rep->SetShowProgress(false);
    QTemporaryDir dir;
    double csv = 0, xls = 0;
    for (auto _ : s) {
        report::TBkCommaSeparatedFilter csvFilter(dir.filePath("report.csv").toStdString());
        const double c = exportSeconds(csvFilter);
        report::TBkXLSFilter xlsFilter(dir.filePath("report.xls").toStdString());
        const double x = exportSeconds(xlsFilter);
        csv += c;
        xls += x;
        s.SetIterationTime(x);
    }
    const double n = double(s.iterations());
    s.counters["csv_s"] = csv / n;
    s.counters["xls_s"] = xls / n;
    s.counters["xls_over_csv"] = csv > 0 ? xls / csv : 0;
    s.counters["within_goal"] = csv > 0 && xls / csv <= kXlsOverCsvGoal ? 1 : 0;
    s.counters["xls_kB"] = double(QFile(dir.filePath("report.xls")).size()) / 1024;
}

// ---- 10,000 pages, one leg per process ------------------------------------------------------

// The process's peak resident set so far, in kB (0 when it cannot be read).
long peakResidentKB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

struct LegResult {
    int pages = 0;
    double seconds = 0;
    long baseKB = 0; // peak after building the records and the report
    long peakKB = 0;
    long long bytes = 0;
};

// The run into the page store with the preview window attached: the report runs on its thread
// while the window takes each page as it comes.
LegResult previewLeg(Bench& b) {
    LegResult r;
    report::RegisterPreviewClass(
        [] { return std::make_unique<report::TBkStandardPreviewInterface>(); });
    b.rep->SetCreateInBGThread(true);
    b.rep->SetPreviewInitialState(report::TWindowState::wsNormal);
    r.baseKB = peakResidentKB();
    QElapsedTimer clock;
    clock.start();
    b.rep->Preview();
    report::TBkPrinter* printer = b.rep->ReportPrinter();
    QDeadlineTimer deadline(1800000);
    while (printer &&
           !(printer->Status() == report::TBkPrinterStatus::mpFinished && b.rep->Available())) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (deadline.hasExpired())
            return r;
    }
    QApplication::processEvents();
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.peakKB = peakResidentKB();
    if (printer) {
        r.pages = printer->PageCount();
        r.bytes = printer->Pages().Stream() ? printer->Pages().Stream()->Size() : 0;
        if (auto* window = qobject_cast<QWidget*>(printer->PreviewWindow()))
            window->close();
    }
    QApplication::processEvents();
    report::RegisterPreviewClass(nullptr);
    return r;
}

LegResult pdfLeg(Bench& b, const QString& file) {
    LegResult r;
    r.baseKB = peakResidentKB();
    QElapsedTimer clock;
    clock.start();
    {
        report::TBkPDFDocumentFilter writer(file.toStdString());
        b.rep->ExportToFilter(&writer);
        r.pages = writer.PageCount();
    }
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.peakKB = peakResidentKB();
    r.bytes = QFile(file).size();
    return r;
}

// Qt's PDF writer putting the texts of the 10,000-record run, page by page over and over, on as
// many pages as the engine's export made.
LegResult pdfFloorLeg(const QString& file, int pageCount) {
    LegResult r;
    const std::vector<PageText>& texts = runTexts();
    std::vector<QString> strings;
    strings.reserve(texts.size());
    for (const PageText& t : texts)
        strings.push_back(QString::fromStdU16String(t.text));
    r.baseKB = peakResidentKB();
    QElapsedTimer clock;
    clock.start();
    {
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(96);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        QFont font("Arial");
        font.setPointSize(9);
        painter.setFont(font);
        // Where each page's texts begin in the run's list.
        std::vector<size_t> starts;
        for (size_t i = 0; i < texts.size(); ++i)
            if (i == 0 || texts[i].page != texts[i - 1].page)
                starts.push_back(i);
        starts.push_back(texts.size());
        const size_t runPages = starts.size() - 1;
        int page = 0;
        for (; page < pageCount && runPages > 0; ++page) {
            if (page > 0)
                writer.newPage();
            const size_t p = static_cast<size_t>(page) % runPages;
            for (size_t i = starts[p]; i < starts[p + 1]; ++i)
                painter.drawText(texts[i].x, texts[i].y, strings[i]);
        }
        painter.end();
        r.pages = page;
    }
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.peakKB = peakResidentKB();
    r.bytes = QFile(file).size();
    return r;
}

// A report of one detail band over `records` rows, as long exports are: a number, a name and a
// telephone number a row.
struct RowsBench {
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    report::TBriskRep* rep = nullptr;

    explicit RowsBench(int records) {
        report::RegisterBkControlClasses();
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("Form1");
        auto* table = new classlib::TClientDataSet(form.get());
        table->SetName("Rows");
        table->CreateField("ID", classlib::TFieldType::ftInteger);
        table->CreateField("Name", classlib::TFieldType::ftString, 20);
        table->CreateField("Phone", classlib::TFieldType::ftString, 20);
        table->Open();
        for (int i = 0; i < records; ++i)
            table->AppendRecord({i + 1, QString("Zone %1").arg(i % 97),
                                 QString("+41 44 555 %1").arg(i % 10000, 4, 10, QChar('0'))});
        rep = new report::TBriskRep(form.get());
        rep->SetName("RowsRep");
        rep->SetParent(form.get());
        rep->SetDataSet(table);
        rep->SetShowProgress(false);
        report::TBkBand* detail = rep->CreateBand(report::rbDetail);
        detail->SetName("Detail");
        detail->GetBandSize()->SetHeight(5);
        const char* fields[] = {"ID", "Name", "Phone"};
        for (int c = 0; c < 3; ++c) {
            auto* text = Place<report::TBkDBText>(detail, std::string(fields[c]) + "Text",
                                                  5 + 50 * c);
            text->SetDataSet(table);
            text->SetDataField(fields[c]);
        }
        installPrinter();
    }
};

LegResult rowsLeg(int records, bool xls, const QString& file) {
    RowsBench b(records);
    LegResult r;
    r.baseKB = peakResidentKB();
    QElapsedTimer clock;
    clock.start();
    if (xls) {
        report::TBkXLSFilter filter(file.toStdString());
        b.rep->ExportToFilter(&filter);
    } else {
        report::TBkCommaSeparatedFilter filter(file.toStdString());
        b.rep->ExportToFilter(&filter);
    }
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.peakKB = peakResidentKB();
    r.bytes = QFile(file).size();
    r.pages = records; // the rows written
    return r;
}

// The child's part: runs one leg and prints its figures on one line.
int runLeg(const std::string& leg, int pageCount, int records) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    LegResult r;
    if (leg == "floor") {
        installPrinter();
        r = pdfFloorLeg(pdf, pageCount);
    } else if (leg == "xls" || leg == "csv") {
        r = rowsLeg(records, leg == "xls", dir.filePath(QString::fromStdString("rows." + leg)));
    } else {
        Bench b(records, false);
        if (leg == "preview")
            r = previewLeg(b);
        else if (leg == "pdf")
            r = pdfLeg(b, pdf);
        else
            return 2;
    }
    std::printf("leg %s pages %d seconds %.3f base_kb %ld peak_kb %ld bytes %lld\n", leg.c_str(),
                r.pages, r.seconds, r.baseKB, r.peakKB, r.bytes);
    std::fflush(stdout);
    return r.pages > 0 ? 0 : 1;
}

// The parent's part: one leg in a fresh process of this program.
bool childLeg(const std::string& leg, int pageCount, int records, LegResult& r,
              std::string& error) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromStdString("--memory-leg=" + leg),
                 QStringLiteral("--memory-pages=%1").arg(pageCount),
                 QStringLiteral("--memory-records=%1").arg(records)});
    if (!child.waitForFinished(1800000) || child.exitCode() != 0) {
        child.kill();
        error = "the " + leg + " leg failed";
        return false;
    }
    const std::string out = child.readAllStandardOutput().toStdString();
    char name[32] = {};
    if (std::sscanf(out.c_str(), "leg %31s pages %d seconds %lf base_kb %ld peak_kb %ld bytes %lld",
                    name, &r.pages, &r.seconds, &r.baseKB, &r.peakKB, &r.bytes) != 6) {
        error = "the " + leg + " leg said: " + out;
        return false;
    }
    return true;
}

int& exportedPages() {
    static int pages = kPagesGoal;
    return pages;
}

// What the export may add to the records and the report it runs over, whatever its length.
constexpr double kExportGrowthGoalMB = 20;

void memoryLeg(benchmark::State& s, const std::string& leg, bool withGoal,
               int records = kRecordsFor10kPages) {
    for (auto _ : s) {
        LegResult r;
        std::string error;
        if (!childLeg(leg, exportedPages(), records, r, error)) {
            s.SkipWithError(error.c_str());
            return;
        }
        if (leg == "pdf" && records == kRecordsFor10kPages)
            exportedPages() = r.pages;
        s.SetIterationTime(r.seconds);
        s.counters["pages"] = r.pages;
        s.counters["peak_MB"] = double(r.peakKB) / 1024;
        s.counters["before_run_MB"] = double(r.baseKB) / 1024;
        s.counters["file_MB"] = double(r.bytes) / (1024 * 1024);
        s.counters["pages/s"] = r.seconds > 0 ? r.pages / r.seconds : 0;
        if (withGoal)
            s.counters["within_goal"] = double(r.peakKB) / 1024 <= kMemoryGoalMB ? 1 : 0;
        if (leg == "pdf") {
            const double above = double(r.peakKB - r.baseKB) / 1024;
            s.counters["above_before_run_MB"] = above;
            s.counters["within_growth_goal"] = above < kExportGrowthGoalMB ? 1 : 0;
        }
    }
}

void BM_Report10kPagesPreviewMemory(benchmark::State& s) {
    memoryLeg(s, "preview", true);
}
void BM_Report10kPagesPdfMemory(benchmark::State& s) {
    memoryLeg(s, "pdf", true);
}
void BM_Report20kPagesPdfMemory(benchmark::State& s) {
    memoryLeg(s, "pdf", false, 2 * kRecordsFor10kPages);
}
void BM_Report10kPagesPdfFloor(benchmark::State& s) {
    memoryLeg(s, "floor", false);
}

// 1,000,000 rows into a spreadsheet and into CSV, each in a process of its own.
constexpr int kMillionRows = 1000000;
constexpr double kRowsXlsOverCsvGoal = 1.5;

LegResult& csvRows() {
    static LegResult r;
    return r;
}

void rowsMemoryLeg(benchmark::State& s, const std::string& leg) {
    for (auto _ : s) {
        LegResult r;
        std::string error;
        if (!childLeg(leg, 0, kMillionRows, r, error)) {
            s.SkipWithError(error.c_str());
            return;
        }
        if (leg == "csv")
            csvRows() = r;
        s.SetIterationTime(r.seconds);
        s.counters["rows"] = r.pages;
        s.counters["seconds"] = r.seconds;
        s.counters["peak_MB"] = double(r.peakKB) / 1024;
        s.counters["before_run_MB"] = double(r.baseKB) / 1024;
        s.counters["above_before_run_MB"] = double(r.peakKB - r.baseKB) / 1024;
        s.counters["file_MB"] = double(r.bytes) / (1024 * 1024);
        if (leg == "xls" && csvRows().seconds > 0) {
            const double ratio = r.seconds / csvRows().seconds;
            s.counters["xls_over_csv"] = ratio;
            s.counters["within_goal"] = ratio <= kRowsXlsOverCsvGoal ? 1 : 0;
        }
    }
}

void BM_Report1MRowsCsv(benchmark::State& s) {
    rowsMemoryLeg(s, "csv");
}
void BM_Report1MRowsXls(benchmark::State& s) {
    rowsMemoryLeg(s, "xls");
}

BENCHMARK(BM_ReportRunPageStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportRunPdfExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportRunPdfFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportRunXlsAgainstCsv)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report10kPagesPreviewMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Report10kPagesPdfMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Report20kPagesPdfMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Report10kPagesPdfFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Report1MRowsCsv)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Report1MRowsXls)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    std::string leg;
    int legPages = kPagesGoal;
    int legRecords = kRecordsFor10kPages;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--memory-leg=", 13) == 0)
            leg = argv[i] + 13;
        else if (std::strncmp(argv[i], "--memory-pages=", 15) == 0)
            legPages = std::atoi(argv[i] + 15);
        else if (std::strncmp(argv[i], "--memory-records=", 17) == 0)
            legRecords = std::atoi(argv[i] + 17);
    }
    if (!leg.empty())
        return runLeg(leg, legPages, legRecords);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
