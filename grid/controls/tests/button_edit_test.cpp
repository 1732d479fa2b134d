// The button edits and the popup edit with a small test popup: margins, the typing and paste
// locks, the small buttons' mouse rules, the dialogs behind the button, the memo's Enter, and
// how a popup opens, hands back a value, and closes.
#include "edit_support.h"
#include "grid_support.h"

#include "classlib/controls/popup.h"
#include "grid/controls/edit/button_edit.h"
#include "grid/controls/edit/clipboard.h"
#include "grid/controls/popup/popup_control.h"
#include "platform/testing/test_support.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <type_traits>

namespace button_edit_test {

using namespace grid;
using namespace classlib;
using grid_testing::Form;

// Only kinds that name their popup exist.
static_assert(std::is_abstract_v<TVlPopupEdit>);
static_assert(std::is_abstract_v<TVlPopupControl>);

namespace {

// Rows of 16 pixels; a release picks the row's item.
class ListPopup : public TVlPopupControl {
public:
    using TVlPopupControl::TVlPopupControl;
    // Three rows of 16 pixels make the 48 pixels that BeforeDrop gives the popup, so a new item
    // here needs a new height there.
    std::vector<std::string> items{"alpha", "beta", "gamma"};
    int deactivations = 0;

    // The x coordinate is ignored: only the height of the release decides. The click at y 20 used
    // below gives 20 / 16 = 1, so "beta", and a y of 48 or more lies past the last row and passes
    // nothing.
    void AcquireValue(int, int y) override {
        // The clamp comes before the cast to size_t. Without it a y of -20 would give -1, which
        // turns into a huge index and picks nothing, whereas now a release above the list counts
        // as row 0.
        const size_t row = static_cast<size_t>(std::max(y, 0) / 16);
        if (row < items.size())
            DoInput(items[row]);
    }

protected:
    // Counts first and then lets the base class do its own work, so the popup still deactivates as
    // usual.
    void DoDeactivate() override {
        ++deactivations;
        TVlPopupControl::DoDeactivate();
    }
};

class ListEdit : public TVlPopupEdit {
public:
    using TVlPopupEdit::TVlPopupEdit;
    // The downcast holds because NewPopupControl below creates nothing but a ListPopup.
    ListPopup* popup() { return static_cast<ListPopup*>(PopupControl()); }
    std::vector<std::string> log;

protected:
    TVlPopupControl* NewPopupControl() override { return new ListPopup(this); }
    // The base class prepares the drop first, then the bounds are set over its result: as wide as
    // the edit, which the button test checks, and three rows high.
    void BeforeDrop(TPoint& p) override {
        TVlPopupEdit::BeforeDrop(p);
        PopupControl()->SetBounds(0, 0, Width(), 48);
    }
};

struct PopupFixture : testing::Test {
    Form form;
    // Both edits take the form as parent, so the form must be declared before them; as a Qt parent
    // it also deletes them, and the fixture needs no cleanup.
    ListEdit* edit = new ListEdit(nullptr, &form);
    QLineEdit* other = new QLineEdit(&form);
    std::vector<std::string> log;

    void SetUp() override {
        edit->SetBounds(20, 20, 150, 22);
        other->move(20, 200);
        // Each handler stores the text as it stands at the moment of the event. The log therefore
        // proves both the order of the events and whether the text had already changed.
        edit->OnSelect = [this](QObject*) { log.push_back("select " + edit->Text()); };
        edit->OnCloseUp = [this](QObject*) { log.push_back("closeup " + edit->Text()); };
        form.showAndFocus(edit);
    }
    // Keys go to the inner widget that does the editing, not to the edit control around it.
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(edit->EditWidget(), k, m); }
    // The edit covers 20 to 170 across and 20 to 42 down, with the 48 pixel popup below it, so
    // this point misses both.
    QPoint outside() const { return QPoint(350, 250); }
};

} // namespace

