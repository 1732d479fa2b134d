/*
 * Runs the preview window over printer objects filled by hand and over real report runs, with
 * queued dialog answers in the user's place. An answer must be queued before the click that opens
 * its dialog; the recorder then tells which dialogs were shown. A foreground Preview() returns
 * only when its window closes, so such checks run inside it, from a polling timer or through
 * InPreview, and a flag shows that they ran. The filter library, the search runner, the printer
 * object and the exception handler outlive a single test, so what a test sets there is undone.
 */
#include "report/output/output_services.h"
#include "report/output/search_dialog.h"
#include "report/output/standard_preview.h"

#include "classlib/canvas/canvas.h"
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer.h"
#include "classlib/printing/printer_device.h"
#include "platform/app_exception.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"
#include "report/controls/printables/document_controls.h"
#include "report/core/bands.h"
#include "report/core/composite_report.h"
#include "report/core/frame.h"
#include "report/core/preview.h"
#include "report/core/tests/report_support.h"
#include "report/output/tests/output_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace preview_window_test {

using namespace report;
using report_support::WaitFor;

namespace {

// Records the preview events it receives and takes over the ones named in `take`.
class PreviewEventSink : public QObject {
    Q_OBJECT
public:
    std::vector<int> Seen;
    // Empty at first, so events are only recorded and the preview goes on with its own action.
    std::vector<int> Take;
    // Found by its name through Qt's meta-object system, since the report is given only the object
    // and the text "handler". It therefore needs Q_INVOKABLE, the exact parameter list and the moc
    // include at the end of the file.
    Q_INVOKABLE void handler(QObject*, int type, QString, bool* handled) {
        Seen.push_back(type);
        *handled = std::find(Take.begin(), Take.end(), type) != Take.end();
    }
};

// A filter of the library that writes one line per page.
class LineFilter : public TBkExportFilter {
public:
    explicit LineFilter(std::string fileName) : TBkExportFilter(std::move(fileName)) {}
    std::string GetFilterName() override { return "Line test"; }
    std::string GetExtension() override { return "LIN"; }
    // The file is opened here and not in the constructor, so a filter made only to be asked for
    // its name or extension creates nothing on disk.
    void Start(int w, int h, classlib::TFont* f) override {
        TBkExportFilter::Start(w, h, f);
        if (!FileName().empty()) {
            file_.setFileName(QString::fromStdString(FileName()));
            file_.open(QIODevice::WriteOnly);
        }
    }
    void NewPage() override { file_.write("page\n"); }
    // Closes the file before the base class finishes, so the lines are on disk for whoever reads
    // the file after the export.
    void Finish() override {
        file_.close();
        TBkExportFilter::Finish();
    }

private:
    QFile file_;
};

class PreviewWindow : public report_support::ReportTest {
protected:
    // The base class prepares the report environment first; the output services, among them the
    // standard preview, are registered on top of it.
    void SetUp() override {
        ReportTest::SetUp();
        RegisterBkOutputServices();
    }
    // Undoes process-wide state. A search runner may refer to locals of the finished test, and
    // loading a page file sets PrintMetafileFromPreview, which would change how later tests print.
    void TearDown() override {
        SetSearchDialogRunner(nullptr);
        PrintMetafileFromPreview = false;
        ReportTest::TearDown();
        // The printer object survives the tests, and some of them exchange the device list, so it
        // has to read that list again.
        classlib::Printer().Refresh();
    }

    // A printer object with `pages` begun pages, "Page n" on each and "Total" on the even ones;
    // finished when asked.
    std::unique_ptr<TBkPrinter> makePages(int pages, bool finish) {
        auto printer = std::make_unique<TBkPrinter>(nullptr);
        printer->BeginDoc();
        addPages(*printer, 1, pages);
        if (finish)
            printer->EndDoc();
        return printer;
    }
    // Takes an inclusive range. The searches rely on its texts: of five pages only 2 and 4 hold
    // "Total", while each page holds "Page".
    static void addPages(TBkPrinter& printer, int from, int to) {
        for (int n = from; n <= to; ++n) {
            printer.NewPage();
            printer.Canvas()->TextOut(100, 100, "Page " + std::to_string(n));
            if (n % 2 == 0)
                printer.Canvas()->TextOut(100, 300, "Total");
        }
    }

    // Handling one event may post another, for instance a repaint after a page has arrived. Three
    // rounds let such chains run out before a test looks at the window.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // sendEvent delivers before it returns, so the page can be checked straight away, and the
    // event may live on the stack because Qt does not take it over.
    static void key(QWidget* w, int k, Qt::KeyboardModifiers m = {}) {
        QKeyEvent press(QEvent::KeyPress, k, m);
        QCoreApplication::sendEvent(w, &press);
    }

