// The mouse on the interactive grid (test grid): hit testing of areas, columns and their resize
// grips, rows and their grips, the places of row and column drags, and the wheel.
#include "grid/engine/tests/mouse_support.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace grid_mouse_test {

using namespace grid;
using namespace engine_testing;
using classlib::TPoint;
using classlib::TRect;

namespace {

// A grid whose client area is exactly w x h (no bars shown).
void clientSize(TTextGrid& g, int w, int h) {
    g.resize(w + 2, h + 2); // the one-pixel frame
}

// A wheel turn of one notch over the grid's client area; down when steps < 0.
void wheel(TTextGrid& g, int steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The point is in widget coordinates and past the one-pixel frame, so it lies in the client
    // area. One notch is an angle delta of 120. The pixel delta stays null, so the turn is carried
    // by the angle alone.
    const QPointF local(20, 30);
    QWheelEvent e(local, g.mapToGlobal(local), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so a test can read the scroll bar position straight
    // after the turn.
    QApplication::sendEvent(&g, &e);
}

// Turns a lookup that found no column into -1, so that hits and misses can stand in one table of
// numbers and a failure prints an index instead of a pointer.
int indexOf(TVlCustomColumn* column) {
    return column ? column->GetIndex() : -1;
}

} // namespace

TEST(GridMouse, AreasLoseOnePixelOnTheirRightAndBottomSides) {
    TTextGrid g;
    clientSize(g, 300, 200);
    g.AddColumn(u"A", 100);
    g.AddColumn(u"B", 150);
    g.SetOptions(TGridOption::goHeader | TGridOption::goInput | TGridOption::goFooter |
                 TGridOption::goIndicator | TGridOption::goGrid);
    // Header (12, 0, 262, 18), input (12, 18, 262, 41), body (12, 41, 262, 177), footer
    // (12, 177, 262, 200), indicator (0, 0, 12, 200).
    ASSERT_EQ(g.GetBodyRect(), TRect(12, 41, 262, 177));
    struct Case {
        TPoint p;
        TGridArea area;
    };
    // The probes sit on both sides of each lost pixel. The header ends at x 262 and y 18, so x 260
    // and y 16 still hit while x 261 and y 17 give gaNone. The same holds for the footer's bottom
    // (199 of 200) and the indicator's right side (11 of 12). The last probe lies right of the
    // columns, which end at 262.
    const Case cases[] = {
        {{12, 0}, TGridArea::gaHeader},    {{260, 16}, TGridArea::gaHeader},
        {{261, 5}, TGridArea::gaNone},     {{100, 17}, TGridArea::gaNone},
        {{100, 20}, TGridArea::gaInput},   {{100, 50}, TGridArea::gaBody},
        {{100, 180}, TGridArea::gaFooter}, {{100, 199}, TGridArea::gaNone},
        {{5, 5}, TGridArea::gaIndicator},  {{11, 100}, TGridArea::gaNone},
        {{280, 100}, TGridArea::gaNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.GetGridArea(c.p), c.area) << c.p.X << ", " << c.p.Y;

    // The options are replaced as a whole, so the header, input row and footer go together, and y
    // 5, which was header before, now falls in the body.
    g.SetOptions(TGridOption::goIndicator);
    EXPECT_EQ(g.GetGridArea(TPoint(100, 5)), TGridArea::gaBody) << "no header without goHeader";

    g.SetOptions(TGridOption::goHeader | TGridOption::goFooter);
    // goFooter stays set here, yet the bottom pixel row counts as body in this style. So does x
    // 299, which lies right of the columns (250 wide together) and on the last pixel of the
    // client.
    g.SetGridStyle(TGridStyle::gsSlides);
    EXPECT_EQ(g.GetGridArea(TPoint(100, 5)), TGridArea::gaHeader);
    EXPECT_EQ(g.GetGridArea(TPoint(100, 199)), TGridArea::gaBody) << "slides: all else is body";
    EXPECT_EQ(g.GetGridArea(TPoint(299, 150)), TGridArea::gaBody);
}

// A pixel on the edge between two columns belongs to the left one: A ends and B starts at 112, and
// x 112 gives A while 113 gives B. The first column also owns its own left edge, x 12.
TEST(GridMouse, ColumnsAndGripsOwnTheirBoundaryPixels) {
    TTextGrid g;
    clientSize(g, 300, 200);
    g.AddColumn(u"A", 100);
    g.AddColumn(u"B", 150);
    g.AddColumn(u"C", 100);
    g.SetOptions(TGridOption::goHeader | TGridOption::goIndicator);
    // A spans 12..112, B 112..262, C 262..362.
    const std::pair<int, int> columns[] = {{11, -1}, {12, 0},  {112, 0}, {113, 1},
                                           {262, 1}, {263, 2}, {299, 2}};
    for (auto [x, index] : columns)
        EXPECT_EQ(indexOf(g.GetColumnAtPos(TPoint(x, 5))), index) << "x " << x;
    // A grip reaches from three pixels left of the column's right edge to two pixels right of it:
    // 109 to 114 for A's edge at 112, 259 to 264 for B's at 262. It belongs to the column on the
    // left of the edge.
    const std::pair<int, int> grips[] = {{108, -1}, {109, 0}, {112, 0}, {114, 0},
                                         {115, -1}, {259, 1}, {264, 1}, {265, -1}};
    // The y of 150 lies far below the header, and the grips are still found, so this lookup goes
    // by x alone here.
    for (auto [x, index] : grips)
        EXPECT_EQ(indexOf(g.GetColumnSizeGripAtPos(x, 150)), index) << "x " << x;

    (*g.Columns())[0]->SetOptions((*g.Columns())[0]->Options() | TColumnOption::coFixedSize);
    EXPECT_EQ(g.GetColumnSizeGripAtPos(112, 5), nullptr) << "a fixed-size column has no grip";
    (*g.Columns())[1]->SetVisible(false);
    // With B hidden, C moves up to A's right edge and spans 112..212, so x 150, which lay in B
    // before, is now in C.
    EXPECT_EQ(indexOf(g.GetColumnAtPos(TPoint(150, 5))), 2) << "hidden columns are passed";
}

// Scrolling columns slide under the fixed ones. Where both cover a point the fixed column must
// win, and an edge that is covered must not offer a grip the user cannot see.
TEST(GridMouse, ScrolledColumnsUnderTheFixedOnesAreNeitherHitNorGripped) {
    TTextGrid g;
    clientSize(g, 300, 200);
    g.AddColumn(u"A", 100);
    g.AddColumn(u"B", 50);
    g.AddColumn(u"C", 300);
    g.SetOptions(TGridOption::goHeader | TGridOption::goIndicator);
    g.SetFixedCols(1);
    (*g.Columns())[0]->SetOptions((*g.Columns())[0]->Options() | TColumnOption::coFixedSize);
    g.HorzScrollBar()->SetPosition(52);
    // Guards the numbers below: they hold only if the bar took the whole 52 and did not stop at a
    // smaller maximum.
    ASSERT_EQ(g.HorzScrollPosition(), 52);
    // B now spans 60..110, under A (12..112); C starts at 110.
    EXPECT_EQ(indexOf(g.GetColumnAtPos(TPoint(80, 5))), 0);
    // B's right edge is at 110, covered by A. A's own grip would reach over this x as well (its
    // edge is at 112), which is why A was made fixed-size first: a hit here could then only come
    // from B.
    EXPECT_EQ(indexOf(g.GetColumnSizeGripAtPos(110, 5)), -1);
    // C starts at 110 but can be hit only past A's edge: 113 is the first pixel that is not A's.
    EXPECT_EQ(indexOf(g.GetColumnAtPos(TPoint(113, 5))), 2);
    // The right half of the last fixed column gives the first scrolling place; a place taken
    // from a column whose left edge is under the fixed columns moves nothing.
    TVlCustomColumn* a = (*g.Columns())[0];
    EXPECT_EQ(g.GetNearestPosition((*g.Columns())[2], TPoint(111, 5)), 1);
    // x 200 falls on C, whose left edge at 110 is under A, so the answer is A's present position
    // 0.
    EXPECT_EQ(g.GetNearestPosition(a, TPoint(200, 5)), 0);
}

TEST(GridMouse, RowsAndRowGripsInTheBody) {
    TTextGrid g;
    clientSize(g, 200, 100);
    g.AddColumn(u"A", 60);
    g.SetOptions(TGridOption::goHeader | TGridOption::goIndicator);
    g.AddNumberedRows(3);
    // Body from y 18, rows 16 high without grid lines: row 0 ends at 34, row 1 at 50.
    const std::pair<int, int> rows[] = {{17, -1}, {18, 0}, {34, 0}, {35, 1}, {66, 2}, {67, -1}};
    // As with columns, the shared edge goes to the earlier one: y 34 is still row 0 and 35 is row
    // 1. Below the last row's edge at 66 there is no row, although the body goes on to 100.
    for (auto [y, row] : rows)
        EXPECT_EQ(g.GetRowAtPos(50, y), row) << "y " << y;
    EXPECT_EQ(g.GetRowAtPos(5, 20), 0) << "the indicator counts as the row";
    const std::pair<int, int> grips[] = {{31, -1}, {32, 0}, {34, 0}, {35, -1},
                                         {47, -1}, {48, 1}, {50, 1}};
    // A row grip covers the bottom edge and the two pixels above it, and nothing below: 32 to 34
    // for the edge at 34. That differs from the column grips, which reach over both sides of their
    // edge.
    for (auto [y, row] : grips)
        EXPECT_EQ(g.GetRowSizeGripAtPos(5, y), row) << "y " << y;
    EXPECT_EQ(g.GetRowSizeGripAtPos(13, 34), -1) << "only over the indicator";
    // The three rows end before the body does, so the limit is the last row's bottom, 18 + 3 * 16
    // = 66.
    EXPECT_EQ(g.GetBodyDownLimit(), 66);
    // The cell comes back as column in X and row in Y. The second probe misses both, being right
    // of the only column and up in the header, and each part is then -1.
    EXPECT_EQ(g.GetCellAtPos(TPoint(30, 40)), TPoint(0, 1));
    EXPECT_EQ(g.GetCellAtPos(TPoint(150, 5)), TPoint(-1, -1));

    // Row 2 moves up into the place of row 1, 34..50, so both its first pixel below the shared
    // edge and its grip at 50 are found there.
    g.SetRowVisible(1, false);
    EXPECT_EQ(g.GetRowAtPos(50, 35), 2) << "hidden rows take no room";
    EXPECT_EQ(g.GetRowSizeGripAtPos(5, 50), 2);
}

TEST(GridMouse, NearestRowOfARowDrag) {
    TTextGrid g;
    clientSize(g, 200, 100);
    g.AddColumn(u"A", 60);
    g.SetOptions(TGridOption::goHeader);
    g.AddNumberedRows(3);
    // Rows at 18..34, 34..50, 50..66: the upper half of a row gives it, the lower the next.
    const std::pair<int, int> cases[] = {{10, -1}, {19, 0}, {26, 0}, {27, 1},
                                         {34, 1},  {60, 3}, {70, -1}};
    // The middle itself still counts as the upper half: row 0 has its middle at 26, which gives 0,
    // while 27 gives 1. In the lower half of the last row the answer is 3, the row count, meaning
    // the place after all rows. The header (10) and the empty part below the rows (70) give -1.
    for (auto [y, row] : cases)
        EXPECT_EQ(g.GetNearestRow(50, y), row) << "y " << y;

    g.AddNumberedRows(10);
    g.VertScrollBar()->SetPosition(2);
    ASSERT_EQ(g.TopRow(), 2);
    EXPECT_EQ(g.GetNearestRow(50, 20), 2) << "counted from the top row";
    EXPECT_EQ(g.GetRowAtPos(50, 20), 2);
    // The body is 100 - 18 = 82 pixels high, five whole rows and two pixels of a sixth, so the
    // limit, 114, lies below the client's bottom edge.
    EXPECT_EQ(g.GetBodyDownLimit(), 18 + 6 * 16) << "the row cut by the bottom counts";
}

TEST(GridMouse, NearestPositionOfAColumnDrag) {
    TTextGrid g;
    clientSize(g, 400, 100);
    TVlCustomColumn* a = g.AddColumn(u"A", 100);
    g.AddColumn(u"B", 150);
    TVlCustomColumn* c = g.AddColumn(u"C", 100);
    g.SetOptions(TGridOption::goHeader);
    // A 0..100, B 100..250 (half at 175), C 250..350 (half at 300).
    struct Case {
        TVlCustomColumn* dragged;
        int x;
        int position;
    };
    // The position is the one the column would have after the move, with the dragged column itself
    // taken out of the count. Dragging A to 200, in B's right half, gives 1 and not 2. A point
    // exactly on the middle counts as the left half (A to 300 gives 1, C to 50 gives 0), and a
    // point past the last column (390) gives the column's present position.
    const Case cases[] = {
        {a, 50, 0}, {a, 120, 0}, {a, 200, 1}, {a, 300, 1}, {a, 320, 2}, {a, 390, 0},
        {c, 50, 0}, {c, 80, 1},  {c, 120, 1}, {c, 200, 2}, {c, 300, 2},
    };
    for (const Case& k : cases)
        EXPECT_EQ(g.GetNearestPosition(k.dragged, TPoint(k.x, 5)), k.position)
            << "column " << k.dragged->GetIndex() << " x " << k.x;
    // The drop strip is the header over the columns only: it ends with C at 350, not at the
    // client's 400.
    EXPECT_EQ(g.GetColumnDropRect(), TRect(0, 0, 350, 18));
}

TEST(GridMouse, WheelStepsRowsAndCtrlPages) {
    TTextGrid g;
    clientSize(g, 200, 100);
    g.AddColumn(u"A", 60);
    g.SetOptions(TGridOption::goHeader);
    g.AddNumberedRows(30);
    TVlScrollBar& vert = *g.VertScrollBar();
    ASSERT_GT(vert.Max(), 0);
    wheel(g, -1);
    EXPECT_EQ(vert.Position(), 1);
    // Ctrl makes the same notch move by LargeChange. The plain turn up that follows takes back the
    // single first step, which leaves exactly LargeChange.
    wheel(g, -1, Qt::ControlModifier);
    EXPECT_EQ(vert.Position(), 1 + vert.LargeChange());
    wheel(g, 1);
    EXPECT_EQ(vert.Position(), vert.LargeChange());
    vert.SetPosition(vert.Max());
    const int last = vert.Position();
    wheel(g, -1);
    EXPECT_EQ(vert.Position(), last) << "nothing past the end";

    // The turn goes up on purpose: at the end of the range a turn down would leave the position
    // alone even with the wheel enabled.
    g.SetMouseWheelEnabled(false);
    wheel(g, 1);
    EXPECT_EQ(vert.Position(), last) << "a wheel the grid does not take scrolls nothing";
}

TEST(GridMouse, WheelScrollsColumnsWhenNoRowsScroll) {
    TTextGrid g;
    clientSize(g, 200, 100);
    g.AddColumn(u"A", 150);
    g.AddColumn(u"B", 150);
    g.SetOptions(TGridOption::goHeader);
    g.AddNumberedRows(2);
    TVlScrollBar& horz = *g.HorzScrollBar();
    ASSERT_GT(horz.Max(), 0);
    // The fallback needs this: two rows of 16 fit the body, so there is no vertical bar to take
    // the wheel, while the columns are 300 wide in a client of 200.
    ASSERT_FALSE(g.VertScrollBar()->Visible());
    wheel(g, -1);
    EXPECT_EQ(horz.Position(), horz.SmallChange());
    wheel(g, 1);
    EXPECT_EQ(horz.Position(), 0);
}

} // namespace grid_mouse_test

namespace grid_mouse_test {

namespace {

// A shown grid with four editable columns of 70 and ten rows of "c:r"; the click events are
// logged.
struct Gestures {
    // The log is declared before the grid, so it is destroyed after it and the handlers below can
    // write to it for as long as the grid exists. The handlers also hold this, so the struct must
    // stay where it was made.
    std::vector<std::string> log;
    TTextGrid g;

