// Reports made from grids: a string grid's fixed row becomes the column header and each data
// row a detail print; a data grid wider than the page is sliced over pages; a cancelled layout
// prints nothing and leaves nothing behind.
#include "classlib/data/datasource.h"
#include "report/controls/printables/grid_reports.h"
#include "report/controls/tests/controls_support.h"

namespace grid_report_test {

using namespace report;
using namespace controls_support;

// Prints grids through the report components into a fake printer and compares the texts found on
// the pages. The fixture installs that printer as the default device and creates a form to own
// grids and tables. A test hooks AfterReportFormCreated, to hide the progress display or to
// cancel, then calls PrintReport and reads the outcome through printed(). As printed() looks at
// the last document, a test can change a setting, print again and check the new result.
class GridReport : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        printer = std::make_shared<classlib::TFakePrinter>();
        classlib::TPrinterList list;
        list.Devices.push_back(printer);
        list.DefaultIndex = 0;
        classlib::SetPrinterDevices(list);
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("Form1");
    }
    void TearDown() override {
        // The form and what it owns go here, before the base teardown; left to the member's
        // destructor they would outlive it.
        form.reset();
        ControlsTest::TearDown();
    }
    // The texts of every page of the last printed document.
    Pages printed() const {
        Pages out;
        // back() on an empty list is undefined, so a run that printed nothing gives no pages.
        if (printer->Documents().empty())
            return out;
        for (const classlib::TMetafile& page : printer->Documents().back().Pages)
            out.push_back(PageTexts(page));
        return out;
    }
    static void quiet(TBkControl*, TBriskRep* r, bool&) { r->SetShowProgress(false); }

    std::shared_ptr<classlib::TFakePrinter> printer;
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
};

TEST_F(GridReport, AStringGridPrintsItsFixedRowAsHeaderAndEachDataRow) {
    auto* grid = new classlib::TStringGrid(form.get());
    grid->SetColCount(3);
    grid->SetRowCount(4);
    const char* cells[4][3] = {{"Zone", "Name", "Type"},
                               {"1", "Door", "Entry"},
                               {"2", "Hall", "Inner"},
                               {"3", "Shed", "24h"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            grid->SetCells(c, r, cells[r][c]);
    TBkStringgridReport rep(form.get());
    rep.SetStringGrid(grid);
    rep.AfterReportFormCreated = quiet;
    // Counted once the grid and the report component exist, so that a difference afterwards comes
    // from PrintReport.
    const int before = form->ComponentCount();
    rep.PrintReport(nullptr);
    EXPECT_EQ(printed(), (Pages{{"Zone", "Name", "Type", "1", "Door", "Entry", "2", "Hall", "Inner",
                                 "3", "Shed", "24h"}}));
    EXPECT_EQ(form->ComponentCount(), before);

    // Without a fixed row there is no header and row 0 is data.
    grid->FixedRows = 0;
    rep.PrintReport(nullptr);
    EXPECT_EQ(printed().at(0).size(), 12u);
    EXPECT_EQ(printed().at(0).at(0), "Zone");
}

TEST_F(GridReport, AWideDataGridIsSlicedOverPages) {
    classlib::TClientDataSet* table = report::testing::MakeKeyTable(form.get(), 3);
    auto* source = new classlib::TDataSource(form.get());
    source->SetDataSet(table);
    classlib::TDBGrid grid;
    grid.SetDataSource(source);
    for (const char* f : {"ID", "A", "B", "C"})
        grid.AddColumn(f, QString("Col ") + f)->Width = 300;
    grid.ColumnsChanged();
    TBkGridReport rep(form.get());
    rep.SetDBGrid(&grid);
    rep.AfterReportFormCreated = quiet;

    rep.PrintReport(nullptr);
    // Two columns fit on the page; without spanning the rest is left out.
    Pages pages = printed();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (Texts{"Col ID", "Col A", "1", "A0", "2", "A0", "3", "A0"}));

    // A slice covers the whole table before the next begins: ID and A for records 1 to 3, then B
    // and C for the same three.
    rep.SetSpanPagesHorizontally(true);
    rep.PrintReport(nullptr);
    pages = printed();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], (Texts{"Col ID", "Col A", "1", "A0", "2", "A0", "3", "A0"}));
    EXPECT_EQ(pages[1], (Texts{"Col B", "Col C", "B0", "C0", "B0", "C0", "B0", "C0"}));

    // Only the selected records.
    rep.SetSpanPagesHorizontally(false);
    rep.SetSelectedRecordsOnly(true);
    // Rows count from 1, so 2 is the record with ID 2. The table has three records; 9 matches none
    // and is dropped from the selection by the run.
    grid.SelectedRows = {2, 9};
    rep.PrintReport(nullptr);
    EXPECT_EQ(printed().at(0), (Texts{"Col ID", "Col A", "2", "A0"}));
    EXPECT_EQ(grid.SelectedRows, (std::vector<int>{2}));
}

TEST_F(GridReport, ACancelledLayoutPrintsNothingAndLeavesNothing) {
    auto* grid = new classlib::TStringGrid(form.get());
    Built b = MakeReport(1);
    TBkStringgridReport rep(form.get());
    rep.SetStringGrid(grid);
    rep.SetReportTitle("Zones");
    rep.AfterReportFormCreated = [](TBkControl*, TBriskRep*, bool& cancel) { cancel = true; };
    // The report passed in lives on b.form, so leftovers are looked for there and not on the
    // fixture's form, which owns the grid.
    const int before = b.form->ComponentCount();
    rep.PrintReport(b.rep);
    EXPECT_TRUE(printer->Documents().empty());
    EXPECT_EQ(b.form->ComponentCount(), before);
    EXPECT_EQ(rep.BriskRep(), nullptr);

    EXPECT_EQ(rep.PreviewWidth(), 500);
    rep.SetPreviewWidth(640);
    EXPECT_EQ(rep.PreviewWidth(), 640);

    // Names never collide on the form.
    classlib::TComponent* holder = b.form.get();
    // True lets the bare name through while it is free, and a number from 1 follows once a
    // component holds it; false adds the number at once. That Title is free here also shows the
    // cancelled layout left no component of that name.
    EXPECT_EQ(FindUniqueComponentName(holder, "Title", true), "Title");
    auto* title = new TBkBand(holder);
    title->SetName("Title");
    EXPECT_EQ(FindUniqueComponentName(holder, "Title", true), "Title1");
    EXPECT_EQ(FindUniqueComponentName(holder, "BkLabel", false), "BkLabel1");
}

} // namespace grid_report_test
