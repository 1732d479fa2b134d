// Formatting of the text controls: words cut into lines at the control's width, the width of an
// auto-sized control following its text (keeping its right or centre point), renaming, and the
// stored font size.
#include "report/controls/tests/controls_support.h"

namespace label_format_test {

using namespace report;
using namespace controls_support;

class LabelFormat : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        built = MakeReport(1);
        band = AddBand(built.rep, rbDetail, 20);
        label = AddLabel(band, "Label1", "x");
    }
    // The report's measure of a text, as formatting compares it with the control's width.
    int W(const std::string& text) { return built.rep->TextWidth(label->Font(), text); }
    Texts Format(const std::string& caption, int width, bool wordWrap = true) {
        label->SetAutoSize(false);
        label->SetWordWrap(wordWrap);
        label->SetWidth(width);
        label->SetCaption(caption);
        return label->FormattedLines();
    }

    Built built;
    TBkBand* band = nullptr;
    TBkLabel* label = nullptr;
};

TEST_F(LabelFormat, ParagraphsBreakAfterSpacesAndHyphens) {
    EXPECT_EQ(Format("one two-three", W("one two-")), (Texts{"one two-", "three"}));
    EXPECT_EQ(Format("one two three", W("one two ")), (Texts{"one two ", "three"}));
    // Line feeds are dropped, carriage returns end lines.
    EXPECT_EQ(Format("A\r\nB", W("ABCDEF")), (Texts{"A", "B"}));
    EXPECT_EQ(Format("A\nB", W("ABCDEF")), (Texts{"AB"}));
    EXPECT_EQ(Format("", W("A")), (Texts{""}));
    // Without word wrap the paragraph's first line is all there is.
    EXPECT_EQ(Format("one two three four", W("one two "), false), (Texts{"one two "}));
}

TEST_F(LabelFormat, AWordWiderThanTheControlIsCutAtItsWidth) {
    // The cut word's line is emitted at once; the empty pending line after it prints nothing.
    EXPECT_EQ(Format("abcdefghij", W("abcde") + 1), (Texts{"abcde", ""}));
    // After a word on the same line, the wide word gets a line of its own, cut to fit.
    EXPECT_EQ(Format("ab abcdefghij", W("abcde") + 1), (Texts{"ab ", "abcde", ""}));
    // Nothing fits a control of no width.
    EXPECT_EQ(Format("abc", 0), (Texts{"", ""}));
}

TEST_F(LabelFormat, AnAutoSizedControlTakesTheWidthOfItsTextAtOnce) {
    label->SetAutoSize(true);
    label->SetCaption("A caption\rand a much longer second line");
    EXPECT_EQ(label->FormattedLines(), (Texts{"A caption", "and a much longer second line"}));
    EXPECT_EQ(label->Width(), W("and a much longer second line"));
    // Something placed beside it sees the new width at once.
    label->SetCaption("Short");
    EXPECT_EQ(label->Width(), W("Short"));
    EXPECT_GE(label->Height(), built.rep->TextHeight(label->Font(), "W") + 1);
}

TEST_F(LabelFormat, AutoWidthKeepsTheRightEdgeOrTheCentre) {
    label->SetAutoSize(true);
    label->SetAlignment(TAlignment::taRightJustify);
    label->SetCaption("ab");
    const int right = label->Left() + label->Width();
    label->SetCaption("a much longer caption");
    EXPECT_EQ(label->Left() + label->Width(), right);

    label->SetAlignment(TAlignment::taCenter);
    label->SetCaption("ab");
    const int centre2 = 2 * label->Left() + label->Width();
    label->SetCaption("a much longer caption");
    EXPECT_NEAR(2 * label->Left() + label->Width(), centre2, 1);

    // A frame side adds its width in points as pixels.
    label->SetAlignment(TAlignment::taLeftJustify);
    label->Frame()->SetDrawLeft(true);
    label->Frame()->SetWidth(3);
    label->SetCaption("ab");
    EXPECT_EQ(label->Width(), W("ab") + 3);
}

TEST_F(LabelFormat, AMemoFormatsItsLinesAndShowsItsNameWhenEmptyInTheDesigner) {
    auto* memo = Place<TBkMemo>(band, "Memo1", 3, 1, 60, 5);
    memo->Lines()->Add("first line");
    memo->Lines()->Add("second");
    memo->FormatLines();
    EXPECT_EQ(memo->FormattedLines(), (Texts{"first line", "second"}));
    memo->SetAutoSize(false);
    memo->SetWidth(W("second") + 1);
    memo->FormatLines();
    EXPECT_EQ(memo->FormattedLines(), (Texts{"first ", "line", "second"}));
    memo->Lines()->Clear();
    memo->SetAutoSize(true);
    memo->SetDesigning(true);
    memo->FormatLines();
    EXPECT_EQ(memo->FormattedLines(), (Texts{"Memo1"}));
}

TEST_F(LabelFormat, RenamingKeepsAGivenCaption) {
    auto* fresh = Place<TBkLabel>(band, "Label2", 3, 1, 60, 5);
    EXPECT_EQ(fresh->GetCaption(), "Label2");
    fresh->SetName("Total");
    EXPECT_EQ(fresh->GetCaption(), "Total");
    fresh->SetCaption("");
    fresh->SetName("Sum");
    EXPECT_EQ(fresh->GetCaption(), "Sum");
    fresh->SetCaption("Grand total");
    fresh->SetName("Other");
    EXPECT_EQ(fresh->GetCaption(), "Grand total");
}

TEST_F(LabelFormat, TheFontSizeIsStoredBesideTheFont) {
    label->Font().SetSize(14);
    label->SetCaption("Heading");
    const std::string text = classlib::WriteComponentText(built.form.get());
    EXPECT_NE(text.find("FontSize = 14"), std::string::npos);
    EXPECT_NE(text.find("Caption = 'Heading'"), std::string::npos);

    // A stored size wins over the font's own height when the control is read.
    std::string edited = text;
    const size_t at = edited.find("FontSize = 14");
    edited.replace(at, 13, "FontSize = 20");
    classlib::RemoveGlobalRoot(built.form.get());
    built.form.reset();
    auto form = report::testing::LoadReportForm(edited, 1);
    auto* read = dynamic_cast<TBkLabel*>(form->FindComponent("Label1"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Font().Size(), 20);
    EXPECT_EQ(read->GetCaption(), "Heading");
}

} // namespace label_format_test
