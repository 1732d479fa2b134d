/*
 * Turns events of a serial port into a two-state lamp. The link's callbacks lead to signalChanged,
 * or to ring for the ring signal, and both go through setLedState, which stores the state, reports
 * it and asks for a repaint. One callback of the link is attached at a time, chosen by signal_. A
 * non-null port_ means the lamp is registered with that port and holds a notice for its
 * destruction, so binding and unbinding must keep these three in step.
 */
#include "serialui/serial_led.h"

#include "classlib/graphics/bitmap_resource.h"
#include "classlib/metadata/control_metadata.h"
#include "link/serial_errors.h"
#include "serialui/list_controls.h"

#include <algorithm>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one. The static local
// makes the registration run once, however many lamps are created.
static void initLedPictures() {
    static const bool done = [] {
        Q_INIT_RESOURCE(serialui);
        return true;
    }();
    (void)done;
}

namespace serialui {

using namespace classlib;

namespace {

// The row is the TLedKind value and the column the TLedState value, so [lkBulb][lsOn] gives
// "LEDBULBON". lkCustom has no row; loadGlyphs returns before indexing with it.
const char* const kGlyphNames[][2] = {
    {"LEDREDOFF", "LEDREDON"},       {"LEDGREENOFF", "LEDGREENON"},   {"LEDBLUEOFF", "LEDBLUEON"},
    {"LEDYELLOWOFF", "LEDYELLOWON"}, {"LEDPURPLEOFF", "LEDPURPLEON"}, {"LEDBULBOFF", "LEDBULBON"},
};

} // namespace

TSerialLed::TSerialLed(TComponent* Owner, QWidget* parent)
    : TCustomControl(Owner, parent), link_(std::make_unique<devlink::TSerialLink>()),
      ringTimer_(std::make_unique<TTimer>()) {
    initLedPictures();
    setClassName(this, "TSerialLed");
    SetBounds(Left(), Top(), 25, 25);
    // Matches the initial signal_ of lsConn. SetLedSignal(lsConn) would return early on a new lamp
    // and attach nothing.
    link_->OnConn = [this](QObject*, bool OnOff) { signalChanged(OnOff); };
    for (TBitmap& glyph : glyphs_) {
        glyph.SetTransparent(true);
        glyph.SetTransparentMode(TTransparentMode::tmAuto);
    }
    ringTimer_->SetEnabled(false);
    ringTimer_->OnTimer = [this](QObject*) { ringTimerTick(); };
}

TSerialLed::~TSerialLed() {
    // The timer goes first, so no tick can reach a lamp that is being taken apart.
    ringTimer_.reset();
    // Unbound without a state change: no handler of the program runs from a destructor.
    unbind();
}

void TSerialLed::unbind() {
    // port_ is cleared before the port is called, so anything that looks at the lamp during the
    // calls finds it unbound.
    devlink::TCustomSerialPort* old = std::exchange(port_, nullptr);
    if (!old)
        return;
    old->RemoveFreeNotification(this);
    try {
        old->UnRegisterLink(link_.get());
    } catch (...) {
        // Registered exactly while bound: a refusal has nothing to undo.
    }
}

// Leaves the old port completely before binding the new one: its destruction notice and its link
// registration are both withdrawn. Setting the port already bound does nothing.
void TSerialLed::SetSerialPort(devlink::TCustomSerialPort* Value) {
    if (Value == port_)
        return;
    if (port_) {
        devlink::TCustomSerialPort* old = std::exchange(port_, nullptr);
        old->RemoveFreeNotification(this);
        old->UnRegisterLink(link_.get());
    }
    if (Value) {
        port_ = Value;
        // Runs inside the port's destructor: nothing may leave it.
        Value->FreeNotification(this, [this, Value] {
            atEventBoundary([this, Value] {
                // Acts only for the port still bound.
                if (port_ != Value)
                    return;
                // The port is going: it still holds the link, which goes with it.
                port_ = nullptr;
                Value->UnRegisterLink(link_.get());
                setLedState(lsOff);
            });
        });
        Value->RegisterLink(link_.get());
        // A connection may have been made before the binding, so its present level is read here
        // instead of waiting for the next event. This is skipped while designing or loading.
        if (Value->Connected() && !IsDesigning() && !IsLoading())
            setLedState(portSignal() ? lsOn : lsOff);
    } else {
        setLedState(lsOff);
    }
}

// Needs a bound port, since port_ is used without a test. Ring, receive and transmit have no level
// that is read here, so they give false and the lamp starts off.
bool TSerialLed::portSignal() const {
    switch (signal_) {
    case lsConn:
        return port_->Connected();
    case lsCTS:
        return port_->Signals().Contains(devlink::csCTS);
    case lsDSR:
        return port_->Signals().Contains(devlink::csDSR);
    case lsRLSD:
        return port_->Signals().Contains(devlink::csRLSD);
    default:
        return false;
    }
}

void TSerialLed::SetLedSignal(TSerialLedSignal Value) {
    if (Value == signal_)
        return;
    signal_ = Value;
    devlink::TSerialLink& l = *link_;
    // Detaching everything first keeps the previous signal from driving the lamp too: going from
    // lsCTS to lsRx empties OnCTSChange before OnRx is set. OnRing is cleared separately because
    // its handler takes no on/off argument.
    l.OnConn = l.OnCTSChange = l.OnDSRChange = l.OnRLSDChange = l.OnTx = l.OnRx = nullptr;
    l.OnRing = nullptr;
    const auto handler = [this](QObject*, bool OnOff) { signalChanged(OnOff); };
    switch (Value) {
    case lsConn:
        l.OnConn = handler;
        break;
    case lsCTS:
        l.OnCTSChange = handler;
        break;
    case lsDSR:
        l.OnDSRChange = handler;
        break;
    case lsRLSD:
        l.OnRLSDChange = handler;
        break;
    case lsRing:
        l.OnRing = [this](QObject*) { ring(); };
        break;
    case lsRx:
        l.OnRx = handler;
        break;
    case lsTx:
        l.OnTx = handler;
        break;
    }
}

void TSerialLed::SetKind(TLedKind Value) {
    if (Value == kind_)
        return;
    kind_ = Value;
    // Switching to lkCustom loads nothing, so the pictures of the former kind stay until the
    // program sets its own.
    loadGlyphs();
    Invalidate();
}

void TSerialLed::loadGlyphs() {
    if (kind_ == lkCustom)
        return;
    const auto& names = kGlyphNames[kind_];
    for (int s = lsOff; s <= lsOn; ++s) {
        LoadBitmapResource(glyphs_[static_cast<size_t>(s)], names[s]);
        glyphs_[static_cast<size_t>(s)].SetTransparent(true);
        glyphs_[static_cast<size_t>(s)].SetTransparentMode(TTransparentMode::tmAuto);
    }
}

void TSerialLed::SetState(TLedState Value) {
    if (port_)
        throw devlink::ESerialPort(devlink::CE_LedStateFailed + 1);
    // The check above is for callers outside; port events and the ring timer call setLedState
    // directly.
    setLedState(Value);
}

void TSerialLed::setLedState(TLedState value) {
    // Stored before DoChange, so a handler reading State() gets the new value. The event is raised
    // even when the value is the same as before, but not while loading.
    state_ = value;
    if (!IsLoading())
        DoChange(value);
    Invalidate();
}

void TSerialLed::setGlyph(TLedState which, TBitmap& value) {
    // Pictures given to a built-in kind are ignored without an error, so Kind must be set to
    // lkCustom first.
    if (kind_ != lkCustom)
        return;
    value.SetTransparent(true);
    value.SetTransparentMode(TTransparentMode::tmAuto);
    glyphs_[which].Assign(value);
    glyphs_[which].SetTransparent(true);
    Invalidate();
}

void TSerialLed::SetGlyphOn(TBitmap& Value) {
    setGlyph(lsOn, Value);
}

void TSerialLed::SetGlyphOff(TBitmap& Value) {
    setGlyph(lsOff, Value);
}

void TSerialLed::signalChanged(bool OnOff) {
    setLedState(OnOff ? lsOn : lsOff);
    // Shown at once, without running the rest of the event queue from inside a port event.
    if (isVisible())
        repaint();
}

// A ring event has no matching off event, so the timer ends it. Further rings do not restart a
// running timer: with an interval of 1000, rings at 0 and 600 still turn the lamp off at 1000.
void TSerialLed::ring() {
    if (!ringTimer_->Enabled())
        ringTimer_->SetEnabled(true);
    setLedState(lsOn);
}

void TSerialLed::ringTimerTick() {
    // Stopped on the first tick, which makes the timer one-shot until the next ring.
    ringTimer_->SetEnabled(false);
    setLedState(lsOff);
}

void TSerialLed::DoChange(TLedState AState) {
    if (OnChange)
        OnChange(this, AState);
}

void TSerialLed::EnabledChanged() {
    TCustomControl::EnabledChanged();
    Invalidate();
}

void TSerialLed::Paint() {
    TCustomControl::Paint();
    // Built-in pictures are loaded at the first paint if SetKind has not done so. For lkCustom
    // this loads nothing, and a missing picture leaves the lamp undrawn.
    if (glyphs_[lsOff].Empty() || glyphs_[lsOn].Empty())
        loadGlyphs();
    // A disabled lamp shows the off picture, but state_ is kept and shows again once it is
    // enabled.
    const TBitmap& picture = glyphs_[isEnabled() ? state_ : lsOff];
    if (picture.Empty())
        return;
    const TRect client = ClientRect();
    // Centres the picture: a client width of 25 and a picture of 17 give an offset of 4. A larger
    // picture would give a negative offset, so it starts at the left or top edge instead.
    const int x = client.Left + std::max(0, (client.Width() - picture.Width()) / 2);
    const int y = client.Top + std::max(0, (client.Height() - picture.Height()) / 2);
    Canvas().Draw(x, y, picture);
}

} // namespace serialui
