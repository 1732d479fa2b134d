// The window scroll bars of a control (range, page, position and track position; the SB_* codes
// of what the user does) and the moving of the client pixels.
#include "controls_support.h"

#include "classlib/controls/caret.h"
#include "classlib/controls/window_scroll_bar.h"

#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace controls_scroll_test {

using namespace classlib;
using controls_testing::settle;

namespace {

// Scrolls by the codes it receives, as a scrolling control's handler does, and keeps a log.
class ScrollingControl : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    struct Received {
        int code;
        int pos16;
        int track;
        friend bool operator==(const Received&, const Received&) = default;
    };
    std::vector<Received> received;
    int resizes = 0;

protected:
    void WMVScroll(TMessage& m) override {
        TScrollInfo info;
        info.fMask = SIF_ALL;
        GetScrollInfo(SB_VERT, info);
        const int code = LoWord(m.WParam);
        received.push_back({code, HiWord(m.WParam), info.nTrackPos});
        int pos = info.nPos;
        switch (code) {
        case SB_LINEUP:
            --pos;
            break;
        case SB_LINEDOWN:
            ++pos;
            break;
        case SB_PAGEUP:
            pos -= static_cast<int>(info.nPage);
            break;
        case SB_PAGEDOWN:
            pos += static_cast<int>(info.nPage);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            pos = info.nTrackPos;
            break;
        case SB_TOP:
            pos = 0;
            break;
        case SB_BOTTOM:
            pos = info.nMax;
            break;
        default:
            return;
        }
        SetScrollPos(SB_VERT, pos);
    }
    void Resize() override { ++resizes; }
};

TScrollInfo info(int minPos, int maxPos, unsigned page, int pos, uint32_t extra = 0) {
    TScrollInfo i;
    i.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | extra;
    i.nMin = minPos;
    i.nMax = maxPos;
    i.nPage = page;
    i.nPos = pos;
    return i;
}

TWindowScrollBar* vbar(TCustomControl& c) {
    return static_cast<TWindowScrollBar*>(c.scrollBarWidget(SB_VERT));
}

} // namespace

