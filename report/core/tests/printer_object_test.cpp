// The printer object beyond recording: stored pages printed (to a PDF file, checked with the
// poppler tools, and to a fake printer), page ranges, throw-away pages of a printer run, the paper
// guess of loaded files, printer settings read from and written into the device mode, hyperlinks
// and outline entries, direct metafile printing and the PDF export hook.
#include "report/core/tests/report_support.h"

#include "classlib/emf/metafile_canvas.h"
#include "classlib/printing/printer.h"
#include "report/core/printer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>

namespace printer_object_test {

using namespace report;
using namespace report::testing;
using report_support::AddBand;
using report_support::MakeReport;
using report_support::PageTexts;

std::string RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // False comes back after 20 seconds and also when the tool can't be started, for instance
    // because it isn't installed. The text returned then shows up in the message of the failing
    // check.
    if (!p.waitForFinished(20000))
        return "(did not finish)";
    // Errors come after the normal output, so a complaint from the tool can be read in a failing
    // check too.
    return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

// A finished report of `records` 30 mm details, about eight to a page.
report_support::BuiltReport PreparedReport(int records) {
    auto built = MakeReport(records);
    AddBand(built.rep, rbDetail, 30, "Detail ", "ID");
    built.rep->Prepare();
    return built;
}

// A page of w x h screen pixels.
classlib::TMetafile PageOfSize(int w, int h) {
    classlib::TMetafile page;
    page.SetWidth(w);
    page.SetHeight(h);
    classlib::TMetafileCanvas canvas(page);
    canvas.TextOut(10, 10, "x");
    return page;
}

// Builds the bytes of a page file in memory, in the form that Load and LoadFromStream read. The
// list is finished before it is saved.
std::vector<uint8_t> FileOfPages(const std::vector<classlib::TMetafile>& pages) {
    TBkPageList list;
    for (const auto& p : pages)
        list.AddPage(p);
    list.Finish();
    return list.SaveToBytes();
}

class PrinterObject : public report_support::ReportTest {};

TEST_F(PrinterObject, StoredPagesPrintToAPdfFile) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("out.pdf");
    auto device = std::make_shared<classlib::TPdfFilePrinter>("PDF", pdf);
    // Puts a single device that writes a PDF file in place of the fake printer. This comes before
    // the report is built, so that its printer object finds this device.
    classlib::SetPrinterDevices(classlib::TPrinterList{{device}, 0, {}});
    auto built = PreparedReport(20);
    TBkPrinter* printer = built.rep->ReportPrinter();
    ASSERT_NE(printer, nullptr);
    const int pages = printer->PageCount();
    ASSERT_GE(pages, 3);
    printer->Print();
    ASSERT_TRUE(QFile::exists(pdf));
    const std::string info = RunTool("pdfinfo", {pdf});
    // The number of blanks after "Pages:" is left open, and the line end after the count keeps a 3
    // from matching 30.
    EXPECT_TRUE(QString::fromStdString(info).contains(
        QRegularExpression(QString("Pages: +%1\\n").arg(pages))))
        << info;
    // A4 in points: 210 mm / 25.4 * 72 is 595.3 and 297 mm gives 841.9.
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    const std::string text = RunTool("pdftotext", {"-layout", pdf, "-"});
    EXPECT_NE(text.find("Detail 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Detail 20"), std::string::npos) << text;
}

TEST_F(PrinterObject, PrintingARangeReportsProgressAndThePages) {
    auto built = PreparedReport(60);
    TBkPrinter* printer = built.rep->ReportPrinter();
    // Sixty records at about eight to a page make more than the five pages that the range below
    // needs.
    ASSERT_GE(printer->PageCount(), 5);
    printer->FirstPage = 3;
    printer->LastPage = 5;
    std::vector<int> progress;
    // The progress messages wait in the event queue, so they are processed here, during the print,
    // before the values are read. If there is no window the list stays empty and the last check
    // fails.
    printer->AfterPrint = [&](TBkPrinter*) {
        QCoreApplication::processEvents();
        if (TMessageRecorder* window = LastProgressWindow())
            progress = window->Progress();
    };
    printer->Print();
    ASSERT_EQ(fakePrinter->Documents().size(), 1u);
    const auto& doc = fakePrinter->Documents()[0];
    EXPECT_TRUE(doc.Ended);
    ASSERT_EQ(doc.Pages.size(), 3u);
    // Page 3 of 30 mm details begins with the 17th record.
    EXPECT_EQ(PageTexts(doc.Pages[0]).front(), PageTexts(*printer->GetPage(3)).front());
    // After the print the printer object stands on the last page of the range.
    EXPECT_EQ(printer->PageNumber(), 5);
    // Progress counts the pages of the range and not of the report: 1/3, 2/3 and 3/3 give 33, 67
    // and 100.
    EXPECT_EQ(progress, (std::vector<int>{33, 67, 100}));
}

