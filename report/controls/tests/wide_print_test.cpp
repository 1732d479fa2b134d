// The wide-text printables: text outside the code page reaches paper unchanged and filters as
// the code page's replacement, words break only at spaces, data and expression values become
// wide text, and wide memo lines stream as a list of wide strings.
#include "report/controls/printables/wide_controls.h"
#include "report/controls/tests/controls_support.h"

namespace wide_print_test {

using namespace report;
using namespace controls_support;

class WidePrint : public ControlsTest {};

// Expected texts are compared as UTF-8 std::string, so wide captions are converted through QString
// first.
std::string utf8(const std::u16string& s) {
    return QString::fromStdU16String(s).toStdString();
}

TEST_F(WidePrint, TextOutsideTheCodePagePrintsOnPaperAndReachesFiltersReplaced) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 20);
    auto* label = Place<TBkMBLabel>(band, "Greek", 10, 2, 60, 5);
    const std::u16string caption = u"\u03b1\u03b2\u03b3 \u00e9t\u00e9";
    label->SetCaptionW(caption);
    auto* turned = Place<TBkPMBLabel>(band, "Turned", 80, 2, 40, 5);
    turned->SetCaptionW(u"x\u03a9");
    turned->SetDegree(900);

    b.rep->Prepare();
    // The plain wide label keeps its Greek letters on paper, while the turned label already shows
    // the replacement character here.
    EXPECT_EQ(AllTexts(b.rep), (Texts{utf8(caption), "x?"}));

    TTraceFilter filter;
    b.rep->ExportToFilter(&filter);
    // Turned text reaches the writers as a label's text does.
    const std::vector<std::string> texts = filter.Only("Text");
    // Both elements are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(texts.size(), 2u);
    // "é" is in the code page; the Greek letters are not.
    EXPECT_NE(texts[0].find("'??? \xe9t\xe9'"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("'x?'"), std::string::npos) << texts[1];
    // The name of the wide label is still set after the export, although the turned label's text
    // came second.
    EXPECT_EQ(MBExportingControlName, "Greek");
}

TEST_F(WidePrint, WordsBreakOnlyAfterSpaces) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 30);
    auto* narrow = Place<TBkMBMemo>(band, "Narrow", 10, 2, 15, 20);
    narrow->SetAutoSize(false);
    narrow->LinesW()->Add(u"well-known long-winded words");
    // The narrow-text twin has the same width and the same words. It shows that this width does
    // force a break inside a hyphenated word; without it, the wide check could pass simply because
    // the text fitted.
    auto* twin = Place<TBkMemo>(band, "Twin", 40, 2, 15, 20);
    twin->SetAutoSize(false);
    twin->Lines()->Add("well-known long-winded words");
    b.rep->Prepare();
    for (const std::u16string& line : narrow->FormattedLinesW())
        EXPECT_NE(line.back(), u'-') << utf8(line);
    bool twinSplitAtHyphen = false;
    for (const std::string& line : twin->FormattedLines())
        twinSplitAtHyphen |= !line.empty() && line.back() == '-';
    EXPECT_TRUE(twinSplitAtHyphen);
}

TEST_F(WidePrint, DataExpressionAndSystemValuesBecomeWideText) {
    Built b = MakeReport(2);
    TBkBand* band = AddBand(b.rep, rbDetail, 10);
    auto* field = Place<TBkMBDBText>(band, "FieldA", 3, 1, 30, 5);
    field->SetDataSet(b.table);
    field->SetDataField("A");
    // Choosing a data field also sets the caption to the field's name, before any data is read.
    EXPECT_EQ(field->CaptionW(), u"A");
    auto* expr = Place<TBkMBExpr>(band, "Sum", 40, 1, 30, 5);
    expr->SetExpression("ID * 10");
    auto* sys = Place<TBkMBSysData>(band, "Page", 80, 1, 30, 5);
    // The text set here goes in front of the system value, so page 1 prints as the sign, a space
    // and 1.
    sys->SetText(u"\u2116 ");
    sys->SetData(bksPageNumber);
    auto* memo = Place<TBkMBExprMemo>(band, "Merged", 120, 1, 60, 5);
    memo->LinesW()->Add(u"\u03a3 {B}");

    b.rep->Prepare();
    // Four controls for each of two records, in the order they were placed. ID runs 1, 2, so ID *
    // 10 gives 10 and 20; both records fit on the first page, so the page number stays 1.
    EXPECT_EQ(AllTexts(b.rep),
              (Texts{"A0", "10", "\u2116 1", "\u03a3 B0", "A0", "20", "\u2116 1", "\u03a3 B0"}));
    // After the run the memo has its own lines back.
    ASSERT_EQ(memo->LinesW()->Count(), 1);
    EXPECT_EQ(memo->LinesW()->Get(0), u"\u03a3 {B}");
}

TEST_F(WidePrint, OnPrintChangesTheWideTextOfOneInstance) {
    Built b = MakeReport(2);
    TBkBand* band = AddBand(b.rep, rbDetail, 10);
    auto* label = Place<TBkMBLabel>(band, "L", 3, 1, 60, 5);
    label->SetCaptionW(u"plain");
    // Captured by reference and counted up on each call, so it has to outlive Prepare().
    int n = 0;
    label->SetOnPrintHandlerW([&n](QObject*, std::u16string& value) {
        // The handler runs once per printed record and receives the text by reference, so
        // replacing it on the second call changes the second record's text.
        if (++n == 2)
            value = std::u16string(1, u'\u0416');
    });
    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{"plain", "\u0416"}));
    // The change applies to the printed instance, and the label's own caption is left as it was
    // set.
    EXPECT_EQ(label->CaptionW(), u"plain");
}

TEST_F(WidePrint, WideMemoLinesStreamAsWideStrings) {
    auto form = std::make_unique<report::testing::TBkStandInReportForm>();
    form->SetName("Form1");
    auto* rep = new TBriskRep(form.get());
    rep->SetName("BriskRep1");
    rep->SetParent(form.get());
    TBkBand* band = AddBand(rep, rbDetail, 10);
    // The memo is looked up by name after reading, and the components above it in the form are
    // named as well before the form is written.
    band->SetName("Detail");
    auto* memo = Place<TBkMBMemo>(band, "WideMemo", 3, 1, 60, 5);
    memo->LinesW()->Add(u"\u0391\u0392");
    memo->LinesW()->Add(u"second");
    const std::vector<uint8_t> bytes = classlib::WriteComponentBinary(form.get());

    // Reading into a fresh, empty form means that whatever is found there came from the stream and
    // not from the objects built above.
    auto again = std::make_unique<report::testing::TBkStandInReportForm>();
    classlib::ReadComponentData(bytes, again.get());
    auto* read = dynamic_cast<TBkMBMemo*>(again->FindComponent("WideMemo"));
    ASSERT_NE(read, nullptr);
    // The count is checked before the lines are fetched by index; two lines show that the list is
    // kept as separate strings, in order, with the Greek text intact.
    ASSERT_EQ(read->LinesW()->Count(), 2);
    EXPECT_EQ(read->LinesW()->Get(0), u"\u0391\u0392");
    EXPECT_EQ(read->LinesW()->Get(1), u"second");
}

} // namespace wide_print_test
