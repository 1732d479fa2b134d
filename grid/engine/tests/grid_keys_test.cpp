// The keyboard on the interactive grid (test grid): the key table, Enter, incremental search
// under the test clock, the text searches and the text-based footer values.
#include "classlib/format/number_format.h"
#include "grid/engine/tests/core_support.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace grid_keys_test {

using namespace grid;
using namespace engine_testing;
using classlib::TPoint;

namespace {

// A shown, focused grid of one search column (not editable) and a second column.
struct Keys {
    TTextGrid g;
    TVlCustomColumn* name = g.AddColumn(u"Name", 100);
    TVlCustomColumn* other = g.AddColumn(u"Other", 100);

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
    platform::ManualClock clock;
    Keys k({u"Banana", u"Apple", u"Abacus", u"About"});
    k.g.SetSelectedCell(0, 1);
    k.type("a");
    EXPECT_EQ(k.g.SelectedRow(), 2) << "the next row beginning with a";
    clock.advance(600);
    k.type("b");
    EXPECT_EQ(k.g.SelectedRow(), 2) << "Abacus still begins with ab";
    EXPECT_EQ(k.g.SearchText(), u"ab");
    clock.advance(700);
    EXPECT_EQ(k.g.SearchText(), u"") << "a pause starts a new word";
    k.type("b");
    EXPECT_EQ(k.g.SelectedRow(), 0) << "wraps to the top";
    clock.advance(700);

    k.g.SetRowVisible(1, false);
    k.g.SetSelectedCell(0, 0);
    k.type("ap");
    EXPECT_EQ(k.g.SelectedRow(), 2) << "a found Abacus; the hidden Apple is passed over for ap";
    clock.advance(700);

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
    const int n = k.g.GetVisibleCount(false);
    k.key(Qt::Key_PageDown);
    EXPECT_EQ(k.g.SelectedRow(), k.g.GetLastRowInView(n)) << "first to the bottom of the page";
    k.key(Qt::Key_PageUp);
    EXPECT_EQ(k.g.SelectedRow(), k.g.TopRow()) << "then to the top of the page";
    k.key(Qt::Key_End);
    EXPECT_EQ(k.g.SelectedRow(), 39);
    k.key(Qt::Key_Home);
    EXPECT_EQ(k.g.SelectedRow(), 0);

    k.g.SetSelectedCell(0, 40 - n / 2);
    k.key(Qt::Key_PageDown);
    k.key(Qt::Key_PageDown);
    EXPECT_EQ(k.g.SelectedRow(), 39) << "Page Down on the last page selects the last row";
}

TEST(GridKeys, EnterMovesTheSelectionTheChosenWay) {
    Keys k({u"a", u"b", u"c"});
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
        int row;
    };
    using O = TSearchOption;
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
        k.g.SetSelectedCell(1, 0);
        EXPECT_EQ(k.g.Locate(0, 0, 3, c.text, c.options), c.found)
            << QString::fromStdU16String(c.text).toStdString();
        if (c.found) {
            EXPECT_EQ(k.g.SelectedRow(), c.row);
        }
    }
    k.g.SetRowVisible(0, false);
    EXPECT_FALSE(k.g.Locate(0, 0, 3, u"apple", O::soCaseInsensitive));
    EXPECT_TRUE(k.g.Locate(0, 0, 3, u"apple", O::soCaseInsensitive | O::soSearchInvisible));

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
    EXPECT_DOUBLE_EQ(k.g.GetFormulaValue(k.name, TFormulaKind::fkAverage), -11.5 / 3);
    EXPECT_DOUBLE_EQ(k.g.GetFormulaValue(k.name, TFormulaKind::fkCount), 0);
    EXPECT_THROW(k.g.GetFormulaValue(k.other, TFormulaKind::fkSum), std::exception)
        << "\"x\" is no number";
}

} // namespace grid_keys_test
