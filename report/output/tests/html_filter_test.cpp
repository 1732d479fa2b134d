/*
 * Checks the HTML writer at two levels: some tests drive the filter directly through Start,
 * NewPage, TextOut or AcceptGraphic and Finish, others export a whole report through
 * ExportToFilter. The written files are then read back and searched for exact markup, and where
 * the tools are installed xmllint parses them or a browser renders them. The writer takes its
 * options from the settings object behind BkHTMLSettings(), which the tests share, so they change
 * it freely and the fixture resets it afterwards. Two tests also write the same report as an XML
 * document and check that too.
 */
#include "report/output/html_filter.h"

#include "classlib/graphics/bitmap.h"
#include "platform/testing/test_support.h"
#include "report/controls/printables/document_controls.h"
#include "report/controls/printables/rich_text_controls.h"
#include "report/controls/printables/shape_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/core/frame.h"
#include "report/output/output_services.h"
#include "report/output/tests/output_support.h"
#include "report/output/xml_document_filter.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace html_filter_test {

using namespace report;
using namespace output_support;

class HTMLWriter : public ReferenceExport {
protected:
    void SetUp() override {
        ReferenceExport::SetUp();
        font.SetName("Arial");
        font.SetSize(10);
        font.SetColor(classlib::clBlack);
    }
    void TearDown() override {
        // Assigning a fresh object puts the options back to their defaults; otherwise MultiPage or
        // PictureDir set by one test would change the files of the next one in the same process.
        BkHTMLSettings() = TBkHTMLSettings();
        ReferenceExport::TearDown();
    }
    classlib::TFont font;
};

// Reads the vertical position of the block that holds the text: from the text back to the nearest
// "top:", then stoi takes the digits up to px, so "top:38px" gives 38. Returns -1 if the text is
// missing. A text that is found must have a "top:" somewhere before it.
int topOf(const std::string& html, const std::string& text) {
    const size_t at = html.find(text);
    if (at == std::string::npos)
        return -1;
    const size_t top = html.rfind("top:", at);
    return std::stoi(html.substr(top + 4));
}

TEST_F(HTMLWriter, SingleFilePagesFollowEachOtherDownwards) {
    const std::string path = Path("doc.html");
    TBkGHTMLDocumentFilter f(path);
    // Sizes and TextOut positions are tenths of a millimetre: 2100 by 2970 is an A4 page, and 100
    // is 10 mm, which at 96 pixels an inch is 37.8 and is written as 38px.
    f.Start(2100, 2970, &font);
    for (const char* text : {"first a<b & c", "second page"}) {
        f.EndPage();
        f.NewPage();
        f.TextOut(100, 100, &font, classlib::clWhite, TAlignment::taLeftJustify, text);
    }
    font.SetColor(classlib::clRed);
    font.SetStyle(classlib::fsBold | classlib::fsItalic);
    f.TextOut(100, 200, &font, classlib::clWhite, TAlignment::taLeftJustify, "red");
    f.Finish();
    const std::string html = ReadAll(QString::fromStdString(path));
    // With a start position of 0, rfind can match only at the very beginning, so this is a test of
    // the prefix and comes out 0.
    EXPECT_EQ(html.rfind("<html>\r\n<head>\r\n <meta http-equiv=\"Content-Type\" "
                         "content=\"text/html; charset=windows-1252\">\r\n"
                         " <title>doc.html</title>\r\n</head>\r\n"
                         "<body  bgcolor=\"#FFFFFF\" >\r\n",
                         0),
              0u)
        << html;
    EXPECT_NE(html.find("\r\nfirst&nbsp;a&lt;b&nbsp;&amp;&nbsp;c\r\n</div>\r\n"), std::string::npos)
        << html;
    // Cut off before the closing quote, so the expected text below ends with the font size and
    // shows that no style or colour is written for plain black text.
    const std::string firstDiv =
        html.substr(html.find("<div"), html.find("\">", html.find("<div")) - html.find("<div"));
    EXPECT_EQ(firstDiv, "<div style=\"position:absolute;top:38px;left:38px;font-family:Arial;"
                        "font-size:10pt;");
    // Both texts lie 10 mm below the top of their page, so the distance is one page height: 297 mm
    // is 1122.5 pixels, rounded to 1123.
    EXPECT_EQ(topOf(html, "second&nbsp;page") - topOf(html, "first&nbsp;"),
              std::lround(297 * 96 / 25.4));
    EXPECT_NE(html.find("font-style:italic;font-weight:bold;color:#FF0000;\">\r\nred"),
              std::string::npos);
    EXPECT_EQ(html.substr(html.size() - 18), "</body>\r\n</html>\r\n");
    const ToolRun lint = RunTool("xmllint", {"--html", "--noout", QString::fromStdString(path)});
    if (lint.Found) {
        EXPECT_EQ(lint.ExitCode, 0) << lint.Err;
    }
}