TEST(GridButtonEdit, TheButtonReplacesTheRightMargin) {
    Form form;
    auto* e = new TVlButtonEdit(nullptr, &form);
    e->EditMargins().SetRight(10);
    form.showAndFocus();
    // The button's 21 pixels take the place of the margin of 10 set above; the two are not added.
    EXPECT_EQ(e->RightTextMargin(), 21);
    // The client area starts 2 pixels in, and the button fills its last 21 pixels over the full
    // client height.
    EXPECT_EQ(e->Button()->geometry(), QRect(2 + e->ClientWidth() - 21, 2, 21, e->ClientHeight()));
    e->SetShowButton(false);
    // With the button hidden the margin is 0, and the 10 set earlier does not come back.
    EXPECT_EQ(e->RightTextMargin(), 0);
    EXPECT_TRUE(e->Button()->isHidden());
    e->SetShowButton(true);
    e->SetButtonWidth(30);
    EXPECT_EQ(e->RightTextMargin(), 30);
    EXPECT_EQ(e->Button()->width(), 30);
}

TEST(GridButtonEdit, TypingAndPastingLocks) {
    Form form;
    auto* e = new TVlButtonEdit(nullptr, &form);
    e->SetText("abc");
    std::vector<uint16_t> downs;
    e->OnKeyDown = [&](QObject*, uint16_t& k, TShiftState) { downs.push_back(k); };
    form.showAndFocus(e);
    e->SetOptions(epDisableTyping | epDisablePaste);
    // With the caret between "b" and "c", an unlocked Backspace would take the "b" and Delete the
    // "c", so the unchanged text shows that both were stopped.
    e->SetSelStart(2);
    QTest::keyClick(e->EditWidget(), Qt::Key_Backspace);
    QTest::keyClick(e->EditWidget(), Qt::Key_Delete);
    QTest::keyClicks(e->EditWidget(), "xy");
    EXPECT_EQ(e->Text(), "abc");
    QTest::keyClick(e->EditWidget(), Qt::Key_Left);
    EXPECT_EQ(e->SelStart(), 1); // arrows still move the caret
    // Backspace and Delete are swallowed before OnKeyDown, while X and Y are still reported
    // although their characters are refused. The handler sees virtual key codes, hence capitals
    // for the typed "xy".
    EXPECT_EQ(downs, (std::vector<uint16_t>{'X', 'Y', VK_LEFT}));
    SetClipboardText(u"pasted");
    // Both ways of pasting are tried, the shortcut and the direct call, since the lock has to hold
    // for each.
    QTest::keyClick(e->EditWidget(), Qt::Key_V, Qt::ControlModifier);
    e->PasteFromClipboard();
    EXPECT_EQ(e->Text(), "abc");
    e->SetOptions(0);
    e->PasteFromClipboard();
    // The arrow key left the caret at 1, so the pasted text lands between "a" and "bc".
    EXPECT_EQ(e->Text(), "apastedbc");
}

