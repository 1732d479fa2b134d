// In-place editing on the test grid with the column's real editor under QTest: opening, the event
// order of a completed edit, Enter, Esc, Tab, focus loss, discarding by selection, scrolling, the
// cases that open nothing, errors of handlers and of the grid, and the input row.
#include "grid/engine/tests/core_support.h"

#include "classlib/format/errors.h"
#include "grid/controls/edit/vl_edit.h"
#include "platform/app_exception.h"

#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace grid_editing_test {

using namespace grid;
using namespace engine_testing;
using classlib::TPoint;
using classlib::TRect;

namespace {

// The log holds byte strings while the grid's texts are UTF-16. Converting them lets expected log
// lines be written as plain literals.
std::string utf8(const std::u16string& s) {
    return QString::fromStdU16String(s).toStdString();
}

// A window with the grid (four editable columns, ten rows of "c:r" texts) and a second control
// to take the focus; every edit event is logged.
struct Fixture {
    // Members are destroyed in reverse order, so the window goes before the log. It deletes the
    // grid and the line edit as its children, and an event raised during that time still finds a
    // live log, which the handlers reach through this.
    std::vector<std::string> log;
    // Copied into the answer of OnEditAccept on each call, so a test can set it to false at any
    // time before the edit is applied.
    bool accept = true;
    QWidget window;
    TTextGrid* g = new TTextGrid(nullptr, &window);
    QLineEdit* other = new QLineEdit(&window);

    Fixture() {
        window.resize(400, 300);
        // Four columns of 70 take 280 of the 330 pixels, so the cells used by the tests lie in
        // view without sideways scrolling. The second control starts at x 340, clear of the grid.
        g->SetBounds(0, 0, 330, 260);
        other->setGeometry(340, 0, 50, 20);
        for (const char16_t* caption : {u"A", u"B", u"C", u"D"}) {
            TTextColumn* c = g->AddColumn(caption, 70);
            c->SetOptions(c->Options() | TColumnOption::coEditing);
        }
        g->AddNumberedRows(10);
        // The handlers are set after the rows are added, so filling the grid leaves no entries. An
        // entry reads as the event, the text if there is one, then column and row, for example
        // "apply 2:3 2,3".
        g->OnBeforeEdit = [this](QObject*, int c, int r, bool&) { note("before", c, r); };
        g->OnApplyEditText = [this](QObject*, int c, int r, std::u16string& v) {
            note("apply " + utf8(v), c, r);
        };
        g->OnEdit = [this](QObject*, int c, int r, const std::u16string& v) {
            note("edit " + utf8(v), c, r);
        };
        g->OnEditAccept = [this](QObject*, int c, int r, const std::u16string& v, bool& a) {
            note("accept " + utf8(v), c, r);
            a = accept;
        };
        g->OnEditText = [this](QObject*, int c, int r, std::u16string& v) {
            note("text " + utf8(v), c, r);
        };
        // The change event of the cell marks the moment the text is stored, which lets the log
        // show what comes before and after the write.
        g->OnChange = [this](QObject*, int c, int r) { note("write", c, r); };
        g->OnAfterEdit = [this](QObject*, int c, int r, const std::u16string& v) {
            note("after " + utf8(v), c, r);
        };
        g->OnEditExit = [this](QObject*) { log.push_back("exit"); };
        window.show();
        // Focus can be given only once the window is really on screen and active. Many tests
        // depend on it, because their keys go to whichever widget has the focus.
        if (QTest::qWaitForWindowExposed(&window)) {
            QApplication::setActiveWindow(&window);
            g->SetFocus();
            settle();
        }
    }
    void note(const std::string& what, int c, int r) {
        log.push_back(what + " " + std::to_string(c) + "," + std::to_string(r));
    }
    TVlCustomEdit* editor() { return g->InplaceEdit(); }
    // Keys go where the focus is, as from the keyboard.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
        settle();
    }
    void type(const char* text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        settle();
    }
    // The state flag and the editor pointer must agree. This is not the exact opposite of
    // cleared(): an edit that is only half ended satisfies neither, so it fails both kinds of
    // check.
    bool editing() const {
        return g->GridState().testFlag(TGridStateFlag::gtEdit) && g->InplaceEdit() != nullptr;
    }
    // An ended edit also has to reset the editing cell to (-1, -1), the value for no cell.
    bool cleared() const {
        return !g->GridState().testFlag(TGridStateFlag::gtEdit) && !g->InplaceEdit() &&
               g->EditingCell() == TPoint(-1, -1);
    }
};