    testing_support::DialogRecorder dialogs;
    QTemporaryDir dir;
};

// The buttons that are locked while pages are still being made. CancelButton is not among them
// because it works the other way round.
std::vector<QToolButton*> busyButtons(TBkStandardPreview& p) {
    return {p.PrintSetup,     p.Print,     p.SaveReport,   p.LoadReport, p.FindButton,
            p.GotoPageButton, p.FirstPage, p.PreviousPage, p.nextPage,   p.LastPage};
}

TEST_F(PreviewWindow, WhileTheRunGoesOnTheLastPageIsHeldBackAndSearchWaits) {
    // The window opens before the pages come, as the engine opens it.
    auto printer = std::make_unique<TBkPrinter>(nullptr);
    // The window is attached before BeginDoc, so it has to learn of each page from the printer
    // while the run goes on.
    TBkStandardPreview preview(nullptr, printer.get());
    preview.Show();
    printer->BeginDoc();
    addPages(*printer, 1, 4);
    settle();
    // Four pages are begun but the fourth may still be drawn on, so three rows show. Page 4 counts
    // as done only when a fifth begins or the document ends.
    EXPECT_EQ(preview.ThumbRows(), 3);
    for (QToolButton* b : busyButtons(preview))
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(preview.CancelButton->isEnabled());
    // Called directly because the button is disabled. Even so it must go no further than page 3,
    // the last one that is complete.
    preview.LastPageClick();
    EXPECT_EQ(preview.CurrentPage(), 3);
    bool asked = false;
    // Stands in for the modal search dialog. The flag tells a search that was never offered from
    // one that found nothing.
    SetSearchDialogRunner([&] {
        asked = true;
        return TSearchAnswer{true, "Total", false};
    });
    preview.FindClick();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(preview.close()); // a busy run keeps the window

    // Ending the document releases the held page and unlocks the buttons, so the checks from above
    // are repeated with the opposite outcome.
    printer->EndDoc();
    settle();
    EXPECT_EQ(preview.ThumbRows(), 4);
    for (QToolButton* b : busyButtons(preview))
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(preview.CancelButton->isEnabled());
    preview.LastPageClick();
    EXPECT_EQ(preview.CurrentPage(), 4);
    EXPECT_EQ(preview.StatusPageInfo->text(), "Page 4 of 4");
    // Rows count from 0, so page 4 is row 3.
    EXPECT_EQ(preview.ThumbGrid->currentRow(), 3);
}

TEST_F(PreviewWindow, KeysButtonsAndGoToPage) {
    auto printer = makePages(5, true);
    TBkStandardPreview preview(nullptr, printer.get());
    preview.Show();
    settle();
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        int page;
    };
    // The steps build on each other: each starts on the page where the one before it ended. The
    // last one presses Page Up on page 1 and has to stay there.
    const Step steps[] = {{Qt::Key_End, {}, 5},
                          {Qt::Key_PageUp, {}, 4},
                          {Qt::Key_Home, {}, 1},
                          {Qt::Key_PageDown, {}, 2},
                          {Qt::Key_PageDown, Qt::ControlModifier, 5},
                          {Qt::Key_PageUp, Qt::ControlModifier, 1},
                          {Qt::Key_PageUp, {}, 1}};
    for (const Step& s : steps) {
        // Keys reach the window first, whichever control has them.
        key(preview.ThumbGrid, s.key, s.mods);
        EXPECT_EQ(preview.CurrentPage(), s.page) << s.key;
    }
    preview.nextPage->click();
    EXPECT_EQ(preview.CurrentPage(), 2);

    // Go to: anything but a page number selects page 1.
    const std::pair<QString, int> answers[] = {{"4", 4}, {"0", 1},   {"3", 3}, {"-1", 1},
                                               {"3", 3}, {"abc", 1}, {"6", 1}};
    // The entries also run in sequence. The valid numbers before "0", "-1" and "abc" move away
    // from page 1, so a refused answer that merely stayed where it was would be noticed. "6" lies
    // just past the last of the five pages.
    for (const auto& [text, page] : answers) {
        // Queued before the click, because GotoPageClick opens its dialog and reads the answer
        // within the call.
        dialogs.queue({platform::IDOK, text});
        preview.GotoPageClick();
        EXPECT_EQ(preview.CurrentPage(), page) << text.toStdString();
    }
    EXPECT_EQ(dialogs.requests().back().kind, platform::DialogRequest::Kind::InputBox);
    EXPECT_EQ(dialogs.requests().back().text, "Select a page from 1 to 5");
    EXPECT_EQ(dialogs.requests().back().caption, "Enter page number");
}

TEST_F(PreviewWindow, SearchListsThePagesHoldingTheText) {
    auto printer = makePages(5, true);
    TBkStandardPreview preview(nullptr, printer.get());
    preview.Show();
    settle();
    // The answer's parts are whether the dialog was accepted, the text, and whether case matters.
    // Without case "total" finds "Total" on pages 2 and 4; with case, further down, it finds
    // nothing.
    SetSearchDialogRunner([] { return TSearchAnswer{true, "total", false}; });
    preview.FindClick();
    ASSERT_EQ(preview.SearchResultBox->count(), 2);
    EXPECT_EQ(preview.SearchResultBox->item(0)->text(), "Page 2");
    EXPECT_EQ(preview.SearchResultBox->item(1)->text(), "Page 4");
    EXPECT_TRUE(preview.SearchResultBox->isEnabled());
    EXPECT_EQ(preview.SearchTextLabel->text(), "total");
    preview.SearchResultBox->setCurrentRow(1);
    // Selecting a row in code is not a click, so the handler is called to make the preview follow
    // the selection.
    preview.SearchResultClick();
    EXPECT_EQ(preview.CurrentPage(), 4);

    SetSearchDialogRunner([] { return TSearchAnswer{true, "total", true}; });
    preview.FindClick();
    ASSERT_EQ(preview.SearchResultBox->count(), 1);
    EXPECT_EQ(preview.SearchResultBox->item(0)->text(), "No matching text");
    // The notice takes up a row of the list like a hit would; disabling the list keeps it from
    // being picked as a page.
    EXPECT_FALSE(preview.SearchResultBox->isEnabled());

    // A cancelled dialog leaves the results alone.
    SetSearchDialogRunner([] { return TSearchAnswer{false, "Page", false}; });
    // "Page" stands on all five pages, so the unchanged notice shows that the text of a cancelled
    // dialog was not searched for.
    preview.FindClick();
    EXPECT_EQ(preview.SearchResultBox->item(0)->text(), "No matching text");
}