    Gestures() {
        g.resize(330, 240);
        for (const char16_t* caption : {u"A", u"B", u"C", u"D"}) {
            TTextColumn* c = g.AddColumn(caption, 70);
            c->SetOptions(c->Options() | TColumnOption::coEditing);
        }
        g.AddNumberedRows(10);
        g.OnCellClick = [this](QObject*, int c, int r) { note("click", c, r); };
        g.OnCellDblClick = [this](QObject*, int c, int r) { note("dblclick", c, r); };
        g.OnHeaderClick = [this](QObject*, int c) { note("header", c, -1); };
        g.OnHeaderDblClick = [this](QObject*, int c) { note("header dblclick", c, -1); };
        g.OnFooterClick = [this](QObject*, int c) { note("footer", c, -1); };
        focusGrid(g);
    }
    // A negative row is left out of the entry: ("click", 1, 2) is logged as "click 1:2" and
    // ("header", 0, -1) as "header 0".
    void note(const std::string& what, int c, int r) {
        log.push_back(what + " " + std::to_string(c) + (r >= 0 ? ":" + std::to_string(r) : ""));
    }
    TPoint cell(int c, int r) { return centre(g.GetCellRect(c, r)); }
    // Only the left and right sides of the cell in row 0 are used, as the column's place on
    // screen; the height comes from the header itself. The argument is the column's index, not its
    // display position.
    TPoint header(int c) {
        const TRect r = g.GetCellRect(c, 0);
        return TPoint((r.Left + r.Right) / 2, g.HeaderSize() / 2);
    }
    bool editing() const { return g.GridState().testFlag(TGridStateFlag::gtEdit); }
};

using Log = std::vector<std::string>;

} // namespace

// With goSecondClickEdit a click edits only when its cell is already selected. Both clicks still
// raise OnCellClick, so the log cannot tell them apart and the grid's state is checked as well.
TEST(GridMouse, AClickSelectsAndEditsOrTheSecondClickEdits) {
    Gestures f;
    f.g.SetOptions(f.g.Options() | TGridOption::goSecondClickEdit);
    click(f.g, f.cell(1, 2));
    EXPECT_EQ(f.g.GetSelectedCell(), TPoint(1, 2));
    EXPECT_FALSE(f.editing()) << "the first click only selects";
    click(f.g, f.cell(1, 2));
    EXPECT_TRUE(f.editing());
    EXPECT_EQ(f.g.EditingCell(), TPoint(1, 2));
    EXPECT_EQ(f.log, (Log{"click 1:2", "click 1:2"}));

    click(f.g, f.cell(2, 3));
    EXPECT_FALSE(f.editing()) << "a press elsewhere ends the edit and selects";
    EXPECT_EQ(f.g.GetSelectedCell(), TPoint(2, 3));

    // The next click goes to a cell that is not selected yet, so an edit that starts there can
    // only come from a first click.
    f.g.SetOptions(f.g.Options() & ~TGridOptions(TGridOption::goSecondClickEdit));
    click(f.g, f.cell(3, 4));
    EXPECT_TRUE(f.editing()) << "without the option the first click edits";
    EXPECT_EQ(f.g.EditingCell(), TPoint(3, 4));

    // A release over another cell is no click.
    f.log.clear();
    // The press and the release lie in neighbouring rows of one column, the smallest slip that
    // must no longer count as a click.
    press(f.g, f.cell(0, 5));
    release(f.g, f.cell(0, 6));
    EXPECT_TRUE(f.log.empty());
}

// A right click selects the cell under it and opens the grid's popup menu there, unless the
// program's OnContextPopup takes it; the menu key opens it at the grid's corner.
TEST(GridMouse, RightClickOpensThePopupMenuUnlessTheProgramTakesIt) {
    Gestures f;
    QMenu menu;
    menu.addAction("Copy");
    f.g.SetPopupMenu(&menu);
    std::vector<TPoint> asked;
    bool take = false;
    // take is captured by reference, so the test can switch the handler's answer between requests
    // without setting it again.
    f.g.OnContextPopup = [&](QObject* sender, const TPoint& at, bool& handled) {
        EXPECT_EQ(sender, &f.g);
        asked.push_back(at);
        handled = take;
    };
    // Sends a context menu request for a client point, shifted by the client origin because Qt
    // events count from the widget's corner, frame included. The result tells whether the grid
    // accepted the event; one left unaccepted passes on to the parent widget.
    const auto context = [&](QContextMenuEvent::Reason reason, TPoint client) {
        const QPoint local(client.X + f.g.clientOrigin().x(), client.Y + f.g.clientOrigin().y());
        QContextMenuEvent e(reason, local, f.g.mapToGlobal(local));
        QApplication::sendEvent(&f.g, &e);
        return e.isAccepted();
    };
    const TPoint at = f.cell(2, 3);
    // Qt does not make a context menu event out of a mouse press sent by hand, so the request is
    // sent separately between press and release.
    press(f.g, at, Qt::RightButton);
    EXPECT_TRUE(context(QContextMenuEvent::Mouse, at));
    release(f.g, at, Qt::RightButton);
    EXPECT_EQ(f.g.GetSelectedCell(), TPoint(2, 3));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], at) << "client coordinates";
    EXPECT_TRUE(menu.isVisible());
    const TPoint screen = f.g.ClientToScreen(at);
    EXPECT_EQ(menu.pos(), QPoint(screen.X, screen.Y));
    menu.hide();