using Log = std::vector<std::string>;

} // namespace

TEST(GridEditing, EditingCellOpensTheRealEditorOverTheCellWithTheStoredText) {
    Fixture f;
    ASSERT_TRUE(f.g->Focused());
    f.g->SetEditingCell(TPoint(2, 3));
    ASSERT_TRUE(f.editing());
    TVlCustomEdit* e = f.editor();
    EXPECT_EQ(e->parentWidget(), f.g);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->TextW(), u"2:3");
    // Opening gives OnApplyEditText a chance to change the stored text before the editor shows it.
    // Filling the editor must not count as typing.
    EXPECT_EQ(f.log, (Log{"before 2,3", "apply 2:3 2,3"})) << "loading raises no OnEdit";
    TRect cell = f.g->GetCellRect(2, 3);
    // The editor sits one pixel inside the cell, after one more pixel is taken off at the right. A
    // cell rectangle 70 wide gives an editor 67 wide: 70 - 1 - 2.
    cell.Right -= 1; // no grid lines
    classlib::InflateRect(cell, -1, -1);
    // Cell rectangles count from the client area while widget geometry counts from the control's
    // corner, so the origin of the client area is added.
    const QPoint o = f.g->clientOrigin();
    EXPECT_EQ(e->geometry(), cell.toQRect().translated(o));
    EXPECT_TRUE(e->hasFocus());
    EXPECT_TRUE(f.g->Focused()) << "the editor's focus is the grid's";

    // The same cell again changes nothing.
    f.log.clear();
    f.type("x");
    // A repeated request for the open cell must not load the stored text again. The log would then
    // hold a second "before" and "apply", and the typed "x" would be lost.
    f.g->SetEditingCell(TPoint(2, 3));
    EXPECT_EQ(f.log, (Log{"edit 2:3x 2,3"}));
    EXPECT_EQ(e->TextW(), u"2:3x");
}

TEST(GridEditing, EnterAppliesInTheFullEventOrderAndClosesTheEditor) {
    Fixture f;
    // An empty text argument means that the cell's stored text is loaded. A text passed here would
    // take its place in the editor.
    f.g->EditCell(1, 4, {});
    f.log.clear();
    // The caret is moved to the end first, so the letters follow the stored text and the result is
    // "1:4ab" wherever opening had put the caret.
    f.key(Qt::Key_End);
    f.type("ab");
    f.key(Qt::Key_Return);
    // Each typed letter raises its own "edit". On Enter the accept question comes first, then the
    // last chance to change the text, then the write, and the closing events follow the write.
    // Handlers may rely on this order, so it is compared as a whole.
    EXPECT_EQ(f.log, (Log{"edit 1:4a 1,4", "edit 1:4ab 1,4", "accept 1:4ab 1,4", "text 1:4ab 1,4",
                          "write 1,4", "after 1:4ab 1,4", "exit"}));
    EXPECT_EQ(f.g->Cells(1, 4), u"1:4ab");
    EXPECT_TRUE(f.cleared());
    EXPECT_TRUE(f.g->hasFocus()) << "the focus returns to the grid";
}