TEST(WindowScrollBars, RangePagePositionAndVisibility) {
    ScrollingControl c;
    c.resize(200, 100);
    c.show();
    const int full = c.ClientWidth();
    c.resizes = 0;

    // Positions are kept inside nMin .. nMax - nPage + 1.
    EXPECT_EQ(c.SetScrollInfo(SB_VERT, info(0, 100, 10, 500)), 91);
    EXPECT_EQ(c.SetScrollInfo(SB_VERT, info(5, 100, 10, -3)), 5);
    TScrollInfo got;
    got.fMask = SIF_ALL;
    ASSERT_TRUE(c.GetScrollInfo(SB_VERT, got));
    EXPECT_EQ(got.nMin, 5);
    EXPECT_EQ(got.nMax, 100);
    EXPECT_EQ(got.nPage, 10u);
    EXPECT_EQ(got.nPos, 5);
    EXPECT_EQ(got.nTrackPos, 5);

    // A shown bar takes its width from the client area, which the control hears as a resize.
    EXPECT_TRUE(c.ScrollBarVisible(SB_VERT));
    EXPECT_EQ(c.ClientWidth(), full - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(c.resizes, 1);

    // A range within one page hides the bar, or shows it disabled when asked to.
    c.SetScrollInfo(SB_VERT, info(0, 9, 10, 0));
    EXPECT_FALSE(c.ScrollBarVisible(SB_VERT));
    EXPECT_EQ(c.ClientWidth(), full);
    c.SetScrollInfo(SB_VERT, info(0, 9, 10, 0, SIF_DISABLENOSCROLL));
    EXPECT_TRUE(c.ScrollBarVisible(SB_VERT));
    EXPECT_FALSE(vbar(c)->isEnabled());

    // The older calls: range and position alone.
    EXPECT_TRUE(c.SetScrollRange(SB_HORZ, 0, 50));
    EXPECT_TRUE(c.ScrollBarVisible(SB_HORZ));
    EXPECT_EQ(c.SetScrollPos(SB_HORZ, 70), 0);
    EXPECT_EQ(c.GetScrollPos(SB_HORZ), 50);
    EXPECT_TRUE(c.ShowScrollBar(SB_BOTH, false));
    EXPECT_EQ(c.ClientRect(), TRect(0, 0, 200, 100));
}

TEST(WindowScrollBars, UserActionsArriveAsScrollCodes) {
    ScrollingControl c;
    c.resize(200, 150);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    c.SetScrollInfo(SB_VERT, info(0, 100, 10, 50));
    TWindowScrollBar* bar = vbar(c);

    const std::pair<QAbstractSlider::SliderAction, int> actions[] = {
        {QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN},
        {QAbstractSlider::SliderSingleStepSub, SB_LINEUP},
        {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},
        {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},
        {QAbstractSlider::SliderToMaximum, SB_BOTTOM},
        {QAbstractSlider::SliderToMinimum, SB_TOP},
    };
    const int expectedPos[] = {51, 50, 60, 50, 91, 0};
    for (size_t i = 0; i < std::size(actions); ++i) {
        c.received.clear();
        bar->triggerAction(actions[i].first);
        ASSERT_EQ(c.received.size(), 1u) << i;
        EXPECT_EQ(c.received[0].code, actions[i].second) << i;
        // The bar shows what the handler set, not what Qt would have made of the action.
        EXPECT_EQ(c.GetScrollPos(SB_VERT), expectedPos[i]) << i;
        EXPECT_EQ(bar->value(), expectedPos[i]) << i;
    }

    // Without a handler that moves it, the bar stays where the program put it.
    TCustomControl still;
    still.SetScrollInfo(SB_VERT, info(0, 100, 10, 30));
    vbar(still)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(vbar(still)->value(), 30);
}

TEST(WindowScrollBars, ThumbDragReportsTheWholeTrackPosition) {
    ScrollingControl c;
    c.resize(200, 300);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    // More positions than the 16 bits of the message carry.
    c.SetScrollInfo(SB_VERT, info(0, 200000, 10, 0));
    TWindowScrollBar* bar = vbar(c);
    const QPoint grip = bar->thumbRect().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, grip + QPoint(0, 120));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(0, 120));

    ASSERT_GE(c.received.size(), 3u);
    const auto& track = c.received[c.received.size() - 3];
    const auto& end = c.received.back();
    EXPECT_EQ(track.code, SB_THUMBTRACK);
    EXPECT_GT(track.track, 65535);
    EXPECT_EQ(track.pos16, track.track & 0xFFFF);
    EXPECT_EQ(c.received[c.received.size() - 2].code, SB_THUMBPOSITION);
    EXPECT_EQ(end.code, SB_ENDSCROLL);
    EXPECT_EQ(c.GetScrollPos(SB_VERT), track.track);
    EXPECT_EQ(bar->value(), track.track);
}

