#pragma once
// The USB HID receiver: finds the panel among the HID interfaces by its vendor and product ids,
// reads its input reports on a thread of its own without blocking, and hands each payload to the
// main thread through the blocking cross-thread call. Device arrival and removal become status
// texts. Nothing is ever sent to the device.
#include "platform/hid/hidraw.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace devlink {

constexpr uint16_t kHidVendorId = 4660;
constexpr uint16_t kHidProductId = 8738;

constexpr uint32_t WM_DEVICECHANGE = 0x219;
constexpr uintptr_t DBT_DEVICEARRIVAL = 0x8000;
constexpr uintptr_t DBT_DEVICEREMOVECOMPLETE = 0x8004;

// A device-change message of the hidden window; `Node` names the hidraw node concerned.
struct THidMessage {
    uint32_t Msg = WM_DEVICECHANGE;
    uintptr_t WParam = 0;
    std::string Node;
};

using THidStatusCallback = std::function<void(void* user, const QString& text)>;
using THidDataCallback = std::function<void(void* user, const uint8_t* data, int8_t length)>;

class THIDbase;

// The receive thread: polls the device and delivers each report on the main thread.
class HIDrx {
public:
    explicit HIDrx(THIDbase* Owner);
    // Stops the thread and waits for it, serving a delivery it may be waiting on.
    ~HIDrx();
    HIDrx(const HIDrx&) = delete;
    HIDrx& operator=(const HIDrx&) = delete;

    static constexpr std::size_t kBufferSize = 1004;

    // A device was opened: the thread, idle while none was, polls again.
    void Wake();

private:
    void Execute();
    void DeliverReport();

    THIDbase* owner_;
    uint8_t buffer_[kBufferSize] = {};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool woken_ = false;
    bool finished_ = false;
    std::thread thread_;
};

class THIDbase {
public:
    explicit THIDbase(platform::hid::HidrawPaths paths = {});
    virtual ~THIDbase();
    THIDbase(const THIDbase&) = delete;
    THIDbase& operator=(const THIDbase&) = delete;

    void SetStatusCallback(THidStatusCallback callback, void* user);
    void SetDataCallback(THidDataCallback callback, void* user);

    void StartHid();
    virtual void HidWndProc(THidMessage& Message);
    void HandleDeviceChange(THidMessage& Message);
    bool OpenDevice();
    void CloseDevice();
    // Thread-safe: called by the receive thread.
    bool DeviceOpen();
    bool ReadReport(uint8_t (&Buffer)[platform::hid::kReportSize]);

    bool Connected() const { return connected_.load() != 0; }

private:
    friend class HIDrx;
    void Status(const QString& text);

    platform::hid::HidrawPaths paths_;
    THidStatusCallback statusCallback_;
    void* statusUser_ = nullptr;
    THidDataCallback dataCallback_;
    void* dataUser_ = nullptr;
    std::unique_ptr<HIDrx> rx_;
    std::atomic<int32_t> connected_{0};
    std::mutex deviceMutex_; // the device is opened and closed on the main thread, read on rx_'s
    platform::hid::HidrawDevice device_;
    std::string deviceNode_;
    // Stands for the hidden window: owns the main thread's side of the deliveries.
    std::unique_ptr<QObject> window_;
    platform::hid::HidrawWatch watch_;
};

// The main window's USB receiver: owns one THIDbase.
class THID {
public:
    explicit THID(platform::hid::HidrawPaths paths = {});
    ~THID();
    THID(const THID&) = delete;
    THID& operator=(const THID&) = delete;

    THIDbase* Base() const { return base_.get(); }

private:
    std::unique_ptr<THIDbase> base_;
};

} // namespace devlink