TEST_F(PrinterObject, PrinterRunThrowsAwayPagesBeforeTheRange) {
    auto built = PreparedReport(60);
    // The texts are copied out first, because Print below runs the report again.
    const auto third = PageTexts(*built.rep->ReportPrinter()->GetPage(3));
    const int pages = built.rep->ReportPrinter()->PageCount();
    // Only the first page is set, so the print goes on to the end: with `pages` pages, 1 and 2
    // drop out and pages - 2 remain.
    built.rep->PrinterSettings()->SetFirstPage(3);
    built.rep->SetShowProgress(false);
    built.rep->Print();
    ASSERT_EQ(fakePrinter->Documents().size(), 1u);
    const auto& doc = fakePrinter->Documents()[0];
    ASSERT_EQ(doc.Pages.size(), size_t(pages - 2));
    // The first sheet matches the stored page 3, so the pages left out were still laid out and
    // used up their records.
    EXPECT_EQ(PageTexts(doc.Pages[0]), third);
}

TEST_F(PrinterObject, LoadGuessesThePaper) {
    {
        // 794 x 1123 pixels are 210 x 297 mm: A4 and A4Small both match, the earlier wins.
        QTemporaryDir dir;
        const QString name = dir.filePath("a4.bkp");
        const auto bytes = FileOfPages({PageOfSize(794, 1123)});
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        // Closing writes out what is still buffered, so Load finds the complete file.
        f.close();
        TBkPrinter printer(nullptr);
        // Starting from another paper makes the guess visible; with A4 set beforehand the check
        // would prove nothing.
        printer.SetPaperSize(TBkPaperSize::Letter);
        printer.Load(name);
        EXPECT_EQ(printer.PaperSize(), TBkPaperSize::A4);
        EXPECT_EQ(printer.Orientation(), TPrinterOrientation::poPortrait);
        // Paper sizes are in tenths of a millimetre.
        EXPECT_EQ(printer.PaperWidthValue(), 2100);
    }
    {
        // Landscape Letter (279.4 x 215.9 mm) from a stream.
        TBkPrinter printer(nullptr);
        // At 96 pixels to the inch 1056 x 816 is 11 x 8.5 inches. The page is wider than high, so
        // it is landscape, and the paper is found with its sides exchanged.
        printer.LoadFromStream(FileOfPages({PageOfSize(1056, 816)}));
        EXPECT_EQ(printer.PaperSize(), TBkPaperSize::Letter);
        EXPECT_EQ(printer.Orientation(), TPrinterOrientation::poLandscape);
    }
    {
        // A page of no common size sets only the orientation.
        TBkPrinter printer(nullptr);
        printer.SetPaperSize(TBkPaperSize::A5);
        // 300 x 200 pixels are about 79 x 53 mm, which matches no paper: A5 stays, and only the
        // greater width counts.
        printer.LoadFromStream(FileOfPages({PageOfSize(300, 200)}));
        EXPECT_EQ(printer.PaperSize(), TBkPaperSize::A5);
        EXPECT_EQ(printer.Orientation(), TPrinterOrientation::poLandscape);
    }
}

TEST_F(PrinterObject, DamagedFileLeavesThePagesAsTheyWere) {
    auto built = PreparedReport(20);
    TBkPrinter* printer = built.rep->ReportPrinter();
    const int pages = printer->PageCount();
    // A copy of the page's bytes, to show later that the page itself and not just the count
    // survived.
    const auto page2 = printer->GetPage(2)->bytes();
    auto bytes = FileOfPages({PageOfSize(794, 1123), PageOfSize(794, 1123)});
    // The cut takes off the end only, so the start of the file is still good when loading fails.
    bytes.resize(bytes.size() - 10);
    EXPECT_THROW(printer->LoadFromStream(bytes), EBkFileError);
    EXPECT_THROW(printer->Load("/nonexistent/x.bkp"), EBkFileError);
    // A failed load changes nothing: count, status and page contents are as before. A file that
    // can't be opened raises the same exception type as a damaged one.
    EXPECT_EQ(printer->PageCount(), pages);
    EXPECT_EQ(printer->Status(), TBkPrinterStatus::mpFinished);
    EXPECT_EQ(printer->GetPage(2)->bytes(), page2);
}

