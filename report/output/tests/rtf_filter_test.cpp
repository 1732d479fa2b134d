#include "report/output/rtf_filter.h"

#include "report/controls/printables/extended_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/output/tests/output_support.h"

#include <QRegularExpression>
#include <QUrl>

namespace rtf_filter_test {

using namespace report;
using namespace output_support;

class RTFFilter : public ReferenceExport {
protected:
    void SetUp() override {
        ReferenceExport::SetUp();
        SetBkRTFFontSource([] {
            return std::vector<classlib::TFontFamilyInfo>{
                {u"Arial", 0x22}, {u"arial", 0x22}, {u"Courier New", 0x31}, {u"Symbolic", 0x50}};
        });
        font.SetName("Arial");
        font.SetSize(12);
        font.SetColor(classlib::clBlack);
    }
    void TearDown() override {
        SetBkRTFFontSource(nullptr);
        ReferenceExport::TearDown();
    }
    // A document without a report: 720-twip margins, the top margin at 127 (0.1 mm).
    std::vector<std::string> write(const std::function<void(TBkRTFExportFilter&)>& page) {
        const std::string path = Path("doc.rtf");
        TBkRTFExportFilter f(path);
        f.Start(2100, 2970, &font);
        f.NewPage();
        page(f);
        f.EndPage();
        f.Finish();
        std::vector<std::string> lines;
        const QStringList raw =
            QString::fromStdString(ReadAll(QString::fromStdString(path))).split("\r\n");
        for (const QString& l : raw)
            lines.push_back(l.toStdString());
        return lines;
    }
    classlib::TFont font;
};

TEST_F(RTFFilter, HeaderFontAndColourTables) {
    const auto lines = write([](TBkRTFExportFilter&) {});
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0],
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720\\margl720\\margr720\\margt720\\margb720"
              "{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}"
              "{\\f2\\fdecor Symbolic;}{\\f3\\froman Times New Roman;}}");
    EXPECT_EQ(lines[1].substr(0, 59),
              "{\\colortbl\\red0\\green0\\blue0;\\red128\\green0\\blue0;\\red0\\gre");
    EXPECT_NE(lines[1].find(";\\red255\\green0\\blue0;\\red0\\green255"), std::string::npos);
    EXPECT_EQ(lines[2], "\\deflang1033");
    // A page without texts is one tiny paragraph; nothing follows it but the document's end.
    EXPECT_EQ(lines[3], "\\pard\\plain\\sl-20\\slmult0");
    EXPECT_EQ(lines[5], "}");
}

TEST_F(RTFFilter, RowsCarryTheirGapAsSpaceBefore) {
    const auto lines = write([&](TBkRTFExportFilter& f) {
        // 10 mm below the top margin, then 5 mm lower, both in 12-point type.
        f.TextOut(300, 227, &font, classlib::clWhite, TAlignment::taLeftJustify, "first");
        f.TextOut(900, 227, &font, classlib::clWhite, TAlignment::taRightJustify, "right");
        f.TextOut(300, 277, &font, classlib::clWhite, TAlignment::taCenter, "second");
    });
    ASSERT_GE(lines.size(), 8u);
    // Tab stops: round(X * 5.6692913 - 720) + 20.
    // Rows exactly as high as their type; each tab in its text's type.
    EXPECT_EQ(lines[3], "\\pard\\plain\\sl-240\\slmult0\\sb517\\tql\\tx1001\\tqr\\tx4402");
    EXPECT_EQ(lines[4], "{\\plain\\f0\\fs24\\tab first\\plain\\f0\\fs24\\tab right"
                        "{\\fs1\\par}}");
    EXPECT_EQ(lines[5], "\\pard\\plain\\sl-240\\slmult0\\tqc\\tx1001");
    EXPECT_EQ(lines[6], "{\\plain\\f0\\fs24\\tab second{\\fs1\\par}}");
    EXPECT_EQ(lines[7], "}");
}

