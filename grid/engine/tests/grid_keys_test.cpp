// The keyboard on the interactive grid (test grid): the key table, Enter, incremental search
// under the test clock, the text searches and the text-based footer values.
#include "classlib/format/number_format.h"
#include "grid/engine/tests/core_support.h"
#include "platform/clock.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace grid_keys_test {

using namespace grid;
using namespace engine_testing;
using classlib::TPoint;

namespace {

// A shown, focused grid of one search column (not editable) and a second column.
struct Keys {
    // The grid stands first because members are initialised in the order they are declared, and
    // the two columns below are made by calls on it.
    TTextGrid g;
    TVlCustomColumn* name = g.AddColumn(u"Name", 100);
    TVlCustomColumn* other = g.AddColumn(u"Other", 100);

    // Each name becomes one row with "x" in the second column; an empty list leaves the grid
    // without rows, for tests that add their own. The focus comes last, once columns and rows are
    // in place.
    explicit Keys(std::initializer_list<std::u16string> names) {
        g.resize(260, 200);
        name->SetOptions(name->Options() | TColumnOption::coSearchColumn);
        for (const std::u16string& n : names)
            g.AddTexts({n, u"x"});
        focusGrid(g);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&g, k, m); }
    void type(const char* text) { QTest::keyClicks(&g, text); }
};

} // namespace

TEST(GridKeys, TypingSearchesTheSearchColumnWithinTheTimersSpan) {
    // Made before the grid, the clock also outlives it, since locals are destroyed in reverse
    // order. Time moves only where the test advances it, so the pauses between letters are exact.
    platform::ManualClock clock;
    Keys k({u"Banana", u"Apple", u"Abacus", u"About"});
    k.g.SetSelectedCell(0, 1);
    k.type("a");
    // The selected row 1, Apple, begins with a as well, so landing on row 2 shows that a first
    // letter searches from the row after the selection.
    EXPECT_EQ(k.g.SelectedRow(), 2) << "the next row beginning with a";
    clock.advance(600);
    // A further letter tries the selected row first. Had the search moved on as it did for the
    // first letter, About in row 3 also begins with ab and would have been selected.
    k.type("b");
    EXPECT_EQ(k.g.SelectedRow(), 2) << "Abacus still begins with ab";
    EXPECT_EQ(k.g.SearchText(), u"ab");
    // The text outlived a pause of 600 and is gone after 700, so the b that follows stands alone
    // and does not make abb.
    clock.advance(700);
    EXPECT_EQ(k.g.SearchText(), u"") << "a pause starts a new word";
    k.type("b");
    EXPECT_EQ(k.g.SelectedRow(), 0) << "wraps to the top";
    // Lets the b lapse; otherwise the next word would be searched as bap.
    clock.advance(700);

    // Apple is the only name beginning with ap. With its row hidden the second letter finds
    // nothing, and a search without a match leaves the selection where the first letter put it.
    k.g.SetRowVisible(1, false);
    k.g.SetSelectedCell(0, 0);
    k.type("ap");
    EXPECT_EQ(k.g.SelectedRow(), 2) << "a found Abacus; the hidden Apple is passed over for ap";
    clock.advance(700);

    // From row 2 both keys would have somewhere to go, About in row 3, so a selection that stays
    // on 2 shows that the option stops them.
    k.g.SetOptions(k.g.Options() | TGridOption::goDisableKeys);
    k.type("a");
    EXPECT_EQ(k.g.SelectedRow(), 2) << "no search with keys disabled";
    k.key(Qt::Key_Down);
    EXPECT_EQ(k.g.SelectedRow(), 2);
}

TEST(GridKeys, KeyTableMovesAndPages) {
    Keys k({});
    k.g.AddNumberedRows(40);
    k.g.SetSelectedCell(0, 0);
    k.key(Qt::Key_Down);
    EXPECT_EQ(k.g.SelectedRow(), 1);
    k.key(Qt::Key_Up);
    EXPECT_EQ(k.g.SelectedRow(), 0);
    k.key(Qt::Key_Right);
    EXPECT_EQ(k.g.SelectedColumn(), 1);
    k.key(Qt::Key_Left);
    EXPECT_EQ(k.g.SelectedColumn(), 0);
    // The page size is read from the grid, not written as a number, so the paging checks hold for
    // whatever row height the font gives.
    const int n = k.g.GetVisibleCount(false);
    k.key(Qt::Key_PageDown);
    EXPECT_EQ(k.g.SelectedRow(), k.g.GetLastRowInView(n)) << "first to the bottom of the page";
    k.key(Qt::Key_PageUp);
    EXPECT_EQ(k.g.SelectedRow(), k.g.TopRow()) << "then to the top of the page";
    k.key(Qt::Key_End);
    EXPECT_EQ(k.g.SelectedRow(), 39);
    k.key(Qt::Key_Home);
    EXPECT_EQ(k.g.SelectedRow(), 0);

    // Starts half a page from the end: with n of 10 this is row 35, with only five rows left to
    // the last. Two presses must end on row 39 whether or not the first one already reached it.
    k.g.SetSelectedCell(0, 40 - n / 2);
    k.key(Qt::Key_PageDown);
    k.key(Qt::Key_PageDown);
    EXPECT_EQ(k.g.SelectedRow(), 39) << "Page Down on the last page selects the last row";
}

