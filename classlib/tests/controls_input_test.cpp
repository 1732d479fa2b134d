// Qt input reaching a control in the class library's shape: order, shift states, client
// coordinates, keys the control wants, focus, size and window messages.
#include "controls_support.h"

#include "platform/app_exception.h"
#include "platform/window_message.h"

#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace controls_input_test {

using namespace classlib;
using controls_testing::RecordingControl;
using Log = std::vector<std::string>;

namespace {

// A shown window with two controls side by side. The window is the controls' Qt parent and deletes
// them, so the raw pointers are valid only as long as the fixture lives.
struct Fixture {
    QWidget window;
    RecordingControl* control;
    RecordingControl* other;
    Fixture() {
        window.resize(300, 200);
        control = new RecordingControl(nullptr, &window);
        control->SetBounds(10, 10, 120, 100);
        other = new RecordingControl(nullptr, &window);
        other->SetBounds(150, 10, 100, 100);
        // The second tab stop gives Tab somewhere to go when the first control does not want the
        // key.
        other->SetTabStop(true);
        window.show();
        // A constructor cannot use ASSERT_TRUE, which returns from the function, so a window that
        // is never exposed fails the test here but lets it go on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Showing the window may already have logged something; each test starts from empty logs.
        control->clear();
        other->clear();
    }
};

} // namespace

TEST(ControlInput, MouseClicksDoubleClicksAndDragsInOrder) {
    Fixture f;
    RecordingControl& c = *f.control;
    c.SetBorderStyle(TBorderStyle::bsSingle); // client coordinates start inside the 2-pixel edge
    c.clear();

    QTest::mouseClick(&c, Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 22));
    // The widget point 12,22 less the edge of 2 is 10,20. The shift state of a press includes its
    // own button, that of a release no longer does, and the click comes after the release.
    EXPECT_EQ(c.log, (Log{"down L 10,20 [Shift+Left]", "up L 10,20 [Shift]", "click"}));

    c.clear();
    // Through the window, so that Qt itself makes the double click out of two clicks.
    QTest::mouseDClick(f.window.windowHandle(), Qt::LeftButton, {}, QPoint(17, 17));
    // The second press is the double click: DblClick, then MouseDown with ssDouble, no Click.
    std::erase_if(c.log,
                  [](const std::string& s) { return s == "enter" || s.starts_with("move"); });
    // The window point 17,17 less the control's origin 10,10 and the edge of 2 gives 5,5.
    EXPECT_EQ(c.log, (Log{"down L 5,5 [Left]", "up L 5,5 []", "click", "dblclick",
                          "down L 5,5 [Left+Double]", "up L 5,5 []"}));

    c.clear();
    QTest::mousePress(&c, Qt::RightButton, Qt::ControlModifier, QPoint(2, 2));
    QTest::mouseMove(&c, QPoint(40, 50));
    QTest::mouseRelease(&c, Qt::RightButton, Qt::ControlModifier, QPoint(40, 50));
    // The move is sent without modifiers, so only the held button remains in its state. A right
    // button's release brings no click.
    EXPECT_EQ(c.log, (Log{"down R 0,0 [Ctrl+Right]", "move 38,48 [Right]", "up R 38,48 [Ctrl]"}));

    // A left release outside the control is no click.
    c.clear();
    QTest::mousePress(&c, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&c, Qt::LeftButton, {}, QPoint(200, 10));
    // The x of 200 less the edge gives 198, beyond the control's width of 120. The release being
    // the last entry shows that no click followed it.
    EXPECT_EQ(c.log.back(), "up L 198,8 []");
}

TEST(ControlInput, KeysCharactersAndWhatTheControlWants) {
    Fixture f;
    RecordingControl& c = *f.control;
    c.SetTabStop(true);
    c.SetFocus();
    // Focus becomes real only in an active window, so the wait comes before the check of Focused.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    ASSERT_TRUE(c.Focused());
    c.clear();

    QTest::keyClick(&c, Qt::Key_A);
    QTest::keyClick(&c, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&c, Qt::Key_F5, Qt::ShiftModifier);
    // Key codes name the key and characters the text: A gives 65 but char 97, Ctrl+C gives char 3,
    // and F5 gives no char. QTest presses and releases the modifier as a key of its own, hence the
    // 17 and 16 around the others.
    EXPECT_EQ(c.log, (Log{"keydown 65 []", "char 97", "keyup 65 []", //
                          "keydown 17 [Ctrl]", "keydown 67 [Ctrl]", "char 3", "keyup 67 [Ctrl]",
                          "keyup 17 []", //
                          "keydown 16 [Shift]", "keydown 116 [Shift]", "keyup 116 [Shift]",
                          "keyup 16 []"}));

    // Arrows and Tab only when the control asks for them; unasked, Tab moves the focus.
    c.clear();
    QTest::keyClick(&c, Qt::Key_Down);
    EXPECT_TRUE(c.log.empty());
    // The control's answer to WM_GETDLGCODE, which decides whether these keys reach it or serve
    // navigation.
    c.dlgCode = DLGC_WANTARROWS | DLGC_WANTTAB;
    QTest::keyClick(&c, Qt::Key_Down);
    QTest::keyClick(&c, Qt::Key_Tab);
    EXPECT_EQ(c.log, (Log{"keydown 40 []", "keyup 40 []", "keydown 9 []", "char 9", "keyup 9 []"}));
    EXPECT_TRUE(c.Focused());
    c.dlgCode = 0;
    c.clear();
    f.other->clear();
    // A press alone, since it already moves the focus; the logs then hold nothing but the change
    // of focus.
    QTest::keyPress(&c, Qt::Key_Tab);
    EXPECT_TRUE(f.other->Focused());
    EXPECT_EQ(c.log, (Log{"focus out"}));
    EXPECT_EQ(f.other->log, (Log{"focus in"}));
}