TEST_F(RTFFilter, ColoursStylesAndEscapes) {
    struct Case {
        classlib::TColor color;
        classlib::TFontStyles style;
        std::string text;
        std::string content;
    };
    const Case cases[] = {
        {0x0000FF, 0, "red", "\\fs24\\cf9\\tab red"},
        {0xC0C0C0, 0, "silver", "\\fs24\\cf8\\tab silver"},
        {0x000000, 0, "black", "\\fs24\\tab black"},
        {0x123456, 0, "odd", "\\fs24\\tab odd"},
        {0, classlib::fsBold | classlib::fsItalic | classlib::fsUnderline | classlib::fsStrikeOut,
         "all", "\\fs24\\b\\i\\ul\\strike\\tab all"},
        {0, 0, "{a\\b}", "\\fs24\\tab \\{a\\\\b\\}"},
    };
    for (const Case& c : cases) {
        font.SetColor(c.color);
        font.SetStyle(c.style);
        const auto lines = write([&](TBkRTFExportFilter& f) {
            f.TextOut(300, 500, &font, classlib::clWhite, TAlignment::taLeftJustify, c.text);
        });
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[4], "{\\plain\\f0" + c.content + "{\\fs1\\par}}") << c.text;
    }
}

// Each page after the first begins with a break in its first row; a page without texts still
// takes its page.
TEST_F(RTFFilter, TextsOutsideThePageAreDroppedAndPagesBreak) {
    const std::string path = Path("pages.rtf");
    {
        TBkRTFExportFilter f(path);
        f.Start(2100, 2970, &font);
        for (int page = 0; page < 3; ++page) {
            f.NewPage();
            if (page != 1) {
                f.TextOut(300, 500, &font, classlib::clWhite, TAlignment::taLeftJustify, "in");
                f.TextOut(300, 3100, &font, classlib::clWhite, TAlignment::taLeftJustify, "below");
                f.TextOut(300, -50, &font, classlib::clWhite, TAlignment::taLeftJustify, "above");
            }
            f.EndPage();
        }
        f.Finish();
    }
    const std::string text = ReadAll(QString::fromStdString(path));
    EXPECT_EQ(text.find("below"), std::string::npos);
    EXPECT_EQ(text.find("above"), std::string::npos);
    std::vector<std::string> body;
    for (const QString& l :
         QString::fromStdString(text.substr(text.find("\\deflang1033"))).split("\r\n"))
        body.push_back(l.toStdString());
    // (500 - 127) x 5.6692913 - 50 twips before each row.
    EXPECT_EQ(body, (std::vector<std::string>{
                        "\\deflang1033", "\\pard\\plain\\sl-240\\slmult0\\sb2065\\tql\\tx1001",
                        "{\\plain\\f0\\fs24\\tab in{\\fs1\\par}}", "\\pard\\plain\\sl-20\\slmult0",
                        "{\\page\\plain\\fs2{\\fs1\\par}}",
                        "\\pard\\plain\\sl-240\\slmult0\\sb2065\\tql\\tx1001",
                        "{\\page\\plain\\f0\\fs24\\tab in{\\fs1\\par}}", "}", ""}));
}

// A cell's text longer than its cell goes out as the letters the cell shows: a tab stop cannot
// cut a text, and the rest would run on over the next column.
TEST_F(RTFFilter, ACellsTextKeepsTheLettersItsCellShows) {
    controls_support::Built b = controls_support::MakeReport(1);
    TBkBand* band = controls_support::AddBand(b.rep, rbTitle, 20);
    auto* grid = controls_support::Place<TBkPGrid>(band, "Cells", 3, 2, 32, 7);
    grid->SetColumns(1);
    grid->SetRows(1);
    grid->Cells(0, 0)->Text = "interior STAY instant STAY";
    const std::string path = Path("cells.rtf");
    TBkRTFExportFilter f(path);
    b.rep->ExportToFilter(&f);
    const std::string text = ReadAll(QString::fromStdString(path));
    EXPECT_NE(text.find("interior STAY"), std::string::npos) << text;
    EXPECT_EQ(text.find("instant"), std::string::npos) << text;
}

