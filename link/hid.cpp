#include "link/hid.h"

#include "platform/dialogs.h"
#include "platform/thread_call.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

namespace devlink {

using platform::hid::HidrawWatch;
using platform::hid::kReportSize;

// ---- HIDrx ----

HIDrx::HIDrx(THIDbase* Owner) : owner_(Owner) {
    thread_ = std::thread([this] { Execute(); });
}

HIDrx::~HIDrx() {
    std::unique_lock lock(mutex_);
    stop_ = true;
    wake_.notify_all();
    QObject* window = owner_->window_.get();
    if (window && window->thread() == QThread::currentThread()) {
        // The thread may be waiting for a delivery on this thread: serve it (it sees the stop
        // and hands nothing on) until the thread has ended.
        while (!finished_) {
            lock.unlock();
            QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
            lock.lock();
            wake_.wait_for(lock, std::chrono::milliseconds(2));
        }
    }
    lock.unlock();
    thread_.join();
}

void HIDrx::Execute() {
    static_assert(kBufferSize >= kReportSize);
    auto& report = *reinterpret_cast<uint8_t(*)[kReportSize]>(buffer_);
    // Polling is background work: idle priority, as far as the system lets us.
    // (a per-thread nice value; the idle scheduling class starves it on a busy machine).
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    std::unique_lock lock(mutex_);
    while (!stop_) {
        lock.unlock();
        bool delivered = false;
        try {
            if (owner_->ReadReport(report)) {
                platform::runBlockingOn(owner_->window_.get(), [this] { DeliverReport(); });
                delivered = true;
            }
        } catch (...) {
            // A failing pass is dropped; the next poll goes on.
        }
        lock.lock();
        // Reports already queued are taken at once; an idle device is polled every millisecond.
        // With no device open there is nothing to poll: the thread sleeps until one is opened.
        if (!delivered) {
            if (owner_->DeviceOpen())
                wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return stop_; });
            else
                wake_.wait(lock, [this] { return stop_ || woken_; });
            woken_ = false;
        }
    }
    finished_ = true;
    wake_.notify_all();
}

void HIDrx::Wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wake_.notify_all();
}

void HIDrx::DeliverReport() {
    {
        std::lock_guard lock(mutex_);
        if (stop_)
            return;
    }
    if (owner_->dataCallback_)
        owner_->dataCallback_(owner_->dataUser_, buffer_ + 2, static_cast<int8_t>(buffer_[1]));
}

// ---- THIDbase ----

THIDbase::THIDbase(platform::hid::HidrawPaths paths)
    : paths_(std::move(paths)), window_(std::make_unique<QObject>()) {
    window_->setObjectName("HidWindow");
    const bool registered =
        watch_.start(paths_.devFolder, [this](HidrawWatch::Change change, const std::string& name) {
            THidMessage message{WM_DEVICECHANGE, 0, name};
            switch (change) {
            case HidrawWatch::Change::Arrived:
                message.WParam = DBT_DEVICEARRIVAL;
                break;
            case HidrawWatch::Change::AccessChanged:
                // Access to a new node is granted a moment after it appears: try it again then.
                if (Connected())
                    return;
                message.WParam = DBT_DEVICEARRIVAL;
                break;
            case HidrawWatch::Change::Removed:
                message.WParam = DBT_DEVICEREMOVECOMPLETE;
                break;
            }
            HidWndProc(message);
        });
    if (!registered)
        platform::MessageDlg("Failed to Register Device Notifications",
                             platform::MsgDlgType::Information, platform::mbOK);
}

THIDbase::~THIDbase() {
    rx_.reset();
    watch_.stop();
    CloseDevice();
}

void THIDbase::SetStatusCallback(THidStatusCallback callback, void* user) {
    statusCallback_ = std::move(callback);
    statusUser_ = user;
}

void THIDbase::SetDataCallback(THidDataCallback callback, void* user) {
    dataCallback_ = std::move(callback);
    dataUser_ = user;
}

void THIDbase::StartHid() {
    rx_.reset();
    connected_ = OpenDevice() ? 1 : 0;
    rx_ = std::make_unique<HIDrx>(this);
}

void THIDbase::HidWndProc(THidMessage& Message) {
    if (Message.Msg == WM_DEVICECHANGE)
        HandleDeviceChange(Message);
}

void THIDbase::HandleDeviceChange(THidMessage& Message) {
    switch (Message.WParam) {
    case DBT_DEVICEARRIVAL:
        CloseDevice(); // a second open would leave the first handle behind
        if (OpenDevice()) {
            connected_ = 1;
            Status("USB Device found");
        }
        break;
    case DBT_DEVICEREMOVECOMPLETE: {
        bool ours;
        {
            std::lock_guard lock(deviceMutex_);
            ours = device_.isOpen() && Message.Node == deviceNode_;
        }
        // Other HID devices come and go (mice, keyboards); only the panel's own node matters.
        if (ours) {
            CloseDevice();
            Status("USB Device removed");
        }
        break;
    }
    default:
        break;
    }
}

bool THIDbase::OpenDevice() {
    bool opened = false;
    {
        std::lock_guard lock(deviceMutex_);
        connected_ = 0;
        for (const auto& node : platform::hid::listHidrawNodes(paths_)) {
            if (node.id.vendor != kHidVendorId || node.id.product != kHidProductId)
                continue;
            if (device_.open(node)) {
                deviceNode_ = node.name;
                opened = true;
                break;
            }
        }
    }
    // Outside the device lock: the thread holds its own lock when it asks for the device.
    if (opened && rx_)
        rx_->Wake();
    return opened;
}

void THIDbase::CloseDevice() {
    std::lock_guard lock(deviceMutex_);
    connected_ = 0;
    device_.close();
    deviceNode_.clear();
}

bool THIDbase::DeviceOpen() {
    std::lock_guard lock(deviceMutex_);
    return device_.isOpen();
}

bool THIDbase::ReadReport(uint8_t (&Buffer)[kReportSize]) {
    std::lock_guard lock(deviceMutex_);
    if (!connected_ || !device_.isOpen())
        return false;
    return device_.readReport(Buffer) == platform::hid::HidrawDevice::ReadResult::Report;
}

void THIDbase::Status(const QString& text) {
    if (statusCallback_)
        statusCallback_(statusUser_, text);
}

// ---- THID ----

THID::THID(platform::hid::HidrawPaths paths)
    : base_(std::make_unique<THIDbase>(std::move(paths))) {}

THID::~THID() = default;

} // namespace devlink
