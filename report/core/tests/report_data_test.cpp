// The data loop: loop, strings and sub-detail bands with their local variables, empty data
// sets, groups whose expression fails, and progress without a known record count.
#include "report/core/tests/report_support.h"

#include "report/core/controllers.h"
#include "report/core/printer.h"

#include <QCoreApplication>

namespace report_data_test {

using namespace report;
using namespace report::testing;
using report_support::AddBand;
using report_support::AddText;
using report_support::MakeReport;
using Texts = std::vector<std::string>;

// Collects the texts of all pages in print order, counting pages from 1. If the report has no
// printer object yet, the result is empty.
Texts TextsOf(TBriskRep* rep) {
    Texts out;
    TBkPrinter* printer = rep->ReportPrinter();
    for (int p = 1; printer && p <= printer->PageCount(); ++p)
        for (const std::string& t : report_support::PageTexts(*printer->GetPage(p)))
            out.push_back(t);
    return out;
}

// Creates a band of the given class with the form as owner and the report as parent. The name
// matters: the bands' local variables are read under it in expressions.
template <class Band> Band* AddControllerBand(report_support::BuiltReport& r, const char* name) {
    auto* band = new Band(r.form.get());
    band->SetName(name);
    band->SetParent(r.rep);
    band->GetBandSize()->SetHeight(10);
    return band;
}

class ReportData : public report_support::ReportTest {};

TEST_F(ReportData, LoopBandPrintsItsCountWithThePassInItsVariable) {
    auto r = MakeReport(2);
    AddBand(r.rep, rbDetail, 10, "D ", "ID");
    auto* loop = AddControllerBand<TBkLoopBand>(r, "Loop1");
    loop->SetPrintCount(3);
    AddText(loop, "L ", "Loop1");
    // The variable is there as soon as the band has its name, before any run, and in upper case.
    // Index 3 means that three entries come before it.
    EXPECT_EQ(r.rep->Functions()->IndexOf("LOOP1"), 3);
    r.rep->Prepare();
    // The variable counts from 0, so three passes give 0, 1 and 2, and it starts again for each
    // master record.
    EXPECT_EQ(TextsOf(r.rep), (Texts{"D 1", "L 0", "L 1", "L 2", "D 2", "L 0", "L 1", "L 2"}));
    EXPECT_EQ(loop->GetCount(), 0);
    // The variable follows the band's name.
    loop->SetName("Passes");
    EXPECT_EQ(r.rep->Functions()->IndexOf("LOOP1"), -1);
    EXPECT_EQ(r.rep->Functions()->IndexOf("PASSES"), 3);
    delete loop;
    // Deleting the band takes its variable away, which leaves the three entries that were there
    // before.
    EXPECT_EQ(r.rep->Functions()->Count(), 3);
}

TEST_F(ReportData, StringsBandPrintsEachItemAndNothingWhenEmpty) {
    auto r = MakeReport(1);
    AddBand(r.rep, rbDetail, 10, "D ", "ID");
    auto* strings = AddControllerBand<TBkStringsBand>(r, "Zones");
    AddText(strings, "S ", "Zones");
    r.rep->Prepare();
    EXPECT_EQ(TextsOf(r.rep), (Texts{"D 1"}));
    strings->GetItems()->Add("Hall");
    strings->GetItems()->Add("Garage");
    // Preparing again replaces the earlier pages: "D 1" is found once below, not twice.
    r.rep->Prepare();
    EXPECT_EQ(TextsOf(r.rep), (Texts{"D 1", "S Hall", "S Garage"}));
    // After the run the band stands on no item: the index is -1 and the item empty.
    EXPECT_EQ(strings->GetIndex(), -1);
    EXPECT_EQ(strings->GetItem(), "");
}

TEST_F(ReportData, SubDetailRunsItsOwnDataSetBeforeOrAfterEachMasterRecord) {
    for (bool before : {false, true}) {
        auto r = MakeReport(2);
        auto* rows = new classlib::TClientDataSet(r.form.get());
        rows->SetName("Table2");
        // The field has to exist before the data set is opened and records are appended.
        rows->CreateField("K", classlib::TFieldType::ftInteger);
        rows->Open();
        rows->AppendRecord({7});
        rows->AppendRecord({8});
        AddBand(r.rep, rbDetail, 10, "D ", "ID");
        auto* sub = AddControllerBand<TBkSubDetail>(r, "SubDetail1");
        sub->SetDataSet(rows);
        AddText(sub, "S ", "K");
        // Switching this on creates the header band, so HeaderBand must not be used before it;
        // switching it off takes the band away again.
        sub->Bands()->SetHasHeader(true);
        ASSERT_NE(sub->HeaderBand(), nullptr);
        EXPECT_EQ(sub->HeaderBand()->BandType(), rbGroupHeader);
        sub->HeaderBand()->GetBandSize()->SetHeight(10);
        AddText(sub->HeaderBand(), "SH");
        sub->SetPrintBefore(before);
        // The inner data set starts from its first record for each master record, so 7 and 8 come
        // twice, each time under a new header.
        r.rep->Prepare();
        if (before)
            EXPECT_EQ(TextsOf(r.rep),
                      (Texts{"SH", "S 7", "S 8", "D 1", "SH", "S 7", "S 8", "D 2"}));
        else
            EXPECT_EQ(TextsOf(r.rep),
                      (Texts{"D 1", "SH", "S 7", "S 8", "D 2", "SH", "S 7", "S 8"}));
        sub->Bands()->SetHasHeader(false);
        EXPECT_EQ(sub->HeaderBand(), nullptr);
    }
}

TEST_F(ReportData, EmptyDataSetPrintsNothingOrOneEmptyRound) {
    for (bool printIfEmpty : {false, true}) {
        auto r = MakeReport(0);
        AddBand(r.rep, rbTitle, 10, "Title");
        // The band has fixed text and no field, so it has something to print even without a
        // record.
        AddBand(r.rep, rbDetail, 10, "D");
        AddBand(r.rep, rbSummary, 10, "Summary");
        r.rep->SetPrintIfEmpty(printIfEmpty);
        r.rep->Prepare();
        if (printIfEmpty)
            EXPECT_EQ(TextsOf(r.rep), (Texts{"Title", "D", "Summary"}));
        else
            EXPECT_TRUE(TextsOf(r.rep).empty());
    }
}

TEST_F(ReportData, GroupWhoseExpressionFailsNeverBreaksAgain) {
    auto r = MakeReport(3);
    AddBand(r.rep, rbDetail, 10, "D ", "ID");
    auto* group = new TBkGroup(r.form.get());
    group->SetParent(r.rep);
    // No field has this name, so evaluation fails for every record alike. No change is seen, and
    // the three records stay in one group.
    group->SetExpression("NOSUCHFIELD");
    group->GetBandSize()->SetHeight(10);
    AddText(group, "GH");
    TBkBand* footer = AddBand(r.rep, rbDetail, 10, "GF");
    // Created as a detail band, it becomes the group's footer here and prints once at the end
    // instead of with each record.
    group->SetFooterBand(footer);
    r.rep->Prepare();
    EXPECT_EQ(TextsOf(r.rep), (Texts{"GH", "D 1", "D 2", "D 3", "GF"}));
}

TEST_F(ReportData, ProgressWithoutARecordCountClimbsByTwoAndWraps) {
    auto r = MakeReport(0);
    r.rep->SetDataSet(nullptr);
    AddBand(r.rep, rbDetail, 1, "D");
    int served = 0;
    // With no data set this handler drives the loop: it answers true 60 times and false on the
    // 61st call, which makes 60 details.
    r.rep->OnNeedDataHandler = [&](QObject*, bool& more) { more = ++served <= 60; };
    // The progress window of one printer object goes on to the next.
    r.rep->Prepare();
    TMessageRecorder recorder;
    r.rep->ReportPrinter()->SetProgressWindow(&recorder);
    // The first run has used the counter up; without the reset the second would get no data.
    served = 0;
    r.rep->Prepare();
    QCoreApplication::processEvents();
    std::vector<int> expected;
    // One value for each of the 60 records: 50 steps from 2 to 100, then the value wraps to 5 and
    // makes 10 more, up to 23. The closing 100 marks the end of the run.
    for (int p = 2; p <= 100; p += 2)
        expected.push_back(p);
    for (int p = 5; p <= 23; p += 2)
        expected.push_back(p);
    expected.push_back(100);
    EXPECT_EQ(recorder.Progress(), expected);
}

TEST_F(ReportData, DataAdvancesReachThePrintablesThatAskedForThem) {
    auto r = MakeReport(4);
    TBkBand* detail = AddBand(r.rep, rbDetail, 10, "D ", "ID");
    // The cast gives null if the band's first control is of another class, so it is checked before
    // use.
    auto* text = dynamic_cast<TBkStandInText*>(detail->Controls().front());
    ASSERT_NE(text, nullptr);
    r.rep->Prepare();
    // One advance for each of the four records.
    EXPECT_EQ(text->Advances, 4);
    // A disabled detail band still tells them.
    detail->SetEnabled(false);
    r.rep->Prepare();
    EXPECT_EQ(text->Advances, 4);
    // The disabled band leaves no text on the pages, although the report still has its four
    // records.
    EXPECT_TRUE(TextsOf(r.rep).empty());
}

} // namespace report_data_test
