// The in-memory grid on a screen: rows added from texts, edited by typing, sorted by header
// clicks, rows inserted and deleted around the selection, footers and the start row count.
#include "classlib/format/errors.h"
#include "classlib/controls/popup.h"
#include "classlib/format/format_settings.h"
#include "grid/controls/tests/edit_support.h"
#include "grid/engine/columns/number_columns.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"
#include "platform/app_exception.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace vela_grid_test {

using namespace grid;
using classlib::TPoint;
using grid_testing::shownHint;
using memory_testing::addColumn;
using memory_testing::settle;

struct Screen {
    QWidget window;
    TVelaGrid* g = new TVelaGrid(nullptr, &window);
    std::vector<std::string> errors;
    platform::ApplicationExceptionHandler previous;

    Screen() {
        memory_testing::prepareGrid(*g);
        window.resize(360, 220);
        g->SetBounds(0, 0, 350, 210);
        addColumn(*g, u"Name", TColumnType::ctString, 90);
        addColumn(*g, u"Count", TColumnType::ctInteger, 70);
        addColumn(*g, u"Price", TColumnType::ctFloat, 70);
        previous = platform::setApplicationExceptionHandler(
            [this](std::exception_ptr e) { errors.push_back(platform::exceptionMessage(e)); });
        g->AddCells({u"pear", u"3", u"1.5", u"apple", u"12", u"0.25", u"fig", u"7", u"4"});
        window.show();
        if (QTest::qWaitForWindowExposed(&window)) {
            QApplication::setActiveWindow(&window);
            g->SetFocus();
            settle();
        }
    }
    ~Screen() { platform::setApplicationExceptionHandler(previous); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
        settle();
    }
    // Key by key to whatever has the focus, as from the keyboard (the first key opens the editor).
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            QTest::keyClicks(QApplication::focusWidget(), QString(QChar(*c)));
            settle();
        }
    }
    std::vector<std::u16string> names() {
        std::vector<std::u16string> out;
        for (int r = 0; r < g->RowCount(); ++r)
            out.push_back(g->Cells(0, r));
        return out;
    }
    TPoint header(int column) {
        const classlib::TRect r = g->GetCellRect(column, 0);
        return TPoint((r.Left + r.Right) / 2, g->GetHeaderRect().Top + 5);
    }
    QImage picture(const char* name) {
        QImage image(g->size(), QImage::Format_RGB32);
        g->render(&image);
        const QString dir = (QString(KX_BINARY_DIR) + "/test-pictures/grid-memory");
        QDir().mkpath(dir);
        image.save(dir + "/" + name + ".png");
        return image;
    }
};

TEST(VelaGrid, TypingEditsATypedCellAndABadNumberIsRefusedWithTheValueKept) {
    Screen s;
    ASSERT_EQ(s.g->RowCount(), 3);
    s.g->SelectCell(1, 1, {}, true);
    s.type("42");
    ASSERT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit)) << "typing starts an edit";
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.g->Cell(1, 1)->AsInteger(), 42);
    EXPECT_TRUE(s.errors.empty());

    s.g->SelectCell(1, 2, {}, true);
    s.type("12a");
    s.key(Qt::Key_Return);
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("12a"), std::string::npos) << s.errors[0];
    EXPECT_EQ(s.g->Cell(1, 2)->AsInteger(), 7) << "the old value stays";
    s.picture("edited");
}

// Characters as a keyboard with an input method gives them: each its own key event with its
// text, to whatever has the focus.
void typeText(const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &release);
        settle();
    }
}

