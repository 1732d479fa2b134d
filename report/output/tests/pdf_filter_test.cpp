/*
 * Drives the PDF writer in two ways and checks what it produced. Direct calls such as Start,
 * NewPage, TextOut and AcceptGraphic build small documents, several of which are compared as text;
 * whole reports go through ExportToFilter and are read back from disk. Outside tools such as qpdf,
 * pdfinfo and pdftotext then judge the files, and a test skips its remaining checks when the tool
 * it asks for is not found. Finish has to run before the result is read, because the target file
 * appears only with the complete document. The filter factories are process-wide, so tests that
 * install them clear them again.
 */
#include "report/output/pdf_filter.h"

#include "classlib/emf/emf_records.h"
#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/fonts/font_file.h"
#include "classlib/tests/font_collections.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/core/frame.h"
#include "report/core/printer.h"
#include "report/core/report_services.h"
#include "report/output/tests/output_support.h"

#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>
#include <clocale>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace pdf_filter_test {

using namespace report;
using namespace output_support;

// A field of pdfinfo's answer, without the blanks that align it.
std::string infoField(const std::string& out, const std::string& name) {
    // The colon is part of the search, so "Pages" cannot stop at the "Page size" line.
    const size_t at = out.find(name + ":");
    // A field that is absent gives an empty string, so the caller's comparison fails with a
    // readable message instead of substr throwing.
    if (at == std::string::npos)
        return {};
    // The search starts behind the colon. From "Pages:   2\n" it finds the 2, and the cut ends at
    // the newline; without a newline the count is larger than the rest and substr takes everything
    // left.
    const size_t from = out.find_first_not_of(' ', at + name.size() + 1);
    return out.substr(from, out.find('\n', from) - from);
}

