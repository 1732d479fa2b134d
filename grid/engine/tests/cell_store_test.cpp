// The cell store behind the in-memory grid: the typed cells' conversions, cell classes by
// column type and operation, the last-GetCell position, change notices and the sort.
#include "classlib/format/date_time.h"
#include "classlib/format/errors.h"
#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"
#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <variant>

namespace cell_store_test {

using namespace grid;
using memory_testing::addColumn;

// Exercises the cell store through a grid without showing it: writes and reads of typed cells,
// changes of rows and columns, and sorts. Each test works on its own Fixture, which records every
// change notice's column and row in place of the handler set before. The larger sort tests put the
// keys in one column and the rows' fill positions in another, so that the second column shows the
// exact permutation, ties included. Their expected order comes from std::stable_sort over the keys
// in the order the rows have before the store sorts, so it must be worked out before SortColumn is
// called. The random generators have fixed seeds.
struct Fixture {
    TVelaGrid g;
    std::vector<std::pair<int, int>> changes;
    Fixture() {
        memory_testing::prepareGrid(g);
        g.Store().OnCellChange = [this](TCells*, int c, int r) { changes.emplace_back(c, r); };
    }
    TCells& s() { return g.Store(); }
};

// ---- typed cells ------------------------------------------------------------------------------

using Value = std::variant<bool, double, int, std::u16string>;
// Names the accessor a value goes through, independently of the cell's own type, so a table row
// can write by one and read by another.
enum class As { Boolean, DateTime, Float, Integer, String };

// The value must hold the alternative that the accessor takes, a double for both DateTime and
// Float; with another one std::get throws.
void write(TCell* cell, As as, const Value& v) {
    switch (as) {
    case As::Boolean:
        cell->SetAsBoolean(std::get<bool>(v));
        break;
    case As::DateTime:
        cell->SetAsDateTime(std::get<double>(v));
        break;
    case As::Float:
        cell->SetAsFloat(std::get<double>(v));
        break;
    case As::Integer:
        cell->SetAsInteger(std::get<int>(v));
        break;
    case As::String:
        cell->SetAsString(std::get<std::u16string>(v));
        break;
    }
}

// The accessor's return type decides which alternative the result holds, and comparing two
// variants compares the alternative before the value: an integer 1 does not equal a double 1.0.
Value read(TCell* cell, As as) {
    switch (as) {
    case As::Boolean:
        return cell->GetAsBoolean();
    case As::DateTime:
        return cell->GetAsDateTime();
    case As::Float:
        return cell->GetAsFloat();
    case As::Integer:
        return cell->GetAsInteger();
    case As::String:
        return cell->GetAsString();
    }
    // Reached only by a value outside the enumeration; it gives the function a result on that path
    // too.
    return 0;
}

// One trip through a cell: a column of this type, a value written by one accessor, and what
// another accessor then reads.
struct Conversion {
    TColumnType type;
    As in;
    Value written;
    As out;
    Value expected;
};

// The clock stands at three quarters through day 46000. A Boolean written to a date cell must read
// back as 46000 exactly, which shows that the time of day is dropped.
TEST(TypedCells, ConvertAsTheMatrixSays) {
    const double today = 46000;
    // Put back however the test ends (a conversion that throws leaves it early): the grids of
    // the tests after it ask the clock too.
    struct Clock {
        explicit Clock(double now) { classlib::SetNowSource([now] { return now; }); }
        ~Clock() { classlib::SetNowSource({}); }
    } clock(today + 0.75);
    // Some rows pin down choices that are easy to break. Float cells round halves to the even
    // number (2.5 gives 2, 3.5 gives 4), while a date cell cuts its fraction off (-1.75 gives -1).
    // A Boolean cell takes any of the nonzero numbers here as true and reads back 1, but an
    // integer cell reads as true for 7 and not for -3. Some pairs carry no value across: a Boolean
    // written to a float cell, or a date written to an integer cell, leaves 0.
    const Conversion table[] = {
        // Boolean cells
        {TColumnType::ctBoolean, As::String, u"TRUE", As::Boolean, true},
        {TColumnType::ctBoolean, As::String, u"1", As::Boolean, true},
        {TColumnType::ctBoolean, As::String, u"yes", As::Boolean, false},
        {TColumnType::ctBoolean, As::String, u"0", As::Boolean, false},
        {TColumnType::ctBoolean, As::Boolean, true, As::String, u"True"},
        {TColumnType::ctBoolean, As::Float, 0.5, As::Float, 1.0},
        {TColumnType::ctBoolean, As::Integer, -2, As::Integer, 1},
        {TColumnType::ctBoolean, As::DateTime, 5.0, As::Boolean, false},
        {TColumnType::ctBoolean, As::Boolean, true, As::DateTime, 0.0},
        // date cells
        {TColumnType::ctDate, As::Boolean, false, As::DateTime, today},
        {TColumnType::ctDate, As::String, u"", As::DateTime, 0.0},
        {TColumnType::ctDate, As::String, u"not a date", As::DateTime, 0.0},
        {TColumnType::ctDate, As::Float, -1.75, As::Integer, -1},
        {TColumnType::ctDate, As::Integer, 3, As::Float, 3.0},
        {TColumnType::ctDate, As::DateTime, 2.5, As::Boolean, false},
        // float cells
        {TColumnType::ctFloat, As::Float, 2.5, As::Integer, 2},
        {TColumnType::ctFloat, As::Float, 3.5, As::Integer, 4},
        {TColumnType::ctFloat, As::Float, 1.5, As::String, u"1.5"},
        {TColumnType::ctFloat, As::Boolean, true, As::Float, 0.0},
        {TColumnType::ctFloat, As::String, u"-0.25", As::DateTime, -0.25},
        // integer cells
        {TColumnType::ctInteger, As::Float, 2.5, As::Integer, 2},
        {TColumnType::ctInteger, As::Integer, -3, As::Boolean, false},
        {TColumnType::ctInteger, As::Integer, 7, As::Boolean, true},
        {TColumnType::ctInteger, As::Boolean, true, As::String, u"1"},
        {TColumnType::ctInteger, As::String, u"", As::Integer, 0},
        {TColumnType::ctInteger, As::DateTime, 9.0, As::DateTime, 0.0},
        // string cells
        {TColumnType::ctString, As::Boolean, false, As::String, u"False"},
        {TColumnType::ctString, As::Integer, 42, As::Float, 42.0},
        {TColumnType::ctString, As::String, u"", As::DateTime, 0.0},
        {TColumnType::ctString, As::String, u"true", As::Boolean, true},
        {TColumnType::ctString, As::Float, 0.5, As::String, u"0.5"},
    };
    for (const Conversion& c : table) {
        // A new grid for each table row gives the column its type and starts the list of changes
        // empty.
        Fixture f;
        addColumn(f.g, u"A", c.type);
        f.g.AddRow(1);
        TCell* cell = f.g.GetCell(0, 0);
        write(cell, c.in, c.written);
        // The cell is fetched anew, so the value must have reached the store's cell at that
        // position.
        EXPECT_EQ(read(f.g.GetCell(0, 0), c.out), c.expected)
            << "type " << static_cast<int>(c.type) << " in " << static_cast<int>(c.in) << " out "
            << static_cast<int>(c.out);
        // This holds also for writes that carry no value across, such as true into a float cell.
        // Adding the row must not have reported anything either.
        EXPECT_EQ(f.changes.size(), 1u) << "each write reports one change";
    }
}

// Compares a cell emptied after holding a value with one filled from an empty text in the first
// place; both must read as 0.
TEST(TypedCells, AnEmptyTextClearsEveryTypedCell) {
    Fixture f;
    const TColumnType types[] = {TColumnType::ctInteger, TColumnType::ctFloat,
                                 TColumnType::ctBoolean, TColumnType::ctDate};
    for (TColumnType type : types)
        addColumn(f.g, u"C", type);
    // Four columns take four values a call, so the first call makes row 0 and the second row 1.
    f.g.AddCells({u"5", u"1.25", u"True", u"2024-02-29"});
    f.g.AddCells({u"", u"", u"", u""});
    for (int col = 0; col < 4; ++col) {
        // Drops the earlier notices, so that the count covers the clearing write alone.
        f.changes.clear();
        f.g.GetCell(col, 0)->SetAsString(u"");
        EXPECT_EQ(f.changes.size(), 1u) << col;
        // The float accessor serves for all four types here, because integer, Boolean and date
        // cells can be read through it as well.
        EXPECT_EQ(f.g.GetCell(col, 0)->GetAsFloat(), 0.0) << col;
        EXPECT_EQ(f.g.GetCell(col, 1)->GetAsFloat(), 0.0) << col;
    }
}

// A text has to be converted completely before the cell is touched: had the old value been dropped
// first, the 5 and the 1.25 would be gone after the exceptions.
TEST(TypedCells, AFailedConversionKeepsTheValueAndReportsNoChange) {
    Fixture f;
    addColumn(f.g, u"I", TColumnType::ctInteger);
    addColumn(f.g, u"F", TColumnType::ctFloat);
    addColumn(f.g, u"S", TColumnType::ctString);
    f.g.AddRow(1);
    f.g.GetCell(0, 0)->SetAsInteger(5);
    f.g.GetCell(1, 0)->SetAsFloat(1.25);
    // The two valid writes above reported changes of their own, which would hide a false notice
    // from the failing ones.
    f.changes.clear();
    EXPECT_THROW(f.g.GetCell(0, 0)->SetAsString(u"12a"), classlib::EConvertError);
    EXPECT_THROW(f.g.GetCell(1, 0)->SetAsString(u"x1"), classlib::EConvertError);
    EXPECT_TRUE(f.changes.empty());
    EXPECT_EQ(f.g.GetCell(0, 0)->GetAsInteger(), 5);
    EXPECT_EQ(f.g.GetCell(1, 0)->GetAsFloat(), 1.25);
    // An empty string cell is no number and no Boolean, but a date of 0.
    EXPECT_THROW(f.g.GetCell(2, 0)->GetAsFloat(), classlib::EConvertError);
    EXPECT_THROW(f.g.GetCell(2, 0)->GetAsInteger(), classlib::EConvertError);
    EXPECT_THROW(f.g.GetCell(2, 0)->GetAsBoolean(), classlib::EConvertError);
    EXPECT_EQ(f.g.GetCell(2, 0)->GetAsDateTime(), 0.0);
    // A float too large for an integer is refused, not wrapped.
    f.g.GetCell(1, 0)->SetAsFloat(1e12);
    // The largest 32-bit integer is 2147483647, so 1e12 has no integer form and the read must
    // raise an error.
    EXPECT_THROW(f.g.GetCell(1, 0)->GetAsInteger(), classlib::EInvalidOp);
}

// An increment cell keeps no number of its own. It answers with the store's last fetched row plus
// one, so a cell has to be read before another is fetched.
TEST(TypedCells, IncrementCellsShowTheRowOfTheLastGetCellAndIgnoreWrites) {
    Fixture f;
    addColumn(f.g, u"N", TColumnType::ctAutoInc);
    f.g.AddRow(6);
    // Row index 4 is the fifth row, hence the 5 expected below.
    TCell* cell = f.g.GetCell(0, 4);
    EXPECT_EQ(cell->GetAsInteger(), 5);
    EXPECT_EQ(cell->GetAsString(), u"5");
    f.changes.clear();
    // The write is dropped but still reported, with the position of the last fetch.
    cell->SetAsInteger(99);
    EXPECT_EQ(f.changes, (std::vector<std::pair<int, int>>{{0, 4}}));
    EXPECT_EQ(cell->GetAsInteger(), 5);
    cell->Clear();
    EXPECT_EQ(f.changes.size(), 1u) << "clearing an increment cell raises nothing";
    // An inserted row holds a plain integer cell.
    f.g.InsertRow(1);
    // The inserted row's cell stores what it is given, unlike its neighbours: 77 stays in row 1,
    // while the increment cell pushed down to row 2 shows 3.
    f.g.GetCell(0, 1)->SetAsInteger(77);
    EXPECT_EQ(f.g.GetCell(0, 1)->GetAsInteger(), 77);
    EXPECT_EQ(f.g.GetCell(0, 2)->GetAsInteger(), 3);
}

// ---- the store ---------------------------------------------------------------------------------

TEST(CellStore, ChangesReportTheLastGetCellAndLockingHoldsBackStyleNotices) {
    // The store remembers a single position, that of the latest GetCell, and change notices carry
    // it. Code that keeps a cell pointer while fetching others therefore writes to the right cell
    // but announces the wrong place.
    Fixture f;
    addColumn(f.g, u"A", TColumnType::ctString);
    addColumn(f.g, u"B", TColumnType::ctString);
    addColumn(f.g, u"C", TColumnType::ctString);
    f.g.AddRow(6);
    TCell* first = f.g.GetCell(2, 5);
    // This fetch is made for its side effect: it moves the remembered position from (2, 5) to (0,
    // 1).
    f.g.GetCell(0, 1);
    first->SetAsString(u"x");
    EXPECT_EQ(f.changes, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(f.g.Cells(2, 5), u"x") << "the value went into the cell fetched";

    f.changes.clear();
    TCell* cell = f.g.GetCell(1, 2);
    // Locking holds back the notice and not the write: the colour set next is still found in the
    // cell further down.
    cell->SetLocked(true);
    cell->SetColor(0x123456);
    cell->SetFontStyle(classlib::fsBold);
    EXPECT_TRUE(f.changes.empty());
    cell->SetEmpty(true);
    EXPECT_EQ(f.changes.size(), 1u) << "SetEmpty notifies, locked or not";
    EXPECT_EQ(f.g.GetCell(1, 2)->Color(), 0x123456u);
    // Rows 3 and 0 of the same column must still agree in colour, so giving one cell its own style
    // may not alter a style shared with others.
    EXPECT_EQ(f.g.GetCell(1, 3)->Color(), f.g.GetCell(1, 0)->Color()) << "only that cell";
    EXPECT_TRUE(f.g.IsCellEmpty(1, 2));
    EXPECT_FALSE(f.g.IsCellEmpty(1, 3));
}

// A cell gets its style from the column when it is created; a later change of the column's colour
// does not reach the cells already there.
TEST(CellStore, NewCellsTakeTheColumnStyleOfTheirTime) {
    Fixture f;
    TVlCustomColumn* a = addColumn(f.g, u"A", TColumnType::ctString);
    a->SetColor(0x0000FF);
    f.g.AddRow(2);
    a->SetColor(0x00FF00);
    f.g.AddRow(1);
    // Inserting at the top shifts the three rows down, so the colours run new, old, old, new from
    // row 0 to row 3.
    f.g.InsertRow(0);
    EXPECT_EQ(f.g.GetCell(0, 0)->Color(), 0x00FF00u);
    EXPECT_EQ(f.g.GetCell(0, 1)->Color(), 0x0000FFu);
    EXPECT_EQ(f.g.GetCell(0, 2)->Color(), 0x0000FFu);
    EXPECT_EQ(f.g.GetCell(0, 3)->Color(), 0x00FF00u);
    EXPECT_TRUE(f.changes.empty()) << "creating cells raises no change";
}

// Follows the values through column moves, insertions and deletions, as the store's columns must
// stay in step with the grid's column collection.
TEST(CellStore, ColumnsFollowTheCollectionAndTheLastColumnTakesTheRows) {
    Fixture f;
    addColumn(f.g, u"A", TColumnType::ctString);
    addColumn(f.g, u"B", TColumnType::ctInteger);
    // Two columns take two values a row: (a0, 1) and (a1, 2).
    f.g.AddCells({u"a0", u"1", u"a1", u"2"});
    ASSERT_EQ(f.g.RowCount(), 2);
    // Selects a row so that the end of the test can show the selection being dropped along with
    // the rows.
    f.g.SelectCell(0, 1, {}, true);
    // The order is now B, A, so the number of row 1 is read from column 0 and its text from column
    // 1.
    f.g.Columns()->Move(0, 1);
    EXPECT_EQ(f.g.Cells(0, 1), u"2");
    EXPECT_EQ(f.g.Cells(1, 1), u"a1");
    // The new column goes between the two, which leaves it empty at index 1 and pushes A to index
    // 2.
    auto* inserted = f.g.Columns()->Insert(grid::ColumnClassOf<memory_testing::TValueColumn>(), 1);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(f.s().ColumnCount(), 3);
    EXPECT_EQ(f.g.Cells(1, 0), u"");
    EXPECT_EQ(f.g.Cells(2, 0), u"a0");
    // Deleting from the highest index down keeps the remaining indexes valid.
    f.g.Columns()->Delete(2);
    f.g.Columns()->Delete(1);
    f.g.Columns()->Delete(0);
    EXPECT_EQ(f.g.RowCount(), 0) << "the last column took the rows with it";
    EXPECT_EQ(f.g.VisibleRows(), 0);
    EXPECT_EQ(f.g.SelectedRow(), -1);
    // Without rows the selected row is -1, but the last visible row is 0, so 0 alone does not
    // prove that a row exists.
    EXPECT_EQ(f.g.LastVisibleRow(), 0);
}

// The limit has to be enforced before either side changes: if the collection kept a column that
// the store refused, their indexes would no longer agree.
TEST(CellStore, AColumnBeyondTheTableIsRefusedAndNothingIsAdded) {
    Fixture f;
    f.g.BeginUpdate();
    for (int i = 0; i < TCells::MaxColumns; ++i)
        f.g.Columns()->Add<memory_testing::TValueColumn>();
    // With a row present, the refused column would also have needed a cell, and the last valid
    // column can be written to afterwards.
    f.g.AddRow(1);
    EXPECT_THROW(f.g.Columns()->Add<memory_testing::TValueColumn>(), classlib::Exception);
    EXPECT_EQ(f.g.Columns()->Count(), TCells::MaxColumns);
    EXPECT_EQ(f.s().ColumnCount(), TCells::MaxColumns);
    // The highest usable index is one below the limit; writing there shows that the refusal left
    // the full grid working.
    f.g.SetCells(TCells::MaxColumns - 1, 0, u"last");
    EXPECT_EQ(f.g.Cells(TCells::MaxColumns - 1, 0), u"last");
    f.g.EndUpdate();
}

// Tries the nearest invalid index on both sides of each axis: with one column and two rows these
// are column 1 and -1, and row 2 and -1.
TEST(CellStore, CellsOutsideTheGridRaiseAndChangeNothing) {
    Fixture f;
    addColumn(f.g, u"A", TColumnType::ctString);
    f.g.AddRow(2);
    for (auto [c, r] : {std::pair{1, 0}, {-1, 0}, {0, 2}, {0, -1}}) {
        // The exception is caught by hand because its text matters too: it names the column first
        // and the row second.
        try {
            f.g.SetCells(c, r, u"x");
            ADD_FAILURE() << "no error for " << c << "," << r;
        } catch (const classlib::Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cell out of bounds (" + std::to_string(c) + ", " + std::to_string(r) + ")");
        }
    }
    EXPECT_TRUE(f.changes.empty());
    EXPECT_EQ(f.g.RowCount(), 2);
}

// ---- sorting -----------------------------------------------------------------------------------

std::vector<std::u16string> column(TVelaGrid& g, int c) {
    // Reads the column from top to bottom as texts, so numbers and Booleans are compared by their
    // text form, such as "3" or "True".
    std::vector<std::u16string> out;
    for (int r = 0; r < g.RowCount(); ++r)
        out.push_back(g.Cells(c, r));
    return out;
}

// One column filled from the top with the first list, and the order expected after an ascending
// sort.
struct SortCase {
    TColumnType type;
    TSortType sort;
    std::vector<std::u16string> in;
    std::vector<std::u16string> ascending;
};

TEST(CellSort, EachSortTypeOrdersByItsKey) {
    const SortCase cases[] = {
        {TColumnType::ctString,
         TSortType::stAlphabetic,
         {u"b", u"", u"B", u"ab", u"a"},
         {u"", u"B", u"a", u"ab", u"b"}},
        {TColumnType::ctString,
         TSortType::stCaseInsensitive,
         {u"b", u"B_", u"a", u"A"},
         {u"a", u"A", u"b", u"B_"}},
        {TColumnType::ctString,
         TSortType::stNumeric,
         {u"10", u"9", u"-1", u"2.5"},
         {u"-1", u"2.5", u"9", u"10"}},
        {TColumnType::ctInteger, TSortType::stNumeric, {u"3", u"-7", u"0"}, {u"-7", u"0", u"3"}},
        {TColumnType::ctBoolean,
         TSortType::stBoolean,
         {u"True", u"False", u"True"},
         {u"False", u"True", u"True"}},
        // The first number decides first; empty parts read 0 and a fifth part is ignored.
        {TColumnType::ctString,
         TSortType::stIP,
         {u"9.9.9.1", u"1.1.1.9", u"10.0.0.2", u"1..2", u"", u"1.1.1.9.0"},
         {u"", u"1..2", u"1.1.1.9", u"1.1.1.9.0", u"9.9.9.1", u"10.0.0.2"}},
    };
    for (const SortCase& c : cases) {
        Fixture f;
        addColumn(f.g, u"A", c.type);
        f.g.AddCells(c.in);
        f.s().SortColumn(0, c.sort, TSortKind::skAscending, false);
        auto got = column(f.g, 0);
        if (c.sort == TSortType::stCaseInsensitive || c.sort == TSortType::stIP) {
            // Equal keys may come in either order: compare the keys' groups.
            ASSERT_EQ(got.size(), c.ascending.size());
            for (size_t i = 0; i < got.size(); ++i) {
                const bool swapped = (i + 1 < got.size() && got[i] == c.ascending[i + 1]) ||
                                     (i > 0 && got[i] == c.ascending[i - 1]);
                EXPECT_TRUE(got[i] == c.ascending[i] || swapped) << "row " << i;
            }
        } else {
            EXPECT_EQ(got, c.ascending) << static_cast<int>(c.sort);
            // A forced sort keeps equal keys in their row order, yet the exact reverse can be
            // expected here because the tied cells, the two "True" ones, have the same text.
            f.s().SortColumn(0, c.sort, TSortKind::skDescending, true);
            EXPECT_EQ(column(f.g, 0), (std::vector<std::u16string>(got.rbegin(), got.rend())));
        }
        EXPECT_TRUE(f.s().Sorted());
    }
}

// Numbers held as texts sort by the values the cells read from them, whatever their form (a
// sign, spaces around, an exponent, more digits than a double holds, the desktop's decimal
// comma), equal values in their row order; a text that is no number stops the sort with the
// cell's own error and moves nothing.
TEST(CellSort, NumbersHeldAsTextsSortByTheirValues) {
    // The forms are mixed so that a shortcut for plain digits cannot pass by itself. The ties are
    // "+3" with "3" and "-0" with "0", and each pair must keep its row order.
    const std::vector<std::u16string> texts = {
        u"10",        u"+3",   u" 12 ",     u"1e3",  u"-0",  u"0",
        u"-2,5",      u"2,25", u"123456789012345", u"1234567890123456789",
        u"-9999999999999999", u"3"};
    classlib::TFormatSettings comma = classlib::FormatSettings();
    // With the comma as decimal separator "-2,5" is a number. The settings stay in force to the
    // end of the test, so the cells and the expected keys are read by the same rules.
    comma.DecimalSeparator = ',';
    classlib::ScopedFormatSettings german(comma);
    Fixture f;
    addColumn(f.g, u"N", TColumnType::ctString);
    addColumn(f.g, u"Row", TColumnType::ctString);
    // The second column gets the letters a to l, which identify the rows after the sort.
    for (size_t i = 0; i < texts.size(); ++i)
        f.g.AddCells({texts[i], std::u16string(1, char16_t(u'a' + i))});
    std::vector<std::pair<double, std::u16string>> expected;
    // Each key is converted from the original text by the library's own function, not read from
    // the grid, so the expectation does not depend on the store. The letters should come out as k,
    // g, e, f, h, b, l, a, c, d, i, j.
    for (size_t i = 0; i < texts.size(); ++i)
        expected.emplace_back(classlib::StrToFloat(QString::fromStdU16String(texts[i])
                                                       .toStdString()),
                              std::u16string(1, char16_t(u'a' + i)));
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    f.s().SortColumn(0, TSortType::stNumeric, TSortKind::skAscending, false);
    std::vector<std::u16string> want;
    for (const auto& e : expected)
        want.push_back(e.second);
    EXPECT_EQ(column(f.g, 1), want);

    // Puts a word that is no number into one row of the sorted column, which also ends the sorted
    // state.
    f.g.SetCells(0, 3, u"zw\u00f6lf");
    const std::vector<std::u16string> before = column(f.g, 1);
    // The keys must have been read before any row moves, or the error would leave the rows half
    // sorted.
    EXPECT_THROW(f.s().SortColumn(0, TSortType::stNumeric, TSortKind::skDescending, true),
                 classlib::EConvertError);
    EXPECT_EQ(column(f.g, 1), before);
}

TEST(CellSort, WholeRowsMoveAndTheOtherDirectionReversesUnlessForced) {
    Fixture f;
    addColumn(f.g, u"K", TColumnType::ctInteger);
    addColumn(f.g, u"V", TColumnType::ctString);
    // Eight values in two columns make four rows: (2, b), (1, a1), (3, c), (1, a2).
    f.g.AddCells({u"2", u"b", u"1", u"a1", u"3", u"c", u"1", u"a2"});
    // Marks the row of "a1" by its row record, whose height has to follow the cells.
    f.g.Row(1)->Height = 30;
    f.s().SortColumn(0, TSortType::stNumeric, TSortKind::skAscending, false);
    const auto up = column(f.g, 1);
    EXPECT_EQ(f.g.Cells(0, 2), u"2");
    EXPECT_EQ(f.g.Cells(1, 2), u"b") << "cells travel with their row";
    // This test leaves the order of the two rows with key 1 open, so the height may turn up in
    // either of them.
    EXPECT_TRUE(f.g.Row(0)->Height == 30 || f.g.Row(1)->Height == 30) << "so do row records";
    // Not forced, and the column is already sorted, so the rows are simply turned round. A forced
    // sort would instead keep the two rows with key 1 in their present order.
    f.s().SortColumn(0, TSortType::stNumeric, TSortKind::skDescending, false);
    EXPECT_EQ(column(f.g, 1), (std::vector<std::u16string>(up.rbegin(), up.rend())))
        << "exactly reversed, equal keys too";
    EXPECT_EQ(f.s().SortKind(), TSortKind::skDescending);
    // A cell change ends the sorted state: the next request sorts afresh.
    f.g.SetCells(1, 0, u"z");
    EXPECT_FALSE(f.s().Sorted());
    f.s().SortColumn(0, TSortType::stNumeric, TSortKind::skAscending, false);
    EXPECT_EQ(f.g.Cells(0, 3), u"3");
}

TEST(CellSort, EqualKeysKeepTheirRowOrderInBothDirections) {
    Fixture f;
    addColumn(f.g, u"K", TColumnType::ctFloat);
    addColumn(f.g, u"V", TColumnType::ctString);
    const double nan = std::nan("");
    // Four pairs of equal keys, counting -0 and 0 as equal and the two NaNs as equal. An ordinary
    // "less than" puts a NaN in no order against numbers, so the sort has to give it a place
    // itself.
    const double keys[] = {2, nan, 1, -0.0, 2, 0.0, nan, 1};
    for (double key : keys) {
        f.g.AddRow(1);
        const int r = f.g.RowCount() - 1;
        f.s().GetCell(0, r)->SetAsFloat(key);
        // The letter records the row in which the key was filled: a for row 0 up to h for row 7.
        f.s().GetCell(1, r)->SetAsString(std::u16string(1, char16_t(u'a' + r)));
    }
    f.s().SortColumn(0, TSortType::stNumeric, TSortKind::skAscending, false);
    EXPECT_EQ(column(f.g, 1),
              (std::vector<std::u16string>{u"b", u"g", u"d", u"f", u"c", u"h", u"a", u"e"}))
        << "a NaN first, -0 and 0 alike";
    f.s().SortColumn(0, TSortType::stNumeric, TSortKind::skDescending, true);
    // Forced, so the groups change places but each pair keeps its order: a still comes before e.
    // Turning the rows round would have given e before a.
    EXPECT_EQ(column(f.g, 1),
              (std::vector<std::u16string>{u"a", u"e", u"c", u"h", u"d", u"f", u"b", u"g"}));
    // Sorting by the letters brings the rows back to a to h, so rows 0 and 1 are the ones changed
    // next.
    f.s().SortColumn(1, TSortType::stCaseInsensitive, TSortKind::skAscending, false);
    f.s().GetCell(1, 0)->SetAsString(u"B");
    f.s().GetCell(1, 1)->SetAsString(u"b");
    // Descending puts the two equal texts last, at rows 6 and 7, with "B" still ahead of "b". A
    // reversal would exchange them.
    f.s().SortColumn(1, TSortType::stCaseInsensitive, TSortKind::skDescending, true);
    EXPECT_EQ(column(f.g, 1)[6], u"B");
    EXPECT_EQ(column(f.g, 1)[7], u"b");
}

// Texts sort by their UTF-16 units, equal texts in the order their rows had, whatever the texts
// share: long common beginnings (read a few units at a time), zero units, a text that is the
// beginning of another, surrogates, accents, runs of ties both short and long, and cells of the
// column that hold numbers. The order is std::stable_sort's, first sort, other direction and a
// sort after another column's.
TEST(CellSort, TextsInUnitOrderEqualTextsInTheirRowOrder) {
    std::mt19937 random(81);
    // Single units are drawn from this text, so either half of the surrogate pair can appear
    // without the other. The order must go by units and not by decoded characters.
    const std::u16string units = u"ab\u00fc\u00ff\U0001F600\uFFFF";
    std::vector<std::u16string> texts;
    auto some = [&](size_t length) {
        std::u16string text;
        // About one unit in nine is zero; a comparison that stopped at a zero would treat
        // different texts as equal.
        for (size_t i = 0; i < length; ++i)
            text += random() % 9 == 0 ? u'\0' : units[random() % units.size()];
        return text;
    };
    for (int i = 0; i < 800; ++i)
        texts.push_back(some(random() % 7));
    for (int i = 0; i < 2500; ++i) // one long run of ties on "Zone "
        texts.push_back(u"Zone " + some(random() % 4));
    for (int i = 0; i < 800; ++i) // a beginning longer than many keys
        texts.push_back(std::u16string(40, u'x') + some(random() % 3) + u"Stra\u00dfe");
    // Mixes the three groups, so that rows with a common beginning do not stand together at the
    // start.
    std::shuffle(texts.begin(), texts.end(), random);

    Fixture f;
    addColumn(f.g, u"Text", TColumnType::ctString);
    addColumn(f.g, u"Row", TColumnType::ctInteger);
    addColumn(f.g, u"Other", TColumnType::ctInteger);
    for (size_t r = 0; r < texts.size(); ++r) {
        f.g.AddRow(1);
        const int row = static_cast<int>(r);
        // Every 97th row gets its number instead of a text, and its place follows from the digits:
        // row 97 sorts as "97".
        if (r % 97 == 0) // a number in the text column: sorted by its text
            f.s().GetCell(0, row)->SetAsInteger(static_cast<int>(r));
        else
            f.s().GetCell(0, row)->SetAsString(texts[r]);
        f.s().GetCell(1, row)->SetAsInteger(row);
        // Fifty values over 4100 rows leave long ties, so sorting by this column stirs the texts
        // without putting them in order.
        f.s().GetCell(2, row)->SetAsInteger(static_cast<int>(random() % 50));
    }
    // The rows' numbers in the order std::stable_sort gives from the order they have now.
    auto expected = [&](bool descending) {
        std::vector<std::pair<std::u16string, std::u16string>> rows;
        for (int r = 0; r < f.g.RowCount(); ++r)
            rows.emplace_back(f.g.Cells(0, r), f.g.Cells(1, r));
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            // Descending exchanges the operands instead of reversing the result, which keeps equal
            // texts in their row order.
            return descending ? b.first < a.first : a.first < b.first;
        });
        std::vector<std::u16string> out;
        for (const auto& row : rows)
            out.push_back(row.second);
        return out;
    };
    // Four passes on the same grid: two that sort from the order the pass before left, and two
    // that first sort by column 2.
    for (const auto& [sortBy, kind] :
         {std::pair{-1, TSortKind::skAscending}, std::pair{-1, TSortKind::skDescending},
          std::pair{2, TSortKind::skAscending}, std::pair{2, TSortKind::skDescending}}) {
        if (sortBy >= 0)
            f.s().SortColumn(sortBy, TSortType::stNumeric, TSortKind::skAscending, true);
        SCOPED_TRACE(std::to_string(sortBy) + (kind == TSortKind::skDescending ? " down" : " up"));
        const std::vector<std::u16string> want = expected(kind == TSortKind::skDescending);
        // Forced, because an unforced request for the other direction would turn the rows round,
        // and the ties with them.
        f.s().SortColumn(0, TSortType::stAlphabetic, kind, true);
        EXPECT_EQ(column(f.g, 1), want);
    }
}

