// The palette tab control: its geometry, tabs by caption, clicks on buttons and tabs, the hint
// timers on the test clock, image lists that go away, the painted states of a button, and the
// glyph settings' change notice.
#include "edit_support.h"
#include "grid_support.h"

#include "classlib/controls/popup.h"
#include "grid/controls/tabs/tab_control.h"
#include "platform/app_exception.h"
#include "platform/clock.h"

#include <QTest>
#include <gtest/gtest.h>

namespace tab_control_test {

using namespace grid;
using namespace classlib;
using grid_testing::Form;

namespace {

// Each test gets its own form with one tab "A" that holds three buttons, and a clock that moves
// only when told to. The clock is declared first, so it is in place before the controls are built
// and outlives the form.
struct TabFixture : testing::Test {
    platform::ManualClock clock{1000};
    Form form;
    TVlTabControl* tabs = new TVlTabControl(nullptr, &form);
    std::vector<int> clicks;

    void SetUp() override {
        // A fixed font keeps the size of the tabs from depending on the system's default.
        tabs->Font().SetNameW(u"Arial");
        tabs->Font().SetSize(9);
        for (int i = 0; i < 3; ++i) {
            // All three share the caption "A", so they land on one tab with the indices 0 to 2.
            TVlPaletteButton* b = tabs->AddButton(u"A", &TVlTabControl::staticMetaObject, i);
            b->Hint = u"Button " + std::u16string(1, u'0' + i);
            // Button 2 keeps its hint text but does not show it, which the hint test relies on.
            b->ShowHint = i != 2;
        }
        tabs->OnButtonClick = [this](QObject*, int index) { clicks.push_back(index); };
        form.showAndFocus();
    }
    void click(int x, int y) { QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(x, y)); }
    // Qt drops a move to where the pointer already is (another test may have left it there).
    void move(int x, int y) {
        QTest::mouseMove(tabs, QPoint(x + 1, y));
        QTest::mouseMove(tabs, QPoint(x, y));
    }
};

} // namespace

TEST_F(TabFixture, GeometryWithTheDefaults) {
    EXPECT_EQ(tabs->Width(), 200);
    EXPECT_EQ(tabs->Height(), 47);
    // A button is 23 wide and 22 high and the row starts at x 2, so button i begins at 2 + 23 * i.
    EXPECT_EQ(tabs->GetButtonRect(0), TRect(2, 25, 25, 47));
    EXPECT_EQ(tabs->GetButtonsRect(), TRect(2, 25, 198, 47));
    EXPECT_EQ(tabs->GetTabsRect(), TRect(0, 0, 200, 23));
    // x 48 = 2 + 2 * 23 is the first pixel of button 2, so the left edge belongs to the button.
    EXPECT_EQ(tabs->GetButtonAtPos(48, 30), 2);
    int w = 200, h = 0;
    // Width and height are passed in and changed in place. Only the height is worked out, to 49,
    // and the control itself stays at 47 until AutoSize is switched on.
    EXPECT_TRUE(tabs->CanAutoSize(w, h));
    EXPECT_EQ(h, 2 + 21 + 22 + 4);
    EXPECT_EQ(w, 200);
    tabs->SetAutoSize(true);
    EXPECT_EQ(tabs->Height(), 49);
    const TRect tab = tabs->GetTabRect(0);
    EXPECT_EQ(tab.Left, 2);
    EXPECT_EQ(tab.Top, 2);
    EXPECT_EQ(tab.Height(), 21);
    EXPECT_EQ(tabs->GetTabAtPos(tab.Left + 2, 10), 0);
    EXPECT_EQ(tabs->GetTabAtPos(tab.Right + 2, 10), -1);
}

TEST_F(TabFixture, APressAndReleaseOnOneButtonClicksIt) {
    click(10, 30);
    EXPECT_EQ(clicks, std::vector<int>{0});
    QTest::mousePress(tabs, Qt::LeftButton, {}, QPoint(10, 30));
    EXPECT_EQ(tabs->PressedIndex(), 0);
    // x 30 lies in button 1, which spans 25 to 48. A click needs the press and the release on the
    // same button, and the press is forgotten either way.
    QTest::mouseRelease(tabs, Qt::LeftButton, {}, QPoint(30, 30)); // released on button 1
    EXPECT_EQ(clicks, std::vector<int>{0});
    EXPECT_EQ(tabs->PressedIndex(), -1);
    // The third button ends at 2 + 3 * 23 = 71.
    click(80, 30); // past the last button
    EXPECT_EQ(clicks, std::vector<int>{0});
}

