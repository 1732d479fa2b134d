// Each kind edited through its real editor in a shown in-memory grid: typed text, the spin
// button, the calculator's keypad, the calendar's Today, a memo's several lines, and the button
// column's button; what the cell holds afterwards is read back. Exceptions of the program's text
// and click handlers reach the application's handler.
#include "classlib/format/format_settings.h"
#include "grid/controls/edit/calc_edit.h"
#include "grid/controls/edit/date_picker.h"
#include "grid/controls/edit/number_edit.h"
#include "grid/controls/popup/calc_popup.h"
#include "grid/controls/popup/date_popup.h"
#include "grid/controls/tests/edit_support.h"
#include "grid/engine/columns/number_columns.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/columns/virtual_columns.h"
#include "grid/engine/tests/kinds_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace kinds_editors_test {

using namespace grid;

namespace {

// A grid of one editable column of the kind, one row holding `start`.
template <class Kind> struct EditScreen : kinds_testing::KindsScreen {
    // The base class has built the grid before this initializer runs, so the column can be added
    // here and is ready for the constructor's body.
    Kind* column = g->Columns()->template Add<Kind>(u"Value");
    explicit EditScreen(const std::u16string& start = u"") {
        column->SetWidth(200);
        column->SetOptions(column->Options() | TColumnOption::coEditing);
        g->AddCells({start});
    }
    // Shown with the cell selected: typing starts its editor.
    void ready() {
        // The grid must have the focus first, because key() and type() send to whatever widget has
        // it.
        show();
        g->SelectCell(0, 0, {}, true);
    }
    // Opens the cell's editor on its stored text.
    TVlCustomEdit* open() {
        ready();
        g->EditCell(0, 0, {});
        // Lets events posted by the opening run before the editor is handed out. Callers
        // dynamic_cast it, which gives null if the kind opened another editor class.
        memory_testing::settle();
        return column->Editor();
    }
};

} // namespace

TEST(KindEditors, TypedTextIsStoredInTheCell) {
    // Each case builds its own screen inside run(), so the window and exception handler of one are
    // gone before the next begins.
    struct Case {
        const char* kind;
        std::function<std::u16string()> run;
        std::u16string stored;
    } cases[] = {
        {"text",
         [] {
             EditScreen<TVlTextColumn> s;
             // Four characters are the limit, so the fifth key of "hello" adds nothing and "hell"
             // is stored.
             s.column->SetMaxLength(4);
             s.ready();
             s.type("hello");
             s.key(Qt::Key_Return);
             return s.g->Cells(0, 0);
         },
         u"hell"},
        {"number",
         [] {
             // The old text matters: the key that opens the editor replaces it and the next one is
             // added, so 1 becomes 4 and then 42, not 142.
             EditScreen<TVlNumberColumn> s(u"1");
             s.ready();
             s.type("42");
             s.key(Qt::Key_Return);
             return s.g->Cells(0, 0);
         },
         u"42"},
        {"calculator",
         [] {
             EditScreen<TVlCalcColumn> s(u"1");
             s.ready();
             s.type("7");
             s.key(Qt::Key_Return);
             return s.g->Cells(0, 0);
         },
         u"7"},
        {"button",
         [] {
             EditScreen<TVlButtonColumn> s;
             s.ready();
             s.type("abc");
             s.key(Qt::Key_Return);
             return s.g->Cells(0, 0);
         },
         u"abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.stored) << c.kind;
}

TEST(KindEditors, TheSpinButtonStepsTheNumber) {
    EditScreen<TVlNumberColumn> s(u"5");
    // A step other than 1 shows that the spin button uses the column's increment: one step from 5
    // gives 7.
    s.column->SetIncrement(2);
    auto* spin = dynamic_cast<TVlSpinEdit*>(s.open());
    ASSERT_NE(spin, nullptr);
    // Setting the up button as pressed and then none stands for one press and release, which must
    // make one step; a second would give 9.
    spin->Buttons()->SetPressedButtons(sbUp);
    spin->Buttons()->SetPressedButtons(0);
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.g->Cell(0, 0)->GetAsFloat(), 7.0);
    EXPECT_TRUE(s.errors.empty());
}

TEST(KindEditors, TheCalculatorKeypadComputesTheValue) {
    EditScreen<TVlCalcColumn> s(u"1");
    auto* calc = dynamic_cast<TVlCalcEdit*>(s.open());
    ASSERT_NE(calc, nullptr);
    // Alt+Down opens the popup from the keyboard; it must come before PopupControl() is asked for
    // the keypad.
    QTest::keyClick(calc->EditWidget(), Qt::Key_Down, Qt::AltModifier);
    auto* keypad = static_cast<TVlCalcPopup*>(calc->PopupControl());
    ASSERT_NE(keypad, nullptr);
    grid_testing::pointerEnters(keypad);
    using K = TCalcButtonKind;
    // C takes away the 1 that came from the cell, then 7 + 2 = leaves 9.
    for (K k : {K::ckC, K::ck7, K::ckPlus, K::ck2, K::ckEqual})
        QTest::mouseClick(keypad->Button(k), Qt::LeftButton, {}, QPoint(5, 5));
    memory_testing::settle();
    EXPECT_EQ(calc->TextW(), u"9");
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.g->Cell(0, 0)->GetAsFloat(), 9.0);
    EXPECT_TRUE(s.errors.empty());
}