TEST(GridKeys, SidewaysKeysScrollWhenWholeRowsAreSelected) {
    Keys k({u"a", u"b"});
    // Makes the columns 300 + 100 = 400 pixels wide in a grid of 260, so that there is a range to
    // scroll; at their first widths they would fit.
    k.name->SetWidth(300);
    k.g.SetSelectedCell(0, 0);
    k.g.SetOptions(k.g.Options() | TGridOption::goSelectFullRow);
    k.key(Qt::Key_Right);
    EXPECT_EQ(k.g.HorzScrollPosition(), 5) << "a line step of 5 pixels";
    EXPECT_EQ(k.g.SelectedColumn(), 0);
    k.key(Qt::Key_Left);
    EXPECT_EQ(k.g.HorzScrollPosition(), 0);
    k.g.SetAppearanceOptions(k.g.AppearanceOptions() | TAppearanceOption::aoIndicateSelectedCell);
    k.key(Qt::Key_Right);
    EXPECT_EQ(k.g.SelectedColumn(), 1) << "the selected cell is shown: it moves";
}

// A column of no width takes no part in the keyboard's walk, as a hidden one takes none: it
// would take the selection and its editor would open unseen, taking the keys.
TEST(GridKeys, AColumnOfNoWidthIsPassedOverAsAHiddenOneIs) {
    TTextGrid g;
    TVlCustomColumn* columns[] = {g.AddColumn(u"A", 80), g.AddColumn(u"None", 80),
                                  g.AddColumn(u"B", 80), g.AddColumn(u"Hidden", 80),
                                  g.AddColumn(u"Last", 80)};
    g.resize(400, 200);
    g.AddNumberedRows(3);
    for (TVlCustomColumn* c : columns)
        c->SetOptions(c->Options() | TColumnOption::coEditing);
    for (int c : {1, 4}) {
        // The minimum goes to 0 first, so the width is never set below it.
        columns[c]->SetMinWidth(0);
        columns[c]->SetWidth(0);
    }
    columns[3]->SetVisible(false);
    // Without this the Tab steps in the table would not move between cells.
    g.SetWantTabs(true);
    ASSERT_TRUE(focusGrid(g));
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        TPoint cell; // after the key
    };
    // The steps build on each other, each starting from the cell the one before reached. Only
    // columns 0 and 2 can be entered: Right goes from 0 over 1 to 2, then stays there because 3 is
    // hidden and 4 has no width. For the same reason Tab from column 2 goes on to row 1, and
    // Shift+Tab comes back to column 2 of row 0.
    const Step steps[] = {
        {Qt::Key_Right, Qt::NoModifier, {2, 0}}, {Qt::Key_Right, Qt::NoModifier, {2, 0}},
        {Qt::Key_Left, Qt::NoModifier, {0, 0}},  {Qt::Key_Tab, Qt::NoModifier, {2, 0}},
        {Qt::Key_Tab, Qt::NoModifier, {0, 1}},   {Qt::Key_Backtab, Qt::ShiftModifier, {2, 0}},
    };
    g.SetSelectedCell(0, 0);
    for (const Step& s : steps) {
        QTest::keyClick(&g, s.key, s.modifiers);
        EXPECT_EQ(g.GetSelectedCell(), s.cell) << "after key " << std::hex << s.key;
    }
    // Home and End now move between columns; in the key table test, which leaves this setting
    // alone, they go to the first and last row.
    g.SetHomeEndBehaviour(THomeEndBehaviour::hebLeftRight);
    QTest::keyClick(&g, Qt::Key_End);
    EXPECT_EQ(g.SelectedColumn(), 2) << "End: the last column with a width";
    QTest::keyClick(&g, Qt::Key_Home);
    EXPECT_EQ(g.SelectedColumn(), 0);
    // Asked for directly, the column of no width opens no editor either.
    g.EditCell(1, 0, {});
    EXPECT_FALSE(g.GridState().testFlag(TGridStateFlag::gtEdit));
    // Every column here has coEditing, so this control case shows that the refusal above comes
    // from the width and not from the options.
    g.EditCell(2, 0, {});
    EXPECT_TRUE(g.GridState().testFlag(TGridStateFlag::gtEdit));
}

