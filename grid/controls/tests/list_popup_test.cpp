// The drop-down list base with its own scroll bar (geometry, presses, the held-arrow repeat on
// the test clock, the thumb drag, the themed parts) and the mini button.
#include "edit_support.h"
#include "grid_support.h"

#include "classlib/controls/themes.h"
#include "grid/controls/popup/list_control.h"
#include "grid/controls/popup/popup_control.h"
#include "platform/clock.h"

#include <QTest>
#include <gtest/gtest.h>

namespace list_popup_test {

using namespace grid;
using namespace classlib;

namespace {

// A list of the drop-downs' kind: 120 x 138, so that its bar has an inner track of 100 pixels.
class BarList : public TVlControl {
public:
    BarList() {
        SetBounds(0, 0, 120, 138);
        VertScrollBar()->SetMax(10);
        VertScrollBar()->SetVisible(true);
        // A page of 3 differs from the arrows' step of 1, so the positions checked later tell a
        // page from a step.
        VertScrollBar()->SetLargeChange(3);
    }
    TVlVertScrollBar& bar() { return *VertScrollBar(); }

protected:
    // The bar is given its bounds in the list's own coordinates, which is why the tests send their
    // mouse events to the list and not to the bar.
    void Resize() override {
        TVlControl::Resize();
        const TRect r = GetVertScrollBarRect();
        VertScrollBar()->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    }
};

// The clock is declared before the list, so it is in place when the list is built and is destroyed
// after it. Time in these tests moves only by advance(), so a held arrow cannot repeat by itself.
struct ListFixture : testing::Test {
    platform::ManualClock clock{5000};
    BarList list;
    void SetUp() override {
        list.show();
        // A fatal failure here keeps the test body from running: without an exposed window the
        // presses and repaints would prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    int pos() { return list.bar().Position(); }
    QPoint forwardArrow() {
        return list.bar().GetButtonRect(TScrollButtonKind::bkForward).toQRect().center();
    }
};

} // namespace

TEST_F(ListFixture, Geometry) {
    // 138 less a border of 2 at the top and the bottom. The width loses the same borders and the
    // 17 pixels of the bar.
    EXPECT_EQ(list.GetControlHeight(), 134);
    EXPECT_EQ(list.GetControlWidth(), 120 - 4 - 17);
    EXPECT_EQ(list.GetControlRect(), TRect(2, 2, 101, 136));
    EXPECT_EQ(list.GetVertScrollBarRect(), TRect(101, 2, 118, 136));
    TVlVertScrollBar& bar = list.bar();
    // The bar is 134 high and each arrow takes 17, which leaves 134 - 34 = 100 for the thumb to
    // move in.
    EXPECT_EQ(bar.GetInnerHeight(), 100);
    EXPECT_EQ(bar.PageSize(), 8);
    bar.SetPosition(5);
    // Round(5 x 92 / 10) + 17 + 2.
    EXPECT_EQ(bar.GetThumbRect(), TRect(101, 65, 118, 73));
    // The page areas fill what the thumb leaves of the inner track, which runs from 2 + 17 = 19 to
    // 136 - 17 = 119.
    EXPECT_EQ(bar.GetPageUpRect(), TRect(101, 19, 118, 65));
    EXPECT_EQ(bar.GetPageDownRect(), TRect(101, 73, 118, 119));
    bar.SetVisible(false);
    EXPECT_EQ(list.GetControlWidth(), 116);
}

TEST_F(ListFixture, ArrowsStepAndRepeatAfterTheDelay) {
    QTest::mousePress(&list, Qt::LeftButton, {}, forwardArrow());
    EXPECT_EQ(pos(), 1);
    EXPECT_TRUE(list.bar().ForwardPressed());
    EXPECT_EQ(list.ScrollDirection(), TScrollDirection::sdLineDown);
    clock.advance(299);
    EXPECT_EQ(pos(), 1);
    // The delay ends at 300 ms and the first repeat comes 50 ms later, at 350. The next 100 ms
    // hold two more repeats, from 2 to 4.
    clock.advance(1 + 50);
    EXPECT_EQ(pos(), 2);
    clock.advance(100);
    EXPECT_EQ(pos(), 4);
    QTest::mouseRelease(&list, Qt::LeftButton, {}, forwardArrow());
    EXPECT_FALSE(list.bar().ForwardPressed());
    EXPECT_EQ(list.ScrollDirection(), TScrollDirection::sdIdle);
    clock.advance(500);
    EXPECT_EQ(pos(), 4);
    // The track pages by LargeChange.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(110, 110));
    // At position 4 the thumb covers 56 to 64 (Round(36.8) + 19), so y 110 lies below it: 4 + 3 =
    // 7. There the thumb starts at 83, so y 25 lies above it and pages back to 4.
    EXPECT_EQ(pos(), 7);
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(110, 25));
    EXPECT_EQ(pos(), 4);
}

TEST_F(ListFixture, DraggingTheThumbFollowsTheMouse) {
    list.bar().SetPosition(2);
    const QPoint thumb = list.bar().GetThumbRect().toQRect().center();
    QTest::mousePress(&list, Qt::LeftButton, {}, thumb);
    EXPECT_TRUE(list.bar().GetThumbMoving());
    QTest::mouseMove(&list, QPoint(110, 69));
    EXPECT_EQ(pos(), 5);                      // Round(50 / (100 / 10))
    QTest::mouseMove(&list, QPoint(40, 110)); // off the bar: the drag goes on
    // The position comes from the height of the mouse alone: 110 - 19 = 91, and 91 / 10 rounds to
    // 9. That x 40 is far left of the bar changes nothing.
    EXPECT_EQ(pos(), 9);
    QTest::mouseRelease(&list, Qt::LeftButton, {}, QPoint(40, 110));
    EXPECT_FALSE(list.bar().GetThumbMoving());
}

TEST_F(ListFixture, AnEmptyRangeHasNoThumbAndNoPages) {
    list.bar().SetMax(0);
    list.bar().SetVisible(true);
    // With a range this point would be in the track below the thumb and would page.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(110, 60));
    EXPECT_FALSE(list.bar().GetThumbMoving());
    EXPECT_EQ(list.ScrollDirection(), TScrollDirection::sdIdle);
    QTest::mousePress(&list, Qt::LeftButton, {}, forwardArrow());
    EXPECT_EQ(pos(), 0);
    QTest::mouseRelease(&list, Qt::LeftButton, {}, forwardArrow());
    // The track and the two arrows are painted, nothing else.
    ThemeRecorder rec;
    // repaint() paints before it returns, so the recorder holds the drawings when they are read.
    // The list of parts is compared in painting order.
    list.repaint();
    std::vector<int> parts;
    for (const ThemeDrawing& d : rec.drawings())
        if (d.className == u"scrollbar")
            parts.push_back(d.part);
    EXPECT_EQ(parts, (std::vector<int>{SBP_LOWERTRACKVERT, SBP_ARROWBTN, SBP_ARROWBTN}));
}

TEST_F(ListFixture, ThemedPartsAndTheGripperOfTallThumbs) {
    // The page size serves as the thumb's height in pixels. Each call has its own recorder, so it
    // returns the parts of one repaint only, in painting order and without the track.
    auto thumbParts = [this](int thumbHeight) {
        list.bar().SetPageSize(thumbHeight);
        ThemeRecorder rec;
        list.repaint();
        std::vector<std::pair<int, int>> parts;
        for (const ThemeDrawing& d : rec.drawings())
            if (d.className == u"scrollbar" && d.part != SBP_LOWERTRACKVERT)
                parts.emplace_back(d.part, d.state);
        return parts;
    };
    using P = std::vector<std::pair<int, int>>;
    // A thumb of 16 has no gripper and one of 17 has. The last entry is the forward arrow, which
    // is why back() is used for it below: 5 at rest, 6 hot, 7 pressed.
    EXPECT_EQ(thumbParts(16), (P{{SBP_THUMBBTNVERT, 1}, {SBP_ARROWBTN, 1}, {SBP_ARROWBTN, 5}}));
    EXPECT_EQ(
        thumbParts(17),
        (P{{SBP_THUMBBTNVERT, 1}, {SBP_GRIPPERVERT, 2}, {SBP_ARROWBTN, 1}, {SBP_ARROWBTN, 5}}));
    // Hot and pressed arrows.
    QTest::mouseMove(&list, forwardArrow());
    EXPECT_TRUE(list.bar().ForwardHot());
    QTest::mousePress(&list, Qt::LeftButton, {}, forwardArrow());
    EXPECT_EQ(thumbParts(16).back(), std::make_pair(SBP_ARROWBTN, 7));
    QTest::mouseRelease(&list, Qt::LeftButton, {}, forwardArrow());
    // The mouse is still over the arrow after the release, so it goes back to hot and not to rest.
    EXPECT_EQ(thumbParts(16).back(), std::make_pair(SBP_ARROWBTN, 6));
    QTest::mouseMove(&list, QPoint(30, 30));
    EXPECT_FALSE(list.bar().ForwardHot());
}

TEST(GridMiniButton, PressedStateAndThemeParts) {
    grid_testing::Form form;
    auto* b = new TVlMiniButton(nullptr, &form);
    b->SetBounds(10, 10, 40, 20);
    b->SetCaption(u"Today");
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    form.showAndFocus();
    // The recorder starts after the form is shown, so what was painted while showing cannot become
    // the first entry.
    ThemeRecorder rec;
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b->Pressed());
    b->repaint();
    // The release is inside the button, so press and release together make the one click counted
    // below.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(b->Pressed());
    b->SetKind(TSmallButtonKind::sbkTool);
    b->repaint();
    EXPECT_EQ(clicks, 1);
    std::vector<std::pair<std::u16string, int>> seen;
    for (const ThemeDrawing& d : rec.drawings())
        seen.emplace_back(d.className, d.state);
    // front() and back() need entries to look at, so too few drawings end the test here. Only the
    // first and last are compared, so extra repaints in between do no harm.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), std::make_pair(std::u16string(u"button"), 3));
    EXPECT_EQ(seen.back(), std::make_pair(std::u16string(u"toolbar"), 1));
}

} // namespace list_popup_test
