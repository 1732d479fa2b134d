#pragma once
// The event thread of an open serial port: it waits on the driver for line events and hands each
// batch to the port by the port's synchronisation method.
#include "link/serial_types.h"

#include <memory>
#include <thread>

namespace devlink {

class TCustomSerialPort;

class TSerialThread {
public:
    explicit TSerialThread(TCustomSerialPort* Port);
    // Stops the thread and waits for it. On the main thread, blocking calls the thread has
    // queued are served while waiting; called from inside one of its own event deliveries, the
    // thread is left to end by itself once that delivery returns.
    ~TSerialThread();
    TSerialThread(const TSerialThread&) = delete;
    TSerialThread& operator=(const TSerialThread&) = delete;

    void Stop();
    // Events of the last wake-up.
    TSerialEvents Events() const;

    // The state the thread shares with its owner; it outlives the owner when the thread is left
    // to finish on its own.
    struct Shared;

private:
    // The thread's body touches only `shared` and, while not stopped, the port.
    static void Execute(std::shared_ptr<Shared> shared, TCustomSerialPort* port);
    static void DispatchSerialMsg(const std::shared_ptr<Shared>& shared, TCustomSerialPort* port,
                                  TSerialEvents events);
    static void SendEvents(TCustomSerialPort* port, TSerialEvents events);
    static void DoEvents(const std::shared_ptr<Shared>& shared, TCustomSerialPort* port,
                         TSerialEvents events);

    std::shared_ptr<Shared> shared_;
    TCustomSerialPort* port_;
    std::thread thread_;
};

} // namespace devlink
