#pragma once
// The program's side of the device exchange, without any window: the port switch around each
// exchange and its idle close, the receive ring and its drain, the shared token and raw-receive
// state, sending and millisecond waits, and the firmware file being pumped to a bootloader.
// The program plugs its windows in through SessionClient.
#include "link/protocol/device_reply.h"
#include "link/serial_errors.h"
#include "link/session/serial_link.h"

#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace devlink {

// An exchange asked for before any port was chosen (a first start): nothing is opened.
class NoPortChosen : public ESerialPort {
public:
    NoPortChosen() : ESerialPort(CE_OpenFailed + 1) {}
};

// What the session tells the program and asks of it. Every call comes on the main thread.
class SessionClient {
public:
    virtual ~SessionClient() = default;
    // A line for the terminal pane.
    virtual void Log(const QString& line) { (void)line; }
    // Status panels: 1 the port's name, 2 "Connected" / "Disconnected".
    virtual void SetStatusText(int panel, const QString& text) { (void)panel, (void)text; }
    // Bytes went out (the progress window's step).
    virtual void BytesSent(int count) { (void)count; }
    // The port switch moved (the settings dialog's check box mirrors it).
    virtual void PortSwitched(bool on) { (void)on; }
    // One received byte for the active device editor; false when there is none to take it.
    virtual bool DeliverByte(uint8_t byte) {
        (void)byte;
        return false;
    }
    // Received bytes, before and after they are handed out: the terminal pane keeps its text
    // first and shows the bytes afterwards unless a raw receive is running.
    virtual void BeforeDelivery() {}
    virtual void EchoReceived(const uint8_t* data, int count) { (void)data, (void)count; }
};

// A firmware file on its way to a bootloader; one update at a time.
struct FirmwareState {
    std::vector<uint8_t> Data;
    int32_t Remaining = 0, Sent = 0, Cursor = 0;
    std::atomic<uint8_t> Loaded{0}, Updating{0}, MaySend{0};
};

class DeviceSession : public QObject {
    Q_OBJECT
public:
    // Without a port the serial port object is used.
    explicit DeviceSession(std::unique_ptr<SerialLink> port = nullptr, QObject* parent = nullptr);
    ~DeviceSession() override;

    void SetClient(SessionClient* client) { client_ = client ? client : &noClient_; }
    SerialLink& Port() { return *port_; }

    // ---- the link settings this program holds ----
    // The port every exchange of this program opens ("COM") and the port switch ("COM enable").
    // They are taken from the stored settings when the program starts and change only by this
    // program's own choice (its Settings, its exchanges), which stores them for the next start:
    // a port that another running program stores meanwhile never reaches this one, so that a
    // window exchanges with the port it shows and no other.
    void TakeStoredSettings();
    const QString& ChosenPort() const { return chosenPort_; }
    // The user chose the port: held for the run, shown, and stored.
    void ChoosePort(const QString& name);
    bool PortEnabled() const { return portEnabled_; }

    // ---- the port switch ----
    // Opens the chosen port, stopping a pending idle close first; raises when it fails
    // (NoPortChosen when there is none).
    void PortOn();
    void PortOff();
    // Opens (`on`) or closes the chosen port and records the switch in "COM enable".
    void ApplyPortState(bool on);
    // Opens the named port, reopening when it is another one.
    void OpenSerialPort(const QString& name);
    // The port whose device went away under it (its adapter pulled) since it was last opened;
    // empty when none did. The switch, the status and the terminal said so when it went.
    const QString& LostPort() const { return lostPort_; }
    // The idle close: after an exchange the port is closed 100 ms later, unless a receive handler
    // is running.
    QTimer* Timer1 = nullptr;
    void Timer1Timer();
    void StartIdleTimer(); // any thread

    // ---- sending ----
    void SendByte(uint8_t byte);
    // In pieces of 16 bytes, the rest byte by byte; each piece counts as progress.
    void SendBuffer(const uint8_t* data, uint32_t count);
    void WaitMs(uint32_t ms);
    bool TimeoutElapsed(uint32_t start, uint32_t limit) const;
    // Tests replace the pause between clock reads of WaitMs.
    static void SetWaitStep(std::function<void()> step);

    // ---- receiving ----
    static constexpr int kRingSize = 16384;
    std::array<uint8_t, kRingSize> RxRing{};
    int32_t RxHead = 0, RxTail = 0;
    std::atomic<uint8_t> InRxChar{0};
    void RxRingPut(uint8_t byte);
    uint8_t RxRingGet();
    bool RxRingHasData() const { return RxHead != RxTail; }
    int RxRingCount() const { return (RxHead - RxTail) & (kRingSize - 1); }
    // The port reported `count` bytes waiting.
    void SerialPort1RxChar(int count);
    // A USB packet: its bytes join the ring (drained by the next serial receive or pump turn).
    void HidPacketReceived(const uint8_t* data, int8_t length);
    // Hands every byte in the ring to the active editor, or to the idle token matcher.
    void DispatchReceivedBytes();
    bool MatchIdleToken(uint8_t byte);

    // ---- token and raw-receive state shared by the editors' reply engines ----
    uint32_t CfgRxCount = 0;
    uint8_t CfgRxMode = 0;
    char TokenBuf[128] = {};
    int32_t TokenLen = 0;
    SharedReplyState ReplyState() { return {TokenBuf, &TokenLen, &CfgRxMode, &CfgRxCount}; }

    // ---- the firmware pump's file ----
    FirmwareState Fw;

    // Starts a read: clears a receive cut off earlier, opens the port and sends "ReadDevice".
    void StartRead();

private:
    SessionClient noClient_;
    SessionClient* client_ = &noClient_;
    std::unique_ptr<SerialLink> port_;
    bool ringFullLogged_ = false;
    QString chosenPort_;
    QString lostPort_;
    bool portEnabled_ = false;
    void setPortEnabled(bool on);
    void portHungUp();
};

} // namespace devlink