TEST(ControlInput, SwallowedKeysStayWithTheControl) {
    Fixture f;
    RecordingControl& c = *f.control;
    c.SetFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    auto press = [&](Qt::Key key) {
        // The event is built by hand because its accepted flag has to be read after delivery. An
        // ignored key travels on to the parent widget, which is how a dialog would get Return.
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Return ? "\r" : "");
        QApplication::sendEvent(&c, &e);
        return e.isAccepted();
    };
    EXPECT_FALSE(press(Qt::Key_Return)); // left for the dialog
    c.swallowReturn = true;
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_TRUE(press(Qt::Key_Home));
}

TEST(ControlInput, WheelNotchesEnterLeaveAndResize) {
    Fixture f;
    RecordingControl& c = *f.control;
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(5, 5), c.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&c, &e);
    };
    wheel(-240);
    wheel(60); // half a notch waits for the other half
    wheel(60);
    // One notch is 120 units: -240 makes two steps down at once, while the two events of 60 add up
    // to a single step up.
    EXPECT_EQ(c.log, (Log{"wheel down", "wheel down", "wheel up"}));

    c.clear();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), c.mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(&c, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&c, &leave);
    // The position stays the same and only the size changes, from 120x100 to 80x60, which gives
    // one resize.
    c.SetBounds(10, 10, 80, 60);
    EXPECT_EQ(c.log, (Log{"enter", "leave", "resize 80x60"}));
}

TEST(ControlInput, PostedAndSentMessagesReachWndProc) {
    Fixture f;
    RecordingControl& c = *f.control;
    // Picks the test's own messages out of all those the control received, anew at each call, so
    // the counts below do not depend on what the toolkit sends.
    auto ours = [&] {
        std::vector<TMessage> m;
        for (const TMessage& x : c.messages)
            if (x.Msg >= platform::WM_USER)
                m.push_back(x);
        return m;
    };
    // A sent message is handled before the call returns and brings back the control's result; a
    // posted one waits for the event queue.
    EXPECT_EQ(platform::SendMessage(&c, platform::WM_USER + 7, 1, 2), 42);
    ASSERT_TRUE(platform::PostMessage(&c, platform::WM_USER + 8, 3, 4));
    EXPECT_EQ(ours().size(), 1u); // posted: not yet
    QCoreApplication::sendPostedEvents(&c);
    ASSERT_EQ(ours().size(), 2u);
    EXPECT_EQ(ours()[1].Msg, platform::WM_USER + 8);
    EXPECT_EQ(ours()[1].WParam, 3u);
    EXPECT_EQ(ours()[1].LParam, 4);

    c.dlgCode = DLGC_WANTARROWS;
    EXPECT_EQ(c.Perform(WM_GETDLGCODE), static_cast<intptr_t>(DLGC_WANTARROWS));
    c.clear();
    // Performed messages go straight to the key handlers: Tab arrives although the control asked
    // for arrows only, and no char follows until WM_CHAR is performed itself.
    c.Perform(WM_KEYDOWN, VK_TAB);
    c.Perform(WM_CHAR, 'x');
    EXPECT_EQ(c.log, (Log{"keydown 9 []", "char 120"}));

    c.clear();
    BroadcastAppActivation(false);
    EXPECT_EQ(c.messages.back().Msg, WM_ACTIVATEAPP);
    EXPECT_EQ(c.messages.back().WParam, 0u);
}

TEST(ControlInput, OwnedControlsAreComponents) {
    auto* owner = new RecordingControl();
    // The same object is both component owner and Qt parent, so two mechanisms could each delete
    // the child.
    auto* child = new RecordingControl(owner, owner);
    child->SetName("Grid1");
    // Component names are found whatever their case.
    EXPECT_EQ(owner->FindComponent("grid1"), child);
    EXPECT_EQ(child->objectName(), "Grid1");
    EXPECT_EQ(child->parentWidget(), owner);
    delete owner; // frees the child once, through either road
}

TEST(ControlInput, ExceptionsOfHandlersStopAtTheEventBoundary) {
    Fixture f;
    std::vector<std::string> reported;
    // The handler captures a local vector by reference, so the previous one must be put back
    // before this test ends.
    auto previous = platform::setApplicationExceptionHandler(
        [&](std::exception_ptr e) { reported.push_back(platform::exceptionMessage(e)); });
    f.control->OnMouseDown = [](QObject*, TMouseButton, TShiftState, int, int) {
        throw std::runtime_error("handler failed");
    };
    QTest::mousePress(f.control, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(f.control, Qt::LeftButton, {}, QPoint(5, 5));
    platform::setApplicationExceptionHandler(previous);
    EXPECT_EQ(reported, std::vector<std::string>{"handler failed"});
    // The rest of the click went on.
    EXPECT_EQ(f.control->log.back(), "click");
}

TEST(ControlInput, CursorPositionIsWhereTheLastMouseEventWas) {
    Fixture f;
    QTest::mouseMove(f.control, QPoint(17, 23));
    controls_testing::settle();
    const QPoint global = f.control->mapToGlobal(QPoint(17, 23));
    // The position is in screen coordinates, hence the mapping of 17,23 through the control.
    EXPECT_EQ(GetCursorPos(), TPoint(global.x(), global.y()));
}

} // namespace controls_input_test
