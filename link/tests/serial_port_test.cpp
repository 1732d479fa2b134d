/*
 * Exercises TSerialPort against a pseudo-terminal pair: the test plays the far device through
 * PtyPair while handlers record what the port delivers. Two paths are covered, direct calls made
 * by the test and events that the port's own thread raises when something happens on the line. By
 * default those events are handed to the main thread, so a test has to sit in waitUntil for them
 * to arrive. Failures are told apart by the number in ESerialPort, or by what OnException receives
 * once that handler is set.
 */
#include "link/serial_port.h"
#include "platform/app_exception.h"
#include "platform/serial/tty_control.h"
#include "platform/thread_call.h"
#include "serial_pty.h"

#include <QThread>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace serial_port_test {

using namespace devlink;

namespace {

// Collects what reaches the application's default exception handler.
class AppExceptions {
public:
    AppExceptions() {
        previous_ = platform::setApplicationExceptionHandler(
            [this](std::exception_ptr e) { messages.push_back(platform::exceptionMessage(e)); });
    }
    // The installed handler captures this object, so it must be replaced before the object is
    // gone.
    ~AppExceptions() { platform::setApplicationExceptionHandler(previous_); }
    std::vector<std::string> messages;

private:
    platform::ApplicationExceptionHandler previous_;
};

// The port is named but left closed, so a test can still choose events, handlers and settings
// before Open. The pty is declared first and therefore outlives the port that uses it.
struct PortFixture : ::testing::Test {
    PtyPair pty;
    TSerialPort port;
    void SetUp() override {
        port.SetPort(pty.path());
        port.SetBaudRate(br115200);
    }
    // A handler that reads every announced byte into `received`.
    void readIntoBuffer(std::string& received, std::atomic<int>& calls) {
        port.OnRxChar = [&](QObject*, int count) {
            std::string chunk;
            port.ReadStr(chunk, count);
            received += chunk;
            ++calls;
        };
    }
};

// Runs f and returns the number of the ESerialPort it throws, or 0 if it throws nothing. The two
// strings are written only on a throw, so otherwise they keep their earlier text; exceptions of
// other types pass through to the test framework.
template <typename F>
int expectSerialError(F&& f, std::string* message = nullptr, std::string* port = nullptr) {
    try {
        f();
    } catch (const ESerialPort& e) {
        if (message)
            *message = e.what();
        if (port)
            *port = e.Port;
        return e.Code;
    }
    return 0;
}

TEST(SerialPortDefaults, NewPortHasTheDocumentedSettings) {
    TSerialPort p;
    EXPECT_EQ(p.BaudRate(), br9600);
    EXPECT_EQ(p.CustomBaudRate(), 9600);
    EXPECT_EQ(p.Port(), "COM1");
    EXPECT_EQ(p.DataBits(), dbEight);
    EXPECT_EQ(p.StopBits(), sbOneStopBit);
    EXPECT_EQ(p.Parity()->Bits(), prNone);
    EXPECT_FALSE(p.Parity()->Check());
    EXPECT_EQ(p.Events(), AllSerialEvents);
    EXPECT_EQ(p.Buffer()->InputSize(), 1024);
    EXPECT_EQ(p.Buffer()->OutputSize(), 1024);
    EXPECT_EQ(p.Timeouts()->ReadInterval(), -1);
    EXPECT_EQ(p.Timeouts()->ReadTotalMultiplier(), 0);
    EXPECT_EQ(p.Timeouts()->ReadTotalConstant(), 0);
    EXPECT_EQ(p.Timeouts()->WriteTotalMultiplier(), 100);
    EXPECT_EQ(p.Timeouts()->WriteTotalConstant(), 1000);
    EXPECT_EQ(p.FlowControl()->XonChar(), 17);
    EXPECT_EQ(p.FlowControl()->XoffChar(), 19);
    EXPECT_EQ(p.FlowControl()->FlowControl(), fcNone);
    EXPECT_EQ(p.SyncMethod(), smThreadSync);
    EXPECT_EQ(p.StoredProps(), TStoredProps{spBasic});
    // Holds until a link that takes the received buffer is registered.
    EXPECT_TRUE(p.TriggersOnRxChar());
    EXPECT_FALSE(p.Connected());
}

TEST(SerialPortErrors, FailuresRaiseNumberedMessagesAndLeaveThePortClosed) {
    TSerialPort p;
    p.SetPort("/dev/kx-no-such-port");
    std::string message, failed;
    EXPECT_EQ(expectSerialError([&] { p.Open(); }, &message, &failed), 1);
    // The system's reason, in the desktop's language.
    EXPECT_EQ(message, "Unable to open com port /dev/kx-no-such-port: " +
                           std::string(std::strerror(ENOENT)) + " (Error: 2)");
    EXPECT_EQ(failed, "/dev/kx-no-such-port");
    EXPECT_FALSE(p.Connected());

    char byte = 0;
    EXPECT_EQ(expectSerialError([&] { p.Write(&byte, 1); }, &message), 24);
    EXPECT_EQ(message, "Port Not Open");
    // Caught by hand because expectSerialError does not hand back WinCode. The call above has
    // shown that this write throws, so the check in the handler is reached; -1 goes with an error
    // that has no system code behind it.
    try {
        p.Write(&byte, 1);
    } catch (const ESerialPort& e) {
        EXPECT_EQ(e.WinCode, -1);
    }
    // The port is closed here as well, but this call reports its own number instead of the 24 that
    // Write gives.
    EXPECT_EQ(expectSerialError([&] { p.TransmitChar('x'); }), 13);
}

TEST_F(PortFixture, SecondOpenOfTheSameDeviceIsRefused) {
    port.Open();
    TSerialPort other;
    other.SetPort(pty.path());
    std::string message, failed;
    EXPECT_EQ(expectSerialError([&] { other.Open(); }, &message, &failed), 1);
    EXPECT_EQ(message, "Unable to open com port " + pty.path() + ": " +
                           std::string(std::strerror(EBUSY)) + " (Error: 16)");
    EXPECT_EQ(failed, pty.path());
    EXPECT_FALSE(other.Connected());
    // The refused open must not disturb the port that already holds the device.
    EXPECT_TRUE(port.Connected());
}

TEST_F(PortFixture, InvalidBaudRateFailsTheOpenAndUndoesTheHandle) {
    // With brCustom the rate comes from CustomBaudRate. The setter takes 0 without complaint; the
    // error, number 7, comes only when Open applies the settings.
    port.SetBaudRate(brCustom);
    port.SetCustomBaudRate(0);
    EXPECT_EQ(expectSerialError([&] { port.Open(); }), 7);
    EXPECT_FALSE(port.Connected());
    port.SetCustomBaudRate(250000); // the handle was released: the device opens again
    port.Open();
    uint32_t baud = 0;
    // Asks the driver and not the port's property, so it proves that the rate reached the device.
    ASSERT_EQ(platform::serial::tty::currentBaud(port.Device().fd(), baud), 0);
    EXPECT_EQ(baud, 250000u);
}

TEST_F(PortFixture, SettingsOfAClosedPortApplyOnOpenAndAtOnceWhileOpen) {
    port.SetBaudRate(br57600);
    // A setter on a closed port only stores the value and must not open the device.
    EXPECT_FALSE(port.Device().isOpen());
    port.Open();
    uint32_t baud = 0;
    platform::serial::tty::currentBaud(port.Device().fd(), baud);
    EXPECT_EQ(baud, 57600u);
    port.SetBaudRate(br115200);
    platform::serial::tty::currentBaud(port.Device().fd(), baud);
    EXPECT_EQ(baud, 115200u);
    port.BeginUpdate();
    port.SetBaudRate(br9600);
    platform::serial::tty::currentBaud(port.Device().fd(), baud);
    EXPECT_EQ(baud, 115200u); // held back until EndUpdate
    port.EndUpdate();
    platform::serial::tty::currentBaud(port.Device().fd(), baud);
    EXPECT_EQ(baud, 9600u);

    // The method cannot change while the port is open; the refused call leaves the old one in
    // force.
    EXPECT_EQ(expectSerialError([&] { port.SetSyncMethod(smNone); }), 14);
    EXPECT_EQ(port.SyncMethod(), smThreadSync);
}

TEST_F(PortFixture, OpenAndCloseRaiseTheirEventsInOrder) {
    std::vector<std::string> calls;
    port.OnBeforeOpen = [&](QObject*) { calls.push_back("BeforeOpen"); };
    port.OnAfterOpen = [&](QObject*) { calls.push_back("AfterOpen"); };
    port.OnBeforeClose = [&](QObject*) { calls.push_back("BeforeClose"); };
    port.OnAfterClose = [&](QObject*) {
        // Records whether the handle is still there, so the plain AfterClose expected below also
        // proves that the device was released before this event.
        calls.push_back(port.Device().isOpen() ? "AfterClose(open)" : "AfterClose");
    };
    port.OnCTSChange = [&](QObject*, bool on) { calls.push_back(on ? "CTS+" : "CTS-"); };
    port.OnDSRChange = [&](QObject*, bool on) { calls.push_back(on ? "DSR+" : "DSR-"); };
    port.OnRLSDChange = [&](QObject*, bool on) { calls.push_back(on ? "RLSD+" : "RLSD-"); };
    // Setting the property goes the same way as Open and Close. The line states are reported
    // twice, once after AfterOpen and once ahead of BeforeClose.
    port.SetConnected(true);
    port.SetConnected(false);
    // A pseudo-terminal has no modem lines: they read as off.
    const std::vector<std::string> expected = {"BeforeOpen",  "AfterOpen", "CTS-", "DSR-",
                                               "RLSD-",       "CTS-",      "DSR-", "RLSD-",
                                               "BeforeClose", "AfterClose"};
    EXPECT_EQ(calls, expected);
}

TEST_F(PortFixture, PortNameChangeReopensAndTheSameNameDoesNothing) {
    int opens = 0;
    port.OnAfterOpen = [&](QObject*) { ++opens; };
    port.Open();
    port.SetPort(pty.path());
    EXPECT_EQ(opens, 1);
    PtyPair other;
    // A new name on an open port closes it and opens the new device, so OnAfterOpen is raised a
    // second time; the byte read from the other pty shows where the output goes now.
    port.SetPort(other.path());
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(port.Connected());
    port.WriteStr("x");
    EXPECT_EQ(other.receive(1), "x");
}

// The device's whole configuration reply arrives in pieces of several sizes and is received
// complete and in order through the event thread, on the main thread.
TEST_F(PortFixture, ReceivesAReplyCompleteAndInOrderInAnyChunking) {
    std::string image(12294, '\0');
    // The fixed seed gives the same bytes in each run, so a failure can be repeated. The values
    // span the whole byte range, including zero and control characters that a terminal in text
    // mode would alter.
    std::mt19937 rng(7);
    for (auto& c : image)
        c = static_cast<char>(rng());
    std::atomic<int> calls{0};
    std::string received;
    bool offMain = false;
    port.OnRxChar = [&](QObject*, int count) {
        offMain |= !platform::isMainThread();
        std::string chunk;
        // The announced count must be there to read in full, without a short read.
        EXPECT_EQ(port.ReadStr(chunk, count), count);
        received += chunk;
        ++calls;
    };
    port.Open();

    // Sends the whole image once, cut into pieces of the sizes nextSize gives, and checks what
    // arrives. The sizes are drawn before the writer starts, so the random generator stays on one
    // thread.
    const auto sendInChunks = [&](const std::function<size_t()>& nextSize) {
        received.clear();
        std::vector<size_t> chunks;
        for (size_t at = 0; at < image.size();) {
            // The last piece is cut to what is left: with 4096 the 12294 bytes go out as three
            // pieces of 4096 and one of 6.
            chunks.push_back(std::min(nextSize(), image.size() - at));
            at += chunks.back();
        }
        // The far side writes on its own thread: the pty holds only a few KiB.
        std::thread farSide([&] {
            size_t at = 0;
            for (size_t n : chunks) {
                pty.send(image.data() + at, n);
                at += n;
            }
        });
        // This thread has to keep running the event loop: the handler runs here and drains the
        // pty, and without it the writer would block on a full buffer.
        EXPECT_TRUE(waitUntil([&] { return received.size() >= image.size(); }));
        // The writer uses chunks and its own lambda's captures by reference, so it must end before
        // this scope does.
        farSide.join();
        // Compared as a plain truth value, so a mismatch does not print two strings of 12 KiB.
        EXPECT_TRUE(received == image);
    };
    sendInChunks([] { return size_t{1}; });
    std::uniform_int_distribution<size_t> sizes(1, 700);
    sendInChunks([&] { return sizes(rng); });
    sendInChunks([] { return size_t{4096}; });
    EXPECT_FALSE(offMain);
    // Only a lower bound, since several pieces may be announced in one event and the number of
    // calls depends on timing.
    EXPECT_GT(calls.load(), 3);
}

TEST_F(PortFixture, BlockingAndAsynchronousReadsAndWrites) {
    port.Open();
    EXPECT_EQ(port.WriteStr("\n\rReadDevice\n\r"), 14);
    EXPECT_EQ(pty.receive(14), "\n\rReadDevice\n\r");
    EXPECT_EQ(port.WriteStr(""), 0);
    port.TransmitChar('\x7F');
    EXPECT_EQ(pty.receive(1), "\x7F");

    std::string s = "unchanged";
    // A count of zero still empties the string, so old text cannot be taken for received data.
    EXPECT_EQ(port.ReadStr(s, 0), 0);
    EXPECT_EQ(s, "");
    // The default time-outs make a read return at once with what has come.
    EXPECT_EQ(port.ReadStr(s, 10), 0);

    // The life of a record: InitAsync sets it up, the asynchronous call uses it, WaitForAsync
    // returns the number of bytes moved, and DoneAsync releases it and sets the pointer back to
    // null.
    PAsync w = nullptr;
    InitAsync(w);
    port.WriteStrAsync("async", w);
    EXPECT_EQ(port.WaitForAsync(w), 5);
    DoneAsync(w);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(pty.receive(5), "async");

    // A read that waits for its bytes: time-outs of all zero wait until the count has come.
    TSerialTimeouts t;
    t.SetReadInterval(0);
    port.SetTimeouts(t);
    char buffer[4] = {};
    PAsync r = nullptr;
    InitAsync(r);
    // Nothing has come yet, so the call returns 0 and the read stays pending. The buffer must stay
    // alive until the read completes, as the bytes are put there later.
    EXPECT_EQ(port.ReadAsync(buffer, 4, r), 0);
    EXPECT_FALSE(port.IsAsyncCompleted(r));
    pty.send("ab");
    // Two of four bytes do not complete the read, because the count alone ends it now.
    EXPECT_FALSE(port.IsAsyncCompleted(r));
    pty.send("cd");
    EXPECT_EQ(port.WaitForAsync(r), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    DoneAsync(r);

    std::u16string wide;
    // One byte per character on the line: é is the single byte E9, so three characters make three
    // bytes, where UTF-8 would need five. The time-outs are still zero, so the read below waits
    // for all three.
    pty.send("\xE9t\xE9");
    EXPECT_EQ(port.ReadUnicodeString(wide, 3), 3);
    EXPECT_EQ(wide, u"été");
    EXPECT_EQ(port.WriteUnicodeString(u"été"), 3);
    EXPECT_EQ(pty.receive(3), "\xE9t\xE9");
}

TEST_F(PortFixture, AsyncCallsWithoutARecordRaiseCodeFour) {
    // Opened first, so that the null record is the only thing wrong with the calls below.
    port.Open();
    char b = 0;
    EXPECT_EQ(expectSerialError([&] { port.WriteAsync(&b, 1, nullptr); }), 4);
    EXPECT_EQ(expectSerialError([&] { port.ReadAsync(&b, 1, nullptr); }), 4);
    EXPECT_EQ(expectSerialError([&] { port.WaitForAsync(nullptr); }), 4);
}

TEST_F(PortFixture, ReceivedBytesStayInTheDriverUntilTheHandlerReadsThem) {
    std::vector<int> counts;
    port.OnRxChar = [&](QObject*, int count) { counts.push_back(count); };
    port.Open();
    pty.send("0123456789");
    ASSERT_TRUE(waitUntil([&] { return !counts.empty() && port.InputCount() == 10; }));
    EXPECT_EQ(counts.back(), 10);
    // Unread bytes do not raise the event again; new ones do.
    const size_t before = counts.size();
    pty.send("x");
    ASSERT_TRUE(waitUntil([&] { return counts.size() > before; }));
    // The count covers the whole input queue and not just the new bytes: ten left unread plus one
    // gives 11.
    EXPECT_EQ(counts.back(), 11);
}

TEST_F(PortFixture, ReceiveSettingsActOnTheReceivedBytes) {
    port.SetDiscardNull(true);
    port.SetEventChar('\r');
    // Works on a copy and sets it as a whole, so both values are applied together.
    TSerialParity parity = *port.Parity();
    parity.SetReplace(true);
    parity.SetReplaceChar('?');
    port.SetParity(parity);
    std::atomic<int> flags{0};
    port.OnRxFlag = [&](QObject*) { ++flags; };
    std::string received;
    port.OnRxChar = [&](QObject*, int count) {
        std::string chunk;
        port.ReadStr(chunk, count);
        received += chunk;
    };
    port.Open();
    // Read from the device, which shows that the stored settings were passed down by Open.
    // Replacing errors can only be checked this way, since a pseudo-terminal has no line errors.
    const platform::serial::ReceiveOptions options = port.Device().receiveOptions();
    EXPECT_TRUE(options.discardNull);
    EXPECT_EQ(options.eventChar, '\r');
    EXPECT_TRUE(options.replaceErrors);
    EXPECT_EQ(options.errorChar, '?');
    // The explicit length is needed because the text holds a zero byte, at which a plain literal
    // would end. The zero is dropped, leaving three characters, and the CR raises the flag once.
    pty.send(std::string("a\0b\r", 4));
    ASSERT_TRUE(waitUntil([&] { return flags == 1 && received == "ab\r"; }));
    // Length 5 also takes in the literal's closing zero, so zeros stand before and after the text.
    // All three are dropped and only c and CR are added.
    pty.send(std::string("\0\0c\r", 5));
    ASSERT_TRUE(waitUntil([&] { return flags == 2 && received == "ab\rc\r"; }));

    // Changed while open, at once: zero bytes come through again, CR is no event character.
    port.SetDiscardNull(false);
    port.SetEventChar('z');
    EXPECT_FALSE(port.Device().receiveOptions().discardNull);
    pty.send(std::string("d\0\r", 3));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 8; }));
    EXPECT_EQ(received, std::string("ab\rc\rd\0\r", 8));
    // The CR just received no longer counts, as the event character is z now.
    EXPECT_EQ(flags, 2);
}