TEST_F(PrinterObject, SettingsAreReadFromAndWrittenIntoTheDeviceMode) {
    TBkPrinter printer(nullptr);
    const TBkPrinterSettings& s = printer.Settings();
    EXPECT_EQ(s.PixelsPerInchX, 300);
    EXPECT_EQ(s.LeftOffset, 40);
    EXPECT_EQ(s.TopOffset, 40);
    EXPECT_EQ(s.PaperSize, TBkPaperSize::A4);
    EXPECT_EQ(s.PaperWidth, 2100);
    EXPECT_EQ(s.OutputBin, TBkBin::Auto);
    EXPECT_TRUE(s.PaperSupported(TBkPaperSize::Letter));
    EXPECT_FALSE(s.PaperSupported(TBkPaperSize::Custom));
    const int index = printer.PrinterIndex();
    // An index of -1 isn't taken over; the printer chosen before stays.
    printer.SetPrinterIndex(-1);
    EXPECT_EQ(printer.PrinterIndex(), index);

    // These changes are made in the settings object; BeginDoc, with the printer as destination,
    // carries them into the device mode checked below.
    printer.Settings().PaperSize = TBkPaperSize::Letter;
    printer.Settings().Orientation = TPrinterOrientation::poLandscape;
    printer.SetCopies(3);
    printer.Settings().UseCustomBinCode = true;
    printer.Settings().CustomBinCode = 261;
    printer.SetDestination(TBkPrinterDestination::bkdPrinter);
    printer.BeginDoc();
    const classlib::TDeviceMode& mode = printer.VclPrinter()->DeviceMode();
    EXPECT_EQ(mode.dmPaperSize, classlib::DMPAPER_LETTER);
    // The width stays that of the upright sheet, 215.9 mm, although the page is landscape; the
    // turn is told by dmOrientation alone.
    EXPECT_EQ(mode.dmPaperWidth, 2159);
    EXPECT_EQ(mode.dmOrientation, classlib::DMORIENT_LANDSCAPE);
    EXPECT_EQ(mode.dmCopies, 3);
    // With UseCustomBinCode set, the custom code is written as the paper source in place of the
    // one from OutputBin.
    EXPECT_EQ(mode.dmDefaultSource, 261);
    // A print is laid out as the preview's page is, on the whole paper at the screen's
    // resolution; the printer's resolution and margins place each page as it is printed.
    EXPECT_EQ(printer.XPos(40 + 254), BkRound((40 + 254) * 0.37795L));
    printer.NewPage();
    printer.Canvas()->Pen().SetWidth(1);
    // 254 tenths of a millimetre are an inch, so the line starts an inch from both edges of the
    // paper.
    printer.Canvas()->MoveTo(printer.XPos(254), printer.YPos(254));
    printer.Canvas()->LineTo(printer.XPos(508), printer.YPos(254));
    printer.EndDoc();
    ASSERT_EQ(fakePrinter->Documents().size(), 1u);
    EXPECT_EQ(fakePrinter->Documents()[0].Mode.dmCopies, 3);
    ASSERT_EQ(fakePrinter->Documents()[0].Pages.size(), 1u);
    // An inch from the paper's corner is 214 tenths of a millimetre from the printable area's:
    // 253 of the printer's dots.
    int startX = -1, startY = -1;
    classlib::EnumEnhMetaFile(fakePrinter->Documents()[0].Pages[0].bytes(),
                              [&](const classlib::EmfRecord& r) {
                                  // A record starts with 4 bytes of type and 4 of size, so x lies
                                  // at offset 8 and y at 12. The test for a negative startX keeps
                                  // the first move and passes over later ones.
                                  if (r.type == classlib::EMR_MOVETOEX && startX < 0) {
                                      std::memcpy(&startX, r.bytes.data() + 8, 4);
                                      std::memcpy(&startY, r.bytes.data() + 12, 4);
                                  }
                                  // True keeps the enumeration going to the next record.
                                  return true;
                              });
    EXPECT_NEAR(startX, 253, 2);
    EXPECT_NEAR(startY, 253, 2);

    // A handler that takes the writing over leaves the printer's settings alone.
    TBkPrinter other(nullptr);
    bool asked = false;
    // The handler gets the device mode by reference. Setting `handled` makes its own 7 copies
    // stand.
    other.Settings().OnApplyPrinterSettings = [&](bool& handled, classlib::TDeviceMode& m) {
        asked = true;
        m.dmCopies = 7;
        handled = true;
    };
    other.Settings().ApplySettings();
    EXPECT_TRUE(asked);
    EXPECT_EQ(other.VclPrinter()->DeviceMode().dmCopies, 7);
}

