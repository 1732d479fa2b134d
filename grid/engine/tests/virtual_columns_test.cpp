// The virtual and GUID columns with their own cells in the store: texts asked from and handed to
// the program with the cell's coordinates, conversions that raise on texts that are no number,
// fresh identifiers per row that refuse any other text, and framing texts on screen only.
#include "classlib/format/errors.h"
#include "grid/engine/columns/virtual_columns.h"
#include "grid/engine/tests/kinds_support.h"

#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>

namespace virtual_columns_test {

using namespace grid;

namespace {

// Column 0 has no handlers and column 1 has both, so one screen shows a virtual cell with and
// without the program's answer. The member initialisers add the columns in declaration order, and
// swapping them would swap the indices the tests use.
struct VirtualScreen : kinds_testing::KindsScreen {
    TVlVirtualColumn* plain = g->Columns()->Add<TVlVirtualColumn>(u"Plain");
    TVlVirtualColumn* named = g->Columns()->Add<TVlVirtualColumn>(u"Named");
    std::vector<std::tuple<int, int, std::u16string>> setTexts;
    int changes = 0;
    VirtualScreen() {
        named->SetTextBefore(u"[");
        named->SetTextAfter(u"]");
        named->OnGetText = [](QObject*, int col, int row, std::u16string& value) {
            value = QString("%1,%2").arg(col).arg(row).toStdU16String();
        };
        named->OnSetText = [this](QObject* sender, int col, int row, const std::u16string& v) {
            EXPECT_EQ(sender, named);
            setTexts.emplace_back(col, row, v);
        };
        // The rows are added before OnChange is attached, so changes counts only what a test
        // writes itself. OnSetText is already attached here, so the exact list checked later also
        // shows that adding rows hands over no text.
        g->AddRow(3);
        g->OnChange = [this](QObject*, int, int) { ++changes; };
    }
};

} // namespace

TEST(VirtualColumn, CellsAskTheProgramForTheirTextWithTheirCoordinates) {
    VirtualScreen s;
    EXPECT_EQ(s.g->Cells(0, 1), u"") << "no handler: empty";
    EXPECT_EQ(s.g->Cells(1, 2), u"1,2");
    // Cells gives the bare answer of the handler, and only the draw text wraps it: column 1, row 0
    // answers 1,0 and is drawn as [1,0].
    EXPECT_EQ(s.g->GetDrawText(1, 0), u"[1,0]");
    s.show();
    s.picture("virtual");
    EXPECT_TRUE(s.errors.empty());
}

// Every typed setter ends in OnSetText with a text, and setTexts keeps them in the order of the
// calls, not of the rows: 2, 1, 0.
TEST(VirtualColumn, WrittenValuesReachTheProgramAsTextAndRaiseChanges) {
    VirtualScreen s;
    s.g->Cell(1, 2)->SetAsString(u"abc");
    EXPECT_EQ(s.changes, 1);
    // The count goes from 1 to 3 because one integer write raises OnChange twice, while OnSetText
    // still runs once for it.
    s.g->Cell(1, 1)->SetAsInteger(5);
    EXPECT_EQ(s.changes, 3) << "the text, then the integer";
    s.g->Cell(1, 0)->SetAsBoolean(true);
    using Set = std::tuple<int, int, std::u16string>;
    EXPECT_EQ(s.setTexts, (std::vector<Set>{{1, 2, u"abc"}, {1, 1, u"5"}, {1, 0, u"True"}}));
}

TEST(VirtualColumn, NumbersAreReadFromTheTextAndNoNumberRaises) {
    VirtualScreen s;
    std::u16string answer = u"42";
    // The handler holds answer by reference, so assigning to it changes what the next read gets
    // without touching the grid. A cell that remembered 42 would fail the loop below.
    s.plain->OnGetText = [&](QObject*, int, int, std::u16string& value) { value = answer; };
    EXPECT_EQ(s.g->Cell(0, 0)->GetAsInteger(), 42);
    EXPECT_DOUBLE_EQ(s.g->Cell(0, 0)->GetAsFloat(), 42.0);
    // An empty text must raise as well and not read as 0, and 4x must not be read as 4 up to the
    // first bad character.
    for (const char16_t* bad : {u"", u"4x"}) {
        answer = bad;
        EXPECT_THROW(s.g->Cell(0, 0)->GetAsInteger(), classlib::EConvertError);
        EXPECT_THROW(s.g->Cell(0, 0)->GetAsFloat(), classlib::EConvertError);
    }
}

TEST(VirtualColumn, AnExceptionOfTheTextHandlerWhilePaintingReachesTheApplication) {
    VirtualScreen s;
    s.plain->OnGetText = [](QObject*, int, int, std::u16string&) {
        throw std::runtime_error("no data source");
    };
    s.show();
    // Both show and repaint can paint the failing cells, so the test asks for at least one error
    // and compares only the first, not their number.
    s.g->repaint();
    memory_testing::settle();
    ASSERT_FALSE(s.errors.empty());
    EXPECT_EQ(s.errors[0], "no data source");
    // The other column still painted.
    s.picture("virtual-failing");
}

// The identifiers made with the rows are kept in ids, and every refused write below is checked
// against them. Row 1 serves the refusals and an accepted text, row 2 the direct GUID setter, and
// row 0 stays untouched until the typing at the end.
TEST(GuidColumn, EachNewCellGetsItsOwnIdentifierAndOtherTextIsRefused) {
    kinds_testing::KindsScreen s(420, 160);
    auto* guid = s.g->Columns()->Add<TVlGuidColumn>(u"Id");
    guid->SetWidth(300);
    guid->SetOptions(guid->Options() | TColumnOption::coEditing);
    guid->SetTextBefore(u"ID: ");
    EXPECT_EQ(guid->ColumnType(), TColumnType::ctGuid);
    s.g->AddRow(2);
    // One row comes in at the top after two were appended, so identifiers are checked for both
    // ways of making a row.
    s.g->InsertRow(0);
    const std::wregex form(LR"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    std::vector<std::u16string> ids;
    for (int row = 0; row < 3; ++row) {
        const std::u16string id = s.g->Cells(0, row);
        // The standard regex classes have no ready form for char16_t, so the text is widened unit
        // by unit. The length of 38 is 32 hex digits, 4 dashes and 2 braces.
        const std::wstring wide(id.begin(), id.end());
        EXPECT_TRUE(std::regex_match(wide, form)) << row;
        EXPECT_EQ(id.size(), 38u);
        ids.push_back(id);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(s.g->GetDrawText(0, 1), ids[1]) << "no framing text in the cell text";

    TCell* cell = s.g->Cell(0, 1);
    EXPECT_THROW(cell->SetAsString(u"abc"), classlib::EConvertError);
    EXPECT_THROW(cell->SetAsInteger(5), classlib::EConvertError);
    EXPECT_THROW(cell->SetAsBoolean(true), classlib::EConvertError);
    EXPECT_THROW(cell->GetAsInteger(), classlib::EConvertError);
    EXPECT_EQ(s.g->Cells(0, 1), ids[1]) << "the identifier stays";
    // Lower-case digits are accepted, and the text reads back in upper case.
    cell->SetAsString(u"{0f8fad5b-d9cb-469f-a165-70867728950e}");
    EXPECT_EQ(s.g->Cells(0, 1), u"{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    auto* guidCell = dynamic_cast<TGuidCell*>(s.g->Cell(0, 2));
    ASSERT_NE(guidCell, nullptr);
    guidCell->SetAsGuid(classlib::StringToGUID("{00000000-0000-0000-0000-000000000001}"));
    EXPECT_EQ(s.g->Cells(0, 2), u"{00000000-0000-0000-0000-000000000001}");
    guidCell->Clear();
    EXPECT_EQ(s.g->Cells(0, 2), u"{00000000-0000-0000-0000-000000000001}") << "clearing keeps it";

    // Typed into through the plain editor: a bad text reaches the application and is refused.
    s.show();
    // Row 0 still has its first identifier, so comparing with ids[0] shows that the refused edit
    // left it alone.
    s.g->SelectCell(0, 0, {}, true);
    s.type("x");
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.g->Cells(0, 0), ids[0]);
    EXPECT_FALSE(s.errors.empty());
    s.picture("guids");
}

} // namespace virtual_columns_test