// An exported report's HTML page and XML document carry the report's title; a report without
// one names its page by the file.
TEST_F(HTMLWriter, AnExportedReportIsTitledByItsOwnTitle) {
    const std::string html = Path("sales.html");
    const std::string xml = Path("sales.bkx");
    built.Report->SetReportTitle("");
    {
        TBkGHTMLDocumentFilter f(html);
        built.Report->ExportToFilter(&f);
    }
    EXPECT_NE(ReadAll(QString::fromStdString(html)).find(" <title>sales.html</title>\r\n"),
              std::string::npos)
        << ReadAll(QString::fromStdString(html)).substr(0, 300);
    // The title holds angle brackets and an ampersand, which both formats write as entities. The
    // page goes to the same path as before, so the new title has to replace the one in the old
    // file.
    built.Report->SetReportTitle("Sales by area <north & south>");
    {
        TBkGHTMLDocumentFilter f(html);
        built.Report->ExportToFilter(&f);
        TBkXDocumentFilter x(xml);
        built.Report->ExportToFilter(&x);
    }
    EXPECT_NE(ReadAll(QString::fromStdString(html))
                  .find(" <title>Sales by area &lt;north &amp; south&gt;</title>\r\n"),
              std::string::npos);
    EXPECT_NE(ReadAll(QString::fromStdString(xml))
                  .find("<Title>Sales by area &lt;north &amp; south&gt;</Title>"),
              std::string::npos);
}

TEST_F(HTMLWriter, MultiPageFilesAreNumberedFromOneAndLinkOnlyToWrittenPages) {
    BkHTMLSettings().MultiPage = true;
    BkHTMLSettings().PageLinks = true;
    BkHTMLSettings().FirstLastLinks = true;
    const std::string path = Path("report.out.html");
    {
        TBkGHTMLDocumentFilter f(path);
        // Set again now that the filter exists, so the options hold for the export whatever its
        // constructor does to the shared settings.
        BkHTMLSettings().MultiPage = true;
        BkHTMLSettings().PageLinks = true;
        BkHTMLSettings().FirstLastLinks = true;
        f.Start(2100, 2970, &font);
        for (int page = 1; page <= 3; ++page) {
            // On the first round this ends a page on which nothing was drawn. Neither that nor the
            // NewPage after the last text may leave a file: four NewPage calls, three files.
            f.EndPage();
            f.NewPage();
            f.TextOut(100, 100, &font, classlib::clWhite, TAlignment::taLeftJustify,
                      "page " + std::to_string(page));
        }
        f.EndPage();
        f.NewPage(); // asked for after the last page
        f.Finish();
        EXPECT_EQ(f.PageFiles().size(), 3u);
    }
    // A point in the name is part of it: the pages are numbered after the whole name.
    EXPECT_EQ(FilesIn(dir.path()),
              QStringList({"report.out1.html", "report.out2.html", "report.out3.html"}));
    const std::string first = ReadAll(dir.filePath("report.out1.html"));
    const std::string middle = ReadAll(dir.filePath("report.out2.html"));
    const std::string last = ReadAll(dir.filePath("report.out3.html"));
    // Each page file starts at the top.
    EXPECT_EQ(topOf(middle, "page&nbsp;2"), topOf(first, "page&nbsp;1"));
    EXPECT_NE(first.find("<a href=\"report.out2.html\">Next page</a>"), std::string::npos);
    EXPECT_NE(first.find("<a href=\"report.out3.html\">Last page</a>"), std::string::npos);
    EXPECT_EQ(first.find("Previous page"), std::string::npos);
    EXPECT_NE(middle.find("<a href=\"report.out1.html\">First page</a>&nbsp;&nbsp;&nbsp;&nbsp;"
                          "&nbsp;&nbsp;<a href=\"report.out1.html\">Previous page</a>"),
              std::string::npos);
    EXPECT_EQ(last.find("Next page"), std::string::npos);
    // The links are relative names, so each is looked up in the folder of the pages; a link to a
    // fourth page would fail here.
    for (const std::string* page : {&first, &middle, &last}) {
        EXPECT_EQ(page->substr(page->size() - 18), "</body>\r\n</html>\r\n");
        const QRegularExpression links("href=\"([^\"]+)\"");
        for (auto it = links.globalMatch(QString::fromStdString(*page)); it.hasNext();)
            EXPECT_TRUE(QFileInfo::exists(dir.filePath(it.next().captured(1))));
    }
}

