// The configuration write's wire format and pauses, checked against the simulated panels' own
// decoder, and how a failing port or a silent panel ends it.
#include "link/protocol/block_write.h"
#include "tests/sim/panel_wire.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace block_write_test {

namespace {

using Bytes = std::vector<uint8_t>;
using devlink::PanelModel;
using devlink::WriteResult;

struct Line {
    Bytes wire;
    std::vector<std::string> events; // "send N", "wait N", "before", "await"
    // Counted down by one on each send, and the send that finds 0 throws. With 3, three sends go
    // through and the fourth fails; -1 starts below zero, so no send of the test meets 0.
    int failAfterSends = -1;         // the port fails at this send
    int answers = 99;                // "CfgOK" answers the panel gives

    devlink::BlockWriteLine make(bool hx3) {
        devlink::BlockWriteLine l;
        l.send = [this](const uint8_t* d, uint32_t n) {
            // The throw comes before the recording, so a failed send leaves neither bytes in wire
            // nor an event.
            if (failAfterSends-- == 0)
                throw std::runtime_error("port gone");
            wire.insert(wire.end(), d, d + n);
            events.push_back("send " + std::to_string(n));
        };
        l.waitMs = [this](uint32_t ms) { events.push_back("wait " + std::to_string(ms)); };
        // Only HX3 gets these two callbacks. For HX2 they stay unset, and its write has to manage
        // with fixed pauses.
        if (hx3) {
            l.beforeBlock = [this] { events.push_back("before"); };
            l.awaitCfgOk = [this] {
                events.push_back("await");
                // With answers at 1 the first wait succeeds and the second reports silence.
                return answers-- > 0;
            };
        }
        return l;
    }
};

// The values repeat only after 256 bytes, so data shifted by fewer bytes than that compares
// unequal.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

TEST(BlockWrite, Hx2SendsTwoBlocksWithFixedPausesThePanelCanDecode) {
    const Bytes image = pattern(8192);
    Bytes storage = image;
    // The two extra bytes hold block 2's check word behind the 8192 bytes of the image.
    storage.resize(8194);
    Line line;
    EXPECT_EQ(devlink::WriteConfigurationBlocks(PanelModel::HX2, storage.data(), storage.size(),
                                                line.make(false)),
              WriteResult::Sent);
    EXPECT_EQ(line.events,
              (std::vector<std::string>{"send 8", "send 10", "wait 50", "send 4098", "wait 800",
                                        "send 10", "wait 50", "send 4098", "wait 200"}));
    // Eight bytes of exit command, then for each block a 10-byte header, 4096 bytes of data and a
    // 2-byte check word: 8224 in all.
    ASSERT_EQ(line.wire.size(), 8u + 2 * (10 + 4098));
    EXPECT_EQ(std::string(line.wire.begin(), line.wire.begin() + 18), "\n\rexit\n\r\n\rCFGDATA1");
    EXPECT_EQ(std::string(line.wire.begin() + 18 + 4098, line.wire.begin() + 28 + 4098),
              "\n\rCFGDATA2");
    Bytes plain1, plain2;
    // Block 1 starts at 18, after the exit command (8) and its header (10). Block 2 starts at
    // 4126, after block 1's 4098 bytes and a second header.
    ASSERT_TRUE(sim::DecodeWrittenBlock(sim::PanelModel::HX2, line.wire.data() + 18, plain1));
    ASSERT_TRUE(
        sim::DecodeWrittenBlock(sim::PanelModel::HX2, line.wire.data() + 28 + 4098, plain2));
    EXPECT_TRUE(std::equal(plain1.begin(), plain1.end(), image.begin()));
    // block 2 begins with block 1's check word, not with a setting
    EXPECT_TRUE(std::equal(plain2.begin() + 2, plain2.end(), image.begin() + 4098));
    // The progress maximum is a figure of its own and not the byte count, which was 8224 above.
    EXPECT_EQ(devlink::WriteProgressMaximum(PanelModel::HX2), 8240);
}

TEST(BlockWrite, Hx3WaitsForCfgOkAfterEachBlock) {
    const Bytes image = pattern(12288);
    Bytes storage = image;
    Line line;
    EXPECT_EQ(devlink::WriteConfigurationBlocks(PanelModel::HX3, storage.data(), storage.size(),
                                                line.make(true)),
              WriteResult::Sent);
    // HX3 takes data and check word as two sends, where HX2 gets 4098 bytes in one, and an answer
    // replaces the fixed pause after the block.
    const std::vector<std::string> block = {"send 10", "wait 50", "send 4096", "send 2", "await"};
    // The exit command goes out once, between the first "before" and block 1's header.
    std::vector<std::string> expected = {"before", "send 8"};
    expected.insert(expected.end(), block.begin(), block.end());
    for (int b = 2; b <= 3; ++b) {
        expected.push_back("before");
        expected.insert(expected.end(), block.begin(), block.end());
    }
    EXPECT_EQ(line.events, expected);
    for (int b = 0; b < 3; ++b) {
        // The headers start at 8, 4116 and 8224.
        const size_t at = 8 + b * (10 + 4098);
        EXPECT_EQ(std::string(line.wire.begin() + at, line.wire.begin() + at + 9), "\n\rCFGDATA");
        EXPECT_EQ(line.wire[at + 9], 2 + b); // 0x01 + block
        Bytes plain;
        ASSERT_TRUE(
            sim::DecodeWrittenBlock(sim::PanelModel::HX3, line.wire.data() + at + 10, plain));
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), image.begin() + b * 4096));
    }
    EXPECT_EQ(devlink::WriteProgressMaximum(PanelModel::HX3), 12336);
}

TEST(BlockWrite, EndsAtTheFirstFailure) {
    struct Case {
        PanelModel model;
        int failAt, answers;
        WriteResult result;
        // Sends that completed. HX2 gets through exit, header 1 and block 1 before the fourth
        // fails. The silent HX3 has one exit and two blocks of three sends each, which makes 7.
        size_t sends;
    } cases[] = {
        {PanelModel::HX2, 3, 99, WriteResult::PortFailed, 3}, // in block 2's header
        {PanelModel::HX3, 0, 99, WriteResult::PortFailed, 0}, // the exit command
        {PanelModel::HX3, -1, 1, WriteResult::NoAnswer, 7},   // no CfgOK to block 2
    };
    for (const Case& c : cases) {
        // Large enough for either model, so the only failures here are the ones the case sets up.
        Bytes storage(12288);
        Line line;
        line.failAfterSends = c.failAt;
        line.answers = c.answers;
        EXPECT_EQ(devlink::WriteConfigurationBlocks(c.model, storage.data(), storage.size(),
                                                    line.make(c.model == PanelModel::HX3)),
                  c.result);
        EXPECT_EQ(std::count_if(line.events.begin(), line.events.end(),
                                [](const std::string& e) { return e.rfind("send", 0) == 0; }),
                  static_cast<long>(c.sends));
    }
    // An image that is too short is refused before even the exit command is sent, and the result
    // is the same as for a failed port.
    Bytes shortImage(100);
    Line line;
    EXPECT_EQ(devlink::WriteConfigurationBlocks(PanelModel::HX2, shortImage.data(),
                                                shortImage.size(), line.make(false)),
              WriteResult::PortFailed);
    EXPECT_TRUE(line.wire.empty());
}

} // namespace

} // namespace block_write_test