// Keys a column often holds: already in order, in the reverse order (both with runs of equal
// keys), all equal, in order but for the last, and texts in any case sorted case-blind (ANSI
// bytes with A-Z made a-z: accents, the euro sign, a character the code page lacks, a surrogate
// pair). The order is std::stable_sort's by the same keys, on a first sort, the other direction
// and a sort after another column's.
TEST(CellSort, KeysInOrderReversedAllEqualOrOfFewValuesSortAsStableSortDoes) {
    // A named column of texts with the cell type and sort type to use; integer cells are filled
    // from the texts too.
    struct Keys {
        const char* name;
        TColumnType type;
        TSortType sort;
        std::vector<std::u16string> texts;
    };
    std::vector<std::u16string> up, down, equal, nearly, mixed;
    // Dividing by 3 gives each number from 0 to 99 three rows in succession, so the ordered column
    // contains ties.
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i / 3);
        up.emplace_back(n.begin(), n.end());
        equal.push_back(u"7");
    }
    std::sort(up.begin(), up.end(), [](const auto& a, const auto& b) {
        return std::stoi(std::string(a.begin(), a.end())) <
               std::stoi(std::string(b.begin(), b.end()));
    });
    down.assign(up.rbegin(), up.rend());
    nearly = up;
    // Exchanges the values at 298 and 294, a 99 and a 98, which leaves the column out of order
    // near its end and nowhere else.
    std::swap(nearly[298], nearly[299 - 5]);
    const std::u16string cased[] = {
        u"Zone",     u"ZONE",     u"zone",        u"\u00c4u\u00dferes", u"\u00e4u\u00dferes",
        u"\u20ac 5", u"\u0416uk", u"a\U0001F600", u"A\U0001F600",       u""};
    std::mt19937 random(17);
    // Half of the texts get a "b" appended, so that some are the beginning of others and the rest
    // tie with texts that differ in case.
    for (int i = 0; i < 300; ++i)
        mixed.push_back(cased[random() % std::size(cased)] + (random() % 2 ? u"" : u"b"));
    // A few values (as Booleans or states are), and one value in most rows with smaller and
    // greater ones among them.
    std::vector<std::u16string> few, mostly;
    for (int i = 0; i < 300; ++i) {
        const std::string f = std::to_string(random() % 3);
        // One row in ten takes a number from 0 to 19 and the others hold 7, so smaller and greater
        // keys have to be moved around one large tie.
        const std::string m = i % 10 == 3 ? std::to_string(random() % 20) : "7";
        few.emplace_back(f.begin(), f.end());
        mostly.emplace_back(m.begin(), m.end());
    }
    // Of hundreds of values; of more than a thousand, sorted but for the last row, in a few
    // ascending runs (equal keys among them), in none, or one in every other row.
    std::vector<std::u16string> butLast, runs, hundreds, many, mostlyOfMany;
    for (int i = 0; i < 300; ++i) {
        const std::string h = std::to_string(random() % 250);
        hundreds.emplace_back(h.begin(), h.end());
    }
    std::vector<int> runValues;
    for (int i = 0; i < 1500; ++i)
        runValues.push_back(static_cast<int>(random() % 3000) - 1500);
    // Sorts the 1500 values in five blocks of 300, so five ascending runs follow each other.
    for (int r = 0; r < 1500; r += 300)
        std::sort(runValues.begin() + r, runValues.begin() + r + 300);
    for (int i = 0; i < 1500; ++i) {
        const std::string a = std::to_string(runValues[size_t(i)]);
        // The last row holds 700, which ties with row 700 and has to end up directly behind it.
        const std::string b = std::to_string(i == 1499 ? 700 : i);
        runs.emplace_back(a.begin(), a.end());
        butLast.emplace_back(b.begin(), b.end());
    }
    for (int i = 0; i < 1500; ++i) {
        const std::string m = std::to_string(random() % 30000);
        many.emplace_back(m.begin(), m.end());
    }
    for (int i = 0; i < 2600; ++i) {
        // Even rows hold 7; odd rows hold values from -15000 to 14999.
        const std::string m =
            std::to_string(i % 2 ? static_cast<int>(random() % 30000) - 15000 : 7);
        mostlyOfMany.emplace_back(m.begin(), m.end());
    }
    std::vector<std::u16string> textsUp;
    // Twelve rows share each letter, so 300 rows run from "Zone A" to "Zone Y".
    for (int i = 0; i < 300; ++i)
        textsUp.push_back(u"Zone " + std::u16string(1, char16_t(u'A' + i / 12)));
    std::vector<std::u16string> textsDown(textsUp.rbegin(), textsUp.rend());
    const Keys cases[] = {
        {"numbers in order", TColumnType::ctInteger, TSortType::stNumeric, up},
        {"numbers reversed", TColumnType::ctInteger, TSortType::stNumeric, down},
        {"numbers all equal", TColumnType::ctInteger, TSortType::stNumeric, equal},
        {"numbers nearly in order", TColumnType::ctInteger, TSortType::stNumeric, nearly},
        {"numbers of few values", TColumnType::ctInteger, TSortType::stNumeric, few},
        {"numbers mostly of one value", TColumnType::ctInteger, TSortType::stNumeric, mostly},
        {"numbers in order but the last", TColumnType::ctInteger, TSortType::stNumeric, butLast},
        {"numbers in a few runs", TColumnType::ctInteger, TSortType::stNumeric, runs},
        {"numbers of hundreds of values", TColumnType::ctInteger, TSortType::stNumeric, hundreds},
        {"numbers of many values", TColumnType::ctInteger, TSortType::stNumeric, many},
        {"numbers mostly of one value among many", TColumnType::ctInteger, TSortType::stNumeric,
         mostlyOfMany},
        {"texts in order", TColumnType::ctString, TSortType::stAlphabetic, textsUp},
        {"texts reversed", TColumnType::ctString, TSortType::stAlphabetic, textsDown},
        {"texts all equal", TColumnType::ctString, TSortType::stAlphabetic, equal},
        {"texts in any case", TColumnType::ctString, TSortType::stCaseInsensitive, mixed},
    };
    // The key of a cell's text as the sort type orders it.
    auto keyOf = [](TSortType sort, const std::u16string& text) {
        // Packs a number into one 16-bit unit, so that comparing texts compares numbers. The
        // offset keeps negatives in order: -15000 becomes 17768 and 29999 becomes 62767, both
        // within the unit's range. A value below -32768 or above 32767 would not fit.
        if (sort == TSortType::stNumeric)
            return std::u16string(
                1, char16_t(0x8000 + std::stoi(std::string(text.begin(), text.end()))));
        if (sort == TSortType::stAlphabetic)
            return text;
        std::u16string folded;
        for (const char b : platform::wideToAnsi(text)) {
            // A plain char may be signed; without this cast an accented letter's byte would widen
            // to a wrong unit and sort out of place.
            const auto u = static_cast<unsigned char>(b);
            // Folds the 26 letters A to Z and no others, so "Zone" and "ZONE" share a key while
            // the upper- and lower-case umlauts keep different ones.
            folded.push_back(u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u + 32) : u);
        }
        return folded;
    };
    for (const Keys& k : cases) {
        Fixture f;
        addColumn(f.g, u"Key", k.type);
        addColumn(f.g, u"Row", TColumnType::ctInteger);
        addColumn(f.g, u"Other", TColumnType::ctInteger);
        for (size_t r = 0; r < k.texts.size(); ++r) {
            f.g.AddRow(1);
            const int row = static_cast<int>(r);
            f.s().GetCell(0, row)->SetAsString(k.texts[r]);
            f.s().GetCell(1, row)->SetAsInteger(row);
            // Forty values, so that every layout has ties in this column as well and sorting by it
            // gives a new starting order.
            f.s().GetCell(2, row)->SetAsInteger(static_cast<int>(random() % 40));
        }
        // Takes the keys from the cells' texts in their present order, so it must be called before
        // the sort it predicts.
        auto expected = [&](bool descending) {
            std::vector<std::pair<std::u16string, std::u16string>> rows;
            for (int r = 0; r < f.g.RowCount(); ++r)
                rows.emplace_back(keyOf(k.sort, f.g.Cells(0, r)), f.g.Cells(1, r));
            std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
                return descending ? b.first < a.first : a.first < b.first;
            });
            std::vector<std::u16string> out;
            for (const auto& row : rows)
                out.push_back(row.second);
            return out;
        };
        for (const auto& [sortBy, kind] :
             {std::pair{-1, TSortKind::skAscending}, std::pair{-1, TSortKind::skDescending},
              std::pair{2, TSortKind::skAscending}, std::pair{2, TSortKind::skDescending}}) {
            if (sortBy >= 0)
                f.s().SortColumn(sortBy, TSortType::stNumeric, TSortKind::skAscending, true);
            SCOPED_TRACE(std::string(k.name) + " " + std::to_string(sortBy) +
                         (kind == TSortKind::skDescending ? " down" : " up"));
            // Worked out after the optional sort by column 2, because ties are settled by the
            // order that sort leaves.
            const std::vector<std::u16string> want = expected(kind == TSortKind::skDescending);
            f.s().SortColumn(0, k.sort, kind, true);
            EXPECT_EQ(column(f.g, 1), want);
        }
    }
}