TEST_F(PortFixture, WithoutEventsThereIsNoThreadButWaitForEventWorks) {
    port.SetEvents({});
    int rxChars = 0;
    port.OnRxChar = [&](QObject*, int) { ++rxChars; };
    port.Open();
    pty.send("z");
    // The set works both ways: it names the events to wait for and comes back holding those that
    // happened. The byte was sent before the wait began and is still reported.
    TSerialEvents events{evRxChar};
    port.WaitForEvent(events, 0, 2000);
    EXPECT_EQ(events, TSerialEvents{evRxChar});
    TSerialEvents none{evRing};
    port.WaitForEvent(none, 0, 10);
    EXPECT_TRUE(none.Empty()); // a time-out leaves the set empty
    // Gives a delivery that might have been queued its chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(rxChars, 0);
    port.Close();

    port.SetEvents(AllSerialEvents);
    port.Open();
    TSerialEvents any{evRxChar};
    // With events enabled the port's own thread does the waiting, so a second wait from outside is
    // refused.
    EXPECT_EQ(expectSerialError([&] { port.WaitForEvent(any, 0, 10); }), 20);
}

TEST_F(PortFixture, LinksTakeTheBufferInsteadOfOnRxChar) {
    // quiet sets only OnRx and so never takes the bytes; link1 and link2 set OnRxBuf, which is
    // what switches OnRxChar off.
    TSerialLink link1, link2, quiet;
    std::string viaLink1, viaLink2, viaPort;
    int rxChars = 0;
    bool rxOn = false, rxWasOn = false;
    link1.OnRxBuf = [&](QObject*, const void* b, int n) {
        viaLink1.append(static_cast<const char*>(b), static_cast<size_t>(n));
    };
    link2.OnRxBuf = [&](QObject*, const void* b, int n) {
        viaLink2.append(static_cast<const char*>(b), static_cast<size_t>(n));
    };
    quiet.OnRx = [&](QObject*, bool on) {
        rxOn = on;
        rxWasOn |= on;
    };
    port.OnRxBuf = [&](QObject*, const void* b, int n) {
        viaPort.append(static_cast<const char*>(b), static_cast<size_t>(n));
    };
    port.OnRxChar = [&](QObject*, int) { ++rxChars; };

    port.RegisterLink(&quiet);
    EXPECT_TRUE(port.TriggersOnRxChar());
    port.RegisterLink(&link1);
    port.RegisterLink(&link2);
    EXPECT_FALSE(port.TriggersOnRxChar());
    // OnRxChar cannot be forced back on while a link takes the buffer, and the same link cannot be
    // registered twice.
    EXPECT_EQ(expectSerialError([&] { port.SetTriggersOnRxChar(true); }), 22);
    EXPECT_EQ(expectSerialError([&] { port.RegisterLink(&link1); }), 18);

    port.Open();
    pty.send("0123456789");
    // The port does the reading itself and hands the same ten bytes to both links and to its own
    // OnRxBuf.
    ASSERT_TRUE(waitUntil([&] { return viaLink2.size() == 10; }));
    EXPECT_EQ(viaLink1, "0123456789");
    EXPECT_EQ(viaPort, "0123456789");
    EXPECT_EQ(rxChars, 0);
    EXPECT_TRUE(rxWasOn);
    EXPECT_FALSE(rxOn); // the read emptied the input queue

    port.UnRegisterLink(&quiet);
    // The result is true while link2 is still registered and false once the last link is gone. A
    // link that is no longer registered raises the same number as a double registration.
    EXPECT_TRUE(port.UnRegisterLink(&link1));
    EXPECT_FALSE(port.UnRegisterLink(&link2));
    EXPECT_EQ(expectSerialError([&] { port.UnRegisterLink(&link2); }), 18);
    EXPECT_TRUE(port.TriggersOnRxChar());
}

