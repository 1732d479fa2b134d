// The component libraries Kanterix starts itself: the grid foundation's units and the serial
// setup dialog as the setup of the main window's port.
#include "app_fixture.h"

#include "grid/controls/base/theme_support.h"
#include "link/serial_port.h"
#include "serialui/dialog_hooks.h"
#include "serialui/serial_lists.h"
#include "serialui/serial_setup.h"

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

} // namespace component_start_test
