/*
 * Feeds reports through a fake HID device into the main form's receiver, checking that payload
 * bytes reach the session's receive ring and that rejected reports and unplugging show in the
 * terminal.
 */
#include "app/hid_receiver.h"
#include "app_fixture.h"
#include "link/hid.h"
#include "platform/tests/hid_tree.h"

namespace hid_wiring_test {

class HidWiring : public AppFixture {
protected:
    void setUpHooks() override {
        tree.add("hidraw0", 4660, 8738);
        // The paths are read when the hook runs, so the device has to be in the tree by then.
        app::hooks().startHid = [this](TMainForm* form) {
            app::StartHidReceiver(form, tree.paths());
        };
    }
    FakeHidTree tree;
};

TEST_F(HidWiring, ReportsFromThePanelReachTheReceiveRing) {
    ASSERT_TRUE(MainForm->Hid);
    EXPECT_TRUE(MainForm->Hid->Base()->Connected());
    ASSERT_TRUE(tree.write("hidraw0", FakeHidTree::report(64, {'x'})));
    ASSERT_TRUE(tree.write("hidraw0", FakeHidTree::report(-1, {'x'})));
    ASSERT_TRUE(tree.write("hidraw0", FakeHidTree::report(2, {'o', 'k'})));
    // Lengths 64 and -1 are refused and their 'x' never enters the ring, so the count of 2 comes
    // from "ok" alone.
    ASSERT_TRUE(runUntil([&] { return MainForm->Session().RxRingCount() == 2; }));
    EXPECT_EQ(MainForm->TerminalText(), "Wrong USB packet\r\nWrong USB packetok\r\n");
    EXPECT_EQ(MainForm->Session().RxRingGet(), 'o');

    tree.unplug("hidraw0");
    ASSERT_TRUE(runUntil(
        [&] { return MainForm->TerminalText().find("USB Device removed") != std::string::npos; }));
}

} // namespace hid_wiring_test