    EXPECT_TRUE(context(QContextMenuEvent::Keyboard, TPoint(0, 0)));
    EXPECT_EQ(asked.back(), TPoint(-1, -1)) << "no pointer position for the key";
    EXPECT_EQ(menu.pos(), f.g.mapToGlobal(f.g.clientOrigin()));
    menu.hide();

    // The request still counts as accepted, so it does not go on to the parent, but the grid
    // leaves its own menu closed.
    take = true;
    EXPECT_TRUE(context(QContextMenuEvent::Mouse, at));
    EXPECT_FALSE(menu.isVisible()) << "handled by the program";

    // Without a menu, a request nobody handled goes on to the parent; a menu that goes is
    // forgotten.
    take = false;
    // Once the menu is deleted the grid must give back null and not the old pointer. The request
    // after it finds neither a menu nor a handler that takes it, so it stays unaccepted.
    auto* gone = new QMenu;
    f.g.SetPopupMenu(gone);
    delete gone;
    EXPECT_EQ(f.g.PopupMenu(), nullptr);
    EXPECT_FALSE(context(QContextMenuEvent::Mouse, at));
}

TEST(GridMouse, DoubleClicksOnCellsHeadersAndGrips) {
    Gestures f;
    doubleClick(f.g, f.cell(1, 2));
    // Unlike the cell, the header logs nothing for the last release: one click and one double
    // click.
    doubleClick(f.g, f.header(2));
    // The release after a double click is a click again, as the window system reports it.
    EXPECT_EQ(f.log,
              (Log{"click 1:2", "dblclick 1:2", "click 1:2", "header 2", "header dblclick 2"}));

    // A double click on the grip of a fit-to-largest column fits it to its cells.
    auto* b = static_cast<TTextColumn*>((*f.g.Columns())[1]);
    b->style = b->style | TColumnStyleFlag::csFitToLargest;
    const TRect r = f.g.GetCellRect(1, 0);
    const TPoint grip(r.Right, 5);
    // The pointer has to rest on the grip first, so that the grid knows it as the grip column
    // before the double click comes. The point is B's right edge, at a height within the header.
    hover(f.g, grip);
    ASSERT_EQ(f.g.GripColumn(), b);
    doubleClick(f.g, grip);
    EXPECT_LT(b->Width(), 70) << "short texts: narrower";
    // After the fit the grid no longer holds a grip column, since the edge it stood for has moved.
    EXPECT_EQ(f.g.GripColumn(), nullptr);
}

