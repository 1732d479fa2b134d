// The computed text controls in a run: expressions with masks and aggregates, system data, the
// calculation control, the expression memo, the function library's report functions, and the
// mergers' template scan.
#include "report/controls/tests/controls_support.h"

#include "report/controls/printables/mergers.h"
#include "report/core/composite_report.h"
#include "report/core/controllers.h"

namespace expr_print_test {

using namespace report;
using namespace controls_support;

class ExprPrint : public ControlsTest {
protected:
    // A group on C (five records each) with `footerExpr` in its footer.
    TBkGroup* AddGroupOnC(Built& b, TBkBand*& footer) {
        auto* group = new TBkGroup(b.form.get());
        group->SetName("GroupC");
        group->SetParent(b.rep);
        group->GetBandSize()->SetHeight(6);
        group->SetExpression("C");
        footer = AddBand(b.rep, rbGroupFooter, 6);
        group->SetFooterBand(footer);
        return group;
    }
};

TEST_F(ExprPrint, SumsRunOverTheRecordsAndResetAfterEachPrintWhenAsked) {
    Built b = MakeReport(12);
    AddBand(b.rep, rbDetail, 6);
    TBkBand* footer = nullptr;
    AddGroupOnC(b, footer);
    TBkExpr* groupSum = AddExpr(footer, "GroupSum", "Sum(ID)");
    groupSum->SetResetAfterPrint(true);
    TBkBand* summary = AddBand(b.rep, rbSummary, 6);
    AddExpr(summary, "Total", "Sum(ID)");
    // Without an aggregate and without a master nothing registers: the value is the current
    // record's.
    AddExpr(summary, "Plain", "ID * 2", 80);

    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{"15", "40", "23", "78", "24"}));
    // After the run the caption shows the expression again.
    EXPECT_EQ(groupSum->GetCaption(), "Sum(ID)");
}

TEST_F(ExprPrint, ResultsBecomeTextByTheirKindAndTheMask) {
    classlib::TFormatSettings settings = classlib::FormatSettings();
    settings.ThousandSeparator = ',';
    settings.DecimalSeparator = '.';
    settings.CurrencyString = "EUR";
    settings.CurrencyFormat = 3; // amount, space, symbol
    settings.CurrencyDecimals = 2;
    classlib::ScopedFormatSettings scoped(settings);

    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 60);
    struct Case {
        const char* expression;
        const char* mask;
    };
    const Case cases[] = {
        {"1234", "#,##0"}, {"2.5", "%m"},  {"2.5", "0.00"}, {"'text'", ""},
        {"1 = 1", ""},     {"1 = 2", "0"}, {"12", ""},
    };
    int i = 0;
    for (const Case& c : cases) {
        TBkExpr* e = AddExpr(band, ("E" + std::to_string(i)).c_str(), c.expression, 3, 1 + 5 * i);
        e->SetMask(c.mask);
        ++i;
    }
    TBkExpr* broken = AddExpr(band, "Broken", "1 +", 100, 1);
    TBkExpr* empty = AddExpr(band, "Empty", "", 100, 10);
    EXPECT_EQ(empty->GetCaption(), "(none)");
    EXPECT_EQ(broken->GetValue().Kind, resError); // not prepared

    b.rep->Prepare();
    Texts texts = AllTexts(b.rep);
    ASSERT_EQ(texts.size(), 9u) << ::testing::PrintToString(texts);
    EXPECT_EQ(Texts(texts.begin(), texts.begin() + 7),
              (Texts{"1,234", "2.50 EUR", "2.50", "text", "True", "False", "12"}));
    // A result of the error kind prints the evaluator's message.
    EXPECT_FALSE(texts[7].empty());
}