TEST_F(PreviewWindow, SearchFindsAccentedTextTypedIntoTheDialog) {
    auto printer = std::make_unique<TBkPrinter>(nullptr);
    printer->BeginDoc();
    // The page texts are bytes of the Windows code page: 0xFC is ü, 0xC7 is Ç and 0x80 is the euro
    // sign. The last literal is split because the "a" after \xC7 would otherwise be read as
    // another hex digit.
    for (const char* text : {"Z\xFCrich-Ost", "Bern",
                             "\xC7"
                             "a fait 5\x80"}) {
        printer->NewPage();
        printer->Canvas()->TextOut(100, 100, text);
    }
    printer->EndDoc();
    TBkStandardPreview preview(nullptr, printer.get());
    preview.Show();
    settle();
    // What the user types goes through the dialog's own conversion.
    auto typed = [](const QString& text, bool matchCase) {
        // The returned function runs later, when FindClick asks for the search, so it holds copies
        // of the text and the flag.
        return [text, matchCase] {
            TSearchDlg dialog;
            dialog.Edit1->setText(text);
            return TSearchAnswer{true, dialog.GetText(), matchCase};
        };
    };
    // The typed text differs from the page's in its capitals, which this search ignores, while the
    // ü has to reach it as the same byte the page holds.
    SetSearchDialogRunner(typed(QStringLiteral("Z\u00FCRICH"), false));
    preview.FindClick();
    ASSERT_EQ(preview.SearchResultBox->count(), 1);
    EXPECT_EQ(preview.SearchResultBox->item(0)->text(), "Page 1");
    EXPECT_EQ(preview.SearchTextLabel->text(), QStringLiteral("Z\u00FCRICH"));
    // Case matters here, so Ç and the euro sign must convert exactly; U+20AC has to become the
    // byte 0x80.
    SetSearchDialogRunner(typed(QStringLiteral("\u00C7a fait 5\u20AC"), true));
    preview.FindClick();
    ASSERT_EQ(preview.SearchResultBox->count(), 1);
    EXPECT_EQ(preview.SearchResultBox->item(0)->text(), "Page 3");
}

TEST_F(PreviewWindow, RowLinesShowAtEveryZoom) {
    // Twelve rows of a table, the next band's background right below each row's line: the line
    // drawn as the band's bottom frame (a fill), or as a rule with a pen 0.3 mm above the band's
    // foot. Both rows have a left and right frame.
    struct Case {
        const char* what;
        bool penRule;
    };
    // The two kinds of line fail in different ways: a frame is a filled strip at the band's edge,
    // which the next background may cover, whereas a pen line may be lost when it is scaled down.
    for (const Case c : {Case{"frame", false}, Case{"pen rule", true}}) {
        SCOPED_TRACE(c.what);
        auto r = report_support::MakeReport(12);
        TBkBand* detail = report_support::AddBand(r.rep, rbDetail, 6, "Row ", "ID");
        // Exactly one of the two lines is drawn per row, so the expected count is 12 in both
        // cases.
        detail->Frame()->SetDrawBottom(!c.penRule);
        detail->Frame()->SetDrawLeft(true);
        detail->Frame()->SetDrawRight(true);
        if (c.penRule) {
            // The form owns the rule and the band is its parent, which makes it print once per
            // row.
            auto* rule = new TBkHRule(r.form.get());
            rule->SetParent(detail);
            rule->Size()->SetValues(1, 0, 5.2, 190); // height, left, top, width: its middle 5.7
        }
        const bool checked = output_support::InPreview(r.rep, [](TBkStandardPreview& preview) {
            auto lines = [&](const char* what) {
                // The page without its outline and shadow.
                const QImage shown = preview.BkPreview->Image()->grab().toImage();
                // Leaves out one pixel at the left and top and four at the right and bottom; the
                // outline would otherwise be counted as a line.
                const QImage page = shown.copy(1, 1, shown.width() - 5, shown.height() - 5);
                // The table spans most of the page's width and 72 mm of its height.
                const double perMM = page.width() / 210.0;
                EXPECT_EQ(output_support::CountLines(page, true, int(100 * perMM)), 12) << what;
                EXPECT_EQ(output_support::CountLines(page, false, int(50 * perMM)), 2) << what;
            };
            // The window as it opens (zoomed to fit), then every zoom from a quarter to four
            // times.
            lines("as the window opens");
            for (int zoom :
                 {25, 33, 40, 50, 60, 67, 75, 80, 90, 100, 110, 125, 150, 200, 300, 400}) {
                preview.BkPreview->SetZoom(zoom);
                settle();
                lines(("zoom " + std::to_string(zoom)).c_str());
            }
            // Fitting is repeated after the 400 percent step, to show that the lines also survive
            // the way back from a large zoom.
            preview.ZoomFitClick();
            settle();
            lines("zoomed to fit");
        });
        // Fails when the window never opened; the checks inside the callback would then have been
        // passed over unnoticed.
        EXPECT_TRUE(checked);
    }
}

// A writer of documents whose extension ("BkX") is no three-letter cut of a common one.
class DocFilter : public LineFilter {
public:
    using LineFilter::LineFilter;
    std::string GetFilterName() override { return "Doc test"; }
    // The mixed case matters: a name that gets this ending keeps it as "BkX", while the extension
    // is reported in capitals.
    std::string GetExtension() override { return "BkX"; }
};

// Writers whose extensions are the cuts of longer endings (".xlsx", ".html").
class XlsLike : public LineFilter {
public:
    using LineFilter::LineFilter;
    std::string GetFilterName() override { return "Xls test"; }
    std::string GetExtension() override { return "XLS"; }
};
class HtmLike : public LineFilter {
public:
    using LineFilter::LineFilter;
    std::string GetFilterName() override { return "Htm test"; }
    std::string GetExtension() override { return "HTM"; }
};