// The wheel or the scroll bar took the selected row out of view (above or below it), with no
// edit open, or the scroll bar in the middle of one (the wheel scrolls no edited grid): what is
// typed next brings the row back into view and is stored whole there, and a click on another row
// stores nothing more into it.
TEST(VelaGrid, TypingAfterTheSelectedRowScrolledAwayEditsItInView) {
    enum class Away { WheelDown, BarDown, BarUp };
    for (Away away : {Away::WheelDown, Away::BarDown, Away::BarUp})
        for (bool editing : {false, true}) {
            if (editing && away == Away::WheelDown)
                continue;
            SCOPED_TRACE(std::to_string(int(away)) + (editing ? " editing" : ""));
            Screen s;
            for (int i = 0; i < 40; ++i)
                s.g->AddCells({QString("row%1").arg(i + 3).toStdU16String(), u"1", u"1"});
            const int row = away == Away::BarUp ? 30 : 1;
            if (row > 1)
                s.g->VertScrollBar()->SetPosition(row - 2);
            settle();
            s.g->SelectCell(0, row, {}, true);
            ASSERT_TRUE(s.g->IsRowInView(row));
            const std::u16string before = editing ? u"ab" : u"";
            if (editing)
                s.type("ab");
            switch (away) {
            case Away::WheelDown:
                for (int i = 0; i < 4; ++i) {
                    const QPointF at(20, 60);
                    QWheelEvent wheel(at, s.g->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(s.g, &wheel);
                }
                break;
            case Away::BarDown:
            case Away::BarUp:
                for (int i = 0; i < 4; ++i)
                    s.g->Perform(classlib::WM_VSCROLL,
                                 away == Away::BarUp ? classlib::SB_PAGEUP : classlib::SB_PAGEDOWN,
                                 0);
                break;
            }
            settle();
            ASSERT_FALSE(s.g->IsRowInView(row));
            typeText(QString::fromUtf16(u"防盗报警系统"));
            EXPECT_TRUE(s.g->IsRowInView(row));
            ASSERT_TRUE(s.g->InplaceEdit());
            EXPECT_TRUE(s.g->InplaceEdit()->isVisible());
            const int other = row == 1 ? s.g->TopRow() + 2 : s.g->TopRow();
            ASSERT_NE(other, row);
            memory_testing::click(*s.g, TPoint(20, s.g->GetCellRect(0, other).Top + 3));
            EXPECT_EQ(s.g->Cells(0, row), before + u"防盗报警系统");
            EXPECT_EQ(s.g->Cells(0, other), QString("row%1").arg(other).toStdU16String());
            EXPECT_TRUE(s.errors.empty()) << s.errors.front();
        }
}

// A number cell: a sign it cannot take is left out and the user told so; the decimal mark starts
// an edit.
TEST(VelaGrid, ANumberCellTakesEveryKeyAndRefusesWhatIsNoNumberWhole) {
    Screen s;
    auto* amount = s.g->Columns()->Add<TVlNumberColumn>(u"Amount");
    amount->SetOptions(amount->Options() | TColumnOption::coEditing);
    s.g->SelectCell(amount->GetIndex(), 1, {}, true);
    const double before = s.g->Cell(amount->GetIndex(), 1)->AsFloat();
    // A sign where the column takes none starts the edit too, and is said there: the keys typed
    // after it never make a number without it.
    s.type("-");
    ASSERT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
    EXPECT_TRUE(shownHint().contains("no sign")) << shownHint().toStdString();
    const char mark = classlib::FormatSettings().DecimalSeparator;
    s.type(mark == ',' ? ",5" : ".5");
    EXPECT_TRUE(shownHint().contains("no sign")) << "still said";
    s.key(Qt::Key_Return);
    ASSERT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit)) << "the edit stays open";
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("Amount: "), std::string::npos) << s.errors[0];
    EXPECT_NE(s.errors[0].find("no sign"), std::string::npos) << s.errors[0];
    EXPECT_EQ(s.g->Cell(amount->GetIndex(), 1)->AsFloat(), before);
    s.key(Qt::Key_Escape);
    s.errors.clear();
    s.type(mark == ',' ? ",5" : ".5");
    ASSERT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.g->Cell(amount->GetIndex(), 1)->AsFloat(), 0.5);
    // Where the column takes signs, a sign typed first is kept.
    amount->SetEditOptions(eoAllowFloat | eoAllowSigns);
    s.type("-7");
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.g->Cell(amount->GetIndex(), 1)->AsFloat(), -7);
    EXPECT_TRUE(s.errors.empty()) << s.errors.front();
}

