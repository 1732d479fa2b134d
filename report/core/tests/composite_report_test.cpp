// Reports composed into one document: they continue on each other's pages, a member can start
// on a new page, the last one runs with the mark 999 and gets its own Tag back, a cancelled
// member stops the run, and a run without reports does nothing but report that it finished.
// The preview shows all members as one run and its closing frees the pages; the printer setup
// stores its choices in the composite's settings, which every member then prints with.
#include "classlib/printing/fake_printer.h"
#include "platform/window_message.h"
#include "report/core/bands.h"
#include "report/core/composite_report.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"
#include "report/core/testing/standin_services.h"
#include "report/core/units.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace composite_report_test {

using namespace report;

// Gives each test a form with a key table of three records and a fake printer as the single,
// default device. Every report made by addReport reads that same table, so its detail band prints
// three times.
class CompositeReport : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed measurement system keeps the band heights, and with them the page breaks,
        // independent of the machine. TearDown hands the choice back with an empty value.
        SetBkMeasurementSystem(false);
        report::testing::RegisterStandInClasses();
        classlib::TPrinterList list;
        fakePrinter = std::make_shared<classlib::TFakePrinter>();
        list.Devices.push_back(fakePrinter);
        list.DefaultIndex = 0;
        classlib::SetPrinterDevices(list);
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("Form1");
        table = report::testing::MakeKeyTable(form.get(), 3);
    }
    void TearDown() override {
        // The form goes first, so the reports and controls created with it as owner are destroyed
        // while the fake printer is still registered.
        form.reset();
        classlib::SetPrinterDevices(std::nullopt);
        SetBkMeasurementSystem(std::nullopt);
    }

    // A report printing a title "<name>" and one detail line per record.
    TBriskRep* addReport(const char* name, long double detailMM = 10) {
        // Created with the form as owner and never deleted by the tests; the pointer stays usable
        // until TearDown.
        auto* rep = new TBriskRep(form.get());
        rep->SetName(name);
        rep->SetParent(form.get());
        rep->SetDataSet(table);
        TBkBand* title = rep->CreateBand(rbTitle);
        // With the default detail height a report takes 10 + 3 * 10 = 40 mm, so several fit on one
        // page. The preview tests pass 100 mm to force page breaks.
        title->GetBandSize()->SetHeight(10);
        auto* t = new report::testing::TBkStandInText(form.get());
        t->SetParent(title);
        t->SetCaption(name);
        TBkBand* detail = rep->CreateBand(rbDetail);
        detail->GetBandSize()->SetHeight(detailMM);
        return rep;
    }

    // Lists the texts found on each page, in page order. Page numbers start at 1, and a null
    // printer gives an empty list, so callers can pass ReportPrinter() after the pages have been
    // freed.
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

    classlib::TFakePrinter* fake() { return fakePrinter.get(); }

    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    classlib::TClientDataSet* table = nullptr;
    std::shared_ptr<classlib::TFakePrinter> fakePrinter;
};

TEST_F(CompositeReport, ReportsShareOnePageStoreAndCanStartANewPage) {
    TBriskRep* first = addReport("First");
    TBriskRep* second = addReport("Second");
    TBriskRep* third = addReport("Third");
    // A value other than 0 and 999, so that the later check can tell a restored Tag from one that
    // was cleared or left at the end mark.
    third->SetTag(7);
    TBkCompositeReport composite(form.get());
    std::vector<int> tags;
    std::vector<QObject*> finished;
    composite.OnAddReportsHandler = [&](TBkCompositeReport* c) {
        c->Reports() = {first, second, third};
    };
    composite.OnStartReportHandler = [&](TBkCompositeReport*, TCustomBriskRep* r, int) {
        // Read while the run is going on, because the mark 999 is gone once Prepare has returned.
        tags.push_back(r->Tag());
    };
    composite.OnFinishedHandler = [&](QObject* o) { finished.push_back(o); };

    composite.Prepare();
    auto p = pages(composite.ReportPrinter());
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(tags, (std::vector<int>{0, 0, 999}));
    EXPECT_EQ(third->Tag(), 7);
    // Each member reports its own end before the composite reports the end of the whole, which is
    // why handlers elsewhere compare the object they receive with the composite.
    EXPECT_EQ(finished, (std::vector<QObject*>{first, second, third, &composite}));

    // The flag acts on the start of the member that carries it. Second moves to page 2, and Third,
    // without the flag, continues there below it.
    second->SetStartNewPageInComposite(true);
    composite.Prepare();
    p = pages(composite.ReportPrinter());
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], (std::vector<std::string>{"First"}));
    EXPECT_EQ(p[1], (std::vector<std::string>{"Second", "Third"}));
}

