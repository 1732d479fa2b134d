// Printing: paper codes, the printer object over a PDF-file printer (checked with pdfinfo and
// pdftotext) and over a fake printer, and the print dialogs through the dialog hook.
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/print_dialogs.h"
#include "classlib/printing/printer.h"
#include "platform/testing/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace printer_test {

using namespace classlib;

namespace {

// Runs a poppler tool; empty when it is not installed.
std::optional<QString> run(const char* tool, const QStringList& args) {
    // The program is looked up on the PATH, so the tests depend on what the machine has installed.
    const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    // No value means "not installed", which a caller can turn into a skip. An empty string is a
    // different answer: the tool is there but gave nothing.
    if (exe.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(exe, args);
    // False after 20 seconds, and also when the program could not be started. The empty text then
    // fails the caller's content checks instead of skipping them.
    if (!p.waitForFinished(20000))
        return QString();
    // Only standard output is read, and the exit code is not looked at. A tool that complains on
    // its error channel shows up here as missing text.
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Installs printers for a test and gives the installed ones back afterwards.
struct Printers {
    // `defaultIndex` counts within `devices`. The tests declare this object before their TPrinter,
    // so the printer object is destroyed first and the list it was made from is taken away after
    // it.
    explicit Printers(std::vector<std::shared_ptr<TPrinterDevice>> devices, int defaultIndex = 0) {
        SetPrinterDevices(TPrinterList{std::move(devices), defaultIndex, {}});
    }
    // Runs also when an ASSERT leaves the test early. It also clears a list that the test itself
    // put in later with SetPrinterDevices, as the refresh test does.
    ~Printers() { SetPrinterDevices(std::nullopt); }
};

} // namespace

// Each paper code goes to a Qt page size and back. The size is compared in millimetres on the way,
// so a code that maps to the wrong sheet fails even if it returns as itself.
TEST(PaperCodes, EveryNamedSizeRoundTripsThroughQtPageSizes) {
    // Qt has no transverse sizes: those come back as the size they are cut from.
    const std::map<int, int> sameSheet = {{2, 1},   {10, 9},  {18, 1},  {54, 1}, {55, 9},
                                          {56, 50}, {61, 11}, {62, 13}, {67, 8}, {68, 63},
                                          {17, 3},  {42, 33}, {14, 41}};
    for (const TPaperInfo& paper : PaperSizes()) {
        SCOPED_TRACE(paper.name);
        const QPageSize size = PageSizeOf(paper.code);
        ASSERT_TRUE(size.isValid());
        const QSizeF mm = size.size(QPageSize::Millimeter);
        // One millimetre of tolerance, because Qt's own tables round sizes defined in inches or
        // points.
        EXPECT_NEAR(mm.width(), paper.widthMM, 1.0);
        EXPECT_NEAR(mm.height(), paper.lengthMM, 1.0);
        const int back = PaperCodeOf(size);
        // The map gives the code that may come back in place of the one sent: 10 may return as 9.
        // Another code in its place fails, and so does a changed code that has no entry here. A
        // listed code that returns unchanged passes as well.
        auto alias = sameSheet.find(paper.code);
        if (back != paper.code) {
            EXPECT_NE(alias, sameSheet.end()) << paper.code << " came back as " << back;
            // The EXPECT above does not leave the test, so the end iterator must be kept from
            // being dereferenced here.
            if (alias != sameSheet.end()) {
                EXPECT_EQ(back, alias->second);
            }
        }
    }
    EXPECT_EQ(PaperCodeOf(QPageSize(QPageSize::A4)), DMPAPER_A4);
    EXPECT_EQ(PaperCodeOf(QPageSize(QPageSize::Letter)), DMPAPER_LETTER);
    // 123 x 45 mm is near no named sheet, so the answer must be the user-defined code and not the
    // closest name.
    EXPECT_EQ(PaperCodeOf(QPageSize(QSizeF(123, 45), QPageSize::Millimeter)), DMPAPER_USER);

    // Custom sizes in 0.1 mm, and a named size given with its own dimensions.
    TDeviceMode custom;
    custom.dmPaperSize = DMPAPER_USER;
    custom.dmPaperWidth = 1000;
    custom.dmPaperLength = 1500;
    // The bits say which members of the mode count. Without the width and length bits the two
    // measurements would not be marked as set.
    custom.dmFields = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
    // 1000 and 1500 tenths of a millimetre are 100 x 150 mm.
    EXPECT_EQ(PageSizeOf(custom).size(QPageSize::Millimeter), QSizeF(100, 150));
    TDeviceMode a5;
    a5.dmPaperSize = DMPAPER_A5;
    a5.dmPaperWidth = 1480;
    a5.dmPaperLength = 2100;
    a5.dmFields = custom.dmFields;
    // The explicit 148 x 210 mm agree with the code, so the result must keep the identity A5 and
    // not turn into a custom size of the same measurements.
    EXPECT_EQ(PageSizeOf(a5).id(), QPageSize::A5);

    // Bins and Qt's paper sources.
    for (int bin : {DMBIN_UPPER, DMBIN_LOWER, DMBIN_MIDDLE, DMBIN_MANUAL, DMBIN_ENVELOPE,
                    DMBIN_ENVMANUAL, DMBIN_AUTO, DMBIN_TRACTOR, DMBIN_SMALLFMT, DMBIN_LARGEFMT,
                    DMBIN_LARGECAPACITY, DMBIN_CASSETTE, DMBIN_FORMSOURCE})
        EXPECT_EQ(BinOf(PaperSourceOf(bin)), bin);
}

// Prints through the real PDF device and reads the file back with outside tools, so the result is
// judged by programs that share no code with the printer.
TEST(PdfFilePrinter, TwoPagesReachTheFileWithTheirSizeAndText) {
    QTemporaryDir dir;
    const QString file = dir.filePath("zones.pdf");
    Printers installed({std::make_shared<TPdfFilePrinter>(QStringLiteral("PDF file"), file)});
    TPrinter printer;
    ASSERT_EQ(printer.Printers(), QStringList{"PDF file"});
    printer.Title = "Zones";
    EXPECT_EQ(printer.GetDeviceCaps(LOGPIXELSX), 600);
    EXPECT_EQ(printer.GetDeviceCaps(PHYSICALOFFSETX), 0);
    // The sheet has no unprintable edge here, so the page is the whole A4 width: 2100 tenths of a
    // millimetre at 600 dots per inch, with 254 tenths to the inch, is 4960.6 and rounds to 4961
    // dots.
    EXPECT_EQ(printer.PageWidth(), MulDiv(2100, 600, 254));

    printer.BeginDoc();
    EXPECT_TRUE(printer.Printing());
    TCanvas& c = printer.Canvas();
    c.Font().SetName("Arial");
    c.Font().SetSize(14);
    c.Rectangle(200, 200, 4000, 1000);
    c.TextOut(300, 300, "Zone report page one");
    printer.NewPage();
    // BeginDoc opens page one itself, so a single NewPage leads to page two.
    EXPECT_EQ(printer.PageNumber(), 2);
    printer.Canvas().TextOut(300, 300, "Partition page two");
    printer.EndDoc();
    EXPECT_FALSE(printer.Printing());
    ASSERT_TRUE(QFile::exists(file));
    // Written beside the file and renamed: no temporary file stays.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"zones.pdf"});

    QDir(QString(KX_BINARY_DIR)).mkpath("test-artifacts");
    const QString kept = (QString(KX_BINARY_DIR) + "/test-artifacts/printed_two_pages.pdf");
    // QFile::copy refuses to replace an existing file, so a copy from an earlier run has to go
    // first. The copy is there to be looked at, since the temporary folder is deleted with the
    // test.
    QFile::remove(kept);
    QFile::copy(file, kept);

    auto info = run("pdfinfo", {file});
    // A skip leaves the test at once: the checks above have run, but the landscape document
    // further down is not printed either.
    if (!info)
        GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_TRUE(info->contains(QRegularExpression("Pages:\\s+2\\n"))) << info->toStdString();
    // A4 is 595.28 x 841.89 points. The pattern takes the numbers rounded up or down, with or
    // without decimals, and relies on pdfinfo recognising the sheet as A4.
    EXPECT_TRUE(info->contains(
        QRegularExpression("Page size:\\s+59[56](\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")))
        << info->toStdString();
    EXPECT_TRUE(info->contains(QRegularExpression("Title:\\s+Zones"))) << info->toStdString();
    // The "-" sends the text to standard output, where `run` reads it.
    auto text = run("pdftotext", {file, "-"});
    ASSERT_TRUE(text);
    const qsizetype one = text->indexOf("Zone report page one");
    const qsizetype feed = text->indexOf('\f');
    const qsizetype two = text->indexOf("Partition page two");
    // pdftotext ends a page with a form feed. The first one lying between the two texts proves
    // that they are on different pages and in the right order.
    EXPECT_TRUE(one >= 0 && feed > one && two > feed) << text->toStdString();

    // Landscape Letter.
    printer.DeviceMode().dmPaperSize = DMPAPER_LETTER;
    // With these bits cleared the paper code alone decides the size, so measurements left over
    // from A4 cannot contradict Letter.
    printer.DeviceMode().dmFields &= ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
    printer.SetOrientation(TPrinterOrientation::poLandscape);
    printer.BeginDoc();
    printer.Canvas().TextOut(100, 100, "Wide");
    printer.EndDoc();
    info = run("pdfinfo", {file});
    // Letter is 612 x 792 points upright, so landscape swaps the two. The same object has printed
    // again to the same path, and its second document has replaced the first.
    EXPECT_TRUE(info->contains("792 x 612 pts (letter)")) << info->toStdString();
}

// A device made without a path asks for one in BeginDoc. The recorder stands in for the user, and
// each answer must be queued before the call that opens the dialog.
TEST(PdfFilePrinter, WithoutAFileItAsksAndACancelPrintsNothing) {
    QTemporaryDir dir;
    Printers installed({std::make_shared<TPdfFilePrinter>()});
    TPrinter printer;
    testing_support::DialogRecorder dialogs;
    dialogs.queueResult(platform::IDCANCEL);
    printer.Title = "Report";
    EXPECT_THROW(printer.BeginDoc(), EPrintCancelled);
    // The cancel comes before the document counts as begun, so the object is idle and BeginDoc can
    // be called again, as happens below.
    EXPECT_FALSE(printer.Printing());
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogRequest::Kind::SaveFile);
    EXPECT_EQ(dialogs.requests()[0].fileName, "Report.pdf");
    // A title is proposed as a name a file may take: not a path into a folder, not a pattern.
    printer.Title = QString::fromUtf8("Anlage Süd / Nord *");
    dialogs.queueResult(platform::IDCANCEL);
    EXPECT_THROW(printer.BeginDoc(), EPrintCancelled);
    ASSERT_EQ(dialogs.requests().size(), 2u);
    // The slash has become a dash, and the star has gone together with the blank before it, so no
    // space is left in front of ".pdf".
    EXPECT_EQ(dialogs.requests()[1].fileName.toStdString(), "Anlage Süd - Nord.pdf");

    const QString chosen = dir.filePath("chosen.pdf");
    dialogs.queueFile(chosen);
    printer.BeginDoc();
    printer.Canvas().TextOut(10, 10, "x");
    printer.EndDoc();
    EXPECT_TRUE(QFile::exists(chosen));

    // An aborted document leaves no file behind.
    dialogs.queueFile(dir.filePath("aborted.pdf"));
    printer.BeginDoc();
    printer.Abort();
    EXPECT_TRUE(printer.Aborted());
    EXPECT_FALSE(QFile::exists(dir.filePath("aborted.pdf")));
    // Hidden files are listed too, so a temporary file left by the aborted document would show.
    // Only the file of the document before it may be there.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"chosen.pdf"});
}

// A PDF file that cannot be written is named as the user chose it, with the system's reason: on
// a full disk at the end (the older file whole, nothing left beside it), in a folder that takes
// no file before anything is drawn.
TEST(PdfFilePrinter, AFileThatCannotBeWrittenIsNamedWithItsReason) {
    // Turns the outcome into a text that can be compared: the error's message, or "printed" when
    // nothing was thrown. An exception that is not an EPrinter passes through and fails the test.
    const auto message = [](const std::function<void()>& print) {
        try {
            print();
        } catch (const EPrinter& e) {
            return std::string(e.what());
        }
        return std::string("printed");
    };
    {
        testing_support::FullDisk disk;
        const QString file = disk.file(QString::fromUtf8("Bericht Süd.pdf"));
        {
            // The inner block closes this file, and so writes its buffer out, before the disk is
            // filled.
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the older report");
        }
        Printers installed({std::make_shared<TPdfFilePrinter>(QStringLiteral("PDF file"), file)});
        TPrinter printer;
        // Filled only now: the older file needed room, while the new document must find none.
        disk.fill();
        EXPECT_EQ(message([&] {
                      printer.BeginDoc();
                      printer.Canvas().TextOut(300, 300, "Zone report");
                      printer.EndDoc();
                  }),
                  "Cannot write file \"" + file.toStdString() + "\": No space left on device.");
        EXPECT_FALSE(printer.Printing());
        disk.free();
        // "the older report" is 16 bytes long. Any other size would mean that the failed print had
        // cut or replaced the older file.
        EXPECT_EQ(testing_support::readFileBytes(file).size(), 16u);
        EXPECT_EQ(disk.entries(), QStringList{QString::fromUtf8("Bericht Süd.pdf")});
    }
    for (const auto kind : {testing_support::RefusingFolder::ReadOnly,
                            testing_support::RefusingFolder::NotTheUsers}) {
        testing_support::RefusingFolder folder(kind);
        if (!folder.made())
            continue; // not on this machine (see the helper)
        const QString file = folder.path() + QString::fromUtf8("/Bericht Süd.pdf");
        Printers installed({std::make_shared<TPdfFilePrinter>(QStringLiteral("PDF file"), file)});
        TPrinter printer;
        // Only BeginDoc is called. If the folder's refusal surfaced later, in EndDoc, the result
        // here would be "printed" and the comparison would fail.
        EXPECT_EQ(message([&] { printer.BeginDoc(); }),
                  "Cannot create file \"" + file.toStdString() + "\": " + folder.reason() + ".");
        EXPECT_FALSE(printer.Printing());
    }
}

// A print server that cannot be reached leaves the PDF-file printer the only one listed: it is
// said, not printed into unasked, when no printer was chosen (the default one is not known); a
// printer chosen before is said to be missing. The PDF printer chosen by the user still asks for
// its file.
TEST(SystemPrinters, AServerThatCannotBeReachedIsSaidInsteadOfPrintingIntoAFile) {
    QTemporaryDir dir;
    // A variable that is not set gives a null array, unlike one set to an empty text. The
    // restoring at the end depends on that difference.
    const QByteArray server = qgetenv("CUPS_SERVER");
    // The path lies in a folder made just now, so nothing can be listening there.
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath("no-server.sock")));
    // Drops any installed list so that the printers are taken from the system. This comes after
    // the address is changed and before the TPrinter is made.
    SetPrinterDevices(std::nullopt);
    testing_support::DialogRecorder dialogs;
    {
        TPrinter printer;
        EXPECT_EQ(printer.Printers(), QStringList{"PDF file"});
        EXPECT_TRUE(printer.Unavailable().startsWith("The print server cannot be reached"))
            << printer.Unavailable().toStdString();
        try {
            printer.BeginDoc();
            ADD_FAILURE() << "printed";
        } catch (const EPrinter& e) {
            // The error on printing must carry the same text as Unavailable(), so a program can
            // show either one.
            EXPECT_EQ(std::string(e.what()), printer.Unavailable().toStdString());
        }
        EXPECT_THROW(printer.SelectPrinter("Office"), EPrinter);
        // Neither failed attempt may have opened the save dialog, which would mean falling back to
        // the PDF file unasked.
        EXPECT_TRUE(dialogs.requests().empty());

        // The list still has the same single entry. What changes is that it is now an explicit
        // choice, and so BeginDoc goes on to ask for a file.
        printer.SetPrinterIndex(0); // the PDF printer, chosen
        dialogs.queueResult(platform::IDCANCEL);
        EXPECT_THROW(printer.BeginDoc(), EPrintCancelled);
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogRequest::Kind::SaveFile);
    }
    if (server.isNull())
        qunsetenv("CUPS_SERVER");
    else
        qputenv("CUPS_SERVER", server);
}

