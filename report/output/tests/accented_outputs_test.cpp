// One small report with accented texts ("Zürich-Ost", "Ça fait 5€") through every writer and
// viewer, each file read back by an outside reader where one is installed: the texts are
// Windows-1252 bytes inside the engine and must reach the reader as the same letters.
#include "report/output/ascii_filter.h"
#include "report/output/csv_filter.h"
#include "report/output/html_filter.h"
#include "report/output/pdf_filter.h"
#include "report/output/rtf_filter.h"
#include "report/output/wmf_filter.h"
#include "report/output/xls_filter.h"
#include "report/output/xml_document.h"
#include "report/output/xml_document_filter.h"
#include "report/output/xml_viewer.h"

#include "classlib/emf/metafile.h"
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer.h"
#include "classlib/printing/printer_device.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/core/frame.h"
#include "report/output/tests/output_support.h"

#include <QListView>
#include <QUrl>

namespace accented_outputs_test {

using namespace report;
using namespace output_support;

// The texts as the engine holds them (Windows-1252) and as readers give them back (UTF-8).
const std::string kPlace = "Z\xFCrich-Ost";
// The letter ü is the single byte FC in Windows-1252 and the pair C3 BC in UTF-8, so a search for
// one form cannot find the other.
const std::string kPlaceUtf8 = "Z\xC3\xBCrich-Ost";
// Split into two literals because a hex escape takes every hex digit after it: written in one
// piece, the "a" would join C7.
const std::string kNote = "\xC7"
                          "a fait 5\x80";
const std::string kNoteUtf8 = "\xC3\x87"
                              "a fait 5\xE2\x82\xAC";

// Builds a report with a label in the title band and one detail line for each of three areas, the
// first of them equal to kPlace. The tests differ only in the filter they send it through and the
// reader that checks the file.
class AccentedOutputs : public controls_support::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        RegisterBkControlClasses();
        classlib::TPrinterList printers;
        // The fake becomes the only device and the default one; Refresh follows so that the global
        // printer takes up the new list. Documents printed later can then be read from the fake.
        printers.Devices.push_back(fake);
        printers.DefaultIndex = 0;
        classlib::SetPrinterDevices(printers);
        classlib::Printer().Refresh();
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("AccentForm");
        // Created with the form as owner, like the report and its controls below; TearDown
        // releases the form alone.
        auto* places = new classlib::TClientDataSet(form.get());
        places->SetName("Places");
        places->CreateField("Area", classlib::TFieldType::ftString, 20);
        places->Open();
        // Each literal is in Windows-1252 and is converted before it enters the dataset.
        for (const char* area : {"Z\xFCrich-Ost", "Gen\xE8ve", "K\xF6ln"})
            places->AppendRecord({platform::fromAnsi(area)});
        rep = new TBriskRep(form.get());
        rep->SetName("AccentReport");
        rep->SetParent(form.get());
        rep->SetDataSet(places);
        rep->SetReportTitle(kPlace);
        rep->SetShowProgress(false);
        TBkBand* title = rep->CreateBand(rbTitle);
        title->SetName("TitleBand");
        title->GetBandSize()->SetHeight(10);
        note = place<TBkLabel>(title, "Note");
        note->SetCaption(kNote);
        TBkBand* detail = rep->CreateBand(rbDetail);
        detail->SetName("DetailBand");
        detail->GetBandSize()->SetHeight(8);
        detail->Frame()->SetDrawBottom(true);
        auto* area = place<TBkDBText>(detail, "AreaText");
        area->SetDataSet(places);
        area->SetDataField("Area");
        classlib::AddGlobalRoot(form.get());
    }
    void TearDown() override {
        // The form must leave the global roots before it is destroyed, or the list would keep a
        // dangling pointer.
        classlib::RemoveGlobalRoot(form.get());
        form.reset();
        ControlsTest::TearDown();
        classlib::Printer().Refresh();
    }
    // Gives every control the same font and the same place in its band; the two controls made here
    // sit in different bands and so do not cover each other.
    template <class T> T* place(TBkControl* band, const char* name) {
        auto* c = new T(form.get());
        c->SetName(name);
        c->SetParent(band);
        c->Font().SetName("Arial");
        c->Font().SetSize(10);
        c->Size()->SetValues(5, 10, 1, 80);
        return c;
    }
    QString path(const char* name) const { return dir.filePath(name); }
    // The name must be the one the filter was built with, since the filter writes there and the
    // result is read from here.
    std::string exported(TBkExportFilter& filter, const char* name) {
        rep->ExportToFilter(&filter);
        return ReadAll(path(name));
    }
    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    // Shared with the printer list, so a test can look at the printed documents through its own
    // pointer.
    std::shared_ptr<classlib::TFakePrinter> fake = std::make_shared<classlib::TFakePrinter>();
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    // This and note point into the form and are valid only until TearDown resets it.
    TBriskRep* rep = nullptr;
    TBkLabel* note = nullptr;
    QTemporaryDir dir;
};