// The first half cancels during Prepare, the second during an export. The cancel comes from the
// detail band's OnBeforePrint, so it hits a member that has already begun to print.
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
    // Second never starts, and the pages First had already made are not kept.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(composite.ReportPrinter(), nullptr);

    // Exported, the document is dropped, whether the member cancelled is the first or the last,
    // and whether the report or (as the export's progress window does) the shared printer object
    // is cancelled.
    for (TBriskRep* cancelling : {first, second})
        for (const bool printerOnly : {false, true}) {
            // Both members get a new handler in every pass, which also replaces the unconditional
            // cancel set at the top of the test. The handler captures by value, because r and
            // cancelling are loop variables that are gone when the export runs.
            for (TBriskRep* r : {first, second})
                for (TBkControl* c : r->Controls())
                    if (auto* band = dynamic_cast<TBkCustomBand*>(c);
                        band && band->BandType() == rbDetail)
                        band->OnBeforePrint = [=](TBkCustomBand*, bool&) {
                            // The other member prints normally. When Second is the one cancelling,
                            // First has therefore already completed its part of the document.
                            if (r != cancelling)
                                return;
                            if (printerOnly)
                                r->ReportPrinter()->Cancel();
                            else
                                r->Cancel();
                        };
            // A new filter for each of the four combinations, so that the recorded calls belong to
            // one export.
            report::testing::TRecordingFilter filter;
            composite.ExportToFilter(&filter);
            SCOPED_TRACE(cancelling->Name() + (printerOnly ? " printer" : " report"));
            // The export has to end in Abandon without any Finish, even where the first member ran
            // to its end: a finished member must not close the shared document.
            EXPECT_EQ(filter.Calls.back(), "Abandon");
            EXPECT_EQ(std::count(filter.Calls.begin(), filter.Calls.end(), "Finish"), 0);
            EXPECT_TRUE(filter.Abandoned());
        }
}

TEST_F(CompositeReport, NoReportsMeansOnlyTheFinishedEvent) {
    TBkCompositeReport composite(form.get());
    std::vector<QObject*> finished;
    composite.OnFinishedHandler = [&](QObject* o) { finished.push_back(o); };
    composite.Prepare();
    EXPECT_EQ(finished, (std::vector<QObject*>{&composite}));
    // The helper accepts a null printer, so this holds whether the composite has no printer object
    // or one without pages.
    EXPECT_EQ(pages(composite.ReportPrinter()).size(), 0u);
}

class CompositePreview : public CompositeReport {
protected:
    void SetUp() override {
        CompositeReport::SetUp();
        report::testing::InstallStandInServices();
        // Starts the test with an empty call record, since the tests compare the complete list.
        report::testing::ClearServiceCalls();
    }
    void TearDown() override {
        // Services are removed in the reverse order of SetUp, while the form and its reports still
        // exist.
        report::testing::RemoveStandInServices();
        CompositeReport::TearDown();
    }
};

using Calls = std::vector<std::string>;