// A value framed beside its label stands a little lower than the label: both are on one row.
TEST_F(RTFFilter, TextsALittleHigherOrLowerShareARow) {
    const auto lines = write([&](TBkRTFExportFilter& f) {
        font.SetSize(10);
        f.TextOut(300, 290.7L, &font, classlib::clWhite, TAlignment::taLeftJustify, "Label:");
        f.TextOut(900, 294.7L, &font, classlib::clWhite, TAlignment::taLeftJustify, "value");
        // Arriving first, the lower one takes the row all the same.
        f.TextOut(900, 358.2L, &font, classlib::clWhite, TAlignment::taLeftJustify, "second");
        f.TextOut(300, 354.2L, &font, classlib::clWhite, TAlignment::taLeftJustify, "Next:");
        // 5 mm lower is the next row.
        f.TextOut(300, 404.2L, &font, classlib::clWhite, TAlignment::taLeftJustify, "third");
    });
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[4], "{\\plain\\f0\\fs20\\tab Label:\\plain\\f0\\fs20\\tab value{\\fs1\\par}}");
    EXPECT_EQ(lines[6], "{\\plain\\f0\\fs20\\tab Next:\\plain\\f0\\fs20\\tab second{\\fs1\\par}}");
    EXPECT_EQ(lines[8], "{\\plain\\f0\\fs20\\tab third{\\fs1\\par}}");
}

TEST_F(RTFFilter, AFileThatCannotBeCreatedFailsAtStart) {
    TBkRTFExportFilter f(Path("missing/out.rtf"));
    EXPECT_THROW(f.Start(2100, 2970, &font), EFCreateError);
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

TEST_F(RTFFilter, TheReferenceReportIsReadByAnOutsideReader) {
    const std::string path = Path("reference.rtf");
    TBkRTFExportFilter f(path);
    built.Report->ExportToFilter(&f);
    const std::string text = ReadAll(QString::fromStdString(path));
    // The report's page: A4 in twips.
    EXPECT_EQ(
        text.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720\\paperh16838\\paperw11906\\psz9",
                   0),
        0u);
    const ToolRun run = RunTool("unrtf", {"--text", QString::fromStdString(path)});
    if (!run.Found)
        GTEST_SKIP() << "unrtf is not installed";
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    for (const char* expected : {"Sales by area", "North", "66.50", "Note 40 of the stretching"})
        EXPECT_NE(run.Out.find(expected), std::string::npos) << expected;
}

// Dense tables of 150 rows of 10-point text 4.5 mm apart, without and with a page footer at the
// foot of every page, laid out by both word processors on as many pages as the report has.
TEST_F(RTFFilter, WordProcessorsLayOutAsManyPagesAsTheReportHas) {
    for (bool footer : {false, true}) {
        SCOPED_TRACE(footer ? "with a page footer" : "without a footer");
        controls_support::Built b = controls_support::MakeReport(150);
        TBkBand* detail = controls_support::AddBand(b.rep, rbDetail, 4.5L);
        auto* id = controls_support::Place<TBkDBText>(detail, "Id", 5, 0.5L, 20, 4);
        id->SetDataSet(b.table);
        id->SetDataField("ID");
        id->Font().SetSize(10);
        if (footer) {
            TBkBand* foot = controls_support::AddBand(b.rep, rbPageFooter, 8);
            controls_support::Place<TBkSysData>(foot, "PageNumber", 150, 1, 30, 5)
                ->SetData(bksPageNumber);
        }
        const QString rtf = dir.filePath(footer ? "footer.rtf" : "plain.rtf");
        {
            TBkRTFExportFilter f(rtf.toStdString());
            b.rep->ExportToFilter(&f);
        }
        b.rep->Prepare();
        const int reportPages = b.rep->ReportPrinter()->PageCount();
        ASSERT_GE(reportPages, 3);
        for (const char* reader : {"soffice", "abiword"}) {
            SCOPED_TRACE(reader);
            const int pages = WordProcessorPages(reader, rtf, dir.path());
            ASSERT_NE(pages, -1) << reader << " is not installed";
            EXPECT_EQ(pages, reportPages);
        }
    }
}

} // namespace rtf_filter_test