TEST_F(HTMLWriter, TheReferenceReportWithALinkLabelAndAPicture) {
    // Gives null if the report has no such component or it is no band, which the assert catches
    // before link gets it as parent.
    auto* band = dynamic_cast<TBkCustomBand*>(built.Form->FindComponent("PageHeaderBand"));
    ASSERT_NE(band, nullptr);
    auto* link = new TBkHTMLLabel(built.Form.get());
    link->SetName("Jump");
    link->SetParent(band);
    link->SetCaption("To the totals");
    link->SetLinkText("totals");
    // The link type makes the text totals a jump within the page: the anchor's address becomes
    // #totals.
    link->SetLinkType(ldNameJump);
    link->Size()->SetValues(4, 60, 1, 40);
    const std::string path = Path("reference.html");
    {
        TBkGHTMLDocumentFilter f(path);
        built.Report->ExportToFilter(&f);
    }
    const std::string html = ReadAll(QString::fromStdString(path));
    EXPECT_NE(html.find("<a href=\"#totals\">To&nbsp;the&nbsp;totals</a>"), std::string::npos)
        << html.substr(0, 3000);
    EXPECT_EQ(html.find("%!Jump!%"), std::string::npos);
    EXPECT_NE(html.find("<img src=\"reference_Picture.jpg\""), std::string::npos);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("reference_Picture.jpg")));
    EXPECT_NE(html.find("Sales&nbsp;by&nbsp;area"), std::string::npos);
    const ToolRun lint = RunTool("xmllint", {"--html", "--noout", QString::fromStdString(path)});
    if (!lint.Found)
        GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(lint.ExitCode, 0) << lint.Err;
    // For looking at the page by hand: the variable gives the target path. QFile::copy does not
    // overwrite, so an existing file there is kept.
    if (const char* keep = std::getenv("KX_KEEP_HTML"))
        QFile::copy(QString::fromStdString(path), keep);
}

TEST_F(HTMLWriter, PicturesGoIntoThePictureFolder) {
    auto* image = new TBkImage(built.Form.get());
    image->SetName("Logo");
    image->SetBounds(0, 0, 10, 8);
    // The bitmap is 5 by 4 but the control 10 by 8, so the width and height in the tag show that
    // the control's size counts.
    image->Picture()->Bitmap().SetSize(5, 4);
    const QString pics = dir.filePath("pics");
    ASSERT_TRUE(QDir().mkpath(pics));
    const std::string path = Path("p.html");
    TBkGHTMLDocumentFilter f(path);
    BkHTMLSettings().PictureDir = pics.toStdString();
    f.Start(2100, 2970, &font);
    f.NewPage();
    // Positions are pixels here, unlike TextOut's tenths of a millimetre: 3 and 4 come out as 3px
    // and 4px.
    f.AcceptGraphic(3, 4, image);
    f.Finish();
    EXPECT_TRUE(QFileInfo::exists(pics + "/p_Logo.jpg"));
    EXPECT_NE(ReadAll(QString::fromStdString(path))
                  .find("<div style=\"position:absolute;left:3px;top:4px;\"><img src=\"" +
                        (pics + "/p_Logo.jpg").toStdString() + "\" width=10 height=8"),
              std::string::npos);
}

