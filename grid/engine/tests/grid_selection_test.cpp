// The current cell and the row selection: cell and row modes, Ctrl and Shift selection from the
// anchor, refused rows, the events and their order, the navigation steps and the repaint requests
// a selection change makes.
#include "grid/engine/tests/core_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace grid_selection_test {

using namespace grid;
using namespace engine_testing;
using classlib::ssCtrl;
using classlib::ssShift;
using classlib::TRect;

namespace {

// Writes a rectangle as "(left,top,right,bottom)", so TRect(0, 34, 12, 50) becomes "(0,34,12,50)".
// Repaint requests can then be compared as plain strings, and a failed check prints both lists
// readably.
std::string text(const TRect& r) {
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
           std::to_string(r.Right) + "," + std::to_string(r.Bottom) + ")";
}

// A test grid that notes the selection events and every repaint the engine asks for.
class SelectionGrid : public TTextGrid {
public:
    // One entry per handler call, in call order: "before c r", "deselect c r", "select c r" or
    // "input c". Tests compare whole lists, so a changed wording here has to be changed in their
    // expectations too.
    std::vector<std::string> events;
    std::vector<std::string> repaints;
    // Rows that OnBeforeSelect turns down. The list is read at each call, so a test can change it
    // between two steps.
    std::vector<int> refused;

    // The handlers capture this, so the grid has to stay where it was built. They are in place
    // before the rows are added and painted; tests that compare whole lists call reset() first, so
    // nothing from the setup can count.
    SelectionGrid() {
        OnBeforeSelect = [this](QObject*, int c, int r, bool& accept) {
            events.push_back("before " + std::to_string(c) + " " + std::to_string(r));
            // Only the row decides; the column is noted but never a ground for refusal here.
            accept = std::find(refused.begin(), refused.end(), r) == refused.end();
        };
        OnDeselectCell = [this](QObject*, int c, int r) {
            events.push_back("deselect " + std::to_string(c) + " " + std::to_string(r));
        };
        OnSelectCell = [this](QObject*, int c, int r) {
            events.push_back("select " + std::to_string(c) + " " + std::to_string(r));
        };
        OnInputSelectCell = [this](QObject*, int c) {
            events.push_back("input " + std::to_string(c));
        };
        for (const char16_t* caption : {u"A", u"B", u"C"})
            AddColumn(caption, 60);
        AddNumberedRows(10);
        resize(250, 250);
        // One paint, so the engine knows which rows are in view.
        clientPicture(*this);
    }
    // The request is noted and then passed to the base class, so the grid goes on painting as
    // usual while it is watched.
    void RequestRepaint(const TRect& rect) override {
        repaints.push_back(text(rect));
        TTextGrid::RequestRepaint(rect);
    }
    void reset() {
        events.clear();
        repaints.clear();
    }
    // Asks every row for its flag, so the result is in ascending order whatever the order of
    // selection, and does not depend on the current cell.
    std::vector<int> selectedRows() {
        std::vector<int> rows;
        for (int i = 0; i < RowCount(); ++i)
            if (Selected(i))
                rows.push_back(i);
        return rows;
    }
    // Builds on the present options: goSelectFullRow is added, goMultiSelect is set or cleared,
    // and others, such as a goInput set earlier, stay.
    void rowMode(bool multi) {
        TGridOptions o = Options() | TGridOption::goSelectFullRow;
        o.setFlag(TGridOption::goMultiSelect, multi);
        SetOptions(o);
    }
};

using Events = std::vector<std::string>;
using Rows = std::vector<int>;

} // namespace

