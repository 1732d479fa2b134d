// Rich text: the format subset read and written (and read back by an outside reader), and the
// printables that lay it out, stretch their band across pages, cut it, merge embedded
// expressions and hand it to export filters as pictures.
#include "report/controls/printables/rich_text_controls.h"
#include "report/controls/richtext/rich_text_format.h"
#include "report/controls/tests/controls_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

namespace rich_text_test {

using namespace report;
using namespace controls_support;

const char* const kSample = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}"
                            "{\\f1\\froman Times New Roman;}}"
                            "{\\colortbl ;\\red255\\green0\\blue0;}"
                            "{\\*\\generator Some writer;}{\\info{\\title Hidden}}"
                            "\\pard\\qc\\li720 Plain {\\b bold} {\\i\\cf1 red} {\\ul under}"
                            " {\\strike gone}\\par\n"
                            "\\pard\\tx2000 {\\f1\\fs32 big}\\tab caf\\'e9 \\u8364? x\\line y"
                            "{\\*\\unknowndest skipped} \\{\\}\\\\}";

QTextCharFormat formatAt(const QTextDocument& doc, int position) {
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    // A cursor's charFormat() describes the character before it, so the cursor goes one past the
    // character asked about. The const_cast is there because QTextCursor takes a non-const
    // document; nothing is changed through it.
    c.setPosition(position + 1);
    return c.charFormat();
}

