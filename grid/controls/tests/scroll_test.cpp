// The scroll-bar model, the scrolling control's window bars and scroll messages, the moving of
// pixels, and roll scrolling driven by QTest input on the test clock.
#include "grid_support.h"

#include "classlib/controls/cursors.h"
#include "classlib/controls/window_scroll_bar.h"
#include "classlib/format/errors.h"
#include "platform/clock.h"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace scroll_test {

using namespace grid;
using namespace classlib;
using grid_testing::RowControl;
using grid_testing::settle;

namespace {

// Notes what the bars ask of their owner.
class RecordingOwner : public TVlCustomScrollControl {
public:
    // Holds the calls in the order they arrive. The tests compare the whole list, so an extra,
    // missing or reordered call fails them.
    std::vector<std::string> log;
    // The horizontal factor 3 differs from the vertical factor 5, so a mix-up of the axes shows in
    // the pixel amounts: going from 0 to 2 gives (0 - 2) * 3 = -6.
    int GetHorzOffset(int o, int n) override {
        log.push_back("h " + std::to_string(o) + ">" + std::to_string(n));
        return (o - n) * 3;
    }
    int GetVertOffset(int o, int n) override {
        log.push_back("v " + std::to_string(o) + ">" + std::to_string(n));
        return (o - n) * 5;
    }
    // Only notes the amounts and moves no pixels, so the bar tests can run without ever showing a
    // window.
    void ScrollContent(TVlCustomScrollBar*, int dx, int dy) override {
        log.push_back("scroll " + std::to_string(dx) + "," + std::to_string(dy));
    }

protected:
    // The message stops here and is not passed to the base class, so a step leaves the bar's
    // position as it was. WParam is logged whole: the scroll code alone when the upper word is 0.
    void WMVScroll(TMessage& m) override {
        log.push_back("WM_VSCROLL " + std::to_string(m.WParam));
    }
};

// A bar that counts how often it was put on its window bar.
class CountingBar : public TVlCustomScrollBar {
public:
    using TVlCustomScrollBar::TVlCustomScrollBar;
    int updates = 0;
    // Replaces the base behaviour, so a bar of this type leaves the window bar alone and its model
    // can be tested by itself.
    void UpdateScrollBar() override { ++updates; }
};

// fMask must be set before the call, because it tells GetScrollInfo which fields to fill in.
TScrollInfo windowBar(TCustomControl& c, int bar) {
    TScrollInfo i;
    i.fMask = SIF_ALL;
    c.GetScrollInfo(bar, i);
    return i;
}

} // namespace

TEST(GridScrollBar, ValuesAreClampedAsTheModelSays) {
    RecordingOwner owner;
    CountingBar bar(&owner, nullptr);
    // No kind has been set yet, so there is no window bar to name and the id is -1.
    EXPECT_EQ(bar.BarId(), -1);
    bar.SetKind(TScrollBarKind::skVertical);
    EXPECT_EQ(bar.BarId(), SB_VERT);
    bar.SetMax(-5);
    EXPECT_EQ(bar.Max(), 0);
    bar.SetPageSize(0); // unchanged from the start: nothing happens
    EXPECT_EQ(bar.PageSize(), 0);
    bar.SetPageSize(5);
    // Going from 5 to 0 is a real change, so it reaches the lower limit of 1, unlike the first
    // call with 0.
    bar.SetPageSize(0);
    EXPECT_EQ(bar.PageSize(), 1);
    bar.SetPageSize(5);
    bar.SetPageSize(-3);
    EXPECT_EQ(bar.PageSize(), 1);
    bar.SetMin(-1);
    EXPECT_EQ(bar.Min(), 0);

    bar.SetMax(10);
    bar.SetPageSize(4);
    // Last goes to Max - PageSize + 1, here 10 - 4 + 1 = 7.
    bar.Last();
    EXPECT_EQ(bar.Position(), 7);
    bar.SetPosition(5);
    // IsLast turns true one position earlier than the one Last goes to: 5 is not enough, but 6 =
    // 10 - 4 is.
    EXPECT_FALSE(bar.IsLast());
    bar.SetPosition(6);
    EXPECT_TRUE(bar.IsLast());
    // A set position is limited by Max alone and not by the page, so 20 becomes 10 and not 7.
    bar.SetPosition(20);
    EXPECT_EQ(bar.Position(), 10);

    // Below Min the value passed in wins over Max.
    bar.SetMin(5);
    bar.SetMax(3); // Position follows Max down first
    // Min 5 now lies above Max 3. The position is raised to Min and not lowered to Max again, so 2
    // ends as 5.
    bar.SetPosition(2);
    EXPECT_EQ(bar.Position(), 5);

    CountingBar fresh(&owner, nullptr);
    // With Max still at 0 the flag decides the result: true leaves the empty range alone, false
    // extends it by one.
    fresh.Expand(true);
    EXPECT_EQ(fresh.Max(), 0);
    fresh.Expand(false);
    EXPECT_EQ(fresh.Max(), 1);
}

