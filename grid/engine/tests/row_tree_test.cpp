// The row tree of the in-memory grid: child rows, the tree queries, deleting children, collapsing
// and expanding, hiding rows, and the moved pixels matching a fresh paint.
#include "classlib/format/errors.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"

#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace row_tree_test {

using namespace grid;
using memory_testing::addColumn;
using memory_testing::settle;

// A          0
//   A1       1
//     A1a    2
//   A2       3
//     A2a    4
// B          5
struct Tree {
    // The order of the members matters: g is initialised from owned, so owned has to be declared
    // first. The tests use g, and owned deletes the grid when the Tree goes.
    std::unique_ptr<TVelaGrid> owned = std::make_unique<TVelaGrid>();
    TVelaGrid* g = owned.get();
    // Rows reported by OnExpand, oldest first. The handler captures this, so a Tree must stay
    // where it was built and not be copied or moved.
    std::vector<int> expanded;

    // Builds the six rows drawn above. Each parent index is the row's place at the moment of the
    // call: A1 lands at 1, A1a at 2, A2 behind A1's subtree at 3, and A2a under it at 4. A small
    // height makes the rows overflow, which the scrolling tests need.
    explicit Tree(int height = 200) {
        memory_testing::prepareGrid(*g);
        g->resize(250, height);
        addColumn(*g, u"Name", TColumnType::ctString, 120);
        addColumn(*g, u"N", TColumnType::ctAutoInc, 40);
        g->OnExpand = [this](QObject*, int row) { expanded.push_back(row); };
        g->AddCells({u"A"});
        child(0, u"A1");
        child(1, u"A1a");
        child(0, u"A2");
        child(3, u"A2a");
        g->AddCells({u"B"});
    }
    // Adds a row under parent, names it in column 0 and returns the index it landed on. Rows from
    // that index down move by one, so an index kept from before the call may now mean another row.
    int child(int parent, const std::u16string& name,
              TChildRowPosition position = TChildRowPosition::crLast) {
        g->AddChildRow(parent, position);
        g->SetCells(0, g->LastAddedRow(), name);
        return g->LastAddedRow();
    }
    std::vector<std::u16string> names() {
        std::vector<std::u16string> out;
        for (int r = 0; r < g->RowCount(); ++r)
            out.push_back(g->Cells(0, r));
        return out;
    }
    // Like names(), but without hidden rows. A hidden row keeps its index, so positions in this
    // list are not row numbers.
    std::vector<std::u16string> shown() {
        std::vector<std::u16string> out;
        for (int r = 0; r < g->RowCount(); ++r)
            if (g->RowVisible(r))
                out.push_back(g->Cells(0, r));
        return out;
    }
    // Tests assert the result, because screen() can only grab a window that has really been
    // exposed.
    bool show() {
        g->show();
        const bool ok = QTest::qWaitForWindowExposed(g);
        settle();
        return ok;
    }
    // What the window holds (moved pixels stay moved) against a paint of everything afresh.
    QImage screen() {
        // Pending paints and scrolls have to reach the window before it is grabbed.
        settle();
        // QImage equality also compares the format, so this has to be the one fresh() uses.
        return g->screen()->grabWindow(g->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Renders the widget straight into an image, without the pixels already on screen. The image
    // is sized in logical pixels, so comparing it with screen() needs a device pixel ratio of 1.
    QImage fresh() {
        QImage image(g->size(), QImage::Format_RGB32);
        g->render(&image);
        return image;
    }
    void save(const QImage& image, const char* name) {
        const QString dir = (QString(KX_BINARY_DIR) + "/test-pictures/grid-memory");
        QDir().mkpath(dir);
        image.save(dir + "/" + name + ".png");
    }
};

TEST(RowTree, ChildRowsGoFirstOrAfterTheSubtreeAndTheQueriesFollowTheLevels) {
    Tree t;
    EXPECT_EQ(t.names(), (std::vector<std::u16string>{u"A", u"A1", u"A1a", u"A2", u"A2a", u"B"}));
    EXPECT_EQ(t.g->GetRowLevel(2), 2);
    EXPECT_EQ(t.g->GetParent(4), 3);
    EXPECT_EQ(t.g->GetParent(0), -1);
    // A1a at row 2 lies deeper than A1 and is skipped, so the next row on level 1 is A2 at 3.
    EXPECT_EQ(t.g->GetNextSibling(1), 3);
    EXPECT_EQ(t.g->GetNextSibling(3), -1) << "the parent's level ends the search";
    EXPECT_EQ(t.g->GetPrevSibling(3), 1);
    EXPECT_EQ(t.g->GetNextSibling(0), 5);
    EXPECT_EQ(t.g->GetFirstChild(0), 1);
    EXPECT_EQ(t.g->GetFirstChild(2), -1);
    // The answer is the last row of the whole subtree, A2a at 4, and not A's last direct child, A2
    // at 3.
    EXPECT_EQ(t.g->GetLastChild(0), 4);
    EXPECT_EQ(t.g->GetLastChild(2), -1);
    EXPECT_EQ(t.g->GetLastChild(5), -1) << "the last row";
    // With true all four descendants count, with false only the direct children A1 and A2.
    EXPECT_EQ(t.g->GetChildCount(0, true), 4);
    EXPECT_EQ(t.g->GetChildCount(0, false), 2);
    EXPECT_TRUE(t.g->HasChildren(3));

    // Two children with one child each: the last child goes to r + 5.
    EXPECT_EQ(t.child(0, u"A3"), 5);
    // crFirst puts the row right below its parent and pushes A1 and everything after it down by
    // one.
    EXPECT_EQ(t.child(0, u"A0", TChildRowPosition::crFirst), 1);
    EXPECT_EQ(t.names(), (std::vector<std::u16string>{u"A", u"A0", u"A1", u"A1a", u"A2", u"A2a",
                                                      u"A3", u"B"}));
    EXPECT_EQ(t.g->Row(0)->ChildCount, 4);
    EXPECT_EQ(t.g->LastVisibleRow(), 7);
    // Row 6 is A3, the seventh row added after the constructor's six.
    EXPECT_EQ(t.g->Cell(1, 6)->AsInteger(), 7) << "child rows get increment cells";
}

TEST(RowTree, CollapsingHidesEveryDescendantAndExpandingKeepsCollapsedChildrenShut) {
    Tree t;
    t.g->SetExpanded(1, false);
    EXPECT_EQ(t.shown(), (std::vector<std::u16string>{u"A", u"A1", u"A2", u"A2a", u"B"}));
    // A1 stays marked as collapsed while A is shut, which is why A1a is still missing when A opens
    // again below.
    t.g->SetExpanded(0, false);
    EXPECT_EQ(t.shown(), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_EQ(t.g->VisibleRows(), 2);
    t.g->SetExpanded(0, true);
    EXPECT_EQ(t.shown(), (std::vector<std::u16string>{u"A", u"A1", u"A2", u"A2a", u"B"}));
    EXPECT_EQ(t.g->VisibleRows(), 5);
    // Row 2 has no children and row 0 is already open, so neither call may add to the expanded
    // list. The list also shows that OnExpand fires for collapsing as well as expanding.
    t.g->SetExpanded(2, false);
    t.g->SetExpanded(0, true);
    EXPECT_EQ(t.expanded, (std::vector<int>{1, 0, 0}))
        << "nothing for a childless or unchanged row";

    // A child added under a collapsed parent starts hidden.
    t.g->SetExpanded(3, false);
    const int visible = t.g->VisibleRows();
    const int added = t.child(3, u"A2b");
    EXPECT_FALSE(t.g->RowVisible(added));
    EXPECT_EQ(t.g->VisibleRows(), visible);

    // Under a collapsed grandparent too, and expanding it shows the row.
    t.g->SetExpanded(1, true);
    // A1 is open here but A is shut, so the new row's own parent doesn't hide it; only the
    // grandparent does.
    t.g->SetExpanded(0, false);
    const int hidden = t.child(1, u"A1b");
    EXPECT_FALSE(t.g->RowVisible(hidden));
    EXPECT_EQ(t.g->VisibleRows(), 2);
    t.g->SetExpanded(0, true);
    EXPECT_TRUE(t.g->RowVisible(hidden));
    // Takes the extra row out again so that A2 is back at index 3 for the height checks.
    t.g->DeleteRow(hidden);

    int count = 0;
    int height = 0;
    t.g->GetRowsHeight(3, count, height);
    // The count covers the descendants, hidden ones included, but not the row itself: A2a and A2b
    // here, and five rows under A below.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(height, t.g->RowHeight(3) + t.g->GridSpace(TGridLinePosition::lpTopBottom))
        << "a collapsed row adds only its own height";
    t.g->GetRowsHeight(0, count, height);
    EXPECT_EQ(count, 5);
}

TEST(RowTree, DeletingAChildTakesThatChildWithItsSubtreeAndABadIndexDeletesNothing) {
    Tree t;
    // Children are counted from 0, so child 1 of A is A2, and A2a goes with it.
    t.g->DeleteChildRow(0, 1);
    EXPECT_EQ(t.names(), (std::vector<std::u16string>{u"A", u"A1", u"A1a", u"B"}));
    EXPECT_EQ(t.g->Row(0)->ChildCount, 1);
    EXPECT_EQ(t.g->VisibleRows(), 4);
    EXPECT_EQ(t.g->LastVisibleRow(), 3);
    // A has only A1 left, at child index 0, so 1 is just past the end.
    EXPECT_THROW(t.g->DeleteChildRow(0, 1), std::exception);
    EXPECT_THROW(t.g->DeleteChildRow(0, -1), std::exception);
    EXPECT_EQ(t.g->RowCount(), 4);
    // Two rows are gone, so B sits at 5 - 2 = 3. For a childless row the call returns quietly
    // instead of throwing.
    t.g->DeleteChildRow(5 - 2, 0); // B has no children: nothing
    EXPECT_EQ(t.g->RowCount(), 4);
    // Deleting a parent takes its subtree.
    t.g->DeleteRow(0);
    EXPECT_EQ(t.names(), (std::vector<std::u16string>{u"B"}));
    EXPECT_EQ(t.g->VisibleRows(), 1);
    EXPECT_EQ(t.g->FirstVisibleRow(), 0);
    EXPECT_EQ(t.g->LastVisibleRow(), 0);
}

TEST(RowTree, ClearingChildrenKeepsTheRowBookkeepingAndThePaintRight) {
    Tree t(90);
    ASSERT_TRUE(t.show());
    // Scroll so that a child is the top row, then clear the children under it.
    t.g->VertScrollBar()->SetPosition(2);
    settle();
    // Without a scrolled grid the test would miss its case, so it stops here.
    ASSERT_GT(t.g->TopRow(), 0);
    // B is selected at row 5. Clearing removes the four rows above it, so the selection has to
    // follow to 5 - 4 = 1.
    t.g->SelectCell(0, 5, {}, true);
    t.g->ClearChildRows(0);
    EXPECT_EQ(t.names(), (std::vector<std::u16string>{u"A", u"B"}));
    EXPECT_EQ(t.g->LastVisibleRow(), 1);
    EXPECT_EQ(t.g->FirstVisibleRow(), 0);
    // Only rows 0 and 1 are left, so a top row kept from before would point past the end.
    EXPECT_LT(t.g->TopRow(), 2);
    EXPECT_EQ(t.g->SelectedRow(), 1) << "the selection stays on B";
    EXPECT_FALSE(t.g->HasChildren(0));
    const QImage after = t.screen();
    t.save(after, "tree-cleared");
    EXPECT_EQ(after, t.fresh());
}

TEST(RowTree, CollapseAndExpandMoveThePaintedRowsAsAFreshPaintWouldShowThem) {
    Tree t;
    ASSERT_TRUE(t.show());
    const QImage open = t.screen();
    t.save(open, "tree-expanded");
    // Taken while the tree is open, to find B's strip in the first picture later on.
    const int rowB = t.g->GetRowTop(5);
    t.g->SetExpanded(0, false);
    const QImage shut = t.screen();
    t.save(shut, "tree-collapsed");
    t.save(t.fresh(), "tree-collapsed-fresh");
    EXPECT_EQ(shut, t.fresh()) << "moved pixels and repainted strips make the whole picture";
    // B's row moved up under A.
    const int rowB2 = t.g->GetRowTop(5);
    EXPECT_LT(rowB2, rowB);
    // Compares a strip 100 pixels wide and one row high at B's old and new place.
    EXPECT_EQ(shut.copy(0, rowB2, 100, t.g->RowSize()), open.copy(0, rowB, 100, t.g->RowSize()));
    t.g->SetExpanded(0, true);
    const QImage again = t.screen();
    EXPECT_EQ(again, t.fresh());
    EXPECT_EQ(again, open);
}

TEST(RowTree, HidingTheTopRowAtTheEndOfTheBarStepsBack) {
    Tree t(90);
    for (int i = 0; i < 6; ++i)
        t.g->AddCells({u"C" + std::u16string(1, static_cast<char16_t>(u'0' + i))});
    ASSERT_TRUE(t.show());
    TVlScrollBar* bar = t.g->VertScrollBar();
    bar->Last();
    settle();
    ASSERT_TRUE(bar->IsLast());
    const int top = t.g->TopRow();
    // Both values are read before the hide, which changes them.
    const int max = bar->Max();
    t.g->SetRowVisible(top, false);
    EXPECT_EQ(bar->Max(), max - 1) << "the bar's range follows the visible rows";
    EXPECT_LT(t.g->TopRow(), top) << "a row above steps into view";
    const QImage picture = t.screen();
    t.save(picture, "tree-top-row-hidden");
    EXPECT_EQ(picture, t.fresh());
    // Hiding rows below and showing them again paints right too.
    t.g->SetRowVisible(t.g->TopRow() + 1, false);
    EXPECT_EQ(t.screen(), t.fresh());
    // Brings back the row hidden first, while the one hidden just above stays hidden.
    t.g->SetRowVisible(top, true);
    EXPECT_EQ(t.screen(), t.fresh());
}

} // namespace row_tree_test

namespace row_tree_test {

TEST(RowTree, RowChangesOnScreenLeaveWhatAFreshPaintShows) {
    Tree t(150);
    for (int i = 0; i < 8; ++i)
        t.g->AddCells({u"C" + std::u16string(1, static_cast<char16_t>(u'0' + i))});
    ASSERT_TRUE(t.show());
    struct Step {
        const char* what;
        std::function<void(TVelaGrid&)> run;
    };
    // The steps run in order on one grid, each starting from what the earlier ones left, so moving
    // or dropping one changes what the later ones test.
    const Step steps[] = {
        {"insert at the top", [](TVelaGrid& g) { g.InsertRow(0); }},
        {"insert inside", [](TVelaGrid& g) { g.InsertRow(3); }},
        {"delete inside", [](TVelaGrid& g) { g.DeleteRow(2); }},
        {"taller row", [](TVelaGrid& g) { g.SetRowHeight(1, 30); }},
        {"shorter row", [](TVelaGrid& g) { g.SetRowHeight(1, 10); }},
        {"hide a row", [](TVelaGrid& g) { g.SetRowVisible(4, false); }},
        {"show it again", [](TVelaGrid& g) { g.SetRowVisible(4, true); }},
        {"scrolled a little, delete the top row",
         [](TVelaGrid& g) {
             // There is no settle between the scroll and the delete, so both reach the next paint
             // together.
             g.VertScrollBar()->SetPosition(2);
             g.DeleteRow(g.TopRow());
         }},
        {"delete the last row", [](TVelaGrid& g) { g.DeleteRow(g.RowCount() - 1); }},
        {"scrolled down, delete the top row",
         [](TVelaGrid& g) {
             g.VertScrollBar()->Last();
             g.DeleteRow(g.TopRow());
         }},
        {"scrolled down, insert above the view", [](TVelaGrid& g) { g.InsertRow(0); }},
        {"collapse above the view", [](TVelaGrid& g) { g.SetExpanded(1, false); }},
        {"add a child below", [](TVelaGrid& g) { g.AddChildRow(g.RowCount() - 1, {}); }},
    };
    for (const Step& step : steps) {
        step.run(*t.g);
        const QImage screen = t.screen();
        EXPECT_EQ(screen, t.fresh()) << step.what;
        if (screen != t.fresh()) {
            // The loop variable refers into the array, so the pointer difference is the step's
            // index. It pairs the two pictures of a failing step.
            t.save(screen, ("row-change-" + std::to_string(&step - steps)).c_str());
            t.save(t.fresh(), ("row-change-" + std::to_string(&step - steps) + "-fresh").c_str());
        }
    }
}

} // namespace row_tree_test