void expectSampleFormats(const QTextDocument& doc) {
    const QString text = doc.toPlainText();
    // A failed ASSERT leaves this helper only, not the test that called it. It comes first because
    // the searches below need the words to be present. Plain text shows a paragraph end and a line
    // break alike as a newline, so the block count has to tell them apart.
    ASSERT_EQ(text.toStdString(),
              std::string("Plain bold red under gone\nbig\tcaf\u00e9 \u20ac x\ny {}\\"));
    EXPECT_EQ(doc.blockCount(), 2); // the line break stays inside its paragraph
    EXPECT_TRUE(formatAt(doc, int(text.indexOf("bold"))).font().bold());
    EXPECT_FALSE(formatAt(doc, int(text.indexOf("Plain"))).font().bold());
    EXPECT_TRUE(formatAt(doc, int(text.indexOf("red"))).font().italic());
    EXPECT_EQ(formatAt(doc, int(text.indexOf("red"))).foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(formatAt(doc, int(text.indexOf("under"))).font().underline());
    EXPECT_TRUE(formatAt(doc, int(text.indexOf("gone"))).font().strikeOut());
    const QTextCharFormat big = formatAt(doc, int(text.indexOf("big")));
    // \fs32 is 32 half points, hence 16 points.
    EXPECT_EQ(big.fontPointSize(), 16);
    EXPECT_EQ(big.fontFamilies().toStringList().value(0), "Times New Roman");
    const QTextBlockFormat first = doc.begin().blockFormat();
    EXPECT_TRUE(first.alignment() & Qt::AlignHCenter);
    // The document measures in pixels at 96 to the inch, and 1440 / 96 gives 15 twips to a pixel.
    // The indent of 720 twips is therefore stored as 48.
    EXPECT_DOUBLE_EQ(first.leftMargin() * 15, 720);
    ASSERT_EQ(doc.begin().next().blockFormat().tabPositions().size(), 1);
    EXPECT_DOUBLE_EQ(doc.begin().next().blockFormat().tabPositions()[0].position * 15, 2000);
}

TEST(RichTextFormat, ReadsTheSubsetAndSkipsUnknownDestinations) {
    QTextDocument doc;
    BkReadRichText(kSample, doc);
    expectSampleFormats(doc);

    struct Case {
        const char* in;
        QString text;
    };
    const Case cases[] = {
        {"{\\rtf1 abc {\\b def", "abc def"}, // unclosed groups end with the text
        {"plain\nlines\n", "plain\nlines"},  // no rich text: plain lines
        {"{\\rtf1 a\\u-3913?b}", QString(QChar(0xF0B7)).prepend('a') + "b"},
        {"{\\rtf1 x}}}} y", "x"}, // stray closing braces
        {"{\\rtf1 a\\", "a"},     // cut in a control word
    };
    for (const Case& c : cases) {
        // One document serves all the cases, so text left over from the case before would show up
        // in the comparison.
        BkReadRichText(c.in, doc);
        EXPECT_EQ(doc.toPlainText(), c.text) << c.in;
    }
}

TEST(RichTextFormat, TabStopsAndGroupsPastTheReadersBoundsCostNothing) {
    // 40 tab stops keep the first 32, as the rich edit does; groups nested far past the depth
    // the reader keeps states for still read their text, and the text after them has the
    // formats it had before them.
    std::string tabs = "{\\rtf1\\pard";
    for (int i = 1; i <= 40; ++i)
        tabs += "\\tx" + std::to_string(100 * i);
    tabs += " a\\par}";
    std::string deep = "{\\rtf1 a{\\b b";
    // The 5000 italic groups open inside the bold one, and exactly as many braces close them
    // again. So " d" is back in the bold group, and " e" follows the brace that closes that group.
    for (int i = 0; i < 5000; ++i)
        deep += "{\\i";
    deep += " c";
    deep += std::string(5000, '}');
    deep += " d} e}";
    QTextDocument doc;
    BkReadRichText(tabs, doc);
    const QList<QTextOption::Tab> stops = doc.begin().blockFormat().tabPositions();
    ASSERT_EQ(stops.size(), 32);
    // The stops stand 100 twips apart, so the last one kept, the 32nd, is at 3200.
    EXPECT_DOUBLE_EQ(stops.back().position * 15, 3200);
    BkReadRichText(deep, doc);
    const QString text = doc.toPlainText();
    EXPECT_EQ(text, "abc d e");
    // The three checks follow the way out of the nesting: "c" at the deepest level is italic, "d"
    // has only the bold of its group back, and "e" has neither group's format.
    EXPECT_TRUE(formatAt(doc, int(text.indexOf('c'))).font().italic());
    EXPECT_TRUE(formatAt(doc, int(text.indexOf('d'))).font().bold());
    EXPECT_FALSE(formatAt(doc, int(text.indexOf('e'))).font().bold());
}

TEST(RichTextFormat, WrittenTextReadsBackAndParsesWithUnrtf) {
    QTextDocument doc;
    BkReadRichText(kSample, doc);
    const std::string written = BkWriteRichText(doc);
    QTextDocument again;
    BkReadRichText(written, again);
    expectSampleFormats(again);
    // Writing what was just read back must give the same bytes, so a document does not drift when
    // it is read and written repeatedly.
    EXPECT_EQ(BkWriteRichText(again), written);

    // The outside reader is optional. The round trip above has been checked by the time a machine
    // without the tool skips the rest.
    const QString tool = QStandardPaths::findExecutable("unrtf");
    if (tool.isEmpty())
        GTEST_SKIP() << "unrtf is not installed";
    QTemporaryDir dir;
    QFile file(dir.filePath("doc.rtf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(written.data(), qint64(written.size()));
    // Closing flushes the buffered bytes to disk before another process opens the file.
    file.close();
    for (const char* mode : {"--text", "--html"}) {
        QProcess p;
        p.start(tool, {mode, file.fileName()});
        // This also fails when the process could not be started, and it bounds the wait to 20
        // seconds for each mode.
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // "caf" stops short of the accented letter, so the check does not depend on how the tool
        // writes that letter.
        for (const char* word : {"Plain", "bold", "red", "under", "big", "caf"})
            EXPECT_TRUE(out.contains(word)) << mode << " " << word << "\n" << out.toStdString();
        if (QString(mode) == "--html") {
            EXPECT_TRUE(out.contains("<b>bold</b>")) << out.toStdString();
            EXPECT_TRUE(out.contains("<i>")) << out.toStdString();
        }
    }
}

TEST(RichTextFormat, FormatRangeTakesTheLinesThatFitFromAGivenCharacter) {
    QTextDocument doc;
    doc.setDefaultFont(QFont("Arial", 10));
    BkReadRichText("{\\rtf1 one\\par two\\par three\\par four}", doc);
    const int line = 240 * 3 / 2; // about one 10-point line and a half
    // The result is the position after the last line that fits, which is where the next call
    // starts. With their separators the lines end at 4, 8, 14 and 18, so starting at 4 with ample
    // height reaches 18. A height of 10 holds no line, and the start comes back unchanged.
    EXPECT_EQ(BkFormatRange(doc, nullptr, classlib::TRect(0, 0, 2880, line), 0), 4);
    EXPECT_EQ(BkFormatRange(doc, nullptr, classlib::TRect(0, 0, 2880, line), 4), 8);
    EXPECT_EQ(BkFormatRange(doc, nullptr, classlib::TRect(0, 0, 2880, 20000), 4), 18);
    EXPECT_EQ(BkFormatRange(doc, nullptr, classlib::TRect(0, 0, 2880, 10), 0), 0);
}

// Letters of the largest size, one to a line: a few kilobytes of them run some 2^23 twips down,
// where Qt's own document layout loops for good; in many paragraphs or in one.
std::string tallText(bool oneParagraph, int lines) {
    std::string rtf = "{\\rtf1\\fs3276 ";
    // Either form adds two characters a line, the letter and a space or a paragraph end, so line
    // n, counted from 0, starts at character 2 * n. The space after \par only ends the control
    // word and is not text.
    for (int i = 0; i < lines; ++i)
        rtf += oneParagraph ? "a " : "a\\par ";
    return rtf + "}";
}

TEST(RichTextFormat, FormatRangeTakesTheLinesOfATallTextAnywhere) {
    for (const bool oneParagraph : {false, true}) {
        QTextDocument doc;
        BkReadRichText(tallText(oneParagraph, 1300), doc);
        // Each line is "a" and a separator, some 6,900 twips high: one fits the rectangle.
        const classlib::TRect oneLine(0, 0, 2880, 10000);
        EXPECT_EQ(BkFormatRange(doc, nullptr, oneLine, 0), 2) << oneParagraph;
        EXPECT_EQ(BkFormatRange(doc, nullptr, oneLine, 2 * 1290), 2 * 1291) << oneParagraph;
        EXPECT_EQ(BkFormatRange(doc, nullptr, classlib::TRect(0, 0, 2880, 500000), 2 * 1295),
                  BkRichTextLength(doc))
            << oneParagraph;
    }
}

class RichTextPrint : public ControlsTest {};

// The list is a static one that each call clears and fills again, so the pointer is good until the
// next call and the caller must not delete it. \par goes only between lines, which leaves no empty
// paragraph at the end.
classlib::TStringList* numberedLines(int count, const std::string& prefix = "") {
    static classlib::TStringList lines;
    lines.Clear();
    std::string rtf = "{\\rtf1\\ansi ";
    for (int i = 1; i <= count; ++i)
        rtf += (i > 1 ? "\\par " : "") + prefix + "Line " + std::to_string(i);
    lines.SetText(rtf + "}");
    return &lines;
}

Texts expectedLines(int from, int to) {
    Texts out;
    for (int i = from; i <= to; ++i)
        out.push_back("Line " + std::to_string(i));
    return out;
}

TEST_F(RichTextPrint, FitsStretchesOrIsCut) {
    {
        Built b = MakeReport(1);
        TBkBand* band = AddBand(b.rep, rbDetail, 20);
        auto* rich = Place<TBkRichText>(band, "Rich", 3, 2, 80, 15);
        rich->SetLines(numberedLines(2));
        b.rep->Prepare();
        EXPECT_EQ(AllTexts(b.rep), expectedLines(1, 2));
        EXPECT_TRUE(rich->PrintFinished());
        // Printed again, the changed text.
        rich->SetLines(numberedLines(1));
        b.rep->Prepare();
        EXPECT_EQ(AllTexts(b.rep), expectedLines(1, 1));
    }
    {
        // Not stretching: what fits prints, the rest is dropped.
        Built b = MakeReport(1);
        TBkBand* band = AddBand(b.rep, rbDetail, 20);
        auto* rich = Place<TBkRichText>(band, "Rich", 3, 2, 80, 10);
        rich->SetLines(numberedLines(20));
        b.rep->Prepare();
        // The control is 10 mm high and has room for two of the 20 lines. It must still report
        // itself finished, or the report would go on to print the remainder.
        EXPECT_EQ(AllTexts(b.rep), expectedLines(1, 2));
        EXPECT_TRUE(rich->PrintFinished());
    }
    {
        // Stretching across a page break: every line once, in order, on two pages.
        Built b = MakeReport(1);
        TBkBand* band = AddBand(b.rep, rbDetail, 20);
        auto* rich = Place<TBkRichText>(band, "Rich", 3, 2, 80, 10);
        rich->SetAutoStretch(true);
        rich->SetLines(numberedLines(90));
        b.rep->Prepare();
        const Pages pages = PagesOf(b.rep);
        ASSERT_GE(pages.size(), 2u);
        // At its design height the control holds two lines, so more than 20 on the first page
        // shows that the band really grew.
        EXPECT_GT(pages[0].size(), 20u);
        // Comparing the whole list in order catches a line lost at the page break as well as one
        // printed on both sides of it.
        EXPECT_EQ(AllTexts(b.rep), expectedLines(1, 90));
        EXPECT_TRUE(rich->PrintFinished());
        long double height = 0;
        rich->GetExpandedHeight(height);
        EXPECT_GT(height, 1000); // screen pixels: more than a page of lines
    }
}

TEST_F(RichTextPrint, ATallTextMeasuresAPageLongAtMost) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 20);
    auto* rich = Place<TBkRichText>(band, "Rich", 3, 2, 80, 10);
    classlib::TStringList lines;
    lines.SetText(tallText(false, 1300));
    rich->SetLines(&lines);
    long double height = 0;
    // The height is asked for without preparing the report. An A4 page is 297 mm, or about 1122
    // pixels at 96 to the inch, and the bounds leave a little room around that.
    rich->GetExpandedHeight(height);
    // Screen pixels: an A4 page long, and a growing step more.
    EXPECT_GT(height, 1100);
    EXPECT_LT(height, 1150);
}

// Letters taller than the page: each line is printed once, on the second page in turn that has
// no room for it, and the report ends (it printed empty pages without end).
TEST_F(RichTextPrint, ALineTallerThanThePageIsPrintedNotWaitedForWithoutEnd) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 20);
    auto* rich = Place<TBkRichText>(band, "Rich", 3, 2, 80, 10);
    rich->SetAutoStretch(true);
    classlib::TStringList lines;
    lines.SetText("{\\rtf1\\fs1638 a\\par b}");
    rich->SetLines(&lines);
    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{"a", "b"}));
    // Two lines, each taking at most two pages in turn, make four pages.
    EXPECT_LE(PagesOf(b.rep).size(), 4u);
    EXPECT_TRUE(rich->PrintFinished());
}