// Keys that stand in a few ascending runs, as a sort by another column leaves a column sorted
// before: integers of one sign (merged with their rows' numbers in 64 bits), fractions of both
// signs (keys too wide for that), states (a few values, in long stretches), texts and
// case-blind texts, with ties inside and across runs, a run of one row, an odd count of runs,
// the most runs merged and one more, a long run after a short one and before it, in both
// directions; and the same runs against the order asked (a column in order but for its last row,
// sorted the other way). The order is std::stable_sort's.
TEST(CellSort, KeysInAFewRunsSortAsStableSortDoes) {
    enum Kind { Integers, Fractions, States, Texts, CaseBlind };
    // The text with a zero inside is built with its length given; from the literal alone it would
    // end after the "a".
    const std::u16string pool[] = {u"",
                                   u"Zone",
                                   u"ZONE",
                                   u"zone",
                                   u"Zone 7",
                                   u"zone 7",
                                   u"\u00c4u\u00dferes",
                                   u"\u00e4u\u00dferes",
                                   std::u16string(u"a\0b", 3),
                                   u"a",
                                   u"A",
                                   std::u16string(30, u'x') + u"1",
                                   std::u16string(30, u'X') + u"2",
                                   u"\U0001F600",
                                   u"\u20ac 5",
                                   u"Stra\u00dfe"};
    // A kind's key of a value: a number, or the units the column orders a text by.
    struct Key {
        double number = 0;
        std::u16string text;
        // A kind fills one of the two fields and leaves the other at its default, so one
        // comparison serves numbers and texts alike. -0 and 0 compare equal here and are settled
        // as a tie.
        bool operator<(const Key& o) const {
            return number != o.number ? number < o.number : text < o.text;
        }
    };
    auto keyOf = [&](Kind kind, int v) {
        Key k;
        if (kind == Integers || kind == States)
            k.number = v;
        else if (kind == Fractions)
            k.number = v == 1501 ? -0.0 : (v - 1500) / 3.0;
        else if (kind == Texts)
            k.text = pool[v];
        else
            for (const char b : platform::wideToAnsi(pool[v])) {
                const auto u = static_cast<unsigned char>(b);
                k.text.push_back(u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u + 32) : u);
            }
        return k;
    };
    std::mt19937 random(23);
    for (const Kind kind : {Integers, Fractions, States, Texts, CaseBlind}) {
        const bool numbers = kind == Integers || kind == Fractions || kind == States;
        // Numbers take more than a thousand values (fewer are counted into place); the last
        // runs of texts start past the rows a text sort looks at first.
        std::vector<std::vector<size_t>> layouts = {{1, 7, numbers ? 1900u : 4200u, 2, 451}, {}};
        // Fills the second layout with 64 runs, of 2 to 71 rows for numbers and 2 to 9 for texts.
        for (int r = 0; r < 64; ++r)
            layouts[1].push_back(2 + random() % (numbers ? 70 : 8));
        layouts.push_back(layouts[1]);
        // The third layout is the second with one more run of five rows, which makes 65.
        layouts[2].push_back(5);
        layouts.push_back({numbers ? 2400u : 4200u, 1});
        layouts.push_back({3, numbers ? 2400u : 4200u});
        // The cells are described by value numbers: six for states, 3000 for the other numbers,
        // and the index into the pool for texts.
        const int values = kind == States ? 6 : numbers ? 3000 : static_cast<int>(std::size(pool));
        // The values in the order of their keys, and each value's rank there (equal keys alike).
        std::vector<int> all(static_cast<size_t>(values));
        for (int v = 0; v < values; ++v)
            all[static_cast<size_t>(v)] = v;
        std::stable_sort(all.begin(), all.end(),
                         [&](int a, int b) { return keyOf(kind, a) < keyOf(kind, b); });
        std::vector<int> rank(all.size());
        // The rank rises only where the key does. For the fractions 1500 and 1501 both get rank
        // 1500 and value 1502 gets 1501, so comparing ranks gives the same ties as comparing keys
        // without building the keys again.
        for (size_t i = 1; i < all.size(); ++i)
            rank[static_cast<size_t>(all[i])] =
                rank[static_cast<size_t>(all[i - 1])] +
                (keyOf(kind, all[i - 1]) < keyOf(kind, all[i]) ? 1 : 0);
        for (size_t layout = 0; layout < layouts.size(); ++layout) {
            for (const bool against : {false, true}) {
                for (const bool descending : {false, true}) {
                    // The first layout runs in all four combinations. The later ones leave out
                    // descending runs for a descending sort, which keeps the number of large grids
                    // down.
                    if (descending && layout > 0 && !against)
                        continue;
                    auto before = [&](int a, int b) {
                        const int x = rank[static_cast<size_t>(a)],
                                  y = rank[static_cast<size_t>(b)];
                        // The operands change places for a descending sort, so equal ranks still
                        // count as neither before nor after.
                        return descending ? y < x : x < y;
                    };
                    // Each run in the order asked, or against it; beyond the first layout it starts
                    // at the least key (of its order) and ends at the greatest, so that no two runs
                    // join.
                    auto runOrder = [&](int a, int b) {
                        return against ? before(b, a) : before(a, b);
                    };
                    std::vector<int> cells;
                    for (const size_t length : layouts[layout]) {
                        std::vector<int> run;
                        // Values are drawn with repetition, so a run has ties inside it and shares
                        // keys with the others.
                        for (size_t i = 0; i < length; ++i)
                            run.push_back(all[random() % all.size()]);
                        std::stable_sort(run.begin(), run.end(), runOrder);
                        if (layout > 0 && run.size() > 1) {
                            // When the two flags differ the run falls, so it starts with the
                            // greatest key and ends with the least. For states a rising run
                            // therefore starts with 0 and ends with 5, and the next one visibly
                            // starts over.
                            run.front() = descending != against ? all.back() : all.front();
                            run.back() = descending != against ? all.front() : all.back();
                        }
                        cells.insert(cells.end(), run.begin(), run.end());
                    }
                    Fixture f;
                    addColumn(f.g, u"Key",
                              kind == Integers || kind == States ? TColumnType::ctInteger
                              : kind == Fractions                ? TColumnType::ctFloat
                                                                 : TColumnType::ctString);
                    addColumn(f.g, u"Row", TColumnType::ctInteger);
                    for (size_t r = 0; r < cells.size(); ++r) {
                        f.g.AddRow(1);
                        const int row = static_cast<int>(r);
                        const int v = cells[r];
                        if (kind == Integers || kind == States)
                            f.s().GetCell(0, row)->SetAsInteger(v);
                        else if (kind == Fractions)
                            f.s().GetCell(0, row)->SetAsFloat(keyOf(kind, v).number);
                        else
                            f.s().GetCell(0, row)->SetAsString(pool[v]);
                        f.s().GetCell(1, row)->SetAsInteger(row);
                    }
                    std::vector<int> rows(cells.size());
                    for (size_t r = 0; r < rows.size(); ++r)
                        rows[r] = static_cast<int>(r);
                    // Sorts the row numbers by the values put into the cells, not by what the grid
                    // gives back, so a wrong conversion in a cell would show as well.
                    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
                        return before(cells[static_cast<size_t>(a)], cells[static_cast<size_t>(b)]);
                    });
                    std::vector<std::u16string> want;
                    for (const int r : rows) {
                        const std::string digits = std::to_string(r);
                        want.emplace_back(digits.begin(), digits.end());
                    }
                    SCOPED_TRACE(std::to_string(kind) + " layout " + std::to_string(layout) +
                                 (descending ? " down" : " up") + (against ? " against" : ""));
                    f.s().SortColumn(0,
                                     numbers         ? TSortType::stNumeric
                                     : kind == Texts ? TSortType::stAlphabetic
                                                     : TSortType::stCaseInsensitive,
                                     descending ? TSortKind::skDescending : TSortKind::skAscending,
                                     true);
                    EXPECT_EQ(column(f.g, 1), want);
                }
            }
        }
    }
}

