// The extended printables: turned text placed by its angle, the angle's setter, the data text
// that blanks repeated values and zeros, and controls that follow their band's stretching.
#include "report/controls/tests/controls_support.h"

namespace rotated_print_test {

using namespace report;
using namespace controls_support;

class RotatedPrint : public ControlsTest {};

TEST_F(RotatedPrint, TurnedTextStartsWhereItsAngleDemands) {
    // A text of 100 x 20 pixels.
    struct Case {
        int degree, dx, dy, width, height;
    };
    const Case cases[] = {
        {0, 0, 0, 100, 20},       {450, 0, 70, 84, 84},   {900, 0, 100, 20, 100},
        {1800, 100, 20, 100, 20}, {2700, 20, 0, 20, 100}, {3600, 0, 0, 100, 20},
    };
    for (const Case& c : cases) {
        const TBkRotatedPlacement::Offsets o = TBkRotatedPlacement::Compute(c.degree, 100, 20);
        EXPECT_EQ(o.dx, c.dx) << c.degree;
        EXPECT_EQ(o.dy, c.dy) << c.degree;
        EXPECT_EQ(o.textWidth, c.width) << c.degree;
        EXPECT_EQ(o.textHeight, c.height) << c.degree;
    }
}

TEST_F(RotatedPrint, TheAngleSetterFoldsAndSwitchesAutoSizeOff) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 40);
    auto* label = Place<TBkPLabel>(band, "Turned", 10, 1, 10, 30);
    EXPECT_TRUE(label->AutoSize());
    label->SetDegree(7200);
    EXPECT_EQ(label->Degree(), 3600);
    EXPECT_FALSE(label->AutoSize());
    label->SetDegree(3600);
    EXPECT_EQ(label->Degree(), 3600);
    label->SetDegree(900);
    EXPECT_EQ(label->Degree(), 900);
}

TEST_F(RotatedPrint, TurnedLabelsPrintWithTheirEscapementInsideTheirRectangle) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 40);
    auto* up = Place<TBkPLabel>(band, "Up", 10, 1, 10, 30);
    up->SetDegree(900);
    up->SetCaption("upwards");
    auto* down = Place<TBkPLabel>(band, "Down", 40, 1, 10, 30);
    down->SetDegree(2700);
    down->SetCaption("downwards");
    auto* flat = Place<TBkPLabel>(band, "Flat", 80, 1, 40, 5);
    flat->SetCaption("flat");

    b.rep->Prepare();
    std::unique_ptr<classlib::TMetafile> page = b.rep->ReportPrinter()->GetPage(1);
    const std::vector<std::string> trace = Trace(*page);
    std::vector<std::string> fontsAndTexts;
    for (const std::string& t : trace)
        if (t.rfind("Font", 0) == 0 || t.rfind("Text", 0) == 0)
            fontsAndTexts.push_back(t);
    // Each turned caption is drawn in a font of its escapement; the flat one prints as a label.
    auto textAfterFont = [&](int esc, const std::string& text) {
        for (size_t i = 0; i + 1 < fontsAndTexts.size(); ++i)
            if (fontsAndTexts[i] == "Font " + std::to_string(esc) &&
                fontsAndTexts[i + 1].find("'" + text + "'") != std::string::npos)
                return fontsAndTexts[i + 1];
        return std::string();
    };
    const std::string upText = textAfterFont(900, "upwards");
    const std::string downText = textAfterFont(2700, "downwards");
    ASSERT_FALSE(upText.empty()) << ::testing::PrintToString(fontsAndTexts);
    ASSERT_FALSE(downText.empty()) << ::testing::PrintToString(fontsAndTexts);
    EXPECT_EQ(PageTexts(*page), (Texts{"upwards", "downwards", "flat"}));

    TBkPrinter* p = b.rep->ReportPrinter();
    auto xy = [](const std::string& t) {
        const size_t comma = t.find(',');
        return std::pair(std::stoi(t.substr(5, comma - 5)), std::stoi(t.substr(comma + 1)));
    };
    // Upwards: from the bottom of the rectangle at its left edge (left alignment, 900).
    const auto [ux, uy] = xy(upText);
    EXPECT_EQ(ux, p->XPos(100 + 100));
    EXPECT_NEAR(uy, p->YPos(100 + 10 + 300), 1);
    // Downwards: from the top, right of the left edge by the text height, moved to the right
    // edge by left alignment (900 < angle <= 2700).
    const auto [dx, dy] = xy(downText);
    EXPECT_NEAR(dx, p->XPos(100 + 500), 1);
    EXPECT_NEAR(dy, p->YPos(100 + 10), 1);
}