TEST(GridKeys, EnterMovesTheSelectionTheChosenWay) {
    Keys k({u"a", u"b", u"c"});
    // Set first, so that Return is the grid's own key to act on.
    k.g.SetWantReturns(true);
    k.g.SetSelectedCell(0, 0);
    k.g.SetSelectionMoveDirection(TSelectionMoveDirection::mdRight);
    k.key(Qt::Key_Return);
    EXPECT_EQ(k.g.GetSelectedCell(), TPoint(1, 0));
    k.g.SetSelectionMoveDirection(TSelectionMoveDirection::mdDown);
    k.key(Qt::Key_Return);
    EXPECT_EQ(k.g.GetSelectedCell(), TPoint(1, 1));
}

TEST(GridKeys, LocateAndFindTextOptions) {
    Keys k({u"Red apple", u"green", u"GREEN", u"blue"});
    struct Case {
        std::u16string text;
        TSearchOptions options;
        bool found;
        // Looked at only when found is true; -1 just fills the place.
        int row;
    };
    using O = TSearchOption;
    // Without soExactMatch a part of the text is enough, as lu in blue; with it the whole cell
    // must match. Case counts unless soCaseInsensitive is given, which is why Green then finds row
    // 1, green, ahead of GREEN in row 2. An empty text finds nothing.
    const Case cases[] = {
        {u"GREEN", O::soExactMatch, true, 2},
        {u"Green", O::soExactMatch, false, -1},
        {u"Green", O::soExactMatch | O::soCaseInsensitive, true, 1},
        {u"APPLE", O::soCaseInsensitive, true, 0},
        {u"APPLE", {}, false, -1},
        {u"lu", {}, true, 3},
        {u"", {}, false, -1},
    };
    for (const Case& c : cases) {
        // Every case starts from the same cell, so no case depends on where an earlier one left
        // the selection.
        k.g.SetSelectedCell(1, 0);
        EXPECT_EQ(k.g.Locate(0, 0, 3, c.text, c.options), c.found)
            << QString::fromStdU16String(c.text).toStdString();
        if (c.found) {
            EXPECT_EQ(k.g.SelectedRow(), c.row);
        }
    }
    // The only apple is now in a hidden row, so the two calls differ in soSearchInvisible alone.
    k.g.SetRowVisible(0, false);
    EXPECT_FALSE(k.g.Locate(0, 0, 3, u"apple", O::soCaseInsensitive));
    EXPECT_TRUE(k.g.Locate(0, 0, 3, u"apple", O::soCaseInsensitive | O::soSearchInvisible));

    // The only exact, case-sensitive green is in row 1, above the selection. Searching from row 2
    // down misses it; soContinueFromTop goes round and finds it.
    k.g.SetSelectedCell(0, 2);
    EXPECT_FALSE(k.g.FindText(0, u"green", O::soFromSelected | O::soExactMatch));
    EXPECT_TRUE(
        k.g.FindText(0, u"green", O::soFromSelected | O::soContinueFromTop | O::soExactMatch));
    EXPECT_EQ(k.g.SelectedRow(), 1) << "found above the selected row";
    EXPECT_THROW(k.g.SearchNext(5, u"g", true), std::exception) << "no such column";
}

TEST(GridKeys, FooterValuesFromTexts) {
    Keys k({u"-3", u"-1.5", u"-7"});
    EXPECT_DOUBLE_EQ(k.g.GetFormulaValue(k.name, TFormulaKind::fkMaximum), -1.5)
        << "the maximum of negative numbers is no 0";
    EXPECT_DOUBLE_EQ(k.g.GetFormulaValue(k.name, TFormulaKind::fkMinimum), -7);
    EXPECT_DOUBLE_EQ(k.g.GetFormulaValue(k.name, TFormulaKind::fkSum), -11.5);
    // The sum of the three texts, -3 - 1.5 - 7 = -11.5, shared among three rows.
    EXPECT_DOUBLE_EQ(k.g.GetFormulaValue(k.name, TFormulaKind::fkAverage), -11.5 / 3);
    EXPECT_DOUBLE_EQ(k.g.GetFormulaValue(k.name, TFormulaKind::fkCount), 0);
    EXPECT_THROW(k.g.GetFormulaValue(k.other, TFormulaKind::fkSum), std::exception)
        << "\"x\" is no number";
}

