// Report definitions in component streams: a text-form definition loads and streams back
// unchanged; damaged definitions fail naming what and where and leave nothing half-built;
// circular links are refused.
#include "report/core/tests/report_support.h"

#include "classlib/component/text_stream.h"
#include "classlib/emf/metafile.h"
#include "report/core/controllers.h"
#include "report/core/page_store.h"
#include "report/core/printer.h"

namespace report_stream_test {

using namespace report;
using namespace report::testing;

// Checks the report engine through its streamed form and through the setters that tie bands
// together. The streaming tests start from the fixture text and either load it as it stands or
// edit copies by searching for exact lines, so the fixture's spacing and values matter to them.
// The remaining tests build a TBriskRep on the stack, change it through its setters and read the
// state back. The inherited fixture sets metric units and a fake A4 printer before each test, and
// the expected defaults and sizes rest on both.
class ReportStream : public report_support::ReportTest {
protected:
    // The span views the string's own storage without copying, so the string has to outlive every
    // use of the result.
    static std::span<const uint8_t> bytes(const std::string& s) {
        return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
};

TEST_F(ReportStream, DefinitionStreamsBackUnchangedInBothForms) {
    const std::string text = report_support::ReadFixture("grouped_report.txt");
    ASSERT_FALSE(text.empty());
    auto form = report_support::LoadGroupedReport();
    // The comparison is of the whole text, so property order, indentation and number formatting
    // count as well as the values.
    EXPECT_EQ(classlib::WriteComponentText(form.get()), text);
    // Through the binary form as well.
    const std::vector<uint8_t> binary = classlib::WriteComponentBinary(form.get());
    // Two separate routes must agree byte for byte: the form's binary writer, and the converter
    // that is given the fixture text.
    EXPECT_EQ(binary, classlib::ObjectTextToBinary(text));

    TBriskRep* rep = report_support::ReportOf(form.get());
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->ReportTitle(), "Zones");
    EXPECT_EQ(rep->Page()->Columns(), 2);
    // Native lengths are tenths of a millimetre, so 50 is a gap of 5 mm.
    EXPECT_EQ(rep->Page()->Native(TBkPage::ixColumnSpace), 50);
    EXPECT_EQ(rep->GetDataSet(), form->FindComponent("Table1"));
    EXPECT_EQ(rep->Description()->Text(), "Zones by area, city and street\r\n");
    EXPECT_EQ(rep->OnStartPage().Code, "ReportStartPage");
    // The band list is in print order, groups around the detail.
    std::vector<std::string> order;
    for (TBkCustomBand* b : rep->BandList())
        order.push_back(b->Name());
    // Footers run in the reverse order of their groups, so Group3, the innermost, closes first and
    // Group1 closes last.
    EXPECT_EQ(order, (std::vector<std::string>{"PageHeaderBand1", "TitleBand1", "ColumnHeaderBand1",
                                               "Group1", "Group2", "Group3", "DetailBand1",
                                               "GroupFooter3", "GroupFooter2", "GroupFooter1",
                                               "SummaryBand1", "PageFooterBand1"}));
    auto* group = dynamic_cast<TBkGroup*>(form->FindComponent("Group1"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->FooterBand(), form->FindComponent("GroupFooter1"));
    EXPECT_EQ(group->Master(), rep);
    EXPECT_TRUE(group->ReprintOnNewPage());
    EXPECT_EQ(dynamic_cast<TBkBand*>(form->FindComponent("GroupFooter1"))->BandType(),
              rbGroupFooter);
}

TEST_F(ReportStream, NewReportHasTheDocumentedDefaults) {
    TBriskRep rep;
    EXPECT_TRUE(rep.Available());
    EXPECT_EQ(rep.Page()->GetPaperSize(), TBkPaperSize::A4);
    EXPECT_EQ(rep.GetUnits(), TBkUnit::MM);
    EXPECT_EQ(rep.Page()->TopMargin(), 10);
    EXPECT_EQ(rep.Font().Name(), "Arial");
    EXPECT_EQ(rep.Font().Size(), 10);
    EXPECT_EQ(rep.Functions()->Count(), 3);
    EXPECT_EQ(rep.Functions()->IndexOf("REPORTTITLE"), 2);
    EXPECT_EQ(rep.Options(), TBkEnums::FirstPageHeader | TBkEnums::LastPageFooter);
    EXPECT_TRUE(rep.GetPrintIfEmpty());
    EXPECT_EQ(rep.GetPreviewWidth(), 500);
    // A negative width is ignored, not clamped, so the default of 500 survives.
    rep.SetPreviewWidth(-3);
    EXPECT_EQ(rep.GetPreviewWidth(), 500);
    // Both values lie just outside the accepted range and leave the zoom at 100, while 300 below
    // is still accepted.
    rep.SetZoom(0);
    rep.SetZoom(301);
    EXPECT_EQ(rep.Zoom(), 100);
    rep.SetZoom(300);
    EXPECT_EQ(rep.Zoom(), 300);
    // A new band keeps its control's 40 pixels.
    TBkBand* band = rep.CreateBand(rbTitle);
    EXPECT_EQ(band->Name(), "TitleBand1");
    EXPECT_EQ(rep.CreateBand(rbTitle)->Name(), "TitleBand2");
    // The zoom is still 300 at this point. 40 pixels at 96 to the inch are 10.583 mm on screen, a
    // third of which is the band's real height, 3.528 mm.
    EXPECT_NEAR(static_cast<double>(band->GetBandSize()->GetValue(0)), 40 * 25.4 / 96 / 300 * 100,
                1e-9);
}

TEST_F(ReportStream, UnitedStatesLocaleTakesInchesAndLetter) {
    SetBkMeasurementSystem(true);
    TBriskRep rep;
    // Switching back right after construction shows that the report chose its units when it was
    // made: it still reads inches below.
    SetBkMeasurementSystem(false);
    // The default printer's paper (A4 on the fake printer) replaces the locale's Letter.
    EXPECT_EQ(rep.GetUnits(), TBkUnit::Inches);
    EXPECT_NEAR(static_cast<double>(rep.Page()->LeftMargin()), 0.5, 1e-12);
    // These pages have no report, so their paper follows the measurement system in force when each
    // is constructed. This one must be made before the switch to true, and usPage after it.
    TBkPage page(nullptr);
    SetBkMeasurementSystem(true);
    TBkPage usPage(nullptr);
    EXPECT_EQ(page.GetPaperSize(), TBkPaperSize::A4);
    EXPECT_EQ(usPage.GetPaperSize(), TBkPaperSize::Letter);
    // Letter is 8.5 inches wide, and 8.5 x 254 tenths of a millimetre gives 2159.
    EXPECT_EQ(usPage.Native(TBkPage::ixWidth), 2159);
}

TEST_F(ReportStream, DamagedDefinitionsFailNamingWhatAndWhere) {
    const std::string good = report_support::ReadFixture("grouped_report.txt");
    // Edits a copy at the first match and leaves the good text alone. If the wanted text is
    // absent, the expectation records it and replace then throws std::out_of_range, since npos
    // lies past the end.
    auto replaced = [&](const std::string& what, const std::string& with) {
        std::string s = good;
        const auto at = s.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return s.replace(at, what.size(), with);
    };
    // Each message is looked for as a part of the error text. The last row cuts the definition in
    // half, so it asks only for the line prefix and not for a particular line number.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {replaced("object TitleBand1: TBkBand", "object TitleBand1: TBkNoSuchBand"),
         "Class TBkNoSuchBand not found"},
        {replaced("      AlignToBottom = False\n", "      AlignToBotom = False\n"),
         "TitleBand1.AlignToBotom: Property AlignToBotom does not exist"},
        {replaced("    Page.Values = (\n      100.0\n", "    Page.Values = (\n"),
         "BriskRep1.Page.Values: Invalid property value: Values holds 6 numbers, not 7"},
        {replaced("        1899.7083333333333333)", "        1899.7083333333333333\n        1.0)"),
         "TitleBand1.Size.Values: Invalid property value: Values holds more than 2 numbers"},
        {replaced("      FooterBand = GroupFooter1", "      FooterBand = BriskRep1"),
         "Group1.FooterBand: Invalid property value: BriskRep1 is a TBriskRep"},
        {good.substr(0, good.size() / 2), "Line "},
    };
    for (const auto& c : cases) {
        report_support::TGroupReportForm form;
        form.SetName("Form1");
        report_support::MakeTable(&form, 3);
        // Counted after the table is added, so the table belongs to the baseline and only what the
        // read created would change the number.
        const int before = form.ComponentCount();
        try {
            classlib::ReadComponentData(bytes(c.text), &form);
            // Reached only when the damaged text loads without an exception.
            ADD_FAILURE() << "read: " << c.message;
        } catch (const classlib::EReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Nothing of the failed read is left on the form.
        EXPECT_EQ(form.ComponentCount(), before) << c.message;
        EXPECT_EQ(form.ControlCount(), 0) << c.message;
    }
}

// Bands stored with the largest heights: the height an int holds as the control's, and far more
// than that in the band's own size. The report loads, its bands are laid out in print order one
// below the other (their sum held at the largest position), and each band's widget stays within
// the largest size a widget takes.
TEST_F(ReportStream, BandsOfTheLargestStoredHeightStayInPrintOrder) {
    std::string text = report_support::ReadFixture("grouped_report.txt");
    for (const std::string band : {"PageHeaderBand1", "TitleBand1", "DetailBand1"}) {
        const size_t object = text.find("object " + band + ":");
        const size_t height = text.find("      Height = 38\n", object);
        // The search runs on from the band's own object line, so each of the three bands needs its
        // own Height = 38 line in the fixture. A missing band is caught here too, because a find
        // started at npos returns npos.
        ASSERT_NE(height, std::string::npos) << band;
        text.replace(height, 17, "      Height = 2147483647\n");
        // The searched line is 22 characters long with its line break, so size lands on the first
        // stored value, which is the height. The offset in object is still valid because the edit
        // above came after it.
        const size_t size = text.find("      Size.Values = (\n", object) + 22;
        text.replace(size, text.find('\n', size) - size, "        1.0E15");
    }
    auto form = report::testing::LoadReportForm(text, 3);
    TBriskRep* rep = report_support::ReportOf(form.get());
    ASSERT_NE(rep, nullptr);
    rep->SetBandValues();
    int lastTop = std::numeric_limits<int>::min();
    for (TBkCustomBand* b : rep->BandList()) {
        SCOPED_TRACE(b->Name());
        // Equal tops are allowed: once the running sum is held at the largest position, the bands
        // that follow share it.
        EXPECT_GE(b->Top(), lastTop);
        lastTop = b->Top();
        EXPECT_LE(b->geometry().height(), QWIDGETSIZE_MAX);
        EXPECT_LE(b->geometry().top(), QWIDGETSIZE_MAX);
    }
    // The stored height is kept in full. Only the widget's geometry, checked in the loop, is held
    // to Qt's limit, so the two differ for this band.
    EXPECT_EQ(dynamic_cast<TBkCustomBand*>(form->FindComponent("TitleBand1"))->Height(),
              std::numeric_limits<int>::max());
    // Run into pages as the preview runs it: every page it makes reads back.
    rep->Prepare();
    TBkPrinter* printer = rep->ReportPrinter();
    ASSERT_NE(printer, nullptr);
    // Without at least one page the loop below would run zero times and prove nothing.
    ASSERT_GE(printer->Pages().Count(), 1);
    for (int page = 1; page <= printer->Pages().Count(); ++page)
        EXPECT_NE(printer->Pages().GetPage(page), nullptr) << "page " << page;
}

TEST_F(ReportStream, CircularLinksAreRefused) {
    TBriskRep rep;
    TBkBand* a = rep.CreateBand(rbDetail);
    TBkBand* b = rep.CreateBand(rbDetail);
    TBkBand* c = rep.CreateBand(rbDetail);
    a->SetLinkBand(b);
    b->SetLinkBand(c);
    // With a to b and b to c in place, this link would close the ring. The setter drops it, and c
    // stays without a link.
    c->SetLinkBand(a);
    EXPECT_EQ(c->LinkBand(), nullptr);
    // A refused link does not clear the one already there: a still points to b.
    a->SetLinkBand(a);
    EXPECT_EQ(a->LinkBand(), b);

    auto* child = new TBkChildBand(&rep);
    child->SetParent(&rep);
    auto* grandChild = new TBkChildBand(&rep);
    grandChild->SetParent(&rep);
    child->SetParentBand(a);
    grandChild->SetParentBand(child);
    // The chain is a, child, grandChild. Hanging child below its own descendant is refused, so
    // both ends of the link between a and child stay as they were.
    child->SetParentBand(grandChild);
    EXPECT_EQ(child->ParentBand(), a);
    EXPECT_EQ(a->GetChild(), child);

    auto* outer = new TBkSubDetail(&rep);
    outer->SetParent(&rep);
    auto* inner = new TBkSubDetail(&rep);
    inner->SetParent(&rep);
    inner->SetMaster(outer);
    // inner already hangs below outer, so the reverse is refused and outer keeps the report, the
    // master it had from the start.
    outer->SetMaster(inner);
    EXPECT_EQ(outer->Master(), &rep);
    EXPECT_EQ(inner->Master(), outer);
    outer->SetMaster(outer);
    EXPECT_EQ(outer->Master(), &rep);
}

TEST_F(ReportStream, RemovedBandsLeaveNoReferences) {
    TBriskRep rep;
    TBkBand* a = rep.CreateBand(rbDetail);
    TBkBand* b = rep.CreateBand(rbSummary);
    a->SetLinkBand(b);
    auto* group = new TBkGroup(&rep);
    group->SetParent(&rep);
    TBkBand* footer = rep.CreateBand(rbDetail);
    group->SetFooterBand(footer);
    // Becoming a group's footer changes the band's type from the rbDetail it was created with.
    EXPECT_EQ(footer->BandType(), rbGroupFooter);
    auto* child = new TBkChildBand(&rep);
    child->SetParent(&rep);
    child->SetParentBand(b);
    // Two references end with b: the link from a and the parent of child. Both are expected to
    // read null below, not to point at freed memory.
    delete b;
    delete footer;
    // The report's data set as well.
    auto* table = new classlib::TClientDataSet(&rep);
    rep.SetDataSet(table);
    delete table;
    EXPECT_EQ(rep.GetDataSet(), nullptr);
    EXPECT_EQ(a->LinkBand(), nullptr);
    EXPECT_EQ(group->FooterBand(), nullptr);
    EXPECT_EQ(child->ParentBand(), nullptr);
    // Five bands were made; a, group and child remain.
    EXPECT_EQ(rep.BandList().size(), 3u);
}

} // namespace report_stream_test