TEST_F(ExprPrint, SystemDataPrintsItsTextBeforeTheValue) {
    Built b = MakeReport(3);
    TBkBand* detail = AddBand(b.rep, rbDetail, 6);
    detail->SetForceNewPage(true);
    auto* page = Place<TBkSysData>(detail, "PageNo", 3, 1, 60, 5);
    page->SetText("Page ");
    page->SetData(bksPageNumber);
    EXPECT_EQ(page->GetCaption(), "Page (Page#)");
    auto* no = Place<TBkSysData>(detail, "No", 80, 1, 60, 5);
    no->SetText("#");
    no->SetData(bksDetailNo);
    auto* date = Place<TBkSysData>(detail, "Day", 120, 1, 60, 5);
    date->SetData(bksDate);
    b.rep->SetReportTitle("Zones");
    auto* title = Place<TBkSysData>(detail, "Title", 160, 1, 30, 5);
    title->SetData(bksReportTitle);

    b.rep->Prepare();
    const Pages pages = PagesOf(b.rep);
    ASSERT_EQ(pages.size(), 3u);
    const std::string today = classlib::FormatDateTime("c", 45356.0);
    EXPECT_EQ(pages[2], (Texts{"Page 3", "#3", today, "Zones"}));
}

// A member of a composite report that goes on on the page of the one before prints that page's
// number until it begins a page of its own.
TEST_F(ExprPrint, CompositeMembersPrintThePageTheyGoOnOn) {
    Built b = MakeReport(2);
    std::vector<TBriskRep*> members;
    for (const char* name : {"First", "Second", "Third"}) {
        auto* rep = members.empty() ? b.rep : new TBriskRep(b.form.get());
        if (!members.empty()) {
            rep->SetName(std::string("Rep") + name);
            rep->SetParent(b.form.get());
            rep->SetDataSet(b.table);
        }
        TBkBand* title = AddBand(rep, rbTitle, 8);
        AddLabel(title, (std::string("Name") + name).c_str(), name);
        AddExpr(title, (std::string("No") + name).c_str(), "PAGENUMBER", 80);
        AddBand(rep, rbDetail, 6);
        members.push_back(rep);
    }
    members[2]->SetStartNewPageInComposite(true);
    TBkCompositeReport composite(b.form.get());
    composite.OnAddReportsHandler = [&](TBkCompositeReport* c) {
        c->Reports() = {members[0], members[1], members[2]};
    };
    for (int run = 0; run < 2; ++run) {
        composite.Prepare();
        TBkPrinter* printer = composite.ReportPrinter();
        ASSERT_NE(printer, nullptr);
        ASSERT_EQ(printer->PageCount(), 2);
        EXPECT_EQ(PageTexts(*printer->GetPage(1)), (Texts{"First", "1", "Second", "1"}));
        EXPECT_EQ(PageTexts(*printer->GetPage(2)), (Texts{"Third", "2"}));
    }
}

// COUNT counts the records it saw in this run: nothing over an empty table, on every run.
TEST_F(ExprPrint, CountIsZeroOverAnEmptyTableOnEveryRun) {
    for (int records : {0, 3}) {
        SCOPED_TRACE(records);
        Built b = MakeReport(records);
        AddBand(b.rep, rbDetail, 6);
        TBkBand* summary = AddBand(b.rep, rbSummary, 6);
        AddExpr(summary, "Counted", "COUNT");
        for (int run = 1; run <= 3; ++run) {
            b.rep->Prepare();
            EXPECT_EQ(AllTexts(b.rep), Texts{std::to_string(records)}) << "run " << run;
        }
    }
}

TEST_F(ExprPrint, CalculationControlsBuildTheirExpression) {
    Built b = MakeReport(4);
    auto* calc = new TBkDBCalc(b.form.get());
    calc->SetDataField("ID");
    EXPECT_EQ(calc->Expression(), "Sum(ID)");
    calc->SetOperation(bkcCount);
    EXPECT_EQ(calc->Expression(), "Count");
    calc->SetDataField("Other");
    EXPECT_EQ(calc->Expression(), "Count");
    calc->SetOperation(bkcAverage);
    EXPECT_EQ(calc->Expression(), "Average(Other)");
    calc->SetPrintMask("0.0");
    EXPECT_EQ(calc->Mask(), "0.0");
}

