// Printing of the text controls in a run: positions and alignment on the page, stretching across
// pages, justified lines, the hand-over to export filters, data texts and their masks.
#include "report/controls/tests/controls_support.h"

#include "classlib/canvas/font_engine.h"
#include "classlib/printing/printer.h"
#include "platform/text_codec.h"

#include <QDate>
#include <optional>

namespace label_print_test {

using namespace report;
using namespace controls_support;

class LabelPrint : public ControlsTest {};

TEST_F(LabelPrint, LabelsPrintTheirLinesAtTheirPlaceAndAlignment) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 20);
    TBkLabel* left = AddLabel(band, "Left", "Left text", 10, 2);
    TBkLabel* right = AddLabel(band, "Right", "ab", 100, 2, 40);
    right->SetAlignment(TAlignment::taRightJustify);
    const int rightEdge = right->Left() + right->Width();
    right->SetCaption("a longer right text");
    EXPECT_EQ(right->Left() + right->Width(), rightEdge);
    (void)left;

    b.rep->Prepare();
    ASSERT_EQ(PagesOf(b.rep).size(), 1u);
    const std::unique_ptr<classlib::TMetafile> held = b.rep->ReportPrinter()->GetPage(1);
    const classlib::TMetafile& page = *held;
    EXPECT_EQ(PageTexts(page), (Texts{"Left text", "a longer right text"}));
    const std::vector<std::string> texts = TraceOf(page, "Text");
    ASSERT_EQ(texts.size(), 2u);
    TBkPrinter* printer = b.rep->ReportPrinter();
    // The band starts below the page's top margin; the left text at its left, the right one at
    // its right edge with right alignment in force.
    EXPECT_EQ(texts[0].substr(0, texts[0].find(',')),
              "Text " + std::to_string(printer->XPos(100 + 100)));
    const std::vector<std::string> trace = Trace(page);
    const auto at = std::find(trace.begin(), trace.end(), texts[1]);
    ASSERT_NE(at, trace.end());
    const auto align = std::find_if(std::make_reverse_iterator(at), trace.rend(),
                                    [](const std::string& s) { return s.rfind("Align", 0) == 0; });
    ASSERT_NE(align, trace.rend());
    EXPECT_EQ(*align, "Align 2");
}

namespace {

// A text run of a page: the text, the right end of each character from the reference point
// (the running sum of its advances) and the right edge of its clipping box, both from the
// page's left in device units.
struct TextRun {
    std::u16string text;
    int64_t start = 0;
    std::vector<int64_t> rightEnds;
    std::optional<int32_t> clipRight;
    // The characters wholly inside the clipping box.
    size_t shown() const {
        size_t n = 0;
        while (n < rightEnds.size() && (!clipRight || rightEnds[n] <= *clipRight))
            ++n;
        return n;
    }
};

std::vector<TextRun> runsOf(const classlib::TMetafile& page) {
    std::vector<TextRun> runs;
    classlib::EnumEnhMetaFile(page.bytes(), [&](const classlib::EmfRecord& r) {
        const auto text = classlib::emfRecordText(r);
        if (!text || r.type != classlib::EMR_EXTTEXTOUTW)
            return true;
        const auto b = r.bytes;
        TextRun run{*text, I32(b, 36), {}, std::nullopt};
        int64_t x = run.start;
        const uint32_t offDx = static_cast<uint32_t>(I32(b, 72));
        for (size_t i = 0; i < text->size(); ++i) {
            x += I32(b, offDx + 4 * i);
            run.rightEnds.push_back(x);
        }
        if (I32(b, 52) & classlib::ETO_CLIPPED)
            run.clipRight = I32(b, 56 + 8);
        runs.push_back(run);
        return true;
    });
    return runs;
}

} // namespace