TEST_F(PortFixture, HandlerExceptionGoesToTheApplicationAndTheThreadLives) {
    AppExceptions seen;
    std::string received;
    port.OnRxChar = [&](QObject*, int count) {
        std::string chunk;
        port.ReadStr(chunk, count);
        // Stored before the throw, so the final text has to hold both the byte that caused the
        // error and those sent after it.
        received += chunk;
        if (chunk.find('!') != std::string::npos)
            throw std::runtime_error("handler failed");
    };
    port.Open();
    pty.send("!");
    ASSERT_TRUE(waitUntil([&] { return !seen.messages.empty(); }));
    EXPECT_EQ(seen.messages.front(), "handler failed");
    pty.send("after");
    EXPECT_TRUE(waitUntil([&] { return received == "!after"; }));
}

TEST_F(PortFixture, OnExceptionReceivesTheErrorAndTheOperationEnds) {
    std::vector<std::pair<TSerialExceptions, std::string>> reported;
    port.OnException = [&](QObject*, TSerialExceptions e, const std::string& msg, int64_t,
                           const std::string&) {
        reported.push_back({e, msg});
    };
    char b = 'x';
    // With OnException set nothing is thrown: the handler gets the error and the call returns 0.
    // The read also leaves its string empty.
    EXPECT_EQ(port.Write(&b, 1), 0);
    std::string s;
    EXPECT_EQ(port.ReadStr(s, 4), 0);
    EXPECT_EQ(s, "");
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].first, CEPortNotOpen);
    EXPECT_EQ(reported[0].second, "Port Not Open");

    reported.clear();
    port.SetPort("/dev/kx-no-such-port");
    port.Open();
    EXPECT_FALSE(port.Connected());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, CE_OpenFailed);
}