std::vector<uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Four bytes become five base-85 digits, each written as the digit plus 33. "Man " is 0x4D616E20,
// with the digits 24, 73, 80, 78, 61, hence "9jqo^". A tail of n bytes is padded with zeros and
// gives n + 1 characters, so "Ma" gives "9jn". Four zero bytes shrink to a single "z".
TEST(PdfASCII85, EncodesGroupsZerosTailsAndLineBreaks) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The inputs with zero bytes are built with an explicit length, since a plain C string would
    // end at its first zero. The fifth row checks that a tail after a "z" group is still encoded
    // by itself: one byte gives two characters.
    const Case cases[] = {
        {std::string(8, '\0'), "zz~>"},         {"", "~>"}, {"Man ", "9jqo^~>"}, {"Ma", "9jn~>"},
        {std::string("\0\0\0\0M", 5), "z9`~>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BkASCII85Encode(bytes(c.in)), c.out) << c.in;
    // A line break once more than 200 characters stand on a line.
    const std::string long85 = BkASCII85Encode(std::vector<uint8_t>(42 * 4, 0xFF));
    // Each group of 0xFF bytes becomes "s8W-!", so 42 groups make 210 characters. The line first
    // exceeds 200 after group 41, at 205 characters; the break takes positions 205 and 206, and
    // the last group starts at 207.
    EXPECT_EQ(long85.find("\r\n"), 205u);
    EXPECT_EQ(long85.substr(207), "s8W-!~>");
}

// The names are what the writer puts into a font's encoding table, so a changed entry would make
// readers show another letter. 0x2 is the first code of that table, as the text item test sees in
// the finished document.
TEST(PdfGlyphNames, ComeFromTheStandardList) {
    EXPECT_EQ(BkGlyphName(U'A'), "A");
    EXPECT_EQ(BkGlyphName(0x2), "controlSOT");
    EXPECT_EQ(BkGlyphName(U' '), "space");
    EXPECT_EQ(BkGlyphName(0x20AC), "Euro");
    EXPECT_EQ(BkGlyphName(0xE9), "eacute");
    EXPECT_EQ(BkGlyphName(0x378), "");
}

// The helpers below read the page content as plain text, which works because the writer leaves the
// content stream uncompressed.
class PdfWriter : public ReferenceExport {
protected:
    // The content stream of the first page: graphics lines, then the text lines.
    static std::string content(const std::string& doc) {
        // The first /Length in the document has to belong to the page's content. The search for
        // "stream" starts there and the 8 skips that word with its line end, so the cut begins at
        // the first content byte.
        const size_t from = doc.find("stream\r\n", doc.find("/Length")) + 8;
        return doc.substr(from, doc.find("endstream", from) - from);
    }
    // The writer puts graphics ahead of the text block, so everything before the first BT is
    // graphics. If there is no BT, find gives npos and the whole content is returned.
    static std::string graphics(const std::string& doc) {
        const std::string c = content(doc);
        return c.substr(0, c.find("BT\r\n"));
    }
};

// Positions come in tenths of a millimetre from the top left, while PDF counts points from the
// bottom left. x = 100 becomes 100 / 254 * 72 = 28.35. On this page of 840 points, the first
// baseline is 840 - 28.35 - 9.05 = 802.6, where 9.05 is the ascent of the 10 point face.
TEST_F(PdfWriter, TextItemsCarryColourFontPlaceAndEscapes) {
    TBkPDFDocumentFilter f("");
    classlib::TFont font;
    font.SetName("Arial");
    font.SetSize(10);
    font.SetStyle(classlib::fsBold);
    font.SetColor(classlib::clRed);
    f.Start(2100, 2970, &font);
    f.NewPage();
    f.TextOut(100, 100, &font, classlib::clWhite, TAlignment::taLeftJustify, "a(b)c\\");
    // The same font object is changed between two calls, yet the first item has to stay bold and
    // red. TextOut must therefore take style and colour at the call and not look at the font again
    // in Finish. The changed style also needs a second font resource, F01.
    font.SetStyle(0);
    font.SetColor(classlib::clBlack);
    f.TextOut(100, 200, &font, classlib::clWhite, TAlignment::taLeftJustify, "plain");
    f.Finish();
    const std::string doc = f.Document();
    // The expected text has 147 characters, fewer than the 200 that are cut, so the comparison
    // also fails if anything follows ET. Brackets and backslashes are escaped because they delimit
    // PDF strings.
    EXPECT_EQ(content(doc).substr(0, 200), "BT\r\n"
                                           "1.00 0.00 0.00 rg\r\n"
                                           "/F00 10 Tf\r\n"
                                           " 1 0 0 1 28.35 802.6 Tm (a\\(b\\)c\\\\) Tj\r\n"
                                           "0.00 0.00 0.00 rg\r\n"
                                           "/F01 10 Tf\r\n"
                                           " 1 0 0 1 28.35 774.26 Tm (plain) Tj\r\n"
                                           "ET\r\n");
    EXPECT_NE(doc.find("/BaseFont /Arial,Bold\r\n"), std::string::npos);
    EXPECT_NE(doc.find("/BaseFont /Arial\r\n"), std::string::npos);
    const size_t encoding = doc.find("/Encoding");
    // This has to stop the test, because substr with npos as its start would throw.
    ASSERT_NE(encoding, std::string::npos);
    EXPECT_EQ(doc.substr(encoding, 55), "/Encoding <</Type/Encoding /Differences [ 2 /controlSOT");
    // In a Differences array a number sets the first code and the names after it take the codes
    // that follow, so A, B and C stand side by side without numbers.
    EXPECT_NE(doc.find("/A/B/C"), std::string::npos);
    // The class library's clock, in the document's own date form.
    EXPECT_NE(doc.find("/CreationDate (D:20240305143000)"), std::string::npos);
    const QString path = dir.filePath("fonts.pdf");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(doc.data(), static_cast<qint64>(doc.size()));
    // Closing flushes the buffered bytes; the tool opens the file by its path and would otherwise
    // read a shorter document.
    out.close();
    const ToolRun fonts = RunTool("pdffonts", {path});
    // A skip leaves the test at once, so the checks that need no tool stand above it and have
    // already run.
    if (!fonts.Found)
        GTEST_SKIP() << "pdffonts is not installed";
    EXPECT_NE(fonts.Out.find("Arial,Bold"), std::string::npos) << fonts.Out;
    const ToolRun text = RunTool("pdftotext", {path, "-"});
    EXPECT_EQ(text.Out.substr(0, 12), "a(b)c\\\nplain") << text.Out;
}

// A recorded page's texts keep every style the canvas knows: bold and italic the face holds
// come from its own bold and italic faces; where it has none (the Chinese face) they are made,
// stroked and slanted; underline and strike-out are bars as long as the text, below and through
// its baseline, as the direct text calls draw them too.
TEST_F(PdfWriter, StylesTheFaceLacksAreMadeAndLinesDrawnBelowAndThroughTheText) {
    // The test needs a character that Arial itself lacks but some installed face holds. Without
    // such a face there would be no made bold or italic to look at.
    if (!classlib::TFontFile::ForCharacter(U'\u4E2D', u"Arial", true, true))
        GTEST_SKIP() << "no face holds Chinese letters";
    classlib::TMetafile page;
    page.SetWidth(794);
    page.SetHeight(1123);
    {
        // The block ends the canvas, and with it the recording, before DrawPage reads the page.
        classlib::TMetafileCanvas canvas(page);
        canvas.Font().SetName("Arial");
        canvas.Font().SetSize(12);
        const int all =
            classlib::fsBold | classlib::fsItalic | classlib::fsUnderline | classlib::fsStrikeOut;
        canvas.Font().SetStyle(all);
        canvas.TextOutW(100, 100, u"\u4E2D\u6587");
        canvas.TextOutW(100, 200, u"Latin");
    }
    TBkPDFDocumentFilter f("");
    f.DrawPage(page);
    classlib::TFont font;
    font.SetName("Arial");
    font.SetSize(12);
    // The direct text asks only for the two bars, so it must come out unstroked and upright,
    // unlike the Chinese text with all four styles.
    font.SetStyle(classlib::fsUnderline | classlib::fsStrikeOut);
    f.TextOut(100, 300, &font, classlib::clWhite, TAlignment::taLeftJustify, "direct");
    f.Finish();
    // Each text as shown (whether stroked, its text matrix, its baseline) and the bars after it.
    struct Shown {
        bool Stroked = false;
        std::string Matrix;
        double Baseline = 0;
        std::vector<std::pair<double, double>> Bars; // middle, thickness
    };
    std::vector<Shown> shown;
    // The content is read line by line as a small state machine: "2 Tr" switches stroking on until
    // "0 Tr", a Tm line opens a new text, and filled rectangles belong to the text opened last.
    // Rectangles before the first text are ignored.
    std::istringstream lines(content(f.Document()));
    bool stroke = false;
    for (std::string line; std::getline(lines, line);) {
        // getline splits at the line feed only, and the carriage return left behind would defeat
        // the exact comparisons below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Tm lines start with a blank, so empty parts are skipped. " 1 0 0 1 28.35 802.6 Tm (x)
        // Tj" then has its matrix in parts 0 to 3, the baseline in 5 and Tm in 6. A rectangle "x y
        // w h re f" has its lower edge in 1 and its height in 3, hence the middle y + h / 2.
        const QStringList w = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        if (line.starts_with("2 Tr"))
            stroke = true;
        else if (w.size() > 7 && w[6] == "Tm")
            shown.push_back({stroke, w.mid(0, 4).join(' ').toStdString(), w[5].toDouble(), {}});
        else if (line == "0 Tr")
            stroke = false;
        else if (line.ends_with("re f") && !shown.empty())
            shown.back().Bars.emplace_back(w[1].toDouble() + w[3].toDouble() / 2, w[3].toDouble());
    }
    // Stops the test on a wrong count, because the entries are indexed below.
    ASSERT_EQ(shown.size(), 3u) << content(f.Document());
    EXPECT_TRUE(shown[0].Stroked);
    // The third matrix number shears the letters: a point 10 units above the baseline moves 2.126
    // units to the right. Stroking makes the letters bolder, the shear makes them slant.
    EXPECT_EQ(shown[0].Matrix, "1 0 0.2126 1");
    EXPECT_FALSE(shown[1].Stroked);
    EXPECT_EQ(shown[1].Matrix, "1 0 0 1");
    EXPECT_FALSE(shown[2].Stroked);
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.Baseline);
        // The bars are told apart by their order, underline first, so exactly two are required
        // before they are indexed.
        ASSERT_EQ(s.Bars.size(), 2u);
        // The underline just below the baseline, the strike-out through the letters' middle.
        EXPECT_LT(s.Bars[0].first, s.Baseline);
        // For 12 point text the underline's middle may lie up to 3 points below the baseline, and
        // the strike-out's between 2 and 5 points above it.
        EXPECT_GT(s.Bars[0].first, s.Baseline - 3);
        EXPECT_GT(s.Bars[1].first, s.Baseline + 2);
        EXPECT_LT(s.Bars[1].first, s.Baseline + 5);
        EXPECT_GT(s.Bars[0].second, 0.5);
    }
}

