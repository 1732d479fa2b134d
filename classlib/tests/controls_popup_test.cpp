// Drop-downs under their owner, kept in the work area, closed by a click elsewhere or by the
// application losing activation; shaped windows; the hint window; the cursor table.
#include "controls_support.h"

#include "classlib/controls/color_dialog.h"
#include "classlib/controls/popup.h"
#include "classlib/controls/timer.h"
#include "platform/app_exception.h"
#include "platform/clock.h"
#include "platform/testing/test_support.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace controls_popup_test {

using namespace classlib;
using controls_testing::settle;

namespace {

// A minimal drop-down made of the layer's pieces: it holds the mouse while open and closes on a
// release outside itself or when the application is left.
class DropDown : public TCustomControl {
public:
    explicit DropDown(TComponent* owner) : TCustomControl(owner) {
        SetWindowKind(TWindowKind::wkPopup);
        SetBounds(0, 0, 80, 60);
    }
    void Popup(int x, int y) {
        ShowPopupAt(*this, x, y);
        SetCapture();
    }
    int closed = 0;

protected:
    void Close() {
        ReleaseCapture();
        hide();
        ++closed;
    }
    void MouseUp(TMouseButton, TShiftState, int x, int y) override {
        if (!PtInRect(ClientRect(), TPoint(x, y)))
            Close();
    }
    void WndProc(TMessage& m) override {
        TCustomControl::WndProc(m);
        if (m.Msg == WM_ACTIVATEAPP && m.WParam == 0 && isVisible())
            Close();
    }
};

} // namespace

