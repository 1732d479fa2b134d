/*
 * Checks a simulated panel from the far end of its device path. One test splits the read command
 * over two writes, expects the default reply and then has the panel send text unprompted. The
 * other sends a near miss and expects silence. Both wait until the panel has taken in 14 bytes
 * before judging its answer.
 */
#include "tests/sim/simulated_panel.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace simulated_panel_test {

namespace {
// Reads what the panel sent until `count` bytes came or a second passed.
std::string readFrom(int fd, size_t count) {
    std::string out;
    // May return more than `count`, since one read takes up to 256 bytes; the exact comparisons in
    // the callers would then fail.
    while (out.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            break;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}
} // namespace

TEST(SimulatedPanel, AnswersTheReadCommandEvenWhenItArrivesInPieces) {
    sim::SimulatedPanel panel;
    int fd = open(panel.devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << panel.devicePath();
    const std::string command = sim::SimulatedPanel::readCommand();
    ASSERT_EQ(command.size(), 14u);
    ASSERT_EQ(write(fd, command.data(), 5), 5);
    // The remaining 9 of the 14 bytes.
    ASSERT_EQ(write(fd, command.data() + 5, command.size() - 5), ssize_t(command.size() - 5));
    ASSERT_TRUE(panel.waitForBytes(14, 2000));
    auto reply = sim::SimulatedPanel::defaultReadReply();
    EXPECT_EQ(readFrom(fd, reply.size()), std::string(reply.begin(), reply.end()));
    auto got = panel.received();
    EXPECT_EQ(std::string(got.begin(), got.end()), command);

    panel.send("xyz"); // anything the test wants the panel to say
    EXPECT_EQ(readFrom(fd, 3), "xyz");
    close(fd);
}

TEST(SimulatedPanel, UnknownBytesGetNoAnswer) {
    sim::SimulatedPanel panel;
    int fd = open(panel.devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // As long as the real command, so the content alone must make the panel ignore it.
    ASSERT_EQ(write(fd, "\n\rReadDevicX\n\r", 14), 14);
    // Without this wait, silence could just mean the bytes had not been read yet.
    ASSERT_TRUE(panel.waitForBytes(14, 2000));
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 50), 0);
    close(fd);
}

} // namespace simulated_panel_test
