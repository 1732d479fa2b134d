// Page and column flow and the band engine: first and last page options, columns, bands that
// align to the bottom, bands taller than a page, stretching bands carried to the next page,
// child bands, export and streaming filters.
#include "report/core/tests/report_support.h"

#include "platform/numbers.h"
#include "report/core/controllers.h"
#include "report/core/printer.h"

namespace report_flow_test {

using namespace report;
using namespace report::testing;
using report_support::AddBand;
using report_support::AddText;
using report_support::MakeReport;
using report_support::PageTexts;
using Pages = std::vector<std::vector<std::string>>;

// Collects the texts of each page of the last run, with index 0 holding page 1, since the printer
// object counts pages from 1. A report without a printer object gives an empty list, so a
// comparison fails instead of dereferencing null.
Pages PagesOf(TBriskRep* rep) {
    Pages pages;
    TBkPrinter* printer = rep->ReportPrinter();
    for (int p = 1; printer && p <= printer->PageCount(); ++p)
        pages.push_back(PageTexts(*printer->GetPage(p)));
    return pages;
}

// The y (0.1 mm) of each text the filter received, by text.
std::map<std::string, std::pair<long double, long double>> Places(const TRecordingFilter& f) {
    std::map<std::string, std::pair<long double, long double>> out;
    for (const std::string& call : f.Calls) {
        // The prefix with its space is eight characters long, which is why x is read from index 8.
        // "TextOut 130,325 D 1" has its comma at 11 and the next space at 15, giving x 130, y 325
        // and the key "D 1".
        if (call.rfind("TextOut ", 0) != 0)
            continue;
        const auto comma = call.find(',');
        // The search starts at the comma, so only the first space after y splits the call and
        // spaces inside the text stay in the key.
        const auto space = call.find(' ', comma);
        // A text drawn more than once keeps the place of its last call, so look up only texts that
        // are unique in the report. A coordinate that can't be read becomes -1.
        out[call.substr(space + 1)] = {
            platform::readReal(call.substr(8, comma - 8)).value_or(-1),
            platform::readReal(call.substr(comma + 1, space - comma - 1)).value_or(-1)};
    }
    return out;
}

class ReportFlow : public report_support::ReportTest {};

// Of the 297 mm page, 277 mm lie between the margins. Page header, column header and footer take
// 30 mm and leave 247 mm, room for four details of 50 mm. Without the page header 257 mm are left
// and a fifth fits, which shifts every later page by one record.
TEST_F(ReportFlow, FirstPageHeaderAndLastPageFooterOptions) {
    // Ten 50 mm details: four fit below a page header and the column header, five without.
    const struct {
        TBkReportOptions options;
        Pages pages;
    } cases[] = {
        {TBkEnums::FirstPageHeader | TBkEnums::LastPageFooter,
         {{"PH 1", "CH", "D 1", "D 2", "D 3", "D 4", "PF 1"},
          {"PH 2", "CH", "D 5", "D 6", "D 7", "D 8", "PF 2"},
          {"PH 3", "CH", "D 9", "D 10", "PF 3"}}},
        {TBkEnums::LastPageFooter,
         {{"CH", "D 1", "D 2", "D 3", "D 4", "D 5", "PF 1"},
          {"PH 2", "CH", "D 6", "D 7", "D 8", "D 9", "PF 2"},
          {"PH 3", "CH", "D 10", "PF 3"}}},
        {TBkEnums::FirstPageHeader,
         {{"PH 1", "CH", "D 1", "D 2", "D 3", "D 4", "PF 1"},
          {"PH 2", "CH", "D 5", "D 6", "D 7", "D 8", "PF 2"},
          {"PH 3", "CH", "D 9", "D 10"}}},
    };
    for (const auto& c : cases) {
        auto r = MakeReport(10);
        AddBand(r.rep, rbPageHeader, 10, "PH ", "PAGENUMBER");
        AddBand(r.rep, rbColumnHeader, 10, "CH");
        AddBand(r.rep, rbDetail, 50, "D ", "ID");
        AddBand(r.rep, rbPageFooter, 10, "PF ", "PAGENUMBER");
        r.rep->SetOptions(c.options);
        r.rep->Prepare();
        // The option bits are printed on failure because all three cases share this one
        // expectation.
        EXPECT_EQ(PagesOf(r.rep), c.pages) << c.options.toInt();
    }
}

// Three columns of two details hold D 1 to D 6, so D 7 is the first detail of page 2. Positions
// are in tenths of a millimetre: the 5 mm column space counts as 50 and the 20 mm title as 200.
TEST_F(ReportFlow, ColumnsStartAtTheirLeftEdgesBelowTheTitle) {
    auto r = MakeReport(12);
    r.rep->Page()->SetColumns(3);
    r.rep->Page()->SetColumnSpace(5);
    AddBand(r.rep, rbTitle, 20, "Title");
    TBkBand* detail = AddBand(r.rep, rbDetail, 100, "D ", "ID");
    TRecordingFilter filter;
    r.rep->ExportToFilter(&filter);
    auto at = Places(filter);
    // The width is read after the export, when the band has been sized to one column rather than
    // to the page.
    const int w = BkRound(detail->GetBandSize()->NativeWidth());
    // Two details fill a column: the title and 200 mm of details leave no room for a third.
    for (int column = 0; column < 3; ++column) {
        // Details 1, 3 and 5 open the columns. The lookup with [] inserts 0,0 for a text that was
        // not drawn, so a missing detail fails the expectations below instead of throwing.
        const auto& first = at["D " + std::to_string(2 * column + 1)];
        EXPECT_EQ(first.first, 100 + column * (w + 50) + 30) << column;
        EXPECT_EQ(first.second, 100 + 200 + 25) << column; // below the title
    }
    // Page 2 has no title: its columns start at the top margin.
    EXPECT_EQ(at["D 7"].second, 100 + 25);
    EXPECT_EQ(at["D 7"].first, 100 + 30);
}

// The report has a single page, which is therefore also its last. With the footer the summary's
// top is 2970 - 100 - 100 - 200 = 2570; without it the summary moves down by the footer's 100 to
// 2670. The text sits 25 below the band's top.
TEST_F(ReportFlow, SummaryAlignedToTheBottomSitsAboveTheFooterOrTheMargin) {
    for (bool lastPageFooter : {true, false}) {
        auto r = MakeReport(2);
        AddBand(r.rep, rbDetail, 10, "D ", "ID");
        AddBand(r.rep, rbPageFooter, 10, "PF");
        TBkBand* summary = AddBand(r.rep, rbSummary, 20, "Summary");
        summary->SetAlignToBottom(true);
        // Setting only this option drops LastPageFooter. The other case sets no options and relies
        // on the defaults, which print the footer on the last page.
        if (!lastPageFooter)
            r.rep->SetOptions(TBkEnums::FirstPageHeader);
        TRecordingFilter filter;
        r.rep->ExportToFilter(&filter);
        const auto at = Places(filter);
        // 297 mm less 10 mm margin, the footer's 10 mm unless the last page has none, 20 mm.
        EXPECT_EQ(at.at("Summary").second, (lastPageFooter ? 2570 : 2670) + 25);
        EXPECT_EQ(at.count("PF"), lastPageFooter ? 1u : 0u);
    }
}

TEST_F(ReportFlow, ExportOpensOnlyTheFirstPrinterPageAndAnnouncesEveryPage) {
    auto r = MakeReport(10);
    AddBand(r.rep, rbDetail, 100, "D ", "ID");
    std::vector<int> printerPages;
    // The handler hears the page ends of both runs below, the prepare and the export, so only the
    // last five entries belong to the export.
    r.rep->OnEndPageHandler = [&](TCustomBriskRep* rep) {
        printerPages.push_back(rep->ReportPrinter()->PageCount());
    };
    r.rep->Prepare();
    TBkPrinter* prepared = r.rep->ReportPrinter();
    TRecordingFilter filter;
    r.rep->ExportToFilter(&filter);
    // 10 details of 100 mm, two per page.
    std::vector<std::string> frame;
    for (const std::string& c : filter.Calls)
        if (c.rfind("TextOut", 0) != 0 && c.rfind("AcceptBand", 0) != 0 &&
            c.rfind("AcceptGraphic", 0) != 0)
            frame.push_back(c);
    // Each page opens with an EndPage and NewPage pair, the first page included. Five pages
    // therefore give five NewPage calls but six EndPage calls, the last of them just before
    // Finish.
    EXPECT_EQ(frame,
              (std::vector<std::string>{"Start 2100x2970", "EndPage", "NewPage", "EndPage",
                                        "NewPage", "EndPage", "NewPage", "EndPage", "NewPage",
                                        "EndPage", "NewPage", "EndPage", "Finish"}));
    EXPECT_EQ(filter.PageTexts.size(), 5u);
    EXPECT_EQ(filter.PageTexts[4], (std::vector<std::string>{"D 9", "D 10"}));
    // The printer object of the export never went past its first page.
    EXPECT_EQ(std::vector<int>(printerPages.end() - 5, printerPages.end()),
              (std::vector<int>{1, 1, 1, 1, 1}));
    // The export works with a printer object of its own and puts the earlier one back, so the five
    // prepared pages are still there afterwards.
    EXPECT_EQ(r.rep->ReportPrinter(), prepared);
    EXPECT_TRUE(r.rep->PrintToCanvas());
    EXPECT_FALSE(r.rep->Exporting());
    EXPECT_EQ(prepared->PageCount(), 5);
}

// The same ten details of 100 mm fill five pages for an ordinary filter. With the second
// constructor argument true no page break comes between them, and all ten texts land in one list.
TEST_F(ReportFlow, StreamingFilterTakesPagesOfAnyLength) {
    auto r = MakeReport(10);
    AddBand(r.rep, rbDetail, 100, "D ", "ID");
    TRecordingFilter filter({}, true);
    r.rep->ExportToFilter(&filter);
    ASSERT_EQ(filter.PageTexts.size(), 1u);
    EXPECT_EQ(filter.PageTexts[0].size(), 10u);
}

TEST_F(ReportFlow, BackgroundColourOtherThanWhiteFillsThePage) {
    for (classlib::TColor colour : {classlib::clWhite, classlib::clYellow}) {
        auto r = MakeReport(1);
        TBkBand* detail = AddBand(r.rep, rbDetail, 10, "D");
        detail->SetTransparentBand(true);
        r.rep->SetBackgroundColor(colour);
        // The service calls are shared between runs, so without clearing them the shapes of an
        // earlier pass could be taken for this one's.
        ClearServiceCalls();
        TRecordingFilter filter;
        r.rep->ExportToFilter(&filter);
        const std::vector<std::string> shapes = ServiceCalls();
        // The two colours are checked in different records: for white no page-sized shape may be
        // asked of the services, for yellow the filter itself must receive one at 0,0. At 96 dots
        // per inch, 210 by 297 mm is 794 by 1123.
        if (colour == classlib::clWhite)
            EXPECT_TRUE(std::find(shapes.begin(), shapes.end(), "Shape rectangle 794x1123") ==
                        shapes.end());
        else
            EXPECT_TRUE(std::find(filter.Calls.begin(), filter.Calls.end(),
                                  "AcceptGraphic 0,0 TBkStandInShape 794x1123") !=
                        filter.Calls.end());
    }
}

TEST_F(ReportFlow, BandRefusedByItsHandlerAdvancesNothingButItsChildStillPrints) {
    auto r = MakeReport(3);
    TBkBand* detail = AddBand(r.rep, rbDetail, 10, "D ", "ID");
    detail->SetHasChild(true);
    TBkCustomBand* child = detail->GetChild();
    ASSERT_NE(child, nullptr);
    child->GetBandSize()->SetHeight(10);
    AddText(child, "Child ", "ID");
    std::vector<bool> after;
    // The handler is asked once per record, before the band is placed. Refusing record 2 leaves
    // the vertical position where it was, so Child 2 takes the place D 2 would have had, directly
    // below Child 1.
    detail->OnBeforePrint = [&](TBkCustomBand*, bool& print) {
        print = r.table->FieldByName("ID")->AsInteger() != 2;
    };
    detail->OnAfterPrint = [&](TBkCustomBand*, bool printed) { after.push_back(printed); };
    TRecordingFilter filter;
    r.rep->ExportToFilter(&filter);
    const auto at = Places(filter);
    EXPECT_EQ(at.count("D 2"), 0u);
    // The after-print event also comes for the refused record, with false, so a handler can't take
    // the event itself as proof that the band was printed.
    EXPECT_EQ(after, (std::vector<bool>{true, false, true}));
    // D 1, Child 1, Child 2, D 3, Child 3: ten millimetres apart.
    EXPECT_EQ(at.at("Child 1").second - at.at("D 1").second, 100);
    EXPECT_EQ(at.at("Child 2").second - at.at("Child 1").second, 100);
    EXPECT_EQ(at.at("D 3").second - at.at("Child 2").second, 100);
}

// A 300 mm band exceeds the 277 mm between the margins, so a new page would not make it fit
// either. The engine opens none, and all three records stay on page 1.
TEST_F(ReportFlow, BandTallerThanThePageStaysOnTheCurrentPage) {
    auto r = MakeReport(3);
    AddBand(r.rep, rbDetail, 300, "D ", "ID");
    r.rep->Prepare();
    EXPECT_EQ(PagesOf(r.rep), (Pages{{"D 1", "D 2", "D 3"}}));
}

TEST_F(ReportFlow, StretchingMemoGoesOnOnTheNextPage) {
    auto r = MakeReport(1);
    TBkBand* detail = AddBand(r.rep, rbDetail, 10, "Fixed");
    detail->Frame()->SetDrawLeft(true);
    detail->Frame()->SetDrawRight(true);
    detail->Frame()->SetDrawTop(true);
    detail->Frame()->SetDrawBottom(true);
    auto* memo = new TBkStandInMemo(r.form.get());
    memo->SetParent(detail);
    memo->Size()->SetValues(5, 70, 2.5, 60);
    for (int i = 1; i <= 80; ++i)
        memo->Lines()->Add("Line " + std::to_string(i));
    AddBand(r.rep, rbSummary, 10, "Summary");
    r.rep->Prepare();
    const Pages pages = PagesOf(r.rep);
    // The indexing below needs both pages, so a wrong count has to stop the test here.
    ASSERT_EQ(pages.size(), 2u);
    // The band grows by 4.5 mm a line while the page has room: 60 lines; the rest goes on.
    ASSERT_GE(pages[0].size(), 2u);
    EXPECT_EQ(pages[0][0], "Fixed");
    EXPECT_EQ(pages[0][1], "Line 1");
    EXPECT_EQ(pages[0].back(), "Line 60");
    EXPECT_EQ(pages[1].front(), "Line 61");
    EXPECT_EQ(pages[1][19], "Line 80");
    EXPECT_EQ(pages[1].back(), "Summary");
    // The finished text is not printed again; the frame is drawn for each part (to a filter as
    // one rectangle each).
    ClearServiceCalls();
    TRecordingFilter filter;
    r.rep->ExportToFilter(&filter);
    EXPECT_EQ(Places(filter).count("Fixed"), 1u);
    int rectangles = 0;
    // Each comparison adds 0 or 1. The 718x38 rectangle is left out because it has the size of an
    // unstretched band: 190 by 10 mm at 96 dots per inch. What remains are the frames of the two
    // stretched parts.
    for (const std::string& call : ServiceCalls())
        rectangles += call.rfind("Shape rectangle", 0) == 0 && call != "Shape rectangle 718x38";
    EXPECT_EQ(rectangles, 2);
}

TEST_F(ReportFlow, PageFooterChildBandsCountAndPrintAsFooters) {
    auto r = MakeReport(30);
    AddBand(r.rep, rbDetail, 10, "D ", "ID");
    TBkBand* footer = AddBand(r.rep, rbPageFooter, 10, "PF");
    footer->SetHasChild(true);
    TBkCustomBand* child = footer->GetChild();
    child->GetBandSize()->SetHeight(15);
    AddText(child, "PF child");
    child->SetHasChild(true);
    TBkCustomBand* grandChild = child->GetChild();
    grandChild->GetBandSize()->SetHeight(20);
    AddText(grandChild, "PF grandchild");
    // A disabled child must not reserve space. The footer size is 100 + 150 = 250 tenths of a
    // millimetre; counting the grandchild's 200 would make it 450 and cost page 1 two details.
    grandChild->SetEnabled(false);
    r.rep->Prepare();
    EXPECT_EQ(r.rep->PageFooterSize, 250);
    const Pages pages = PagesOf(r.rep);
    ASSERT_EQ(pages.size(), 2u);
    // 277 mm less 25 mm of footers: 25 details on page 1.
    EXPECT_EQ(pages[0][24], "D 25");
    EXPECT_EQ(std::vector<std::string>(pages[0].end() - 2, pages[0].end()),
              (std::vector<std::string>{"PF", "PF child"}));
    // Printing as part of the footer does not change the band's own type.
    EXPECT_EQ(child->BandType(), rbChild);
}

TEST_F(ReportFlow, RotatedBandListPutsThePageHeaderLast) {
    TBriskRep rep;
    TBkBand* header = rep.CreateBand(rbPageHeader);
    TBkBand* detail = rep.CreateBand(rbDetail);
    EXPECT_EQ(rep.BandList().front(), header);
    // The top is noted before the rotation, because the detail band has to take over exactly this
    // place once it leads the list.
    const int headerTop = header->Top();
    rep.SetRotateBands(1);
    EXPECT_EQ(rep.BandList().front(), detail);
    EXPECT_EQ(rep.BandList().back(), header);
    EXPECT_EQ(detail->Top(), headerTop);
    rep.SetHideBands(true);
    // Hidden bands are moved to the report's lower edge, outside its visible area, and are not
    // removed from the list.
    EXPECT_EQ(detail->Top(), rep.Height());
}

// Every detail asks for a new page, yet D 1 stays below the title; otherwise the title would stand
// alone on page 1. The break is skipped only there, so D 2 and D 3 each open a page.
TEST_F(ReportFlow, ForcedBreaksSkipTheOnesRightAfterTheTitle) {
    auto r = MakeReport(3);
    AddBand(r.rep, rbTitle, 10, "Title");
    TBkBand* detail = AddBand(r.rep, rbDetail, 10, "D ", "ID");
    detail->SetForceNewPage(true);
    r.rep->Prepare();
    // The first forced page right after the title opens none.
    EXPECT_EQ(PagesOf(r.rep), (Pages{{"Title", "D 1"}, {"D 2"}, {"D 3"}}));
}

} // namespace report_flow_test
