// The report's output entry points and its run guard: what each asks of the services above the
// engine and in which order, busy reports, runs a handler stops or that fail, printer setup.
#include "report/core/tests/report_support.h"

#include "classlib/printing/printer_device.h"
#include "platform/dialogs.h"
#include "report/core/controllers.h"
#include "report/core/printer.h"

#include <QCoreApplication>
#include <algorithm>
#include <stdexcept>

namespace report_output_test {

using namespace report;
using namespace report::testing;
using report_support::AddBand;
using report_support::MakeReport;
using Calls = std::vector<std::string>;

class ReportOutput : public report_support::ReportTest {
protected:
    // Three records of 10 mm fit on one page, so tests that use the default can expect exactly one
    // page. The band's pointer isn't returned; tests that need its events fetch it with
    // GetBand(4).
    report_support::BuiltReport Simple(int records = 3) {
        auto r = MakeReport(records);
        AddBand(r.rep, rbDetail, 10, "D ", "ID");
        return r;
    }
};

// One report goes through the entry points in turn, and the recorded calls are cleared before each
// so that every list shows one entry point alone. The steps build on each other: the null printer
// object checked after Print and Preview is the state the next call starts from.
TEST_F(ReportOutput, EntryPointsCallTheServicesInOrder) {
    auto r = Simple();
    r.rep->Print();
    EXPECT_EQ(ServiceCalls(),
              (Calls{"ProgressForm.Create", "ProgressForm.Show", "ProgressForm.Free"}));
    ASSERT_EQ(fakePrinter->Documents().size(), 1u);
    EXPECT_EQ(fakePrinter->Documents()[0].Pages.size(), 1u);
    EXPECT_EQ(r.rep->ReportPrinter(), nullptr); // restored

    ClearServiceCalls();
    r.rep->Preview();
    EXPECT_EQ(ServiceCalls(), (Calls{"Preview.Show", "Window.Close"}));
    EXPECT_EQ(r.rep->ReportPrinter(), nullptr); // freed when the preview closed

    ClearServiceCalls();
    r.rep->PreviewModal();
    EXPECT_EQ(ServiceCalls(), (Calls{"Preview.ShowModal", "Window.Close"}));

    ClearServiceCalls();
    TRecordingFilter filter;
    r.rep->ExportToFilter(&filter);
    EXPECT_EQ(report_support::CallsWithoutShapes(),
              (Calls{"ProgressForm.Create", "ProgressForm.SetCaption Exporting Progress",
                     "ProgressForm.Show", "ProgressForm.Free"}));

    ClearServiceCalls();
    // This setting lasts for the rest of the test, which is why the XML preview below lists no
    // progress form calls.
    r.rep->SetShowProgress(false);
    r.rep->PreviewXML();
    EXPECT_EQ(
        report_support::CallsWithoutShapes(),
        (Calls{"XDocument.Create", "XDocument.ViewReport 500x500 at 1,1 zoom 100 thumbs search",
               "XDocument.Exported 1 pages"}));

    ClearServiceCalls();
    // The dialog is declined, so only its creation, the values offered and its release are
    // recorded. No run has left any pages, so the range offered is the open 0-9999.
    StandInAnswers().PrintDialogAccepts = false;
    r.rep->PrinterSetup();
    EXPECT_EQ(ServiceCalls(),
              (Calls{"PrintDialog.Create",
                     "PrintDialog.Execute printer -1 pages 0-9999 from 0 to 0 copies 1 portrait",
                     "PrintDialog.Free"}));
}

TEST_F(ReportOutput, BackgroundPreviewShowsTheWindowAndRunsOnTheThread) {
    auto r = Simple();
    r.rep->SetCreateInBGThread(true);
    r.rep->Preview();
    ASSERT_EQ(StandInPreviews().size(), 1u);
    TStandInPreview* preview = StandInPreviews().front();
    // Preview returns while the thread may still be at work, so the window's closing has to be
    // waited for before the calls and page messages are compared.
    EXPECT_TRUE(report_support::WaitFor([&] { return preview->Closed(); }));
    EXPECT_EQ(ServiceCalls(), (Calls{"Preview.Show", "Window.Close"}));
    EXPECT_EQ(preview->PagesAvailable(), (std::vector<int>{1}));
}

TEST_F(ReportOutput, ModalBackgroundPreviewAndBackgroundPrint) {
    auto r = Simple();
    r.rep->SetCreateInBGThread(true);
    r.rep->PreviewModal();
    EXPECT_EQ(ServiceCalls(), (Calls{"Preview.ShowModal", "Window.Close"}));
    EXPECT_EQ(r.rep->ReportPrinter(), nullptr);
    // The modal preview can return before the thread has wound down. The test waits for the thread
    // to go, so that the background print below starts on a free report.
    EXPECT_TRUE(report_support::WaitFor([&] { return r.rep->ReportThread() == nullptr; }));

    ClearServiceCalls();
    r.rep->PrintBackground();
    ASSERT_NE(r.rep->ReportThread(), nullptr);
    EXPECT_TRUE(report_support::WaitFor([&] { return r.rep->ReportThread() == nullptr; }));
    ASSERT_EQ(fakePrinter->Documents().size(), 1u);
    EXPECT_TRUE(fakePrinter->Documents()[0].Ended);
    EXPECT_EQ(classlib::TFakePrinter::PageTexts(fakePrinter->Documents()[0].Pages[0]),
              (std::vector<std::u16string>{u"D 1", u"D 2", u"D 3"}));
    // A print in the background shows no progress window, unlike the foreground Print, which
    // creates, shows and frees one.
    EXPECT_TRUE(ServiceCalls().empty());
}

TEST_F(ReportOutput, CompositeExportLeavesTheFilterAttached) {
    auto r = Simple();
    r.rep->SetShowProgress(false);
    TBkPrinter printer(r.rep);
    printer.BeginDoc();
    r.rep->SetTag(999); // the last member ends the page and the document of the filter
    TRecordingFilter filter;
    r.rep->ExportComposite(&filter, &printer);
    // With progress switched off the form is still created, captioned and freed; only its Show
    // call is missing.
    EXPECT_EQ(report_support::CallsWithoutShapes(),
              (Calls{"ProgressForm.Create", "ProgressForm.SetCaption Exporting Progress",
                     "ProgressForm.Free"}));
    // Unlike ExportToFilter, a composite export leaves the report in its exporting state with the
    // filter attached, even though the filter has already received Finish.
    EXPECT_TRUE(r.rep->Exporting());
    EXPECT_EQ(r.rep->ExportFilter(), &filter);
    EXPECT_TRUE(r.rep->PrintToCanvas());
    EXPECT_EQ(filter.Calls.back(), "Finish");
    EXPECT_EQ(printer.Status(), TBkPrinterStatus::mpBusy); // the composite ends its document
    EXPECT_EQ(printer.ProgressWindow(), nullptr);
    // The filter is a local declared after the report and is destroyed first. Detaching it keeps
    // the report from holding a pointer to a dead object.
    r.rep->SetExportFilter(nullptr);
}

// A run cancelled or failing part-way ends its export with Abandon, never Finish: the writer
// drops what it has, and the caller learns that nothing was written.
TEST_F(ReportOutput, ACancelledOrFailedExportIsAbandonedNotFinished) {
    enum class End { Whole, Cancelled, Failed };
    for (const End end : {End::Whole, End::Cancelled, End::Failed}) {
        SCOPED_TRACE(static_cast<int>(end));
        auto r = Simple(5);
        r.rep->Bands()->GetBand(4)->OnBeforePrint = [&](TBkCustomBand*, bool&) {
            // The first two records print normally, so the export has already received output when
            // the cancel or the exception comes.
            if (r.rep->GetRecordNumber() < 3)
                return;
            if (end == End::Cancelled)
                r.rep->Cancel();
            else if (end == End::Failed)
                throw std::runtime_error("the data went away");
        };
        TRecordingFilter filter;
        // The two broken endings differ for the caller: a failure comes out of ExportToFilter as
        // the handler's own exception, while a cancelled export returns normally and shows only in
        // the filter's state.
        if (end == End::Failed)
            EXPECT_THROW(r.rep->ExportToFilter(&filter), std::runtime_error);
        else
            r.rep->ExportToFilter(&filter);
        const bool whole = end == End::Whole;
        EXPECT_EQ(filter.Calls.back(), whole ? "Finish" : "Abandon");
        // Checking the last call alone would miss a Finish sent before Abandon, so the whole list
        // is counted.
        EXPECT_EQ(std::count(filter.Calls.begin(), filter.Calls.end(), "Finish"), whole ? 1 : 0);
        EXPECT_EQ(filter.Abandoned(), !whole);
        EXPECT_FALSE(filter.Active());
        // Whichever way the run ended, the report must be free for the next one.
        EXPECT_TRUE(r.rep->Available());
    }
}

TEST_F(ReportOutput, ABusyReportStartsNoSecondRun) {
    auto r = Simple();
    int attempts = 0;
    // The handler runs in the middle of Prepare and tries to start other runs from there. Each
    // attempt has to return without touching the run in progress, its printer object or its pages.
    r.rep->Bands()->GetBand(4)->OnBeforePrint = [&](TBkCustomBand*, bool&) {
        ++attempts;
        EXPECT_FALSE(r.rep->PrepareBkPrinter());
        r.rep->Print();
        r.rep->Preview();
        r.rep->CreateReport(false);
    };
    r.rep->Prepare();
    // Three records give three calls. A nested run that got through would have printed the band
    // again and raised the count.
    EXPECT_EQ(attempts, 3);
    EXPECT_TRUE(fakePrinter->Documents().empty());
    EXPECT_TRUE(StandInPreviews().empty());
    EXPECT_EQ(r.rep->ReportPrinter()->PageCount(), 1);
}

TEST_F(ReportOutput, HandlerThatDeclinesThePrintBeginsNoDocument) {
    auto r = Simple();
    bool afterPrepare = false;
    // This is the report's own event, asked once before the document begins, not a band's.
    // Declining leaves a printer object that exists but is still ready, with no pages, and the
    // report is free again.
    r.rep->OnBeforePrintHandler = [](TCustomBriskRep*, bool& print) { print = false; };
    r.form->DetailPrints = 0;
    r.rep->Prepare();
    (void)afterPrepare;
    EXPECT_TRUE(r.rep->Available());
    ASSERT_NE(r.rep->ReportPrinter(), nullptr);
    EXPECT_EQ(r.rep->ReportPrinter()->Status(), TBkPrinterStatus::mpReady);
    EXPECT_EQ(r.rep->ReportPrinter()->PageCount(), 0);
}

TEST_F(ReportOutput, FailedRunReleasesTheReportAndEndsItsDocument) {
    auto r = Simple(5);
    // Records 1 and 2 are already on the page when the exception leaves the run, so the cleanup is
    // tested with a document under way.
    r.rep->Bands()->GetBand(4)->OnBeforePrint = [&](TBkCustomBand*, bool&) {
        if (r.table->FieldByName("ID")->AsInteger() == 3)
            throw std::runtime_error("record 3 is bad");
    };
    EXPECT_THROW(r.rep->Prepare(), std::runtime_error);
    EXPECT_TRUE(r.rep->Available());
    // Visibility, units and the state of the functions must be back at their resting values
    // although the run was left by an exception. The document is ended too and does not stay busy.
    EXPECT_TRUE(r.rep->Visible());
    EXPECT_EQ(r.rep->GetUnits(), TBkUnit::MM);
    EXPECT_FALSE(r.rep->Functions()->Prepared());
    EXPECT_EQ(r.rep->ReportPrinter()->Status(), TBkPrinterStatus::mpFinished);
    // The report runs again.
    r.rep->Bands()->GetBand(4)->OnBeforePrint = nullptr;
    // A second run on the same report shows that nothing of the failed one is left over: all five
    // records fit on a single page.
    r.rep->Prepare();
    EXPECT_EQ(r.rep->ReportPrinter()->PageCount(), 1);
    // A preview swallows the failure, closes its window and frees its printer object.
    r.rep->Bands()->GetBand(4)->OnBeforePrint = [&](TBkCustomBand*, bool&) {
        throw std::runtime_error("again");
    };
    ClearServiceCalls();
    EXPECT_NO_THROW(r.rep->Preview());
    EXPECT_EQ(r.rep->ReportPrinter(), nullptr);
    EXPECT_EQ(ServiceCalls(), (Calls{"Preview.Show", "Window.Close"}));
}

TEST_F(ReportOutput, PreviewClosedDuringTheRunCancelsItAndFreesThePrinter) {
    auto r = Simple(50);
    StandInAnswers().ModelessPreviewCloses = false;
    r.rep->Bands()->GetBand(4)->OnBeforePrint = [&](TBkCustomBand*, bool&) {
        if (r.table->FieldByName("ID")->AsInteger() == 10)
            StandInPreviews().front()->ClosePreview();
    };
    r.rep->Preview();
    EXPECT_TRUE(r.rep->Cancelled());
    EXPECT_EQ(r.rep->ReportPrinter(), nullptr);
    EXPECT_TRUE(r.rep->Available());
}

// Left and right together take 230 mm of a 210 mm wide page, which leaves no printable width. Both
// are reset, not just the larger one, and the top margin keeps its 20 mm because height is judged
// apart from width.
TEST_F(ReportOutput, MarginsWiderThanThePageBecomeZero) {
    auto r = Simple();
    r.rep->Page()->SetLeftMargin(150);
    r.rep->Page()->SetRightMargin(80);
    r.rep->Page()->SetTopMargin(20);
    r.rep->Prepare();
    EXPECT_EQ(r.rep->Page()->LeftMargin(), 0);
    EXPECT_EQ(r.rep->Page()->RightMargin(), 0);
    EXPECT_EQ(r.rep->Page()->TopMargin(), 20);
}

TEST_F(ReportOutput, PrinterSetupTakesTheDialogsChoice) {
    auto r = Simple();
    r.rep->PrinterSettings()->SetCopies(2);
    StandInAnswers().PrintDialogAccepts = false;
    r.rep->PrinterSetup();
    // The tag reports how the dialog ended: 1 after a refusal, which leaves copies and orientation
    // untouched, and 0 after an acceptance.
    EXPECT_EQ(r.rep->Tag(), 1);
    EXPECT_EQ(r.rep->PrinterSettings()->Copies(), 2);
    EXPECT_EQ(r.rep->Page()->Orientation(), report::TPrinterOrientation::poPortrait);

    StandInAnswers().PrintDialogAccepts = true;
    // A reference, so later changes to it, such as the switch back to all pages, reach the next
    // dialog without being assigned again.
    TBkPrintDialogValues& a = StandInAnswers().Answer;
    a.Copies = 3;
    a.PrinterIndex = 0;
    a.Orientation = report::TPrinterOrientation::poLandscape;
    a.OutputBin = 256 + 4; // a driver's own code above 256: the manual bin
    a.PrintRange = TBkPrintRange::PageNums;
    a.FromPage = 2;
    a.ToPage = 5;
    a.PaperSize = 9;
    a.DuplexCode = 2;
    // Preparing first gives the report a finished page count, so the dialog now offers pages 1-1
    // in place of the open range.
    r.rep->Prepare();
    ClearServiceCalls();
    r.rep->PrinterSetup();
    // Index 1 is the Execute call, between the dialog's creation and its release.
    EXPECT_EQ(ServiceCalls()[1],
              "PrintDialog.Execute printer -1 pages 1-1 from 1 to 1 copies 2 portrait");
    EXPECT_EQ(r.rep->Tag(), 0);
    EXPECT_EQ(r.rep->PrinterSettings()->Copies(), 3);
    EXPECT_EQ(r.rep->PrinterSettings()->PrinterIndex(), 0);
    EXPECT_EQ(r.rep->PrinterSettings()->FirstPage(), 2);
    EXPECT_EQ(r.rep->PrinterSettings()->LastPage(), 5);
    // The report keeps its orientation: the setup's is for the next print (below).
    EXPECT_EQ(r.rep->Page()->Orientation(), report::TPrinterOrientation::poPortrait);
    // The dialog's settings hold both forms of the bin: the general value Manual and the driver's
    // exact code, 256 + 4 = 260.
    const TBriskRepPrinterSettings* d = r.rep->DialogPrinterSettings();
    EXPECT_EQ(d->OutputBin(), TBkBin::Manual);
    EXPECT_EQ(d->CustomBinCode(), 260);
    EXPECT_EQ(d->CustomPaperCode(), 9);
    EXPECT_EQ(d->ExtendedDuplex(), 2);
    EXPECT_EQ(d->FirstPage(), 2);
    EXPECT_EQ(CompositePrinterIndex, -999);
    // All pages again.
    a.PrintRange = TBkPrintRange::All;
    // Choosing all pages must clear the range 2 to 5 left by the previous dialog. Zero for both
    // ends stands for no limit.
    r.rep->PrinterSetup();
    EXPECT_EQ(r.rep->PrinterSettings()->FirstPage(), 0);
    EXPECT_EQ(r.rep->PrinterSettings()->LastPage(), 0);
}

// The orientation chosen in the printer setup lays out the print it was opened for; the
// previews and prints after it are the report's own orientation again.
TEST_F(ReportOutput, TheSetupsOrientationIsForTheNextPrintOnly) {
    auto r = Simple();
    StandInAnswers().PrintDialogAccepts = true;
    StandInAnswers().Answer.Orientation = report::TPrinterOrientation::poLandscape;
    r.rep->PrinterSetup();
    r.rep->Print();
    // A prepare between the two prints shows that the first print used up the landscape choice:
    // this page is already portrait again, and so is the second document.
    r.rep->Prepare();
    const int previewWidth = r.rep->ReportPrinter()->GetPage(1)->Width();
    r.rep->Print();
    const auto& documents = fakePrinter->Documents();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0].Mode.dmOrientation, classlib::DMORIENT_LANDSCAPE);
    EXPECT_EQ(documents[1].Mode.dmOrientation, classlib::DMORIENT_PORTRAIT);
    EXPECT_EQ(r.rep->Page()->Orientation(), report::TPrinterOrientation::poPortrait);
    // The second print put the prepared printer object back, so it can still convert the width.
    // 2100 is the portrait width in tenths of a millimetre; a landscape page would be 2970 wide.
    EXPECT_EQ(previewWidth, r.rep->ReportPrinter()->XSize(2100)); // a portrait page
}