// A stored or programmed button width of 0 (or less) leaves no button under the pointer; moving,
// pressing and releasing over the buttons row must not divide by it.
TEST_F(TabFixture, ButtonsOfNoWidthAreNeverUnderThePointer) {
    for (int width : {0, -5}) {
        tabs->SetButtonWidth(width);
        move(10, 30);
        click(10, 30);
        EXPECT_EQ(tabs->HoverIndex(), -1);
        EXPECT_EQ(tabs->GetButtonAtPos(10, 30), -1);
    }
    EXPECT_TRUE(clicks.empty());
    // Back at the default width of 23 the same point hits button 0 again, so the widths before
    // have left nothing behind.
    tabs->SetButtonWidth(23);
    click(10, 30);
    EXPECT_EQ(clicks, std::vector<int>{0});
}

TEST_F(TabFixture, AFailingHandlerReachesTheApplicationAndReleasesTheButton) {
    std::vector<std::string> reported;
    // The handler is shared by the whole application and refers to the local list, so the previous
    // one must be put back before the test ends.
    auto previous = platform::setApplicationExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            reported.push_back(x.what());
        }
    });
    tabs->OnButtonClick = [](QObject*, int) { throw std::runtime_error("handler failed"); };
    click(10, 30);
    platform::setApplicationExceptionHandler(previous);
    EXPECT_EQ(reported, std::vector<std::string>{"handler failed"});
    // The press is cleared even though the click handler threw.
    EXPECT_EQ(tabs->PressedIndex(), -1);
}

TEST_F(TabFixture, TabsByExactCaptionAndAClickActivatesATab) {
    // The tab "A" already exists, so this only adds a fourth button to it.
    tabs->AddButton(u"A", nullptr, 3);
    EXPECT_EQ(tabs->Count(), 1);
    EXPECT_EQ(tabs->TabButtons(0)->Count(), 4);
    // Captions are compared with their case, so "a" makes a second tab.
    tabs->AddButton(u"a", nullptr, 0);
    EXPECT_EQ(tabs->Count(), 2);
    EXPECT_EQ(tabs->GetPaletteByName(u"a"), tabs->TabButtons(1));
    EXPECT_EQ(tabs->TabButtons(0)->Button(2)->Index(), 2);
    const TRect second = tabs->GetTabRect(1);
    click(second.Left + 3, 10);
    EXPECT_EQ(tabs->ActiveIndex(), 1);
    // ButtonExist asks the active tab, which is now the second one with its single button. On the
    // first tab, index 1 would exist.
    EXPECT_TRUE(tabs->ButtonExist(0));
    EXPECT_FALSE(tabs->ButtonExist(1));
    click(30, 30); // button 1 of the active tab does not exist
    EXPECT_TRUE(clicks.empty());
}

TEST(TabControl, WithoutTabsAPressDoesNothing) {
    Form form;
    auto* tabs = new TVlTabControl(nullptr, &form);
    int clicks = 0;
    tabs->OnButtonClick = [&](QObject*, int) { ++clicks; };
    form.showAndFocus();
    // With tabs present this point would lie on button 0.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(10, 30));
    QTest::mouseMove(tabs, QPoint(12, 30));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(tabs->HoverIndex(), -1);
    EXPECT_FALSE(tabs->ButtonExist(0));
}

TEST_F(TabFixture, AHintShowsAfterThePauseAndTheNextOneAtOnce) {
    TVlButtonHint* hint = tabs->HintWindow();
    move(10, 30);
    EXPECT_EQ(tabs->HoverIndex(), 0);
    EXPECT_FALSE(hint->isVisible());
    // Stops one millisecond short of the pause, so that the next step proves the exact moment.
    clock.advance(ApplicationHints().HintPause - 1);
    EXPECT_FALSE(hint->isVisible());
    clock.advance(1);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->Caption(), u"Button 0");
    EXPECT_EQ(hint->Button, tabs->Button(0));
    // The hint opens at the lower left corner of button 0, whose rectangle is (2, 25, 25, 47).
    EXPECT_EQ(hint->pos(), tabs->mapToGlobal(QPoint(2, 47)));
    EXPECT_EQ(hint->Color(), ApplicationHints().HintColor);
    // It goes after the hide pause, and the window keeps its button.
    clock.advance(ApplicationHints().HintHidePause);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(hint->Button, tabs->Button(0));
    move(12, 30); // the same button: none again
    EXPECT_FALSE(hint->isVisible());
    move(30, 30); // another button: at once
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->Caption(), u"Button 1");
    // A button without its hint switched on hides the hint.
    move(50, 30);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(hint->Button, nullptr);
    // Twice the pause shows that no hint is still waiting to appear.
    clock.advance(ApplicationHints().HintPause * 2);
    EXPECT_FALSE(hint->isVisible());
    // Leaving the buttons hides it and forgets the button.
    move(30, 30);
    clock.advance(ApplicationHints().HintPause);
    EXPECT_TRUE(hint->isVisible());
    // y 10 lies in the row of tabs, above the buttons that start at 25.
    move(30, 10);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(tabs->HoverIndex(), -1);
}