TEST_F(CompositePreview, ShowsTheMembersAsOneRunAndFreesThePagesWhenClosed) {
    // Two records of 100 mm a page: the second report goes on where the first stopped.
    TBriskRep* first = addReport("First", 100);
    TBriskRep* second = addReport("Second", 100);
    TBkCompositeReport composite(form.get());
    composite.SetReportTitle("Document");
    composite.OnAddReportsHandler = [&](TBkCompositeReport* c) { c->Reports() = {first, second}; };
    std::vector<int> startCounts;
    composite.OnStartReportHandler = [&](TBkCompositeReport*, TCustomBriskRep* r, int) {
        // Taken at the start of each member, when the count shows how many pages the members
        // before it have produced.
        startCounts.push_back(r->PageCount());
    };
    std::vector<std::vector<std::string>> shownPages;
    // The report the window reads its settings from lives as long as the preview.
    classlib::TComponent* shownFor = nullptr;
    std::string shownTitle;
    std::string title;
    composite.OnFinishedHandler = [&](QObject* o) {
        // The event also arrives for each member; the complete document exists when it arrives for
        // the composite.
        if (o != &composite)
            return;
        shownPages = pages(composite.ReportPrinter());
        if (TCustomBriskRep* shownBy = composite.ReportPrinter()->ParentReport()) {
            shownFor = shownBy->CompositeReport();
            shownTitle = shownBy->ReportTitle();
        }
        title = composite.ReportPrinter()->Title;
    };
    composite.Preview();

    // Both calls are already recorded at this point, so the window was opened and closed within
    // Preview.
    EXPECT_EQ(report::testing::ServiceCalls(), (Calls{"Preview.Show", "Window.Close"}));
    // Page 1 holds the title First and two records. Page 2 holds First's third record, the title
    // Second and one record, and page 3 the last two records. The detail bands have no text, so
    // page 3 exists but shows none.
    ASSERT_EQ(shownPages.size(), 3u);
    EXPECT_EQ(shownPages[0], (std::vector<std::string>{"First"}));
    EXPECT_EQ(shownPages[1], (std::vector<std::string>{"Second"}));
    ASSERT_EQ(startCounts.size(), 2u);
    EXPECT_EQ(startCounts[0], 0);
    EXPECT_EQ(startCounts[1], 2); // the second report numbers its pages on from the first
    ASSERT_EQ(report::testing::StandInPreviews().size(), 1u);
    // The last page count announced to the preview has to cover the whole document and not just
    // the final member's share.
    EXPECT_EQ(report::testing::StandInPreviews().front()->PagesAvailable().back(), 3);
    EXPECT_EQ(shownFor, &composite);
    EXPECT_EQ(shownTitle, "Document");
    EXPECT_EQ(title, "Document");
    // Closing the window freed the pages; the members keep their own printer objects.
    EXPECT_EQ(composite.ReportPrinter(), nullptr);
    EXPECT_EQ(first->ReportPrinter(), nullptr);
    EXPECT_FALSE(composite.Generating());
}

// The window is closed from inside a band's print event, so the request arrives while First is
// still generating. It has to cancel that member, keep Second from starting and still leave the
// composite idle and without pages.
TEST_F(CompositePreview, ClosingDuringTheRunCancelsTheRunningMember) {
    TBriskRep* first = addReport("First", 100);
    TBriskRep* second = addReport("Second");
    report::testing::StandInAnswers().ModelessPreviewCloses = false;
    for (TBkControl* c : first->Controls())
        if (auto* band = dynamic_cast<TBkCustomBand*>(c); band && band->BandType() == rbDetail)
            band->OnBeforePrint = [&](TBkCustomBand*, bool&) {
                // Waiting for the record with ID 2 makes sure that the member is in the middle of
                // its data and the preview already exists, since front() needs one.
                if (table->FieldByName("ID")->AsInteger() == 2)
                    report::testing::StandInPreviews().front()->ClosePreview();
            };
    TBkCompositeReport composite(form.get());
    int started = 0;
    composite.OnAddReportsHandler = [&](TBkCompositeReport* c) { c->Reports() = {first, second}; };
    composite.OnStartReportHandler = [&](TBkCompositeReport*, TCustomBriskRep*, int) { ++started; };
    composite.Preview();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(first->Cancelled());
    EXPECT_EQ(composite.ReportPrinter(), nullptr);
    EXPECT_FALSE(composite.Generating());
}

// The composite still reports that it finished, so a caller waiting for that event is not left
// hanging when the list stays empty.
TEST_F(CompositePreview, WithoutReportsNothingIsShown) {
    TBkCompositeReport composite(form.get());
    std::vector<QObject*> finished;
    composite.OnFinishedHandler = [&](QObject* o) { finished.push_back(o); };
    composite.Preview();
    EXPECT_TRUE(report::testing::ServiceCalls().empty());
    EXPECT_EQ(finished, (std::vector<QObject*>{&composite}));
    EXPECT_EQ(composite.ReportPrinter(), nullptr);
}

