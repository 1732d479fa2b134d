// Reports composed into one document: they continue on each other's pages, a member can start
// on a new page, the last one runs with the mark 999 and gets its own Tag back, a cancelled
// member stops the run, and a run without reports does nothing but report that it finished.
#include "classlib/printing/fake_printer.h"
#include "report/core/bands.h"
#include "report/core/composite_report.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"
#include "report/core/units.h"

#include <gtest/gtest.h>

namespace composite_report_test {

using namespace report;

class CompositeReport : public ::testing::Test {
protected:
    void SetUp() override {
        SetBkMeasurementSystem(false);
        report::testing::RegisterStandInClasses();
        classlib::TPrinterList list;
        list.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
        list.DefaultIndex = 0;
        classlib::SetPrinterDevices(list);
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("Form1");
        table = report::testing::MakeKeyTable(form.get(), 3);
    }
    void TearDown() override {
        form.reset();
        classlib::SetPrinterDevices(std::nullopt);
        SetBkMeasurementSystem(std::nullopt);
    }

    // A report printing a title "<name>" and one detail line per record.
    TBriskRep* addReport(const char* name, long double detailMM = 10) {
        auto* rep = new TBriskRep(form.get());
        rep->SetName(name);
        rep->SetParent(form.get());
        rep->SetDataSet(table);
        TBkBand* title = rep->CreateBand(rbTitle);
        title->GetBandSize()->SetHeight(10);
        auto* t = new report::testing::TBkStandInText(form.get());
        t->SetParent(title);
        t->SetCaption(name);
        TBkBand* detail = rep->CreateBand(rbDetail);
        detail->GetBandSize()->SetHeight(detailMM);
        return rep;
    }

    std::vector<std::vector<std::string>> pages(TBkPrinter* printer) {
        std::vector<std::vector<std::string>> out;
        for (int p = 1; printer && p <= printer->PageCount(); ++p) {
            std::vector<std::string> texts;
            for (const std::u16string& t : classlib::TFakePrinter::PageTexts(*printer->GetPage(p)))
                texts.push_back(QString::fromStdU16String(t).toStdString());
            out.push_back(texts);
        }
        return out;
    }

    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    classlib::TClientDataSet* table = nullptr;
};

TEST_F(CompositeReport, ReportsShareOnePageStoreAndCanStartANewPage) {
    TBriskRep* first = addReport("First");
    TBriskRep* second = addReport("Second");
    TBriskRep* third = addReport("Third");
    third->SetTag(7);
    TBkCompositeReport composite(form.get());
    std::vector<int> tags;
    std::vector<QObject*> finished;
    composite.OnAddReportsHandler = [&](TBkCompositeReport* c) {
        c->Reports() = {first, second, third};
    };
    composite.OnStartReportHandler = [&](TBkCompositeReport*, TCustomBriskRep* r, int) {
        tags.push_back(r->Tag());
    };
    composite.OnFinishedHandler = [&](QObject* o) { finished.push_back(o); };

    composite.Prepare();
    auto p = pages(composite.ReportPrinter());
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(tags, (std::vector<int>{0, 0, 999}));
    EXPECT_EQ(third->Tag(), 7);
    EXPECT_EQ(finished, (std::vector<QObject*>{first, second, third, &composite}));

    second->SetStartNewPageInComposite(true);
    composite.Prepare();
    p = pages(composite.ReportPrinter());
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], (std::vector<std::string>{"First"}));
    EXPECT_EQ(p[1], (std::vector<std::string>{"Second", "Third"}));
}

TEST_F(CompositeReport, ACancelledMemberStopsTheRun) {
    TBriskRep* first = addReport("First");
    TBriskRep* second = addReport("Second");
    for (TBkControl* c : first->Controls())
        if (auto* band = dynamic_cast<TBkCustomBand*>(c); band && band->BandType() == rbDetail)
            band->OnBeforePrint = [first](TBkCustomBand*, bool&) { first->Cancel(); };
    TBkCompositeReport composite(form.get());
    int started = 0;
    composite.OnAddReportsHandler = [&](TBkCompositeReport* c) { c->Reports() = {first, second}; };
    composite.OnStartReportHandler = [&](TBkCompositeReport*, TCustomBriskRep*, int) { ++started; };
    composite.Prepare();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(composite.ReportPrinter(), nullptr);
}

TEST_F(CompositeReport, NoReportsMeansOnlyTheFinishedEvent) {
    TBkCompositeReport composite(form.get());
    std::vector<QObject*> finished;
    composite.OnFinishedHandler = [&](QObject* o) { finished.push_back(o); };
    composite.Prepare();
    EXPECT_EQ(finished, (std::vector<QObject*>{&composite}));
    EXPECT_EQ(pages(composite.ReportPrinter()).size(), 0u);
}

} // namespace composite_report_test
