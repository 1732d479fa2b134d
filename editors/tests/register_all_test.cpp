// Every editor in the program's dispatch, created with the program's host.
#include "editors/common/device_editor.h"
#include "editors/register_all.h"
#include "editors/tests/fake_host.h"

#include <gtest/gtest.h>
#include <memory>

namespace register_all_test {

TEST(RegisterAll, DispatchFindsEachEditorsOperations) {
    editors::RegisterAll();
    testing_editors::FakeHost host;
    struct Case {
        QString name;
        bool writes;
    };
    for (const Case& c : {Case{editors::kClassHX2, true}, Case{editors::kClassHX3, true},
                          Case{editors::kClassJQ8, false}}) {
        SCOPED_TRACE(c.name.toStdString());
        const editors::DeviceEditorOps* ops = editors::FindDeviceEditor(c.name);
        // A null lookup ends the test here, because the checks below call through ops.
        ASSERT_NE(ops, nullptr);
        EXPECT_TRUE(ops->Create && ops->OnDeviceByte && ops->StartFirmwareUpdate &&
                    ops->FirmwareTick);
        // One missing operation of the four is enough to make the left side false, so for
        // kClassJQ8 this doesn't show that all four are absent.
        EXPECT_EQ(bool(ops->WriteDevice && ops->ReadConfigFile && ops->WriteConfigFile &&
                       ops->StartResponseTimer),
                  c.writes);
        // The editor is destroyed at the end of each turn, while the host it was created with
        // lives on.
        std::unique_ptr<QWidget> editor(ops->Create(host));
        EXPECT_EQ(editors::DeviceClassName(editor.get()), c.name);
    }
    // Reached only when the loop found kClassHX3, so the pointer isn't null.
    EXPECT_TRUE(editors::FindDeviceEditor(editors::kClassHX3)->SendConfigBlocks);
}

} // namespace register_all_test