TEST(FakePrinter, RecordsDocumentsPagesAndSettings) {
    auto fake = std::make_shared<TFakePrinter>(QStringLiteral("Office"), 300);
    auto pdf = std::make_shared<TPdfFilePrinter>(QStringLiteral("PDF file"));
    // Index 1 makes the fake printer the default, so a new TPrinter starts on it and not on the
    // first in the list.
    Printers installed({pdf, fake}, 1);
    TPrinter printer;
    EXPECT_EQ(printer.PrinterIndex(), 1);
    EXPECT_EQ(&printer.Device(), fake.get());
    EXPECT_EQ(printer.GetDeviceCaps(LOGPIXELSX), 300);
    // The fake has a margin of 4 mm: 40 tenths at 300 dots per inch is 47.2, so 47 dots.
    EXPECT_EQ(printer.GetDeviceCaps(PHYSICALOFFSETX), MulDiv(40, 300, 254));
    EXPECT_EQ(printer.GetDeviceCaps(PHYSICALWIDTH), MulDiv(2100, 300, 254));
    // Measuring before printing uses the printer's resolution.
    printer.Canvas().Font().SetName("Arial");
    printer.Canvas().Font().SetSize(10);
    // A font height below zero is the character height without the leading. 10 points at 300 dots
    // per inch is 41.7, so -42.
    EXPECT_EQ(printer.Canvas().Font().Height(), -MulDiv(10, 300, 72));

    printer.SetCopies(2);
    printer.SetOrientation(TPrinterOrientation::poLandscape);
    printer.Title = "Zones";
    printer.BeginDoc();
    const int pageWidth = printer.PageWidth();
    EXPECT_EQ(pageWidth, printer.Canvas().GetDeviceCaps(HORZRES));
    // A4 on its side is 2970 tenths wide, less two margins of 40: 3413 dots when converted at
    // once. Converting each part first gives 3508 - 2 * 47 = 3414, hence the tolerance of one.
    EXPECT_NEAR(pageWidth, MulDiv(2970 - 80, 300, 254), 1);
    // While a document is open, neither a second one nor a change of printer is accepted, and the
    // refusal must leave the open document usable.
    EXPECT_THROW(printer.BeginDoc(), EPrinter);
    EXPECT_THROW(printer.SetPrinterIndex(0), EPrinter);
    printer.Canvas().TextOut(10, 10, "First page");
    printer.NewPage();
    printer.Canvas().TextOut(10, 10, "Second page");
    printer.EndDoc();
    EXPECT_THROW(printer.NewPage(), EPrinter);
    EXPECT_THROW(printer.EndDoc(), EPrinter);

    // The exact list also shows that the refused calls never reached the device. Two pages need
    // one NewPage, since StartDoc brings the first.
    EXPECT_EQ(fake->Calls(), (std::vector<std::string>{"StartDoc Zones", "NewPage", "EndDoc"}));
    ASSERT_EQ(fake->Documents().size(), 1u);
    const TFakePrinter::Document& doc = fake->Documents()[0];
    EXPECT_TRUE(doc.Ended);
    EXPECT_EQ(doc.Mode.dmCopies, 2);
    EXPECT_EQ(doc.Mode.dmOrientation, DMORIENT_LANDSCAPE);
    ASSERT_EQ(doc.Pages.size(), 2u);
    EXPECT_EQ(TFakePrinter::PageTexts(doc.Pages[1]), std::vector<std::u16string>{u"Second page"});
    // Landscape A4 less the margins, recorded at the printer's resolution.
    auto header = doc.Pages[0].header();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->device.cx, pageWidth);
    // The recorded width is in hundredths of a millimetre, 2540 to the inch: 3413 dots at 300 per
    // inch give 28897, about 289 mm.
    EXPECT_EQ(doc.Pages[0].MMWidth(), MulDiv(pageWidth, 2540, 300));

    // A printer that fails: the error reaches the caller and the object can print again.
    fake->FailEndDoc = true;
    printer.BeginDoc();
    EXPECT_THROW(printer.EndDoc(), EPrinter);
    // A failed EndDoc still closes the document on the object's side. Otherwise the next BeginDoc
    // would be refused as a second one.
    EXPECT_FALSE(printer.Printing());
    // Reset so that the next error can only come from the start of the document.
    fake->FailEndDoc = false;
    fake->FailStartDoc = true;
    EXPECT_THROW(printer.BeginDoc(), EPrinter);
    EXPECT_FALSE(printer.Printing());
}