TEST_F(PdfWriter, WordsStandWhereThePagesMetafilePutsThem) {
    // The reference report's first page as the preview records it: each single-word text's
    // reference point (its top left), in points.
    built.Report->Prepare();
    TBkPrinter* printer = built.Report->ReportPrinter();
    std::unique_ptr<classlib::TMetafile> page = printer->GetPage(1);
    ASSERT_NE(page, nullptr);
    // 254 tenths of a millimetre are 72 points, so 72 / 254 turns tenths into points; dividing by
    // the factor first turns the metafile's device units into tenths.
    const long double pointsPerUnitX = 72 / 254.0L / printer->XFactor();
    const long double pointsPerUnitY = 72 / 254.0L / printer->YFactor();
    struct Placed {
        QPointF at;
        uint32_t align; // TA_LEFT, TA_RIGHT or TA_CENTER: which edge x names
    };
    // Each text keeps a list of places, so that texts recorded more than once can be recognised
    // and left out of the comparison.
    std::map<QString, std::vector<Placed>> recorded;
    // Alignment is a state of the metafile: a record sets it for the texts that follow. It is
    // therefore kept outside the callback and starts at 0, which is TA_LEFT.
    uint32_t align = 0;
    classlib::EnumEnhMetaFile(page->bytes(), [&](const classlib::EmfRecord& r) {
        // The mode follows the 8 bytes of record type and size, so a record needs 12 bytes to hold
        // it. memcpy avoids reading an integer through a byte pointer.
        if (r.type == classlib::EMR_SETTEXTALIGN && r.bytes.size() >= 12)
            std::memcpy(&align, r.bytes.data() + 8, 4);
        if (auto t = classlib::emfRecordText(r)) {
            // In a text record, the reference point follows the header (8 bytes), the bounds (16),
            // the graphics mode (4) and two scales (4 each), which puts x at 36 and y at 40.
            // Masking the alignment with 6 keeps its horizontal part and drops the vertical flags.
            int32_t x = 0, y = 0;
            std::memcpy(&x, r.bytes.data() + 36, 4);
            std::memcpy(&y, r.bytes.data() + 40, 4);
            recorded[QString::fromStdU16String(*t)].push_back(
                {QPointF(double(x * pointsPerUnitX), double(y * pointsPerUnitY)), align & 6u});
        }
        return true;
    });

    const QString file = dir.filePath("placed.pdf");
    TBkPDFDocumentFilter f(file.toStdString());
    built.Report->ExportToFilter(&f);
    const ToolRun words = RunTool("pdftotext", {"-bbox", "-f", "1", "-l", "1", file, "-"});
    if (!words.Found)
        GTEST_SKIP() << "pdftotext is not installed";
    // Groups 1 to 4 are the box's edges in points from the top left of the page, group 5 is the
    // word itself.
    const QRegularExpression word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                  "yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::map<QString, std::vector<QRegularExpressionMatch>> read;
    for (auto m = word.globalMatch(QString::fromStdString(words.Out)); m.hasNext();) {
        const QRegularExpressionMatch w = m.next();
        read[w.captured(5)].push_back(w);
    }
    // The reader boxes a word of a face it does not have with the standard face's ascent and
    // descent (718 and 207 thousandths): its baseline lies that far below the box's top. The
    // page's baseline lies one ascent of the drawn face below the text's top.
    const long double faceAscent =
        classlib::TFontFile::ForName(u"Arial")->OutlineTextMetrics(-1000).otmTextMetrics.tmAscent /
        1000.0L;
    // Counts the words that were really compared. Without the minimum at the end, a page on which
    // nothing matched would pass.
    int compared = 0;
    for (const auto& [text, found] : read) {
        const auto at = recorded.find(text);
        // Words that are a whole text, once on the page and once in the document.
        if (at == recorded.end() || at->second.size() != 1 || found.size() != 1)
            continue;
        const QRegularExpressionMatch& w = found.front();
        const QPointF want = at->second.front().at;
        // The shape test below also drops upright words whose box is taller than wide, such as a
        // single digit.
        const double left = w.captured(1).toDouble(), right = w.captured(3).toDouble();
        const double top = w.captured(2).toDouble(), bottom = w.captured(4).toDouble();
        // A turned word's box stands on its end: its place is the turn's, not the line's.
        if (bottom - top > right - left)
            continue;
        // The box is 718 + 207 = 925 thousandths of the font size high, so a box of 9.25 points
        // means 10 point text.
        const double size = (bottom - top) / 0.925;
        const uint32_t edge = at->second.front().align;
        const double x = edge == 6 ? (left + right) / 2 : edge == 2 ? right : left;
        // The page places each letter at the whole pixel its advance gives it: a word's right
        // end (its last letter's own width from there) lies up to that pixel from the point.
        EXPECT_NEAR(x, want.x(), edge == 0 ? 0.5 : 0.75) << text.toStdString();
        // Both sides are baselines. For 10 point text with its top at 100 and an ascent of 0.905
        // the page expects 109.05, so the reader's box should start near 101.87, which is 7.18
        // higher.
        EXPECT_NEAR(top + 0.718 * size, want.y() + double(faceAscent) * size, 0.5)
            << text.toStdString();
        ++compared;
    }
    EXPECT_GE(compared, 10) << words.Out;
}