TEST(Popup, ClampsToTheWorkArea) {
    const TRect work(0, 0, 800, 600);
    struct Case {
        TPoint asked;
        TSize size;
        TPoint placed;
    };
    const Case cases[] = {
        {{100, 100}, {80, 60}, {100, 100}}, // fits
        {{-20, 100}, {80, 60}, {0, 100}},   // pushed right
        {{780, 100}, {80, 60}, {720, 100}}, // pushed left
        {{100, 580}, {80, 60}, {100, 540}}, // pushed up: its bottom meets the work area's
        {{10, 10}, {900, 60}, {-100, 10}},  // wider than the area: the right edge wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampToWorkArea(c.asked, c.size, work), c.placed)
            << c.asked.X << "," << c.asked.Y;
    EXPECT_FALSE(WorkAreaNear(Bounds(5000, 5000, 10, 10)).IsEmpty());
}

TEST(Popup, OpensUnderItsOwnerAndClosesOnAClickElsewhere) {
    TCustomControl owner;
    owner.SetBounds(100, 100, 120, 20);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    DropDown drop(&owner);

    const TPoint under = owner.ClientToScreen(TPoint(-1, owner.ClientHeight()));
    drop.Popup(under.X, under.Y);
    settle();
    EXPECT_TRUE(drop.isVisible());
    EXPECT_EQ(drop.pos(), QPoint(under.X, under.Y));
    EXPECT_TRUE(drop.MouseCapture());

    // A click inside keeps it open; a click on the owner reaches the drop-down, which closes.
    QTest::mouseClick(&drop, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(drop.isVisible());
    QTest::mouseClick(&owner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(drop.isVisible());
    EXPECT_EQ(drop.closed, 1);
    EXPECT_FALSE(drop.MouseCapture());

    // Leaving the application closes it too.
    drop.Popup(under.X, under.Y);
    BroadcastAppActivation(false);
    EXPECT_FALSE(drop.isVisible());
    EXPECT_EQ(drop.closed, 2);

    // A control hidden while it holds the mouse lets it go, so clicks reach their windows again.
    drop.Popup(under.X, under.Y);
    drop.hide();
    EXPECT_EQ(GetCaptureControl(), nullptr);
}

TEST(Popup, ShapedWindowsAndHints) {
    TCustomControl marker;
    marker.SetWindowKind(TWindowKind::wkFlyout);
    marker.SetBounds(10, 10, 32, 32);
    TRegion shape = CreateEllipticRgn(0, 0, 20, 20);
    TRegion head = CreatePolygonRgn({{-1, 25}, {14, 25}, {6, 31}}, WINDING);
    CombineRgn(shape, shape, head, RGN_OR);
    marker.SetWindowRgn(shape);
    EXPECT_TRUE(marker.mask().contains(QPoint(10, 10)));
    EXPECT_TRUE(marker.mask().contains(QPoint(6, 27)));
    EXPECT_FALSE(marker.mask().contains(QPoint(30, 5)));
    EXPECT_TRUE(marker.windowFlags() & Qt::WindowStaysOnTopHint);

    THintWindow hint;
    const std::u16string text = u"A hint long enough to be wrapped onto several lines of text";
    const TRect one = hint.CalcHintRect(1000, text);
    const TRect narrow = hint.CalcHintRect(120, text);
    EXPECT_LE(narrow.Width(), 120 + 6);
    EXPECT_GT(narrow.Height(), one.Height());
    TRect at = narrow;
    OffsetRect(at, 50, 60);
    hint.ActivateHint(at, text);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.geometry(), at.toQRect());
    EXPECT_EQ(hint.Color(), clInfoBk);
    hint.grab().save(controls_testing::pictureFolder() + "/hint.png");
    hint.ReleaseHandle();
    EXPECT_FALSE(hint.isVisible());
    EXPECT_EQ(ApplicationHints().HintPause, 500);
    EXPECT_EQ(ApplicationHints().HintHidePause, 2500);
    EXPECT_TRUE(ApplicationHints().ShowHint);
    // A hint window starts in the application's hint colour.
    ApplicationHints().HintColor = clYellow;
    THintWindow yellow;
    ApplicationHints().HintColor = clInfoBk;
    EXPECT_EQ(yellow.Color(), clYellow);
}

// A megabyte of hint text would ask for a window tens of thousands of pixels tall, which a
// window system refuses: the hint is no larger than the work area of its screen, and shows the
// text's beginning.
TEST(Popup, AHintIsNoLargerThanItsScreen) {
    std::u16string text;
    while (text.size() < (1u << 20))
        text += u"Eingangst\u00fcr Nord beim Velounterstand, Glasbruch. ";
    THintWindow hint;
    const TRect need = hint.CalcHintRect(400, text);
    const TRect work = WorkAreaNear(Bounds(30, 40, 1, 1));
    ASSERT_GT(need.Height(), work.Height());
    hint.ActivateHint(Bounds(30, 40, need.Width(), need.Height()), text);
    EXPECT_EQ(hint.height(), work.Height());
    EXPECT_EQ(hint.width(), need.Width());
    EXPECT_EQ(hint.geometry().top(), work.Top);
    const QImage shown = hint.grab().toImage();
    int dark = 0;
    for (int x = 0; x < shown.width(); ++x)
        dark += qGray(shown.pixel(x, 8)) < 100;
    EXPECT_GT(dark, 20) << "the first line's text";
}

// A hint or flyout placed under the pointer must let the pointer through to the window below,
// or that window sees the mouse leave and withdraws it; a drop-down takes the mouse.
TEST(Popup, HintsAndFlyoutsLetThePointerThrough) {
    THintWindow hint;
    TCustomControl flyout;
    flyout.SetWindowKind(TWindowKind::wkFlyout);
    TCustomControl drop;
    drop.SetWindowKind(TWindowKind::wkPopup);
    TCustomControl kept; // made a hint while shown: the window is made again, still see-through
    kept.SetBounds(0, 0, 20, 20);
    kept.SetWindowKind(TWindowKind::wkFlyout);
    kept.show();
    kept.SetWindowKind(TWindowKind::wkHint);
    hint.ActivateHint(TRect(40, 40, 120, 60), u"hint");
    flyout.show();
    drop.show();
    for (TCustomControl* w : {static_cast<TCustomControl*>(&hint), &flyout, &kept}) {
        EXPECT_TRUE(w->windowFlags() & Qt::WindowTransparentForInput);
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_TRUE(w->windowHandle()->flags() & Qt::WindowTransparentForInput);
    }
    EXPECT_FALSE(drop.windowFlags() & Qt::WindowTransparentForInput);
    kept.SetWindowKind(TWindowKind::wkChild);
    EXPECT_FALSE(kept.windowFlags() & Qt::WindowTransparentForInput);
}

TEST(ColorDialog, ExecuteStartsAtTheColourAndKeepsTheChoice) {
    testing_support::DialogRecorder dialogs;
    platform::DialogAnswer chosen;
    chosen.color = 0x00336699u;
    dialogs.queue(chosen);
    TColorDialog dialog;
    dialog.SetColor(clBtnFace);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color(), 0x00336699);
    EXPECT_EQ(dialogs.requests()[0].color, ColorToRGB(clBtnFace)); // a system colour resolved
    EXPECT_FALSE(dialog.Execute());                                // cancelled
    EXPECT_EQ(dialog.Color(), 0x00336699);
}

TEST(Cursors, OwnResourcesAndTheScreenTable) {
    for (const char* name : {"REVERSEDARROW", "HORZSPLIT", "VERTSPLIT", "COLUMNNODRAG",
                             "INDICATORSELECT", "ROLL", "ROLLUP", "ROLLDOWN"}) {
        auto cursor = LoadCursorResource(name);
        ASSERT_TRUE(cursor.has_value()) << name;
        EXPECT_EQ(cursor->pixmap().size(), QSize(32, 32)) << name;
    }
    EXPECT_FALSE(LoadCursorResource("NOSUCHCURSOR").has_value());

    Screen().SetCursors(4003, *LoadCursorResource("ROLL"));
    EXPECT_EQ(Screen().Cursors(4003).hotSpot(), QPoint(15, 15));
    EXPECT_EQ(Screen().Cursors(crSizeWE).shape(), Qt::SizeHorCursor);
    Screen().SetCursor(4003);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    Screen().SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    TCustomControl c;
    c.SetCursor(crHSplit);
    EXPECT_EQ(c.cursor().shape(), Qt::SplitHCursor);
}

TEST(Timer, RunsOnlyEnabledWithAnInterval) {
    TTimer t;
    EXPECT_TRUE(t.Running());
    t.SetInterval(0);
    EXPECT_FALSE(t.Running());
    t.SetInterval(1);
    t.SetEnabled(false);
    EXPECT_FALSE(t.Running());
    int ticks = 0;
    t.OnTimer = [&](QObject* sender) {
        EXPECT_EQ(sender, &t);
        ++ticks;
        t.SetEnabled(false);
    };
    t.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, 5000));
    EXPECT_EQ(ticks, 1);
}