TEST(GridSelection, CellModeRaisesEventsInOrderAndRepaintsOnlyTheTwoCellsAndIndicators) {
    SelectionGrid g;
    g.SetOptions(g.Options() | TGridOption::goIndicator);
    // Gives the grid an old cell to leave. The reset() after it drops this step's entries, so the
    // lists hold only the move from (1, 2) to (2, 4).
    g.SelectCell(1, 2, 0, true);
    g.reset();
    g.SelectCell(2, 4, 0, true);
    EXPECT_EQ(g.events, (Events{"before 2 4", "deselect 1 2", "select 2 4"}));
    EXPECT_EQ(g.GetSelectedCell(), classlib::TPoint(2, 4));
    EXPECT_TRUE(g.selectedRows().empty()) << "cell mode leaves the row flags alone";
    const TRect newCell = g.GetCellRect(2, 4);
    const TRect oldCell = g.GetCellRect(1, 2);
    const int top4 = g.GetRowTop(4), top2 = g.GetRowTop(2);
    // The order counts: the indicator of the new row, that of the old row, then the new cell and
    // the old cell. The indicator parts are 12 wide and 16 high, starting at the top of each row.
    EXPECT_EQ(g.repaints, (std::vector<std::string>{text(TRect(0, top4, 12, top4 + 16)),
                                                    text(TRect(0, top2, 12, top2 + 16)),
                                                    text(newCell), text(oldCell)}));

    // The same cell again: no deselection, no repaint, still one OnSelectCell.
    g.reset();
    g.SelectCell(2, 4, 0, true);
    EXPECT_EQ(g.events, (Events{"before 2 4", "select 2 4"}));
    EXPECT_TRUE(g.repaints.empty());
}

TEST(GridSelection, ARefusedOrDisabledTargetChangesNothing) {
    SelectionGrid g;
    g.SelectCell(0, 1, 0, true);
    g.refused = {3};
    g.reset();
    g.SelectCell(0, 3, 0, true);
    // A refusal ends the selection after the question: no deselect and no select follows, and row
    // 1 stays current.
    EXPECT_EQ(g.events, (Events{"before 0 3"}));
    EXPECT_EQ(g.SelectedRow(), 1);

    (*g.Columns())[2]->SetEnabled(false);
    g.reset();
    // Row 1 is not in refused, so the handler accepts and it is the disabled column 2 that stops
    // the move. The column stays at 0.
    g.SelectCell(2, 1, 0, true);
    EXPECT_EQ(g.events, (Events{"before 2 1"})) << "asked first, then the column refuses";
    EXPECT_EQ(g.SelectedColumn(), 0);
}

TEST(GridSelection, SetSelectedCellStoresWithoutEventsAndTheNextSelectionComparesWithIt) {
    SelectionGrid g;
    g.reset();
    g.SetSelectedCell(1, 5);
    EXPECT_TRUE(g.events.empty());
    EXPECT_TRUE(g.repaints.empty());
    // The stored cell (1, 5) raised no event itself, yet it is the one reported as deselected
    // here, so the stored value is the real current cell and not a separate copy.
    g.SelectCell(1, 6, 0, true);
    EXPECT_EQ(g.events, (Events{"before 1 6", "deselect 1 5", "select 1 6"}));
}

TEST(GridSelection, RowModeSelectsTheCurrentRowAndMultiSelectFollowsCtrlAndShift) {
    struct Step {
        int row;
        classlib::TShiftState shift;
        bool resetMulti;
        Rows selected;
    };
    // The steps build on each other, so their order matters. Ctrl on row 1 moves the anchor there
    // even when it toggles the row off; Ctrl+Shift to row 3 therefore adds 1 to 3 to the 5, 6, 7
    // already selected.
    const std::vector<Step> steps = {
        {5, 0, true, {5}},
        {2, ssShift, true, {2, 3, 4, 5}},                // anchor 5 to row 2
        {7, ssShift, true, {5, 6, 7}},                   // the anchor stays at 5
        {1, ssCtrl, true, {1, 5, 6, 7}},                 // Ctrl toggles and moves the anchor
        {1, ssCtrl, true, {5, 6, 7}},                    // and toggles back
        {3, ssShift | ssCtrl, true, {1, 2, 3, 5, 6, 7}}, // Ctrl+Shift adds the range
        {8, 0, false, {1, 2, 3, 5, 6, 7, 8}},            // no reset: the others stay
        {4, 0, true, {4}}, // a plain selection resets the multi-selection
    };
    SelectionGrid g;
    g.rowMode(true);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        g.reset();
        g.SelectCell(0, s.row, s.shift, s.resetMulti);
        EXPECT_EQ(g.selectedRows(), s.selected) << "step " << i;
        EXPECT_EQ(g.SelectedRow(), s.row) << "step " << i;
        EXPECT_EQ(g.events.back(), "select 0 " + std::to_string(s.row)) << "step " << i;
        // The state flag is expected with any shift key and also at step 6, where row 8 is
        // selected without keys but with resetMulti false. The plain selections at steps 0 and 7
        // leave it cleared.
        EXPECT_EQ(g.GridState().testFlag(TGridStateFlag::gtMultiSelect), s.shift != 0 || i == 6)
            << "step " << i;
    }
}