TEST_F(PrinterObject, PrintQualityIsAlwaysStreamed) {
    TBriskRep rep;
    rep.SetName("Rep");
    rep.PrinterSettings()->SetPrintQuality(600);
    // The quality belongs to the PrinterSettings object, yet it has to appear in the text of the
    // report component.
    const std::string s = classlib::WriteComponentText(&rep);
    EXPECT_NE(s.find("PrintQuality = 600"), std::string::npos) << s;
}

TEST_F(PrinterObject, HyperlinksAndOutlineGoWithTheirPages) {
    TBkPrinter printer(nullptr);
    printer.BeginDoc();
    printer.NewPage();
    // Links and outline entries belong to the page that is open when they are added, so their
    // order among the NewPage calls matters.
    printer.AddHyperlink(classlib::TRect(10, 10, 20, 20), "EXT:https://example.org");
    printer.AddOutline(0, "Chapter", classlib::TRect(0, 0, 5, 5));
    printer.NewPage();
    printer.AddOutline(1, "Section", classlib::TRect(0, 0, 5, 5));
    printer.EndDoc();
    std::unique_ptr<classlib::TMetafile> page;
    std::optional<THyperlinkList> links;
    printer.GetPageEx(1, page, links);
    ASSERT_TRUE(page && links);
    EXPECT_EQ(links->front().Link, "EXT:https://example.org");
    // Page 2 has no links, and the call empties `links`, which still held the list of page 1.
    printer.GetPageEx(2, page, links);
    EXPECT_TRUE(page && !links);
    const auto entries = printer.Outline().Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Page, 1);
    EXPECT_EQ(entries[1].Page, 2);
}

TEST_F(PrinterObject, CancelledRecordingSavesTheCountOfItsPages) {
    TBkPrinter printer(nullptr);
    printer.BeginDoc();
    for (int i = 0; i < 3; ++i)
        printer.NewPage();
    // The third page is still open here. It is counted all the same, and the saved bytes carry
    // that count.
    printer.AbortDoc();
    EXPECT_EQ(printer.PageCount(), 3);
    TBkPrinter loaded(nullptr);
    loaded.LoadFromStream(printer.Pages().SaveToBytes());
    EXPECT_EQ(loaded.PageCount(), 3);
}

TEST_F(PrinterObject, DirectPrintingAndPdfExportOfStoredPages) {
    auto built = PreparedReport(30);
    TBkPrinter* printer = built.rep->ReportPrinter();
    ASSERT_GE(printer->PageCount(), 3);
    // The global printer outlives the test, so the one set here is taken away again at the end.
    classlib::SetGlobalPrinter(std::make_unique<classlib::TPrinter>());
    // The range is cut to the pages there are: 2 to 99 prints all but the first.
    printer->PrintMetafileDirect("unused", 2, 99);
    ASSERT_EQ(fakePrinter->Documents().size(), 1u);
    EXPECT_EQ(fakePrinter->Documents()[0].Pages.size(), size_t(printer->PageCount() - 1));

    // Clears what was recorded so far, so that the seven calls below come from the export alone.
    ClearServiceCalls();
    printer->ExportMetafile("out.pdf", 1, 2);
    const auto calls = ServiceCalls();
    // Create, Start and Finish leave four calls for the two pages, two for each; those of the
    // first are AcceptGraphic and NewPage.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0], "PDFWriter.Create out.pdf");
    // The whole printable page of the 300-dpi A4 printer with 4 mm margins.
    EXPECT_EQ(calls[1], "PDFWriter Start 2386x3414");
    // A result of 0 from rfind with position 0 means that the text begins with this; what follows
    // may differ.
    EXPECT_EQ(calls[2].rfind("PDFWriter AcceptGraphic 0,0 TBkStandInPageImage 794x1123", 0), 0u)
        << calls[2];
    EXPECT_EQ(calls[3], "PDFWriter NewPage");
    EXPECT_EQ(calls[6], "PDFWriter Finish");
    classlib::SetGlobalPrinter(nullptr);
}

} // namespace printer_object_test
