// Label sheets: labels fill the page's columns top to bottom, the gap band is left out after the
// last label of a column, and printing starts at any position of a used sheet (a whole column
// skipped moves the first label into the next column).
#include "report/controls/printables/label_sheet.h"
#include "report/controls/tests/controls_support.h"

namespace label_sheet_test {

using namespace report;
using namespace controls_support;

class LabelSheet : public ControlsTest {};

struct Sheet {
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    TBkPBriskrep* rep = nullptr;
    TBkBand* label = nullptr;
    TBkPChildBand* gap = nullptr;
};

// Labels 25 mm high with a 3 mm gap on 277 mm of paper: ten to a column, three columns.
Sheet makeSheet(int records) {
    Sheet s;
    s.form = std::make_unique<report::testing::TBkStandInReportForm>();
    s.form->SetName("Form1");
    classlib::TClientDataSet* table = report::testing::MakeKeyTable(s.form.get(), records);
    s.rep = new TBkPBriskrep(s.form.get());
    s.rep->SetName("Labels");
    s.rep->SetParent(s.form.get());
    s.rep->SetDataSet(table);
    s.rep->Page()->SetTopMargin(10);
    s.rep->Page()->SetBottomMargin(10);
    s.rep->Page()->SetColumns(3);
    s.label = s.rep->CreateBand(rbDetail);
    s.label->SetName("DetailBand");
    s.label->GetBandSize()->SetHeight(25);
    auto* id = Place<TBkDBText>(s.label, "IdText", 2, 2, 20, 5);
    id->SetDataSet(table);
    id->SetDataField("ID");
    s.gap = new TBkPChildBand(s.form.get());
    s.gap->SetName("RowSpace");
    s.gap->SetParent(s.rep);
    s.gap->SetParentBand(s.label);
    s.gap->GetBandSize()->SetHeight(3);
    return s;
}

struct Spot {
    int x = 0, y = 0;
};

std::map<std::string, Spot> spots(const classlib::TMetafile& page) {
    std::map<std::string, Spot> out;
    for (const std::string& t : TraceOf(page, "Text")) {
        Spot s;
        std::sscanf(t.c_str(), "Text %d,%d", &s.x, &s.y);
        out[t.substr(t.find('\'') + 1, t.rfind('\'') - t.find('\'') - 1)] = s;
    }
    return out;
}

TEST_F(LabelSheet, PrintingStartsAtTheFirstLabelsPosition) {
    struct Case {
        int firstLabel;
        int skippedInColumn;      // positions left free above label 1
        std::string lastOfColumn; // the label at the foot of label 1's column
    };
    const Case cases[] = {{0, 0, "10"}, {4, 3, "7"}, {13, 2, "8"}};
    for (const Case& c : cases) {
        Sheet s = makeSheet(12);
        s.rep->LabelSettings()->SetFirstLabel(c.firstLabel);
        EXPECT_EQ(s.rep->LabelsPerColumn(), 10);
        s.rep->Prepare();
        ASSERT_TRUE(s.rep->SetUpInPlace());
        std::unique_ptr<classlib::TMetafile> page = s.rep->ReportPrinter()->GetPage(1);
        const auto at = spots(*page);
        ASSERT_TRUE(at.count("1") && at.count(c.lastOfColumn)) << c.firstLabel;
        const int next = std::stoi(c.lastOfColumn) + 1;
        const Spot first = at.at("1"), last = at.at(c.lastOfColumn),
                   top = at.at(std::to_string(next));
        TBkPrinter* p = s.rep->ReportPrinter();
        // Same column down to the foot, the next label at the top of the next column.
        EXPECT_EQ(first.x, last.x) << c.firstLabel;
        EXPECT_GT(top.x, first.x) << c.firstLabel;
        EXPECT_NEAR(first.y - top.y, c.skippedInColumn * p->YSize(280), 3) << c.firstLabel;
        if (c.firstLabel == 13) {
            // Label 1 is third in the second column: one column width right of the page's first.
            Sheet plain = makeSheet(1);
            plain.rep->Prepare();
            const Spot origin = spots(*plain.rep->ReportPrinter()->GetPage(1)).at("1");
            EXPECT_NEAR(first.x - origin.x, top.x - first.x, 3);
        }
        s.rep->DoneReportPrint();
        EXPECT_FALSE(s.rep->SetUpInPlace());
    }
}

TEST_F(LabelSheet, SkippingTwoWholeColumnsStartsInTheThirdColumn) {
    Sheet plain = makeSheet(12);
    plain.rep->Prepare();
    const auto columns = spots(*plain.rep->ReportPrinter()->GetPage(1));
    const int pitch = columns.at("11").x - columns.at("1").x;
    // An unset first label counts as the first: the gap follows label 1 like the others.
    EXPECT_NEAR(columns.at("2").y - columns.at("1").y, columns.at("3").y - columns.at("2").y, 1);
    Sheet s = makeSheet(3);
    s.rep->LabelSettings()->SetFirstLabel(23);
    s.rep->Prepare();
    const auto at = spots(*s.rep->ReportPrinter()->GetPage(1));
    EXPECT_NEAR(at.at("1").x - columns.at("1").x, 2 * pitch, 3);
    EXPECT_NEAR(at.at("1").y - columns.at("3").y, 0, 3);

}

TEST_F(LabelSheet, TheGapBandReadsTheFirstLabelOnTheFirstPage) {
    Sheet s = makeSheet(12);
    s.rep->LabelSettings()->SetFirstLabel(4);
    std::vector<int> gapsAfter;
    int labels = 0;
    s.label->OnBeforePrint = [&](TBkCustomBand*, bool&) { ++labels; };
    s.gap->OnUserBeforePrint = [&](TBkCustomBand*, bool&) { gapsAfter.push_back(labels); };
    s.rep->Prepare();
    // Positions 4..10 hold labels 1..7: no gap after label 7.
    EXPECT_EQ(std::count(gapsAfter.begin(), gapsAfter.end(), 7), 0);
    EXPECT_EQ(std::count(gapsAfter.begin(), gapsAfter.end(), 6), 1);
    EXPECT_EQ(std::count(gapsAfter.begin(), gapsAfter.end(), 8), 1);
}

} // namespace label_sheet_test
