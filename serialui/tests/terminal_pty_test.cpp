// The terminal on a real port: a scripted device on a pseudo-terminal drives the screen and reads
// the terminal's answers byte for byte; keys typed into the terminal reach the device. Errors of
// handlers and of the port go to the application's handler.
#include "serialui/serial_terminal.h"
#include "terminal_rows.h"

#include "link/serial_errors.h"
#include "platform/app_exception.h"
#include "serialui_support.h"

#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace terminal_pty_test {

using namespace serialui;
using namespace serialui_testing;

namespace {

struct TerminalOnPty : ::testing::Test {
    PtyPair pty;
    devlink::TSerialPort port;
    TSerialTerminal terminal;
    std::vector<std::string> appErrors;
    platform::ApplicationExceptionHandler previous;

    void SetUp() override {
        previous = platform::setApplicationExceptionHandler(
            [this](std::exception_ptr e) { appErrors.push_back(platform::exceptionMessage(e)); });
        port.SetPort(pty.path());
        terminal.SetSerialPort(&port);
        terminal.SetConnected(true);
        ASSERT_TRUE(terminal.Connected());
    }
    void TearDown() override { platform::setApplicationExceptionHandler(previous); }

    // The device sends `data`; waits until the screen shows `done`.
    bool deviceSends(const std::string& data, const std::function<bool()>& done) {
        pty.send(data);
        return waitUntil(done);
    }
};

} // namespace

TEST_F(TerminalOnPty, AScriptedDeviceDrivesTheScreenAndReadsTheAnswers) {
    ASSERT_TRUE(deviceSends("\x1b[2J\x1b[HHello\x1b[1;31m!\x1b[0m\r\n\tx", [&] {
        return serialui_testing::terminalRow(terminal, 2) == "        x";
    }));
    EXPECT_EQ(serialui_testing::terminalRow(terminal, 1), "Hello!");
    EXPECT_EQ(terminal.Buffer().GetChar(6, 1).Foreground, terminal.AltColor());

    // Queries are answered and print nothing.
    const struct {
        const char* query;
        std::string answer;
    } script[] = {
        {"\x1b[4;3H\x1b[6n", "\x1b[4;3R"},
        {"\x1b[c", "\x1b[?1;2c"},
        {"\x1b[0c", "\x1b[?1;2c"},
        {"\x1b[5n", "\x1b[0n"},
        {"\x1b[24;80H\x1b[6n", "\x1b[24;80R"},
    };
    for (const auto& step : script) {
        pty.send(step.query);
        EXPECT_EQ(pty.receive(step.answer.size()), step.answer)
            << testing::PrintToString(std::string(step.query));
    }
    EXPECT_EQ(pty.drain(), "");
    EXPECT_EQ(serialui_testing::terminalRow(terminal, 4), "");

    // Erasing and modes.
    ASSERT_TRUE(
        deviceSends("\x1b[1;3H\x1b[K\x1b[7h\x1b[?1h", [&] { return terminal.WrapLines(); }));
    EXPECT_EQ(serialui_testing::terminalRow(terminal, 1), "He");
    EXPECT_TRUE(terminal.Mode().Keys);
}

TEST_F(TerminalOnPty, AVt52DeviceIsAnsweredInItsDialect) {
    terminal.SetEmulation(teVT52);
    pty.send("\x1bY%(ab\x1bZ");
    EXPECT_EQ(pty.receive(3), "\x1b/Z");
    ASSERT_TRUE(waitUntil(
        [&] { return serialui_testing::terminalRow(terminal, 6) == std::string(8, ' ') + "ab"; }));
    EXPECT_EQ(pty.drain(), "");
}