// Numbers in order but for stretches of rows: rows added at the top or the end of a sorted
// column, a block changed in its middle, two such stretches, the same in the reverse order, with
// many ties (equal keys on both sides of a stretch and in it), fractions of both signs (keys
// wider than a row number leaves room for), and two sorted halves that do not make one run. The
// order is std::stable_sort's, in both directions.
TEST(CellSort, KeysInOrderButForStretchesSortAsStableSortDoes) {
    constexpr int kRows = 20000;
    std::mt19937 random(31);
    // Values spread evenly round zero: a range of 100000 gives -50000 to 49999. With a range of
    // 3000, the 20000 rows hold about seven of each value.
    auto values = [&](int range) {
        std::vector<int> v(kRows);
        for (int& x : v)
            x = static_cast<int>(random() % static_cast<unsigned>(range)) - range / 2;
        return v;
    };
    struct Layout {
        const char* name;
        std::vector<int> keys;
    };
    // Rows inside the given stretches, whose end is exclusive, keep their random values. The
    // others are sorted among themselves and put back into the places left, so the order continues
    // across each stretch.
    auto sortedBut = [&](int range, std::vector<std::pair<int, int>> out, bool reversed) {
        std::vector<int> v = values(range);
        std::vector<int> kept;
        std::vector<bool> isOut(kRows);
        for (auto [from, to] : out)
            for (int r = from; r < to; ++r)
                isOut[size_t(r)] = true;
        for (int r = 0; r < kRows; ++r)
            if (!isOut[size_t(r)])
                kept.push_back(v[size_t(r)]);
        if (reversed)
            std::sort(kept.begin(), kept.end(), std::greater<>());
        else
            std::sort(kept.begin(), kept.end());
        // The second counter moves on only at rows outside the stretches, so it takes the sorted
        // values one after another.
        for (int r = 0, k = 0; r < kRows; ++r)
            if (!isOut[size_t(r)])
                v[size_t(r)] = kept[size_t(k++)];
        return v;
    };
    std::vector<int> halves = values(100000);
    // Rows 0 to 299 stay random, rows 300 to 9999 are sorted, and so are rows 10000 to 19999. The
    // second half starts again with small values, so the two do not join.
    std::sort(halves.begin() + 300, halves.begin() + kRows / 2);
    std::sort(halves.begin() + kRows / 2, halves.end());
    const Layout layouts[] = {
        {"in order but the head", sortedBut(100000, {{0, 300}}, false)},
        {"in order but the tail", sortedBut(100000, {{kRows - 300, kRows}}, false)},
        {"in order but a block", sortedBut(100000, {{9000, 9300}}, false)},
        {"in order but the head and a block", sortedBut(100000, {{0, 200}, {12345, 12600}}, false)},
        {"reversed but the head", sortedBut(100000, {{0, 300}}, true)},
        {"reversed but a block", sortedBut(100000, {{9000, 9300}}, true)},
        {"ties in order but the head", sortedBut(3000, {{0, 300}}, false)},
        {"ties in order but a block", sortedBut(3000, {{9000, 9300}}, false)},
        {"ties reversed but a block", sortedBut(3000, {{9000, 9300}}, true)},
        {"two halves in order but the head", halves},
    };
    for (const Layout& layout : layouts) {
        for (const bool fractions : {false, true}) {
            Fixture f;
            addColumn(f.g, u"Key", fractions ? TColumnType::ctFloat : TColumnType::ctInteger);
            addColumn(f.g, u"Row", TColumnType::ctInteger);
            f.g.AddRow(kRows);
            auto key = [&](int r) {
                const int v = layout.keys[size_t(r)];
                // Dividing by a positive number keeps the order and the ties of the integers, so
                // one layout serves both column types.
                return fractions ? v / 7.0 : double(v);
            };
            for (int r = 0; r < kRows; ++r) {
                if (fractions)
                    f.s().GetCell(0, r)->SetAsFloat(key(r));
                else
                    f.s().GetCell(0, r)->SetAsInteger(layout.keys[size_t(r)]);
                f.s().GetCell(1, r)->SetAsInteger(r);
            }
            for (const bool descending : {false, true}) {
                SCOPED_TRACE(std::string(layout.name) + (fractions ? ", fractions" : "") +
                             (descending ? ", down" : ", up"));
                // The rows as they stand now, sorted by std::stable_sort.
                std::vector<std::pair<double, std::u16string>> rows;
                // The keys are read as numbers from the cells, so the expectation rests on the
                // same values that the store sorts by.
                for (int r = 0; r < kRows; ++r)
                    rows.emplace_back(f.g.Cell(0, r)->AsFloat(), f.g.Cells(1, r));
                std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
                    return descending ? b.first < a.first : a.first < b.first;
                });
                std::vector<std::u16string> want;
                for (const auto& row : rows)
                    want.push_back(row.second);
                f.s().SortColumn(0, TSortType::stNumeric,
                                 descending ? TSortKind::skDescending : TSortKind::skAscending,
                                 true);
                EXPECT_EQ(column(f.g, 1), want);
                // Back in the order filled, for the other direction.
                f.s().SortColumn(1, TSortType::stNumeric, TSortKind::skAscending, true);
            }
        }
    }
}

