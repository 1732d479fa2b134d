// Scrolling the shown test grid: the pixels move, only the uncovered rows are painted again, a
// page down paints the rows in view and no others, and sideways scrolling leaves the fixed
// columns where they are.
#include "grid/engine/tests/core_support.h"

#include "classlib/controls/control_types.h"
#include "grid/controls/base/draw_providers.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace grid_scroll_test {

using namespace grid;
using namespace engine_testing;
using classlib::TColor;
using classlib::TRect;

namespace {

// 200 numbered rows in four columns, lines, header, indicator; the painted cells are noted.
struct Shown {
    TTextGrid g;
    std::set<int> paintedRows;
    int paintedCells = 0;
    Shown() {
        g.resize(300, 220);
        for (const char16_t* name : {u"A", u"B", u"C", u"D"})
            g.AddColumn(name, 90);
        g.SetFixedCols(1);
        g.SetOptions(TGridOption::goHeader | TGridOption::goGrid | TGridOption::goIndicator);
        g.AddNumberedRows(200);
        g.OnCellColoring = [this](QObject*, int, int r, TColor&, TColor&, TCellState) {
            paintedRows.insert(r);
            ++paintedCells;
        };
        g.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&g));
        settle();
        forget();
    }
    void forget() {
        paintedRows.clear();
        paintedCells = 0;
    }
    // The body as the window shows it, in widget coordinates.
    QRect body() const {
        TRect b = const_cast<TTextGrid&>(g).GetBodyRect();
        b.Left = 0;
        return b.toQRect().translated(g.clientOrigin());
    }
};

} // namespace

TEST(GridScroll, ScrollingMovesPixelsAndPaintsOnlyTheUncoveredRows) {
    Shown s;
    const QImage before = screenPicture(s.g);
    before.save(pictureFolder() + "/scroll-before.png");
    const QRect body = s.body();
    const int pitch = 17;

    s.g.VertScrollBar()->SetPosition(3);
    settle();
    const QImage after = screenPicture(s.g);
    after.save(pictureFolder() + "/scroll-after.png");
    EXPECT_EQ(s.g.TopRow(), 3);

    // What stays in view moved up by three rows, indicator included.
    const int kept = body.height() - 3 * pitch;
    EXPECT_EQ(after.copy(body.left(), body.top(), body.width(), kept),
              before.copy(body.left(), body.top() + 3 * pitch, body.width(), kept));
    // The header did not move.
    EXPECT_EQ(after.copy(0, 0, body.width(), body.top()),
              before.copy(0, 0, body.width(), body.top()));
    // Only rows that reach into the uncovered strip were painted.
    const TRect clientBody = s.g.GetBodyRect();
    const TRect strip(0, clientBody.Bottom - 3 * pitch, s.g.ClientWidth(), clientBody.Bottom);
    ASSERT_FALSE(s.paintedRows.empty());
    for (int row : s.paintedRows)
        EXPECT_TRUE(TCalcProvider::IsRectInRect(s.g.GetRowRect(row), strip)) << row;
    EXPECT_LE(s.paintedRows.size(), 4u);
    EXPECT_LE(s.paintedCells, 4 * 4);

    // Back up one row: the strip at the top.
    s.forget();
    s.g.VertScrollBar()->SetPosition(2);
    settle();
    EXPECT_EQ(s.g.TopRow(), 2);
    EXPECT_LE(s.paintedRows.size(), 2u);
    EXPECT_TRUE(s.paintedRows.count(2));
}

TEST(GridScroll, APageDownPaintsTheRowsInViewOnly) {
    Shown s;
    const int inView = s.g.GetVisibleCount(false);
    ASSERT_GT(inView, 5);
    EXPECT_EQ(s.g.VertScrollBar()->LargeChange(), inView + 1);
    s.g.Perform(classlib::WM_VSCROLL, classlib::SB_PAGEDOWN, 0);
    settle();
    EXPECT_EQ(s.g.VertScrollBar()->Position(), inView + 1);
    EXPECT_EQ(s.g.TopRow(), inView + 1);
    ASSERT_FALSE(s.paintedRows.empty());
    EXPECT_GE(*s.paintedRows.begin(), inView + 1);
    EXPECT_LE(*s.paintedRows.rbegin(), 2 * inView + 2);
    screenPicture(s.g).save(pictureFolder() + "/scroll-page-down.png");
}

TEST(GridScroll, SidewaysTheFixedColumnStays) {
    Shown s;
    const QImage before = screenPicture(s.g);
    s.g.HorzScrollBar()->SetPosition(40);
    settle();
    const QImage after = screenPicture(s.g);
    after.save(pictureFolder() + "/scroll-sideways.png");
    const QPoint o = s.g.clientOrigin();
    const int fixedRight = 12 + 90;
    // Indicator and fixed column unchanged; the scrolling columns moved 40 pixels left.
    EXPECT_EQ(after.copy(o.x(), o.y(), fixedRight, 100),
              before.copy(o.x(), o.y(), fixedRight, 100));
    EXPECT_EQ(after.copy(o.x() + fixedRight, o.y(), 100, 100),
              before.copy(o.x() + fixedRight + 40, o.y(), 100, 100));
    for (int row : s.paintedRows)
        EXPECT_LT(row, s.g.GetVisibleCount(false) + 2);
}

TEST(GridScroll, AWiderColumnMovesWhatIsRightOfItAndPaintsOnlyTheGap) {
    TTextGrid g;
    g.resize(402, 152);
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"})
        g.AddColumn(name, 60);
    g.SetOptions(TGridOption::goHeader | TGridOption::goGrid | TGridOption::goIndicator);
    g.AddNumberedRows(4);
    std::set<int> paintedColumns;
    std::vector<int> resized;
    g.OnCellColoring = [&](QObject*, int c, int, TColor&, TColor&, TCellState) {
        paintedColumns.insert(c);
    };
    g.OnColumnResize = [&](QObject*, int c) { resized.push_back(c); };
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    settle();
    const QImage before = screenPicture(g);
    paintedColumns.clear();

    // B from 72..132 to 72..142: C, D and E move 10 pixels right.
    (*g.Columns())[1]->SetWidth(70);
    settle();
    const QImage after = screenPicture(g);
    after.save(pictureFolder() + "/column-wider.png");
    EXPECT_EQ(resized, std::vector<int>{1});
    const QPoint o = g.clientOrigin();
    const int height = g.ClientHeight();
    EXPECT_EQ(after.copy(o.x() + 192 + 10, o.y(), 110, height),
              before.copy(o.x() + 192, o.y(), 110, height))
        << "D and E moved, header included";
    EXPECT_EQ(after.copy(o.x(), o.y(), 72, height), before.copy(o.x(), o.y(), 72, height))
        << "left of B nothing changed";
    EXPECT_FALSE(paintedColumns.count(3)) << "moved, not painted";
    EXPECT_FALSE(paintedColumns.count(4));
    EXPECT_TRUE(paintedColumns.count(1));
}

} // namespace grid_scroll_test