TEST_F(RichTextPrint, TheOutsideEditorIsPrintedAndTakesTheLines) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 20);
    auto* rich = Place<TBkRichText>(band, "Rich", 3, 2, 80, 15);
    QTextDocument outside;
    outside.setPlainText("outside");
    // The control works on the test's own document from here on: it prints that document's text,
    // and SetLines below writes into it.
    rich->SetParentRichEdit(&outside);
    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{"outside"}));
    rich->SetLines(numberedLines(1));
    EXPECT_EQ(outside.toPlainText(), "Line 1");
    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{"Line 1"}));
}

TEST_F(RichTextPrint, EmbeddedExpressionsAndDeleteMarkersLastOnePrint) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 30);
    auto* rich = Place<TBkPRichtext>(band, "Rich", 3, 2, 120, 25);
    classlib::TStringList lines;
    // The four paragraphs cover a field and a sum between markers, a paragraph with nothing but
    // %DEL, a %DEL within a word, and an expression whose closing marker is missing. The sum
    // leaves nothing between "sum " and the full stop, the second paragraph prints no text,
    // "a%DELb" closes up to "ab", and the open %%A runs to the end of its text.
    lines.SetText("{\\rtf1 A is {\\b %%A%%}, sum %%1+2%%.\\par  %DEL \\par a%DELb\\par lone %%A}");
    rich->SetLines(&lines);
    b.rep->Prepare();
    // The bold value prints as a text of its own, which splits the first line into three.
    EXPECT_EQ(AllTexts(b.rep), (Texts{"A is ", "A0", ", sum .", "ab", "lone A0"}));
    // Merging must leave the stored lines alone: with the markers still in them, the next print
    // evaluates the expressions afresh.
    EXPECT_EQ(rich->Lines()->Text(), lines.Text());
}