TEST_F(TabFixture, NoHintsWhenTheApplicationShowsNone) {
    // The setting belongs to the whole application, so it is switched back on before the check to
    // leave the other tests as they were.
    ApplicationHints().ShowHint = false;
    move(10, 30);
    clock.advance(ApplicationHints().HintPause * 2);
    ApplicationHints().ShowHint = true;
    EXPECT_FALSE(tabs->HintWindow()->isVisible());
}

TEST_F(TabFixture, ButtonsShowTheirImageAndFrameUnderTheMouse) {
    // The test keeps ownership of the list and deletes it below while the control still uses it.
    auto* images = new TImageList;
    TBitmap square(16, 16, TPixelFormat::pf24bit);
    square.Canvas().Brush().SetColor(clRed);
    square.Canvas().FillRect(TRect(0, 0, 16, 16));
    images->Add(square);
    tabs->SetImages(images);
    // Button 0 shows image 0, centred: (2 + 11 - 8, 25 + 11 - 8).
    QImage shot = grid_testing::pixels(*tabs);
    // The mask drops the alpha byte. The image begins at (5, 28), so the pixel to its left still
    // shows the button's background.
    EXPECT_EQ(shot.pixel(5, 28) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.pixel(4, 28) & 0xFFFFFF, 0xD4D0C8u);
    move(10, 30);
    shot = grid_testing::pixels(*tabs);
    EXPECT_EQ(shot.pixel(2, 25) & 0xFFFFFF, 0xFFFFFFu); // raised: highlight top-left
    // Right and bottom are exclusive, so (24, 46) is the last pixel of the rectangle (2, 25, 25,
    // 47).
    EXPECT_EQ(shot.pixel(24, 46) & 0xFFFFFF, 0x808080u);
    QTest::mousePress(tabs, Qt::LeftButton, {}, QPoint(10, 30));
    shot = grid_testing::pixels(*tabs);
    EXPECT_EQ(shot.pixel(2, 25) & 0xFFFFFF, 0x808080u); // sunken
    EXPECT_EQ(shot.pixel(5, 28) & 0xFFFFFF, 0xD4D0C8u); // the image one pixel down and right
    EXPECT_EQ(shot.pixel(6, 29) & 0xFFFFFF, 0xFF0000u);
    QTest::mouseRelease(tabs, Qt::LeftButton, {}, QPoint(10, 30));
    delete images;
    // The control notices the deletion and drops its pointer, so the repaint that follows must
    // work without a list.
    EXPECT_EQ(tabs->Images(), nullptr);
    grid_testing::pixels(*tabs);
}

TEST(GlyphSettings, ChangesOfEitherBitmapAreAnnounced) {
    TVlActiveGlyphSettings settings;
    int changes = 0;
    settings.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &settings);
        ++changes;
    };
    TBitmap b(4, 4, TPixelFormat::pf24bit);
    settings.SetNormalGlyph(b);
    settings.SetHoverGlyph(b);
    EXPECT_EQ(changes, 2);
    settings.SetTransparentColor(clFuchsia);
    settings.SetTransparent(true);
    EXPECT_TRUE(settings.HoverGlyph().Transparent());
    EXPECT_EQ(settings.HoverGlyph().TransparentColor(), clFuchsia);
    EXPECT_EQ(settings.NormalGlyph().TransparentColor(), clFuchsia);
    // Only a lower bound is checked, so the test does not fix how many notices the transparency
    // setters send.
    EXPECT_GT(changes, 2);
    // Settings that were never touched report clDefault as their transparent colour.
    EXPECT_EQ(TVlGlyphSettings().TransparentColor(), clDefault);
}

} // namespace tab_control_test