// Saved from the preview beside the user's own Picture.jpg: the report's picture is named after
// the page, a second save asks about the page and its picture in one question (No keeps both),
// and saving again replaces them instead of piling up more.
TEST_F(HTMLWriter, PicturesAreNamedAfterTheirPageAndReplaceNothingUnasked) {
    RegisterBkOutputServices();
    TBkHTMLFilter offered;
    testing_support::DialogRecorder dialogs;
    const QString page = dir.filePath("Bild Test.htm");
    const QString picture = dir.filePath("Bild Test_Picture.jpg");
    {
        QFile mine(dir.filePath("Picture.jpg"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own picture");
    }
    // A failed ASSERT inside the lambda returns only from the lambda, so the part of the test
    // after the preview still runs.
    const bool ran = InPreview(built.Report, [&](TBkStandardPreview& preview) {
        // The file dialog comes first and the question about replacing second, so the answers are
        // queued in that order. No answer is queued where no question may come.
        auto save = [&](std::optional<int> answer) {
            dialogs.clear();
            dialogs.queueFile(page);
            if (answer)
                dialogs.queueResult(*answer);
            preview.SaveClick();
        };
        save(std::nullopt);
        // One request is the file dialog alone: the user's Picture.jpg does not clash, since the
        // page's name goes before the control's.
        ASSERT_EQ(dialogs.requests().size(), 1u) << dialogs.requests().back().text.toStdString();
        EXPECT_EQ(FilesIn(dir.path()),
                  QStringList({"Bild Test.htm", "Bild Test_Picture.jpg", "Picture.jpg"}));
        // The page's link names the picture as a URL does.
        EXPECT_NE(ReadAll(page).find("<img src=\"Bild%20Test_Picture.jpg\""), std::string::npos);
        EXPECT_EQ(ReadAll(QDir(dir.path()).filePath("Picture.jpg")), "the user's own picture");

        {
            QFile older(picture);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly | QIODevice::Truncate));
            older.write("an earlier save's picture");
        }
        // No has to come first: it must leave the marker text in place for Yes to overwrite. In
        // the other order the text would already be gone and the check for No would fail.
        for (int answer : {platform::IDNO, platform::IDYES}) {
            save(answer);
            ASSERT_EQ(dialogs.requests().size(), 2u);
            EXPECT_EQ(dialogs.requests()[1].text,
                      "These 2 files exist already:\n\"Bild Test.htm\"\n\"Bild "
                      "Test_Picture.jpg\"\nDo you want to replace them?");
            EXPECT_EQ(ReadAll(picture) == "an earlier save's picture", answer == platform::IDNO);
        }
        EXPECT_EQ(FilesIn(dir.path()),
                  QStringList({"Bild Test.htm", "Bild Test_Picture.jpg", "Picture.jpg"}));
    });
    EXPECT_TRUE(ran);

    // A picture the question could not foresee (a control made while the report runs) takes the
    // next free name rather than a file nobody was asked about.
    TBkImage made;
    TBkImage* shown = &made;
    shown->SetName("Picture");
    shown->SetBounds(0, 0, 10, 8);
    shown->Picture()->Bitmap().SetSize(5, 4);
    TBkGHTMLDocumentFilter f(page.toStdString());
    // Only the page is cleared for replacing. Bild Test_Picture.jpg is left from the last save and
    // not listed, so the new picture becomes Bild Test_Picture_2.jpg.
    f.SetReplaceable({page.toStdString()});
    f.Start(2100, 2970, &font);
    f.NewPage();
    f.AcceptGraphic(3, 4, shown);
    f.AcceptGraphic(3, 40, shown); // shown twice: its own file again
    f.Finish();
    EXPECT_EQ(FilesIn(dir.path()), QStringList({"Bild Test.htm", "Bild Test_Picture.jpg",
                                                "Bild Test_Picture_2.jpg", "Picture.jpg"}));
    EXPECT_EQ(ReadAll(page).find("src=\"Bild%20Test_Picture.jpg\""), std::string::npos);

    // A page named with umlauts links its picture by the name's UTF-8 bytes, percent-encoded,
    // whatever its own code page.
    const QString umlauts = dir.filePath(QString::fromUtf8("Pr\xC3\xBC"
                                                           "fbericht S\xC3\xBC"
                                                           "d.htm"));
    TBkGHTMLDocumentFilter named(umlauts.toStdString());
    named.Start(2100, 2970, &font);
    named.NewPage();
    named.AcceptGraphic(3, 4, shown);
    named.Finish();
    // The literal is split after each BC byte because a hex escape takes in all hex digits that
    // follow, and the f and d of the name would be read as part of it.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromUtf8("Pr\xC3\xBC"
                                                                 "fbericht S\xC3\xBC"
                                                                 "d_Picture.jpg"))));
    EXPECT_NE(ReadAll(umlauts).find("src=\"Pr%C3%BCfbericht%20S%C3%BCd_Picture.jpg\""),
              std::string::npos);
}