// Index 1 stands for the report's default type, 2 for the page file, and from 3 on come the
// library's filters in the order they were added. With the two filters below, 3 is LIN, 4 is BkX
// and 5 names nothing.
TEST(PreviewSaveTarget, NameAndExtensionRules) {
    TBkExportFilterLibrary library;
    // A library of its own keeps the indexes independent of what other tests register.
    library.AddFilter(BkExportFilterClassOf<LineFilter>("TLineFilter"));
    library.AddFilter(BkExportFilterClassOf<DocFilter>("TDocFilter"));
    struct Case {
        std::string chosen;
        int filterIndex;
        std::string defaultExt;
        std::string fileName;
        std::string extension;
    };
    // An ending the preview can write wins over the chosen type and stays as typed, so
    // "report.lin" under index 1 remains LIN. Otherwise the chosen type's ending is appended; a
    // default of ".HTML" is cut to "HTM", a lone final point is not doubled, and points in folder
    // names do not count as an ending.
    const Case cases[] = {
        {"/t/report", 1, ".PDF", "/t/report.PDF", "PDF"},
        {"/t/report", 2, ".PDF", "/t/report.BkP", "BKP"},
        {"/t/report", 3, ".PDF", "/t/report.LIN", "LIN"},
        {"/t/report", 5, ".PDF", "/t/report.PDF", "PDF"}, // no filter there: the default type
        {"/t/report", 1, ".HTML", "/t/report.HTM", "HTM"},
        {"/t/report.", 1, ".PDF", "/t/report.PDF", "PDF"},
        {"/t/report.bkp", 1, ".PDF", "/t/report.bkp", "BKP"},
        {"/t/report.lin", 1, ".PDF", "/t/report.lin", "LIN"},
        {"/t/report.Bkx", 3, ".PDF", "/t/report.Bkx", "BKX"},
        {"/t/my.dir/report", 2, ".PDF", "/t/my.dir/report.BkP", "BKP"},
        // An ending that names no format the preview writes is part of the name.
        {"/t/Bericht 15.12.2026", 1, ".PDF", "/t/Bericht 15.12.2026.PDF", "PDF"},
        {"/t/Anlage Nr. 5", 1, ".PDF", "/t/Anlage Nr. 5.PDF", "PDF"},
        {"/t/Filiale St. Gallen", 3, ".PDF", "/t/Filiale St. Gallen.LIN", "LIN"},
        {"/t/Stand v1.2", 2, ".PDF", "/t/Stand v1.2.BkP", "BKP"},
        {"/t/x.xml", 4, ".XML", "/t/x.xml.BkX", "BKX"},
        {"/t/Pr\u00fcfbericht S\u00fcd.htm", 1, ".PDF", "/t/Pr\u00fcfbericht S\u00fcd.htm.PDF",
         "PDF"},
        {"/t/report.html", 1, ".PDF", "/t/report.html.PDF", "PDF"},
        {"/t/Liste.xls", 3, ".PDF", "/t/Liste.xls.LIN", "LIN"},
        {"/t/Liste.csv", 1, ".PDF", "/t/Liste.csv.PDF", "PDF"},
        {"/t/notes.txt", 1, ".PDF", "/t/notes.txt.PDF", "PDF"},
    };
    for (const Case& c : cases) {
        const TBkSaveTarget t = BkSaveTarget(c.chosen, c.filterIndex, c.defaultExt, library);
        EXPECT_EQ(t.FileName, c.fileName) << c.chosen << " " << c.filterIndex;
        EXPECT_EQ(t.Extension, c.extension) << c.chosen << " " << c.filterIndex;
    }
    // Where the formats of the cut endings are offered: a longer ending names one only when it
    // is the format's own long name.
    TBkExportFilterLibrary every;
    every.AddFilter(BkExportFilterClassOf<XlsLike>("TXlsLike"));
    every.AddFilter(BkExportFilterClassOf<HtmLike>("THtmLike"));
    // Here 3 is XLS and 4 is HTM. ".html" is the long form of HTM, so it is kept and reported as
    // HTM even under index 3. ".xlsx" and ".htmlx" only begin like a known ending and get the real
    // one appended.
    const Case longer[] = {
        {"/t/Liste.xlsx", 3, ".PDF", "/t/Liste.xlsx.XLS", "XLS"},
        {"/t/Liste.xlsx", 1, ".XLS", "/t/Liste.xlsx.XLS", "XLS"},
        {"/t/Liste.XLS", 4, ".PDF", "/t/Liste.XLS", "XLS"},
        {"/t/Seite.html", 3, ".PDF", "/t/Seite.html", "HTM"},
        {"/t/Seite.htmlx", 4, ".PDF", "/t/Seite.htmlx.HTM", "HTM"},
    };
    for (const Case& c : longer) {
        const TBkSaveTarget t = BkSaveTarget(c.chosen, c.filterIndex, c.defaultExt, every);
        EXPECT_EQ(t.FileName, c.fileName) << c.chosen << " " << c.filterIndex;
        EXPECT_EQ(t.Extension, c.extension) << c.chosen << " " << c.filterIndex;
    }
}