// While an edit is open the keys go to the editor and the grid is told of them as well. Delivering
// a key a second time, for example through the parent widget, would make two entries of one press.
TEST(GridEditing, TheGridsOwnKeyHandlingSeesEachKeyOfTheEditorOnce) {
    Fixture f;
    std::vector<uint16_t> keys;
    f.g->OnKeyDown = [&](QObject*, uint16_t& key, classlib::TShiftState) { keys.push_back(key); };
    f.g->EditCell(1, 4, {});
    f.key(Qt::Key_Left);
    f.key(Qt::Key_Return);
    EXPECT_EQ(keys, (std::vector<uint16_t>{classlib::VK_LEFT, classlib::VK_RETURN}));
}

TEST(GridEditing, ARefusedAcceptDiscardsTheTextAndStillCloses) {
    Fixture f;
    f.accept = false;
    f.g->EditCell(0, 1, u"new");
    EXPECT_EQ(f.editor()->TextW(), u"new");
    f.log.clear();
    f.key(Qt::Key_Return);
    // After the refusal there is no "text", "write" or "after" entry. The exit event still comes,
    // so a handler that waits for the end of an edit is not left hanging.
    EXPECT_EQ(f.log, (Log{"accept new 0,1", "exit"}));
    EXPECT_EQ(f.g->Cells(0, 1), u"0:1");
    EXPECT_TRUE(f.cleared());
}

TEST(GridEditing, EscapeDiscardsOrClearsTheEditor) {
    Fixture f;
    f.g->EditCell(0, 1, {});
    f.type("z");
    f.key(Qt::Key_Escape);
    EXPECT_TRUE(f.cleared());
    EXPECT_EQ(f.g->Cells(0, 1), u"0:1");

    // With this option Esc empties the text and leaves the editor open. Pressing it on an empty
    // text does not fall back to closing, so the edit has to be ended in another way.
    f.g->SetOptions(f.g->Options() | TGridOption::goEscClearEdit);
    f.g->EditCell(0, 1, {});
    f.key(Qt::Key_Escape);
    ASSERT_TRUE(f.editing());
    EXPECT_EQ(f.editor()->TextW(), u"");
    f.key(Qt::Key_Escape);
    EXPECT_TRUE(f.editing()) << "a second Esc keeps clearing";
}

TEST(GridEditing, TabAndFocusLossApplyWhileSelectingAnotherCellDiscards) {
    Fixture f;
    // Three ways out of an edit are tried on three cells. Tab and losing the focus store the text,
    // while a selection made by code drops it.
    f.g->EditCell(0, 2, u"tab");
    f.key(Qt::Key_Tab);
    EXPECT_EQ(f.g->Cells(0, 2), u"tab");
    EXPECT_TRUE(f.cleared());

    // The step before has moved the focus or may have done so. It is brought back to the grid so
    // that the next edit starts from the same situation.
    f.g->SetFocus();
    settle();
    f.g->EditCell(1, 2, u"lost");
    f.other->setFocus();
    settle();
    EXPECT_EQ(f.g->Cells(1, 2), u"lost");
    EXPECT_TRUE(f.cleared());

    f.g->SetFocus();
    settle();
    f.g->EditCell(2, 2, u"gone");
    // The cell keeps "2:2", its text before the edit, although the editor held "gone". Code that
    // wants the text stored must apply the edit before it selects another cell.
    f.g->SelectCell(3, 5, 0, true);
    EXPECT_EQ(f.g->Cells(2, 2), u"2:2");
    EXPECT_TRUE(f.cleared());
}

TEST(GridEditing, TypingAKeyStartsAnEditFromThatKey) {
    Fixture f;
    // The key becomes the whole text of the editor and replaces the stored "3:0". The stored text
    // is not loaded, so there is no "apply" entry, and the first letter counts as typing and
    // raises OnEdit.
    f.g->StartEdit(3, 0, u'q');
    ASSERT_TRUE(f.editing());
    EXPECT_EQ(f.editor()->TextW(), u"q");
    EXPECT_EQ(f.log, (Log{"before 3,0", "edit q 3,0"}));
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.g->Cells(3, 0), u"q");
}