namespace {

// Paints 10-pixel stripes whose colours follow the scrolled offset, and notes what it repaints.
class StripeControl : public TCustomControl {
public:
    StripeControl() { SetControlStyle(ControlStyle() | csOpaque); }
    int offset = 0;
    std::vector<TRect> painted;
    TColor brushAtPaint = clNone;

protected:
    void Paint() override {
        painted.push_back(Canvas().ClipRect());
        brushAtPaint = Canvas().Brush().Color();
        for (int y = 0; y < ClientHeight(); y += 10) {
            const int row = y / 10 + offset;
            Canvas().Brush().SetColor(
                static_cast<TColor>(RGB(row * 37 % 256, row * 91 % 256, 128)));
            Canvas().FillRect(TRect(0, y, ClientWidth(), y + 10));
        }
    }
};

QImage screenPixels(QWidget& w) {
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(ScrollWindow, MovesPixelsAndRepaintsOnlyTheUncoveredStrip) {
    StripeControl c;
    c.SetBounds(0, 0, 100, 100);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    settle();
    const QImage before = screenPixels(c);
    before.save(controls_testing::pictureFolder() + "/scroll-before.png");

    c.painted.clear();
    c.offset = 2;
    TRect uncovered;
    EXPECT_EQ(c.ScrollWindowEx(0, -20, nullptr, nullptr, &uncovered, SW_INVALIDATE), SIMPLEREGION);
    EXPECT_EQ(uncovered, TRect(0, 80, 100, 100));
    settle();
    const QImage after = screenPixels(c);
    after.save(controls_testing::pictureFolder() + "/scroll-after.png");

    ASSERT_FALSE(c.painted.empty());
    for (const TRect& r : c.painted)
        EXPECT_EQ(r, TRect(0, 80, 100, 100));
    // Moved up by two stripes; the new stripes at the bottom drawn for the new offset.
    EXPECT_EQ(after.copy(0, 0, 100, 80), before.copy(0, 20, 100, 80));
    EXPECT_EQ(after.pixel(5, 85), QColor(toQColor(RGB(10 * 37 % 256, 10 * 91 % 256, 128))).rgb());

    // Clipped to a band: only that band moves.
    c.painted.clear();
    const TRect band(0, 0, 50, 100);
    c.ScrollWindowEx(0, 10, nullptr, &band, &uncovered, SW_INVALIDATE);
    EXPECT_EQ(uncovered, TRect(0, 0, 50, 10));
}

TEST(ControlCanvas, DrawingOutsidePaintRepaintsThatPlace) {
    StripeControl c;
    c.SetBounds(0, 0, 100, 100);
    EXPECT_FALSE(c.HandleAllocated());
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    EXPECT_TRUE(c.HandleAllocated());
    settle();
    c.painted.clear();

    c.Canvas().Brush().SetColor(clRed);
    c.Canvas().FillRect(TRect(10, 20, 30, 25));
    EXPECT_FALSE(c.Painting());
    settle();
    ASSERT_FALSE(c.painted.empty());
    EXPECT_EQ(c.painted.back(), TRect(10, 20, 30, 25));
    // The brush set between paints is the one Paint starts with.
    EXPECT_EQ(c.brushAtPaint, clRed);
    // Measuring needs no paint.
    EXPECT_GT(c.Canvas().TextWidth("Measure"), 20);
}

TEST(Caret, ShownAfterCreationCountsHidesAndInvertsItsCell) {
    SetCaretBlinkTime(0); // steady, so the picture does not depend on time
    StripeControl c;
    c.SetBounds(0, 0, 100, 100);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    ASSERT_TRUE(CreateCaret(&c, 8, 10));
    ASSERT_TRUE(SetCaretPos(20, 30));
    EXPECT_FALSE(CaretShowing(&c)); // a new caret starts hidden
    EXPECT_TRUE(ShowCaret(&c));
    EXPECT_TRUE(CaretShowing(&c));
    settle();
    const QImage on = screenPixels(c);
    const QRgb under = QColor(toQColor(RGB(3 * 37 % 256, 3 * 91 % 256, 128))).rgb();
    EXPECT_EQ(on.pixel(24, 35), under ^ 0x00FFFFFF);
    EXPECT_EQ(on.pixel(30, 35), under);

    // Hides count: two hides need two shows. Only the owner's shows count.
    EXPECT_TRUE(HideCaret(&c));
    EXPECT_TRUE(HideCaret(nullptr));
    StripeControl other;
    EXPECT_FALSE(ShowCaret(&other));
    EXPECT_TRUE(ShowCaret(&c));
    EXPECT_FALSE(CaretShowing(&c));
    EXPECT_TRUE(ShowCaret(&c));
    EXPECT_TRUE(CaretShowing(&c));
    EXPECT_FALSE(ShowCaret(&c)); // already showing
    settle();
    EXPECT_TRUE(DestroyCaret());
    settle();
    EXPECT_EQ(screenPixels(c).pixel(24, 35), under);
    EXPECT_FALSE(SetCaretPos(1, 1));
    SetCaretBlinkTime(530);
}

} // namespace controls_scroll_test