TEST(GridMouse, HeaderClicksSortAndReverseOnlyOnTheSameHeader) {
    Gestures f;
    TVlCustomColumn* a = (*f.g.Columns())[0];
    click(f.g, f.header(0));
    EXPECT_TRUE(a->Sorted());
    EXPECT_EQ(a->SortKind(), TSortKind::skAscending);
    click(f.g, f.header(0));
    EXPECT_EQ(a->SortKind(), TSortKind::skDescending);

    // The press alone notes the column; the release decides on the sort by comparing the header
    // under it with the one noted, and forgets the noted one either way.
    press(f.g, f.header(0));
    EXPECT_EQ(f.g.PressedHeaderColumn(), a);
    release(f.g, f.header(1));
    EXPECT_EQ(a->SortKind(), TSortKind::skDescending) << "released elsewhere: no sort";
    EXPECT_EQ(f.g.PressedHeaderColumn(), nullptr);
    // The third entry comes from the press on A released over B: the header event is raised for
    // the pressed column there too, and only the sort is left out.
    EXPECT_EQ(f.log, (Log{"header 0", "header 0", "header 0"}));

    f.log.clear();
    a->SetOptions(a->Options() & ~TColumnOptions(TColumnOption::coCanClick));
    click(f.g, f.header(0));
    EXPECT_TRUE(f.log.empty()) << "a header that cannot be clicked raises nothing";
}