// Were a band's background painted over the line above it, the count of horizontal lines would
// fall below the number of rows.
TEST_F(PdfWriter, EveryRowsFrameLineStaysVisibleUnderTheNextRow) {
    // Twelve framed rows, each band's background drawn right below the previous band's line.
    controls_support::Built b = controls_support::MakeReport(12);
    TBkBand* detail = controls_support::AddBand(b.rep, rbDetail, 6);
    detail->Frame()->SetDrawBottom(true);
    detail->Frame()->SetDrawLeft(true);
    detail->Frame()->SetDrawRight(true);
    auto* id = controls_support::Place<TBkDBText>(detail, "Id", 5, 1, 20, 4);
    id->SetDataSet(b.table);
    id->SetDataField("ID");
    const QString file = dir.filePath("rows.pdf");
    TBkPDFDocumentFilter f(file.toStdString());
    b.rep->ExportToFilter(&f);
    const ToolRun render = RunTool(
        "pdftoppm", {"-r", "150", "-png", "-f", "1", "-l", "1", file, dir.filePath("rows")});
    if (!render.Found)
        GTEST_SKIP() << "pdftoppm is not installed";
    ASSERT_EQ(render.ExitCode, 0) << render.Err;
    const QImage page(dir.filePath("rows-1.png"));
    ASSERT_FALSE(page.isNull());
    // At 150 dots per inch a millimetre is about 5.9 pixels. The column at 100 mm runs clear of
    // the text, which ends 25 mm into the band, and crosses the 12 bottom lines; the row at 50 mm
    // crosses the left and right frame.
    const double perMM = 150 / 25.4;
    EXPECT_EQ(CountLines(page, true, int(100 * perMM)), 12);
    EXPECT_EQ(CountLines(page, false, int(50 * perMM)), 2);
}

