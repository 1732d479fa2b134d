// The component libraries Kanterix starts itself: the grid foundation's units and the serial
// setup dialog as the setup of the main window's port.
#include "app_fixture.h"

#include "grid/controls/base/theme_support.h"
#include "link/serial_port.h"
#include "serialui/dialog_hooks.h"
#include "serialui/serial_lists.h"
#include "serialui/serial_setup.h"

#include <QTest>
#include <QWindow>
#include <memory>

namespace component_start_test {

class ComponentStart : public AppFixture {
protected:
    void setUpHooks() override {
        app::hooks().createSerialLink = nullptr; // the port object of the link module
        app::StartComponentLibraries();
    }
    void TearDown() override {
        serialui::setModalFormHandler({});
        devlink::SetEditSerialPortHook({});
        AppFixture::TearDown();
    }
};

TEST_F(ComponentStart, ThePortSetupOpensTheSerialSetupDialogAndTheGridUnitsRun) {
    EXPECT_TRUE(grid::ThemesBound());
    QWidget control;
    grid::SchemeNotification(&control); // the list exists once the units have run
    EXPECT_EQ(grid::SchemeNotificationList(), std::vector<QWidget*>{&control});
    grid::RemoveSchemeNotification(&control);

    devlink::TSerialPort* port = MainForm->Port().Object();
    ASSERT_NE(port, nullptr);
    int shown = 0;
    serialui::setModalFormHandler([&](QDialog& form) {
        auto* setup = qobject_cast<serialui::TSerialSetupFrm*>(&form);
        EXPECT_NE(setup, nullptr);
        if (setup) {
            ++shown;
            for (int row = 0; row < 6; ++row)
                EXPECT_EQ(setup->combo(row)->SerialPort(), port) << row;
        }
        return serialui::TModalResult(platform::mrCancel);
    });
    const devlink::TBaudRate before = port->BaudRate();
    port->ShowSetupDialog();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(port->BaudRate(), before); // cancelled: nothing changed
}

// Work put off until the main window is on the screen runs once, after it was shown.
TEST_F(ComponentStart, WorkAfterTheFirstExposeRunsOnceWhenTheWindowIsShown) {
    QWidget window;
    int runs = 0;
    bool exposed = false;
    app::AfterFirstExpose(&window, [&] {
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
    app::AfterFirstExpose(gone.get(), [&] { ++runs; });
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

} // namespace component_start_test
