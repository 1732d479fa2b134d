// The edit base: text margins and the info box, typed values, the key and paste paths, focus
// and the in-place editor's hooks.
#include "edit_support.h"
#include "grid_support.h"

#include "classlib/format/errors.h"
#include "classlib/format/format_settings.h"
#include "grid/controls/edit/calc_edit.h"
#include "grid/controls/edit/clipboard.h"
#include "grid/controls/edit/color_picker.h"
#include "grid/controls/edit/combo_box.h"
#include "grid/controls/edit/date_picker.h"
#include "grid/controls/edit/number_edit.h"
#include "grid/controls/edit/time_edit.h"
#include "grid/controls/edit/vl_edit.h"

#include <QLineEdit>
#include <functional>
#include <QTest>
#include <gtest/gtest.h>

namespace edit_test {

using namespace grid;
using namespace classlib;
using grid_testing::Form;

namespace {

// A plain red glyph of the given size. Being one colour, it lets the tests depend on its
// measurements alone.
TBitmap glyphOf(int w, int h) {
    TBitmap b(w, h, TPixelFormat::pf24bit);
    b.Canvas().Brush().SetColor(clRed);
    b.Canvas().FillRect(TRect(0, 0, w, h));
    return b;
}

// Counts the pastes that reach the window procedure.
class PasteCountingEdit : public TVlEdit {
public:
    using TVlEdit::TVlEdit;
    int pastes = 0;

protected:
    // Counts first and then passes the message on, so the paste still takes place and both the
    // count and the text can be checked.
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_PASTE)
            ++pastes;
        TVlEdit::WndProc(m);
    }
};

// The cast is unchecked, so this is only for edits whose inner widget is a QLineEdit.
QLineEdit* line(TCustomEdit& e) {
    return static_cast<QLineEdit*>(e.EditWidget());
}

} // namespace

TEST(GridEdit, InfoBoxAndTextMarginsFollowGlyphAndPreview) {
    Form form;
    // The form is the Qt parent and deletes the edit with itself, so the tests hold plain pointers
    // and free nothing.
    auto* e = new TVlEdit(nullptr, &form);
    form.showAndFocus();
    // Nothing to show: no info box, the strip is the first three pixels.
    EXPECT_TRUE(e->EditInfo()->isHidden());
    EXPECT_EQ(e->GetEditLeft(), 0);
    EXPECT_EQ(e->LeftTextMargin(), 0);

    e->SetShowPreview(true);
    EXPECT_FALSE(e->EditInfo()->isHidden());
    EXPECT_EQ(e->EditInfo()->width(), 20);
    EXPECT_EQ(e->EditInfo()->height(), e->ClientHeight());
    EXPECT_EQ(e->LeftTextMargin(), 25);
    e->EditMargins().SetLeft(1); // as the grid sets it
    // With the preview in view, a left margin of 1 moves the text by two pixels, from 25 to 27.
    // With the glyph below it counts once, 1 + 20.
    EXPECT_EQ(e->LeftTextMargin(), 27);
    EXPECT_EQ(e->GetEditLeft(), 20);
    EXPECT_EQ(e->GetPreviewRect(), TRect(0, 0, 20, e->ClientHeight()));

    // The preview goes off before the glyph is set, so the width of 20 checked next comes from the
    // 16-pixel glyph alone.
    e->SetShowPreview(false);
    e->SetGlyph(glyphOf(16, 16));
    EXPECT_EQ(e->EditInfo()->width(), 20);
    EXPECT_EQ(e->LeftTextMargin(), 1 + 20);
    // The glyph's transparent colour is its bottom-left pixel.
    EXPECT_TRUE(e->Glyph().Transparent());
    EXPECT_EQ(e->Glyph().TransparentColor(), e->Glyph().Pixel(0, 15));
}