TEST_F(TerminalOnPty, KeysGoToTheDevice) {
    terminal.show();
    // Cursor keys in normal mode, then in application mode (Home is not sent there).
    QTest::keyClick(&terminal, Qt::Key_Up);
    QTest::keyClick(&terminal, Qt::Key_Home);
    EXPECT_EQ(pty.receive(6), "\x1b[A\x1b[H");
    ASSERT_TRUE(deviceSends("\x1b[?1h", [&] { return terminal.Mode().Keys; }));
    QTest::keyClick(&terminal, Qt::Key_Up);
    QTest::keyClick(&terminal, Qt::Key_Home);
    QTest::keyClick(&terminal, Qt::Key_Left);
    QTest::keyClick(&terminal, Qt::Key_Down);
    QTest::keyClick(&terminal, Qt::Key_Right);
    EXPECT_EQ(pty.receive(12), "\x1bOA\x1bOD\x1bOB\x1bOC");

    // Typed characters, Enter with a line feed after it, echoed on the screen.
    terminal.SetSendLF(true);
    terminal.SetLocalEcho(true);
    terminal.MoveCaret(1, 10);
    QTest::keyClicks(&terminal, "hi");
    QTest::keyClick(&terminal, Qt::Key_Return);
    QTest::keyClicks(&terminal, "A");
    EXPECT_EQ(pty.receive(5), "hi\r\nA");
    EXPECT_EQ(serialui_testing::terminalRow(terminal, 10), "hi");
    EXPECT_EQ(serialui_testing::terminalRow(terminal, 11), "A");

    // In VT52 application mode has no arrow texts: nothing is sent.
    terminal.SetEmulation(teVT52);
    QTest::keyClick(&terminal, Qt::Key_Up);
    EXPECT_EQ(pty.drain(), "");

    // Windows arrow keys move the local caret only.
    terminal.SetEmulation(teVT100orANSI);
    pty.send("\x1b[?1l");
    ASSERT_TRUE(waitUntil([&] { return !terminal.Mode().Keys; }));
    terminal.SetArrowKeys(akWindows);
    terminal.SetLocalEcho(false);
    terminal.MoveCaret(5, 5);
    QTest::keyClick(&terminal, Qt::Key_Up);
    QTest::keyClick(&terminal, Qt::Key_Right);
    EXPECT_EQ(terminal.CaretX(), 6);
    EXPECT_EQ(terminal.CaretY(), 4);
    QTest::keyClick(&terminal, Qt::Key_Home);
    EXPECT_EQ(terminal.CaretX(), 1);
    EXPECT_EQ(pty.drain(), "");
}

TEST_F(TerminalOnPty, NothingIsSentOrEchoedWithoutAConnectedPort) {
    terminal.SetLocalEcho(true);
    terminal.SetConnected(false);
    terminal.SendChar('x');
    terminal.SendCode(ecCursorHome, nullptr);
    EXPECT_EQ(serialui_testing::terminalRow(terminal, 1), "");
    terminal.SetSerialPort(nullptr);
    EXPECT_FALSE(terminal.Connected());
    terminal.SetConnected(true); // no port: nothing to do
    EXPECT_FALSE(port.Connected());
}

TEST_F(TerminalOnPty, HandlerErrorsGoToTheApplicationAndReceivingGoesOn) {
    int chars = 0;
    terminal.OnChar = [&](QObject*, char c) {
        ++chars;
        if (c == '!')
            throw std::runtime_error("handler failed");
    };
    pty.send("a!");
    ASSERT_TRUE(waitUntil([&] { return !appErrors.empty(); }));
    EXPECT_EQ(appErrors[0], "handler failed");
    pty.send("b");
    ASSERT_TRUE(waitUntil([&] { return serialui_testing::terminalRow(terminal, 1) == "a!b"; }));

    // A key handler's error stops at the control's event boundary as well.
    terminal.OnKeyPress = [](QObject*, char16_t&) { throw std::runtime_error("key failed"); };
    QTest::keyClick(&terminal, Qt::Key_Z);
    ASSERT_EQ(appErrors.size(), 2u);
    EXPECT_EQ(appErrors[1], "key failed");
    EXPECT_EQ(pty.drain(), "");
}

TEST_F(TerminalOnPty, AVanishedDeviceGivesOneErrorAndAClosedPort) {
    int errors = 0;
    port.OnError = [&](QObject*, devlink::TSerialErrors e) {
        ++errors;
        EXPECT_TRUE(e.Contains(devlink::ceIO));
    };
    pty.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return !port.Connected(); }));
    settle();
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(appErrors.empty());
    EXPECT_FALSE(terminal.Connected());
    terminal.SendChar('x'); // sends nothing now
}

TEST(TerminalPort, AFreedPortUnbindsTheTerminal) {
    TSerialTerminal terminal;
    auto port = std::make_unique<devlink::TSerialPort>();
    terminal.SetSerialPort(port.get());
    EXPECT_TRUE(port->HasLink());
    port.reset();
    EXPECT_EQ(terminal.SerialPort(), nullptr);
    EXPECT_FALSE(terminal.Connected());

    // A terminal freed before its port leaves the port without its link.
    devlink::TSerialPort kept;
    {
        TSerialTerminal gone;
        gone.SetSerialPort(&kept);
        EXPECT_TRUE(kept.HasLink());
    }
    EXPECT_FALSE(kept.HasLink());
}

} // namespace terminal_pty_test