TEST(GridScrollBar, PositionChangesScrollTheOwnerUnlessSuspended) {
    RecordingOwner owner;
    CountingBar bar(&owner, nullptr);
    bar.SetKind(TScrollBarKind::skVertical);
    bar.SetMax(50);
    bar.SetPosition(4);
    // The owner is first asked for the offset and then told to scroll by it: (0 - 4) * 5 = -20,
    // negative because the content moves up. The horizontal part stays 0 for a vertical bar.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"v 0>4", "scroll 0,-20"}));
    EXPECT_EQ(bar.PreviousPosition(), 0);

    // The same position again still asks the owner.
    owner.log.clear();
    bar.SetPosition(4);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"v 4>4", "scroll 0,0"}));

    // Unchanged Max: no update of the bar, Position untouched.
    owner.log.clear();
    // The setters above have already raised the counter, so only the difference from here on
    // counts.
    const int updates = bar.updates;
    bar.SetMax(50);
    EXPECT_EQ(bar.updates, updates);
    EXPECT_TRUE(owner.log.empty());

    // Lowering Max below Position moves Position and scrolls.
    bar.SetMax(2);
    EXPECT_EQ(bar.Position(), 2);
    // The offset is (4 - 2) * 5 = 10, positive because the content moves back down.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"v 4>2", "scroll 0,10"}));

    // Manual scrolling or suspended updates: the bar updates, the content stays.
    owner.log.clear();
    bar.SetManualScroll(true);
    bar.SetPosition(1);
    bar.SetManualScroll(false);
    bar.BeginUpdate();
    // Read after BeginUpdate, so that the one update expected below can only come from
    // SetPosition.
    const int before = bar.updates;
    bar.SetPosition(0);
    EXPECT_EQ(bar.updates, before + 1);
    bar.EndUpdate();
    // Covers both moves above, 2 to 1 under manual scrolling and 1 to 0 between BeginUpdate and
    // EndUpdate. It also shows that EndUpdate does not make up for the skipped scroll.
    EXPECT_TRUE(owner.log.empty());

    CountingBar horz(&owner, nullptr);
    horz.SetKind(TScrollBarKind::skHorizontal);
    horz.SetMax(9);
    horz.MoveBy(2);
    // MoveBy goes through the same path as SetPosition, now with the horizontal offset (0 - 2) * 3
    // = -6 in dx. SetMax adds no entry, since the position 0 still fits.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"h 0>2", "scroll -6,0"}));
}

// The step methods do not move the bar themselves but send WM_VSCROLL to the owner. The recording
// owner keeps the message, so the position stays 0 until the test sets it.
TEST(GridScrollBar, StepsGoToTheOwnerAsScrollMessages) {
    RecordingOwner owner;
    CountingBar bar(&owner, nullptr);
    bar.SetKind(TScrollBarKind::skVertical);
    bar.Prior(); // no range: nothing
    bar.Next();
    bar.PageDown();
    EXPECT_TRUE(owner.log.empty());
    bar.SetMax(10);
    bar.SetPageSize(4);
    owner.log.clear();
    bar.Prior(); // at 0: nothing
    bar.Next();
    bar.PageDown();
    bar.PageUp();
    // Manual scrolling keeps the next SetPosition from adding an offset and a scroll entry, so the
    // log holds step messages only.
    bar.SetManualScroll(true);
    // 7 is the last position: 10 - 4 + 1.
    bar.SetPosition(7);
    bar.Next(); // at the last position a line down still goes
    bar.Prior();
    // The codes are line down 1, page down 3, page up 2, line down 1 and line up 0. The page up
    // was sent at position 0, where Prior sent nothing.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"WM_VSCROLL 1", "WM_VSCROLL 3", "WM_VSCROLL 2",
                                                   "WM_VSCROLL 1", "WM_VSCROLL 0"}));
}

