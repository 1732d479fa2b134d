// The column collection: the index and display orders, left edges and visible indexes, the
// events of every change, sharing free width among auto-size columns, names and look-ups.
#include "engine_support.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace collection_test {

using namespace grid;
using namespace engine_testing;

namespace {

// Reads the names in index order through Item or in display order through PositionItem, so a test
// can compare both lists and see which of the two orders an operation touched.
std::vector<std::string> names(const TVlColumns& columns, bool displayOrder) {
    std::vector<std::string> out;
    for (int i = 0; i < columns.Count(); ++i)
        out.push_back((displayOrder ? columns.PositionItem(i) : columns.Item(i))->Name());
    return out;
}

// The edges are listed in index order, so they rise from left to right just as long as index and
// display order agree.
std::vector<int> lefts(const TVlColumns& columns) {
    std::vector<int> out;
    for (int i = 0; i < columns.Count(); ++i)
        out.push_back(columns.Item(i)->Left());
    return out;
}

} // namespace

TEST(GridColumns, LeftEdgesAndVisibleIndexesFollowTheDisplayOrder) {
    TTestGrid grid;
    grid.indicator = true;
    TVlCustomColumn* a = grid.add("A", 50);
    TVlCustomColumn* b = grid.add("B", 60);
    TVlCustomColumn* c = grid.add("C", 70);
    // The indicator takes 12 pixels, so A starts at 12, B at 12 + 50 = 62 and C at 62 + 60 = 122.
    // ClientWidth leaves the indicator out: 50 + 60 + 70 = 180.
    EXPECT_EQ(lefts(*grid.columns), (std::vector<int>{12, 62, 122}));
    EXPECT_EQ(b->Position(), 1);
    EXPECT_EQ(grid.columns->ClientWidth(), 180);
    b->SetVisible(false);
    // A hidden column has no visible index and takes no width, so C moves up to visible index 1
    // and to 12 + 50 = 62.
    EXPECT_EQ(b->VisibleIndex(), -1);
    EXPECT_EQ(c->VisibleIndex(), 1);
    EXPECT_EQ(c->Left(), 62);
    EXPECT_EQ(grid.columns->VisibleCount(), 2);
    EXPECT_EQ(grid.columns->First(), a);
    EXPECT_EQ(grid.columns->Last(), c);
    // The grid's own geometry changes: it has the collection recompute the edges.
    grid.indicator = false;
    ASSERT_TRUE(grid.updateColumns);
    // The recomputation runs through a callback held by the grid; the assertion before it stops
    // the test if none is set. Without the indicator A starts at 0 and C at 50, as B is still
    // hidden.
    grid.updateColumns();
    EXPECT_EQ(a->Left(), 0);
    EXPECT_EQ(c->Left(), 50);
    // With no visible column left there is no first one, and no width stands before C. The repaint
    // is reported as opDelete with -1 for both numbers, since no single column is meant.
    grid.columns->HideAll();
    EXPECT_EQ(grid.columns->First(), nullptr);
    EXPECT_EQ(c->Left(), 0);
    EXPECT_EQ(grid.logOf("repaint").back(), "repaint opDelete -1 -1");
    EXPECT_EQ(grid.logOf("column C").back(), "column C ccVisible -1");
}