// Rows moved, inserted and deleted after sorts still hold their own cells, styles and hints.
TEST(CellStore, RowsKeepTheirCellsThroughSortsAndRowChanges) {
    Fixture f;
    addColumn(f.g, u"K", TColumnType::ctInteger);
    addColumn(f.g, u"V", TColumnType::ctString);
    // A plain copy of what one row should hold. The same operation is applied to the grid and to a
    // vector of these, and the two are compared after each step.
    struct Model {
        int key;
        std::u16string text;
        std::u16string hint;
        int height;
    };
    std::vector<Model> model;
    std::mt19937 random(7);
    // Gives a number from 0 to n - 1; n must not be 0, as the remainder would be undefined.
    auto pick = [&](size_t n) { return static_cast<int>(random() % n); };
    for (int r = 0; r < 40; ++r) {
        f.g.AddRow(1);
        const int key = pick(10);
        // Digit and letter together name the row: row 23 becomes "r3C", so the forty texts differ
        // although the keys repeat.
        const std::u16string text = u"r" + std::u16string(1, char16_t(u'0' + r % 10)) +
                                    std::u16string(1, char16_t(u'A' + r / 10));
        f.s().GetCell(0, r)->SetAsInteger(key);
        f.s().GetCell(1, r)->SetAsString(text);
        f.s().GetCell(1, r)->SetHint(u"h" + text);
        // The height belongs to the row record and the hint to a cell, so both kinds of data are
        // followed through the changes.
        f.s().GetRow(r)->Height = r;
        model.push_back({key, text, u"h" + text, r});
    }
    for (int step = 0; step < 200; ++step) {
        const int n = static_cast<int>(model.size());
        switch (pick(7)) {
        case 0: {
            const bool down = pick(2) == 1;
            f.s().SortColumn(0, TSortType::stNumeric,
                             down ? TSortKind::skDescending : TSortKind::skAscending, true);
            std::stable_sort(model.begin(), model.end(), [&](const Model& a, const Model& b) {
                return down ? b.key < a.key : a.key < b.key;
            });
            break;
        }
        case 1: {
            // One more than the last index is allowed here, which inserts behind the last row.
            const int at = pick(size_t(n) + 1);
            f.s().InsertRow(at);
            f.s().GetCell(0, at)->SetAsInteger(step % 10);
            // No hint is set on the new row, and the model expects an empty one: a cell may not
            // bring along a hint from a row deleted earlier.
            f.s().GetCell(1, at)->SetAsString(u"new");
            f.s().GetRow(at)->Height = 100 + step;
            model.insert(model.begin() + at, {step % 10, u"new", u"", 100 + step});
            break;
        }
        case 2:
            // Keeps at least one row, since the other steps pick a row by the remainder of the row
            // count.
            if (n > 1) {
                const int at = pick(size_t(n));
                f.s().DeleteRow(at);
                model.erase(model.begin() + at);
            }
            break;
        case 3: {
            const int from = pick(size_t(n));
            const int to = pick(size_t(n));
            // The target is the index the row has after the move. Removing it first and inserting
            // it at that index is the same thing: moving 1 to 3 in a, b, c, d gives a, c, d, b.
            f.s().MoveRow(from, to);
            Model moved = model[size_t(from)];
            model.erase(model.begin() + from);
            model.insert(model.begin() + to, moved);
            break;
        }
        case 4: {
            const int a = pick(size_t(n));
            const int b = pick(size_t(n));
            // Both indexes may be the same, and the swap must then change nothing.
            f.s().SwapRows(a, b);
            std::swap(model[size_t(a)], model[size_t(b)]);
            break;
        }
        case 5:
            // The other direction of a sorted column reverses the rows.
            f.s().SortColumn(0, TSortType::stNumeric, TSortKind::skAscending, true);
            // Not forced, so this reverses the rows just sorted. The model does the same in two
            // parts, a stable ascending sort and a reversal, which also turns the ties round.
            f.s().SortColumn(0, TSortType::stNumeric, TSortKind::skDescending, false);
            std::stable_sort(model.begin(), model.end(),
                             [](const Model& a, const Model& b) { return a.key < b.key; });
            std::reverse(model.begin(), model.end());
            break;
        default: {
            const int at = pick(size_t(n));
            // Changes the hint of one cell in the middle of the sequence; a hint shared between
            // cells would show up as a difference in another row.
            f.s().GetCell(1, at)->SetHint(u"set" + std::u16string(1, char16_t(u'0' + step % 10)));
            model[size_t(at)].hint = f.s().GetCell(1, at)->Hint();
            break;
        }
        }
        // Stops the test at the first difference, because later steps would build on two states
        // that no longer match.
        ASSERT_EQ(f.g.RowCount(), static_cast<int>(model.size()));
        for (int r = 0; r < f.g.RowCount(); ++r) {
            const Model& m = model[size_t(r)];
            ASSERT_EQ(f.s().GetCell(0, r)->GetAsInteger(), m.key) << step << " row " << r;
            ASSERT_EQ(f.s().GetCell(1, r)->GetAsString(), m.text) << step << " row " << r;
            ASSERT_EQ(f.s().GetCell(1, r)->Hint(), m.hint) << step << " row " << r;
            ASSERT_EQ(f.s().GetRow(r)->Height, m.height) << step << " row " << r;
            // Looks up the index from the row record, and on the next line from a cell, so the way
            // back from both must stay right after rows have moved.
            ASSERT_EQ(f.s().GetRowIndex(f.s().GetRow(r)), r);
            ASSERT_EQ(f.s().GetCellRowIndex(f.s().GetCell(1, r)), r);
        }
    }
}