// Fill and outline are separate operations, each with its own colour: the rectangle appears once
// with "re f" and once with "re s".
TEST_F(PdfWriter, AFilledShapeWithAPenIsDrawnTwice) {
    TBkPDFDocumentFilter f("");
    f.Start(2100, 2970, nullptr);
    TBkShape shape;
    shape.SetBounds(0, 0, 100, 50);
    shape.Brush()->SetColor(classlib::clRed);
    shape.Pen()->SetColor(classlib::clBlue);
    f.AcceptGraphic(10, 20, &shape);
    // The same object is turned into a line after its first use. The rectangle still has to be in
    // the output, so AcceptGraphic must write its commands at the call.
    shape.SetShape(TBkShapeType::bksHorLine);
    shape.Brush()->SetStyle(classlib::TBrushStyle::bsClear);
    f.AcceptGraphic(10, 20, &shape);
    f.Finish();
    // Shape sizes are pixels of 0.75 points. The rectangle's lower edge is 840 - (20 + 50) * 0.75
    // = 787.5. The line runs through the middle of the same box, at 840 - (20 + 25) * 0.75 =
    // 806.25, and a clear brush adds no fill.
    EXPECT_EQ(graphics(f.Document()), "0.750000 w\r\n"
                                      "1.00 0.00 0.00 rg\r\n"
                                      "7.5 787.5 75 37.5 re f\r\n"
                                      "0.750000 w\r\n"
                                      "0.00 0.00 1.00 RG\r\n"
                                      "7.5 787.5 75 37.5 re s\r\n"
                                      " 1 w\r\n"
                                      "0.00 0.00 1.00 RG\r\n"
                                      "7.5 806.25 m 82.5 806.25 l s\r\n");
}

