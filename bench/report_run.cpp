// A report run into the page store: 10,000 records in three group levels, a label, an expression
// and a data text on every band. The same report exported through the engine's PDF writer, and
// beside it the floor: the same texts drawn at the same places straight onto Qt's PDF writer.
// Reports pages and texts per second of each.
#include "classlib/emf/metafile.h"
#include "classlib/printing/fake_printer.h"
#include "report/controls/printables/controls_unit.h"
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/core/controllers.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"
#include "report/output/pdf_filter.h"

#include <QApplication>
#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 10000;

struct PageText {
    int page;
    int x, y; // device units of the page (96 per inch)
    std::u16string text;
};

template <class T> T* place(report::TBkControl* band, const std::string& name, long double left) {
    auto* c = new T(band->Owner());
    c->SetName(name);
    c->SetParent(band);
    c->Font().SetName("Arial");
    c->Font().SetSize(9);
    c->Size()->SetValues(4, left, 0.5L, 40);
    return c;
}

// A label, an expression and a data text on `band`.
void fill(report::TBkControl* band, const std::string& tag, classlib::TDataSet* data,
          const char* field) {
    place<report::TBkLabel>(band, tag + "Label", 5)->SetCaption(tag);
    place<report::TBkExpr>(band, tag + "Expr", 50)->SetExpression("ID * 2");
    auto* text = place<report::TBkDBText>(band, tag + "Text", 100);
    text->SetDataSet(data);
    text->SetDataField(field);
}

void installPrinter() {
    classlib::TPrinterList printers;
    printers.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
    printers.DefaultIndex = 0;
    classlib::SetPrinterDevices(printers);
}

struct Bench {
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    report::TBriskRep* rep = nullptr;

    Bench() {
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
        for (int i = 0; i < kRecords; ++i)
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
        // One run first, so that fonts and caches are warm for every measured run.
        installPrinter();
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

BENCHMARK(BM_ReportRunPageStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportRunPdfExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportRunPdfFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
