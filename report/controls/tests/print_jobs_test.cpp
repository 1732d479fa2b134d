// Print jobs drawn by a descendant into a preview or onto the printer, and saved page files
// previewed, searched and printed through the page-file handler.
#include "report/controls/tests/controls_support.h"

#include "classlib/printing/printer.h"
#include "platform/testing/test_support.h"
#include "report/controls/builders/print_jobs.h"
#include "report/controls/printables/metafile_search.h"
#include "report/core/report_services.h"

#include <QTemporaryDir>
#include <QTimer>

namespace print_jobs_test {

using namespace report;
using namespace controls_support;

// Draws one page per text.
void DrawPages(TBkPrinter* printer, const std::vector<std::string>& texts) {
    // Pages are drawn between BeginDoc and EndDoc, with NewPage before each text, so the text at
    // index k lands on page k + 1. An empty list opens and closes a document without asking for a
    // page.
    printer->BeginDoc();
    for (const std::string& text : texts) {
        printer->NewPage();
        printer->Canvas()->TextOut(100, 100, text);
    }
    printer->EndDoc();
}

// A preview that shows until the test closes it, remembering what it was given.
struct Seen {
    TBkPrinter* printer = nullptr;
    int shows = 0;
};
// Shared by the whole test program because the preview object is made inside the registered
// factory, where a test has no handle on it. SetUp clears it before each test.
Seen seen;

class RecordingPreview : public TBkPreviewInterface {
public:
    QObject* Show(TBkPrinter* printer) override {
        seen.printer = printer;
        ++seen.shows;
        // The flag stays set until the timer in CloseLater clears it; Show itself returns at once
        // and has no window object to hand back.
        printer->SetShowingPreview(true);
        return nullptr;
    }
};

// The user closes the preview once the pages are there; what it showed is kept.
void CloseLater(TBkPrinter* printer, int& pages, bool& found) {
    // A zero-delay timer fires only once an event loop runs, so it can be queued before the
    // preview opens and acts while the preview waits. The printer and both result variables are
    // held by address and must outlive the timer.
    QTimer::singleShot(0, [printer, &pages, &found] {
        pages = printer->PageCount();
        // Page 2 is asked for only when it exists. The search ignores case, so SECOND matches both
        // "second page" and "second one".
        if (pages >= 2)
            found = StrInMetafile("SECOND", *printer->GetPage(2), false);
        printer->SetShowingPreview(false);
    });
}

class TwoPageJob : public TBkPrintJob {
public:
    int pages = 0;
    bool found = false;
    bool hadReport = false;

protected:
    void CreateOutput(TBkPrinter* printer) override {
        // Noted while output is being drawn, since the report has to be there at that moment.
        hadReport = Report() != nullptr;
        DrawPages(printer, {"first page", "second page"});
        // The same drawing serves preview and print. Only the metafile destination has a preview
        // to close, so a print run queues no timer and leaves pages and found as they were.
        if (printer->Destination() == TBkPrinterDestination::bkdMetafile)
            CloseLater(printer, pages, found);
    }
};

class PrintJobs : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        fake = std::make_shared<classlib::TFakePrinter>("Fake printer");
        other = std::make_shared<classlib::TFakePrinter>("Other printer");
        classlib::TPrinterList list;
        list.Devices = {fake, other};
        // Index 0 is the device called fake, so printing goes there unless a test selects index 1,
        // the other one.
        list.DefaultIndex = 0;
        classlib::SetPrinterDevices(list);
        // The program's printer may have been made under an earlier list.
        classlib::Printer().Refresh();
        RegisterPreviewClass([] { return std::make_unique<RecordingPreview>(); });
        seen = {};
    }
    void TearDown() override {
        // The registration outlives the fixture, so the factory is taken out before the next test
        // class runs.
        RegisterPreviewClass(nullptr);
        ControlsTest::TearDown();
    }
    std::shared_ptr<classlib::TFakePrinter> fake, other;
};

TEST_F(PrintJobs, AJobIsPreviewedUntilClosedAndPrinted) {
    TwoPageJob job;
    // The results are read right after Preview returns, so Preview has to run an event loop until
    // the flag is cleared. If it returned early, pages would still be 0.
    job.Preview();
    EXPECT_EQ(seen.shows, 1);
    EXPECT_TRUE(job.hadReport);
    EXPECT_EQ(job.pages, 2);
    EXPECT_TRUE(job.found);

    job.Print();
    ASSERT_EQ(fake->Documents().size(), 1u);
    const auto& pages = fake->Documents()[0].Pages;
    ASSERT_EQ(pages.size(), 2u);
    // The recorded pages count from 0, unlike GetPage, which counts from 1: pages[1] is the second
    // page.
    EXPECT_EQ(PageTexts(pages[1]), Texts{"second page"});
    EXPECT_EQ(seen.shows, 1);
}

TEST_F(PrintJobs, APageFileIsPreviewedSearchedAndPrinted) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("pages.bkp").toStdString();
    {
        TBkPrinter writer(nullptr);
        DrawPages(&writer, {"one", "second one", "three"});
        writer.Save(QString::fromStdString(file));
    }
    TBkPHandler handler;
    handler.Preview(); // no file yet: nothing
    handler.Print();
    EXPECT_EQ(seen.shows, 0);
    EXPECT_TRUE(fake->Documents().empty());

    handler.SetFilename(file);
    ASSERT_NE(handler.Printer(), nullptr);
    EXPECT_EQ(handler.Report()->ReportPrinter(), handler.Printer());
    int pages = 0;
    bool found = false;
    // Queued before Preview, because Preview does not return until the timer has closed it.
    CloseLater(handler.Printer(), pages, found);
    handler.Preview();
    EXPECT_EQ(seen.shows, 1);
    EXPECT_EQ(seen.printer, handler.Printer());
    EXPECT_EQ(pages, 3);
    EXPECT_TRUE(found);

    handler.Print();
    ASSERT_EQ(fake->Documents().size(), 1u);
    EXPECT_EQ(fake->Documents()[0].Pages.size(), 3u);

    // The dialog's choice selects the printer; a cancelled dialog changes nothing.
    testing_support::DialogRecorder dialogs;
    // The first answer cancels the dialog, so the printer index must stay 0. The second answer
    // picks index 1, "Other printer".
    dialogs.queue({platform::IDCANCEL, std::nullopt});
    handler.HandlePrintSetup();
    EXPECT_EQ(handler.Printer()->PrinterIndex(), 0);
    platform::PrintDialogData choice;
    choice.printers = {"Fake printer", "Other printer"};
    choice.printerIndex = 1;
    platform::DialogAnswer ok;
    ok.print = {choice};
    dialogs.queue(ok);
    handler.HandlePrintSetup();
    EXPECT_EQ(handler.Printer()->PrinterIndex(), 1);
    classlib::Printer().SetPrinterIndex(0);
}

TEST_F(PrintJobs, ADamagedPageFileIsRefused) {
    QTemporaryDir dir;
    const QString file = dir.filePath("bad.bkp");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no pages here");
    f.close();
    TBkPHandler handler;
    EXPECT_THROW(handler.SetFilename(file.toStdString()), EBkFileError);
}

} // namespace print_jobs_test
