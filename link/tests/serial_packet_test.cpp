#include "link/serial_packet.h"
#include "link/serial_stream.h"
#include "serial_pty.h"

#include <gtest/gtest.h>

namespace serial_packet_test {

using namespace devlink;

namespace {

struct PacketFixture : ::testing::Test {
    TSerialDataPacket packet;
    std::vector<std::string> log; // "P:" packets and "D:" discards in order
    void SetUp() override {
        packet.OnPacket = [&](QObject*, const std::string& s) { log.push_back("P:" + s); };
        packet.OnDiscard = [&](QObject*, const std::string& s) { log.push_back("D:" + s); };
    }
    using Log = std::vector<std::string>;
};

TEST_F(PacketFixture, WithoutAStopConditionEveryPieceIsAPacket) {
    packet.SetStartString("$");
    packet.AddData("ab");
    packet.AddData("c$d");
    EXPECT_EQ(log, (Log{"P:ab", "P:c$d"}));
}

TEST_F(PacketFixture, StartAndStopStringsCutPacketsAndDiscardTheRest) {
    const struct {
        bool include;
        Log expected;
    } cases[] = {
        {false, {"D:xx", "P:AB", "D:yy", "P:CD"}},
        {true, {"D:xx", "P:$AB*", "D:yy", "P:$CD*"}},
    };
    for (const auto& c : cases) {
        log.clear();
        packet.EmptyBuffer();
        packet.IncludeStrings = c.include;
        packet.SetStartString("$");
        packet.SetStopString("*");
        packet.AddData("xx$AB*yy$C");
        packet.AddData("D*");
        EXPECT_EQ(log, c.expected) << c.include;
    }
}

TEST_F(PacketFixture, FixedSizeCountsTheStartStringAndTheRestWaits) {
    packet.SetStartString("$");
    packet.SetSize(4);
    packet.AddData("$ABCDEF");
    EXPECT_EQ(log, (Log{"P:ABC"}));
    EXPECT_EQ(packet.Buffer(), "DEF");
    packet.AddData("$");
    EXPECT_EQ(log, (Log{"P:ABC", "D:DEF"}));
}

TEST_F(PacketFixture, CollectedTextIsDiscardedAtMaxBufferSize) {
    packet.MaxBufferSize = 8;
    packet.SetStartString("<");
    packet.SetStopString(">");
    packet.AddData("1234567");
    EXPECT_TRUE(log.empty());
    packet.AddData("8");
    EXPECT_EQ(log, (Log{"D:12345678"}));
    EXPECT_EQ(packet.Buffer(), "");
}

TEST_F(PacketFixture, CaseInsensitiveStopAndSettingChangesDiscard) {
    packet.SetStopString("end");
    packet.AddData("dataEN");
    packet.SetCaseInsensitive(true); // a change empties what was collected
    EXPECT_EQ(log, (Log{"D:dataEN"}));
    packet.AddData("moreEND");
    EXPECT_EQ(log, (Log{"D:dataEN", "P:more"}));
}

TEST_F(PacketFixture, CustomHandlersChooseStartAndLength) {
    packet.OnCustomStart = [](QObject*, const std::string& s, int& pos) {
        const auto at = s.find('#');
        if (at != std::string::npos)
            pos = static_cast<int>(at) + 1;
        else
            pos = 0;
    };
    packet.OnCustomStop = [](QObject*, const std::string& s, int& len) {
        if (s.size() >= 3)
            len = 3;
        else
            len = 0;
    };
    packet.AddData("ab#12#3");
    EXPECT_EQ(log, (Log{"D:ab", "P:#12"}));
    // A length beyond the collected text is no end yet: the packet waits for the rest.
    packet.OnCustomStop = [](QObject*, const std::string&, int& len) { len = 5; };
    packet.AddData("4");
    EXPECT_EQ(log, (Log{"D:ab", "P:#12"}));
    EXPECT_EQ(packet.Buffer(), "#34");
    packet.AddData("567");
    EXPECT_EQ(log, (Log{"D:ab", "P:#12", "P:#3456"}));

    // Without a start condition every text opens a packet at once: a length that the text never
    // reaches used to cut empty packets for ever.
    log.clear();
    packet.EmptyBuffer();
    log.clear();
    packet.OnCustomStart = nullptr;
    packet.OnCustomStop = [](QObject*, const std::string&, int& len) { len = 10; };
    packet.AddData("abc");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(packet.Buffer(), "abc");
    packet.AddData("defghijkl");
    EXPECT_EQ(log, (Log{"P:abcdefghij"}));
    EXPECT_EQ(packet.Buffer(), "kl");
}

// Each piece is searched where a match can still begin: start and stop strings of several
// characters cut at every place between the pieces give the packets the whole text gives.
TEST_F(PacketFixture, StringsSplitAcrossPiecesAreFoundAsInOnePiece) {
    const std::string text = "noise<<GOzone 1 alarm\r\nrest<<goZone 2<<GO late\r\n<<G";
    for (const bool caseInsensitive : {false, true}) {
        log.clear();
        packet.SetCaseInsensitive(caseInsensitive);
        packet.SetStartString("<<GO");
        packet.SetStopString("\r\n");
        packet.AddData(text);
        const Log whole = log;
        for (const size_t piece : {size_t(1), size_t(2), size_t(3)}) {
            log.clear();
            packet.EmptyBuffer();
            log.clear();
            for (size_t at = 0; at < text.size(); at += piece)
                packet.AddData(text.substr(at, piece));
            EXPECT_EQ(log, whole) << piece << (caseInsensitive ? " case-blind" : "");
            EXPECT_EQ(packet.Buffer(), "<<G");
        }
        packet.EmptyBuffer();
    }
}

// The packet follows a real port through its link, and lets go when the port goes.
TEST_F(PacketFixture, FollowsAPortThroughItsLink) {
    PtyPair pty;
    auto port = std::make_unique<TSerialPort>();
    port->SetPort(pty.path());
    int rxChars = 0;
    port->OnRxChar = [&](QObject*, int) { ++rxChars; };
    packet.SetStartString("$");
    packet.SetStopString("*");
    packet.SetSerialPort(port.get());
    EXPECT_FALSE(port->TriggersOnRxChar());
    port->Open();
    pty.send("--$hello*");
    ASSERT_TRUE(waitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (Log{"D:--", "P:hello"}));
    EXPECT_EQ(rxChars, 0);

    TSerialStream stream(port.get());
    EXPECT_EQ(stream.Write("ping", 4), 4);
    EXPECT_EQ(pty.receive(4), "ping");
    EXPECT_EQ(stream.Seek(10, soBeginning), 0);

    port.reset();
    EXPECT_EQ(packet.SerialPort(), nullptr);
}

} // namespace

} // namespace serial_packet_test