TEST(GridEditing, NothingOpensOnAReadOnlyGridOrAColumnThatCannotEdit) {
    Fixture f;
    TVlCustomColumn* b = (*f.g->Columns())[1];
    // The single option is wrapped in the flag set type before it is inverted, so that just this
    // one option is removed and the others stay.
    b->SetOptions(b->Options() & ~TColumnOptions(TColumnOption::coEditing));
    f.g->EditCell(1, 1, {});
    // The cast holds because the fixture adds nothing but TTextColumn. The column still has its
    // editing option here, so it is the empty style that stops the edit.
    static_cast<TTextColumn*>((*f.g->Columns())[2])->style = {};
    f.g->EditCell(2, 1, {});
    f.g->SetReadOnly(true);
    f.g->EditCell(0, 1, {});
    // A read-only grid has to refuse both ways in, the direct call and the start by a key. The
    // last attempt also names row 10, one past the ten rows numbered 0 to 9.
    f.g->StartEdit(0, 1, u'a');
    f.g->EditCell(0, 10, {});
    EXPECT_TRUE(f.log.empty()) << "not even OnBeforeEdit";
    EXPECT_TRUE(f.cleared());
}

TEST(GridEditing, ScrollingTheCellAboveTheBodyHidesTheEditorUntilItIsPlacedAgain) {
    Fixture f;
    // Fifty rows are more than the grid can show at once, so the scroll bar has room to move.
    f.g->AddNumberedRows(40);
    f.g->EditCell(0, 1, {});
    TVlCustomEdit* e = f.editor();
    // Scrolling down by three puts row 1 above the first visible row. The editor is hidden but the
    // edit goes on, since hiding it must not store or drop the text.
    f.g->VertScrollBar()->MoveBy(3);
    settle();
    EXPECT_FALSE(e->isVisible());
    f.g->VertScrollBar()->MoveBy(-3);
    settle();
    // Writing the header size it already has is not ignored by the grid, which is why this line
    // has an effect.
    f.g->SetHeaderSize(f.g->HeaderSize()); // any change that places the editor again
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(f.editing());
}

TEST(GridEditing, AMemoLikeColumnKeepsEnter) {
    Fixture f;
    auto* d = static_cast<TTextColumn*>((*f.g->Columns())[3]);
    // The flag is added to the column's style so that the others remain. With it Enter belongs to
    // the text and no longer ends the edit.
    d->style |= TColumnStyleFlag::csWantReturns;
    f.g->EditCell(3, 1, {});
    f.key(Qt::Key_Return);
    EXPECT_TRUE(f.editing());
}

TEST(GridEditing, AHandlerErrorOrAFailedWriteEndsTheEditAndReachesTheCaller) {
    Fixture f;
    f.g->OnEditText = [](QObject*, int, int, std::u16string&) {
        throw classlib::Exception("refused");
    };
    f.g->EditCell(0, 1, u"x");
    // Opening a second cell first applies the edit that is open. The refusal for row 1 therefore
    // comes out of the call for row 2, and the new edit is not opened.
    EXPECT_THROW(f.g->EditCell(0, 2, {}), classlib::Exception) << "applying the previous edit";
    EXPECT_TRUE(f.cleared());
    // Focused() also counts a focus held inside the grid, while hasFocus() means the grid widget
    // itself. The first without the second would mean that the closed editor still has the focus.
    EXPECT_FALSE(f.g->Focused() && !f.g->hasFocus()) << "no hidden editor keeps the focus";
    EXPECT_EQ(f.g->Cells(0, 1), u"0:1");

    // The grid's own write fails: the row is gone when the text comes back.
    f.g->OnEditText = nullptr;
    f.g->OnEditAccept = [&](QObject*, int, int, const std::u16string&, bool&) {
        // The grid has four columns, numbered 0 to 3, so this call raises an error while the edit
        // is being applied. The text "y" never reaches its cell.
        f.g->SetCells(9, 0, u"no such column");
    };
    f.g->EditCell(0, 3, u"y");
    EXPECT_THROW(f.g->ApplyEditing(), classlib::Exception);
    f.g->EndEditing();
    EXPECT_TRUE(f.cleared());
    EXPECT_EQ(f.g->Cells(0, 3), u"0:3");
}