TEST(GridKeys, TabMovesBetweenCellsOnlyWhenTheGridWantsIt) {
    Keys k({u"a", u"b"});
    k.g.SetSelectedCell(0, 0);
    EXPECT_FALSE(k.g.Perform(classlib::WM_GETDLGCODE) & classlib::DLGC_WANTTAB);
    EXPECT_TRUE(k.g.Perform(classlib::WM_GETDLGCODE) & classlib::DLGC_WANTARROWS);
    EXPECT_TRUE(k.g.Perform(classlib::WM_GETDLGCODE) & classlib::DLGC_WANTCHARS);
    k.g.SetWantTabs(true);
    // An assertion that ends the test, because the Tab presses below rely on this answer.
    ASSERT_TRUE(k.g.Perform(classlib::WM_GETDLGCODE) & classlib::DLGC_WANTTAB);
    k.key(Qt::Key_Tab);
    EXPECT_EQ(k.g.GetSelectedCell(), TPoint(1, 0));
    k.key(Qt::Key_Tab);
    EXPECT_EQ(k.g.GetSelectedCell(), TPoint(0, 1)) << "from the last column to the next row";
    k.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(k.g.GetSelectedCell(), TPoint(1, 0));

    // Tabs pass on when there is nothing to move between.
    k.g.ClearRows();
    EXPECT_FALSE(k.g.Perform(classlib::WM_GETDLGCODE) & classlib::DLGC_WANTTAB);
    // The selected input row is enough to want Tab even with no data rows, as long as a column is
    // visible to move to.
    k.g.SetInputSelected(true);
    EXPECT_TRUE(k.g.Perform(classlib::WM_GETDLGCODE) & classlib::DLGC_WANTTAB);
    k.name->SetVisible(false);
    k.other->SetVisible(false);
    EXPECT_FALSE(k.g.Perform(classlib::WM_GETDLGCODE) & classlib::DLGC_WANTTAB);
}

TEST(GridKeys, EnterOnTheInputRowAddsItsRowWhenAlwaysAllowed) {
    Keys k({u"a"});
    k.g.SetOptions(k.g.Options() | TGridOption::goInput);
    k.g.SetWantReturns(true);
    k.name->SetInputValue(u"typed");
    k.g.SetInputSelected(true);
    k.key(Qt::Key_Return);
    // The refused Return also leaves the typed value in the input row; the second Return adds it
    // without its being typed again.
    EXPECT_EQ(k.g.RowCount(), 1) << "only with imAlways";
    k.g.SetInputEnterMode(TInputEnterMode::imAlways);
    k.key(Qt::Key_Return);
    ASSERT_EQ(k.g.RowCount(), 2);
    EXPECT_EQ(k.g.Cells(0, 1), u"typed");
    EXPECT_EQ(k.name->InputValue(), u"") << "the input row is empty again";
    EXPECT_FALSE(k.g.GridState().testFlag(TGridStateFlag::gtInput));
}

// A play that records the keys it is given.
class TKeyPlay : public TColumnPlay {
    Q_OBJECT
public:
    using TColumnPlay::TColumnPlay;
    // Static because the grid makes the play itself from the column's play class, and the test
    // holds no instance to ask. The values outlast a test, so they must be cleared before use.
    static inline std::u16string keys;
    static inline int lastRow = -1;
    void KeyPress(char16_t& key) override {
        // Recorded before the key may be set to 0, so a taken z still shows in the list.
        keys += key;
        lastRow = Row;
        if (key == u'z')
            key = 0; // taken
    }
};

class TKeyColumn : public TTextColumn {
    Q_OBJECT
public:
    using TTextColumn::TTextColumn;
    TColumnPlayClass GetColumnPlayClass() const override { return PlayClassOf<TKeyPlay>(); }
};