TEST_F(AccentedOutputs, PdfTextReadsBackAsTheSameLetters) {
    TBkPDFDocumentFilter pdf(path("a.pdf").toStdString());
    exported(pdf, "a.pdf");
    // The final "-" sends the text to standard output, and the encoding option makes it comparable
    // with the UTF-8 constants.
    const ToolRun run = RunTool("pdftotext", {"-enc", "UTF-8", path("a.pdf"), "-"});
    if (!run.Found)
        GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(has(run.Out, kPlaceUtf8)) << run.Out;
    EXPECT_TRUE(has(run.Out, kNoteUtf8)) << run.Out;
    EXPECT_TRUE(has(run.Out, "K\xC3\xB6ln")) << run.Out;
}

TEST_F(AccentedOutputs, HtmlDeclaresItsCharacterSetAndABrowserShowsTheLetters) {
    TBkGHTMLDocumentFilter html(path("a.htm").toStdString());
    const std::string bytes = exported(html, "a.htm");
    // The closing quote is part of the search, so a longer character set name would not pass.
    EXPECT_TRUE(has(bytes, "charset=windows-1252\"")) << bytes;
    EXPECT_TRUE(has(bytes, kPlace));
    const std::vector<std::string> doms = BrowserDoms(path("profiles"), {path("a.htm")});
    if (doms.empty())
        GTEST_SKIP() << "chromium is not installed";
    // The file holds FC for ü and the browser's answer is UTF-8, so a match shows that the browser
    // decoded the bytes by the declared character set.
    EXPECT_TRUE(has(doms[0], kPlaceUtf8)) << doms[0];
    EXPECT_TRUE(has(doms[0], "Gen\xC3\xA8ve")) << doms[0];
    EXPECT_TRUE(has(doms[0], "5\xE2\x82\xAC")) << doms[0];
}

TEST_F(AccentedOutputs, XmlDocumentParsesAndItsViewerSearchesShowsAndPrintsTheLetters) {
    TBkXDocumentFilter xml(path("a.xml").toStdString());
    const std::string bytes = exported(xml, "a.xml");
    // Does two jobs: the exit code tells whether the document is well-formed, and the re-encoded
    // output whether its letters are right.
    const ToolRun lint = RunTool("xmllint", {"--encode", "UTF-8", path("a.xml")});
    if (lint.Found) {
        EXPECT_EQ(lint.ExitCode, 0) << lint.Err;
        EXPECT_TRUE(has(lint.Out, kPlaceUtf8)) << lint.Out;
        EXPECT_TRUE(has(lint.Out, kNoteUtf8)) << lint.Out;
    } else {
        // A failure, not a skip: GTEST_SKIP would leave the test here, and the viewer checks below
        // do not need the tool.
        ADD_FAILURE() << "xmllint is not installed";
    }

    auto doc = std::make_shared<TBkXDocument>();
    ASSERT_TRUE(doc->LoadFromBytes(QByteArray::fromStdString(bytes))) << doc->LoadError();
    // Set before the viewer and the printer get the document: the window title, the status text
    // and the title of the print job are all compared with it.
    doc->ReportTitle = kPlace;
    TBkXStandardViewer viewer;
    viewer.SetDocument(doc, TBkXViewerOptions());
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Z\u00FCrich-Ost"));
    EXPECT_EQ(viewer.StatusText(2), QStringLiteral("Z\u00FCrich-Ost"));
    // Searched as the user types it, in any case.
    viewer.Find(platform::toAnsi(QStringLiteral("Z\u00DCRICH")), false);
    // The search typed in capitals must find the text, so Ü (DC) has to match ü (FC), which
    // folding ASCII letters alone would miss.
    ASSERT_EQ(viewer.SearchResults()->model()->rowCount(), 1);
    EXPECT_EQ(viewer.SearchResults()->model()->index(0, 0).data().toString(), QStringLiteral("Z\u00FCrich-Ost"));
    // Here the case counts, and the caption is searched exactly as the engine holds it.
    viewer.Find(kNote, true);
    ASSERT_EQ(viewer.SearchResults()->model()->rowCount(), 1);
    EXPECT_EQ(viewer.SearchResults()->model()->index(0, 0).data().toString(), QStringLiteral("\u00C7a fait 5\u20AC"));

    doc->Print(classlib::Printer(), 1, 1);
    ASSERT_FALSE(fake->Documents().empty());
    EXPECT_EQ(fake->Documents().back().Title, QStringLiteral("Z\u00FCrich-Ost"));

    // Saved as HTML, the document declares its bytes too.
    EXPECT_TRUE(has(doc->SaveAsHTMLStream(dir.path().toStdString()), "charset=windows-1252\""));
}