TEST_F(RichTextPrint, EmbeddedExpressionsKeepAccentedLetters) {
    Built b = MakeReport(1);
    b.table->Edit();
    // The field holds bytes of the ANSI code page, where 0xFC is the u with two dots. The merged
    // text must come out in the same encoding as the letters written as \'c7, \'80 and \'e0.
    b.table->FieldByName("B")->SetAsString("Z\xFCrich-Ost");
    b.table->Post();
    TBkBand* band = AddBand(b.rep, rbDetail, 30);
    auto* rich = Place<TBkPRichtext>(band, "Rich", 3, 2, 120, 25);
    classlib::TStringList lines;
    lines.SetText("{\\rtf1\\ansi \\'c7a fait 5\\'80 \\'e0 %%B%%}");
    rich->SetLines(&lines);
    b.rep->Prepare();
    // The literal is split because a hex escape takes as many hex digits as follow it, and the "a"
    // would be read as part of \x87.
    EXPECT_EQ(AllTexts(b.rep), (Texts{"\xC3\x87"
                                      "a fait 5\xE2\x82\xAC \xC3\xA0 Z\xC3\xBCrich-Ost"}));
}

class NamingFilter : public TTraceFilter {
public:
    // Notes the name at the moment of the call, with " picture" added when the image holds one,
    // and then lets the base filter do its own work. Controls that are not images are passed on
    // without being noted.
    void AcceptGraphic(long double x, long double y, classlib::TCustomControl* control) override {
        if (auto* image = dynamic_cast<TBkImage*>(control))
            Names.push_back(control->Name() + (image->Picture()->Empty() ? "" : " picture"));
        TTraceFilter::AcceptGraphic(x, y, control);
    }
    std::vector<std::string> Names;
};

TEST_F(RichTextPrint, ExportHandsEveryPrintedPartOnAsANamedPicture) {
    Built b = MakeReport(2);
    TBkBand* band = AddBand(b.rep, rbDetail, 20);
    auto* rich = Place<TBkRichText>(band, "Rich", 3, 2, 80, 10);
    rich->SetLines(numberedLines(1));
    NamingFilter filter;
    b.rep->ExportToFilter(&filter);
    ASSERT_EQ(filter.Names.size(), 2u) << ::testing::PrintToString(filter.Names);
    for (const std::string& name : filter.Names)
        EXPECT_TRUE(
            QString::fromStdString(name).contains(QRegularExpression("^Rich_\\d+ picture$")))
            << name;
    // Both records print the same control with the same text, so the number in the name is what
    // tells the two pictures apart.
    EXPECT_NE(filter.Names[0], filter.Names[1]);
}

} // namespace rich_text_test
