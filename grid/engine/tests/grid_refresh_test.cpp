// The repaint requests of the refresh family and of updates, best fit, the sort hook and cells
// addressed by name.
#include "grid/engine/tests/core_support.h"

#include "classlib/format/errors.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace grid_refresh_test {

using namespace grid;
using namespace engine_testing;
using classlib::TRect;

namespace {

// Rectangles are compared as text, so a failed check prints the coordinates of the requests that
// were made.
std::string text(const TRect& r) {
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
           std::to_string(r.Right) + "," + std::to_string(r.Bottom) + ")";
}

using Rects = std::vector<std::string>;

// Ten rows of three columns, painted once; every repaint request is noted.
class RefreshGrid : public TTextGrid {
public:
    // In the order the requests came, which the tests check along with the rectangles.
    Rects repaints;
    RefreshGrid() {
        // The name appears in the error messages that the tests of cells by name compare.
        SetName("Orders");
        for (const char16_t* caption : {u"Name", u"Price", u"Count"})
            AddColumn(caption, 60);
        AddNumberedRows(10);
        resize(250, 150);
        // A first paint gives the grid its painted rows, on which the refresh calls depend. The
        // requests made while the grid is set up are noted too, so a test calls take() before it
        // starts to compare.
        clientPicture(*this);
    }
    // Notes the request and passes it on, so the grid goes on behaving as it does without the
    // recording.
    void RequestRepaint(const TRect& rect) override {
        repaints.push_back(text(rect));
        TTextGrid::RequestRepaint(rect);
    }
    // Hands out the list and leaves an empty one behind, so each check sees just the requests made
    // since the one before.
    Rects take() { return std::exchange(repaints, {}); }
};

} // namespace

TEST(GridRefresh, RowsCellsAndRangesAskForTheirExactRectangles) {
    RefreshGrid g;
    g.SetOptions(g.Options() | TGridOption::goGrid | TGridOption::goIndicator);
    // Lines and indicator change the row tops and the number of rows that fit, so the grid is
    // painted again before anything is measured. What that asked for is then thrown away.
    clientPicture(g);
    g.take();
    const int right = g.GetBodyRect().Right;
    const int top2 = g.GetRowTop(2);
    // A row of 16 and its bottom line: 17 pixels from one row's top to the next.
    const int pitch = 16 + g.GridSpace(TGridLinePosition::lpBottom);
    ASSERT_EQ(g.GridSpace(TGridLinePosition::lpBottom), 1);
    ASSERT_EQ(g.GridSpace(TGridLinePosition::lpRight), 1);

    g.RefreshRow(2, false);
    EXPECT_EQ(g.take(), (Rects{text(TRect(0, top2, right, top2 + pitch))}));

    g.RefreshRow(2, true);
    // Four strips that do not overlap: the top line, the left and right sides from 1 to 16 below
    // the row's top, and the bottom line at 16. The inside of the row is not repainted.
    EXPECT_EQ(g.take(), (Rects{text(TRect(0, top2, right, top2 + 1)),
                               text(TRect(0, top2 + 1, 1, top2 + pitch - 1)),
                               text(TRect(right - 1, top2 + 1, right, top2 + pitch - 1)),
                               text(TRect(0, top2 + pitch - 1, right, top2 + pitch))}))
        << "only the outline";

    g.RefreshRow(g.LastPaintedRow(), false);
    g.RefreshRow(-1, false);
    EXPECT_TRUE(g.take().empty()) << "below the last painted row or no row";

    const TRect cell = g.GetCellRect(1, 2);
    g.RefreshCell(1, 2);
    // Column 3 does not exist, so this asks for nothing and the list below holds the one rectangle
    // of cell (1, 2).
    g.RefreshCell(3, 2);
    EXPECT_EQ(g.take(), (Rects{text(TRect(cell.Left, cell.Top, cell.Right + 1, cell.Bottom + 1))}));

    // Both ends belong to the range: rows 2, 3 and 4 make 3 * 17 = 51 pixels, in a single
    // rectangle.
    g.RefreshRange(4, 2);
    g.RefreshRange(2, 4);
    const Rects range{text(TRect(0, top2, right, top2 + 3 * pitch))};
    EXPECT_EQ(g.take(), (Rects{range[0], range[0]})) << "either order";

    g.RefreshVisibleRows(2, 4);
    EXPECT_EQ(g.take(), (Rects{text(TRect(0, top2, right, top2 + 3 * pitch))}));

    g.RefreshIndicator(2);
    EXPECT_EQ(g.take(), (Rects{text(TRect(0, top2 - 0, 12, top2 + pitch))}));

    g.RefreshRowGrid(2);
    // The last pixel row of the pitch, which is the line below the row, over the full width.
    EXPECT_EQ(g.take(), (Rects{text(TRect(0, top2 + pitch - 1, right, top2 + pitch))}));

    TVlCustomColumn* price = (*g.Columns())[1];
    // Reaches from the column's left edge to the right end of the client area and over its full
    // height, header included, because a change of width moves the columns after it.
    g.RefreshFromColumn(price);
    EXPECT_EQ(g.take(),
              (Rects{text(TRect(price->GetAbsoluteLeft(), 0, g.ClientWidth(), g.ClientHeight()))}));
}