TEST_F(PdfWriter, AnEmptyExportIsOneEmptyPageThatReadersAccept) {
    const std::string path = Path("empty.pdf");
    {
        // The filter is destroyed at the end of this block, before the tools open the file.
        TBkPDFDocumentFilter f(path);
        f.Start(2100, 2970, nullptr);
        f.NewPage();
        // Nothing on disk before the document is complete.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
        f.Finish();
    }
    const ToolRun check = RunTool("qpdf", {"--check", QString::fromStdString(path)});
    if (!check.Found)
        GTEST_SKIP() << "qpdf is not installed";
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    const ToolRun info = RunTool("pdfinfo", {QString::fromStdString(path)});
    EXPECT_EQ(infoField(info.Out, "Pages"), "1");
    EXPECT_EQ(infoField(info.Out, "Page size"), "595 x 840 pts");
}

TEST_F(PdfWriter, BadTargetsAndFontDataFailWithoutAFile) {
    // The folder does not exist, and the failure has to come from Start, before a caller spends
    // time on drawing pages.
    TBkPDFDocumentFilter bad(Path("missing/out.pdf"));
    EXPECT_THROW(bad.Start(2100, 2970, nullptr), EFCreateError);

    const std::string path = Path("widths.pdf");
    {
        TBkPDFDocumentFilter f(path);
        classlib::TFont font;
        font.SetName("Arial");
        f.Start(2100, 2970, &font);
        f.AddCustomWidths("Arial", "500 600 700");
        f.TextOut(100, 100, &font, classlib::clWhite, TAlignment::taLeftJustify, "x");
        // The widths are accepted when they are added and refused only in Finish, so a caller has
        // to expect exceptions there as well.
        EXPECT_THROW(f.Finish(), std::range_error);
    }
    // Checked after the block, once that filter is gone: neither the target nor a temporary file
    // may remain.
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());

    TBkPDFDocumentFilter invalid("");
    EXPECT_THROW(invalid.AddPDFItem(TPDFItemRec()), EBkError);
}