TEST(PrinterObject, ChoosesPrintersByIndexAndNameAndKeepsTheChoiceOnRefresh) {
    auto a = std::make_shared<TFakePrinter>(QStringLiteral("Alpha"));
    auto b = std::make_shared<TFakePrinter>(QStringLiteral("Beta"), 600);
    Printers installed({a, b}, 0);
    TPrinter printer;
    EXPECT_EQ(printer.Printers(), (QStringList{"Alpha", "Beta"}));
    // Two printers have the indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_THROW(printer.SetPrinterIndex(2), EPrinter);
    printer.SetPrinterIndex(1);
    EXPECT_EQ(printer.GetDeviceCaps(LOGPIXELSY), 600);
    // -1 stands for the default printer, which is index 0 in this list. Beta was chosen just
    // before, so the change is visible.
    printer.SetPrinterIndex(-1);
    EXPECT_EQ(printer.PrinterIndex(), 0);

    TDeviceMode mode = b->DefaultDeviceMode();
    mode.dmPaperSize = DMPAPER_LEGAL;
    mode.dmFields &= ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
    // The name is matched without regard to case. The mode handed over replaces the printer's own
    // settings, which the Legal paper below shows.
    printer.SetPrinter("beta", QString(), QString(), &mode);
    EXPECT_EQ(printer.PrinterIndex(), 1);
    QString device, driver, port;
    TDeviceMode got;
    printer.GetPrinter(device, driver, port, got);
    EXPECT_EQ(device, "Beta");
    EXPECT_EQ(got.dmPaperSize, DMPAPER_LEGAL);
    // Legal is 14 inches long, or 355.6 mm: at 600 dots per inch exactly 8400 dots.
    EXPECT_EQ(printer.GetDeviceCaps(PHYSICALHEIGHT), MulDiv(3556, 600, 254));
    EXPECT_THROW(printer.SetPrinter("Gamma", QString(), QString(), nullptr), EPrinter);

    SetPrinterDevices(
        TPrinterList{{std::make_shared<TFakePrinter>(QStringLiteral("New")), b}, 0, {}});
    printer.Refresh();
    // The new list's default is index 0, so a choice lost in the refresh would show as 0 here.
    EXPECT_EQ(printer.PrinterIndex(), 1); // Beta is still chosen
}