TEST(GridMouse, DraggingAGripResizesTheColumnToAtLeastItsMinimum) {
    Gestures f;
    TVlCustomColumn* b = (*f.g.Columns())[1];
    const int right = f.g.GetCellRect(1, 0).Right;
    // The press is one pixel left of the edge, still on the grip. The new width follows the
    // pointer's place, not the distance dragged: the pointer travels 26 pixels but ends 25 past
    // the old edge, so 70 becomes 95.
    press(f.g, TPoint(right - 1, 5));
    EXPECT_TRUE(f.g.GridState().testFlag(TGridStateFlag::gtColumnResizing));
    drag(f.g, TPoint(right + 25, 5));
    EXPECT_EQ(b->Width(), 70) << "the width changes at the release";
    release(f.g, TPoint(right + 25, 5));
    EXPECT_EQ(b->Width(), 95);
    EXPECT_FALSE(f.g.GridState().testFlag(TGridStateFlag::gtColumnResizing));

    const int newRight = f.g.GetCellRect(1, 0).Right;
    // The pointer ends left of the column's own left edge, which would make the width negative;
    // the column stops at its MinWidth instead.
    press(f.g, TPoint(newRight, 5));
    drag(f.g, TPoint(0, 5));
    release(f.g, TPoint(0, 5));
    EXPECT_EQ(b->Width(), b->MinWidth());
    EXPECT_TRUE(f.log.empty()) << "a resize is no header click";
}

TEST(GridMouse, DraggingARowGripResizesTheRowNoLowerThanTopPlusEight) {
    Gestures f;
    f.g.SetOptions(f.g.Options() | TGridOption::goIndicator | TGridOption::goRowResizing);
    const int selected = f.g.SelectedRow();
    const TRect row = f.g.GetRowRect(1);
    // Walks up from the row's bottom until the lookup answers row 1, so the test does not depend
    // on how the grip lies around the edge or a grid line. It relies on goIndicator, as row grips
    // exist only over the indicator.
    int edge = row.Bottom;
    while (f.g.GetRowSizeGripAtPos(5, edge) != 1)
        --edge;
    press(f.g, TPoint(5, edge));
    EXPECT_EQ(f.g.ResizedRow(), 1);
    // Let go two pixels below the row's top, the height would be about 2; it is held at 8.
    drag(f.g, TPoint(5, row.Top + 2));
    release(f.g, TPoint(5, row.Top + 2));
    EXPECT_EQ(f.g.RowHeight(1), 8);
    EXPECT_EQ(f.g.ResizedRow(), -1);
    EXPECT_EQ(f.g.SelectedRow(), selected) << "a grip press selects nothing";

    // A press on the indicator away from a grip selects the row.
    click(f.g, TPoint(5, centre(f.g.GetRowRect(4)).Y));
    EXPECT_EQ(f.g.SelectedRow(), 4);
}

TEST(GridMouse, DraggingARowMovesItUnlessRefused) {
    Gestures f;
    f.g.SetOptions(f.g.Options() | TGridOption::goRowMoving);
    bool accept = true;
    // The handler's last argument carries the answer back to the grid. It is read from accept on
    // each move, so the second drag below can be refused.
    f.g.OnRowMove = [&](QObject*, int, int, bool& a) { a = accept; };
    const TPoint from = f.cell(0, 1);
    press(f.g, from);
    drag(f.g, TPoint(from.X, from.Y + 5));
    EXPECT_FALSE(f.g.GridState().testFlag(TGridStateFlag::gtRowMoving)) << "5 px: not yet";
    const TRect target = f.g.GetRowRect(5);
    // Three pixels into row 5 is its upper half, so the drop place is before row 5. Row 1 is taken
    // out above it and the rest move up, so it lands at 4.
    const TPoint to(from.X, target.Top + 3);
    drag(f.g, to);
    EXPECT_TRUE(f.g.GridState().testFlag(TGridStateFlag::gtRowMoving));
    EXPECT_EQ(f.g.DropRow(), 5);
    release(f.g, to);
    EXPECT_FALSE(f.g.GridState().testFlag(TGridStateFlag::gtRowMoving));
    EXPECT_EQ(f.g.Cells(0, 4), u"0:1") << "before row 5, which moved up";
    EXPECT_EQ(f.g.SelectedRow(), 4);

    accept = false;
    // The same gesture again with the handler refusing: row 0 is let go over row 3 and must still
    // be the first row.
    press(f.g, f.cell(0, 0));
    drag(f.g, TPoint(from.X, f.g.GetRowRect(3).Top + 3));
    release(f.g, TPoint(from.X, f.g.GetRowRect(3).Top + 3));
    EXPECT_EQ(f.g.Cells(0, 0), u"0:0") << "refused";
}

// A row drag is called off by Escape, or by letting the row go outside the window: nothing moves,
// and the Escape does nothing more.
TEST(GridMouse, ARowDragIsCalledOffByEscapeOrOutsideTheWindow) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "outside the window");
        Gestures f;
        f.g.SetOptions(f.g.Options() | TGridOption::goRowMoving);
        int moves = 0;
        f.g.OnAfterRowMove = [&](QObject*, int, int) { ++moves; };
        int escapes = 0;
        // The program's key handler counts the Escapes that reach it. None may, because the key
        // was used up by ending the drag.
        f.g.OnKeyDown = [&](QObject*, uint16_t& key, classlib::TShiftState) {
            escapes += key == classlib::VK_ESCAPE;
        };
        const TPoint from = f.cell(0, 1);
        press(f.g, from);
        const TPoint over(from.X, f.g.GetRowRect(5).Top + 3);
        drag(f.g, over);
        ASSERT_TRUE(f.g.GridState().testFlag(TGridStateFlag::gtRowMoving));
        TPoint to = over;
        if (escape) {
            QTest::keyClick(&f.g, Qt::Key_Escape);
            EXPECT_FALSE(f.g.GridState().testFlag(TGridStateFlag::gtRowMoving));
            EXPECT_EQ(escapes, 0);
        } else {
            // The pointer goes well below the grid's bottom edge, and the release follows there:
            // the place of the release, not a key, calls the drag off.
            to = TPoint(from.X, f.g.height() + 40);
            drag(f.g, to);
        }
        release(f.g, to);
        EXPECT_EQ(moves, 0);
        // Both the row that was dragged and the row at the drop place are checked, so a move in
        // either direction would be seen.
        EXPECT_EQ(f.g.Cells(0, 1), u"0:1");
        EXPECT_EQ(f.g.Cells(0, 5), u"0:5");
        EXPECT_EQ(classlib::Screen().Cursor(), classlib::crDefault);
    }
}