TEST(GridScrollBar, AssignCopiesNothingAndRefusesForeignSources) {
    RecordingOwner owner;
    TVlScrollBar a(&owner, nullptr), b(&owner, nullptr);
    a.SetMax(30);
    b.Assign(&a);
    // Assigning from a bar is accepted without an exception, yet Max stays 0 although the source
    // has 30.
    EXPECT_EQ(b.Max(), 0);
    classlib::ComponentObject foreign;
    // The message text is checked too, so the exception is caught by hand. ADD_FAILURE covers the
    // case that nothing is thrown.
    try {
        b.Assign(&foreign);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a ComponentObject to a TVlScrollBar");
    }
    EXPECT_THROW(b.Assign(nullptr), EConvertError);
}

TEST(GridScrollControl, WindowBarsFollowTheModel) {
    RowControl c;
    c.show();
    // ASSERT leaves the test at once, as the checks on window bars below mean little without a
    // shown window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    TScrollInfo v = windowBar(c, SB_VERT);
    EXPECT_EQ(v.nMax, 100);
    EXPECT_EQ(v.nPage, 10u);
    EXPECT_TRUE(c.ScrollBarVisible(SB_VERT));
    EXPECT_FALSE(c.ScrollBarVisible(SB_HORZ));
    c.VertScrollBar()->SetPosition(30);
    EXPECT_EQ(windowBar(c, SB_VERT).nPos, 30);

    // Without AutoHide a bar with nothing to scroll shows disabled instead of going.
    c.HorzScrollBar()->SetPageSize(10);
    c.HorzScrollBar()->SetMax(5);
    EXPECT_FALSE(c.ScrollBarVisible(SB_HORZ));
    c.HorzScrollBar()->SetAutoHide(false);
    EXPECT_TRUE(c.ScrollBarVisible(SB_HORZ));
    EXPECT_FALSE(c.scrollBarWidget(SB_HORZ)->isEnabled());

    // A disabled control disables its bars.
    c.SetEnabled(false);
    EXPECT_FALSE(c.scrollBarWidget(SB_VERT)->isEnabled());
    c.SetEnabled(true);
    EXPECT_TRUE(c.scrollBarWidget(SB_VERT)->isEnabled());
    // The control asks for the arrow keys, so a dialog does not use them to move the focus.
    EXPECT_EQ(c.Perform(WM_GETDLGCODE), static_cast<intptr_t>(DLGC_WANTARROWS));
}

TEST(GridScrollControl, ScrollMessagesMoveTheBarAndRaiseTheEvent) {
    RowControl c;
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    std::vector<int> events;
    c.OnVerticalScroll = [&](QObject* sender, int pos) {
        EXPECT_EQ(sender, &c);
        events.push_back(pos);
    };
    TVlScrollBar& bar = *c.VertScrollBar();
    // The two step sizes differ, so that the positions below tell a line step from a page step.
    bar.SetSmallChange(2);
    bar.SetLargeChange(9);
    struct Step {
        int code;
        int position;
        TScrollKind kind;
    };
    // The steps run on one control and each starts where the one before ended, so their order
    // matters: 0 + 2 = 2, 2 + 9 = 11, 11 - 9 = 2, and the bottom is 100 - 10 + 1 = 91.
    const Step steps[] = {
        {SB_LINEUP, 0, TScrollKind::rkLine}, // at 0 stays 0, still raises the event
        {SB_LINEDOWN, 2, TScrollKind::rkLine},
        {SB_PAGEDOWN, 11, TScrollKind::rkPage},
        {SB_PAGEUP, 2, TScrollKind::rkPage},
        {SB_BOTTOM, 91, TScrollKind::rkTopBottom}, // Max 100, page 10
        {SB_LINEDOWN, 91, TScrollKind::rkLine},
        {SB_ENDSCROLL, 91, TScrollKind::rkLine}, // no move, the kind stays
        {SB_TOP, 0, TScrollKind::rkTopBottom},
    };
    for (const Step& s : steps) {
        c.Perform(WM_VSCROLL, static_cast<uintptr_t>(s.code), 0);
        EXPECT_EQ(bar.Position(), s.position) << s.code;
        EXPECT_EQ(bar.ScrollKind(), s.kind) << s.code;
    }
    // Eight messages give eight events. The three 91s are the bottom, the line down that could not
    // move and the end of scrolling.
    EXPECT_EQ(events, (std::vector<int>{0, 2, 11, 2, 91, 91, 91, 0}));

    // The thumb beyond 65535 rows: the whole track position, not the message's 16 bits.
    bar.SetMax(200000);
    auto* window = static_cast<QScrollBar*>(c.scrollBarWidget(SB_VERT));
    // The widget is put into the state of a dragged thumb first, since the true track position is
    // kept there. The message carries only 70000 - 65536 = 4464.
    window->setSliderDown(true);
    window->setSliderPosition(70000);
    c.Perform(WM_VSCROLL, MakeWParam(SB_THUMBTRACK, static_cast<uint16_t>(70000 & 0xFFFF)), 0);
    window->setSliderDown(false);
    EXPECT_EQ(bar.Position(), 70000);
    EXPECT_EQ(bar.ScrollKind(), TScrollKind::rkThumb);

    // The horizontal bar raises its own event.
    std::vector<int> horizontal;
    c.OnHorizontalScroll = [&](QObject*, int pos) { horizontal.push_back(pos); };
    c.HorzScrollBar()->SetPageSize(10);
    c.HorzScrollBar()->SetMax(40);
    c.Perform(WM_HSCROLL, SB_PAGEDOWN, 0);
    // One page down moves this bar by 1, so the large change of 9 set on the vertical bar does not
    // carry over.
    EXPECT_EQ(horizontal, std::vector<int>{1});
}