// The preview shows what the page holds: texts in boxes a hundredth narrower and wider than
// they are, on the preview's 96 dots an inch and on paper's 600, show the same characters and
// end at the same place. The values are those the HX2 report cuts most easily: a telephone
// number, an access point name, the longest caption.
TEST_F(LabelPrint, ThePreviewShowsWhatThePaperHolds) {
    auto paperPrinter = std::make_shared<classlib::TFakePrinter>(QStringLiteral("Paper"), 600);
    classlib::SetPrinterDevices(classlib::TPrinterList{{paperPrinter}, 0, {}});
    classlib::SetGlobalPrinter(nullptr);
    const struct {
        std::string text;
        int points;
        bool bold;
    } cases[] = {
        {"Number of GPRS connection requests:", 10, true},
        {"+359888123457", 10, false},
        {"internet.m\xFCnchen.example", 9, false},
        {"0888111222333444", 8, true},
    };
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 60);
    std::vector<std::string> names;
    std::vector<std::u16string> captions;
    int top = 1;
    for (const auto& c : cases)
        for (const double share : {0.99, 1.01}) {
            // The text's design width in millimetres, measured at a size where a pixel is far
            // below a hundredth of it.
            classlib::TLogFont big;
            big.lfHeight = -1000;
            big.lfWeight = c.bold ? classlib::FW_BOLD : classlib::FW_NORMAL;
            big.lfFaceName = u"Arial";
            const double mm = classlib::resolveFont(big)->width(platform::ansiToWide(c.text)) /
                              1000.0 * c.points * 25.4 / 72;
            names.push_back("Text" + std::to_string(names.size()));
            captions.push_back(platform::ansiToWide(c.text));
            TBkLabel* label = AddLabel(band, names.back().c_str(), c.text, 10, top, mm * share);
            label->SetAutoSize(false);
            label->SetWordWrap(false);
            label->Font().SetSize(c.points);
            label->Font().SetStyle(c.bold ? classlib::fsBold : 0);
            label->Size()->SetValue(3, mm * share); // the width AddLabel gave it may be rounded
            top += 6;
        }
    b.rep->Prepare();
    const std::vector<TextRun> preview = runsOf(*b.rep->ReportPrinter()->GetPage(1));
    b.rep->Print();
    ASSERT_EQ(paperPrinter->Documents().size(), 1u);
    const std::vector<TextRun> paper = runsOf(paperPrinter->Documents()[0].Pages.at(0));
    ASSERT_EQ(preview.size(), 2 * std::size(cases));
    ASSERT_EQ(paper.size(), preview.size());
    const double scale = 600.0 / 96;
    for (size_t i = 0; i < preview.size(); ++i) {
        const TextRun& p = preview[i];
        const TextRun& q = paper[i];
        SCOPED_TRACE(QString::fromStdU16String(p.text).toStdString() +
                     (i % 2 ? " in a box a hundredth wider" : " in a box a hundredth narrower"));
        ASSERT_EQ(p.text, q.text);
        EXPECT_EQ(p.shown(), q.shown());
        // A box too narrow shows less than its caption (the label cuts it), one wide enough all.
        EXPECT_EQ(q.shown() == captions[i].size() && q.text == captions[i], i % 2 == 1);
        // The text as long as on paper, within a pixel of the preview.
        EXPECT_NEAR(double(p.rightEnds.back() - p.start) * scale,
                    double(q.rightEnds.back() - q.start), scale);
    }
}

TEST_F(LabelPrint, AStretchingMemoContinuesOnTheNextPage) {
    Built b = MakeReport(1);
    TBkBand* title = AddBand(b.rep, rbTitle, 250);
    AddLabel(title, "Filler", "filler");
    TBkBand* band = AddBand(b.rep, rbDetail, 10);
    auto* memo = Place<TBkMemo>(band, "Memo1", 3, 1, 60, 5);
    for (int i = 1; i <= 12; ++i)
        memo->Lines()->Add("line " + std::to_string(i));
    memo->SetAutoStretch(true);

    b.rep->Prepare();
    const Pages pages = PagesOf(b.rep);
    ASSERT_EQ(pages.size(), 2u);
    Texts all;
    for (const Texts& p : pages)
        for (const std::string& t : p)
            if (t.rfind("line", 0) == 0)
                all.push_back(t);
    Texts expected;
    for (int i = 1; i <= 12; ++i)
        expected.push_back("line " + std::to_string(i));
    EXPECT_EQ(all, expected); // each line once, in order
    EXPECT_GT(std::count_if(pages[0].begin(), pages[0].end(),
                            [](const std::string& t) { return t.rfind("line", 0) == 0; }),
              0);
    EXPECT_GT(std::count_if(pages[1].begin(), pages[1].end(),
                            [](const std::string& t) { return t.rfind("line", 0) == 0; }),
              0);

    // Without AutoStretch only what fits the band prints.
    memo->SetAutoStretch(false);
    b.rep->Prepare();
    const Texts fixed = AllTexts(b.rep);
    EXPECT_EQ(std::count_if(fixed.begin(), fixed.end(),
                            [](const std::string& t) { return t.rfind("line", 0) == 0; }),
              1);
}