// Rows taller than the grid: Page Down and Page Up go on row by row, each shown at the top.
TEST(VelaGrid, PageKeysGoOnRowByRowWhenNoWholeRowShows) {
    Screen s;
    for (int r = 0; r < s.g->RowCount(); ++r)
        s.g->SetRowHeight(r, 400);
    s.g->SelectCell(0, 0, {}, true);
    settle();
    ASSERT_EQ(s.g->GetVisibleCount(false), 0);
    for (int row : {1, 2, 2}) {
        s.key(Qt::Key_PageDown);
        EXPECT_EQ(s.g->SelectedRow(), row);
        EXPECT_EQ(s.g->TopRow(), row);
    }
    s.key(Qt::Key_PageUp);
    EXPECT_EQ(s.g->SelectedRow(), 1);
    EXPECT_EQ(s.g->TopRow(), 1);
    s.type("kiwi");
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.g->Cells(0, 1), u"kiwi");
    s.key(Qt::Key_Down);
    EXPECT_EQ(s.g->SelectedRow(), 2);
    EXPECT_EQ(s.g->TopRow(), 2);
    s.type("fig2");
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.g->Cells(0, 2), u"fig2");
}

// Page Down and Page Up with a cell editor open store what was typed before the selection moves,
// at any row height (rows taller than the grid page row by row).
TEST(VelaGrid, PageKeysStoreTheOpenEditFirst) {
    for (int height : {0, 400}) {
        SCOPED_TRACE(height);
        Screen s;
        for (int i = 0; i < 40; ++i)
            s.g->AddCells({QString("row%1").arg(i + 3).toStdU16String(), u"1", u"1"});
        if (height > 0)
            for (int r = 0; r < s.g->RowCount(); ++r)
                s.g->SetRowHeight(r, height);
        s.g->SelectCell(0, 1, {}, true);
        settle();
        s.type("kiwi");
        ASSERT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
        s.key(Qt::Key_PageDown);
        EXPECT_FALSE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
        EXPECT_EQ(s.g->Cells(0, 1), u"kiwi");
        const int row = s.g->SelectedRow();
        EXPECT_GT(row, 1);
        s.type("fig");
        s.key(Qt::Key_PageUp);
        EXPECT_EQ(s.g->Cells(0, row), u"fig");
        EXPECT_LT(s.g->SelectedRow(), row);
        EXPECT_EQ(s.g->Cells(0, 1), u"kiwi");
        EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    }
}

// Tab in a cell editor of a grid that takes no tabs stores what was typed and ends the edit: the
// focus goes on to the next control, or back to the grid when there is none, and what is typed
// next is taken there.
TEST(VelaGrid, TabInACellEditorStoresAndEndsTheEdit) {
    for (bool another : {false, true}) {
        SCOPED_TRACE(another ? "a control after the grid" : "the grid alone");
        Screen s;
        ASSERT_FALSE(s.g->WantTabs());
        QLineEdit* next = nullptr;
        if (another) {
            next = new QLineEdit(&s.window);
            next->setGeometry(0, 212, 100, 8);
            next->show();
        }
        s.g->SelectCell(0, 1, {}, true);
        settle();
        s.type("first");
        s.key(Qt::Key_Tab);
        EXPECT_FALSE(s.g->GridState().testFlag(TGridStateFlag::gtEdit));
        EXPECT_EQ(s.g->Cells(0, 1), u"first");
        EXPECT_FALSE(s.g->InplaceEdit() && s.g->InplaceEdit()->isVisible());
        s.type("second");
        s.key(Qt::Key_Return);
        if (another) {
            EXPECT_EQ(next->text(), "second");
            EXPECT_EQ(s.g->Cells(0, 1), u"first");
        } else {
            EXPECT_EQ(s.g->Cells(0, 1), u"second");
        }
        EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    }
}