TEST(Timer, RunsOnTheTestClockWhileOneIsInForce) {
    platform::ManualClock clock(1000);
    std::vector<std::pair<std::string, uint32_t>> ticks;
    TTimer slow, fast;
    slow.SetInterval(10);
    fast.SetInterval(4);
    slow.OnTimer = [&](QObject*) { ticks.emplace_back("slow", platform::timeGetTime()); };
    fast.OnTimer = [&](QObject*) { ticks.emplace_back("fast", platform::timeGetTime()); };
    clock.advance(3);
    EXPECT_TRUE(ticks.empty());
    clock.advance(9); // to 1012: slow was set going 10 after 1000, fast 4 after it
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"fast", 1004}, {"fast", 1008}, {"slow", 1010}, {"fast", 1012}};
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(clock.now(), 1012u);

    // A new interval counts from now; disabling stops the ticks.
    ticks.clear();
    fast.SetEnabled(false);
    slow.SetInterval(100);
    clock.advance(99);
    EXPECT_TRUE(ticks.empty());
    clock.advance(1);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].second, 1112u);

    // A handler that changes its own interval takes effect from its tick.
    ticks.clear();
    slow.OnTimer = [&](QObject*) {
        ticks.emplace_back("slow", platform::timeGetTime());
        slow.SetInterval(1);
    };
    clock.advance(103);
    const std::vector<std::pair<std::string, uint32_t>> then = {
        {"slow", 1212}, {"slow", 1213}, {"slow", 1214}, {"slow", 1215}};
    EXPECT_EQ(ticks, then);
}

TEST(Timer, AnExceptionOfTheHandlerReachesTheApplicationHandler) {
    platform::ManualClock clock;
    std::vector<std::string> reported;
    auto previous = platform::setApplicationExceptionHandler(
        [&](std::exception_ptr e) { reported.push_back(platform::exceptionMessage(e)); });
    TTimer t;
    t.SetInterval(5);
    t.OnTimer = [](QObject*) { throw std::runtime_error("tick failed"); };
    clock.advance(10); // both ticks reported, the timer keeps running
    platform::setApplicationExceptionHandler(previous);
    EXPECT_EQ(reported, (std::vector<std::string>{"tick failed", "tick failed"}));
    EXPECT_TRUE(t.Running());
}

} // namespace controls_popup_test