// Cancelling the choice of the file a PDF printer writes is not an error: nothing is printed
// and nothing is said.
TEST_F(ReportOutput, CancellingThePdfFilesDialogPrintsNothingAndSaysNothing) {
    auto pdf = std::make_shared<classlib::TPdfFilePrinter>();
    // The PDF printer is the only device in the list and index 0 selects it, so Print has to ask
    // for a file name.
    classlib::SetPrinterDevices(classlib::TPrinterList{{pdf}, 0, {}});
    auto r = Simple();
    std::vector<platform::DialogRequest::Kind> asked;
    platform::setDialogHandler([&](const platform::DialogRequest& q) {
        asked.push_back(q.kind);
        return platform::DialogAnswer{}; // cancelled
    });
    EXPECT_NO_THROW(r.rep->Print());
    // The handler captures a local list by reference and must be removed before the test ends.
    platform::setDialogHandler(nullptr);
    // Exactly one request, the file dialog, may appear. A second entry would mean that the cancel
    // was reported to the user as an error.
    EXPECT_EQ(asked,
              std::vector<platform::DialogRequest::Kind>{platform::DialogRequest::Kind::SaveFile});
}

TEST_F(ReportOutput, PrintingFromPageThreeDrawsTheFirstTwoIntoNothing) {
    auto r = MakeReport(5);
    AddBand(r.rep, rbDetail, 200, "D ", "ID");
    // Two details of 200 mm don't fit on one page, so each record has its own. Every record is
    // still run through, which keeps the numbering right: the document's first page is D 3 and its
    // third is D 5.
    r.rep->PrinterSettings()->SetFirstPage(3);
    r.rep->Print();
    ASSERT_EQ(fakePrinter->Documents().size(), 1u);
    const auto& pages = fakePrinter->Documents()[0].Pages;
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(classlib::TFakePrinter::PageTexts(pages[0]), (std::vector<std::u16string>{u"D 3"}));
    EXPECT_EQ(classlib::TFakePrinter::PageTexts(pages[2]), (std::vector<std::u16string>{u"D 5"}));
}