// A row dragged as a hand drags it, a few pixels a move: inside the view the rows stay put and
// it lands where it is let go; held on the last row in view the rows scroll on, one a move, and
// it lands under the pointer, below the rows that showed at first.
TEST(GridMouse, ADraggedRowScrollsOnlyAtTheEdgeAndLandsUnderThePointer) {
    Gestures f;
    f.g.AddNumberedRows(30);
    f.g.SetOptions(f.g.Options() | TGridOption::goRowMoving);
    std::vector<std::pair<int, int>> moves;
    f.g.OnAfterRowMove = [&](QObject*, int from, int to) { moves.emplace_back(from, to); };
    const int x = f.cell(0, 0).X;
    // Presses at the first height and moves down three pixels at a time, ending exactly on the
    // second. It does not release, so that the top row and the drop place can be checked while the
    // drag is still on.
    auto dragThrough = [&](int fromY, int toY) {
        press(f.g, TPoint(x, fromY));
        for (int y = fromY + 3; y < toY; y += 3)
            drag(f.g, TPoint(x, y));
        drag(f.g, TPoint(x, toY));
    };
    const TRect row3 = f.g.GetRowRect(3);
    // Three pixels above row 3's bottom is its lower half, so the drop place is 4. With row 0
    // taken out from above, the row lands at 3.
    dragThrough(f.cell(0, 0).Y, row3.Bottom - 3);
    EXPECT_EQ(f.g.TopRow(), 0) << "the rows scrolled while the pointer stayed in the view";
    release(f.g, TPoint(x, row3.Bottom - 3));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(0, 3));

    // Counts the rows wholly in view. The top row is still 0 here, so whole - 1 is the index of
    // the last of them.
    const int whole = f.g.GetVisibleCount(false);
    const TRect last = f.g.GetRowRect(whole - 1);
    const int lower = last.Bottom - 3;
    dragThrough(f.cell(0, 2).Y, lower);
    // The pointer swings by one pixel, so each event is a real move while it stays in the lower
    // half of the last whole row.
    for (int i = 0; i < 4; ++i)
        drag(f.g, TPoint(x, lower - i % 2));
    const int top = f.g.TopRow();
    EXPECT_GE(top, 4) << "one row on at each move on the last row in view";
    // The last whole row is now top + whole - 1, and its lower half gives the place after it. Row
    // 2 comes from above that place, so it lands one lower in number: with top 4 and 10 whole
    // rows, the marker is at 14 and the row ends at 13.
    EXPECT_EQ(f.g.DropRow(), top + whole) << "the marker under the pointer";
    release(f.g, TPoint(x, lower));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1], std::make_pair(2, top + whole - 1));
}

TEST(GridMouse, AtDesignTimeClicksRaiseNoEvents) {
    Gestures f;
    f.g.SetDesigning(true);
    click(f.g, f.header(1));
    click(f.g, f.cell(1, 2));
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.g.GetSelectedCell(), TPoint(1, 2)) << "a press still selects";
    // The columns are editable and goSecondClickEdit was not switched on, so outside design time
    // this one click would have started an edit.
    EXPECT_FALSE(f.editing());
    EXPECT_TRUE(f.g.DesignHitTest(f.header(1))) << "the designer leaves the header to the grid";
    EXPECT_FALSE(f.g.DesignHitTest(f.cell(1, 2)));
}

TEST(GridMouse, AHandlerThatThrowsReachesTheApplicationAndTheGestureStillEnds) {
    Gestures f;
    // Gathers the messages of exceptions that leave the handlers, which lets the test go on past
    // each throw and check what state the grid was left in.
    CaughtErrors errors;
    f.g.OnHeaderClick = [](QObject*, int) { throw std::runtime_error("header handler"); };
    click(f.g, f.header(1));
    EXPECT_EQ(errors.messages, std::vector<std::string>{"header handler"});
    EXPECT_EQ(f.g.PressedHeaderColumn(), nullptr);
    EXPECT_FALSE(f.g.GridState().testFlag(TGridStateFlag::gtColumnHeaderDown));

    f.g.SetOptions(f.g.Options() | TGridOption::goRowMoving);
    // This handler runs at the release, when the move is about to happen. The throw must not skip
    // the end of the drag: the state flag and the cursor go back, and the row stays where it was.
    f.g.OnRowMove = [](QObject*, int, int, bool&) { throw std::runtime_error("row handler"); };
    const TPoint from = f.cell(0, 1);
    const TPoint to(from.X, f.g.GetRowRect(5).Top + 3);
    press(f.g, from);
    drag(f.g, to);
    ASSERT_TRUE(f.g.GridState().testFlag(TGridStateFlag::gtRowMoving));
    release(f.g, to);
    EXPECT_EQ(errors.messages.size(), 2u);
    EXPECT_FALSE(f.g.GridState().testFlag(TGridStateFlag::gtRowMoving));
    EXPECT_EQ(classlib::Screen().Cursor(), classlib::crDefault);
    EXPECT_EQ(f.g.Cells(0, 1), u"0:1");
}

TEST(GridMouse, ADeletedColumnLeavesNoGestureOrHoverBehind) {
    Gestures f;
    f.g.SetHeaderStyle(THeaderStyle::hsLightGradient); // repaints the hovered header
    hover(f.g, f.header(1));
    ASSERT_EQ(f.g.HoverColumn(), (*f.g.Columns())[1]);
    // The grid holds the hovered column by pointer, so deleting the column has to clear it, or the
    // next hover would compare with a column that no longer exists.
    f.g.Columns()->Delete(1);
    EXPECT_EQ(f.g.HoverColumn(), nullptr);
    hover(f.g, f.header(0));
    EXPECT_EQ(f.g.HoverColumn(), (*f.g.Columns())[0]);

    press(f.g, f.header(1));
    ASSERT_NE(f.g.PressedHeaderColumn(), nullptr);
    // The column now at index 1 is the former C, and it goes while its header is held down. The
    // release then falls on the former D, which has moved to index 1, and must not pass for a
    // click on either.
    f.g.Columns()->Delete(1);
    EXPECT_EQ(f.g.PressedHeaderColumn(), nullptr);
    EXPECT_FALSE(f.g.GridState().testFlag(TGridStateFlag::gtColumnHeaderDown));
    release(f.g, f.header(1));
    EXPECT_TRUE(f.log.empty()) << "no click for a column that is gone";
}

} // namespace grid_mouse_test