// A report font whose installed file is damaged (a collection whose directory covers the whole
// file hundreds of times) ends the export with a message naming the file, and leaves no file.
TEST_F(PdfWriter, ADamagedInstalledFontIsNamedAndNoFileIsLeft) {
    using namespace font_collections;
    const QString fontPath = dir.filePath("kxpdfdamaged.ttc");
    {
        QFile f(fontPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const Bytes file = fontFile(faceTables("Kxpdfdamaged"), true, 400);
        f.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
    }
    // Qt has to accept the damaged file, otherwise the export would take another face and never
    // meet the damage. The name is made up for this test so that it matches no ordinary font.
    ASSERT_NE(QFontDatabase::addApplicationFont(fontPath), -1);
    const std::string path = Path("damaged.pdf");
    std::string message;
    {
        TBkPDFDocumentFilter f(path);
        classlib::TFont font;
        font.SetName("Kxpdfdamaged");
        f.Start(2100, 2970, &font);
        // The text is in the single-byte Windows code page, where 0xFC is the u with two dots.
        f.TextOut(100, 100, &font, classlib::clWhite, TAlignment::taLeftJustify, "Z\xFCrich");
        // Only the report engine's own exception is caught; another type escapes and fails the
        // test. The message is kept outside the block because the file check must wait until the
        // filter is destroyed.
        try {
            f.Finish();
        } catch (const EBkError& e) {
            message = e.what();
        }
    }
    EXPECT_NE(message.find(fontPath.toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST_F(PdfWriter, SettingsForCallers) {
    TBkPDFDocumentFilter f("");
    // Blanks around both names are trimmed. New entries go behind the three built-in ones, so this
    // second Arial entry does not replace the first.
    f.AddFontMap("  Arial :  Helvetica-Narrow ");
    f.AddFontMap("Tahoma:Helvetica");
    EXPECT_EQ(f.FontMap(), std::vector<std::string>(
                               {"Arial:Helvetica", "Times New Roman:Times", "Courier New:Courier",
                                "Arial:Helvetica-Narrow", "Tahoma:Helvetica"}));
    TDictionary d;
    d.Add("a", "1");
    d.Add("b", "2");
    d.RemoveKey("a");
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d.Value("b"), "2");
    EXPECT_EQ(d.Value("a"), "");

    // An added font goes in whole, with its length in an object of its own.
    classlib::TFont font;
    font.SetName("Courier New");
    f.SetDocumentInfo("Me (creator)", "Author", "Title", "Subject");
    // The font is named here without its blank and still matches "Courier New" used in the text.
    f.AddTTFont("CourierNew");
    f.Start(2100, 2970, &font);
    f.TextOut(100, 100, &font, classlib::clWhite, TAlignment::taLeftJustify, "x");
    f.Finish();
    const std::string& doc = f.Document();
    // The object numbers follow from the order in which the writer creates its objects, so an
    // object added ahead of the font shifts them. Both lengths point to the same object because
    // the font goes in uncompressed.
    EXPECT_NE(doc.find("/FontFile2 8 0 R"), std::string::npos);
    EXPECT_NE(doc.find("/Length 9 0 R /Length1 9 0 R"), std::string::npos);
    EXPECT_NE(doc.find("/Creator (Me \\(creator\\))"), std::string::npos);
}

TEST_F(PdfWriter, TheReferenceReportPassesTheOutsideReaders) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the text behind setlocale's pointer may be overwritten by a later call, such
    // as one made during the export.
    const std::string locale = before ? before : "";
    const std::string path = Path("reference.pdf");
    TBkPDFDocumentFilter f(path);
    built.Report->ExportToFilter(&f);
    // Number formatting depends on this process-wide setting, so an export must leave it as it
    // found it.
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), locale);
    const QString file = QString::fromStdString(path);
    const ToolRun check = RunTool("qpdf", {"--check", file});
    if (!check.Found)
        GTEST_SKIP() << "qpdf is not installed";
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    EXPECT_NE(check.Out.find("No syntax or stream encoding errors found"), std::string::npos)
        << check.Out;

    const ToolRun text = RunTool("pdftotext", {"-layout", file, "-"});
    EXPECT_EQ(text.ExitCode, 0) << text.Err;
    // Each search starts at the previous hit, so the texts must also appear in this order: "Page
    // 2" counts only after "Grand total". A text that is not found leaves the position alone, so
    // the following ones are still checked.
    size_t at = 0;
    for (const char* expected : {"Page 1", "Sales by area", "North", "66.50", "Area total",
                                 "Grand total", "Page 2", "Note 40 of the stretching memo"}) {
        const size_t found = text.Out.find(expected, at);
        EXPECT_NE(found, std::string::npos) << expected << "\n" << text.Out;
        if (found != std::string::npos)
            at = found;
    }
    const ToolRun fonts = RunTool("pdffonts", {file});
    EXPECT_EQ(fonts.ExitCode, 0) << fonts.Err;
    // The row is matched with its column blanks. The "no" is the embedded column: a font that was
    // not added with AddTTFont is only referred to by name.
    EXPECT_NE(fonts.Out.find(
                  "Arial                                TrueType          Custom           no"),
              std::string::npos)
        << fonts.Out;
    const ToolRun info = RunTool("pdfinfo", {file});
    EXPECT_EQ(infoField(info.Out, "Pages"), "2");
    EXPECT_EQ(infoField(info.Out, "Page size"), "595.28 x 841.89 pts (A4)");
}