// Drives the composite by window messages alone. SendMessage returns after the message has been
// handled, so the effect of each request can be checked on the next line.
TEST_F(CompositePreview, TheSinkPassesTheRequestsOn) {
    TBriskRep* first = addReport("First");
    TBkCompositeReport composite(form.get());
    composite.OnAddReportsHandler = [&](TBkCompositeReport* c) { c->Reports() = {first}; };
    ASSERT_NE(composite.Sink(), nullptr);
    composite.Prepare();
    ASSERT_NE(composite.ReportPrinter(), nullptr);
    // A close request after the run frees the pages.
    platform::SendMessage(composite.Sink(), TCM_BkPreviewClose);
    EXPECT_EQ(composite.ReportPrinter(), nullptr);
    // A print request prints every member.
    platform::SendMessage(composite.Sink(), TCM_BkPrint);
    ASSERT_EQ(fake()->Documents().size(), 1u);
    // Printing by request opens neither a print dialog nor a preview.
    EXPECT_EQ(report::testing::ServiceCalls(), Calls());
    platform::SendMessage(composite.Sink(), TCM_BkPreview);
    EXPECT_EQ(report::testing::ServiceCalls(), (Calls{"Preview.Show", "Window.Close"}));
    // The sink goes with the composite; one freed first leaves the composite without one.
    delete composite.Sink();
    EXPECT_EQ(composite.Sink(), nullptr);
}

TEST_F(CompositePreview, PrinterSetupStoresTheChoicesAndTheMembersPrintWithThem) {
    TBriskRep* first = addReport("First", 100);
    TBriskRep* second = addReport("Second", 100);
    TBkCompositeReport composite(form.get());
    composite.OnAddReportsHandler = [&](TBkCompositeReport* c) { c->Reports() = {first, second}; };
    TBkPrintDialogValues& a = report::testing::StandInAnswers().Answer;
    a.PrinterIndex = 0;
    a.Copies = 2;
    a.OutputBin = 256 + 4; // the manual bin
    a.DuplexCode = 2;
    a.PrintRange = TBkPrintRange::PageNums;
    a.FromPage = 2;
    a.ToPage = 2;
    composite.PrinterSetup();
    // PrinterSetup leaves its outcome in Tag: 0 after an accepted dialog, 1 after the cancelled
    // one further down.
    EXPECT_EQ(composite.Tag(), 0);
    const TBriskRepPrinterSettings& s = *composite.PrinterSettings();
    EXPECT_EQ(s.Copies(), 2);
    EXPECT_EQ(s.PrinterIndex(), 0);
    // The one bin code 256 + 4 = 260 has to be readable both as the raw number and as the named
    // bin Manual.
    EXPECT_EQ(s.CustomBinCode(), 260);
    EXPECT_EQ(s.OutputBin(), TBkBin::Manual);
    EXPECT_EQ(s.ExtendedDuplex(), 2);
    EXPECT_EQ(s.FirstPage(), 2);
    EXPECT_EQ(s.LastPage(), 2);
    // The chosen printer is also kept in a global, outside the composite's settings.
    EXPECT_EQ(CompositePrinterIndex, 0);

    // Page 2 of the whole document, twice: the second report's title.
    composite.Print();
    ASSERT_EQ(fake()->Documents().size(), 1u);
    const classlib::TFakePrinter::Document& doc = fake()->Documents()[0];
    // The two copies are left to the device through its mode, so the document itself carries page
    // 2 once and not twice. That page also holds First's last record, but its only text is the
    // title Second.
    EXPECT_EQ(doc.Mode.dmCopies, 2);
    ASSERT_EQ(doc.Pages.size(), 1u);
    EXPECT_EQ(classlib::TFakePrinter::PageTexts(doc.Pages[0]),
              std::vector<std::u16string>{u"Second"});

    // With finished pages the dialog offers them; a cancel keeps the settings.
    composite.Prepare();
    // Drops the calls of the first dialog, so that the comparison below covers the second one
    // alone.
    report::testing::ClearServiceCalls();
    report::testing::StandInAnswers().PrintDialogAccepts = false;
    composite.PrinterSetup();
    EXPECT_EQ(composite.Tag(), 1);
    // The offered range 1 to 3 comes from the three finished pages and not from the stored range
    // of page 2, while the two copies do come from the stored settings.
    EXPECT_EQ(report::testing::ServiceCalls(),
              (Calls{"PrintDialog.Create",
                     "PrintDialog.Execute printer -1 pages 1-3 from 1 to 3 copies 2 portrait",
                     "PrintDialog.Free"}));
    EXPECT_EQ(composite.PrinterSettings()->Copies(), 2);
}

} // namespace composite_report_test