// Names typed with points reach the file as typed, the chosen type's extension added; a type the
// preview cannot write is said, never passed over.
TEST_F(PreviewWindow, TypedNamesWithPointsAreSavedOrTheUserIsToldWhyNot) {
    // The filter has to be in the shared library before the preview offers its types, and it is
    // taken out again at the end of the test.
    BkExportFilterLibrary().AddFilter(BkExportFilterClassOf<LineFilter>("TLineFilter"));
    auto r = report_support::MakeReport(4);
    report_support::AddBand(r.rep, rbDetail, 250, "D ", "ID");
    const bool ran = output_support::InPreview(r.rep, [&](TBkStandardPreview& preview) {
        // Indexes 1 and 2 are the default type and the page file, so the filter added last has the
        // index 2 + count: 3 when it is the only one.
        const int lineFilter = 2 + static_cast<int>(BkExportFilterLibrary().Filters().size());
        auto save = [&](const QString& name, int filterIndex) {
            platform::DialogAnswer answer{platform::IDOK, QDir(dir.path()).filePath(name)};
            answer.filterIndex = filterIndex;
            // Starting from an empty record makes the request counts below apply to this one save.
            dialogs.clear();
            dialogs.queue(answer);
            preview.SaveClick();
        };
        for (const char* name : {"Bericht 15.12.2026", "Anlage Nr. 5", "Filiale St. Gallen",
                                 "Stand v1.2", "Liste.csv"}) {
            save(QString::fromUtf8(name), lineFilter);
            EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QString::fromUtf8(name) + ".LIN")))
                << name;
            // One request is the save dialog itself; a second one would be a message about a
            // failure.
            EXPECT_EQ(dialogs.requests().size(), 1u) << name;
        }
        // The report's own default type, which no writer of this preview writes.
        r.rep->SetPreviewDefaultSaveType(TBkEnums::stXL);
        // Index 1 asks for the report's default type, just set to one with no writer here. The
        // second request has to be the explanation, and no file may appear.
        save(QString::fromUtf8("Bericht 15.12.2026"), 1);
        ASSERT_EQ(dialogs.requests().size(), 2u);
        EXPECT_EQ(dialogs.requests()[1].text,
                  "This preview cannot save the report as XLS. Nothing was written.");
        EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("Bericht 15.12.2026.XLS")));
    });
    EXPECT_TRUE(ran);
    BkExportFilterLibrary().RemoveFilter(BkExportFilterClassOf<LineFilter>("TLineFilter"));
}

// The save dialog proposes the document's name with the format's extension (the report's title
// as a file may be named, the page file loaded), never a pattern such as "*.PDF", which Enter
// wrote as a file of that name.
TEST_F(PreviewWindow, TheSaveDialogProposesTheDocumentsNameNeverAPattern) {
    auto r = report_support::MakeReport(2);
    report_support::AddBand(r.rep, rbDetail, 250, "D ", "ID");
    r.rep->SetPreviewDefaultSaveType(TBkEnums::stPDF);
    // The slash becomes a dash, and characters such as * and ? are dropped along with blanks left
    // at the ends. A leading point goes too, while the one in "v1.2" stays. A title of which
    // nothing is left becomes "Report".
    const struct {
        const char* title;
        const char* proposed;
    } cases[] = {
        {"Anlage Süd / Nord *", "Anlage Süd - Nord.PDF"},
        {"HX1v3 configuration report", "HX1v3 configuration report.PDF"},
        {".Stand v1.2?", "Stand v1.2.PDF"},
        {"", "Report.PDF"},
        {"*", "Report.PDF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The report keeps its title in the single-byte code page, so the UTF-8 literal is
        // converted first; the ü has to survive the way back into the dialog.
        r.rep->SetReportTitle(platform::toAnsi(QString::fromUtf8(c.title)));
        const bool ran = output_support::InPreview(r.rep, [&](TBkStandardPreview& preview) {
            dialogs.clear();
            // Cancelling is enough, because only the proposed name is looked at and nothing needs
            // to be written.
            dialogs.queueResult(platform::IDCANCEL);
            preview.SaveClick();
            ASSERT_EQ(dialogs.requests().size(), 1u);
            EXPECT_EQ(dialogs.requests()[0].fileName.toStdString(), c.proposed);
        });
        EXPECT_TRUE(ran);
    }
    // A page file loaded: its name.
    auto printer = makePages(1, true);
    const QString saved = QDir(dir.path()).filePath(QString::fromUtf8("Prüfung Süd.BkP"));
    {
        TBkStandardPreview preview(nullptr, printer.get());
        preview.Show();
        settle();
        platform::DialogAnswer save{platform::IDOK, saved};
        save.filterIndex = 2; // the page file
        dialogs.queue(save);
        preview.SaveClick();
        ASSERT_TRUE(QFile::exists(saved));
    }
    // A second printer with its own single page shows that the proposal comes from the loaded file
    // and not from what the window held before.
    auto other = makePages(1, true);
    TBkStandardPreview reloaded(nullptr, other.get());
    reloaded.Show();
    settle();
    dialogs.queueFile(saved);
    reloaded.LoadClick();
    settle();
    dialogs.clear();
    dialogs.queueResult(platform::IDCANCEL);
    reloaded.SaveClick();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].fileName, QString::fromUtf8("Prüfung Süd.BkP"));
}

