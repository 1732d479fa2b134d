// The signal LED: a plain lamp the program switches, a lamp the port drives through its link
// (connection on a pseudo-terminal, rings timed on the test clock, transmit activity), its
// pictures, and the port going away.
#include "serialui/serial_led.h"

#include "link/serial_errors.h"
#include "platform/clock.h"
#include "serialui_support.h"

#include <gtest/gtest.h>

namespace serial_led_test {

using namespace serialui;
using namespace serialui_testing;
using namespace devlink;

// Fixes the defaults of a new lamp and shows that OnChange reports each SetState call, not just a
// change of state: on, on, off gives three reports.
TEST(SerialLed, AnUnboundLampIsSwitchedByTheProgram) {
    TSerialLed led;
    EXPECT_EQ(led.Width(), 25);
    EXPECT_EQ(led.Height(), 25);
    EXPECT_EQ(led.State(), lsOff);
    EXPECT_EQ(led.Kind(), lkRedLight);
    EXPECT_EQ(led.LedSignal(), lsConn);
    EXPECT_EQ(led.RingDuration(), 1000);
    std::vector<TLedState> changes;
    led.OnChange = [&](QObject* sender, TLedState s) {
        EXPECT_EQ(sender, &led);
        changes.push_back(s);
    };
    led.SetState(lsOn);
    led.SetState(lsOn); // told again, although nothing changed
    led.SetState(lsOff);
    EXPECT_EQ(changes, (std::vector<TLedState>{lsOn, lsOn, lsOff}));

    // The pictures come with the first paint.
    led.grab();
    EXPECT_EQ(led.GlyphOff().Width(), 15);
    EXPECT_EQ(led.GlyphOn().Height(), 15);
}

// While a port is bound, the lamp's state belongs to the port. SetState throws before changing
// anything, so the lamp is still off afterwards.
TEST(SerialLed, ABoundLampRefusesTheProgramsState) {
    TSerialPort port;
    TSerialLed led;
    led.SetSerialPort(&port);
    try {
        led.SetState(lsOn);
        // Reached only when SetState returns normally, which would otherwise let the test pass
        // without checking the error.
        FAIL() << "no error";
    } catch (const ESerialPort& e) {
        EXPECT_EQ(e.Code, 19);
        EXPECT_STREQ(e.what(), "Cannot change led state if SerialPort is selected");
    }
    EXPECT_EQ(led.State(), lsOff);
}

// Binding to a port that is already open must light the lamp without waiting for the next
// connection event. Unbinding turns it off although the port stays open, and takes the lamp's link
// off the port.
TEST(SerialLed, TheConnectionLampFollowsThePort) {
    PtyPair pty;
    TSerialPort port;
    port.SetPort(pty.path());
    port.Open();
    TSerialLed led;
    led.SetSerialPort(&port);
    EXPECT_EQ(led.State(), lsOn); // at once
    port.Close();
    EXPECT_EQ(led.State(), lsOff);
    port.Open();
    EXPECT_EQ(led.State(), lsOn);
    led.SetSerialPort(nullptr);
    EXPECT_EQ(led.State(), lsOff);
    EXPECT_FALSE(port.HasLink());
}

// No port is needed, because the test calls the link's ring handler itself and moves the clock by
// hand. With a duration of 300 and rings at 0 and 200, the lamp is still lit at 299 and goes out
// at 300; a restarted timer would have kept it lit until 500.
TEST(SerialLed, ARingLightsTheLampForItsDurationFromTheFirstRing) {
    platform::ManualClock clock;
    TSerialLed led;
    led.SetLedSignal(lsRing);
    led.SetRingDuration(300);
    ASSERT_TRUE(led.Link().OnRing);
    // Choosing the ring signal also empties the connection slot that a new lamp starts with.
    EXPECT_FALSE(led.Link().OnConn);
    led.Link().OnRing(nullptr);
    EXPECT_EQ(led.State(), lsOn);
    clock.advance(200);
    led.Link().OnRing(nullptr); // within the burst: the timer is not restarted
    clock.advance(99);
    EXPECT_EQ(led.State(), lsOn);
    clock.advance(1);
    EXPECT_EQ(led.State(), lsOff);
    // The timer must stop after firing once, so that it is idle when the next burst begins.
    EXPECT_FALSE(led.RingTimer().Enabled());
    // The next ring starts a new period.
    led.Link().OnRing(nullptr);
    clock.advance(299);
    EXPECT_EQ(led.State(), lsOn);
    clock.advance(1);
    EXPECT_EQ(led.State(), lsOff);
}

// The lamp listens to one signal at a time, so choosing another must clear the old slot as well as
// fill the new one.
TEST(SerialLed, EachSignalFillsOneSlotOfTheLink) {
    TSerialLed led;
    // Lists the names of all filled slots in one string, so a slot left over from the previous
    // signal makes the comparison fail.
    const auto filled = [&] {
        const TSerialLink& l = led.Link();
        std::string s;
        s += l.OnConn ? "conn " : "";
        s += l.OnCTSChange ? "cts " : "";
        s += l.OnDSRChange ? "dsr " : "";
        s += l.OnRLSDChange ? "rlsd " : "";
        s += l.OnRing ? "ring " : "";
        s += l.OnRx ? "rx " : "";
        s += l.OnTx ? "tx " : "";
        s += l.OnRxBuf ? "rxbuf " : "";
        return s;
    };
    EXPECT_EQ(filled(), "conn ");
    // lsConn comes last so that it is chosen after another signal, not just found as the default.
    const std::pair<TSerialLedSignal, const char*> cases[] = {
        {lsCTS, "cts "}, {lsDSR, "dsr "}, {lsRLSD, "rlsd "}, {lsRing, "ring "},
        {lsRx, "rx "},   {lsTx, "tx "},   {lsConn, "conn "}};
    for (const auto& [signal, want] : cases) {
        led.SetLedSignal(signal);
        EXPECT_EQ(filled(), want);
    }
    // The slot drives the lamp.
    led.SetLedSignal(lsCTS);
    led.Link().OnCTSChange(nullptr, true);
    EXPECT_EQ(led.State(), lsOn);
    led.Link().OnCTSChange(nullptr, false);
    EXPECT_EQ(led.State(), lsOff);
}

// Sends real bytes through a pseudo-terminal and expects the lamp to go on for the write and off
// again afterwards.
TEST(SerialLed, TheTransmitLampLightsWhileAWriteIsUnderWay) {
    PtyPair pty;
    TSerialPort port;
    port.SetPort(pty.path());
    port.Open();
    TSerialLed led;
    led.SetLedSignal(lsTx);
    led.SetSerialPort(&port);
    std::vector<TLedState> changes;
    // Set after binding, so that changes caused by the binding itself are not recorded.
    led.OnChange = [&](QObject*, TLedState s) { changes.push_back(s); };
    port.WriteStr("hello");
    EXPECT_EQ(pty.receive(5), "hello");
    // The lamp may go off later than the bytes arrive, so the test waits for it. The assertion
    // also guards front() and back(), which need a vector that is not empty.
    ASSERT_TRUE(waitUntil([&] { return changes.size() >= 2; }));
    EXPECT_EQ(changes.front(), lsOn);
    // Just the first and last states are checked, since the write may be reported in more than two
    // steps.
    EXPECT_EQ(changes.back(), lsOff);
}

// SetGlyphOn takes effect only for lkCustom, and then also marks the caller's bitmap as
// transparent. That flag is how the test tells an ignored picture from an accepted one.
TEST(SerialLed, OnlyACustomLampTakesPicturesOfItsOwn) {
    TSerialLed led;
    classlib::TBitmap mine(15, 15, classlib::TPixelFormat::pf24bit);
    mine.Canvas().Brush().SetColor(classlib::clBlue);
    mine.Canvas().FillRect(classlib::TRect(0, 0, 15, 15));
    led.SetGlyphOn(mine);
    EXPECT_FALSE(mine.Transparent()); // ignored entirely
    EXPECT_TRUE(led.GlyphOn().Empty());

    led.SetKind(lkCustom);
    led.SetGlyphOn(mine);
    EXPECT_TRUE(mine.Transparent());
    EXPECT_EQ(led.GlyphOn().Pixel(7, 7), classlib::clBlue);
    EXPECT_TRUE(led.GlyphOff().Empty());
    led.grab(); // a custom lamp without both pictures paints what it has, loads nothing
    EXPECT_TRUE(led.GlyphOff().Empty());

    // Going back to a built-in kind replaces the custom picture, here without another paint; the
    // centre pixel shows that the blue one is gone.
    led.SetKind(lkBulb);
    EXPECT_EQ(led.GlyphOn().Width(), 15);
    EXPECT_NE(led.GlyphOn().Pixel(7, 7), classlib::clBlue);
}

// The port is destroyed while the lamp still exists. The lamp must drop its pointer, go off and
// report that, or it would be left pointing at a freed port.
TEST(SerialLed, AFreedPortTurnsTheLampOff) {
    PtyPair pty;
    auto port = std::make_unique<TSerialPort>();
    port->SetPort(pty.path());
    port->Open();
    TSerialLed led;
    led.SetSerialPort(port.get());
    ASSERT_EQ(led.State(), lsOn);
    std::vector<TLedState> changes;
    // Attached after the lamp has gone on, so the first recorded change comes from the port going
    // away.
    led.OnChange = [&](QObject*, TLedState s) { changes.push_back(s); };
    port.reset();
    EXPECT_EQ(led.SerialPort(), nullptr);
    EXPECT_EQ(led.State(), lsOff);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), lsOff);
    // This would throw if the lamp still counted as bound.
    led.SetState(lsOn); // unbound again: the program switches it
    EXPECT_EQ(led.State(), lsOn);
}

} // namespace serial_led_test