TEST_F(RotatedPrint, TurnedExpressionsPrintTheirValueOrTheirExpression) {
    Built b = MakeReport(2);
    TBkBand* band = AddBand(b.rep, rbDetail, 30);
    auto make = [&](const char* name, const char* expression, const char* mask, long double left) {
        auto* e = Place<TBkPExpr>(band, name, left, 1, 10, 25);
        e->SetDegree(900);
        e->SetExpression(expression);
        e->SetMask(mask);
        return e;
    };
    make("Value", "ID * 10", "0.0", 10);
    make("Broken", "1 +", "", 30);
    make("Truth", "ID = 2", "", 50);
    make("Running", "Sum(ID)", "", 70)->SetResetAfterPrint(true);
    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{"10.0", "1 +", "False", "1", "20.0", "1 +", "True", "2"}));
}

TEST_F(RotatedPrint, RepeatedValuesAreBlankedUnlessANewPageBegins) {
    Built b = MakeReport(3);
    TBkBand* band = AddBand(b.rep, rbDetail, 6);
    auto* text = Place<TBkPDBText>(band, "KeyA", 3, 1, 60, 4);
    text->SetDataSet(b.table);
    text->SetDataField("A");
    text->SetSuppressRepeatedValues(true);
    std::vector<std::string> seen;
    text->SetOnPrintHandler([&](QObject*, std::string& value) { seen.push_back(value); });
    b.rep->Prepare();
    EXPECT_EQ(seen, (Texts{"A0", "", ""}));
    EXPECT_EQ(AllTexts(b.rep), (Texts{"A0"}));

    // Every record on a page of its own, reprinted on each new page.
    band->SetForceNewPage(true);
    text->SetReprintOnNewPage(true);
    seen.clear();
    b.rep->Prepare();
    EXPECT_EQ(seen, (Texts{"A0", "A0", "A0"}));

    // A new run does not take its first value for a repetition of the last run's.
    band->SetForceNewPage(false);
    text->SetReprintOnNewPage(false);
    seen.clear();
    b.rep->Prepare();
    EXPECT_EQ(seen, (Texts{"A0", "", ""}));
}

TEST_F(RotatedPrint, ZerosAreBlankedWhenAsked) {
    Built b = MakeReport(1);
    auto* t = new classlib::TClientDataSet(b.form.get());
    t->SetName("Amounts");
    t->CreateField("N", classlib::TFieldType::ftInteger);
    t->CreateField("S", classlib::TFieldType::ftString, 10);
    t->Open();
    t->AppendRecord({0, QString("text")});
    t->AppendRecord({5, QString("0")});
    b.rep->SetDataSet(t);
    TBkBand* band = AddBand(b.rep, rbDetail, 6);
    auto* n = Place<TBkPDBText>(band, "N", 3, 1, 30, 4);
    n->SetDataSet(t);
    n->SetDataField("N");
    n->SetBlankIfZero(true);
    auto* s = Place<TBkPDBText>(band, "S", 60, 1, 30, 4);
    s->SetDataSet(t);
    s->SetDataField("S");
    s->SetBlankIfZero(true);
    b.rep->Prepare();
    // A text that cannot be read as a number stays; the text "0" reads as zero.
    EXPECT_EQ(AllTexts(b.rep), (Texts{"text", "5"}));
}

TEST_F(RotatedPrint, ControlsFollowTheirBandsStretching) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 12);
    auto* memo = Place<TBkMemo>(band, "Memo1", 3, 1, 60, 5);
    memo->Lines()->Add("one");
    memo->Lines()->Add("two");
    memo->Lines()->Add("three");
    memo->SetAutoStretch(true);
    auto* fixed = Place<TBkPLabel>(band, "Fixed", 80, 6, 30, 5);
    fixed->SetCaption("fixed");
    fixed->SetFixBottomPosition(true);
    auto* free = Place<TBkPLabel>(band, "Free", 120, 6, 30, 5);
    free->SetCaption("free");
    const int height = fixed->Height();

    b.rep->Prepare();
    std::unique_ptr<classlib::TMetafile> page = b.rep->ReportPrinter()->GetPage(1);
    int fixedY = 0, freeY = 0, twoY = 0, threeY = 0;
    for (const std::string& t : TraceOf(*page, "Text")) {
        const int y = std::stoi(t.substr(t.find(',') + 1));
        if (t.find("'fixed'") != std::string::npos)
            fixedY = y;
        else if (t.find("'free'") != std::string::npos)
            freeY = y;
        else if (t.find("'two'") != std::string::npos)
            twoY = y;
        else if (t.find("'three'") != std::string::npos)
            threeY = y;
    }
    // The memo needed two more lines than its 5 mm; the band grew by those, less the room the
    // band had below the memo. The fixed label moved down by the growth, the other one did not.
    EXPECT_GT(fixedY, freeY);
    EXPECT_LE(fixedY - freeY, 2 * (threeY - twoY));
    EXPECT_EQ(fixed->Height(), height); // its design height is back
}

} // namespace rotated_print_test
