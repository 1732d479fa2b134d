#include "report/output/rtf_filter.h"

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
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720\\margl720\\margr720\\margt720\\margb720"
              "{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}"
              "{\\f2\\fdecor Symbolic;}{\\f3\\froman Times New Roman;}}");
    EXPECT_EQ(lines[1].substr(0, 59),
              "{\\colortbl\\red0\\green0\\blue0;\\red128\\green0\\blue0;\\red0\\gre");
    EXPECT_NE(lines[1].find(";\\red255\\green0\\blue0;\\red0\\green255"), std::string::npos);
    EXPECT_EQ(lines[2], "\\deflang1033");
    EXPECT_EQ(lines[3], "\\par }");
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
    EXPECT_EQ(lines[7], "\\par }");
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

TEST_F(RTFFilter, TextsOutsideThePageAreDroppedAndPagesBreak) {
    const std::string path = Path("pages.rtf");
    {
        TBkRTFExportFilter f(path);
        f.Start(2100, 2970, &font);
        for (int page = 0; page < 2; ++page) {
            f.NewPage();
            f.TextOut(300, 500, &font, classlib::clWhite, TAlignment::taLeftJustify, "in");
            f.TextOut(300, 3100, &font, classlib::clWhite, TAlignment::taLeftJustify, "below");
            f.TextOut(300, -50, &font, classlib::clWhite, TAlignment::taLeftJustify, "above");
            f.EndPage();
        }
        f.Finish();
    }
    const std::string text = ReadAll(QString::fromStdString(path));
    EXPECT_EQ(text.find("below"), std::string::npos);
    EXPECT_EQ(text.find("above"), std::string::npos);
    const size_t brk = text.find("{\\page }\r\n");
    ASSERT_NE(brk, std::string::npos);
    EXPECT_EQ(text.find("{\\page }", brk + 1), std::string::npos);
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

TEST_F(RTFFilter, AWordProcessorLaysOutAsManyPagesAsTheReportHas) {
    // A dense table: 150 rows of 10-point text, 4.5 mm apart.
    controls_support::Built b = controls_support::MakeReport(150);
    TBkBand* detail = controls_support::AddBand(b.rep, rbDetail, 4.5L);
    auto* id = controls_support::Place<TBkDBText>(detail, "Id", 5, 0.5L, 20, 4);
    id->SetDataSet(b.table);
    id->SetDataField("ID");
    id->Font().SetSize(10);
    const std::string path = Path("pages.rtf");
    TBkRTFExportFilter f(path);
    b.rep->ExportToFilter(&f);
    b.rep->Prepare();
    const int reportPages = b.rep->ReportPrinter()->PageCount();
    ASSERT_GE(reportPages, 3);
    // A profile of its own, so that no other office process is joined.
    const QString profile =
        "-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("lo")).toString();
    // A first start makes the profile: slow on a busy machine.
    const ToolRun convert = RunTool("soffice",
                                    {profile, "--headless", "--convert-to", "pdf", "--outdir",
                                     dir.path(), QString::fromStdString(path)},
                                    180000);
    if (!convert.Found)
        GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(convert.ExitCode, 0) << convert.Err;
    const ToolRun info = RunTool("pdfinfo", {dir.filePath("pages.pdf")});
    ASSERT_TRUE(info.Found);
    const QRegularExpressionMatch pages =
        QRegularExpression("Pages:\\s+(\\d+)\n").match(QString::fromStdString(info.Out));
    ASSERT_TRUE(pages.hasMatch()) << info.Out;
    EXPECT_EQ(pages.captured(1).toInt(), reportPages);
}

} // namespace rtf_filter_test
