// Work put off until a window is on the screen.
#include "platform/widgets/first_expose.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace first_expose_test {

TEST(FirstExpose, WorkRunsOnceAfterTheWindowIsFirstShownAndNotForAWindowThatWent) {
    QWidget window;
    int runs = 0;
    bool exposed = false;
    platform::widgets::AfterFirstExpose(&window, [&] {
        ++runs;
        exposed = window.windowHandle()->isExposed();
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
    EXPECT_TRUE(exposed);
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    // A window that goes unshown takes the work with it.
    auto gone = std::make_unique<QWidget>();
    platform::widgets::AfterFirstExpose(gone.get(), [&] { ++runs; });
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

} // namespace first_expose_test