TEST(GridRefresh, NestedUpdatesRepaintOnceAtTheEndAndAnExtraEndStillRepaints) {
    RefreshGrid g;
    // With the indicator on, the final repaint has three areas to ask for: body, header and
    // indicator, in that order.
    g.SetOptions(g.Options() | TGridOption::goIndicator);
    g.take();
    g.BeginUpdate();
    g.BeginUpdate();
    // A request made during an update is swallowed. It is not kept for later either: the end
    // repaints the whole areas and not this one column.
    g.RefreshColumn((*g.Columns())[0], TGridArea::gaBody);
    g.EndUpdate();
    EXPECT_TRUE(g.take().empty()) << "still updating";
    g.EndUpdate();
    const Rects whole{text(g.GetBodyRect()), text(g.GetHeaderRect()), text(g.GetIndicatorRect())};
    EXPECT_EQ(g.take(), whole);
    // One end more than there were begins. It must not leave the count below zero, or the next
    // update would be out of step; it simply repaints again.
    g.EndUpdate();
    EXPECT_EQ(g.take(), whole);
    EXPECT_FALSE(g.IsUpdating());
}

TEST(GridRefresh, BestFitMeasuresTheCellsAndTheHeader) {
    RefreshGrid g;
    TVlCustomColumn* name = (*g.Columns())[0];
    // Counts on both sides, hence the 2 * 2 in each expected width.
    name->SetPadding(2);
    g.ClearRows();
    g.SetRowCount(0);
    g.BestFitColumn(0, TBestFitMode::bfCells, false);
    // 4 of padding and a fixed 13, so an empty column becomes 17 wide and not zero.
    EXPECT_EQ(name->Width(), 2 * 2 + 13) << "an empty column";

    g.AddTexts({u"A much longer text than the caption"});
    g.BestFitColumn(0, TBestFitMode::bfCells, false);
    const int cells = name->Width();
    // The measuring canvas must have the column's font, or the width computed here would not be
    // the one the grid arrived at.
    g.Canvas().SetFont(name->Font());
    EXPECT_EQ(cells, 2 * 2 + g.Canvas().TextWidthW(u"A much longer text than the caption") + 5);
    g.BestFitColumn(0, TBestFitMode::bfHeader, false);
    EXPECT_LT(name->Width(), cells);
    // The larger of the two measures wins, and that is the cells' one, as the header alone gave
    // less.
    g.BestFitColumn(0, TBestFitMode::bfBoth, false);
    EXPECT_EQ(name->Width(), cells);

    // Hidden rows count only when asked for.
    g.SetRowVisible(0, false);
    // The last argument leaves hidden rows out. The one row there is hidden, so the column is
    // measured as if it were empty: 17 again.
    g.BestFitColumn(0, TBestFitMode::bfCells, true);
    EXPECT_EQ(name->Width(), 2 * 2 + 13);
}

TEST(GridRefresh, BestFitRowNeverGoesBelowTheRowSize) {
    RefreshGrid g;
    g.SetRowHeight(1, 40);
    g.BestFitRow(1);
    EXPECT_EQ(g.RowHeight(1), 16) << "the row size, the text is lower";
    // With a row size below the height of the text, the text decides. The bounds are loose because
    // the height depends on the font.
    g.SetRowSize(4);
    g.BestFitRow(1);
    EXPECT_GT(g.RowHeight(1), 4) << "the text's height";
    EXPECT_LT(g.RowHeight(1), 30);
}