TEST_F(PdfWriter, ThePrinterObjectExportsItsPagesAsPictures) {
    InstallBkPDFDocumentFilter();
    built.Report->Prepare();
    const std::string path = Path("pages.pdf");
    built.Report->ReportPrinter()->ExportMetafile(path, 1, 2);
    // Cleared before the first possible skip, so that later tests do not inherit the factories.
    SetBkPDFDocumentFilterFactory(nullptr);
    SetBkPageImageFactory(nullptr);
    const std::string doc = ReadAll(QString::fromStdString(path));
    // One picture on each page, covering it.
    size_t pictures = 0;
    // BI opens an inline picture, and the "0 0 cm" before it places the picture at the page's
    // origin. The search moves on by one character after each hit, so each picture counts once.
    for (size_t at = doc.find("0 0 cm\r\nBI\r\n/Width 794\r\n"); at != std::string::npos;
         at = doc.find("0 0 cm\r\nBI\r\n/Width 794\r\n", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 2u);
    // A reader applies the filters in the order listed, so the data was compressed first and then
    // turned into text.
    EXPECT_NE(doc.find("/Filter [/ASCII85Decode /LZWDecode]"), std::string::npos);
    const ToolRun check = RunTool("qpdf", {"--check", QString::fromStdString(path)});
    if (!check.Found)
        GTEST_SKIP() << "qpdf is not installed";
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    const ToolRun info = RunTool("pdfinfo", {QString::fromStdString(path)});
    EXPECT_EQ(infoField(info.Out, "Pages"), "2");
    // The second page shows the second recorded page.
    const ToolRun text = RunTool("pdftotext", {"-f", "2", QString::fromStdString(path), "-"});
    EXPECT_EQ(text.Out.find("Sales by area"), std::string::npos);
}

// A page break in front of the first text opens page 1 and adds none. Later breaks count, even two
// in a row, but a page still empty at the end is dropped: "a", break, "b", break gives 2, while a,
// break, break, b gives 3.
TEST_F(PdfWriter, PagesBreakWhereTheReportAsksAndNoEmptyPageTrails) {
    classlib::TFont font;
    font.SetName("Arial");
    auto pagesOf = [&](const std::vector<std::string>& calls) {
        TBkPDFDocumentFilter f("");
        f.Start(2100, 2970, &font);
        for (const std::string& c : calls)
            if (c == "new")
                f.NewPage();
            else
                f.TextOut(100, 100, &font, classlib::clWhite, TAlignment::taLeftJustify, c);
        f.Finish();
        // Asked after Finish, which settles whether a last empty page is kept.
        return f.PageCount();
    };
    EXPECT_EQ(pagesOf({"new", "a", "new", "b"}), 2);
    EXPECT_EQ(pagesOf({"a", "new", "b", "new"}), 2);
    EXPECT_EQ(pagesOf({"new", "a", "new", "new", "b"}), 3);
    EXPECT_EQ(pagesOf({"new", "new", "b"}), 2);
    EXPECT_EQ(pagesOf({}), 1);
}

TEST_F(PdfWriter, PagesGoToTheFileAsTheyAreDoneAndReadersAcceptTheWhole) {
    const std::string path = Path("many.pdf");
    classlib::TFont font;
    font.SetName("Arial");
    font.SetSize(12);
    constexpr int pages = 120;
    std::vector<long long> written;
    {
        TBkPDFDocumentFilter f(path);
        f.Start(2100, 2970, &font);
        for (int p = 1; p <= pages; ++p) {
            f.NewPage();
            f.TextOut(100, 100, &font, classlib::clWhite, TAlignment::taLeftJustify,
                      "Page " + std::to_string(p) + " of the streamed document");
            TBkShape box;
            box.SetBounds(0, 0, 200, 40);
            f.AcceptGraphic(100, 300, &box);
            // Taken while page p is still open, so the value covers the pages before it: 0 on page
            // 1, and more on each later page.
            written.push_back(f.WrittenBytes());
        }
        // Nothing is in place of the target before the document is complete.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
        f.Finish();
        EXPECT_EQ(f.PageCount(), pages);
        // The counter includes what Finish appends after the last page, so it has to equal the
        // size of the finished file.
        EXPECT_EQ(QFileInfo(QString::fromStdString(path)).size(), f.WrittenBytes());
    }
    // Each page is out once the next one begins: what is written grows page by page.
    EXPECT_EQ(written[0], 0);
    for (size_t i = 2; i < written.size(); ++i)
        EXPECT_GT(written[i], written[i - 1]) << i;
    const QString file = QString::fromStdString(path);
    const ToolRun check = RunTool("qpdf", {"--check", file});
    if (!check.Found)
        GTEST_SKIP() << "qpdf is not installed";
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    EXPECT_NE(check.Out.find("No syntax or stream encoding errors found"), std::string::npos)
        << check.Out;
    const ToolRun info = RunTool("pdfinfo", {file});
    EXPECT_EQ(infoField(info.Out, "Pages"), std::to_string(pages));
    // Samples from the start, the middle and the end show that pages written one by one are still
    // listed in their order.
    for (int p : {1, 77, pages}) {
        const ToolRun text =
            RunTool("pdftotext", {"-f", QString::number(p), "-l", QString::number(p), file, "-"});
        EXPECT_EQ(text.Out.substr(0, text.Out.find('\n')),
                  "Page " + std::to_string(p) + " of the streamed document");
    }
}

TEST_F(PdfWriter, TheComponentOffersTheWriter) {
    // Creating the component is what registers the writer, so it has to exist while the library is
    // asked.
    TBkPDFFilter comp;
    const TBkExportFilterLibraryEntry* e = BkExportFilterLibrary().GetFilterByExtension("pdf");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FilterName, "PDF document");
    SetBkPDFDocumentFilterFactory(nullptr);
    SetBkPageImageFactory(nullptr);
}

} // namespace pdf_filter_test
