/*
 * Runs THID against a fake device tree and checks which reports and status texts reach its two
 * callbacks. The fixture's start() builds the receiver on the tree's paths, sets both callbacks
 * and only then calls StartHid, so a test adds the devices that should be present at start before
 * calling it. Reports written to a tree node come back as entries in packets, arrivals and
 * removals as entries in log. Deliveries need the event loop, so tests wait with runUntil before
 * looking at either vector.
 */
#include "link/hid.h"
#include "platform/testing/test_support.h"
#include "platform/tests/hid_tree.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>

namespace hid_receiver_test {

using namespace devlink;

namespace {

struct Packet {
    int length;
    std::vector<uint8_t> data;
};

class HidReceiver : public ::testing::Test {
protected:
    void start() {
        hid = std::make_unique<THID>(tree.paths());
        hid->Base()->SetStatusCallback(
            [this](void* user, const QString& text) {
                EXPECT_EQ(user, this);
                log.push_back(text);
            },
            this);
        hid->Base()->SetDataCallback(
            [this](void* user, const uint8_t* data, int8_t length) {
                EXPECT_EQ(user, this);
                // A negative length, such as -128, would put the end before the start, so the copy
                // is empty then; the length itself is kept as it came.
                packets.push_back(
                    {length, std::vector<uint8_t>(data, data + (length > 0 ? length : 0))});
            },
            this);
        hid->Base()->StartHid();
    }

    // Counts directory entries, so the result also holds the dot entries and the descriptor
    // opendir uses. These extras are the same in each call, so only the difference between two
    // counts means something.
    static int openFds() {
        int n = 0;
        if (DIR* d = ::opendir("/proc/self/fd")) {
            while (::readdir(d))
                ++n;
            ::closedir(d);
        }
        return n;
    }

    // Declared before hid so that it is destroyed after the receiver that reads from it.
    FakeHidTree tree;
    std::unique_ptr<THID> hid;
    std::vector<QString> log;
    std::vector<Packet> packets;
};

TEST_F(HidReceiver, ReadsThePanelAmongOtherDevicesInOrder) {
    tree.add("hidraw0", 0x046D, 0xC077); // a mouse
    // The same ids as the panel, as 4660 is 0x1234 and 8738 is 0x2222, but added with false; the
    // reports checked below come from hidraw3.
    tree.add("hidraw1", 0x1234, 0x2222, false);
    tree.add("hidraw3", 4660, 8738); // the panel
    start();
    EXPECT_TRUE(hid->Base()->Connected());
    // Written first, so if the mouse were read, its three bytes would turn up ahead of the panel's
    // and break the length check.
    ASSERT_TRUE(tree.write("hidraw0", FakeHidTree::report(3, {'X', 'X', 'X'})));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(tree.write("hidraw3", FakeHidTree::report(2, {uint8_t('a' + i), uint8_t(i)})));
    ASSERT_TRUE(runUntil([&] { return packets.size() >= 20; }));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(packets[i].length, 2);
        EXPECT_EQ(packets[i].data, (std::vector<uint8_t>{uint8_t('a' + i), uint8_t(i)}));
    }
    EXPECT_TRUE(log.empty()); // nothing is reported at start
}

TEST_F(HidReceiver, HandsOnTheLengthByteAsSigned) {
    tree.add("hidraw0", 4660, 8738);
    start();
    // Five bytes count, the rest is ignored; lengths out of range reach the receiver as they are.
    ASSERT_TRUE(tree.write("hidraw0", FakeHidTree::report(5, {1, 2, 3, 4, 5, 6, 7})));
    ASSERT_TRUE(tree.write("hidraw0", FakeHidTree::report(0, {9})));
    ASSERT_TRUE(tree.write("hidraw0", FakeHidTree::report(64, {})));
    ASSERT_TRUE(tree.write("hidraw0", FakeHidTree::report(static_cast<int8_t>(0x80), {})));
    ASSERT_TRUE(runUntil([&] { return packets.size() >= 4; }));
    EXPECT_EQ(packets[0].data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(packets[1].length, 0);
    EXPECT_EQ(packets[2].length, 64);
    EXPECT_EQ(packets[3].length, -128);
}

TEST_F(HidReceiver, ArrivalAndRemovalOfThePanelAreLogged) {
    tree.add("hidraw0", 0x046D, 0xC077);
    start();
    EXPECT_FALSE(hid->Base()->Connected());

    tree.add("hidraw1", 4660, 8738);
    ASSERT_TRUE(runUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, std::vector<QString>{"USB Device found"});
    ASSERT_TRUE(tree.write("hidraw1", FakeHidTree::report(1, {'A'})));
    ASSERT_TRUE(runUntil([&] { return packets.size() == 1; }));

    // Another device going away leaves the panel open.
    tree.unplug("hidraw0");
    ASSERT_TRUE(tree.write("hidraw1", FakeHidTree::report(1, {'B'})));
    ASSERT_TRUE(runUntil([&] { return packets.size() == 2; }));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(hid->Base()->Connected());

    tree.unplug("hidraw1");
    ASSERT_TRUE(runUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log.back(), "USB Device removed");
    EXPECT_FALSE(hid->Base()->Connected());
}

TEST_F(HidReceiver, ArrivalsWhileOpenKeepOneHandle) {
    tree.add("hidraw0", 4660, 8738);
    start();
    ASSERT_TRUE(hid->Base()->Connected());
    const int before = openFds();
    for (int i = 1; i <= 5; ++i)
        tree.add("hidraw" + std::to_string(i), 0x046D, 0xC077);
    // Each arrival logs one text even with the panel open, so five texts mean that all five were
    // handled before the handles are counted.
    ASSERT_TRUE(runUntil([&] { return log.size() == 5; }));
    EXPECT_EQ(openFds(), before);
    ASSERT_TRUE(tree.write("hidraw0", FakeHidTree::report(1, {'Z'})));
    ASSERT_TRUE(runUntil([&] { return packets.size() == 1; }));
}

TEST_F(HidReceiver, DestructionStopsTheThreadWithADeliveryWaiting) {
    tree.add("hidraw0", 4660, 8738);
    start();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(tree.write("hidraw0", FakeHidTree::report(1, {uint8_t(i)})));
    // No event loop has run: the thread is waiting for its first delivery, or about to.
    ::poll(nullptr, 0, 20);
    hid.reset();
    // Runs the loop for a while after the receiver is gone, so a delivery still queued would show
    // up in packets.
    runUntil([] { return false; }, 20);
    EXPECT_TRUE(packets.empty());
}

TEST_F(HidReceiver, AnUnwatchableDeviceFolderIsReportedOnce) {
    // Must exist before the receiver, whose constructor already reports the missing folder.
    testing_support::DialogRecorder dialogs;
    hid = std::make_unique<THID>(
        platform::hid::HidrawPaths{tree.root() + "/sys", tree.root() + "/no-such-folder"});
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_EQ(dialogs.texts()[0], "Failed to Register Device Notifications");
    hid->Base()->StartHid();
    EXPECT_FALSE(hid->Base()->Connected());
}

} // namespace

} // namespace hid_receiver_test