TEST(GridKeys, TypedCharactersReachTheSelectedCellsPlayFirst) {
    Keys k({u"a", u"b"});
    auto* played = k.g.Columns()->Add<TKeyColumn>(u"Played");
    played->style = TColumnStyleFlag::csClickable;
    TKeyPlay::keys.clear();
    k.g.SetSelectedCell(played->GetIndex(), 1);
    k.type("q");
    EXPECT_EQ(TKeyPlay::keys, u"q");
    EXPECT_EQ(TKeyPlay::lastRow, 1);
    k.type("z");
    EXPECT_EQ(TKeyPlay::keys, u"qz");
    // The play set z to 0, so no character was left to open an editor with.
    EXPECT_FALSE(k.g.GridState().testFlag(TGridStateFlag::gtEdit));

    bool allow = false;
    k.g.OnBeforeEdit = [&](QObject*, int, int, bool& accept) { accept = allow; };
    k.type("r");
    EXPECT_EQ(TKeyPlay::keys, u"qz") << "refused by OnBeforeEdit";
    // The handler goes before the grid turns read-only, so that only the read-only state can keep
    // the s from the play.
    k.g.OnBeforeEdit = nullptr;
    k.g.SetReadOnly(true);
    k.type("s");
    EXPECT_EQ(TKeyPlay::keys, u"qz") << "a read-only grid plays nothing";
}

TEST(GridKeys, ShiftHomeAndEndSelectTheRowsOnTheWayInMultiSelect) {
    Keys k({u"a", u"b", u"c", u"d", u"e"});
    k.g.SetSelectedCell(0, 2);
    k.key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_FALSE(k.g.GetSelected(3)) << "only in multi-select mode";

    k.g.SetOptions(k.g.Options() | TGridOption::goMultiSelect | TGridOption::goSelectFullRow);
    k.g.SetRowVisible(3, false);
    k.g.SetSelectedCell(0, 2);
    // Both ends belong to the range: rows 2 and 4 are selected, and row 3 between them is left
    // out.
    k.g.SelectRows({}, 2, 4);
    EXPECT_TRUE(k.g.GridState().testFlag(TGridStateFlag::gtMultiSelect));
    EXPECT_TRUE(k.g.GetSelected(2));
    EXPECT_FALSE(k.g.GetSelected(3)) << "a hidden row is passed over";
    EXPECT_TRUE(k.g.GetSelected(4));
    k.g.ClearSelection();
    k.g.SelectRows({}, 1, 1);
    EXPECT_FALSE(k.g.GetSelected(1)) << "one row is no range";
}

} // namespace grid_keys_test

#include "grid_keys_test.moc"

namespace grid_keys_test {

// A keyboard user leaves the grid between two fields: Tab from its last cell, Shift+Tab from its
// first, Ctrl+Tab (Ctrl+Shift+Tab) from any cell.
TEST(GridKeys, TabFromTheLastCellAndCtrlTabLeaveTheGrid) {
    QWidget form;
    // The three widgets are created in the order they should be reached, since Qt's default Tab
    // order follows construction. The form is their parent and deletes them.
    auto* before = new QLineEdit(&form);
    TTextGrid* g = new TTextGrid(nullptr, &form);
    auto* after = new QLineEdit(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(before);
    layout->addWidget(g);
    layout->addWidget(after);
    g->AddColumn(u"Name", 100);
    g->AddColumn(u"Other", 100);
    g->AddNumberedRows(3);
    g->SetWantTabs(true);
    form.resize(300, 300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Keyboard focus needs an active window; without one the focus widget read below would not
    // tell where the key led.
    QApplication::setActiveWindow(&form);
    // With two columns and three rows the first cell is 0,0 and the last 1,2. The cells beside
    // them, 0,2 for Tab and 1,0 for Shift+Tab, still have a neighbour to move to, so the grid
    // keeps the focus. The Ctrl cases use 0,1, which is neither end.
    const struct {
        TPoint cell;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget* lands; // null: the grid keeps the keyboard
    } cases[] = {
        {{1, 2}, Qt::Key_Tab, Qt::NoModifier, after},
        {{0, 2}, Qt::Key_Tab, Qt::NoModifier, nullptr},
        {{0, 0}, Qt::Key_Backtab, Qt::ShiftModifier, before},
        {{1, 0}, Qt::Key_Backtab, Qt::ShiftModifier, nullptr},
        {{0, 1}, Qt::Key_Tab, Qt::ControlModifier, after},
        {{0, 1}, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, before},
    };
    for (const auto& c : cases) {
        // An earlier case may have left the focus in a line edit, so it is brought back and
        // settled before the cell is chosen and the key sent.
        g->SetFocus();
        settle();
        g->SetSelectedCell(c.cell.X, c.cell.Y);
        QTest::keyClick(g, c.key, c.modifiers);
        settle();
        QWidget* expected = c.lands ? c.lands : static_cast<QWidget*>(g);
        EXPECT_EQ(QApplication::focusWidget(), expected)
            << "key " << std::hex << c.key << " at " << std::dec << c.cell.X << "," << c.cell.Y;
    }
}

} // namespace grid_keys_test
