/*
 * Checks the path of received bytes: from the serial link or a USB packet into a ring buffer, then
 * to the active editor window, or to an idle token matcher when no editor takes them. Along the
 * way it checks the text that the terminal pane echoes. Bytes enter through link->receive, or
 * straight into the ring with RxRingPut followed by DispatchReceivedBytes. The editor's side is
 * observed in calls().bytes, so a test opens an editor with a click method before it expects bytes
 * there. The calls().onByte hook lets a test change state in the middle of a delivery.
 */
#include "app_fixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstring>

namespace receive_test {

using Receive = AppFixture;

namespace {
std::string bytesOf(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}
} // namespace

TEST_F(Receive, RingKeepsOrderAcrossTheWrapAndIsEmptyWhenDrained) {
    MainForm->HX31Click();
    // The 0 for an empty ring looks the same as a stored zero byte, so only RxRingHasData or
    // RxRingCount can tell them apart.
    EXPECT_EQ(MainForm->Session().RxRingGet(), 0); // empty: nothing changes
    EXPECT_EQ(MainForm->Session().RxHead, 0);
    EXPECT_EQ(MainForm->Session().RxTail, 0);
    for (int round = 0; round < 2; ++round) { // the second round wraps
        calls().bytes.clear();
        // Adding round gives the second pass different values, so a stale byte left from the first
        // pass would fail the comparison.
        for (int i = 0; i < 16383; ++i)
            MainForm->Session().RxRingPut(static_cast<uint8_t>(i * 7 + round));
        EXPECT_EQ(MainForm->Session().RxRingCount(), 16383);
        MainForm->DispatchReceivedBytes();
        ASSERT_EQ(calls().bytes.size(), 16383u);
        for (int i = 0; i < 16383; ++i)
            ASSERT_EQ(calls().bytes[i], static_cast<uint8_t>(i * 7 + round)) << i;
        EXPECT_FALSE(MainForm->Session().RxRingHasData());
    }
}

TEST_F(Receive, AFullRingKeepsItsUnreadBytesAndDropsNewOnesLoggingOnce) {
    MainForm->HX31Click();
    for (int i = 0; i < 16383; ++i)
        MainForm->Session().RxRingPut(1);
    for (int i = 0; i < 10; ++i)
        MainForm->Session().RxRingPut(2);
    EXPECT_EQ(MainForm->Session().RxRingCount(), 16383);
    const std::string& pane = MainForm->TerminalText();
    size_t first = pane.find("dropped");
    ASSERT_NE(first, std::string::npos);
    // Ten bytes were refused, yet the word may appear only once.
    EXPECT_EQ(pane.find("dropped", first + 1), std::string::npos);
    MainForm->DispatchReceivedBytes();
    EXPECT_EQ(std::count(calls().bytes.begin(), calls().bytes.end(), 2), 0);
    MainForm->Session().RxRingPut(3); // room again
    MainForm->DispatchReceivedBytes();
    EXPECT_EQ(calls().bytes.back(), 3);
}

TEST_F(Receive, EchoEscapesNonPrintingBytes) {
    link->receive(bytesOf({'O', 'K', 0x0D, 0x0A, 0x07, 0xFF}));
    // CR and LF pass through unescaped. The pane ends with its own CR LF, and the next echo goes
    // in before it, which is why the second text continues right after \0xFF.
    EXPECT_EQ(MainForm->TerminalText(), "OK\r\n\\0x07\\0xFF\r\n");
    link->receive(bytesOf({0x02, 0x7F, ' ', '~'}));
    EXPECT_EQ(MainForm->TerminalText(), "OK\r\n\\0x07\\0xFF\\0x02\\0x7F ~\r\n");
}

TEST_F(Receive, LongPaneTextIsCutToItsLast20000Characters) {
    link->receive(std::string(29990, 'a'));
    EXPECT_EQ(MainForm->TerminalText().size(), 29992u); // below 30000: grows
    link->receive(std::string(20, 'b'));
    EXPECT_EQ(MainForm->TerminalText().size(), 30012u);
    // The length is tested before new text is added: 29990 characters let the 20 b's in uncut, and
    // only the next echo trims. That leaves 20000 kept characters, the c and the closing CR LF,
    // 20003 in all; TermLen leaves out the CR LF and is 20001.
    link->receive("c");
    const std::string& text = MainForm->TerminalText();
    ASSERT_EQ(text.size(), 20000u + 1 + 2);
    EXPECT_EQ(text.substr(text.size() - 23), std::string(20, 'b') + "c\r\n");
    EXPECT_EQ(MainForm->TermLen, 20001);
}

TEST_F(Receive, ImageBytesAreNotEchoedWhileConfigurationArrives) {
    MainForm->HX31Click();
    link->receive("CFG");
    // The mode is set while x is being delivered, yet x is not echoed either, so the echo is
    // decided after delivery.
    calls().onByte = [](uint8_t) { MainForm->Session().CfgRxMode = 1; };
    link->receive("xyz");
    EXPECT_EQ(MainForm->TerminalText(), "CFG\r\n");
    EXPECT_EQ(calls().bytes.size(), 6u); // but every byte reached the editor
}

TEST_F(Receive, IdleMatcherNeedsTheTokenToStartAfterAClosingByte) {
    auto feed = [](const std::string& s) {
        for (char c : s)
            MainForm->Session().MatchIdleToken(static_cast<uint8_t>(c));
    };
    feed("xBOOT");
    EXPECT_STREQ(MainForm->Session().TokenBuf, "xBOOT");
    EXPECT_EQ(MainForm->Session().TokenLen, 5);
    feed("\r\nBOOT");
    EXPECT_STREQ(MainForm->Session().TokenBuf, "BOOT");
    feed("\r\n");
    EXPECT_EQ(MainForm->Session().TokenLen, 0);
    feed(std::string(99, 'A'));
    EXPECT_EQ(MainForm->Session().TokenLen, 99);
    feed("A"); // the 100th closes it
    EXPECT_EQ(MainForm->Session().TokenLen, 0);
    feed("B"); // the 101st opens a new one
    EXPECT_EQ(MainForm->Session().TokenLen, 1);
    // As a signed char 0xC1 is -63, hence it closes the token like a control byte.
    MainForm->Session().MatchIdleToken(0xC1); // above 0x7F counts as below 33
    EXPECT_EQ(MainForm->Session().TokenLen, 0);
}

TEST_F(Receive, HidReportsOfBadLengthAreRejected) {
    const uint8_t data[64] = {'h', 'i'};
    MainForm->HidPacketReceived(nullptr, data, 64);
    // 0x80 becomes -128 as a signed length.
    MainForm->HidPacketReceived(nullptr, data, static_cast<int8_t>(0x80));
    EXPECT_FALSE(MainForm->Session().RxRingHasData());
    EXPECT_EQ(MainForm->TerminalText(), "Wrong USB packet\r\nWrong USB packet\r\n");
    MainForm->HidPacketReceived(nullptr, data, 0);
    EXPECT_FALSE(MainForm->Session().RxRingHasData());
    MainForm->HidPacketReceived(nullptr, data, 2);
    EXPECT_EQ(MainForm->Session().RxRingCount(), 2); // waits for the next drain
    // The echo continues the pane's last line, as every echo does.
    EXPECT_EQ(MainForm->TerminalText(), "Wrong USB packet\r\nWrong USB packethi\r\n");
}

TEST_F(Receive, ABurstLargerThanTheRingReachesTheEditorWhole) {
    MainForm->HX31Click();
    std::string burst;
    // 251 does not divide the ring's size, so a lost or repeated ringful would shift the pattern
    // and show up.
    for (int i = 0; i < 32768; ++i)
        burst += static_cast<char>(i % 251);
    link->receive(burst);
    ASSERT_EQ(calls().bytes.size(), 32768u);
    for (int i = 0; i < 32768; ++i)
        ASSERT_EQ(calls().bytes[i], i % 251) << i;
}

TEST_F(Receive, WithAFirmwareFileLoadedSerialBytesWaitInTheRing) {
    MainForm->JQ81Click();
    MainForm->Session().Fw.Loaded = 1;
    link->receive("ACK");
    EXPECT_EQ(MainForm->Session().RxRingCount(), 3);
    EXPECT_TRUE(calls().bytes.empty());
    MainForm->Session().Fw.Loaded = 0;
    // Clearing the flag is followed by one more byte, whose arrival drains the three held ones
    // with it: 3 + 1 = 4.
    link->receive("\r");
    EXPECT_EQ(calls().bytes.size(), 4u);
}

TEST_F(Receive, AChildOfAnUnknownClassGetsNothingAndTheDrainEnds) {
    auto* sub = MainForm->ClientArea->addSubWindow(new standins::TOtherChild());
    sub->show();
    MainForm->ClientArea->setActiveSubWindow(sub);
    link->receive("\r\nBOOT");
    EXPECT_FALSE(MainForm->Session().RxRingHasData());
    EXPECT_TRUE(calls().bytes.empty());
    EXPECT_STREQ(MainForm->Session().TokenBuf, "BOOT"); // the idle matcher had them
}

TEST_F(Receive, AByteThatClosesTheEditorSendsTheRestToTheIdleMatcher) {
    MainForm->HX1v31Click();
    calls().onByte = [](uint8_t b) {
        if (b == '!')
            MainForm->CloseAllChildren();
    };
    // The receiver is chosen anew for each byte: a and ! reach the editor, then CR LF and ACK go
    // to the matcher.
    link->receive("a!\r\nACK");
    EXPECT_EQ(calls().bytes.size(), 2u);
    EXPECT_STREQ(MainForm->Session().TokenBuf, "ACK");
}

TEST_F(Receive, AFailingReadLeavesTheReceiveFlagClear) {
    link->failRead = true;
    link->receive("x"); // the error is shown, not left in the event loop
    EXPECT_EQ(MainForm->Session().InRxChar, 0);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "ReadFile function failed (Error: 5)");
}

} // namespace receive_test