TEST(GridEdit, GlyphClicksOnlyOnTheGlyph) {
    Form form;
    auto* e = new TVlEdit(nullptr, &form);
    e->SetGlyph(glyphOf(16, 16));
    int clicks = 0;
    e->OnGlyphClick = [&](QObject*) { ++clicks; };
    form.showAndFocus();
    // A 16-pixel glyph ends at x = 15. The click at 17 still falls inside the 20-pixel info box
    // but beside the glyph, and must not raise the event.
    QTest::mouseClick(e->EditInfo(), Qt::LeftButton, {}, QPoint(15, 5));
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(e->EditInfo(), Qt::LeftButton, {}, QPoint(17, 5));
    EXPECT_EQ(clicks, 1);
}

TEST(GridEdit, PressOnTheLeftStripSelectsAll) {
    Form form;
    auto* e = new TVlEdit(nullptr, &form);
    e->SetText("some text");
    form.showAndFocus(e);
    // The click in the text comes first, so the selection is known to be empty and the next click
    // has to create it. The strip is x 0 to 2.
    QTest::mouseClick(e->EditWidget(), Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(e->SelLength(), 0);
    QTest::mouseClick(e->EditWidget(), Qt::LeftButton, {}, QPoint(2, 8));
    EXPECT_EQ(e->SelLength(), 9);
    // The strip shows the reversed arrow, the text the text cursor.
    QTest::mouseMove(e->EditWidget(), QPoint(1, 8));
    EXPECT_EQ(e->Cursor(), crReversedArrow);
    QTest::mouseMove(e->EditWidget(), QPoint(30, 8));
    EXPECT_EQ(e->Cursor(), crDefault);
}

TEST(GridEdit, TypedValues) {
    Form form;
    auto* e = new TVlEdit(nullptr, &form);
    // The texts "2.5" and "3/1/2024" depend on the format settings, so they are fixed to English
    // while the test runs.
    ScopedFormatSettings us(EnglishFormatSettings());
    // Empty text reads as date 0 but is an error for the other types. Text that is not a date
    // raises as well, as the last line shows.
    EXPECT_EQ(e->AsDateTime(), 0);
    EXPECT_THROW(e->AsFloat(), EConvertError);
    EXPECT_THROW(e->AsInteger(), EConvertError);
    EXPECT_THROW(e->AsBoolean(), EConvertError);
    e->SetAsBoolean(true);
    EXPECT_EQ(e->Text(), "True");
    EXPECT_TRUE(e->AsBoolean());
    e->SetAsFloat(2.5);
    EXPECT_EQ(e->Text(), "2.5");
    e->SetAsInteger(-7);
    EXPECT_EQ(e->AsInteger(), -7);
    e->SetAsDateTime(EncodeDate(2024, 3, 1));
    EXPECT_EQ(e->Text(), "3/1/2024"); // date only at midnight
    EXPECT_EQ(e->AsDateTime(), EncodeDate(2024, 3, 1));
    e->SetAsString(u"caf\u00e9");
    EXPECT_EQ(e->AsString(), u"caf\u00e9");
    e->SetText("x");
    EXPECT_THROW(e->AsDateTime(), EConvertError);
}

TEST(GridEdit, KeysReachTheHandlersBeforeTheEngine) {
    Form form;
    auto* e = new TVlEdit(nullptr, &form);
    std::vector<uint16_t> downs;
    // The key comes by reference: setting it to 0 swallows it. It is recorded first, so Home
    // appears in the list although the caret does not move.
    e->OnKeyDown = [&](QObject*, uint16_t& key, TShiftState) {
        downs.push_back(key);
        if (key == VK_HOME)
            key = 0; // the caret stays
    };
    e->OnKeyPress = [&](QObject*, char16_t& key) {
        if (key == u'x')
            key = 0;
        else if (key == u'a')
            key = u'A';
    };
    form.showAndFocus(e);
    // The a is replaced by A and the x dropped on the way, which leaves "Abc".
    QTest::keyClicks(e->EditWidget(), "abxc");
    EXPECT_EQ(e->Text(), "Abc");
    QTest::keyClick(e->EditWidget(), Qt::Key_Home);
    EXPECT_EQ(e->SelStart(), 3);
    QTest::keyClick(e->EditWidget(), Qt::Key_Left);
    EXPECT_EQ(e->SelStart(), 2);
    // Key codes name the key, not the character, so they are capitals here, and X is listed even
    // though its character was refused later.
    EXPECT_EQ(downs, (std::vector<uint16_t>{'A', 'B', 'X', 'C', VK_HOME, VK_LEFT}));
    // A character sent as WM_CHAR takes the same way.
    e->PressKey(u'x');
    e->PressKey(u'a');
    EXPECT_EQ(e->Text(), "AbAc");
    e->PressKey(u'\b');
    EXPECT_EQ(e->Text(), "Abc");
}

TEST(GridEdit, EveryPasteIsOnePasteMessage) {
    Form form;
    auto* e = new PasteCountingEdit(nullptr, &form);
    form.showAndFocus(e);
    SetClipboardText(u"12\r\n34");
    // Four ways of pasting follow: two key combinations, a control character and a direct call. If
    // the inner widget also pasted by itself, the text would grow twice for one message.
    QTest::keyClick(e->EditWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->Text(), "12"); // one line takes the text up to its first break
    QTest::keyClick(e->EditWidget(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(e->Text(), "1212");
    e->PressKey(22); // Ctrl+V as a character
    e->PasteFromClipboard();
    EXPECT_EQ(e->pastes, 4);
    EXPECT_EQ(e->Text(), "12121212");
    e->SetReadOnly(true);
    e->PasteFromClipboard();
    EXPECT_EQ(e->Text(), "12121212");
}

// Ctrl+A selects the whole text in every edit, so that what is typed next replaces it ("0"
// followed by "5" is "5", not "05").
TEST(GridEdit, CtrlASelectsAllInEveryEdit) {
    // One kind of edit: its name for the trace, a factory that puts it on a form, and the text
    // expected after typing.
    struct Case {
        const char* kind;
        std::function<TVlEdit*(QWidget*)> make;
        std::string typed; // what typing '5' after Ctrl+A leaves; empty: not checked
    };
    const Case cases[] = {
        {"edit", [](QWidget* p) { return new TVlEdit(nullptr, p); }, "5"},
        {"number", [](QWidget* p) { return new TVlNumberEdit(nullptr, p); }, "5"},
        {"spin", [](QWidget* p) { return new TVlSpinEdit(nullptr, p); }, "5"},
        {"calculator", [](QWidget* p) { return new TVlCalcEdit(nullptr, p); }, "5"},
        {"combo box", [](QWidget* p) { return new TVlComboBox(nullptr, p); }, "5"},
        {"button edit", [](QWidget* p) { return new TVlButtonEdit(nullptr, p); }, "5"},
        {"colour", [](QWidget* p) { return new TVlColorPicker(nullptr, p); }, ""},
        {"date", [](QWidget* p) { return new TVlDatePicker(nullptr, p); }, ""},
        {"time", [](QWidget* p) { return new TVlTimeEdit(nullptr, p); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Form form;
        TVlEdit* e = c.make(&form);
        e->SetBounds(10, 10, 150, 22);
        form.showAndFocus(e);
        // Only the edits whose typed result is compared get a "0". The others must bring text of
        // their own, which the assertion on the length makes sure of.
        if (c.typed == "5")
            e->SetText("0");
        const int length = static_cast<int>(e->TextW().size());
        ASSERT_GT(length, 0);
        // With the caret at the end and nothing selected, a start of 0 and a full length can only
        // come from Ctrl+A.
        e->SetSelStart(length);
        QTest::keyClick(e->EditWidget(), Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(e->SelStart(), 0);
        EXPECT_EQ(e->SelLength(), length);
        if (!c.typed.empty()) {
            QTest::keyClick(e->EditWidget(), Qt::Key_5);
            EXPECT_EQ(e->Text(), c.typed);
        }
    }
}

TEST(GridEdit, TabsReachTheEditOnlyWhenWanted) {
    Form form;
    auto* e = new TVlEdit(nullptr, &form);
    auto* next = new QLineEdit(&form);
    next->move(0, 100);
    int tabs = 0;
    // The comparison yields 0 or 1, so other keys leave the count alone.
    e->OnKeyDown = [&](QObject*, uint16_t& key, TShiftState) { tabs += key == VK_TAB; };
    form.showAndFocus(e);
    EXPECT_EQ(e->Perform(WM_GETDLGCODE) & DLGC_WANTTAB, 0);
    EXPECT_NE(e->Perform(WM_GETDLGCODE) & DLGC_WANTARROWS, 0);
    QTest::keyClick(e->EditWidget(), Qt::Key_Tab);
    EXPECT_EQ(tabs, 0);
    EXPECT_TRUE(next->hasFocus());

    // The first Tab moved the focus to the other field, so the edit has to take it back before the
    // second one is sent.
    e->SetWantTabs(true);
    e->SetFocus();
    QApplication::processEvents();
    QTest::keyClick(e->EditWidget(), Qt::Key_Tab);
    EXPECT_EQ(tabs, 1);
    EXPECT_TRUE(e->Focused());
    EXPECT_EQ(e->Text(), ""); // a single line types no tab
}

TEST(GridEdit, FocusRaisesEnterAndExitOnceAndAutoSelects) {
    std::string log; // outlives the window, whose closing takes the focus away
    Form form;
    auto* first = new QLineEdit(&form);
    auto* e = new TVlEdit(nullptr, &form);
    e->move(0, 50);
    e->SetText("hello");
    e->OnEnter = [&](QObject*) { log += "enter;"; };
    e->OnExit = [&](QObject*) { log += "exit;"; };
    form.showAndFocus(first);
    // Entering by a real Tab key matters, since selecting on entry belongs to the keyboard;
    // setFocus is used only to leave.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(e->Focused());
    EXPECT_EQ(e->SelLength(), 5); // AutoSelect on a keyboard entry
    first->setFocus();
    QApplication::processEvents();
    e->SetAutoSelect(false);
    // Clears the old selection, so a length of 0 after the next Tab shows that nothing was
    // selected on entry.
    e->SetSelStart(2);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(e->SelLength(), 0);
    EXPECT_EQ(log, "enter;exit;enter;");
}

TEST(GridEdit, BeginEditingPutsTheCaretAtTheEnd) {
    Form form;
    auto* e = new TVlEdit(nullptr, &form);
    form.showAndFocus(e);
    e->SetText("value");
    // Moved to the start on purpose, so that BeginEditing has to bring the caret to 5, the length
    // of "value".
    e->SetSelStart(0);
    e->BeginEditing();
    EXPECT_EQ(e->SelStart(), 5);
    // The grid's column preparation: no border, one pixel of margin.
    e->SetBorderStyle(TBorderStyle::bsNone);
    e->SetBorderWidth(0);
    e->EditMargins().SetLeft(1);
    // Without a border the client area is the whole control and the inner widget fills it. The
    // margin shifts only the text, not these rectangles.
    EXPECT_EQ(e->ClientRect(), TRect(0, 0, e->Width(), e->Height()));
    EXPECT_EQ(e->EditWidget()->geometry(), QRect(0, 0, e->Width(), e->Height()));
}

TEST(GridEdit, AlignmentFollowsTheWindowStyle) {
    Form form;
    auto* e = new TVlEdit(nullptr, &form);
    form.showAndFocus();
    e->SetAlignment(TAlignment::taRightJustify);
    // Masking both bits checks that right is set and centre is not. The form is already shown, so
    // the change has to reach an existing window.
    EXPECT_EQ(e->WindowStyle().Style & (ES_RIGHT | ES_CENTER), ES_RIGHT);
    EXPECT_TRUE(line(*e)->alignment() & Qt::AlignRight);
    e->SetAlignment(TAlignment::taCenter);
    EXPECT_TRUE(line(*e)->alignment() & Qt::AlignHCenter);
}

} // namespace edit_test