TEST_F(LabelPrint, AJustifiedLineSpreadsItsWordsUnlessTheGapGetsTooWide) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 30);
    auto* memo = Place<TBkMemo>(band, "Memo1", 10, 1, 80, 25);
    memo->SetAutoSize(false);
    memo->SetFullJustify(true);
    memo->Lines()->Add("one two three four five six seven eight nine ten eleven twelve thirteen "
                       "fourteen fifteen sixteen seventeen");
    memo->Lines()->Add("a b");
    // Widths as the printer's canvas measures them, taken while the memo prints.
    int space = 0, aWidth = 0, lastWidth = 0;
    std::string lastWord;
    memo->SetOnPrintHandler([&](QObject*, std::string&) {
        classlib::TCanvas* canvas = b.rep->ReportPrinter()->Canvas();
        memo->FormatLines();
        std::string l = memo->FormattedLines()[0];
        while (!l.empty() && l.back() == ' ')
            l.pop_back();
        lastWord = l.substr(l.rfind(' ') + 1);
        space = canvas->TextWidth(" ");
        aWidth = canvas->TextWidth("a");
        lastWidth = canvas->TextWidth(lastWord);
    });
    b.rep->Prepare();
    const std::vector<std::string> texts = TraceOf(*b.rep->ReportPrinter()->GetPage(1), "Text");
    auto xOf = [](const std::string& line) { return std::stoi(line.substr(5)); };
    auto find = [&](const std::string& word) {
        for (const std::string& t : texts)
            if (t.size() > word.size() + 2 &&
                t.compare(t.size() - word.size() - 2, std::string::npos, "'" + word + "'") == 0)
                return t;
        return std::string();
    };
    TBkPrinter* printer = b.rep->ReportPrinter();
    const int xl = printer->XPos(100 + 100);
    const int xr = printer->XPos(100 + 900);
    // The first line's words: the first at the left edge, the last ending near the right one.
    ASSERT_FALSE(find("one").empty());
    EXPECT_EQ(xOf(find("one")), xl);
    ASSERT_FALSE(find(lastWord).empty());
    EXPECT_NEAR(xOf(find(lastWord)) + lastWidth, xr, 3);
    // "a b" would need a gap of far more than five spaces: normal spacing.
    EXPECT_EQ(xOf(find("a")), xl);
    EXPECT_NEAR(xOf(find("b")), xl + aWidth + space, 1);
}

TEST_F(LabelPrint, ExportHandsTheFilterBackgroundsAndTextsWithTheirSender) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 20);
    TBkLabel* white = AddLabel(band, "White", "white", 10, 2);
    white->SetColor(classlib::clWhite);
    TBkLabel* coloured = AddLabel(band, "Coloured", "yellow", 10, 8);
    coloured->SetColor(classlib::clYellow);
    TBkLabel* see = AddLabel(band, "Through", "clear", 10, 14);
    see->SetColor(classlib::clYellow);
    see->SetTransparent(true);
    TBkLabel* off = AddLabel(band, "Off", "never", 80, 2);
    off->SetEnabled(false);
    auto* right = AddLabel(band, "Right", "right", 80, 8, 30);
    right->SetAutoSize(false);
    right->SetAlignment(TAlignment::taRightJustify);

    TTraceFilter filter;
    b.rep->ExportToFilter(&filter);
    std::vector<std::string> calls;
    for (const std::string& c : filter.Calls)
        if (c.rfind("Text", 0) == 0 || c.find("TBkShape") != std::string::npos)
            calls.push_back(c.substr(0, c.find(' ')) + " " + c.substr(c.rfind(' ') + 1));
    // The band's own white background comes first; then each label's texts, a coloured opaque
    // label's background shape before its text.
    EXPECT_EQ(calls, (Texts{"Graphic ffffff", "Text 'white'", "Graphic ffff", "Text 'yellow'",
                            "Text 'clear'", "Text 'right'"}));
    // A right-aligned text is anchored at its right edge (0.1 mm from the page's edge).
    using P = TBkPrintableSize;
    const int rightEdge = static_cast<int>(std::lround(
        100 + 10 * (right->Size()->GetValue(P::ixLeft) + right->Size()->GetValue(P::ixWidth))));
    const std::string last = filter.Only("Text").back();
    EXPECT_NEAR(std::stoi(last.substr(5)), rightEdge, 1) << last;
    EXPECT_NE(last.find(" 1 'right'"), std::string::npos) << last;
    EXPECT_EQ(filter.Senders, (Texts{"White", "Coloured", "Through", "Right"}));
}

