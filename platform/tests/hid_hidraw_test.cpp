/*
 * Checks the hidraw layer from the bottom up: parsing the id line, scanning report descriptors,
 * listing nodes, reading reports and watching a device folder. The two parsing tests work on
 * literals, while the others build a FakeHidTree whose FIFOs take the place of device nodes. Nodes
 * listed from that tree are handed to HidrawDevice::open, so the listing must succeed before the
 * reading can be judged. The watch test changes the folder first and then runs the event loop
 * until the changes have been delivered.
 */
#include "platform/hid/hidraw.h"
#include "platform/tests/hid_tree.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace hid_hidraw_test {

using namespace platform::hid;

TEST(HidrawIds, ParsesTheHidIdLine) {
    struct Case {
        const char* uevent;
        bool ok;
        HidId id;
    };
    const Case cases[] = {
        {"DRIVER=hid-generic\nHID_ID=0003:00001234:00002222\nHID_NAME=P\n",
         true,
         {3, 0x1234, 0x2222}},
        {"HID_ID=0005:0000046D:0000B012", true, {5, 0x46D, 0xB012}}, // no trailing newline
        {"HID_NAME=P\n", false, {}},
        {"HID_ID=0003:00001234\n", false, {}},
        {"HID_ID=0003:zz:00002222\n", false, {}},
        {"HID_ID=0003::00002222\n", false, {}},
        {"XHID_ID=0003:00001234:00002222\n", false, {}},
    };
    for (const auto& c : cases) {
        const auto id = parseHidId(c.uevent);
        // Stops the test on a mismatch, since the lines below dereference the optional.
        ASSERT_EQ(id.has_value(), c.ok) << c.uevent;
        if (c.ok) {
            EXPECT_EQ(id->bus, c.id.bus);
            EXPECT_EQ(id->vendor, c.id.vendor);
            EXPECT_EQ(id->product, c.id.product);
        }
    }
}

// The scan must step from item to item, as the low two bits of a short item's prefix give its data
// size. In the second descriptor 0x06 announces two data bytes, so 0x85 and 0xFF are skipped as
// data. In the third, 0xFE starts a long item whose next byte gives two data bytes after the tag,
// so 0x85 0x01 is skipped too.
TEST(HidrawIds, FindsReportIdsInTheDescriptor) {
    // Usage page, usage, collection, report id 1, ...
    EXPECT_TRUE(descriptorUsesReportIds({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01}));
    // Same without report id; a 0x85 byte inside item data does not count.
    EXPECT_FALSE(descriptorUsesReportIds({0x06, 0x85, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x95, 0x40}));
    // A long item carrying 0x85 in its data; a descriptor cut short.
    EXPECT_FALSE(descriptorUsesReportIds({0xFE, 0x02, 0x10, 0x85, 0x01, 0xC0}));
    EXPECT_FALSE(descriptorUsesReportIds({0xFE}));
    // 0x27 announces four data bytes but only one follows, so the scan has to stop at the end of
    // the buffer.
    EXPECT_FALSE(descriptorUsesReportIds({0x27, 0xFF}));
}

TEST(HidrawNodes, ListsMatchableNodesInNumberOrder) {
    FakeHidTree tree;
    tree.add("hidraw10", 0x1234, 0x2222);
    // This descriptor is a lone report id item, which is what sets reportIds; hidraw10 gets no
    // descriptor file at all and must list as false.
    tree.add("hidraw2", 0x046D, 0xC077, true, {0x85, 0x02});
    std::ofstream(tree.root() + "/sys/hidraw3-broken");    // not a node name
    ::mkdir((tree.root() + "/sys/hidraw4").c_str(), 0755); // no uevent
    const auto nodes = listHidrawNodes(tree.paths());
    // Sorting is by number: as text, "hidraw10" would come before "hidraw2".
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].name, "hidraw2");
    EXPECT_TRUE(nodes[0].reportIds);
    EXPECT_EQ(nodes[1].name, "hidraw10");
    EXPECT_EQ(nodes[1].devicePath, tree.node("hidraw10"));
    EXPECT_EQ(nodes[1].id.vendor, 0x1234u);
    EXPECT_FALSE(nodes[1].reportIds);
    EXPECT_TRUE(listHidrawNodes({tree.root() + "/missing", "/dev"}).empty());
}