TEST(GridEditing, AnErrorOfAHandlerDuringEnterReachesTheApplicationWithTheEditEnded) {
    Fixture f;
    std::vector<std::string> errors;
    // Here the edit is ended by a key event and not by a call of the test, so there is no caller
    // to catch the error. The handler holds a reference to a local vector and is set for the whole
    // application, so the previous one is put back before the checks.
    auto previous = platform::setApplicationExceptionHandler(
        [&](std::exception_ptr e) { errors.push_back(platform::exceptionMessage(e)); });
    f.g->OnAfterEdit = [](QObject*, int, int, const std::u16string&) {
        throw classlib::Exception("after failed");
    };
    f.g->EditCell(1, 1, u"v");
    f.key(Qt::Key_Return);
    platform::setApplicationExceptionHandler(previous);
    EXPECT_EQ(errors, (std::vector<std::string>{"after failed"}));
    EXPECT_EQ(f.g->Cells(1, 1), u"v") << "written before the failing handler";
    EXPECT_TRUE(f.cleared());
    EXPECT_FALSE(f.g->InplaceEdit());
    // The column keeps its editor object after the edit, so besides the cleared pointer the widget
    // itself has to be hidden.
    EXPECT_FALSE((*f.g->Columns())[1]->Editor()->isVisible());
}

TEST(GridEditing, AnApplicationEditorKeepsItsOwnHandlersWithInplaceEditEvents) {
    Fixture f;
    auto* own = new TVlEdit(nullptr, &f.window);
    std::vector<std::string> mine;
    own->OnChange = [&](QObject*) { mine.push_back("change"); };
    TVlCustomColumn* a = (*f.g->Columns())[0];
    // The editor is created as a child of the window. Opening an edit moves it into the grid,
    // where it can be placed over a cell.
    a->SetInplaceEdit(own);
    f.g->EditCell(0, 1, {});
    EXPECT_EQ(f.g->InplaceEdit(), own);
    EXPECT_EQ(own->parentWidget(), f.g);
    f.type("k");
    EXPECT_EQ(f.log.back(), "edit 0:1k 0,1") << "wired to the grid";
    EXPECT_TRUE(mine.empty()) << "adoption clears the editor's own OnChange";
    f.key(Qt::Key_Escape);

    // With this option the grid does not connect its own change handling. The editor's OnChange is
    // still emptied when the edit opens, so a handler has to be set after EditCell, as is done
    // below.
    f.g->SetOptions(f.g->Options() | TGridOption::goInplaceEditEvents);
    own->OnChange = [&](QObject*) { mine.push_back("change"); };
    own->OnKeyDown = nullptr;
    f.log.clear();
    f.g->EditCell(0, 2, {});
    EXPECT_TRUE(own->OnChange == nullptr) << "adoption still clears OnChange";
    own->OnChange = [&](QObject*) { mine.push_back("change"); };
    f.type("k");
    EXPECT_EQ(mine, (std::vector<std::string>{"change"}));
    // The opening events of the grid are raised as before. It is the typing that now reaches the
    // editor's handler in place of OnEdit.
    EXPECT_EQ(f.log, (Log{"before 0,2", "apply 0:2 0,2"})) << "no OnEdit from the grid";
    f.g->EndEditing();
}

