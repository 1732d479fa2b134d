#include "link/session/device_session.h"

#include "link/session/serial_port_link.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/thread_call.h"

#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <mutex>

namespace devlink {

namespace {
constexpr int kMask = DeviceSession::kRingSize - 1;
constexpr int kIdleTokenMax = 100;

std::mutex waitStepLock;
std::function<void()> waitStep;

void pauseBriefly() {
    std::function<void()> step;
    {
        std::lock_guard lock(waitStepLock);
        step = waitStep;
    }
    if (step)
        step();
    else
        QThread::usleep(200); // small steps instead of spinning; no window messages run here
}

class InRxCharScope {
public:
    explicit InRxCharScope(std::atomic<uint8_t>& flag) : flag_(flag) { flag_ = 1; }
    ~InRxCharScope() { flag_ = 0; } // also when reading throws: the idle close must run again
private:
    std::atomic<uint8_t>& flag_;
};
} // namespace

DeviceSession::DeviceSession(std::unique_ptr<SerialLink> port, QObject* parent)
    : QObject(parent), port_(std::move(port)) {
    if (!port_)
        port_ = std::make_unique<SerialPortLink>();
    port_->OnHangUp = [this] { portHungUp(); };
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
}

DeviceSession::~DeviceSession() {
    port_->OnRxChar = nullptr;
    port_->OnHangUp = nullptr;
    try {
        port_->Close();
    } catch (...) {
    }
}

void DeviceSession::SetWaitStep(std::function<void()> step) {
    std::lock_guard lock(waitStepLock);
    waitStep = std::move(step);
}

// ---- the port switch ----

void DeviceSession::PortOn() {
    if (!platform::isMainThread())
        return platform::runOnMainThread([this] { PortOn(); });
    // A new exchange begins: an idle close still pending from the last one must not cut it.
    Timer1->stop();
    ApplyPortState(true);
}

void DeviceSession::PortOff() {
    if (!platform::isMainThread())
        return platform::runOnMainThread([this] { PortOff(); });
    ApplyPortState(false);
}

void DeviceSession::TakeStoredSettings() {
    portEnabled_ = platform::ReadSetting("COM enable") == "1";
    chosenPort_ = QString::fromStdString(platform::ReadSetting("COM"));
    client_->SetStatusText(1, chosenPort_);
}

void DeviceSession::ChoosePort(const QString& name) {
    chosenPort_ = name;
    client_->SetStatusText(1, name);
    platform::WriteSetting("COM", name.toStdString());
}

void DeviceSession::setPortEnabled(bool on) {
    portEnabled_ = on;
    platform::WriteSetting("COM enable", on ? "1" : "0");
}

void DeviceSession::ApplyPortState(bool on) {
    client_->PortSwitched(on);
    // The port this program holds, never the one stored last: another running program may have
    // stored its own since.
    if (on) {
        setPortEnabled(true);
        OpenSerialPort(chosenPort_);
    } else {
        setPortEnabled(false);
        if (port_->Connected())
            port_->Close();
        client_->Log(chosenPort_ + " is closed");
    }
    client_->SetStatusText(2, port_->Connected() ? "Connected" : "Disconnected");
}

void DeviceSession::OpenSerialPort(const QString& name) {
    const std::string wanted = name.toStdString();
    setPortEnabled(false);
    client_->SetStatusText(1, name);
    // No port chosen (a first start, a Settings left empty): the user is told where to choose
    // one, not what the system says of an empty path; a port opened before is not kept open
    // unseen.
    if (name.trimmed().isEmpty()) {
        if (port_->Connected())
            port_->Close();
        client_->SetStatusText(2, "Disconnected");
        throw NoPortChosen();
    }
    if (port_->PortName() != wanted) {
        if (port_->Connected())
            port_->Close();
        port_->OpenAt(wanted);
        client_->Log(name + " is opened");
    } else if (port_->Connected()) {
        client_->Log(name + " is allready opened");
    } else {
        port_->OpenAt(wanted);
        client_->Log(name + " is opened");
    }
    if (port_->Connected())
        lostPort_.clear();
    setPortEnabled(true);
    client_->SetStatusText(2, port_->Connected() ? "Connected" : "Disconnected");
}

void DeviceSession::portHungUp() {
    // The port has closed itself: the switch, the status and the terminal say so at once. An
    // exchange that waited on the port ends by its own rule (an update at its pump's next turn,
    // a read or write at its time-out).
    lostPort_ = QString::fromStdString(port_->PortName());
    setPortEnabled(false);
    client_->PortSwitched(false);
    client_->Log(lostPort_ + " is gone");
    client_->SetStatusText(2, "Disconnected");
}

void DeviceSession::Timer1Timer() {
    if (InRxChar)
        return; // a receive handler runs: try again at the next tick
    Timer1->stop();
    PortOff();
}

void DeviceSession::StartIdleTimer() {
    if (platform::isMainThread())
        Timer1->start();
    else
        QMetaObject::invokeMethod(Timer1, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

// ---- sending ----

void DeviceSession::SendByte(uint8_t byte) {
    port_->TransmitChar(byte);
}

void DeviceSession::SendBuffer(const uint8_t* data, uint32_t count) {
    uint32_t offset = 0;
    while (offset < count) {
        int sent;
        if (count - offset < 16) {
            port_->TransmitChar(data[offset]);
            sent = 1;
        } else {
            port_->Write(data + offset, 16);
            sent = 16;
        }
        offset += static_cast<uint32_t>(sent);
        client_->BytesSent(sent);
    }
}

bool DeviceSession::TimeoutElapsed(uint32_t start, uint32_t limit) const {
    return platform::elapsedSince(start, platform::timeGetTime()) >= limit;
}

void DeviceSession::WaitMs(uint32_t ms) {
    const uint32_t start = platform::timeGetTime();
    // A clock that stops must not hang the program: give up a second past the wait in real time.
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ms) + std::chrono::seconds(1);
    while (!TimeoutElapsed(start, ms)) {
        if (std::chrono::steady_clock::now() > giveUp)
            break;
        pauseBriefly();
    }
}

void DeviceSession::StartRead() {
    static const uint8_t kReadCommand[] = "\n\rReadDevice\n\r";
    CfgRxMode = 0; // a receive cut off earlier must not swallow this read's replies
    PortOn();
    WaitMs(50);
    SendBuffer(kReadCommand, sizeof kReadCommand - 1);
    WaitMs(100);
}

// ---- receiving ----

void DeviceSession::RxRingPut(uint8_t byte) {
    int next = (RxHead + 1) & kMask;
    if (next == RxTail) {
        // Full: keep the unread bytes, drop the new one, say so once per overflow.
        if (!ringFullLogged_) {
            ringFullLogged_ = true;
            client_->Log("Receive buffer full, received bytes dropped");
        }
        return;
    }
    RxHead = next;
    RxRing[RxHead] = byte;
}

uint8_t DeviceSession::RxRingGet() {
    if (RxHead == RxTail)
        return 0;
    RxTail = (RxTail + 1) & kMask;
    if (RxHead == RxTail)
        ringFullLogged_ = false;
    return RxRing[RxTail];
}

void DeviceSession::SerialPort1RxChar(int count) {
    InRxCharScope busy(InRxChar);
    if (count <= 0)
        return;
    std::string bytes = port_->ReadStr(count);
    auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const int n = static_cast<int>(bytes.size());
    for (int i = 0; i < n; ++i) {
        // A burst larger than the ring is drained as it comes rather than lost.
        if (!Fw.Loaded && RxRingCount() == kRingSize - 1)
            DispatchReceivedBytes();
        RxRingPut(data[i]);
    }
    client_->BeforeDelivery();
    if (!Fw.Loaded)
        DispatchReceivedBytes();
    if (!CfgRxMode)
        client_->EchoReceived(data, n);
}

void DeviceSession::HidPacketReceived(const uint8_t* data, int8_t length) {
    if (length < 0 || length > 63) {
        client_->Log("Wrong USB packet");
        return;
    }
    if (length == 0 || !data)
        return;
    for (int i = 0; i < length; ++i)
        RxRingPut(data[i]);
    client_->BeforeDelivery();
    client_->EchoReceived(data, length);
}

void DeviceSession::DispatchReceivedBytes() {
    while (RxRingHasData()) {
        uint8_t byte = RxRingGet();
        // The client looks the active editor up for every byte: a byte may close an editor.
        if (!client_->DeliverByte(byte))
            MatchIdleToken(byte);
    }
}

bool DeviceSession::MatchIdleToken(uint8_t byte) {
    const auto c = static_cast<int8_t>(byte); // 0x80..0xFF count as below 33
    if (TokenLen > 0) {
        if (TokenLen < kIdleTokenMax) {
            TokenBuf[TokenLen] = static_cast<char>(byte);
            ++TokenLen;
            TokenBuf[TokenLen] = 0;
        }
        for (const char* token : {"Y6_061111", "BOOT", "ACK", "CRCERROR", "Y6CFGDATASEND"})
            if (std::strcmp(TokenBuf, token) == 0)
                return true;
    } else if (c >= 33 && c <= 122) {
        TokenBuf[0] = static_cast<char>(byte);
        TokenLen = 1;
    }
    if (TokenLen >= kIdleTokenMax || c < 33 || c > 122)
        TokenLen = 0;
    return true;
}

} // namespace devlink