TEST_F(PortFixture, AVanishedDeviceGivesOneErrorEventAndClosesThePort) {
    std::vector<TSerialErrors> errors;
    int afterClose = 0;
    port.OnError = [&](QObject*, TSerialErrors e) { errors.push_back(e); };
    port.OnAfterClose = [&](QObject*) { ++afterClose; };
    port.Open();
    pty.closeMaster();
    // AfterClose arrives without any call to Close, so the port shuts itself after the error
    // event.
    ASSERT_TRUE(waitUntil([&] { return afterClose == 1; }));
    EXPECT_FALSE(port.Connected());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].Contains(ceIO));
    // Keeps the loop running for a while with a condition that never holds, so that a repeated
    // error would be noticed.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(PortFixture, AReadOnAVanishedDeviceRaisesReadFailed) {
    // Without the event thread nothing closes the port in the background, so the read itself is
    // the first to meet the lost device and raises number 3.
    port.SetEvents({});
    port.Open();
    pty.closeMaster();
    std::string s;
    EXPECT_EQ(expectSerialError([&] { port.ReadStr(s, 4); }), 3);
}

TEST_F(PortFixture, ClosingFromInsideAHandlerDoesNotHang) {
    // Close runs here while the delivery that called the handler is still unfinished; a Close that
    // waited for that delivery to end would never return.
    port.OnRxChar = [&](QObject*, int) { port.Close(); };
    port.Open();
    pty.send("q");
    EXPECT_TRUE(waitUntil([&] { return !port.Connected(); }));
    // Removed before the port opens again, or the next received byte would close it once more.
    port.OnRxChar = nullptr;
    port.Open(); // and it opens again
    EXPECT_TRUE(port.Connected());
}

