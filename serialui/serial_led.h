#pragma once
// A lamp showing one signal of a serial port (the connection, CTS, DSR, carrier detect, ring, or
// receive and transmit activity), driven by the port through a link. Unbound, it is a plain
// two-state lamp the program switches.
#include "classlib/controls/custom_control.h"
#include "classlib/controls/timer.h"
#include "classlib/graphics/bitmap.h"
#include "link/serial_port.h"

#include <array>
#include <functional>
#include <memory>

namespace serialui {

enum TLedKind {
    lkRedLight,
    lkGreenLight,
    lkBlueLight,
    lkYellowLight,
    lkPurpleLight,
    lkBulb,
    lkCustom
};
enum TLedState { lsOff, lsOn };
enum TSerialLedSignal { lsConn, lsCTS, lsDSR, lsRLSD, lsRing, lsRx, lsTx };

// The off picture, then the on picture.
using TSerialLedGlyphs = std::array<classlib::TBitmap, 2>;
using TLedStateEvent = std::function<void(QObject* Sender, TLedState AState)>;

class TSerialLed : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TSerialLed(classlib::TComponent* Owner = nullptr, QWidget* parent = nullptr);
    ~TSerialLed() override;

    devlink::TCustomSerialPort* SerialPort() const { return port_; }
    void SetSerialPort(devlink::TCustomSerialPort* Value);
    TSerialLedSignal LedSignal() const { return signal_; }
    void SetLedSignal(TSerialLedSignal Value);
    TLedKind Kind() const { return kind_; }
    void SetKind(TLedKind Value);
    TLedState State() const { return state_; }
    // Raises ESerialPort 19 while a port is bound: the port drives the lamp then.
    void SetState(TLedState Value);
    // The pictures of the on and off states. Only a custom LED takes pictures of its own; the
    // given bitmap is made transparent (its bottom-left colour) on the way.
    const classlib::TBitmap& GlyphOn() const { return glyphs_[lsOn]; }
    void SetGlyphOn(classlib::TBitmap& Value);
    const classlib::TBitmap& GlyphOff() const { return glyphs_[lsOff]; }
    void SetGlyphOff(classlib::TBitmap& Value);
    int RingDuration() const { return ringTimer_->Interval(); }
    void SetRingDuration(int Value) { ringTimer_->SetInterval(Value); }

    devlink::TSerialLink& Link() { return *link_; }
    // The ring timer (tests).
    const classlib::TTimer& RingTimer() const { return *ringTimer_; }

    TLedStateEvent OnChange;

protected:
    virtual void DoChange(TLedState AState);
    void Paint() override;
    void EnabledChanged() override;

private:
    void setLedState(TLedState value);
    void signalChanged(bool OnOff);
    void ring();
    void ringTimerTick();
    void loadGlyphs();
    void setGlyph(TLedState which, classlib::TBitmap& value);
    bool portSignal() const;
    void unbind();

    std::unique_ptr<devlink::TSerialLink> link_;
    TSerialLedGlyphs glyphs_;
    std::unique_ptr<classlib::TTimer> ringTimer_;
    devlink::TCustomSerialPort* port_ = nullptr;
    TSerialLedSignal signal_ = lsConn;
    TLedKind kind_ = lkRedLight;
    TLedState state_ = lsOff;
};

} // namespace serialui