namespace grid_mouse_test {

namespace {

// A move or the release over the grid's client point, delivered to the drag box that holds the
// mouse.
void toBox(TTextGrid& g, QEvent::Type type, TPoint client,
           Qt::MouseButton button = Qt::LeftButton) {
    // During a column drag the box has the mouse, not the grid, so moves and the release have to
    // be sent to it to take the path of a real drag.
    TColumnDragBox* box = g.ColumnDragBox();
    const TPoint s = g.ClientToScreen(client);
    const QPointF global(s.X, s.Y);
    // Worked out anew at each call, because the box follows the pointer and its own coordinates
    // shift with it.
    const QPointF local = box->mapFromGlobal(global);
    // Qt reports a release with the button that went up and none held, and a move with no button
    // of its own but the left one held.
    const bool up = type == QEvent::MouseButtonRelease;
    QMouseEvent e(type, local, global, up ? button : Qt::NoButton,
                  up ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &e);
}

// Starts dragging the header of the column at display position `position`.
void startDrag(Gestures& f, int position) {
    // header() takes a column's index, which differs from its display position once columns have
    // been moved, so the column is looked up by position first.
    const TPoint at = f.header((*f.g.Columns()).PositionItem(position)->GetIndex());
    press(f.g, at);
    // Three pixels must not start the drag and the fourth must. A failed assertion here leaves
    // only this helper, and the calling test runs on.
    drag(f.g, TPoint(at.X + 3, at.Y));
    ASSERT_FALSE(f.g.GridState().testFlag(TGridStateFlag::gtColumnMoving)) << "3 px: not yet";
    drag(f.g, TPoint(at.X + 4, at.Y));
    ASSERT_TRUE(f.g.GridState().testFlag(TGridStateFlag::gtColumnMoving));
    ASSERT_TRUE(f.g.ColumnDragBox()->isVisible());
}

// True once nothing of a column drag is left. The box and both arrows are hidden after a drag, not
// destroyed, so they can be asked here.
bool dragOver(const Gestures& f) {
    return !f.g.GridState().testFlag(TGridStateFlag::gtColumnMoving) &&
           !f.g.ColumnDragBox()->isVisible() && !f.g.UpperArrow()->isVisible() &&
           !f.g.LowerArrow()->isVisible() && f.g.PressedHeaderColumn() == nullptr;
}

} // namespace

TEST(GridMouse, DraggingAHeaderMovesTheColumnWithArrowsAtTheDropPlace) {
    Gestures f;
    TVlCustomColumn* a = (*f.g.Columns())[0];
    startDrag(f, 0);
    // C spans 140..210: its right half puts A after it.
    toBox(f.g, QEvent::MouseMove, TPoint(180, 9));
    EXPECT_TRUE(f.g.UpperArrow()->isVisible());
    EXPECT_TRUE(f.g.LowerArrow()->isVisible());
    // The drop edge is C's right side, 140 + 70 = 210. The arrows are 9 wide, so 4 pixels to the
    // left centres them on it. The upper one starts 12 above the client, and the lower one on the
    // header's last pixel row.
    const TPoint edge = f.g.ClientToScreen(TPoint(210, 0));
    EXPECT_EQ(f.g.UpperArrow()->geometry().topLeft(), QPoint(edge.X - 4, edge.Y - 12));
    EXPECT_EQ(f.g.LowerArrow()->geometry().topLeft(),
              QPoint(edge.X - 4, edge.Y + f.g.HeaderSize() - 1));
    toBox(f.g, QEvent::MouseButtonRelease, TPoint(180, 9));
    // With A taken from the front, B and C move to positions 0 and 1, and A follows them at 2.
    EXPECT_EQ(a->Position(), 2);
    EXPECT_TRUE(dragOver(f));
    EXPECT_TRUE(f.log.empty()) << "a drag is no header click";
}

TEST(GridMouse, AHeaderDragWhoseFirstMoveLiesOffTheHeaderIsADragAllTheSame) {
    // A brisk drag: the window system merged the moves, the first one heard lies in the body.
    Gestures f;
    TVlCustomColumn* b = (*f.g.Columns())[1];
    press(f.g, f.header(1));
    // The press on the header decides what the gesture is, so a first move that is already over a
    // cell must start a column drag and not be taken for a gesture of the rows.
    drag(f.g, f.cell(1, 2));
    ASSERT_TRUE(f.g.GridState().testFlag(TGridStateFlag::gtColumnMoving));
    EXPECT_TRUE(f.g.ColumnDragBox()->isVisible());
    toBox(f.g, QEvent::MouseButtonRelease, f.cell(1, 2));
    EXPECT_EQ(b->Position(), 1);
    EXPECT_TRUE(dragOver(f));
}

TEST(GridMouse, AHeaderDroppedOutsideTheStripHidesOnlyWhenAllowed) {
    Gestures f;
    TVlCustomColumn* b = (*f.g.Columns())[1];
    startDrag(f, 1);
    // A point below the header has no drop place, which shows in two ways: the arrows stay hidden
    // and the pointer changes.
    toBox(f.g, QEvent::MouseMove, TPoint(100, 150));
    EXPECT_FALSE(f.g.UpperArrow()->isVisible());
    EXPECT_EQ(classlib::Screen().Cursor(), crGridColumnNoDrag);
    toBox(f.g, QEvent::MouseButtonRelease, TPoint(100, 150));
    EXPECT_TRUE(b->Visible()) << "without goCanHideColumn nothing changes";
    EXPECT_EQ(b->Position(), 1);
    EXPECT_EQ(classlib::Screen().Cursor(), classlib::crDefault);
    EXPECT_TRUE(dragOver(f));

    f.g.SetOptions(f.g.Options() | TGridOption::goCanHideColumn);
    // The refused drop left B at position 1, so the same drag can be repeated. This time the
    // release comes without a move before it, and its own place is enough to hide the column.
    startDrag(f, 1);
    toBox(f.g, QEvent::MouseButtonRelease, TPoint(100, 150));
    EXPECT_FALSE(b->Visible());
}

TEST(GridMouse, LockedFixedColumnsRefuseMovesAcrossThem) {
    Gestures f;
    f.g.SetFixedCols(1);
    f.g.SetOptions(f.g.Options() | TGridOption::goLockFixedCols);
    TVlCustomColumn* b = (*f.g.Columns())[1];
    startDrag(f, 1);
    // x 10 is in the left half of the fixed column A, which would put B before it. With the fixed
    // columns locked that place is refused like one outside the strip.
    toBox(f.g, QEvent::MouseMove, TPoint(10, 9));
    EXPECT_FALSE(f.g.UpperArrow()->isVisible());
    EXPECT_EQ(classlib::Screen().Cursor(), crGridColumnNoDrag);
    // The right button's release changes nothing; the left one drops.
    toBox(f.g, QEvent::MouseButtonRelease, TPoint(10, 9), Qt::RightButton);
    EXPECT_TRUE(f.g.ColumnDragBox()->isVisible());
    toBox(f.g, QEvent::MouseButtonRelease, TPoint(10, 9));
    EXPECT_EQ(b->Position(), 1);
    EXPECT_TRUE(dragOver(f));
}

TEST(GridMouse, AHiddenDragBoxStillHoldsTheMouseAndReportsMovesAndTheDrop) {
    Gestures f;
    // A box of the test's own, apart from the grid's, so that its two events can be watched
    // without the grid acting on them.
    TColumnDragBox box(&f.g);
    std::vector<QPoint> moves, drops;
    box.OnDragBoxMove = [&](QObject*, int x, int y) { moves.emplace_back(x, y); };
    box.OnDragBoxDrop = [&](QObject*, int x, int y) { drops.emplace_back(x, y); };
    box.SetBounds(100, 100, 70, 18);
    // The last argument keeps the box hidden. It takes the mouse capture all the same, so a drag
    // can be followed with nothing to see.
    box.Show(0, 0, (*f.g.Columns())[0], true);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(classlib::GetCaptureControl(), &box);
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, QPoint global) {
        const bool up = type == QEvent::MouseButtonRelease;
        QMouseEvent e(type, box.mapFromGlobal(QPointF(global)), QPointF(global),
                      up ? button : Qt::NoButton, up ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&box, &e);
    };
    send(QEvent::MouseMove, Qt::NoButton, QPoint(150, 130));
    ASSERT_EQ(moves, std::vector<QPoint>{QPoint(150, 130)});
    // The box is 70 by 18. Half its width puts it at x 115, and y 116 makes its bottom 134, so the
    // pointer stays within its lowest four pixels. The event itself reports the pointer's screen
    // position, not the box's.
    EXPECT_EQ(box.geometry().topLeft(), QPoint(150 - 35, 130 - 18 + 4)) << "centred above";
    send(QEvent::MouseButtonRelease, Qt::RightButton, QPoint(150, 130));
    EXPECT_TRUE(drops.empty()) << "the right button drops nothing";
    send(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(160, 140));
    EXPECT_EQ(drops, std::vector<QPoint>{QPoint(160, 140)});
    // The left button's drop also gives the mouse capture back; the right button's release before
    // it did not end the drag.
    EXPECT_EQ(classlib::GetCaptureControl(), nullptr);
}