TEST(GridScrollControl, WheelEventsFireOnlyWithTheWheelSwitchOff) {
    RowControl c;
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    int downs = 0;
    c.OnMouseWheelDown = [&](QObject*, TShiftState, const TPoint&, bool& handled) {
        ++downs;
        handled = true;
    };
    auto wheel = [&] {
        // An angle of -120 is one wheel notch towards the user. The pixel delta is left empty.
        QWheelEvent e(QPointF(20, 20), c.mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers the event before it returns, so the event can live on the stack and
        // its accepted flag can be read right after.
        QApplication::sendEvent(&c, &e);
        return e.isAccepted();
    };
    EXPECT_TRUE(wheel()); // reported handled
    EXPECT_EQ(downs, 0);
    c.SetMouseWheelEnabled(false);
    EXPECT_TRUE(wheel());
    EXPECT_EQ(downs, 1);
}

TEST(GridScrollControl, ScrollingMovesPixelsAndRepaintsOnlyTheStrip) {
    RowControl c;
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    // Lets the first paints finish, so that they neither change the picture taken next nor land in
    // the list of painted areas.
    settle();
    const QImage before = grid_testing::screenPixels(c);
    before.save(grid_testing::pictureFolder() + "/rows-before.png");
    const int w = c.ClientWidth();

    c.painted.clear();
    c.VertScrollBar()->SetPosition(3); // three rows up: 30 pixels
    settle();
    const QImage after = grid_testing::screenPixels(c);
    after.save(grid_testing::pictureFolder() + "/rows-after.png");
    // Must be an ASSERT, because the next line reads element 0. A single entry also shows that no
    // second area was repainted.
    ASSERT_EQ(c.painted.size(), 1u);
    EXPECT_EQ(c.painted[0], TRect(0, 70, w, 100));
    EXPECT_EQ(after.copy(0, 0, w, 70), before.copy(0, 30, w, 70));
    // Rows are 10 pixels high, so y 95 lies in the tenth visible row, and with row 3 on top that
    // is row 12.
    EXPECT_EQ(fromQColor(QColor(after.pixel(5, 95))), grid_testing::rowColor(3 + 9));

    // Down again by one row: the strip at the top.
    c.painted.clear();
    c.VertScrollBar()->SetPosition(2);
    settle();
    ASSERT_EQ(c.painted.size(), 1u);
    EXPECT_EQ(c.painted[0], TRect(0, 0, w, 10));
    EXPECT_EQ(fromQColor(QColor(grid_testing::screenPixels(c).pixel(5, 5))),
              grid_testing::rowColor(2));
}

namespace {

// The clock is declared first, so it exists before the control is built and outlives it. The
// handlers capture this struct by address, so it must not be copied or moved.
struct Roll {
    platform::ManualClock clock{5000};
    RowControl c;
    std::vector<std::pair<uint32_t, int>> scrolls; // (time, position)
    std::vector<std::string> mouse;

    Roll() {
        c.OnVerticalScroll = [this](QObject*, int pos) {
            scrolls.emplace_back(platform::timeGetTime(), pos);
        };
        c.OnMouseDown = [this](QObject*, TMouseButton, TShiftState, int x, int y) {
            mouse.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        };
        c.OnMouseUp = [this](QObject*, TMouseButton, TShiftState, int, int) {
            mouse.push_back("up");
        };
        c.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&c));
        // Starts in the middle of the range to leave room for rolling both ways. The event this
        // may raise is dropped below.
        c.VertScrollBar()->SetPosition(50);
        scrolls.clear();
    }
    // Takes an absolute time. It must not lie before the current one, because the unsigned
    // difference would wrap to a huge step.
    void advanceTo(uint32_t t) { clock.advance(t - clock.now()); }
    void moveTo(int x, int y) {
        QTest::mouseMove(&c, QPoint(x, y));
        settle();
    }
};

} // namespace