// On a desktop of another code page the document holds that page's letters: any XML reader
// (the tests read every document they write with an outside parser as well) and the viewer give
// back what was written, bytes that windows-1252 leaves undefined among them.
TEST_F(AccentedOutputs, XmlDocumentHoldsTheLettersOfTheDesktopsCodePage) {
    // The text is in bytes of its own code page, not in Windows-1252 like the constants above.
    struct Desktop {
        int codePage;
        std::string text;
    };
    // The first row has 81, 8D, 8F, 90 and 9D, the five bytes without a character in Windows-1252.
    // The third has two-byte characters whose second byte can be plain ASCII, such as 81 40 with
    // "@" last, so handling it byte by byte would tear them apart. The last row has sequences of
    // two and three bytes.
    const Desktop desktops[] = {
        {1251, "\xC3\xEE\xF0\xEE\xE4 \x81\x8D\x8F\x90\x9D \xFF"},
        {1255, "\xF9\xEC\xE5\xED \x80 \xE0"},
        {936, "\xB1\xB1\xBE\xA9 \x81\x40\x8D\xA1\x90\x41 x"},
        {platform::CP_UTF8, "K\xC3\xB6ln \xE2\x82\xAC \xE5\x8C\x97"},
    };
    // The active code page is shared by the whole process, so the old value is kept to be put
    // back.
    const int before = platform::activeCodePage();
    for (const Desktop& desktop : desktops) {
        // Has to come before the export, which reads the caption's bytes by the active code page.
        platform::setActiveCodePage(desktop.codePage);
        note->SetCaption(desktop.text);
        TBkXDocumentFilter xml(path("cp.xml").toStdString());
        const std::string bytes = exported(xml, "cp.xml");
        TBkXDocument doc;
        ASSERT_TRUE(doc.LoadFromBytes(QByteArray::fromStdString(bytes)))
            << desktop.codePage << ": " << doc.LoadError();
        bool found = false;
        // Compares bytes, not letters: the text must return in the code page it was written from.
        // Pages count from 0 here, while the report printer's GetPage counts from 1.
        for (const TBkXItem& item : doc.GetPage(0)->Items)
            found = found || item.Text == desktop.text;
        EXPECT_TRUE(found) << desktop.codePage << ": the note is not read back as written";
    }
    platform::setActiveCodePage(before);
}

TEST_F(AccentedOutputs, RtfReadsBackAsTheSameLetters) {
    TBkRTFExportFilter rtf(path("a.rtf").toStdString());
    exported(rtf, "a.rtf");
    const ToolRun run = RunTool("unrtf", {"--html", path("a.rtf")});
    if (!run.Found)
        GTEST_SKIP() << "unrtf is not installed";
    // unrtf writes accented letters as named HTML entities, so these are expected in place of
    // UTF-8 bytes.
    EXPECT_TRUE(has(run.Out, "Z&uuml;rich-Ost")) << run.Out;
    EXPECT_TRUE(has(run.Out, "&Ccedil;a fait 5&euro;")) << run.Out;
}