TEST(GridMouse, ArrowsTakeTheirShapesAndNoKindShowsNothing) {
    TDragArrow arrow;
    EXPECT_EQ(arrow.size(), QSize(9, 9));
    arrow.SetArrowKind(TArrowKind::akUp);
    // The window is 9 by 9, so x 4 is its middle column. The corner at the bottom left is beside
    // the stem and must be cut away.
    EXPECT_TRUE(arrow.mask().contains(QPoint(4, 1))) << "the head on top";
    EXPECT_TRUE(arrow.mask().contains(QPoint(4, 8))) << "the stem below";
    EXPECT_FALSE(arrow.mask().contains(QPoint(0, 8)));
    arrow.SetArrowKind(TArrowKind::akDown);
    EXPECT_TRUE(arrow.mask().contains(QPoint(4, 7)));
    EXPECT_FALSE(arrow.mask().contains(QPoint(0, 0)));
    // For no kind the region must hold something and yet lie wholly outside the window's 9 by 9
    // pixels, so both are checked.
    arrow.SetArrowKind(TArrowKind::akNone);
    EXPECT_FALSE(arrow.mask().isEmpty()) << "a window without a region would show whole";
    EXPECT_FALSE(arrow.mask().intersects(QRect(0, 0, 9, 9))) << "nothing of it shows";
}

TEST(GridMouse, DeactivationAndFocusLossCancelGestures) {
    Gestures f;
    startDrag(f, 0);
    // A first parameter of 0 tells that the application is being deactivated. The column drag must
    // end without a drop, so the column keeps its position.
    f.g.Perform(classlib::WM_ACTIVATEAPP, 0, 0);
    EXPECT_TRUE(dragOver(f));
    EXPECT_EQ((*f.g.Columns())[0]->Position(), 0);

    f.g.SetOptions(f.g.Options() | TGridOption::goRowMoving);
    const TPoint from = f.cell(0, 1);
    press(f.g, from);
    drag(f.g, TPoint(from.X, f.g.GetRowRect(5).Top + 3));
    ASSERT_TRUE(f.g.GridState().testFlag(TGridStateFlag::gtRowMoving));
    QWidget other;
    other.show();
    // Another window takes the activation and the focus while the row is still held; the events
    // this queues are let through before the state is checked.
    QApplication::setActiveWindow(&other);
    other.setFocus();
    settle();
    EXPECT_FALSE(f.g.GridState().testFlag(TGridStateFlag::gtRowMoving));
    EXPECT_EQ(classlib::Screen().Cursor(), classlib::crDefault);
    // The button does come up at last, over a valid drop place, and must find no drag to finish.
    release(f.g, TPoint(from.X, f.g.GetRowRect(5).Top + 3));
    EXPECT_EQ(f.g.Cells(0, 1), u"0:1") << "a cancelled drag moves nothing";
}

} // namespace grid_mouse_test