TEST(GridEditing, TheInputRowAddsRowsWithDefaultsAndStaysOpen) {
    Fixture f;
    f.g->SetOptions(f.g->Options() | TGridOption::goInput);
    TVlCustomColumn* b = (*f.g->Columns())[1];
    // Column 1 gets no typed text in this test, so its value in the new row can come only from
    // this default.
    b->SetDefaultValue(u"def");
    std::vector<std::string> inputs;
    // The handler reads this variable by reference, so changing it later switches the answer
    // without a new handler.
    bool acceptInput = true;
    f.g->OnInputAccept = [&](QObject*, bool& a) {
        inputs.push_back("accept");
        a = acceptInput;
    };
    f.g->OnInputAdded = [&](QObject*) { inputs.push_back("added"); };
    f.g->SelectCell(0, 2, 0, true);
    f.g->StartInput(0, u'n');
    ASSERT_TRUE(f.g->GridState().testFlag(TGridStateFlag::gtInput));
    EXPECT_TRUE(f.g->InputSelected());
    EXPECT_EQ(f.editor()->TextW(), u"n");
    EXPECT_TRUE(f.editor()->isVisible());
    // The editor again sits one pixel inside its cell, but the input row needs no extra pixel off
    // at the right as a body cell does.
    TRect cell = f.g->GetInputCellRect(0);
    classlib::InflateRect(cell, -1, -1);
    EXPECT_EQ(f.editor()->geometry(), cell.toQRect().translated(f.g->clientOrigin()));
    f.key(Qt::Key_Return);
    // The ten rows become eleven and the new one has index 10. Its first cell holds the typed
    // text, the second the default, and the third stays empty.
    ASSERT_EQ(f.g->RowCount(), 11);
    EXPECT_EQ(f.g->Cells(0, 10), u"n");
    EXPECT_EQ(f.g->Cells(1, 10), u"def");
    EXPECT_EQ(f.g->Cells(2, 10), u"");
    EXPECT_EQ(inputs, (std::vector<std::string>{"accept", "added"}));
    EXPECT_TRUE(f.g->GridState().testFlag(TGridStateFlag::gtInput)) << "open for the next row";
    // The input values are emptied after the row is added. Otherwise the next Enter would add the
    // same text again.
    EXPECT_EQ((*f.g->Columns())[0]->InputValue(), u"");

    acceptInput = false;
    f.type("m");
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.g->RowCount(), 11);
    EXPECT_EQ((*f.g->Columns())[0]->InputValue(), u"m") << "a refused row keeps its values";

    // Moving to another input cell keeps what was typed in the first.
    f.g->InputColumn((*f.g->Columns())[0], {});
    EXPECT_EQ(f.editor()->TextW(), u"m");
    f.type("o");
    f.g->InputColumn((*f.g->Columns())[1], {});
    EXPECT_EQ((*f.g->Columns())[0]->InputValue(), u"mo");
    // A cell of the input row has row -1 and a real column. No edit at all is (-1, -1), so code
    // that tells the two apart must look at the column and not at the row alone.
    EXPECT_EQ(f.g->EditingCell(), TPoint(1, -1));

    // Leaving the input row ends the input edit without applying it.
    f.g->InputColumn((*f.g->Columns())[2], u"typed");
    EXPECT_EQ(f.g->EditingCell(), TPoint(2, -1));
    f.g->SetInputSelected(false);
    EXPECT_FALSE(f.g->GridState().testFlag(TGridStateFlag::gtInput));
    EXPECT_EQ((*f.g->Columns())[2]->InputValue(), u"");
}

TEST(GridEditing, AColumnThatTakesNoInputOnlySelectsTheInputRow) {
    Fixture f;
    f.g->SetOptions(f.g->Options() | TGridOption::goInput);
    TVlCustomColumn* c = (*f.g->Columns())[2];
    // Without this option the column opens no editor in the input row, yet the row and the column
    // still become selected.
    c->SetOptions(c->Options() & ~TColumnOptions(TColumnOption::coCanInput));
    f.g->InputColumn(c, {});
    EXPECT_TRUE(f.g->InputSelected());
    EXPECT_EQ(f.g->SelectedColumn(), 2);
    EXPECT_FALSE(f.g->GridState().testFlag(TGridStateFlag::gtInput));
    EXPECT_EQ(f.g->InplaceEdit(), nullptr);
}

} // namespace grid_editing_test