// Each synchronisation method delivers on its thread.
TEST(SerialPortSync, EachMethodDeliversOnItsThread) {
    const struct {
        TSyncMethod method;
        bool onMain;
    } cases[] = {{smThreadSync, true}, {smWindowSync, true}, {smNone, false}};
    for (const auto& c : cases) {
        // A new pty and port for each case, because the method cannot be changed on an open port.
        PtyPair pty;
        TSerialPort port;
        port.SetPort(pty.path());
        port.SetSyncMethod(c.method);
        // With smNone the handler runs off the main thread while this one polls, so both values
        // are atomic.
        std::atomic<int> hits{0};
        std::atomic<bool> onMain{false};
        port.OnRxChar = [&](QObject*, int count) {
            // Set before hits goes up, so once the wait has seen a hit the flag is valid.
            onMain = platform::isMainThread();
            std::string s;
            port.ReadStr(s, count);
            ++hits;
        };
        port.Open();
        pty.send("s");
        EXPECT_TRUE(waitUntil([&] { return hits > 0; })) << c.method;
        EXPECT_EQ(onMain.load(), c.onMain) << c.method;
        // hits and onMain are declared after the port and destroyed before it, so the port is
        // closed while its handler can still use them.
        port.Close();
    }
}

TEST_F(PortFixture, TxEmptyFollowsAWrite) {
    std::atomic<int> txEmpty{0};
    bool txOn = false, txOff = false;
    TSerialLink link;
    // The conditional picks the variable to set, so the two flags show that both states, on and
    // off, were reported at least once.
    link.OnTx = [&](QObject*, bool on) { (on ? txOn : txOff) = true; };
    std::string txBuf;
    link.OnTxBuf = [&](QObject*, const void* b, int n) {
        txBuf.append(static_cast<const char*>(b), static_cast<size_t>(n));
    };
    port.RegisterLink(&link);
    port.OnTxEmpty = [&](QObject*) { ++txEmpty; };
    port.Open();
    port.WriteStr("out");
    EXPECT_EQ(pty.receive(3), "out");
    EXPECT_TRUE(waitUntil([&] { return txEmpty > 0; }));
    EXPECT_TRUE(txOn);
    EXPECT_TRUE(txOff);
    // The link gets a copy of the bytes written, next to the on and off reports.
    EXPECT_EQ(txBuf, "out");
    // The link ends with this test while the fixture's port lives on, so it is taken off first.
    port.UnRegisterLink(&link);
}

} // namespace

} // namespace serial_port_test