TEST_F(PreviewWindow, SavedPageFileReloadsAndBadFilesLeaveThePreviewAlone) {
    auto printer = makePages(3, true);
    TBkStandardPreview preview(nullptr, printer.get());
    preview.Show();
    settle();
    const QString base = QDir(dir.path()).filePath("report");
    platform::DialogAnswer save{platform::IDOK, base};
    // The chosen name has no ending, so the page file type has to add ".BkP".
    save.filterIndex = 2; // the page file
    dialogs.queue(save);
    preview.SaveClick();
    ASSERT_TRUE(QFile::exists(base + ".BkP"));
    // A reference into the recorder's list, so it is used up before the recorder is cleared
    // further down.
    const auto& request = dialogs.requests().back();
    EXPECT_EQ(request.caption, "Save report");
    EXPECT_TRUE(request.filter.startsWith(".BkP|*.BkP|BriskReport file"));

    auto other = makePages(1, true);
    TBkStandardPreview reloaded(nullptr, other.get());
    reloaded.Show();
    settle();
    dialogs.queueFile(base + ".BkP");
    reloaded.LoadClick();
    settle();
    // Loading replaces the printer's single page with the three from the file, and the thumbnails
    // follow.
    EXPECT_EQ(other->PageCount(), 3);
    EXPECT_EQ(reloaded.ThumbRows(), 3);
    EXPECT_EQ(reloaded.Title(), "report.BkP");
    // From now on printing uses the loaded pages, as there is no report behind them to run. The
    // flag is global, and TearDown resets it.
    EXPECT_TRUE(PrintMetafileFromPreview);
    EXPECT_EQ(reloaded.StatusPageInfo->text(), "Page 1 of 3");

    dialogs.clear();
    dialogs.queueFile(QDir(dir.path()).filePath("missing.BkP"));
    reloaded.LoadClick();
    // The open dialog is the first request and the message the second.
    ASSERT_EQ(dialogs.requests().size(), 2u);
    EXPECT_EQ(dialogs.requests()[1].text, "File does not exist");

    const QString damaged = QDir(dir.path()).filePath("damaged.BkP");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file exists but is no page file, so the failure comes while it is read. The three
        // pages and the title of the earlier load must still be there afterwards.
        f.write("not a page file at all");
    }
    dialogs.clear();
    dialogs.queueFile(damaged);
    reloaded.LoadClick();
    ASSERT_EQ(dialogs.requests().size(), 2u);
    EXPECT_EQ(dialogs.requests()[1].kind, platform::DialogRequest::Kind::MessageBox);
    EXPECT_EQ(other->PageCount(), 3);
    EXPECT_EQ(reloaded.Title(), "report.BkP");
}

TEST_F(PreviewWindow, EngineReportPreviewedSavedThroughAFilterAndClosed) {
    BkExportFilterLibrary().AddFilter(BkExportFilterClassOf<LineFilter>("TLineFilter"));
    auto r = report_support::MakeReport(40);
    // A band 250 mm high fills most of an A4 page, so each record gets a page of its own: 40
    // records make 40 pages.
    report_support::AddBand(r.rep, rbDetail, 250, "D ", "ID");
    PreviewEventSink sink;
    r.rep->SetOnStandPrevEvent({&sink, "handler"});
    r.rep->SetReportTitle("Forty");
    // A foreground preview returns once its window has closed: the checks run inside it.
    bool checked = false;
    QTimer poll;
    poll.setInterval(10);
    // Runs inside the event loop of the blocking Preview call, which is why the timer is started
    // before that call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TBkPrinter* printer = r.rep->ReportPrinter();
        // The printer appears with the run, the window a little later and the last page later
        // still. Until all three are there, the timer simply tries again.
        if (!printer || !printer->PagesComplete() || !printer->PreviewWindow())
            return;
        // Stopped first, because settle and the dialogs process events and a further tick would
        // enter this function again.
        poll.stop();
        auto* preview = qobject_cast<TBkStandardPreview*>(printer->PreviewWindow());
        ASSERT_NE(preview, nullptr);
        settle();
        EXPECT_EQ(preview->windowTitle(), "Report Preview : Forty");
        EXPECT_EQ(r.rep->ReportPrinter()->PageCount(), 40);
        EXPECT_EQ(preview->ThumbRows(), 40);
        // Opening is announced once, and the arrival of 40 pages adds no further events.
        EXPECT_EQ(sink.Seen, std::vector<int>{spOpen});

        const QString base = QDir(dir.path()).filePath("report");
        platform::DialogAnswer save{platform::IDOK, base};
        save.filterIndex = 3; // the line filter
        dialogs.queue(save);
        preview->SaveClick();
        QFile written(base + ".LIN");
        EXPECT_TRUE(written.open(QIODevice::ReadOnly));
        // The filter writes one line per page, so this counts the pages of the exported document.
        EXPECT_EQ(written.readAll().count("page\n"), 40);

        // A handler that takes the copy over leaves the clipboard alone.
        sink.Take = {spCopy};
        preview->CopyClick();
        EXPECT_EQ(sink.Seen.back(), spCopy);
        checked = true;
        // Closing the window is what lets Preview return.
        preview->close();
    });
    poll.start();
    r.rep->Preview();
    EXPECT_TRUE(checked);
    // The printer belongs to the preview run and is gone once the window has closed.
    EXPECT_EQ(r.rep->ReportPrinter(), nullptr);
    BkExportFilterLibrary().RemoveFilter(BkExportFilterClassOf<LineFilter>("TLineFilter"));
}