TEST(GridSelection, WithoutMultiSelectCtrlAndShiftSelectOneRow) {
    SelectionGrid g;
    g.rowMode(false);
    g.SelectCell(0, 2, 0, true);
    // With goMultiSelect off the range from row 2 to row 6 is not built: Shift acts as a plain
    // selection and only row 6 keeps its flag.
    g.SelectCell(0, 6, ssShift, true);
    EXPECT_EQ(g.selectedRows(), (Rows{6}));
    g.SelectCell(0, 4, ssCtrl, true);
    EXPECT_EQ(g.selectedRows(), (Rows{4}));
}

TEST(GridSelection, SelectAllOnlyInRowMultiSelectAndNoSelectionReturnsToTheStart) {
    SelectionGrid g;
    g.SelectAll();
    EXPECT_TRUE(g.selectedRows().empty()) << "cell mode";
    // goMultiSelect alone is not enough. SelectAll() takes effect only once rowMode(true) has
    // added goSelectFullRow as well.
    g.SetOptions(g.Options() | TGridOption::goMultiSelect);
    g.SelectAll();
    EXPECT_TRUE(g.selectedRows().empty()) << "multi-select without full rows";
    g.rowMode(true);
    g.SelectAll();
    EXPECT_EQ(g.selectedRows().size(), 10u);
    EXPECT_TRUE(g.GridState().testFlag(TGridStateFlag::gtMultiSelect));
    // Moves to a column and row other than the start, so that the check after NoSelection() shows
    // both being reset: the column to 0 and the row to -1, which stands for no row.
    g.SelectCell(2, 3, 0, true);
    g.NoSelection();
    EXPECT_TRUE(g.selectedRows().empty());
    EXPECT_EQ(g.GetSelectedCell(), classlib::TPoint(0, -1));
    EXPECT_FALSE(g.GridState().testFlag(TGridStateFlag::gtMultiSelect));
}

TEST(GridSelection, MovingDownSkipsRefusedAndHiddenRowsAndStopsAtTheLast) {
    SelectionGrid g;
    g.SetRowVisible(2, false);
    g.refused = {3, 4};
    g.SelectCell(1, 1, 0, true);
    // From row 1 the hidden row 2 is passed, 3 and 4 are refused, and the first acceptable row is
    // 5. The column stays at 1.
    g.MoveSelectionDown(0, false);
    EXPECT_EQ(g.GetSelectedCell(), classlib::TPoint(1, 5));
    g.refused = {6, 7, 8, 9};
    g.reset();
    g.MoveSelectionDown(0, false);
    EXPECT_EQ(g.SelectedRow(), 5) << "no acceptable row below";
    // Each row down to the last is asked once, and the search ends there without wrapping. No
    // deselect appears, because the current cell is given up only when a new one is accepted.
    EXPECT_EQ(g.events, (Events{"before 1 6", "before 1 7", "before 1 8", "before 1 9"}));
    g.refused = {3, 4};
    g.MoveSelectionUp(0);
    EXPECT_EQ(g.SelectedRow(), 1) << "the hidden row 2 is passed";
}

TEST(GridSelection, MovingDownAtTheLastRowWithWrapSelectsTheFirstRowAndPassesTheFocusOn) {
    QWidget window;
    // Once setParent() has run, the window owns the grid and deletes it, so the test does not. The
    // same holds for next, the widget that is to receive the focus.
    auto* g = new SelectionGrid;
    g->setParent(&window);
    auto* next = new QWidget(&window);
    next->setFocusPolicy(Qt::StrongFocus);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Keyboard focus belongs to the active window, so the window is activated before the grid asks
    // for it.
    QApplication::setActiveWindow(&window);
    g->SetFocus();
    settle();
    ASSERT_TRUE(g->Focused());
    g->SelectCell(0, 9, 0, true);
    // Without wrap the last row holds the selection; the same call with true goes from row 9 to
    // row 0.
    g->MoveSelectionDown(0, false);
    EXPECT_EQ(g->SelectedRow(), 9);
    g->MoveSelectionDown(0, true);
    EXPECT_EQ(g->SelectedRow(), 0);
    EXPECT_TRUE(g->Focused()) << "the focus moves after the current event";
    settle();
    EXPECT_TRUE(next->hasFocus());
}