TEST(GridRollScrolling, SpeedGrowsWithTheDistanceFromTheStartPoint) {
    Roll r;
    QTest::mousePress(&r.c, Qt::MiddleButton, {}, QPoint(50, 50));
    EXPECT_TRUE(r.c.ViewState() & vsRolling);
    EXPECT_EQ(r.c.RollStartPoint(), TPoint(50, 50));
    EXPECT_TRUE(r.c.RollShadow()->isVisible());
    EXPECT_EQ(r.c.RollShadow()->Cursor(), crRoll);
    EXPECT_EQ(r.c.RollShadow()->Position(), r.c.ClientToScreen(TPoint(50, 50)));
    // The marker's window starts 7 pixels left of the start point and 11 above it, which puts the
    // marker's dot on that point.
    EXPECT_EQ(r.c.RollShadow()->geometry().topLeft(), r.c.mapToGlobal(QPoint(50 - 7, 50 - 11)));
    EXPECT_EQ(GetCaptureControl(), &r.c);
    EXPECT_TRUE(r.c.RollTimer()->Running());

    // The first tick comes after 1 ms; within the dead band nothing scrolls.
    r.clock.advance(1);
    r.moveTo(50, 45); // 5 px above
    EXPECT_EQ(Screen().Cursor(), crRoll);
    EXPECT_EQ(r.c.RollDirection(), 0);
    r.clock.advance(200);
    EXPECT_TRUE(r.scrolls.empty());

    // 6 px above: up, one line per tick, a tick every 94 ms.
    r.moveTo(50, 44);
    EXPECT_EQ(Screen().Cursor(), crRollUp);
    EXPECT_EQ(r.c.RollShadow()->Cursor(), crRollUp);
    EXPECT_EQ(r.c.RollDirection(), rdUp);
    r.clock.advance(95); // the pending 95-ms tick, which sets 94 from now on
    ASSERT_EQ(r.scrolls.size(), 1u);
    const uint32_t first = r.scrolls[0].first;
    // Checks both sides of the limit: no tick after 93 ms, one after 94. The intervals fit 100
    // minus the distance, with 5 px giving 95 and 6 px giving 94.
    r.advanceTo(first + 93);
    EXPECT_EQ(r.scrolls.size(), 1u);
    r.advanceTo(first + 94);
    ASSERT_EQ(r.scrolls.size(), 2u);
    EXPECT_EQ(r.scrolls[1].first - first, 94u);
    EXPECT_EQ(r.scrolls[0].second, 49);
    EXPECT_EQ(r.scrolls[1].second, 48);

    // 150 px below: down at the fastest pace, 1 ms, one event per tick.
    r.moveTo(50, 200);
    EXPECT_EQ(Screen().Cursor(), crRollDown);
    EXPECT_EQ(r.c.RollDirection(), rdDown);
    // The tick already set keeps its old interval of 94 ms. Only after it fires does the new pace
    // apply, so what was recorded up to then is dropped.
    r.clock.advance(94); // the pending tick
    r.scrolls.clear();
    r.clock.advance(10);
    ASSERT_EQ(r.scrolls.size(), 10u);
    for (size_t i = 1; i < r.scrolls.size(); ++i) {
        EXPECT_EQ(r.scrolls[i].first - r.scrolls[i - 1].first, 1u);
        // Each tick still moves one line. The speed comes from the shorter interval alone and not
        // from larger steps.
        EXPECT_EQ(r.scrolls[i].second, r.scrolls[i - 1].second + 1);
    }

    // Any button up ends it.
    QTest::mouseRelease(&r.c, Qt::MiddleButton, {}, QPoint(50, 200));
    EXPECT_FALSE(r.c.ViewState() & vsRolling);
    EXPECT_FALSE(r.c.RollShadow()->isVisible());
    EXPECT_FALSE(r.c.RollTimer()->Running());
    EXPECT_EQ(Screen().Cursor(), crDefault);
    EXPECT_EQ(GetCaptureControl(), nullptr);
    r.scrolls.clear();
    // At the pace of 1 ms this would give 100 events if the timer were still running.
    r.clock.advance(100);
    EXPECT_TRUE(r.scrolls.empty());
}