TEST_F(ReportOutput, MessagesToTheReportWindow) {
    auto r = Simple();
    r.rep->Prepare();
    TBkPrinter* printer = r.rep->ReportPrinter();
    // Page 1 becomes the design view's picture.
    r.rep->Perform(TCM_BkPageAvailable, 1);
    EXPECT_NE(r.rep->DesignPreviewPage(), nullptr);
    // Another printer object's preview closing frees nothing of this report.
    TBkPrinter other(nullptr);
    // The message carries the address of the printer object whose preview closed. The report
    // compares it with its own, so only the second message, with the matching address, frees
    // anything.
    r.rep->Perform(TCM_BkPreviewClose, 0, reinterpret_cast<intptr_t>(&other));
    EXPECT_EQ(r.rep->ReportPrinter(), printer);
    r.rep->Perform(TCM_BkPreviewClose, 0, reinterpret_cast<intptr_t>(printer));
    EXPECT_EQ(r.rep->ReportPrinter(), nullptr);
    r.rep->Perform(TCM_BkPrint);
    EXPECT_EQ(fakePrinter->Documents().size(), 1u);
}

TEST_F(ReportOutput, LinkedBandsMakeRoomForBoth) {
    // The linked band's own height counts, in tenths of a millimetre, once.
    auto r = MakeReport(1);
    TBkBand* detail = AddBand(r.rep, rbDetail, 10, "D");
    TBkBand* summary = AddBand(r.rep, rbSummary, 25, "S");
    r.rep->SetUnits(TBkUnit::Native);
    detail->SetLinkBand(summary);
    EXPECT_EQ(detail->StretchHeight(false), 100);
    // The detail's 10 mm and the linked summary's 25 mm give 100 + 250 = 350. Without the argument
    // only the band's own 100 counts.
    EXPECT_EQ(detail->StretchHeight(true), 350);
    summary->SetLinkBand(r.rep->CreateBand(rbPageFooter));
    // The report was switched to native units above, so 50 here means 5 mm. Links are followed
    // along the chain: 100 + 250 + 50 = 400.
    summary->LinkBand()->GetBandSize()->SetHeight(50);
    EXPECT_EQ(detail->StretchHeight(true), 400);
}