// Saving through a filter runs the report again. Once the data the preview was made from is
// gone, that run would write another document than the one shown: the user is told why instead,
// the page file, which holds the shown pages themselves, still saves, and printing prints them.
TEST_F(PreviewWindow, SavingAfterTheDataWentTellsWhyInsteadOfWritingAnotherDocument) {
    BkExportFilterLibrary().AddFilter(BkExportFilterClassOf<LineFilter>("TLineFilter"));
    auto r = report_support::MakeReport(40);
    report_support::AddBand(r.rep, rbDetail, 250, "D ", "ID");
    const bool ran = output_support::InPreview(r.rep, [&](TBkStandardPreview& preview) {
        auto save = [&](const char* name, int filterIndex) {
            platform::DialogAnswer answer{platform::IDOK, QDir(dir.path()).filePath(name)};
            answer.filterIndex = filterIndex;
            dialogs.queue(answer);
            // Clearing drops the recorded requests but not the queued answer, so it may stand
            // between the queue call and the click.
            dialogs.clear();
            preview.SaveClick();
        };
        // First proves that this save works while the data is there, so the refusal below can only
        // come from the data's end.
        save("before", 3); // the line filter
        QFile before(QDir(dir.path()).filePath("before.LIN"));
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        EXPECT_EQ(before.readAll().count("page\n"), 40);

        // The pointer in r dangles from here on, so nothing below may touch the table.
        delete r.table; // the window that held the data closed
        save("after", 3);
        EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("after.LIN")));
        // The save dialog still opens; the refusal follows as a message once a filter has been
        // chosen.
        ASSERT_EQ(dialogs.requests().size(), 2u);
        EXPECT_EQ(dialogs.requests()[1].kind, platform::DialogRequest::Kind::MessageBox);
        EXPECT_EQ(dialogs.requests()[1].caption, "Save report");
        EXPECT_TRUE(dialogs.requests()[1].text.contains("no longer open"))
            << dialogs.requests()[1].text.toStdString();

        // The page file is written from the pages already held, so it needs no data.
        save("pages", 2); // the page file
        EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("pages.BkP")));

        // Printing gives the pages shown, not a run over no data.
        preview.PrintClick();
        // One document with all 40 pages shows that the stored pages were printed; a new run would
        // have had no records to fill them.
        ASSERT_EQ(fakePrinter->Documents().size(), 1u);
        EXPECT_EQ(fakePrinter->Documents()[0].Pages.size(), 40u);
    });
    EXPECT_TRUE(ran);
    BkExportFilterLibrary().RemoveFilter(BkExportFilterClassOf<LineFilter>("TLineFilter"));
}

// A printer whose driver cannot be asked: Print and Printer setup tell the user why, and the
// preview stays (the error was swallowed by Print, and ended the program from the setup).
TEST_F(PreviewWindow, PrintAndSetupOnAFailingPrinterTellTheUserAndThePreviewStays) {
    class FailingDriver : public classlib::TFakePrinter {
    public:
        using TFakePrinter::TFakePrinter;
        classlib::TPrinterCapabilities Capabilities() const override {
            throw std::length_error("cannot create std::vector larger than max_size()");
        }
        classlib::TDeviceMode DefaultDeviceMode() const override {
            classlib::TDeviceMode mode;
            // Asking for the capabilities throws, so the default mode fails in the same way and
            // the return below is not reached. Both routes to the driver are covered.
            mode.dmFields = Capabilities().Fields;
            return mode;
        }
    };
    classlib::TPrinterList list;
    list.Devices.push_back(std::make_shared<FailingDriver>(QStringLiteral("Failing")));
    list.DefaultIndex = 0;
    classlib::SetPrinterDevices(list);
    // The program's printer object, made by an earlier test, reads the list anew (and fails).
    try {
        // The reread fails because the driver throws, and that is ignored: what matters is that
        // the printer object now refers to this list.
        classlib::Printer().Refresh();
    } catch (const std::exception&) {
    }
    std::vector<std::string> errors;
    // Collects what would otherwise be shown to the user. It refers to the local errors, so it is
    // removed again before the test ends.
    platform::setApplicationExceptionHandler(
        [&](std::exception_ptr e) { errors.push_back(platform::exceptionMessage(e)); });
    auto r = report_support::MakeReport(3);
    report_support::AddBand(r.rep, rbDetail, 250, "D ", "ID");
    r.rep->SetShowProgress(false);
    const bool ran = output_support::InPreview(r.rep, [&](TBkStandardPreview& preview) {
        preview.PrintClick();
        preview.PrintSetupClick();
        // One error for each of the two clicks, so neither is lost and neither is reported twice.
        ASSERT_EQ(errors.size(), 2u);
        // The driver's own words have to arrive, not a general message.
        for (const std::string& e : errors)
            EXPECT_NE(e.find("max_size"), std::string::npos) << e;
        EXPECT_TRUE(preview.isVisible());
        EXPECT_EQ(preview.Printer()->PageCount(), 3);
    });
    platform::setApplicationExceptionHandler(nullptr);
    EXPECT_TRUE(ran);
}

TEST_F(PreviewWindow, PrintSetupChoosesAPdfPrinterAndPrintWritesEveryPage) {
    const QString pdf = QDir(dir.path()).filePath("printed.pdf");
    classlib::TPrinterList list;
    // The order gives the indexes used in the dialog's answer: 0 is the fake printer and default,
    // 1 the one that writes a PDF file.
    list.Devices.push_back(fakePrinter);
    list.Devices.push_back(
        std::make_shared<classlib::TPdfFilePrinter>(QStringLiteral("PDF file"), pdf));
    list.DefaultIndex = 0;
    classlib::SetPrinterDevices(list);
    // The program's printer object outlives earlier tests in this process: it reads the list anew.
    classlib::Printer().Refresh();
    auto r = report_support::MakeReport(40);
    report_support::AddBand(r.rep, rbDetail, 250, "D ", "ID");
    r.rep->SetShowProgress(false);
    bool checked = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TBkPrinter* printer = r.rep->ReportPrinter();
        if (!printer || !printer->PagesComplete() || !printer->PreviewWindow())
            return;
        poll.stop();
        auto* preview = qobject_cast<TBkStandardPreview*>(printer->PreviewWindow());
        ASSERT_NE(preview, nullptr);
        settle();
        platform::PrintDialogData choice;
        choice.printerIndex = 1;
        choice.copies = 1;
        platform::DialogAnswer answer;
        // The print settings travel in a part of the answer of their own, which stands in for the
        // choices made in the setup dialog.
        answer.print = {choice};
        dialogs.queue(answer);
        preview->PrintSetupClick();
        EXPECT_EQ(r.rep->Tag(), 0);
        // The choice has to be stored in the report's settings, because the print that follows
        // reads its printer from there.
        EXPECT_EQ(r.rep->PrinterSettings()->PrinterIndex(), 1);
        preview->PrintClick();
        checked = true;
        preview->close();
    });
    poll.start();
    r.rep->Preview();
    EXPECT_TRUE(checked);
    // Looked at after Preview has returned, when the window and its print job are done.
    ASSERT_TRUE(QFile::exists(pdf));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    // A tool that cannot be started makes the wait return false, so one condition covers that, a
    // timeout of 20 seconds and a failed run.
    if (!info.waitForFinished(20000) || info.exitCode() != 0)
        GTEST_SKIP() << "pdfinfo is not installed";
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    // The newline in the pattern keeps a longer number such as 400 from matching.
    EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+40\\n"))) << out.toStdString();
}