TEST(GridRefresh, SortingSetsTheColumnsSortStateAndOnlyForSortableColumns) {
    RefreshGrid g;
    g.HandleNeeded();
    std::vector<std::string> sorts;
    g.OnSortColumn = [&](QObject*, int c, bool ascending) {
        sorts.push_back(std::to_string(c) + (ascending ? " up" : " down"));
    };
    TVlCustomColumn* price = (*g.Columns())[1];
    // The option is taken away first: neither a sort asked for directly nor the sorted flag may
    // then raise the event or make this the sorted column.
    price->SetOptions(price->Options() & ~TColumnOptions(TColumnOption::coCanSort));
    g.SortColumn(price, true);
    price->SetSorted(true);
    EXPECT_TRUE(sorts.empty());
    EXPECT_EQ(g.SortedColumn(), nullptr);

    price->SetOptions(price->Options() | TColumnOption::coCanSort);
    price->SetSortKind(TSortKind::skDescending);
    // The list has a single entry, so giving the option back did not sort by itself; the change of
    // direction did.
    EXPECT_EQ(sorts, (std::vector<std::string>{"1 down"})) << "a sorted column's new direction";
    // A sort asked in code leaves the state a header click leaves: sorted, in its direction,
    // and the column sorted before unsorted.
    TVlCustomColumn* count = (*g.Columns())[2];
    count->SetOptions(count->Options() | TColumnOption::coCanSort);
    g.SortColumn(count, false);
    EXPECT_EQ(sorts.back(), "2 down");
    EXPECT_TRUE(count->Sorted());
    EXPECT_EQ(count->SortKind(), TSortKind::skDescending);
    EXPECT_FALSE(price->Sorted());
    g.SortColumn(price, true);
    EXPECT_EQ(sorts.back(), "1 up") << "the direction asked for";
    EXPECT_TRUE(price->Sorted());
    EXPECT_EQ(price->SortKind(), TSortKind::skAscending);
    EXPECT_FALSE(count->Sorted());
    EXPECT_EQ(sorts.size(), 3u) << "one sort per call";
    EXPECT_EQ(g.SortedColumn(), price);
    // Repeats the sort of the current column in its current direction, and so the event comes once
    // more with the same values.
    g.Resort();
    EXPECT_EQ(sorts.size(), 4u);
    EXPECT_EQ(sorts.back(), "1 up");

    price->SetSorted(false);
    EXPECT_EQ(g.SortedColumn(), nullptr);
    g.Resort();
    EXPECT_EQ(sorts.size(), 4u) << "nothing is sorted any more";
}

TEST(GridRefresh, CellsByNameResolvesWordsNamesAndNumbers) {
    RefreshGrid g;
    // Makes (2, 6) the cell that the word for the selection stands for in both coordinates.
    g.SelectCell(2, 6, 0, true);
    struct Case {
        std::u16string col, row;
        classlib::TPoint cell;
    };
    // Words and column names match in any case, and numbers are indexes from 0. With three columns
    // and ten rows the last column is 2 and the last row 9.
    const std::vector<Case> cases = {
        {u"Last", u"Selected", {2, 6}}, {u"first", u"LAST", {0, 9}},
        {u"price", u"5", {1, 5}},       {u"PRICE", u"First", {1, 0}},
        {u"2", u"3", {2, 3}},           {u"selected", u"selected", {2, 6}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g.GetCellByVariant(c.col, c.row), c.cell)
            << QString::fromStdU16String(c.col + u"/" + c.row).toStdString();
    }
    // The numbered rows hold their own column and row as text, so the value read shows which cell
    // was found.
    EXPECT_EQ(g.CellsByName(u"Price", u"5"), u"1:5");
    g.SetCellsByName(u"Count", u"Last", u"new");
    EXPECT_EQ(g.Cells(2, 9), u"new");
}

TEST(GridRefresh, CellsByNameRejectsWhatIsNoNameAndNoNumber) {
    RefreshGrid g;
    // The message contains the class name, so it is asked from the grid and not written out here.
    const std::string cls = g.ClassName();
    try {
        g.CellsByName(u"Price", u"x");
        // Reached if no exception came. It ends the test by returning and not by throwing, so the
        // catch below does not swallow it.
        FAIL() << "no error";
    } catch (const classlib::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid Rowname 'x' for '" + cls + ":Orders'.");
    }
    try {
        g.CellsByName(u"Weight", u"1");
        FAIL() << "no error";
    } catch (const classlib::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid Columnname 'Weight' for '" + cls + ":Orders'.");
    }
    // 40 is a proper number and passes the lookup of names. It is refused afterwards because the
    // grid has ten rows.
    EXPECT_THROW(g.CellsByName(u"Price", u"40"), classlib::Exception) << "the grid's own check";
}

} // namespace grid_refresh_test