TEST_F(ExprPrint, AnExpressionMemoMergesEachRecordAndCanDropBlankLines) {
    Built b = MakeReport(2);
    TBkBand* band = AddBand(b.rep, rbDetail, 20);
    auto* memo = Place<TBkExprMemo>(band, "Merge1", 3, 1, 100, 18);
    memo->Lines()->Add("Record {ID} of key {A}");
    memo->Lines()->Add("{''}");
    memo->Lines()->Add("{' '}");
    memo->Lines()->Add("end");
    memo->SetRemoveBlankLines(true);
    b.rep->Prepare();
    // The line left empty goes; the line of one space stays (and draws nothing).
    EXPECT_EQ(AllTexts(b.rep),
              (Texts{"Record 1 of key A0", " ", "end", "Record 2 of key A0", " ", "end"}));
    // The template is back after the run.
    EXPECT_EQ(memo->Lines()->Strings(0), "Record {ID} of key {A}");
}

TEST_F(ExprPrint, ReportFunctionsReadTheReportsOnTheScreenForms) {
    Built b = MakeReport(3);
    TBkBand* band = AddBand(b.rep, rbDetail, 6);
    AddExpr(band, "No", "DETAILNO");
    AddExpr(band, "Count", "DETAILCOUNT", 80);
    TBkLabel* label = AddLabel(band, "Heading", "Zones", 120, 1, 30);
    (void)label;
    AddExpr(band, "Caption", "GETCAPTION('Heading')", 160, 1, 30);
    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{"1", "3", "Zones", "Zones", "2", "3", "Zones", "Zones", "3",
                                      "3", "Zones", "Zones"}));
}

// ---------------------------------------------------------------- mergers

TEST_F(ExprPrint, MergersInsertEachValueAtItsPlace) {
    struct Case {
        std::string line;
        std::string merged;
        int expressions;
    };
    const Case cases[] = {
        {"{1+1} and {'x'}!", "2 and x!", 2},
        {"no braces", "no braces", 0},
        {"a {2.5} b", "a 2.5 b", 1},
        {"{1=1}/{1=2}", "True/False", 2},
        {"bad {1 +} end", "bad  end", 1},
        // An open brace without a closing one two characters further ends the scan; the rest of
        // the line stays as it is.
        {"open {x", "open {x", 0},
        {"empty {} then {1}", "empty {} then {1}", 0},
        {"{1}{ never", "1{ never", 1},
        {"close} before {2}", "close} before 2", 1},
    };
    for (const Case& c : cases) {
        TBkMerger merger;
        merger.GetOrgLines()->Add(c.line);
        merger.Prepare();
        EXPECT_TRUE(merger.Prepared());
        EXPECT_EQ(merger.ExpressionCount(), c.expressions) << c.line;
        EXPECT_EQ(merger.GetMergedLines(), nullptr);
        merger.Merge();
        ASSERT_NE(merger.GetMergedLines(), nullptr);
        EXPECT_EQ(merger.GetMergedLines()->Strings(0), c.merged) << c.line;

        TBkAnsiMerger wide;
        wide.GetOrgLines()->Add(QString::fromStdString(c.line).toStdU16String());
        wide.Prepare();
        wide.Merge();
        EXPECT_EQ(QString::fromStdU16String(wide.GetMergedLines()->Get(0)).toStdString(), c.merged)
            << c.line;
    }
    // An empty template leaves the merger unprepared and its merged lines empty.
    TBkMerger empty;
    empty.Prepare();
    EXPECT_FALSE(empty.Prepared());
    empty.Merge();
    EXPECT_EQ(empty.GetMergedLines()->Count(), 0);
}

} // namespace expr_print_test
