// Geometry of the engine on the test grid: grid-line spaces, area rectangles in both styles, row
// and cell rectangles with per-row heights and hidden rows, the visible-row walks and
// bookkeeping, and the two scroll bars.
#include "grid/engine/tests/core_support.h"

#include "classlib/controls/control_types.h"

#include <gtest/gtest.h>

namespace grid_geometry_test {

using namespace grid;
using namespace engine_testing;
using classlib::TRect;

namespace {

constexpr TGridOptions kAllParts = TGridOption::goHeader | TGridOption::goInput |
                                   TGridOption::goFooter | TGridOption::goIndicator |
                                   TGridOption::goGrid;

// A grid whose client area is exactly w x h (no bars shown).
void clientSize(TTextGrid& g, int w, int h) {
    g.resize(w + 2, h + 2); // the one-pixel frame
}

} // namespace

TEST(GridGeometry, GridLineSpacesFollowTheOptionsAndTheLineStyle) {
    struct Case {
        bool grid;
        TGridLinesStyle style;
        bool threeD;
        std::array<int, 5> spaces; // left, top, right, bottom, top + bottom
    };
    const Case cases[] = {
        {false, TGridLinesStyle::lsNormal, true, {0, 0, 0, 0, 0}},
        {false, TGridLinesStyle::lsFramed, false, {0, 0, 0, 0, 0}},
        {true, TGridLinesStyle::lsNormal, false, {0, 0, 1, 1, 1}},
        {true, TGridLinesStyle::lsNormal, true, {1, 1, 1, 1, 2}},
        {true, TGridLinesStyle::lsHorizontalOnly, true, {0, 1, 0, 1, 2}},
        {true, TGridLinesStyle::lsActiveHorzOnly, false, {0, 0, 0, 1, 1}},
        {true, TGridLinesStyle::lsVerticalOnly, true, {1, 0, 1, 0, 0}},
        {true, TGridLinesStyle::lsActiveRows, false, {0, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        TTextGrid g;
        g.SetOptions(c.grid ? TGridOptions(TGridOption::goGrid) : TGridOptions());
        g.SetGridLinesStyle(c.style);
        g.SetAppearanceOptions(c.threeD ? TAppearanceOptions(TAppearanceOption::ao3DGridLines)
                                        : TAppearanceOptions());
        std::array<int, 5> got{};
        for (int p = 0; p < 5; ++p)
            got[static_cast<size_t>(p)] = g.GridSpace(static_cast<TGridLinePosition>(p));
        EXPECT_EQ(got, c.spaces) << "grid " << c.grid << " style " << static_cast<int>(c.style)
                                 << " 3-D " << c.threeD;
    }
}

TEST(GridGeometry, AreasOfTheReportAndSlidesStyles) {
    TTextGrid g;
    clientSize(g, 300, 200);
    g.AddColumn(u"A", 100);
    g.AddColumn(u"B", 150);
    g.SetFixedCols(1);
    g.SetOptions(kAllParts);
    ASSERT_EQ(g.ClientWidth(), 300);
    ASSERT_EQ(g.ClientHeight(), 200);
    // Header 18, input row 16 + 6 + 1 line, footer 18 + 4 + 1 line; columns from x 12.
    EXPECT_EQ(g.GetHeaderRect(), TRect(12, 0, 262, 18));
    EXPECT_EQ(g.GetInputRect(), TRect(12, 18, 262, 41));
    EXPECT_EQ(g.GetBodyRect(), TRect(12, 41, 262, 177));
    EXPECT_EQ(g.GetFooterRect(), TRect(12, 177, 262, 200));
    EXPECT_EQ(g.GetIndicatorRect(), TRect(0, 0, 12, 200));
    EXPECT_EQ(g.GetScrollRect(), TRect(112, 0, 300, 200));
    EXPECT_EQ(g.GetFixedColumnsRect(), TRect(12, 41, 112, 177));
    EXPECT_EQ(g.InnerWidth(), 288);

    // Columns wider than the client: the body stops at the client's right edge.
    g.AddColumn(u"C", 100);
    EXPECT_EQ(g.GetBodyRect().Right, 300);

    g.SetGridStyle(TGridStyle::gsSlides);
    EXPECT_EQ(g.GetBodyRect(), TRect(0, 18, g.ClientWidth(), g.ClientHeight()));
    EXPECT_EQ(g.GetFooterRect(), TRect(0, 0, 0, 0));
    EXPECT_EQ(g.InnerWidth(), g.ClientWidth()) << "no indicator in slides style";
    EXPECT_EQ((*g.Columns())[0]->Left(), 0) << "the columns start at the left edge";
}

TEST(GridGeometry, RowTopsSkipHiddenRowsAndUseEachRowsHeight) {
    TTextGrid g;
    clientSize(g, 200, 300);
    g.AddColumn(u"A", 60);
    g.AddColumn(u"B", 60);
    g.SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    g.AddNumberedRows(4);
    g.SetRowHeight(1, 20);
    g.SetRowVisible(2, false);
    const int top = g.GetBodyRect().Top;
    ASSERT_EQ(top, 18);
    EXPECT_EQ(g.GetRowTop(0), top);
    EXPECT_EQ(g.GetRowTop(1), top + 17);
    EXPECT_EQ(g.GetRowTop(2), top + 17 + 21);
    EXPECT_EQ(g.GetRowTop(3), top + 17 + 21) << "the hidden row takes no room";
    // Past the data every missing row adds RowSize and its line.
    EXPECT_EQ(g.GetRowTop(6), top + 17 + 21 + 17 + 2 * 17);
    EXPECT_EQ(g.GetCellRect(1, 1), TRect(60, top + 17, 120, top + 37));
    EXPECT_EQ(g.GetCellRect(0, 5), TRect(0, top + 55 + 17, 60, top + 55 + 33));
    EXPECT_EQ(g.GetRowRect(1), TRect(0, top + 17, 120, top + 38));

    // With 3-D lines every row also keeps a pixel above it.
    g.SetAppearanceOptions(TAppearanceOption::ao3DGridLines);
    EXPECT_EQ(g.GetRowTop(0), top + 1);
    EXPECT_EQ(g.GetRowTop(1), top + 1 + 18);
}

TEST(GridGeometry, ScrollingColumnsMoveAndFixedOnesStay) {
    TTextGrid g;
    clientSize(g, 200, 120);
    g.AddColumn(u"A", 50);
    g.AddColumn(u"B", 100);
    g.AddColumn(u"C", 100);
    g.SetFixedCols(1);
    g.SetOptions(TGridOption::goHeader | TGridOption::goIndicator);
    g.AddNumberedRows(2);
    g.HorzScrollBar()->SetPosition(30);
    ASSERT_EQ(g.HorzScrollPosition(), 30);
    EXPECT_EQ(g.GetCellRect(0, 0).Left, 12) << "fixed";
    EXPECT_EQ(g.GetCellRect(1, 0).Left, 62 - 30);
    EXPECT_EQ(g.GetHeaderRect().Right, 262 - 30);

    // A fixed column never scrolls into view; a scrolling one left of the area does.
    g.ScrollToColumn((*g.Columns())[0]);
    EXPECT_EQ(g.HorzScrollPosition(), 30);
    g.ScrollToColumn((*g.Columns())[1]);
    EXPECT_EQ(g.HorzScrollPosition(), 0);
    g.ScrollToColumn((*g.Columns())[2]);
    EXPECT_EQ(g.HorzScrollPosition(), 262 - g.ClientWidth());
}

TEST(GridGeometry, SlideRectanglesAndCellsInsideThem) {
    TTextGrid g;
    clientSize(g, 300, 400);
    TTextColumn* a = g.AddColumn(u"A", 60);
    a->SlideBounds().SetLeft(40);
    a->SlideBounds().SetTop(10);
    a->SlideBounds().SetWidth(100);
    a->SlideBounds().SetHeight(20);
    g.SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    g.SetGridStyle(TGridStyle::gsSlides);
    g.SetSlideSize(50);
    g.AddNumberedRows(3);
    g.SetRowVisible(1, false);
    // A slide is SlideSize high plus its line; hidden rows take no room.
    EXPECT_EQ(g.GetSlideRect(0), TRect(0, 18, 300, 68));
    EXPECT_EQ(g.GetSlideRect(2), TRect(0, 18 + 51, 300, 68 + 51));
    EXPECT_EQ(g.GetCellRect(0, 2), TRect(40, 18 + 51 + 10, 140, 18 + 51 + 30));
    EXPECT_EQ(g.GetCellTop(0, 2), 18 + 51 + 10);
}

TEST(GridGeometry, VisibleRowWalks) {
    TTextGrid g;
    clientSize(g, 200, 18 + 5 * 17 + 5); // five rows of 16 + 1 fit
    g.AddColumn(u"A", 60);
    g.SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    g.AddNumberedRows(10);
    g.SetRowVisible(3, false);
    EXPECT_EQ(g.GetVisibleCount(false), 5);
    EXPECT_EQ(g.GetRowsInRange(0, 10), 9);
    EXPECT_EQ(g.GetRowsInRange(6, 2), 3) << "order of the ends does not matter";
    EXPECT_EQ(g.GetRowsInRange(4, 4), 0);
    EXPECT_EQ(g.GetFirstVisible(3), 4);
    EXPECT_EQ(g.GetLastVisible(3), 2);
    EXPECT_EQ(g.GetLastRowInView(5), 5) << "four visible rows passed, one hidden";
    EXPECT_EQ(g.GetLastRowInView(0), g.TopRow());
    EXPECT_TRUE(g.IsRowInView(4));
    EXPECT_FALSE(g.IsRowInView(5));

    // Near the end the count of a full page looks above the top row too.
    g.VertScrollBar()->SetPosition(7);
    ASSERT_EQ(g.TopRow(), 8);
    EXPECT_EQ(g.GetVisibleCount(false), 2);
    EXPECT_EQ(g.GetVisibleCount(true), 5);
}

TEST(GridGeometry, FirstAndLastVisibleRowsAreKeptAsRowsComeAndGo) {
    TTextGrid g;
    g.AddColumn(u"A");
    g.AddNumberedRows(6);
    EXPECT_EQ(g.FirstVisibleRow(), 0);
    EXPECT_EQ(g.LastVisibleRow(), 5);
    g.SetRowVisible(0, false);
    g.SetRowVisible(5, false);
    EXPECT_EQ(g.FirstVisibleRow(), 1);
    EXPECT_EQ(g.LastVisibleRow(), 4);
    g.SetRowVisible(5, true);
    EXPECT_EQ(g.LastVisibleRow(), 5);
    g.InsertRow(0);
    EXPECT_EQ(g.FirstVisibleRow(), 0);
    EXPECT_EQ(g.LastVisibleRow(), 6);
    EXPECT_EQ(g.VisibleRows(), 6);
    g.SetRowVisible(5, false);
    g.DeleteRow(6);
    EXPECT_EQ(g.LastVisibleRow(), 4) << "searched back past the hidden row";
    g.ClearRows();
    EXPECT_EQ(g.FirstVisibleRow(), 0);
    EXPECT_EQ(g.LastVisibleRow(), 0);
    EXPECT_EQ(g.VisibleRows(), 0);
}

TEST(GridGeometry, VerticalBarCountsVisibleRowsAndPages) {
    TTextGrid g;
    clientSize(g, 200, 18 + 5 * 17 + 5);
    g.AddColumn(u"A", 60);
    g.SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    g.show();
    g.AddNumberedRows(5);
    EXPECT_EQ(g.VertScrollBar()->Max(), 0) << "everything fits";
    g.AddNumberedRows(1);
    EXPECT_EQ(g.VertScrollBar()->Max(), 6);
    EXPECT_EQ(g.VertScrollBar()->PageSize(), 6);
    EXPECT_EQ(g.VertScrollBar()->LargeChange(), 6);
    g.AddNumberedRows(4);
    g.SetRowVisible(7, false);
    g.SetRowVisible(8, false);
    EXPECT_EQ(g.VertScrollBar()->Max(), 8) << "hidden rows are not counted";

    // The last reachable position is v - f; its top row is the first of the last page.
    g.Perform(classlib::WM_VSCROLL, classlib::SB_BOTTOM, 0);
    EXPECT_EQ(g.VertScrollBar()->Position(), 3);
    EXPECT_EQ(g.TopRow(), 3);

    // What is left from the top row fits: no range, and the position counts the visible rows
    // above the top row (none).
    for (int row = 0; row < 3; ++row)
        g.SetRowVisible(row, false);
    EXPECT_EQ(g.VertScrollBar()->Max(), 0);
    EXPECT_EQ(g.VertScrollBar()->Position(), 0);
    EXPECT_EQ(g.GetRowTop(3), g.GetBodyRect().Top) << "row 3 is the first one shown";

    // One row counts as none.
    g.ClearRows();
    g.AddNumberedRows(1);
    g.SetRowHeight(0, 500);
    EXPECT_EQ(g.VertScrollBar()->Max(), 0);
}

TEST(GridGeometry, ScrollingDownOverAHiddenRowMovesTheTopRowPastIt) {
    TTextGrid g;
    clientSize(g, 200, 18 + 5 * 17 + 5);
    g.AddColumn(u"A", 60);
    g.SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    g.AddNumberedRows(12);
    g.SetRowVisible(1, false);
    EXPECT_EQ(g.GetVertOffset(0, 1), -17);
    EXPECT_EQ(g.TopRow(), 2);
    EXPECT_EQ(g.GetVertOffset(1, 3), -34);
    EXPECT_EQ(g.TopRow(), 4);
    // Back up: each visible row gives its pitch, the hidden one nothing.
    EXPECT_EQ(g.GetVertOffset(3, 0), 51);
    EXPECT_EQ(g.TopRow(), 0);
}

TEST(GridGeometry, HorizontalBarCountsPixels) {
    TTextGrid g;
    clientSize(g, 200, 100);
    g.SetOptions(TGridOption::goHeader | TGridOption::goIndicator);
    g.AddColumn(u"A", 150);
    g.AddColumn(u"B", 150);
    g.show();
    settle();
    TVlScrollBar* bar = g.HorzScrollBar();
    const int cw = g.ClientWidth();
    EXPECT_EQ(bar->Max(), 312);
    EXPECT_EQ(bar->PageSize(), cw + 1);
    EXPECT_EQ(bar->LargeChange(), cw - 9);
    EXPECT_TRUE(bar->Visible());
    g.Perform(classlib::WM_HSCROLL, classlib::SB_BOTTOM, 0);
    EXPECT_EQ(bar->Position(), 312 - cw);
    EXPECT_EQ(g.GetHorzMax(), 312 - cw);

    // A narrower column set fits: no bar, and the position is clamped again.
    (*g.Columns())[1]->SetWidth(20);
    EXPECT_FALSE(bar->Visible());
    EXPECT_EQ(bar->Position(), 0);

    // Slides style has no horizontal scrolling.
    (*g.Columns())[1]->SetWidth(300);
    g.SetGridStyle(TGridStyle::gsSlides);
    EXPECT_FALSE(bar->Visible());
    EXPECT_EQ(g.HorzScrollPosition(), 0);
}

TEST(GridGeometry, ScrollToRowMovesTheBarByVisibleRows) {
    TTextGrid g;
    clientSize(g, 200, 18 + 5 * 17 + 5);
    g.AddColumn(u"A", 60);
    g.SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    g.show();
    g.AddNumberedRows(20);
    g.SetRowVisible(7, false);
    g.ScrollToRow(3);
    EXPECT_EQ(g.TopRow(), 0) << "already in view";
    g.ScrollToRow(9);
    EXPECT_EQ(g.VertScrollBar()->Position(), 4);
    EXPECT_EQ(g.TopRow(), 4) << "row 9 is the last row in view (row 7 is hidden)";
    EXPECT_EQ(g.GetRowTop(9) + 16 + 1, g.GetBodyRect().Bottom - 5);
    g.ScrollToRow(2);
    EXPECT_EQ(g.TopRow(), 2);
    EXPECT_EQ(g.VertScrollBar()->Position(), 2);
}

} // namespace grid_geometry_test