TEST(CellSort, CustomOrderUsesTheHandlerAndAFailingHandlerLeavesTheSortState) {
    Fixture f;
    addColumn(f.g, u"A", TColumnType::ctInteger);
    f.g.AddCells({u"1", u"2", u"3", u"4", u"5"});
    int calls = 0;
    f.g.OnCompare = [&](QObject*, TCell* a, TCell* b, int& compare) {
        ++calls;
        // A negative answer puts the first cell ahead: for 5 and 2 it is -3, so 5 comes first and
        // an ascending custom sort runs from large to small.
        compare = b->GetAsInteger() - a->GetAsInteger(); // largest first
    };
    f.s().SortColumn(0, TSortType::stCustom, TSortKind::skAscending, false);
    EXPECT_EQ(column(f.g, 0), (std::vector<std::u16string>{u"5", u"4", u"3", u"2", u"1"}));
    EXPECT_GT(calls, 0);
    EXPECT_EQ(f.s().SortedColumn(), 0);

    // A handler that answers at random cannot lead the sort astray.
    int n = 0;
    // The answers cycle through -1, 0 and 1 whatever the cells hold, so no order fits them. The
    // sort must still finish with its five rows, and their order is not checked.
    f.g.OnCompare = [&](QObject*, TCell*, TCell*, int& compare) { compare = (n++ % 3) - 1; };
    f.s().SortColumn(0, TSortType::stCustom, TSortKind::skDescending, true);
    EXPECT_EQ(f.g.RowCount(), 5);

    // The error leaves the handler in the middle of the sort and must reach the caller.
    f.g.OnCompare = [](QObject*, TCell*, TCell*, int&) { throw classlib::Exception("no"); };
    EXPECT_THROW(f.s().SortColumn(0, TSortType::stCustom, TSortKind::skAscending, true),
                 classlib::Exception);
    // The column no longer counts as sorted after the failure, while the kind is still that of the
    // descending sort before it, although ascending was asked for.
    EXPECT_FALSE(f.s().Sorted());
    EXPECT_EQ(f.s().SortKind(), TSortKind::skDescending) << "the earlier kind stays";
}

} // namespace cell_store_test