TEST(GridButtonEdit, SmallButtonPressAndRelease) {
    Form form;
    auto* e = new TVlButtonEdit(nullptr, &form);
    auto* other = new QLineEdit(&form);
    other->move(0, 100);
    std::string log;
    e->OnButtonDown = [&](QObject*) { log += "down;"; };
    e->OnButtonClick = [&](QObject*) { log += "click;"; };
    // The focus starts elsewhere, so that Focused() can show which press moves it: the right
    // button must not, the left one must.
    form.showAndFocus(other);
    TVlSmallButton* b = e->Button();
    QTest::mousePress(b, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(b->Down());
    EXPECT_FALSE(e->Focused());
    QTest::mouseRelease(b, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(log, "");
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b->Down());
    EXPECT_TRUE(e->Focused());
    // Released far away: the button still hears it, once.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(log, "down;click;");
    // Ctrl+Enter is a click as well.
    QTest::keyClick(e->EditWidget(), Qt::Key_Return, Qt::ControlModifier);
    // The shortcut adds a click but no "down", because no mouse press took place.
    EXPECT_EQ(log, "down;click;click;");
}

TEST(GridButtonEdit, DialogsBehindTheButton) {
    testing_support::DialogRecorder dialogs;
    Form form;
    auto* folder = new TVlFolderEdit(nullptr, &form);
    auto* picture = new TVlImagePathEdit(nullptr, &form);
    picture->move(0, 40);
    folder->SetText("/var");
    form.showAndFocus(folder);
    // The answer has to be queued before the key is sent, as the dialog takes it while the key is
    // being handled.
    dialogs.queueFile("/tmp");
    QTest::keyClick(folder->EditWidget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(folder->Text(), "/tmp");
    // ASSERT rather than EXPECT, because the lines below index the first request and must not run
    // without it.
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogRequest::Kind::SelectFolder);
    EXPECT_EQ(dialogs.requests()[0].caption, "Select folder");
    EXPECT_EQ(dialogs.requests()[0].root, "/");
    // The dialog starts in the folder the edit held before the answer replaced it.
    EXPECT_EQ(dialogs.requests()[0].initialDir, "/var");
    // Cancelled: the text stays.
    QTest::mouseClick(folder->Button(), Qt::LeftButton, {}, QPoint(5, 5));
    // The single queued answer was used up by the first dialog, so this second one counts as
    // cancelled.
    EXPECT_EQ(folder->Text(), "/tmp");

    dialogs.queueFile("/pictures/logo.bmp");
    QTest::mouseClick(picture->Button(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(picture->Text(), "/pictures/logo.bmp");
    EXPECT_TRUE(dialogs.requests().back().filter.contains("*.bmp"));
}

TEST(GridButtonEdit, MemoTakesEnterOnlyWithWantReturns) {
    Form form;
    auto* memo = new TVlMemoInplaceEdit(nullptr, &form);
    form.showAndFocus(memo);
    EXPECT_EQ(memo->Width(), 185);
    EXPECT_EQ(memo->Height(), 89);
    EXPECT_TRUE(memo->MultiLine());
    QTest::keyClicks(memo->EditWidget(), "one");
    QTest::keyClick(memo->EditWidget(), Qt::Key_Return);
    QTest::keyClicks(memo->EditWidget(), "two");
    // Enter puts in a carriage return and a line feed, not a bare line feed.
    EXPECT_EQ(memo->Text(), "one\r\ntwo");
    memo->SetWantReturns(false);
    // The reply to WM_GETDLGCODE must also stop claiming all keys, or a dialog would go on leaving
    // Enter to the memo.
    EXPECT_EQ(memo->Perform(WM_GETDLGCODE) & DLGC_WANTALLKEYS, 0);
    int enters = 0;
    memo->OnKeyDown = [&](QObject*, uint16_t& k, TShiftState) { enters += k == VK_RETURN; };
    QTest::keyClick(memo->EditWidget(), Qt::Key_Return);
    EXPECT_EQ(memo->Text(), "one\r\ntwo");
    // Enter no longer changes the text, yet it still reaches OnKeyDown, once.
    EXPECT_EQ(enters, 1);
}

// ---- the popup edit ----------------------------------------------------------------------------

TEST_F(PopupFixture, AltDownTogglesAndEnterAndEscapeClose) {
    int enters = 0;
    edit->OnKeyDown = [&](QObject*, uint16_t& k, TShiftState) { enters += k == VK_RETURN; };
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(edit->DroppedDown());
    EXPECT_TRUE(edit->popup()->isVisible());
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_FALSE(edit->popup()->isVisible());
    // Alt+Up opens a closed popup just as Alt+Down does.
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_TRUE(edit->DroppedDown());
    key(Qt::Key_Return);
    EXPECT_FALSE(edit->DroppedDown());
    // The Enter that closes the popup is still reported to OnKeyDown.
    EXPECT_EQ(enters, 1);
    key(Qt::Key_Down, Qt::AltModifier);
    key(Qt::Key_Escape);
    EXPECT_FALSE(edit->DroppedDown());
    // One entry for each closing, by Alt+Down, Enter and Escape. There is no "select", as nothing
    // was chosen, and the text after the space is empty.
    EXPECT_EQ(log, (std::vector<std::string>{"closeup ", "closeup ", "closeup "}));
}

TEST_F(PopupFixture, AChoiceSelectsBeforeTheTextChanges) {
    key(Qt::Key_Down, Qt::AltModifier);
    ListPopup* popup = edit->popup();
    // Opened from the keyboard: the first click in the popup counts.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->Text(), "beta");
    // The click at y 20 falls in row 1. OnSelect runs while the text is still empty and OnCloseUp
    // after it has become "beta", so a handler that needs the new text must not read it in
    // OnSelect.
    EXPECT_EQ(log, (std::vector<std::string>{"select ", "closeup beta"}));
    EXPECT_FALSE(edit->Button()->Down());
}

TEST_F(PopupFixture, TheButtonOpensAndAnOutsideClickCloses) {
    TVlSmallButton* button = edit->Button();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // The press alone opens the popup; the button stays down for as long as it is open.
    EXPECT_TRUE(edit->DroppedDown());
    EXPECT_TRUE(button->Down());
    ListPopup* popup = edit->popup();
    // The release that ends the opening click picks nothing and closes nothing.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(edit->DroppedDown());
    EXPECT_TRUE(popup->FirstRelease());
    EXPECT_EQ(edit->Text(), "");
    // It opens under the edit's left edge.
    EXPECT_EQ(popup->pos(), edit->mapToGlobal(QPoint(2 - 1, 2 + edit->ClientHeight())));
    EXPECT_EQ(popup->width(), edit->Width());
    QTest::mouseClick(&form, Qt::LeftButton, {}, outside());
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_FALSE(button->Down());
    EXPECT_EQ(log, (std::vector<std::string>{"closeup "}));
    // Closing must also give up the mouse capture, or later clicks would go on being sent to the
    // closed popup.
    EXPECT_EQ(GetCaptureControl(), nullptr);
}

TEST_F(PopupFixture, ListStyleOpensByAPressAndClosesOnFocusLoss) {
    edit->SetStyle(TDropDownStyle::dsDropDownList);
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_FALSE(edit->GetDefaultDrawing());
    EXPECT_EQ(edit->GetFillColor(), clHighlight); // focused, outside a grid
    edit->SetInplaceEditor(true);
    // Inside a grid the focused edit keeps its own colour instead of the highlight.
    EXPECT_EQ(edit->GetFillColor(), edit->Color());
    edit->SetInplaceEditor(false);
    // In this style a press on the text itself opens the popup, and the button shows as down
    // although it was not touched.
    QTest::mousePress(edit->EditWidget(), Qt::LeftButton, {}, QPoint(30, 8));
    EXPECT_TRUE(edit->DroppedDown());
    EXPECT_TRUE(edit->Button()->Down());
    QTest::mouseRelease(edit->EditWidget(), Qt::LeftButton, {}, QPoint(30, 8));
    EXPECT_TRUE(edit->DroppedDown());
    other->setFocus();
    // Pending events are handled here, so that a closing that follows the focus change through the
    // event queue is done before the check.
    QApplication::processEvents();
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(log, (std::vector<std::string>{"closeup "}));
}

TEST_F(PopupFixture, SwitchingApplicationsOrHidingTheEditCloses) {
    key(Qt::Key_Down, Qt::AltModifier);
    ListPopup* popup = edit->popup();
    // The popup may have been deactivated before this point, so the test compares with a starting
    // count rather than with a fixed number.
    const int before = popup->deactivations;
    BroadcastAppActivation(false);
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_GT(popup->deactivations, before);
    key(Qt::Key_Down, Qt::AltModifier);
    edit->hide();
    EXPECT_FALSE(edit->DroppedDown());
    // One close-up for each of the two closings, by the application switch and by hiding the edit.
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(PopupFixture, PopupsStayInsideTheWorkArea) {
    const TRect work = WorkAreaNear(TRect(0, 0, 1, 1));
    ListPopup* popup = edit->popup();
    // The popup is shown directly here, without the edit's drop-down, so the test sets the size
    // itself.
    popup->SetBounds(0, 0, 120, 48);
    popup->Popup(work.Left + 10, work.Bottom - 20);
    // At 20 pixels above the bottom a popup 48 high would stick out by 28, so it moves up by just
    // that much.
    EXPECT_EQ(popup->pos(), QPoint(work.Left + 10, work.Bottom - 48)); // pushed up, not flipped
    popup->ClosePopup();
    popup->Popup(work.Right - 50, work.Top - 30);
    // Both axes are corrected at once: 120 wide at 50 from the right edge moves left by 70, and a
    // top 30 above the area comes down to its edge.
    EXPECT_EQ(popup->pos(), QPoint(work.Right - 120, work.Top));
    popup->ClosePopup();
    EXPECT_FALSE(popup->isVisible());
}

} // namespace button_edit_test