TEST(GridSelection, MovingUpFromTheFirstRowSelectsTheInputRowInReportStyle) {
    SelectionGrid g;
    g.SetOptions(g.Options() | TGridOption::goInput);
    // Called after goInput is set, since it extends the options it finds. Full rows without
    // multi-select are what make the row flags follow the current row here.
    g.rowMode(false);
    g.SelectCell(1, 0, 0, true);
    EXPECT_EQ(g.selectedRows(), (Rows{0}));
    g.MoveSelectionUp(0);
    EXPECT_TRUE(g.InputSelected());
    EXPECT_TRUE(g.selectedRows().empty()) << "the current row gives up its flag";
    // Sideways inside the input row: OnInputSelectCell, no OnSelectCell.
    g.reset();
    g.MoveSelectionRight();
    // In the input row the current row still reads 0, so the question and the deselection name row
    // 0, while the input event carries only the column.
    EXPECT_EQ(g.events, (Events{"before 2 0", "deselect 1 0", "input 2"}));
    // Down from the input row leads to row 0, not row 1, and keeps column 2. The row also gets
    // back the flag it gave up.
    g.MoveSelectionDown(0, false);
    EXPECT_FALSE(g.InputSelected());
    EXPECT_EQ(g.GetSelectedCell(), classlib::TPoint(2, 0));
    EXPECT_EQ(g.selectedRows(), (Rows{0}));
}

TEST(GridSelection, TabStepsThroughTheCellsAndWrapsToTheNextRow) {
    SelectionGrid g;
    g.Columns()->PositionItem(0)->SetPosition(2); // positions: B C A
    g.SelectCell(1, 3, 0, true);
    // Steps follow positions, not column indexes. From B in row 3 come C (2) and A (0); A is last
    // in position, so the next step is B (1) in row 4.
    const std::vector<classlib::TPoint> forward = {{2, 3}, {0, 3}, {1, 4}, {2, 4}};
    for (const classlib::TPoint& expected : forward) {
        g.MoveToNextCell(false);
        EXPECT_EQ(g.GetSelectedCell(), expected);
    }
    const std::vector<classlib::TPoint> back = {{1, 4}, {0, 3}, {2, 3}};
    for (const classlib::TPoint& expected : back) {
        g.MoveToPrevCell();
        EXPECT_EQ(g.GetSelectedCell(), expected);
    }
    // First and last also go by position: B, index 1, stands in front and A, index 0, at the end.
    g.SelectFirstColumn();
    EXPECT_EQ(g.SelectedColumn(), 1);
    g.SelectLastColumn();
    EXPECT_EQ(g.SelectedColumn(), 0);
}

TEST(GridSelection, PageStepsCountOnlyVisibleRowsAndStopAtTheEnds) {
    SelectionGrid g;
    g.SetRowVisible(3, false);
    g.SetRowVisible(4, false);
    g.SelectCell(0, 1, 0, true);
    g.MoveSelectionBy(3);
    EXPECT_EQ(g.SelectedRow(), 6) << "rows 2, 5 and 6";
    // A step longer than the rows left is cut at the end, here at row 9, and the step of -20 below
    // stops at row 0 in the same way.
    g.MoveSelectionBy(20);
    EXPECT_EQ(g.SelectedRow(), 9);
    g.MoveSelectionBy(-2);
    EXPECT_EQ(g.SelectedRow(), 7);
    g.MoveSelectionBy(-20);
    EXPECT_EQ(g.SelectedRow(), 0);
    g.SelectLastRow(0);
    EXPECT_EQ(g.SelectedRow(), 9);
    g.SelectFirstRow(0);
    EXPECT_EQ(g.SelectedRow(), 0);
}

TEST(GridSelection, TheSelectedRowAndColumnWritersIgnoreValuesOutOfRange) {
    SelectionGrid g;
    g.SetSelectedRow(4);
    g.SetSelectedColumn(2);
    // Ten rows and three columns allow rows 0 to 9 and columns 0 to 2, so these four calls lie
    // just outside, and the cell stays at (2, 4).
    g.SetSelectedRow(10);
    g.SetSelectedRow(-2);
    g.SetSelectedColumn(3);
    g.SetSelectedColumn(-1);
    EXPECT_EQ(g.GetSelectedCell(), classlib::TPoint(2, 4));
    // Row -1 is accepted because it means no selected row; column -1 has no such meaning and was
    // ignored above.
    g.SetSelectedRow(-1);
    EXPECT_EQ(g.SelectedRow(), -1);
}

} // namespace grid_selection_test