TEST(KindEditors, TheCalendarsTodayIsStored) {
    const classlib::ScopedFormatSettings us{classlib::EnglishFormatSettings()};
    // The clock stands at noon on 12 March 2026: the date is the whole part and 0.5 is half a day.
    classlib::SetNowSource([] { return classlib::EncodeDate(2026, 3, 12) + 0.5; });
    EditScreen<TVlDateColumn> s;
    auto* picker = dynamic_cast<TVlDatePicker*>(s.open());
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(picker->EditWidget(), Qt::Key_Down, Qt::AltModifier);
    TVlDatePopup* calendar = picker->Calendar();
    ASSERT_NE(calendar, nullptr);
    grid_testing::pointerEnters(calendar);
    QTest::mouseClick(calendar->TodayButton(), Qt::LeftButton, {}, QPoint(5, 5));
    memory_testing::settle();
    // The pick may already have ended the edit; Return is sent only while the grid is still
    // editing, so that it does not act on the grid itself.
    if (s.g->GridState().testFlag(TGridStateFlag::gtEdit))
        s.key(Qt::Key_Return);
    // Equal to the bare date, so the half day of the clock has not been stored with it.
    EXPECT_EQ(s.g->Cell(0, 0)->GetAsDateTime(), classlib::EncodeDate(2026, 3, 12));
    EXPECT_TRUE(s.errors.empty());
    // The clock source outlives this test's objects, so the fixed day is taken away before other
    // tests run.
    classlib::SetNowSource({});
}

TEST(KindEditors, AMemoTakesEnterAsALineBreakAndTabStoresIt) {
    EditScreen<TVlMemoColumn> s;
    s.ready();
    s.type("one");
    s.key(Qt::Key_Return);
    EXPECT_TRUE(s.g->GridState().testFlag(TGridStateFlag::gtEdit)) << "Enter stays in the memo";
    s.type("two");
    s.key(Qt::Key_Tab);
    const std::u16string text = s.g->Cells(0, 0);
    // Checks both ends and then for a line break character, so "one\ntwo" and "one\r\ntwo" both
    // pass.
    EXPECT_EQ(text.substr(0, 3), u"one");
    EXPECT_EQ(text.substr(text.size() - 3), u"two");
    EXPECT_NE(text.find_first_of(u"\r\n"), std::u16string::npos) << "two lines";
}

TEST(KindEditors, TheButtonColumnsButtonRaisesItsClickWithTheColumnAsSender) {
    EditScreen<TVlButtonColumn> s;
    QObject* sender = nullptr;
    s.column->OnButtonClick = [&](QObject* from) { sender = from; };
    auto* editor = dynamic_cast<TVlButtonEdit*>(s.open());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->Button()->isVisible());
    QTest::mouseClick(editor->Button(), Qt::LeftButton, {}, QPoint(4, 4));
    memory_testing::settle();
    EXPECT_EQ(sender, s.column);

    // A failing handler reaches the application's handler; the grid goes on.
    s.column->OnButtonClick = [](QObject*) { throw std::runtime_error("button failed"); };
    QTest::mouseClick(editor->Button(), Qt::LeftButton, {}, QPoint(4, 4));
    memory_testing::settle();
    // The whole list is compared: one error from the second click, and none left by the first.
    EXPECT_EQ(s.errors, std::vector<std::string>{"button failed"});
}

TEST(KindEditors, AVirtualCellHandsTheEditedTextToTheProgramAndItsErrorsReachTheApplication) {
    EditScreen<TVlVirtualColumn> s;
    std::u16string stored = u"start";
    s.column->OnGetText = [&](QObject*, int, int, std::u16string& v) { v = stored; };
    s.column->OnSetText = [&](QObject*, int, int, const std::u16string& v) {
        // Throws before the assignment, so a refused text leaves `stored` as it was.
        if (v == u"bad")
            throw std::runtime_error("refused");
        stored = v;
    };
    s.ready();
    s.type("new");
    s.key(Qt::Key_Return);
    EXPECT_EQ(stored, u"new");
    EXPECT_EQ(s.g->Cells(0, 0), u"new");
    // No new SelectCell is needed: the cell is still selected after Return, and typing opens its
    // editor again.
    s.type("bad");
    s.key(Qt::Key_Return);
    EXPECT_EQ(s.errors, std::vector<std::string>{"refused"});
    EXPECT_EQ(stored, u"new");
}

} // namespace kinds_editors_test