TEST(PrintDialogs, AnswersThroughTheHookReachThePrinterObject) {
    auto a = std::make_shared<TFakePrinter>(QStringLiteral("Alpha"));
    auto b = std::make_shared<TFakePrinter>(QStringLiteral("Beta"));
    Printers installed({a, b}, 0);
    TPrinter printer;
    testing_support::DialogRecorder dialogs;

    TPrintDialog print;
    print.MinPage = 1;
    print.MaxPage = 5;
    print.FromPage = 1;
    print.ToPage = 5;
    print.Options = poPageNums;
    // The user picks Beta, Letter, landscape, three collated copies of pages 2 to 3.
    platform::DialogAnswer answer;
    answer.result = platform::IDOK;
    answer.print = {platform::PrintDialogData()};
    dialogs.queue(answer);
    // This first round serves to capture what the dialog is given, including its callback. The
    // second round builds the user's answer from it.
    ASSERT_TRUE(print.Execute(printer)); // as shown: nothing changes
    // Taken as a copy, because the second Execute adds another request to the recorder's list.
    const platform::PrintDialogData shown = dialogs.requests()[0].print;
    EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogRequest::Kind::Print);
    EXPECT_EQ(shown.printers, (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(shown.paper, DMPAPER_A4);
    EXPECT_TRUE(shown.pageNumsEnabled);
    EXPECT_EQ(shown.maxPage, 5);
    EXPECT_FALSE(shown.papers.empty());
    EXPECT_EQ(shown.bins.size(), 3u);

    platform::PrintDialogData choice = shown;
    choice.printerIndex = 1;
    ASSERT_TRUE(choice.printerChanged);
    // The dialog calls this when another printer is picked, and it rewrites the data it is given.
    // The user's other choices are therefore made after it, as in a real dialog.
    choice.printerChanged(choice);
    choice.paper = DMPAPER_LETTER;
    choice.orientation = 2;
    choice.copies = 3;
    choice.collate = true;
    // Here 2 means a range of pages and comes back as prPageNums; the orientation 2 above is
    // landscape.
    choice.printRange = 2;
    choice.fromPage = 2;
    choice.toPage = 3;
    choice.bin = DMBIN_MANUAL;
    answer.print = {choice};
    dialogs.queue(answer);
    ASSERT_TRUE(print.Execute(printer));
    EXPECT_EQ(printer.PrinterIndex(), 1);
    EXPECT_EQ(printer.DeviceMode().dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(printer.Orientation(), TPrinterOrientation::poLandscape);
    EXPECT_EQ(printer.Copies(), 3);
    EXPECT_EQ(printer.DeviceMode().dmCollate, DMCOLLATE_TRUE);
    EXPECT_EQ(printer.DeviceMode().dmDefaultSource, DMBIN_MANUAL);
    EXPECT_EQ(print.PrintRange, TPrintRange::prPageNums);
    EXPECT_EQ(print.FromPage, 2);
    EXPECT_EQ(print.ToPage, 3);
    // Letter on its side is 11 inches wide, or 279.4 mm: 3300 dots at the fake printer's 300 per
    // inch.
    EXPECT_EQ(printer.GetDeviceCaps(PHYSICALWIDTH), MulDiv(2794, 300, 254));

    // Cancelled: nothing changes.
    dialogs.queueResult(platform::IDCANCEL);
    TPrinterSetupDialog setup;
    EXPECT_FALSE(setup.Execute(printer));
    EXPECT_EQ(dialogs.requests().back().kind, platform::DialogRequest::Kind::PrinterSetup);
    EXPECT_EQ(printer.PrinterIndex(), 1);
}

// A driver that answers the question for its capabilities with an error (as one whose
// resolution list could not be read did).
class TFailingDriver : public TFakePrinter {
public:
    using TFakePrinter::TFakePrinter;
    // A standard exception and not an EPrinter, so code that catches only the printing errors
    // would let it through.
    TPrinterCapabilities Capabilities() const override {
        throw std::length_error("cannot create std::vector larger than max_size()");
    }
    TDeviceMode DefaultDeviceMode() const override {
        TDeviceMode mode;
        // Asks Capabilities() and so throws as well: the driver fails for its default settings
        // just as it does for its papers.
        mode.dmFields = Capabilities().Fields;
        return mode;
    }
};

// Choosing such a printer in the dialog's list tells the user why it shows no papers; the dialog
// stays and goes on with another printer.
TEST(PrintDialogs, APrinterThatCannotBeAskedIsReportedAndTheDialogStays) {
    auto good = std::make_shared<TFakePrinter>(QStringLiteral("Alpha"));
    auto failing = std::make_shared<TFailingDriver>(QStringLiteral("Beta"));
    Printers installed({good, failing}, 0);
    TPrinter printer;
    std::vector<platform::DialogRequest> messages;
    // The previous handler is kept so that it can be put back after the dialog.
    platform::DialogHandler previous =
        platform::setDialogHandler([&](const platform::DialogRequest& r) {
            platform::DialogAnswer answer;
            // The error report is a dialog request too, and it reaches this same handler while the
            // print request is still being answered. It is recorded and gets a plain answer.
            if (r.kind != platform::DialogRequest::Kind::Print) {
                messages.push_back(r);
                return answer;
            }
            platform::PrintDialogData d = r.print;
            d.printerIndex = 1;
            // Asking Beta throws inside the callback. The error must be turned into a message
            // there and not come out of this call, or the handler would never get to pick another
            // printer.
            d.printerChanged(d);
            EXPECT_TRUE(d.papers.empty());
            d.printerIndex = 0;
            d.printerChanged(d);
            // Back on Alpha the papers are filled again, so the failure left nothing behind in the
            // dialog's data.
            EXPECT_FALSE(d.papers.empty());
            answer.print = {d};
            return answer;
        });
    TPrintDialog print;
    // Catching an exception here also makes sure that the next line runs and the old handler is
    // put back. This matters because the lambda refers to locals of this test.
    EXPECT_NO_THROW(EXPECT_TRUE(print.Execute(printer)));
    platform::setDialogHandler(previous);
    // Exactly one message: Beta's failure is reported once, and going back to Alpha reports
    // nothing.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Beta");
    EXPECT_TRUE(messages[0].text.contains("max_size")) << messages[0].text.toStdString();
    EXPECT_EQ(printer.PrinterIndex(), 0);
}

} // namespace printer_test