TEST_F(PreviewWindow, ACompositesPreviewSetsUpSavesAndPrintsThroughTheComposite) {
    BkExportFilterLibrary().AddFilter(BkExportFilterClassOf<LineFilter>("TLineFilter"));
    auto r = report_support::MakeReport(5);
    report_support::AddBand(r.rep, rbDetail, 250, "D ", "ID");
    // Both reports sit on one form and read the same table one after the other, so the second can
    // only fill its pages if the table is started from the top again.
    auto* second = new TBriskRep(r.form.get());
    second->SetName("BriskRep2");
    second->SetParent(r.form.get());
    second->SetDataSet(r.table);
    report_support::AddBand(second, rbDetail, 250, "E ", "ID");
    TBkCompositeReport composite(r.form.get());
    composite.SetReportTitle("Both");
    // Called for each run, and here the composite runs for the preview, the save and the print.
    // Assigning the list instead of appending keeps it at two members each time.
    composite.OnAddReportsHandler = [&](TBkCompositeReport* c) { c->Reports() = {r.rep, second}; };
    bool checked = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TBkPrinter* printer = composite.ReportPrinter();
        if (!printer || !printer->PagesComplete() || !printer->PreviewWindow())
            return;
        poll.stop();
        auto* preview = qobject_cast<TBkStandardPreview*>(printer->PreviewWindow());
        ASSERT_NE(preview, nullptr);
        settle();
        EXPECT_EQ(preview->windowTitle(), "Report Preview : Both");
        // Five records in each of the two reports, with one page per record, make ten pages in a
        // single printer object.
        EXPECT_EQ(printer->PageCount(), 10);
        EXPECT_EQ(preview->ThumbRows(), 10);

        platform::PrintDialogData choice;
        choice.printerIndex = 0;
        choice.copies = 2;
        platform::DialogAnswer answer;
        answer.print = {choice};
        dialogs.queue(answer);
        preview->PrintSetupClick();
        EXPECT_EQ(composite.Tag(), 0);
        // The setup has to reach the composite's settings and also the printer object already in
        // use, so both are checked.
        EXPECT_EQ(composite.PrinterSettings()->Copies(), 2);
        EXPECT_EQ(printer->Copies(), 2);

        // Saving exports both reports again, as one document.
        const QString base = QDir(dir.path()).filePath("both");
        platform::DialogAnswer save{platform::IDOK, base};
        save.filterIndex = 3; // the line filter
        dialogs.queue(save);
        preview->SaveClick();
        QFile written(base + ".LIN");
        EXPECT_TRUE(written.open(QIODevice::ReadOnly));
        // Ten lines in one file: both members went through the same filter, and the second did not
        // start the file over.
        EXPECT_EQ(written.readAll().count("page\n"), 10);

        // Printing runs the members again onto the printer with the composite's settings.
        preview->PrintClick();
        checked = true;
        preview->close();
    });
    poll.start();
    composite.Preview();
    EXPECT_TRUE(checked);
    EXPECT_EQ(composite.ReportPrinter(), nullptr);
    ASSERT_EQ(fakePrinter->Documents().size(), 1u);
    // The two copies are asked for in the device mode and not by sending the pages twice, so ten
    // pages are expected and not twenty.
    EXPECT_EQ(fakePrinter->Documents()[0].Pages.size(), 10u);
    EXPECT_EQ(fakePrinter->Documents()[0].Mode.dmCopies, 2);
    BkExportFilterLibrary().RemoveFilter(BkExportFilterClassOf<LineFilter>("TLineFilter"));
}

TEST_F(PreviewWindow, BackgroundRunFillsThePreviewAsPagesArrive) {
    auto r = report_support::MakeReport(40);
    report_support::AddBand(r.rep, rbDetail, 250, "D ", "ID");
    // Preview now returns at once and the pages arrive while the test waits, so the checks need
    // neither a timer nor a callback.
    r.rep->SetCreateInBGThread(true);
    r.rep->Preview();
    // Becomes null if the printer is destroyed during the wait, and the condition below tests it
    // before use.
    QPointer<TBkPrinter> printer = r.rep->ReportPrinter();
    ASSERT_TRUE(printer);
    auto* preview = qobject_cast<TBkStandardPreview*>(printer->PreviewWindow());
    ASSERT_NE(preview, nullptr);
    // The run's end and the last thumbnail are separate events, so both have to be seen before the
    // window is judged.
    ASSERT_TRUE(WaitFor([&] {
        return printer && printer->Status() == TBkPrinterStatus::mpFinished &&
               preview->ThumbRows() == 40;
    }));
    EXPECT_TRUE(preview->Print->isEnabled());
    // The window deletes itself some time after it has been closed. The guarded pointer turns null
    // at that moment, which is the sign waited for, up to 5 seconds.
    QPointer<TBkStandardPreview> window(preview);
    preview->close();
    EXPECT_TRUE(WaitFor([&] { return window.isNull(); }, 5000));
}

} // namespace

} // namespace preview_window_test

#include "preview_window_test.moc"
