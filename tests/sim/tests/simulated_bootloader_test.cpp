/*
 * Plays the sending program against a simulated bootloader, through the device path it offers.
 * Each run goes in a fixed order: reset, send 'A', wait for BOOT, then send records made of a
 * two-byte length and that many data bytes. Replies are read from the descriptor, while counts and
 * errors are asked of the object itself. One descriptor stays open across several resets in the
 * second test.
 */
#include "tests/sim/simulated_bootloader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace simulated_bootloader_test {

namespace {
// Reads what the bootloader sent until `want` has arrived or a second passed.
std::string readUntil(int fd, const std::string& want) {
    std::string out;
    // The one-second limit starts again with each chunk. On a timeout or failed read the partial
    // text is returned, so callers search the result again.
    while (out.find(want) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            break;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

void put(int fd, const std::vector<uint8_t>& bytes) {
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

bool quiet(int fd) {
    pollfd p{fd, POLLIN, 0};
    // Zero means the 50 ms ran out; a hang-up would make poll return 1 and count as not quiet.
    return poll(&p, 1, 50) == 0;
}
} // namespace

TEST(SimulatedBootloader, HandshakeRecordsAndTheEndOfEachModel) {
    // Two records, lengths low byte first in the JQ8 file and high byte first otherwise.
    for (sim::BootModel model : {sim::BootModel::HX3, sim::BootModel::JQ8}) {
        const bool jq8 = model == sim::BootModel::JQ8;
        const std::vector<uint8_t> file = jq8 ? std::vector<uint8_t>{3, 0, 1, 2, 3, 1, 0, 9}
                                              : std::vector<uint8_t>{0, 3, 1, 2, 3, 0, 1, 9};
        sim::SimulatedBootloader boot(model, file);
        int fd = open(boot.devicePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        boot.reset();
        EXPECT_NE(readUntil(fd, "\r\n" + sim::SimulatedBootloader::greeting(model) + "\r\n")
                      .find(jq8 ? "JQ8_boot_v1" : "HX1_071122"),
                  std::string::npos);
        put(fd, {'A'});
        EXPECT_NE(readUntil(fd, "BOOT\r\n").find("BOOT"), std::string::npos);
        // The sender puts the high length byte first for both models, so the JQ8 file's 3, 0 goes
        // out as 0, 3.
        put(fd, {0, 3, 1, 2}); // a record in pieces
        put(fd, {3});
        EXPECT_NE(readUntil(fd, "ACK\r\n").find("ACK"), std::string::npos);
        put(fd, {0, 1, 9});
        const std::string end = jq8 ? "RESET\r\n" : "ACK\r\n";
        EXPECT_NE(readUntil(fd, end).find(end), std::string::npos);
        EXPECT_TRUE(boot.complete());
        EXPECT_EQ(boot.recordsAccepted(), 2u);
        EXPECT_EQ(boot.error(), "");

        put(fd, {0}); // anything past the end is a fault of the sender
        // Ten bytes since the reset: 1 for 'A', 5 and 3 for the records, 1 extra.
        ASSERT_TRUE(boot.waitForBytes(10, 1000));
        EXPECT_FALSE(boot.complete());
        EXPECT_EQ(boot.error(), "bytes after the last record");
        close(fd);
    }
}

TEST(SimulatedBootloader, WrongBytesAndFaultsAtAGivenRecord) {
    const std::vector<uint8_t> file{0, 1, 7, 0, 1, 8, 0, 1, 9};
    sim::SimulatedBootloader boot(sim::BootModel::HX2, file);
    EXPECT_EQ(boot.recordCount(), 3u);
    int fd = open(boot.devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);

    boot.reset();
    put(fd, {'A'});
    readUntil(fd, "BOOT\r\n");
    // Byte 2 in the error counts from the record's start, length included: 0 and 1 match, then 6
    // meets 7.
    put(fd, {0, 1, 6}); // not the file's byte
    EXPECT_NE(readUntil(fd, "CRCERROR\r\n").find("CRCERROR"), std::string::npos);
    EXPECT_EQ(boot.error(), "record 0 differs at byte 2");

    struct Case {
        sim::SimulatedBootloader::Fault fault;
        std::string reply;
    };
    for (const Case& c : {Case{sim::SimulatedBootloader::Fault::UnknownCommand, "UNKNOWNCOMMAND"},
                          Case{sim::SimulatedBootloader::Fault::Silent, ""}}) {
        boot.clearFaults();
        // Records count from 0, so the fault hits {0, 1, 8}.
        boot.failAtRecord(1, c.fault);
        boot.reset();
        put(fd, {'A'});
        readUntil(fd, "BOOT\r\n");
        put(fd, {0, 1, 7});
        // Record 0's ACK must be read first, or quiet() would see it in the Silent case.
        readUntil(fd, "ACK\r\n");
        put(fd, {0, 1, 8});
        if (c.reply.empty())
            EXPECT_TRUE(quiet(fd));
        else
            EXPECT_NE(readUntil(fd, c.reply).find(c.reply), std::string::npos);
        // The faulted record still counts as accepted, since its bytes match the file.
        EXPECT_EQ(boot.recordsAccepted(), 2u);
        EXPECT_EQ(boot.error(), "");
    }

    boot.clearFaults();
    boot.failAtRecord(0, sim::SimulatedBootloader::Fault::DropLine);
    boot.reset();
    put(fd, {'A'});
    readUntil(fd, "BOOT\r\n");
    put(fd, {0, 1, 7});
    ASSERT_TRUE(boot.waitForRecords(1, 1000));
    EXPECT_TRUE(boot.lineDropped());
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 1000), 1);
    // poll reports POLLHUP even though only POLLIN was requested.
    EXPECT_TRUE(p.revents & POLLHUP); // the program's side sees the hang-up
    close(fd);
}

} // namespace simulated_bootloader_test