// Rows taller than the grid: Ctrl+End and End show the last row at the top, as the scroll bar's
// bottom does, and what is typed then is seen in it.
TEST(VelaGrid, EndWithRowsTallerThanTheGridShowsTheLastRow) {
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::NoModifier)}) {
        Screen s;
        for (int r = 0; r < s.g->RowCount(); ++r)
            s.g->SetRowHeight(r, 400);
        s.g->SelectCell(0, 0, {}, true);
        settle();
        s.key(Qt::Key_End, modifiers);
        EXPECT_EQ(s.g->SelectedRow(), 2);
        EXPECT_EQ(s.g->TopRow(), 2);
        EXPECT_EQ(s.g->GetCellRect(0, 2).Top, s.g->GetBodyRect().Top);
        s.type("kiwi");
        ASSERT_TRUE(s.g->InplaceEdit());
        EXPECT_TRUE(s.g->InplaceEdit()->isVisible());
        s.key(Qt::Key_Return);
        EXPECT_EQ(s.g->Cells(0, 2), u"kiwi");
        s.g->Perform(classlib::WM_VSCROLL, classlib::SB_TOP, 0);
        s.g->Perform(classlib::WM_VSCROLL, classlib::SB_BOTTOM, 0);
        EXPECT_EQ(s.g->TopRow(), 2);
        EXPECT_TRUE(s.errors.empty()) << s.errors.front();
    }
}

TEST(VelaGrid, HeaderClicksSortReverseAndTheSelectionFollowsItsRecord) {
    Screen s;
    s.g->SelectCell(0, 0, {}, true); // pear
    memory_testing::click(*s.g, s.header(0));
    EXPECT_EQ(s.names(), (std::vector<std::u16string>{u"apple", u"fig", u"pear"}));
    EXPECT_EQ(s.g->SelectedRow(), 2);
    EXPECT_EQ(s.g->Cells(1, 0), u"12") << "rows move whole";
    const QImage sorted = s.picture("sorted-by-name");
    memory_testing::click(*s.g, s.header(0));
    EXPECT_EQ(s.names(), (std::vector<std::u16string>{u"pear", u"fig", u"apple"}));
    EXPECT_EQ(s.g->SelectedRow(), 0);
    // A numeric column sorts by value, not by text.
    (*s.g->Columns())[1]->SetSortType(TSortType::stNumeric);
    memory_testing::click(*s.g, s.header(1));
    EXPECT_EQ(s.names(), (std::vector<std::u16string>{u"pear", u"fig", u"apple"}));
    const QImage byCount = s.picture("sorted-by-count");
    EXPECT_NE(sorted, byCount);
}

TEST(VelaGrid, InsertedRowsMoveTheSelectionOnlyWhenAboveIt) {
    Screen s;
    s.g->SelectCell(0, 1, {}, true);
    s.g->InsertRow(3);
    EXPECT_EQ(s.g->SelectedRow(), 1) << "below the selection: it stays on its row";
    s.g->InsertRow(1);
    EXPECT_EQ(s.g->SelectedRow(), 2);
    EXPECT_EQ(s.g->Cells(0, 2), u"apple");
    EXPECT_EQ(s.g->LastAddedRow(), 1);
    EXPECT_EQ(s.g->LastVisibleRow(), 4);
    s.g->DeleteRow(1);
    EXPECT_EQ(s.g->SelectedRow(), 1);
    EXPECT_EQ(s.g->Cells(0, 1), u"apple");
    s.g->AddRow(0);
    EXPECT_EQ(s.g->LastAddedRow(), 1) << "adding no row changes nothing";
}

