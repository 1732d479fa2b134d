/*
 * Runs a loop on a thread of its own: wait for line events, turn the driver's mask into a set,
 * deliver it, wait again. By the port's sync method, delivery runs the handlers on the port's
 * thread, posts messages to its window or calls the handlers right here. Stop raises a flag and
 * signals a descriptor to end the wait. The destructor then joins, or detaches when it runs inside
 * a delivery, which is why Shared is reference-counted.
 */
#include "link/serial_thread.h"

#include "link/serial_port.h"
#include "platform/app_exception.h"
#include "platform/thread_call.h"
#include "platform/window_message.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace devlink {

namespace {
constexpr uint32_t kThreadEventMessage = 0x401;

// The fixed order in which one batch of events is handed out.
constexpr struct {
    TSerialEvent event;
    // The driver's EV_ bit, not the enum ordinal; CallEvent and the posted messages carry this
    // one.
    uint32_t bit;
} kDispatchOrder[] = {
    {evError, platform::serial::EV_ERR},       {evRxChar, platform::serial::EV_RXCHAR},
    {evTxEmpty, platform::serial::EV_TXEMPTY}, {evBreak, platform::serial::EV_BREAK},
    {evRing, platform::serial::EV_RING},       {evCTS, platform::serial::EV_CTS},
    {evDSR, platform::serial::EV_DSR},         {evRxFlag, platform::serial::EV_RXFLAG},
    {evRLSD, platform::serial::EV_RLSD},       {evRx80Full, platform::serial::EV_RX80FULL},
};
} // namespace

struct TSerialThread::Shared {
    int stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> lastEvents{0};
    std::atomic<bool> delivering{false};
    std::atomic<std::thread::id> deliveringThread{};
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;

    // Runs when the last of owner and thread lets go, so a detached thread doesn't find its
    // descriptor closed.
    ~Shared() {
        if (stopFd >= 0)
            ::close(stopFd);
    }
};

TSerialThread::TSerialThread(TCustomSerialPort* Port)
    : shared_(std::make_shared<Shared>()), port_(Port) {
    thread_ = std::thread(&TSerialThread::Execute, shared_, port_);
}

TSerialThread::~TSerialThread() {
    Stop();
    if (!thread_.joinable())
        return;
    const auto me = std::this_thread::get_id();
    if (me == thread_.get_id() || (shared_->delivering && shared_->deliveringThread == me)) {
        // Closed from one of its own deliveries: the thread is waiting for this very call and
        // ends by itself once it returns.
        thread_.detach();
        return;
    }
    if (port_->thread() == QThread::currentThread()) {
        // The thread may be waiting in a blocking call to this thread: serve those while waiting.
        std::unique_lock lock(shared_->mutex);
        // The lock is dropped while posted calls run, because the thread needs it to set finished.
        // A newly posted call does not signal done, so the wait is cut to 2 ms and the queue
        // looked at again.
        while (!shared_->finished) {
            lock.unlock();
            QCoreApplication::sendPostedEvents(port_, QEvent::MetaCall);
            lock.lock();
            shared_->done.wait_for(lock, std::chrono::milliseconds(2));
        }
    }
    thread_.join();
}

void TSerialThread::Stop() {
    // The flag goes up before the wake-up, so a thread roused by the write already finds it set.
    shared_->stop = true;
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(shared_->stopFd, &one, sizeof one);
}

TSerialEvents TSerialThread::Events() const {
    return TSerialEvents::FromBits(shared_->lastEvents);
}

void TSerialThread::Execute(std::shared_ptr<Shared> shared, TCustomSerialPort* port) {
    // Read once: later changes to the port's event set don't reach a running thread.
    const uint32_t mask = SerialEventsToMask(port->Events());
    auto& device = port->device_;
    // Taken at the start, so the close queued on a hang-up names the session this thread served,
    // even if the port's number has changed by then.
    const uint64_t session = port->session_;
    while (!shared->stop) {
        const auto r = device.waitEvents(mask, shared->stopFd, -1);
        if (shared->stop || r.woken || r.error)
            break;
        if (r.events) {
            const TSerialEvents events = MaskToSerialEvents(r.events);
            // Stored before dispatch, so that Events() called from a handler shows the batch being
            // delivered.
            shared->lastEvents = events.Bits();
            try {
                DispatchSerialMsg(shared, port, events);
            } catch (...) {
                platform::HandleApplicationException(std::current_exception());
            }
        }
        if (shared->stop)
            break;
        if (r.hungUp) {
            // The device has gone: its one error event is out; close the port where it lives.
            QMetaObject::invokeMethod(
                port, [port, session] { port->closeAfterHangUp(session); }, Qt::QueuedConnection);
            break;
        }
    }
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->done.notify_all();
}

void TSerialThread::DispatchSerialMsg(const std::shared_ptr<Shared>& shared,
                                      TCustomSerialPort* port, TSerialEvents events) {
    switch (port->SyncMethod()) {
    case smThreadSync:
        platform::runBlockingOn(port, [&] { DoEvents(shared, port, events); });
        break;
    case smWindowSync:
        SendEvents(port, events);
        break;
    case smNone:
        DoEvents(shared, port, events);
        break;
    }
}

void TSerialThread::SendEvents(TCustomSerialPort* port, TSerialEvents events) {
    QObject* window = port->window_.get();
    for (const auto& e : kDispatchOrder)
        if (events.Contains(e.event))
            platform::PostMessage(window, kThreadEventMessage, e.bit);
}

void TSerialThread::DoEvents(const std::shared_ptr<Shared>& shared, TCustomSerialPort* port,
                             TSerialEvents events) {
    // The id is written before the flag, so a destructor that sees delivering set compares against
    // this delivery's thread.
    shared->deliveringThread = std::this_thread::get_id();
    shared->delivering = true;
    try {
        for (const auto& e : kDispatchOrder) {
            // With evError and evRxChar in one batch, a close in the error handler leaves evRxChar
            // undelivered.
            if (shared->stop)
                break; // a handler closed the port
            if (events.Contains(e.event))
                port->CallEvent(e.bit);
        }
    } catch (...) {
        // A handler's exception is the application's to show; the thread goes on.
        platform::HandleApplicationException(std::current_exception());
    }
    shared->delivering = false;
}

} // namespace devlink