TEST_F(AccentedOutputs, TextCsvAndXlsCarryTheCodePagesBytes) {
    TBkAsciiExportFilter text(path("a.txt").toStdString());
    const std::string txt = exported(text, "a.txt");
    // Both files are searched for the engine's own bytes: plain text and CSV are written without
    // conversion to UTF-8.
    EXPECT_TRUE(has(txt, kPlace) && has(txt, kNote)) << txt;
    TBkCommaSeparatedFilter csv(path("a.csv").toStdString());
    const std::string comma = exported(csv, "a.csv");
    EXPECT_TRUE(has(comma, "\"" + kPlace + "\"") && has(comma, "\"" + kNote + "\"")) << comma;

    TBkXLSFilter xls(path("a.xls").toStdString());
    exported(xls, "a.xls");
    // The script prints every cell of the first sheet, joined with "|". xlrd gives back Unicode,
    // which is why the check below uses the UTF-8 constants.
    const ToolRun run = RunTool(
        QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
        {"-c",
         "import os, sys, xlrd\n"
         "s = xlrd.open_workbook(sys.argv[1], logfile=open(os.devnull, 'w')).sheet_by_index(0)\n"
         "print('|'.join(str(s.cell_value(r, c)) for r in range(s.nrows) for c in range(s.ncols)))",
         path("a.xls")});
    // A missing xlrd module would otherwise show up as a failing exit code, so it is sorted out
    // before that is checked.
    if (!run.Found || has(run.Err, "No module named 'xlrd'"))
        GTEST_SKIP() << "python3-xlrd is not installed";
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(has(run.Out, kPlaceUtf8) && has(run.Out, kNoteUtf8)) << run.Out;
}

TEST_F(AccentedOutputs, MetafilePagesHoldTheLettersInBothFormats) {
    // Fills the report printer with pages without any export, so page 1 can be inspected directly.
    rep->Prepare();
    // The recorded page itself holds the texts as Unicode.
    std::unique_ptr<classlib::TMetafile> page = rep->ReportPrinter()->GetPage(1);
    ASSERT_NE(page, nullptr);
    const std::vector<std::u16string> texts = classlib::TFakePrinter::PageTexts(*page);
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Z\u00FCrich-Ost"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"\u00C7a fait 5\u20AC"), texts.end());

    struct Kind {
        bool enhanced;
        const char* tool;
        const char* file;
    };
    for (const Kind& k :
         {Kind{true, "emf2svg-conv", "a001.emf"}, Kind{false, "wmf2svg", "a001.wmf"}}) {
        // A global switch that picks the format of the next export; it is set in each round and
        // returned to true after the loop.
        SetBkMetafileEnhanced(k.enhanced);
        TBkWMFExportFilter metafiles(path("a").toStdString());
        rep->ExportToFilter(&metafiles);
        // The filter was given only "a": the page number and the extension are added to it, so
        // page 1 becomes a001.emf or a001.wmf.
        ASSERT_TRUE(QFileInfo::exists(path(k.file))) << k.file;
        const QString svg = path(k.file) + ".svg";
        // The two converters take their input differently: one after -i, the other as the last
        // argument.
        const ToolRun run = k.enhanced ? RunTool(k.tool, {"-i", path(k.file), "-o", svg})
                                       : RunTool(k.tool, {"-o", svg, path(k.file)});
        if (!run.Found) {
            ADD_FAILURE() << k.tool << " is not installed";
            // Goes on with the other format, so one missing converter does not hide the result of
            // the second.
            continue;
        }
        const std::string drawn = ReadAll(svg);
        if (k.enhanced) {
            // An SVG may hold ü as UTF-8 or as a character reference, and FC is 252 in decimal, so
            // all three spellings count.
            EXPECT_TRUE(has(drawn, kPlaceUtf8) || has(drawn, "Z&#252;rich-Ost") ||
                        has(drawn, "Z&#xFC;rich-Ost"))
                << k.tool << ": " << drawn.substr(0, 2000);
        } else {
            // The older format holds text in the code page only: its reader draws the code
            // page's bytes, one character at a time.
            for (const char* letter : {">\xFC</text>", ">\xC7</text>", ">\x80</text>"})
                EXPECT_TRUE(has(drawn, letter)) << k.tool << ": " << drawn.substr(0, 2000);
        }
    }
    SetBkMetafileEnhanced(true);
}