TEST(VelaGrid, FootersStartFromTheFirstCountedRowAndAverageOverCountedRows) {
    Screen s;
    struct Case {
        TFormulaKind kind;
        bool visibleOnly;
        std::u16string caption;
    };
    // Prices 1.5, 0.25, 4; row 0 hidden below.
    const Case cases[] = {
        {TFormulaKind::fkSum, false, u"5.75"},
        {TFormulaKind::fkAverage, false, u"1.91666666666667"},
        {TFormulaKind::fkMaximum, false, u"4"},
        {TFormulaKind::fkMinimum, false, u"0.25"},
        {TFormulaKind::fkCount, false, u"3"},
        {TFormulaKind::fkDistinct, false, u"3"},
        {TFormulaKind::fkSum, true, u"4.25"},
        {TFormulaKind::fkAverage, true, u"2.125"},
        {TFormulaKind::fkMaximum, true, u"4"},
        {TFormulaKind::fkMinimum, true, u"0.25"},
        {TFormulaKind::fkDistinct, true, u"2"},
        {TFormulaKind::fkCount, true, u"3"},
    };
    TVlCustomColumn* price = (*s.g->Columns())[2];
    for (const Case& c : cases) {
        s.g->SetRowVisible(0, !c.visibleOnly);
        price->Footer().SetFormulaKind(c.kind);
        s.g->CalculateFooter(c.visibleOnly);
        EXPECT_EQ(price->Footer().Caption(), c.caption)
            << static_cast<int>(c.kind) << " visibleOnly " << c.visibleOnly;
    }
    // Nothing counts: the average is 0, not a division by zero.
    for (int r = 0; r < 3; ++r)
        s.g->SetRowVisible(r, false);
    price->Footer().SetFormulaKind(TFormulaKind::fkAverage);
    s.g->CalculateFooter(true);
    EXPECT_EQ(price->Footer().Caption(), u"0");
    price->Footer().SetFormulaKind(TFormulaKind::fkCustom);
    s.g->OnColumnFooterValue = [](QObject*, int, double& v) { v = 7; };
    s.g->OnFooterCalculate = [](QObject*, int, double& v) { v *= 2; };
    s.g->CalculateFooter(false);
    EXPECT_EQ(price->Footer().Caption(), u"14");
}

TEST(VelaGrid, BestFitAfterASortVisitsEveryRowOnceAndSkipsHiddenRows) {
    Screen s;
    TVlCustomColumn* name = (*s.g->Columns())[0];
    name->SetPadding(2);
    s.g->AddCells({u"a much longer name than the rest", u"1", u"0"});
    s.g->SortColumn((*s.g->Columns())[1], true);
    ASSERT_EQ(s.names()[0], u"a much longer name than the rest");
    std::vector<int> visits;
    s.g->OnApplyCell = [&](QObject*, int, int row, std::u16string&) { visits.push_back(row); };
    s.g->BestFitColumn(0, TBestFitMode::bfCells, false);
    std::sort(visits.begin(), visits.end());
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 3}));

    s.g->SetRowVisible(0, false);
    s.g->BestFitColumn(0, TBestFitMode::bfCells, true);
    s.g->Canvas().SetFont(name->Font());
    EXPECT_EQ(name->Width(), 2 * 2 + s.g->Canvas().TextWidthW(u"apple") + 5)
        << "the widest shown name";
}

TEST(VelaGrid, StartRowCountAddsAtTheEndAndDeletesFromTheTop) {
    Screen s;
    s.g->ClearRows();
    s.g->SetStartRowCount(5);
    ASSERT_EQ(s.g->RowCount(), 5);
    for (int r = 0; r < 5; ++r)
        s.g->SetCells(0, r, std::u16string(1, static_cast<char16_t>(u'a' + r)));
    s.g->SetStartRowCount(3);
    EXPECT_EQ(s.names(), (std::vector<std::u16string>{u"c", u"d", u"e"}));
    s.g->SetStartRowCount(-1);
    EXPECT_EQ(s.g->StartRowCount(), 3);
    const int size = s.g->RowSize();
    s.g->SetRowSize(0);
    EXPECT_EQ(s.g->RowSize(), size);
    s.g->AddRow(1);
    EXPECT_EQ(s.g->RowHeight(3), size);
}

TEST(VelaGrid, AddCellsFillRowsAndColumns) {
    Screen s;
    s.g->ClearRows();
    s.g->AddCells({u"a", u"1", u"2", u"b", u"3"});
    ASSERT_EQ(s.g->RowCount(), 2);
    EXPECT_EQ(s.g->Cells(1, 1), u"3");
    EXPECT_EQ(s.g->Cells(2, 1), u"0");
    s.g->AddCells({u"x", u"y", u"z"}, 0);
    EXPECT_EQ(s.names(), (std::vector<std::u16string>{u"x", u"y", u"z"}));
}

} // namespace vela_grid_test