TEST(GridRollScrolling, OnlyTheMiddleButtonWithRollAllowedStartsIt) {
    Roll r;
    // Style 0 lacks rsRoll, so the middle button acts as a plain button and its press and release
    // reach the mouse events.
    r.c.SetScrollStyle(0);
    QTest::mousePress(&r.c, Qt::MiddleButton, {}, QPoint(30, 30));
    EXPECT_FALSE(r.c.ViewState() & vsRolling);
    EXPECT_FALSE(r.c.RollShadow()->isVisible());
    QTest::mouseRelease(&r.c, Qt::MiddleButton, {}, QPoint(30, 30));
    EXPECT_EQ(r.mouse, (std::vector<std::string>{"down 30,30", "up"}));

    r.c.SetScrollStyle(rsRoll);
    QTest::mousePress(&r.c, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_FALSE(r.c.ViewState() & vsRolling);
    QTest::mouseRelease(&r.c, Qt::LeftButton, {}, QPoint(30, 30));

    // A release with no roll running still puts the default cursor back.
    Screen().SetCursor(crHourGlass);
    QTest::mousePress(&r.c, Qt::RightButton, {}, QPoint(30, 30));
    QTest::mouseRelease(&r.c, Qt::RightButton, {}, QPoint(30, 30));
    EXPECT_EQ(Screen().Cursor(), crDefault);
    EXPECT_TRUE(Screen().HasCursor(crRoll));
    EXPECT_TRUE(Screen().HasCursor(crRollUp));
    EXPECT_TRUE(Screen().HasCursor(crRollDown));
}

TEST(GridRollScrolling, TheMarkerIsShapedArrowsAndADot) {
    TRollShadow marker;
    const std::optional<TRegion> shape = marker.WindowRgn();
    // The region is optional, so the test must stop here if there is none, before it is
    // dereferenced.
    ASSERT_TRUE(shape);
    EXPECT_TRUE(shape->Contains(TPoint(7, 2)));  // up arrow
    EXPECT_TRUE(shape->Contains(TPoint(6, 18))); // down arrow
    EXPECT_TRUE(shape->Contains(TPoint(7, 11))); // dot
    EXPECT_FALSE(shape->Contains(TPoint(20, 20)));
    EXPECT_FALSE(shape->Contains(TPoint(0, 11)));
    EXPECT_EQ(marker.Kind(), TRollShadowKind::rkVertical);
    marker.SetPosition(TPoint(100, 100));
    // The marker's dot at (7, 11) is placed on the position: 100 - 7 = 93 and 100 - 11 = 89.
    EXPECT_EQ(marker.geometry(), QRect(93, 89, 32, 32));
    EXPECT_TRUE(marker.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(GridScrollControl, FocusMovesToTheNextAndPreviousControl) {
    // The form is the Qt parent of the three controls and deletes them when it goes out of scope.
    QWidget form;
    auto* first = new RowControl;
    first->setParent(&form);
    auto* middle = new RowControl;
    middle->setParent(&form);
    auto* last = new RowControl;
    last->setParent(&form);
    for (RowControl* c : {first, middle, last})
        c->SetTabStop(true);
    form.show();
    // Qt gives a widget the keyboard focus only in the active window, so the form must be active
    // before TryFocus.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Starting from the middle gives a neighbour on each side, so neither move has to wrap around.
    middle->TryFocus();
    settle();
    EXPECT_TRUE(middle->hasFocus());
    middle->SelectNextControl();
    settle();
    EXPECT_TRUE(last->hasFocus());
    last->SelectPrevControl();
    settle();
    EXPECT_TRUE(middle->hasFocus());
}

} // namespace scroll_test