TEST(GridColumns, InsertedColumnShowsLastMoveAndChangePositionDiffer) {
    TTestGrid grid;
    grid.add("A", 50);
    grid.add("B", 60);
    grid.add("C", 70);
    grid.log.clear();
    // The index argument places D in the index order alone; in the display order it goes to the
    // end, hence Left = 50 + 60 + 70 = 180. Naming it afterwards adds nothing to the log.
    auto* d = grid.columns->Insert(ColumnClassOf<TTestColumn>(), 0);
    d->SetName("D");
    EXPECT_EQ(d->GetIndex(), 0);
    EXPECT_EQ(d->Position(), 3);
    EXPECT_EQ(d->Left(), 180);
    EXPECT_EQ(grid.log,
              (std::vector<std::string>{"change opInsert 0 -1", "repaint opInsert 0 -1"}));

    grid.log.clear();
    grid.columns->Move(0, 2); // the index order only
    EXPECT_EQ(names(*grid.columns, false), (std::vector<std::string>{"A", "B", "D", "C"}));
    EXPECT_EQ(names(*grid.columns, true), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(d->Left(), 180);
    EXPECT_EQ(grid.log, (std::vector<std::string>{"change opMove 0 2", "repaint opMove 0 2"}));
    // With four columns the last valid index is 3. Move ignores a bad target without an event,
    // whereas SetPosition below throws.
    grid.columns->Move(0, 4); // outside: nothing
    EXPECT_EQ(names(*grid.columns, false), (std::vector<std::string>{"A", "B", "D", "C"}));

    grid.log.clear();
    grid.columns->ChangePosition(2, 0); // the display order only
    EXPECT_EQ(names(*grid.columns, true), (std::vector<std::string>{"C", "A", "B", "D"}));
    EXPECT_EQ(names(*grid.columns, false), (std::vector<std::string>{"A", "B", "D", "C"}));
    // Invariant to keep after any reordering: the Position a column reports equals the place at
    // which PositionItem finds it.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(grid.columns->PositionItem(p)->Position(), p);
    EXPECT_EQ(grid.columns->Column("A")->Left(), 70);
    // The event carries the position the column came from, 2, and not its new one, 0.
    EXPECT_EQ(grid.log, (std::vector<std::string>{"column C ccPosition 2"}));

    // The Position property does the same and reports it once more.
    grid.log.clear();
    // Two events result: the first with the old position 3 from the move itself, the second with
    // -1 from the property. A position out of range throws and leaves D where it was.
    d->SetPosition(1);
    EXPECT_EQ(names(*grid.columns, true), (std::vector<std::string>{"C", "D", "A", "B"}));
    EXPECT_EQ(grid.log,
              (std::vector<std::string>{"column D ccPosition 3", "column D ccPosition -1"}));
    EXPECT_THROW(d->SetPosition(9), classlib::EComponentError);
    EXPECT_EQ(d->Position(), 1);
}

TEST(GridColumns, AutoSizeColumnsShareTheFreeWidth) {
    TTestGrid grid;
    TVlCustomColumn* a = grid.add("A", 100);
    TVlCustomColumn* fixed = grid.add("F", 100);
    TVlCustomColumn* b = grid.add("B", 300);
    for (TVlCustomColumn* c : {a, b})
        c->SetOptions(c->Options() | TColumnOption::coAutoSize);
    struct Case {
        int innerWidth;
        int a;
        int b;
    };
    // The fixed column takes 100 and the rest is shared at 1 : 3. At 700, 600 pixels are free and
    // give 150 and 450; going back to 500 frees 400 and restores 100 and 300, so no rounding loss
    // builds up here.
    for (const Case& k : {Case{500, 100, 300}, Case{700, 150, 450}, Case{500, 100, 300}}) {
        grid.innerWidth = k.innerWidth;
        grid.columns->ResizeColumns(nullptr, false);
        EXPECT_EQ(a->Width(), k.a);
        EXPECT_EQ(b->Width(), k.b);
    }
    // A new width adapts only the auto-size columns right of the column.
    a->SetWidth(200);
    // A keeps the width it was given, and B gets what is left: 500 - 200 - 100 = 200. B then
    // starts at 200 + 100 = 300.
    EXPECT_EQ(a->Width(), 200);
    EXPECT_EQ(b->Width(), 200);
    EXPECT_EQ(b->Left(), 300);
    EXPECT_EQ(fixed->Width(), 100);
    // A hidden auto-size column takes no share.
    b->SetVisible(false);
    grid.columns->ResizeColumns(nullptr, false);
    // A is now the one auto-size column in view and takes all that the fixed one leaves, 500 - 100
    // = 400.
    EXPECT_EQ(a->Width(), 400);
}

TEST(GridColumns, AutoSizeWidthsSummingToNothingStayAsTheyAre) {
    TTestGrid grid;
    TVlCustomColumn* a = grid.add("A");
    TVlCustomColumn* b = grid.add("B");
    for (TVlCustomColumn* c : {a, b}) {
        // The minimum has to go first, or SetWidth(0) would be raised to it. The auto-size option
        // is set in a second loop because setting it can itself share out width.
        c->SetMinWidth(0);
        c->SetWidth(0);
    }
    for (TVlCustomColumn* c : {a, b})
        c->SetOptions(c->Options() | TColumnOption::coAutoSize);
    grid.innerWidth = 300;
    // The old widths sum to 0 and give no ratio for the 300 free pixels, so both columns must stay
    // at 0.
    grid.columns->ResizeColumns(nullptr, false);
    EXPECT_EQ(a->Width(), 0);
    EXPECT_EQ(b->Width(), 0);
}

TEST(GridColumns, LookUpsAndNeighbours) {
    TTestGrid grid;
    TVlCustomColumn* a = grid.add("Price");
    TVlCustomColumn* b = grid.add("B");
    TVlCustomColumn* c = grid.add("C");
    TVlCustomColumn* d = grid.add("D");
    EXPECT_EQ(grid.columns->Column("price"), a);
    EXPECT_EQ(grid.columns->Column("nothing"), nullptr);
    EXPECT_TRUE(grid.columns->Exists(3));
    EXPECT_FALSE(grid.columns->Exists(4));
    EXPECT_FALSE(grid.columns->Exists(-1));
    // Caught by hand because the message, with the bad index in it, is checked too; ADD_FAILURE
    // reports the case where nothing is thrown.
    try {
        grid.columns->Item(4);
        ADD_FAILURE();
    } catch (const classlib::EComponentError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (4)");
    }
    EXPECT_THROW(grid.columns->PositionItem(-1), classlib::EComponentError);
    EXPECT_THROW(grid.columns->Delete(7), classlib::EComponentError);

    c->SetEnabled(false);
    EXPECT_EQ(b->GetNextColumn(), d); // a disabled column is skipped
    EXPECT_EQ(d->GetNextColumn(), d); // the last one answers itself
    EXPECT_EQ(d->GetPrevColumn(), b);
    EXPECT_EQ(a->GetPrevColumn(), a);
    b->SetVisible(false);
    // The search goes on past C, which is disabled, and B, which is hidden, before it stops at A.
    EXPECT_EQ(d->GetPrevColumn(), a);
}

TEST(GridColumns, UniqueNamesAmongTheFormsComponents) {
    classlib::ComponentObject form;
    auto* grid = new TTestGrid(&form);
    EXPECT_EQ(grid->columns->UniqueName("Col"), "Col1");
    auto* col1 = new classlib::ComponentObject(&form);
    col1->SetName("Col1");
    auto* col2 = new classlib::ComponentObject(&form);
    col2->SetName("col2"); // compared without regard to case
    // Counting starts at 1 and passes over both names taken in the form, Col1 and col2. The grid
    // without an owner below has no such neighbours and gets Col1.
    EXPECT_EQ(grid->columns->UniqueName("Col"), "Col3");
    TTestGrid alone;
    EXPECT_EQ(alone.columns->UniqueName("Col"), "Col1");
}

TEST(GridColumns, RemovingRaisesTheEventsOfEachColumn) {
    TTestGrid grid;
    grid.add("A", 50);
    TVlCustomColumn* b = grid.add("B", 60);
    grid.add("C", 70);
    grid.log.clear();
    grid.columns->Delete(1);
    EXPECT_EQ(grid.log,
              (std::vector<std::string>{"change opDelete 1 -1", "repaint opDelete 1 -1"}));
    EXPECT_EQ(grid.columns->Column("C")->Left(), 50);
    EXPECT_EQ(grid.columns->Column("C")->Position(), 1);
    (void)b;
    grid.log.clear();
    // Columns go from the last index down, each with its own change and repaint, and a closing
    // opClear pair follows without an index. The component count then shows that the collection no
    // longer owns them.
    grid.columns->Clear();
    EXPECT_EQ(grid.log,
              (std::vector<std::string>{"change opDelete 1 -1", "repaint opDelete 1 -1",
                                        "change opDelete 0 -1", "repaint opDelete 0 -1",
                                        "change opClear -1 -1", "repaint opClear -1 -1"}));
    EXPECT_TRUE(grid.columns->Empty());
    EXPECT_EQ(grid.columns->ComponentCount(), 0);
}

TEST(GridColumns, FailedAddsLeaveNothingBehindAndHandlerErrorsPassOn) {
    TTestGrid grid;
    grid.add("A");
    // A copy of the recording handler, so that the failing one can still log through it and it can
    // be put back afterwards.
    const auto logOnly = grid.columns->OnChange;
    grid.columns->OnChange = [&](QObject* s, TColumnsOperation op, int v1, int v2) {
        logOnly(s, op, v1, v2);
        if (op == TColumnsOperation::opAdd)
            throw std::runtime_error("handler failed");
    };
    // The handler's exception reaches the caller, but the new column is taken out of both the list
    // and the owned components first, so both counts stay at 1.
    EXPECT_THROW(grid.columns->Add<TTestColumn>(u"B"), std::runtime_error);
    EXPECT_EQ(grid.columns->Count(), 1);
    EXPECT_EQ(grid.columns->ComponentCount(), 1);
    grid.columns->OnChange = logOnly;

    // A bad index is refused before a column is made.
    EXPECT_THROW(grid.columns->Insert(ColumnClassOf<TTestColumn>(), 5), classlib::EComponentError);
    EXPECT_THROW(grid.columns->Add(nullptr), classlib::EComponentError);
    EXPECT_EQ(grid.columns->Count(), 1);
    EXPECT_EQ(grid.columns->ComponentCount(), 1);
}

TEST(GridColumns, FixedColumnsAndTheirWidth) {
    TTestGrid grid;
    TVlCustomColumn* a = grid.add("A", 50);
    TVlCustomColumn* b = grid.add("B", 60);
    grid.add("C", 70);
    grid.columns->SetFixedCols(2);
    EXPECT_EQ(grid.columns->FixedWidth(), 110);
    b->SetVisible(false);
    // Hiding B does not bring C into the fixed part: the count of 2 still covers A and B, of which
    // A's 50 pixels remain.
    EXPECT_EQ(grid.columns->FixedWidth(), 50);
    grid.columns->SetFixedCols(9); // more than there are
    // A count beyond the end covers every column, and the visible ones give 50 + 70 = 120.
    EXPECT_EQ(grid.columns->FixedWidth(), 120);
    grid.fixedCols = 1;
    // The grid and the collection hold separate counts, so the test sets both before it asks about
    // clipping.
    grid.columns->SetFixedCols(1);
    grid.horzPosition = 500;
    EXPECT_FALSE(grid.columns->Clipped(a));
    EXPECT_TRUE(grid.columns->Clipped(grid.columns->Column("C")));
}

TEST(GridColumns, TheCollectionBelongsToAGridAndFreesItsColumnsQuietly) {
    classlib::ComponentObject notAGrid;
    // The constructor refuses an owner that is not a grid, and the failed collection must not stay
    // listed among that owner's components.
    EXPECT_THROW(TVlColumns{&notAGrid}, classlib::EComponentError);
    EXPECT_EQ(notAGrid.ComponentCount(), 0);

    // Declared outside the block so that it outlives the grid, whose destruction is what could
    // write to it.
    std::vector<std::string> heard;
    {
        TTestGrid grid;
        grid.add("A");
        grid.add("B");
        grid.columns->OnChange = [&](QObject*, TColumnsOperation op, int, int) {
            heard.push_back(nameOf(op));
        };
    }
    EXPECT_TRUE(heard.empty());
}

} // namespace collection_test