TEST(HidrawDevice, ReadsReportsInTheLongFormWithoutWaiting) {
    FakeHidTree tree;
    tree.add("hidraw0", 0x1234, 0x2222);
    tree.add("hidraw1", 0x1234, 0x2222, true, {0x85, 0x07});
    const auto nodes = listHidrawNodes(tree.paths());
    ASSERT_EQ(nodes.size(), 2u);

    HidrawDevice plain;
    ASSERT_TRUE(plain.open(nodes[0]));
    uint8_t report[kReportSize];
    // Nothing has been written yet, so the read must return at once instead of blocking.
    EXPECT_EQ(plain.readReport(report), HidrawDevice::ReadResult::NoData);

    // Two reports queued, one short: each read takes one, padded, with report id 0 in front.
    std::vector<uint8_t> full(64);
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(tree.write("hidraw0", full));
    // A FIFO keeps no boundary between writes, so the 68 queued bytes split correctly only if the
    // first read takes exactly 64 of them.
    ASSERT_TRUE(tree.write("hidraw0", {3, 0xAA, 0xBB, 0xCC}));
    // The 0xEE filler shows that the id and the padding are written by the read and are not
    // leftovers in the buffer.
    std::fill(std::begin(report), std::end(report), 0xEE);
    ASSERT_EQ(plain.readReport(report), HidrawDevice::ReadResult::Report);
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[1], 1);
    EXPECT_EQ(report[64], 64);
    std::fill(std::begin(report), std::end(report), 0xEE);
    ASSERT_EQ(plain.readReport(report), HidrawDevice::ReadResult::Report);
    EXPECT_EQ(std::vector<uint8_t>(report, report + 5),
              (std::vector<uint8_t>{0, 3, 0xAA, 0xBB, 0xCC}));
    // One id byte and 64 report bytes make 65; without the 5 checked above, 60 padding zeros
    // remain.
    EXPECT_EQ(std::count(report + 5, report + kReportSize, 0), 60);
    EXPECT_EQ(plain.readReport(report), HidrawDevice::ReadResult::NoData);

    // A device with report ids hands its id first.
    HidrawDevice numbered;
    ASSERT_TRUE(numbered.open(nodes[1]));
    // Here the 65 bytes already include the id, so they must arrive unshifted, with 7 at index 0
    // and no extra zero in front.
    std::vector<uint8_t> withId(65, 0);
    withId[0] = 7;
    withId[1] = 2;
    withId[2] = 'O';
    withId[3] = 'K';
    ASSERT_TRUE(tree.write("hidraw1", withId));
    ASSERT_EQ(numbered.readReport(report), HidrawDevice::ReadResult::Report);
    EXPECT_EQ(std::vector<uint8_t>(report, report + 4), (std::vector<uint8_t>{7, 2, 'O', 'K'}));

    // A closed device answers Error, which callers can tell from the NoData of an idle one.
    // Opening again from the old listing fails once the node is gone.
    plain.close();
    EXPECT_EQ(plain.readReport(report), HidrawDevice::ReadResult::Error);
    tree.unplug("hidraw0");
    EXPECT_FALSE(plain.open(nodes[0]));
}

TEST(HidrawWatch, ReportsHidrawNodesComingAndGoing) {
    FakeHidTree tree;
    // Declared before the watch so that it outlives it, because the callback holds a reference to
    // this vector.
    std::vector<std::pair<HidrawWatch::Change, std::string>> seen;
    HidrawWatch watch;
    ASSERT_TRUE(watch.start(tree.root() + "/dev", [&](HidrawWatch::Change c, const std::string& n) {
        seen.emplace_back(c, n);
    }));
    // Plugged first, so that if it were reported it would take seen[0] and fail the checks below.
    tree.plug("ttyUSB0"); // not a hidraw node
    tree.plug("hidraw5");
    ::chmod(tree.node("hidraw5").c_str(), 0660);
    tree.unplug("hidraw5");
    // Waits for at least three changes, so a surplus one already delivered still shows in the size
    // check below.
    ASSERT_TRUE(runUntil([&] { return seen.size() >= 3; }));
    using C = HidrawWatch::Change;
    EXPECT_EQ(seen[0], std::make_pair(C::Arrived, std::string("hidraw5")));
    EXPECT_EQ(seen[1], std::make_pair(C::AccessChanged, std::string("hidraw5")));
    EXPECT_EQ(seen[2], std::make_pair(C::Removed, std::string("hidraw5")));
    EXPECT_EQ(seen.size(), 3u);

    HidrawWatch missing;
    EXPECT_FALSE(
        missing.start(tree.root() + "/nothing", [](HidrawWatch::Change, const std::string&) {}));
}

} // namespace hid_hidraw_test
