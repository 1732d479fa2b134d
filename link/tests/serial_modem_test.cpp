// Modem lines, break and line errors, which pseudo-terminals lack, through the backend's seam.
#include "link/serial_port.h"
#include "platform/serial/modem_lines.h"
#include "serial_pty.h"

#include <gtest/gtest.h>
#include <mutex>
#include <sys/ioctl.h>

namespace serial_modem_test {

using namespace devlink;

namespace {

// Stands in for the system's modem line calls while it lives: the constructor installs it and
// keeps what was there, the destructor puts that back. The mutex is needed because the port's
// event thread may call in while a test changes the values.
class FakeLines : public platform::serial::ModemLines {
public:
    FakeLines() { previous_ = platform::serial::setModemLines(this); }
    ~FakeLines() override { platform::serial::setModemLines(previous_); }

    int getStatus(int, uint32_t& bits) override {
        std::lock_guard lock(m);
        // Filled in even when statusError is set; the caller has to go by the return value.
        bits = status;
        return statusError;
    }
    int setLines(int, uint32_t bits, bool on) override {
        std::lock_guard lock(m);
        // A failing call leaves the lines as they were, whereas setBreak stores its value and then
        // returns the error.
        if (escapeError)
            return escapeError;
        status = on ? status | bits : status & ~bits;
        return 0;
    }
    int setBreak(int, bool on) override {
        std::lock_guard lock(m);
        breakOn = on;
        return escapeError;
    }
    int getCounters(int, Counters& c) override {
        std::lock_guard lock(m);
        c = counters;
        return 0;
    }
    // Changes the line states and the driver's counters as an interrupt would.
    template <typename F> void change(F&& f) {
        // Held for the whole of f, so a line state and its counter change as one step for readers.
        // f must touch the fields directly: calling an override here would lock the same mutex
        // twice.
        std::lock_guard lock(m);
        f(*this);
    }

    std::mutex m;
    uint32_t status = TIOCM_CTS | TIOCM_CAR;
    Counters counters;
    int statusError = 0;
    int escapeError = 0;
    bool breakOn = false;

private:
    platform::serial::ModemLines* previous_;
};

struct ModemFixture : ::testing::Test {
    // First member, so the fake is in place before the port exists and is removed only after the
    // port is gone.
    FakeLines lines;
    PtyPair pty;
    std::vector<std::string> calls; // declared first: outlives the port's handlers
    TSerialErrors errors;
    TSerialPort port;
    void SetUp() override { port.SetPort(pty.path()); }
};

TEST_F(ModemFixture, OpeningReportsTheLineStatesAndSignalsReadThem) {
    port.OnCTSChange = [&](QObject*, bool on) { calls.push_back(on ? "CTS+" : "CTS-"); };
    port.OnDSRChange = [&](QObject*, bool on) { calls.push_back(on ? "DSR+" : "DSR-"); };
    port.OnRLSDChange = [&](QObject*, bool on) { calls.push_back(on ? "RLSD+" : "RLSD-"); };
    port.Open();
    // The fake starts with CTS and CAR set and DSR clear, and each of the three lines is reported,
    // also the one that is off.
    EXPECT_EQ(calls, (std::vector<std::string>{"CTS+", "DSR-", "RLSD+"}));
    EXPECT_EQ(port.Signals(), (TSerialSignals{csCTS, csRLSD}));
    lines.change([](FakeLines& l) { l.status = TIOCM_DSR | TIOCM_RNG; });
    EXPECT_EQ(port.Signals(), (TSerialSignals{csDSR, csRing}));
}

TEST_F(ModemFixture, LineChangesAndErrorsArriveAsEvents) {
    port.OnCTSChange = [&](QObject*, bool on) { calls.push_back(on ? "CTS+" : "CTS-"); };
    port.OnRing = [&](QObject*) { calls.push_back("Ring"); };
    port.OnBreak = [&](QObject*) { calls.push_back("Break"); };
    port.OnError = [&](QObject*, TSerialErrors e) {
        calls.push_back("Error");
        errors = e;
    };
    port.Open();
    // Drops the line states that Open reports, here CTS+, so that the wait below sees only the new
    // change.
    calls.clear();

    lines.change([](FakeLines& l) {
        l.status &= ~TIOCM_CTS;
        ++l.counters.cts;
    });
    ASSERT_TRUE(waitUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, (std::vector<std::string>{"CTS-"}));

    calls.clear();
    lines.change([](FakeLines& l) {
        ++l.counters.rng;
        ++l.counters.brk;
        ++l.counters.frame;
        ++l.counters.parity;
    });
    ASSERT_TRUE(waitUntil([&] { return calls.size() >= 3; }));
    // One batch, in the fixed order: error, break, ring.
    EXPECT_EQ(calls, (std::vector<std::string>{"Error", "Break", "Ring"}));
    // A parity error counts only while parity is checked.
    EXPECT_EQ(errors, (TSerialErrors{ceFrame, ceBreak}));

    port.Parity()->SetCheck(true);
    calls.clear();
    lines.change([](FakeLines& l) { ++l.counters.parity; });
    ASSERT_TRUE(waitUntil([&] { return !calls.empty(); }));
    // The set describes this batch alone: the frame and break errors of the batch before do not
    // come back.
    EXPECT_EQ(errors, (TSerialErrors{ceRxParity}));
}

TEST_F(ModemFixture, ControlLinesAndTheirFailures) {
    // Without events no thread reads the lines in the background, so the failures set below can
    // only meet the calls made here.
    port.SetEvents({});
    port.Open();
    port.SetBreak(true);
    EXPECT_TRUE(lines.breakOn);
    port.SetDTR(true);
    port.SetRTS(false);
    EXPECT_TRUE(lines.status & TIOCM_DTR);
    EXPECT_FALSE(lines.status & TIOCM_RTS);
    // DTR control "enable" raises the line when the settings are applied.
    lines.change([](FakeLines& l) { l.status = 0; });
    port.FlowControl()->SetControlDTR(dtrEnable);
    EXPECT_TRUE(lines.status & TIOCM_DTR);

    lines.change([](FakeLines& l) { l.escapeError = EIO; });
    const auto code = [](auto&& f) {
        try {
            f();
        } catch (const ESerialPort& e) {
            return e.Code;
        }
        // Zero means that nothing was thrown, which matches none of the numbers expected below.
        return 0;
    };
    EXPECT_EQ(code([&] { port.SetBreak(false); }), 12);
    EXPECT_EQ(code([&] { port.SetRTS(true); }), 12);
    lines.change([](FakeLines& l) { l.statusError = EIO; });
    EXPECT_EQ(code([&] { port.Signals(); }), 11);
    // Closing still completes: the line states are not read on the way out.
    lines.change([](FakeLines& l) { l.escapeError = 0; });
    // statusError is still EIO here; only the escape failure was lifted.
    port.Close();
    EXPECT_FALSE(port.Connected());
}

TEST_F(ModemFixture, HardwareFlowHoldsOutputWhileCTSIsOff) {
    port.SetEvents({});
    port.FlowControl()->SetFlowControl(fcHardware);
    port.Open();
    EXPECT_EQ(port.StateFlags(), 0);
    // CTS was on until now, so the flags read 0; the next query sees the cleared lines at once,
    // with no event needed.
    lines.change([](FakeLines& l) { l.status = 0; });
    EXPECT_EQ(port.StateFlags(), 0x01);
}

} // namespace

} // namespace serial_modem_test