// Every writer takes the name it is given, UTF-8 as file names are kept ("Prüfung Zürich" in a
// folder "Büro Zürich"), and on a full disk leaves the file written before and says which file
// and why.
TEST_F(AccentedOutputs, EveryFormatWritesTheNameGivenAndAFullDiskKeepsTheOldFile) {
    testing_support::FullDisk disk;
    // Has no extension; each format below adds its own.
    const QString base = disk.file(QString::fromUtf8("Prüfung Zürich"));
    rep->Prepare();
    struct Format {
        const char* extension;
        // Called twice with the same name, once with room on the disk and once without.
        std::function<void(const std::string&)> write;
        const char* written; // the file checked: a metafile export writes one per page
    };
    // Turns a factory into a write function. The factory is copied into the inner lambda, which is
    // called long after run has returned. The filter lives for one call only, so when an export
    // throws it is destroyed before the test looks at the disk.
    auto run = [this](auto make) {
        return [this, make](const std::string& name) {
            auto filter = make(name);
            rep->ExportToFilter(filter.get());
        };
    };
    // The last entry uses no filter: it saves the report printer's own pages, which exist because
    // Prepare ran above.
    const Format formats[] = {
        {".pdf", run([](auto n) { return std::make_unique<TBkPDFDocumentFilter>(n); }), ".pdf"},
        {".rtf", run([](auto n) { return std::make_unique<TBkRTFExportFilter>(n); }), ".rtf"},
        {".txt", run([](auto n) { return std::make_unique<TBkAsciiExportFilter>(n); }), ".txt"},
        {".htm", run([](auto n) { return std::make_unique<TBkGHTMLDocumentFilter>(n); }), ".htm"},
        {".xml", run([](auto n) { return std::make_unique<TBkXDocumentFilter>(n); }), ".xml"},
        {".csv", run([](auto n) { return std::make_unique<TBkCommaSeparatedFilter>(n); }),
         ".csv"},
        {".xls", run([](auto n) { return std::make_unique<TBkXLSFilter>(n); }), ".xls"},
        {".emf", run([](auto n) { return std::make_unique<TBkWMFExportFilter>(n); }), "001.emf"},
        {".bkp", [this](const std::string& n) { rep->ReportPrinter()->Save(QString::fromStdString(n)); },
         ".bkp"},
    };
    SetBkMetafileEnhanced(true);
    for (const Format& f : formats) {
        SCOPED_TRACE(f.extension);
        const std::string name = (base + f.extension).toStdString();
        // The first write has room and leaves the file that the second must not damage.
        f.write(name);
        const QString file = base + f.written;
        const std::string before = ReadAll(file);
        EXPECT_FALSE(before.empty()) << file.toStdString() << " was not written under its name";
        disk.fill();
        try {
            f.write(name);
            // Reached only if the second write does not throw.
            ADD_FAILURE() << "a full disk took the file";
        } catch (const std::exception& e) {
            // The message must name the file really written: for metafiles that is the name ending
            // in 001.emf, not the name passed in.
            EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + file.toStdString() +
                                                 "\": No space left on device.");
        }
        EXPECT_EQ(ReadAll(file), before);
        // Makes room again, as the next format needs a successful first write.
        disk.free();
    }
    QStringList names;
    for (const Format& f : formats)
        names << QString::fromUtf8("Prüfung Zürich") + f.written;
    names.sort();
    // Compares the whole list, so a leftover partial file of any format would show up as an extra
    // name.
    EXPECT_EQ(disk.entries(), names);
}

} // namespace accented_outputs_test