namespace {
// Notes, at each new page of an export, how many records the printer object's page recording
// holds.
class TRecordingSizeFilter : public TRecordingFilter {
public:
    explicit TRecordingSizeFilter(TCustomBriskRep* rep) : rep_(rep) {}
    std::vector<size_t> Sizes;
    // The size is read before the base class handles the call, at the moment one page gives way to
    // the next. A report without a printer object adds no entry.
    void NewPage() override {
        if (TBkPrinter* printer = rep_->ReportPrinter())
            Sizes.push_back(printer->PageRecordCount());
        TRecordingFilter::NewPage();
    }

private:
    // Not owned; the report must outlive the filter.
    TCustomBriskRep* rep_;
};
} // namespace

TEST_F(ReportOutput, AnExportHoldsTheRecordingOfOnePageOnly) {
    // 200 records of 10 mm: many pages. Each page's drawing is let go when the next begins,
    // so the recording is as large at the last page as at the second.
    auto r = Simple(200);
    r.rep->SetShowProgress(false);
    TRecordingSizeFilter filter(r.rep);
    r.rep->ExportToFilter(&filter);
    // At 27 details of 10 mm per page, 200 records make eight pages, enough for a recording that
    // kept old pages to grow visibly.
    ASSERT_GE(filter.Sizes.size(), 5u);
    // Full pages draw the same amount, so the count may differ only by a few records. If earlier
    // pages were kept, the last size would be several times the one at index 2.
    EXPECT_LE(filter.Sizes.back(), filter.Sizes[2] + 8)
        << "second page " << filter.Sizes[2] << ", last " << filter.Sizes.back();
    EXPECT_EQ(filter.PageTexts.size(), filter.Sizes.size());
}

} // namespace report_output_test
