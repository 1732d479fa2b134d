// The HX3 editor in the main window's dispatch.
#include "app/device_editor.h"

#include <gtest/gtest.h>

// Calls the HX3 registration itself, then looks the editor up by class and checks that each
// operation the test lists is set and that Create yields a widget whose class name is THX3_cfg.
void RegisterHx3Editor();

TEST(Hx3Register, DispatchFindsTheEditorOperations) {
    RegisterHx3Editor();
    const app::DeviceEditorOps* ops = app::FindDeviceEditor(app::kClassHX3);
    ASSERT_NE(ops, nullptr);
    EXPECT_TRUE(ops->Create && ops->InitEditor && ops->ReadConfigFile && ops->WriteConfigFile &&
                ops->WriteDevice && ops->SendConfigBlocks && ops->StartFirmwareUpdate &&
                ops->FirmwareTick && ops->OnDeviceByte && ops->StartResponseTimer);
    QWidget* editor = ops->Create();
    EXPECT_EQ(app::DeviceClassName(editor), "THX3_cfg");
    delete editor;
}