TEST_F(HTMLWriter, ARuleLiesAcrossTheMiddleOfItsControlAsOnPaper) {
    auto* rule = new TBkHRule(built.Form.get());
    rule->SetBounds(0, 0, 100, 10);
    rule->Pen()->SetColor(classlib::clRed);
    const std::string ruled = Path("rule.html");
    TBkGHTMLDocumentFilter r(ruled);
    r.Start(2100, 2970, &font);
    r.NewPage();
    // The rule belongs in the middle of a control 10 high at 40, that is at 45. The block starts
    // at 37, 8 pixels higher, which matches the half em of margin browsers put above a rule at 16
    // pixel text.
    r.AcceptGraphic(3, 40, rule);
    r.Finish();
    EXPECT_NE(ReadAll(QString::fromStdString(ruled))
                  .find("<div style=\"position:absolute;left:3px;top:37px;height:1px;\">"
                        "<hr width=\"100\" size=\"1\" color=\"#FF0000\"></div>"),
              std::string::npos)
        << ReadAll(QString::fromStdString(ruled));
}

TEST_F(HTMLWriter, RichTextIsAsLargeAsItsControlInHtmlAndTheXmlDocument) {
    controls_support::Built b = controls_support::MakeReport(1);
    TBkBand* band = controls_support::AddBand(b.rep, rbDetail, 30);
    auto* rich = controls_support::Place<TBkRichText>(band, "Rich", 10, 2, 120, 20);
    classlib::TStringList lines;
    lines.SetText("{\\rtf1\\ansi Rich {\\b text}}");
    rich->SetLines(&lines);
    // 120 x 20 mm at 96 pixels an inch.
    const double width = 120 / 25.4 * 96, height = 20 / 25.4 * 96;

    const std::string path = Path("rich.html");
    TBkGHTMLDocumentFilter html(path);
    b.rep->ExportToFilter(&html);
    const std::string written = ReadAll(QString::fromStdString(path));
    const QRegularExpressionMatch img =
        QRegularExpression("<img src=\"rich_Rich_\\d+\\.jpg\" width=(\\d+) height=(\\d+)")
            .match(QString::fromStdString(written));
    ASSERT_TRUE(img.hasMatch()) << written;
    // The expected size is 453.5 by 75.6 pixels, while the tag holds whole numbers; two pixels
    // either way are allowed for rounding.
    EXPECT_NEAR(img.captured(1).toInt(), width, 2);
    EXPECT_NEAR(img.captured(2).toInt(), height, 2);

    TBkXDocumentFilter xml("");
    b.rep->ExportToFilter(&xml);
    const QRegularExpressionMatch item =
        QRegularExpression("<Item Type=\"Image\"[^>]* Width=\"(\\d+)\" Height=\"(\\d+)\" LY=\"1\" "
                           "XS=\"\\s*([0-9.]+)\" YS=\"\\s*([0-9.]+)\"")
            .match(QString::fromStdString(xml.Memory().toStdString()));
    ASSERT_TRUE(item.hasMatch()) << xml.Memory().left(3000).toStdString();
    // The picture's pixels times their size in millimetres: the control's size.
    EXPECT_NEAR(item.captured(1).toDouble() * item.captured(3).toDouble(), 120, 0.5);
    EXPECT_NEAR(item.captured(2).toDouble() * item.captured(4).toDouble(), 20, 0.5);
}