// A table for the data texts: an integer, a float, a date, a Boolean and a memo field.
classlib::TClientDataSet* MakeValueTable(classlib::TComponent* owner) {
    auto* t = new classlib::TClientDataSet(owner);
    t->SetName("Values");
    t->CreateField("N", classlib::TFieldType::ftInteger);
    t->CreateField("F", classlib::TFieldType::ftFloat);
    t->CreateField("D", classlib::TFieldType::ftDate);
    t->CreateField("B", classlib::TFieldType::ftBoolean);
    t->CreateField("M", classlib::TFieldType::ftMemo);
    t->Open();
    t->AppendRecord({1234, 3.14159, QDate(2024, 3, 5), true, QString("memo one\rmemo two")});
    return t;
}

TEST_F(LabelPrint, DataTextsFormatByTheFieldKindAndTheMask) {
    Built b = MakeReport(1);
    classlib::TClientDataSet* values = MakeValueTable(b.form.get());
    b.rep->SetDataSet(values);
    TBkBand* band = AddBand(b.rep, rbDetail, 30);
    struct Case {
        const char* field;
        const char* mask;
    };
    const Case cases[] = {{"N", "#,##0.00"}, {"F", "0.0"}, {"D", "yyyy-mm-dd"},
                          {"B", "0"},        {"N", ""},    {"Missing", ""}};
    int i = 0;
    for (const Case& c : cases) {
        auto* t = Place<TBkDBText>(band, ("Text" + std::to_string(i)).c_str(), 3, 1 + 4 * i, 60, 4);
        t->SetDataSet(values);
        t->SetDataField(c.field);
        t->SetMask(c.mask);
        ++i;
    }
    auto* memo = Place<TBkDBText>(band, "MemoText", 100, 1, 60, 10);
    memo->SetDataSet(values);
    memo->SetDataField("M");

    classlib::TFormatSettings settings = classlib::FormatSettings();
    settings.ThousandSeparator = ',';
    settings.DecimalSeparator = '.';
    classlib::ScopedFormatSettings scoped(settings);
    b.rep->Prepare();
    // The Boolean field with a mask keeps the text it had: its data field's name. A missing
    // field prints nothing.
    EXPECT_EQ(AllTexts(b.rep),
              (Texts{"1,234.00", "3.1", "2024-03-05", "B", "1234", "memo one", "memo two"}));
    // After the run the controls show their field names again.
    EXPECT_EQ(dynamic_cast<TBkDBText*>(b.form->FindComponent("Text0"))->GetCaption(), "N");
}

TEST_F(LabelPrint, DataTextsOnClosedOrMissingDataSetsPrintNothing) {
    Built b = MakeReport(2);
    classlib::TClientDataSet* closed = MakeValueTable(b.form.get());
    closed->Close();
    TBkBand* band = AddBand(b.rep, rbDetail, 6);
    auto* onClosed = Place<TBkDBText>(band, "OnClosed", 3, 1, 30, 4);
    onClosed->SetDataSet(closed);
    onClosed->SetDataField("N");
    auto* without = Place<TBkDBText>(band, "Without", 40, 1, 30, 4);
    without->SetDataField("ID");
    auto* id = Place<TBkDBText>(band, "Id", 80, 1, 30, 4);
    id->SetDataSet(b.table);
    id->SetDataField("ID");
    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{"1", "2"}));
}

TEST_F(LabelPrint, ThePrintHandlerChangesOneInstance) {
    Built b = MakeReport(3);
    TBkBand* band = AddBand(b.rep, rbDetail, 6);
    auto* text = Place<TBkDBText>(band, "IdText", 3, 1, 60, 4);
    text->SetDataSet(b.table);
    text->SetDataField("ID");
    text->SetOnPrintHandler([](QObject*, std::string& value) {
        if (value == "2")
            value = "two";
    });
    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{"1", "two", "3"}));
}

} // namespace label_print_test