TEST_F(HTMLWriter, EveryRowsFrameLineStaysVisibleUnderTheNextRowInABrowser) {
    // Twelve framed rows, each band's background placed right below the previous band's line.
    controls_support::Built b = controls_support::MakeReport(12);
    TBkBand* detail = controls_support::AddBand(b.rep, rbDetail, 6);
    // No top line is drawn, so each row adds just one horizontal line, and a neighbouring row's
    // line cannot stand in for a lost one when they are counted.
    detail->Frame()->SetDrawBottom(true);
    detail->Frame()->SetDrawLeft(true);
    detail->Frame()->SetDrawRight(true);
    auto* id = controls_support::Place<TBkDBText>(detail, "Id", 5, 1, 20, 4);
    id->SetDataSet(b.table);
    id->SetDataField("ID");
    const std::string path = Path("rows.html");
    TBkGHTMLDocumentFilter html(path);
    b.rep->ExportToFilter(&html);
    // 96 pixels an inch: the page's width and the table's height fit the window.
    const QImage shown =
        BrowserScreenshot(dir.filePath("browser"), QString::fromStdString(path), 820, 500);
    if (shown.isNull())
        GTEST_SKIP() << "chromium is not installed";
    const double perMM = 96 / 25.4;
    // Looks along the column at 100 mm, pixel 377, for the twelve bottom lines; a background
    // painted over the line above it would lower the count. At 50 mm down, pixel 188, the left and
    // right lines make two.
    EXPECT_EQ(CountLines(shown, true, int(100 * perMM)), 12);
    EXPECT_EQ(CountLines(shown, false, int(50 * perMM)), 2);
}

TEST_F(HTMLWriter, ABrowserShowsTheSingleFileAndThePageFiles) {
    const std::string single = Path("single.html");
    {
        // The single file has to be written before MultiPage is switched on below, as that option
        // is global and not the filter's own.
        TBkGHTMLDocumentFilter f(single);
        built.Report->ExportToFilter(&f);
    }
    const QString pages = dir.filePath("pages");
    ASSERT_TRUE(QDir().mkpath(pages));
    {
        TBkGHTMLDocumentFilter f((pages + "/report.html").toStdString());
        BkHTMLSettings().MultiPage = true;
        BkHTMLSettings().PageLinks = true;
        built.Report->ExportToFilter(&f);
    }
    // Each page file's picture is named after it.
    ASSERT_EQ(FilesIn(pages), QStringList({"report1.html", "report1_Picture.jpg", "report2.html"}));
    // The result keeps the order of the list: doms[0] is the single file, doms[1] the second page
    // file.
    const std::vector<std::string> doms = BrowserDoms(
        dir.filePath("profiles"), {QString::fromStdString(single), pages + "/report2.html"});
    if (doms.empty())
        GTEST_SKIP() << "chromium is not installed (./dev test installs it)";
    ASSERT_EQ(doms.size(), 2u);
    // Every text of the report stands in its own positioned block.
    for (const char* text : {"Sales&nbsp;by&nbsp;area", "Grand&nbsp;total",
                             "Note&nbsp;40&nbsp;of&nbsp;the&nbsp;stretching&nbsp;memo"})
        EXPECT_NE(doms[0].find(std::string(text) + "\n</div>"), std::string::npos)
            << text << "\n"
            << doms[0].substr(0, 2000);
    EXPECT_NE(doms[0].find("<img src=\"single_Picture.jpg\""), std::string::npos);
    // The file ends its lines with CR LF, but an HTML parser turns that into a single LF, so the
    // browser's document is searched for a bare LF.
    EXPECT_NE(doms[1].find("Note&nbsp;40&nbsp;of&nbsp;the&nbsp;stretching&nbsp;memo\n</div>"),
              std::string::npos)
        << doms[1];
    EXPECT_NE(doms[1].find("<a href=\"report1.html\">Previous page</a>"), std::string::npos);
    EXPECT_EQ(doms[1].find("Next page"), std::string::npos);
}

} // namespace html_filter_test
