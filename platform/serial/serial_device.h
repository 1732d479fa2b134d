#pragma once
// A serial device over POSIX termios, shaped the way the serial component expects a Windows
// communications port to behave: line settings from a device control block, reads and writes
// governed by the port's time-outs, queue counts, modem lines, break, line errors, and an event
// wait that reports the Windows EV_* bits. Errors are returned as errno values, never thrown.
#include "platform/serial/modem_lines.h"
#include "platform/serial/receive_filter.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace platform::serial {

// Windows event bits (EV_*), line error bits (CE_*) and modem status bits (MS_*_ON).
enum : uint32_t {
    EV_RXCHAR = 0x0001,
    EV_RXFLAG = 0x0002,
    EV_TXEMPTY = 0x0004,
    EV_CTS = 0x0008,
    EV_DSR = 0x0010,
    EV_RLSD = 0x0020,
    EV_BREAK = 0x0040,
    EV_ERR = 0x0080,
    EV_RING = 0x0100,
    EV_RX80FULL = 0x0400,
};
enum : uint32_t {
    CE_RXOVER = 0x0001,
    CE_OVERRUN = 0x0002,
    CE_RXPARITY = 0x0004,
    CE_FRAME = 0x0008,
    CE_BREAK = 0x0010,
    CE_TXFULL = 0x0100,
    CE_IOE = 0x0400,
    CE_MODE = 0x8000,
};
enum : uint32_t { MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40, MS_RLSD_ON = 0x80 };

constexpr uint32_t MAXDWORD = 0xFFFFFFFFu;

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };
enum class LineControl { Off, On, Handshake, Toggle };

// Settings of the device control block as termios can carry them, and what the device does with
// received bytes on their way into its input queue (see ReceiveFilter). DSR flow, DSR
// sensitivity, transmit-on-XOFF and the XON/XOFF limits have no counterpart and are not part of
// this record.
struct LineSettings {
    uint32_t baudRate = 9600;
    int dataBits = 8; // 5..8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool parityCheck = false;
    bool ctsFlow = false; // output waits for CTS; Linux couples it with RTS handshake
    LineControl dtr = LineControl::Off;
    LineControl rts = LineControl::Off;
    bool xonXoffOut = false;
    bool xonXoffIn = false;
    uint8_t xonChar = 17;
    uint8_t xoffChar = 19;
    // With parityCheck a byte received with an error becomes errorChar when replaceErrors is set
    // and stays as it came otherwise; either way it counts as a parity error.
    bool replaceErrors = false;
    uint8_t errorChar = 0;
    bool discardNull = false;
    // Its arrival raises EV_RXFLAG.
    uint8_t eventChar = 0;
};

struct Timeouts {
    uint32_t readInterval = MAXDWORD;
    uint32_t readTotalMultiplier = 0;
    uint32_t readTotalConstant = 0;
    uint32_t writeTotalMultiplier = 100;
    uint32_t writeTotalConstant = 1000;
};

class SerialDevice;

// One read or write in progress, the stand-in of an overlapped record. It advances when asked:
// SerialDevice::progress either takes the next non-blocking step or waits until it completes.
struct Transfer {
    bool write = false;
    bool started = false;
    bool complete = false;
    int error = 0; // errno when it failed (ECANCELED after an abort, ETIMEDOUT never)
    uint8_t* data = nullptr;
    size_t count = 0;
    size_t done = 0;

    using Clock = std::chrono::steady_clock;
    Clock::time_point begin{};
    Clock::time_point lastByte{};
    bool hasTotal = false;
    Clock::time_point totalDeadline{};
    uint32_t interval = 0; // read: ms allowed between bytes once one has come (0: none)
    enum class ReadMode { Immediate, FirstByte, Timed } mode = ReadMode::Timed;
    uint64_t abortGeneration = 0;
};

struct WaitResult {
    int error = 0;       // errno of a failed wait
    uint32_t events = 0; // EV_* bits that occurred, within the mask
    bool woken = false;  // the wake-up descriptor was signalled
    bool hungUp = false; // the device has gone; no further event will come
};

class SerialDevice {
public:
    SerialDevice();
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens the device for exclusive use (a second open of the same device fails with EBUSY).
    int open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Baud rates other than the termios constants go through the BOTHER interface; 0 is EINVAL.
    int applyLine(const LineSettings& settings);
    void setTimeouts(const Timeouts& t);
    Timeouts timeouts() const;
    // What the receive stage does with incoming bytes, as the last applyLine set it.
    ReceiveOptions receiveOptions();
    // The size of the input queue, where received bytes wait for the program; what does not fit
    // stays with the terminal, whose flow control then holds the sender back. EV_RX80FULL fires
    // at 80 % of it.
    void setInputQueueSize(uint32_t size) { inputQueueSize_ = size; }

    // Starts a transfer and takes its first non-blocking step. `data` must outlive the transfer.
    void startRead(Transfer& t, void* data, size_t count);
    void startWrite(Transfer& t, const void* data, size_t count);
    // Advances `t`; with `wait`, until it is complete. Returns whether it is complete.
    bool progress(Transfer& t, bool wait);
    // Pending transfers end with ECANCELED.
    void abortAll();

    int transmitChar(uint8_t c);
    int purge(bool input, bool output);
    // Bytes in the input queue.
    int inputCount(uint32_t& count);
    int outputCount(uint32_t& count);
    // MS_*_ON bits; a device without modem lines (a pseudo-terminal) reports none.
    int modemStatus(uint32_t& status);
    int setBreak(bool on);
    int setDTR(bool on);
    int setRTS(bool on);
    // XON/XOFF as if the corresponding character had been received or sent.
    int setXonXoff(bool on);
    // CE_* bits gathered since the last call. A vanished device reports CE_IOE.
    int takeLineErrors(uint32_t& errors);
    // The COMSTAT flag byte: only the CTS hold bit is known on Linux.
    int stateFlags(uint8_t& flags);

    // Waits for any EV_* event of `mask`, for the wake-up descriptor, or for `timeoutMs`
    // (negative: no limit). Received characters and an empty output queue are reported as they
    // newly happen, not while they persist. A vanished device reports EV_ERR once.
    WaitResult waitEvents(uint32_t mask, int wakeFd, int timeoutMs);
    bool hungUp() const { return hungUp_; }

private:
    void readStep(Transfer& t);
    void writeStep(Transfer& t);
    bool readDone(Transfer& t, Transfer::Clock::time_point now);
    bool writeDone(Transfer& t, Transfer::Clock::time_point now);
    void finish(Transfer& t, int error);
    void markHungUp();
    void kick();
    void pollLines();
    // Moves what the terminal holds into the input queue, through the filter, while the queue has
    // room. `rawRead` receives the bytes taken from the terminal. Returns 0 or the errno of a
    // failed read. Needs rxMutex_.
    int fillQueue(size_t* rawRead = nullptr);

    int fd_ = -1;
    int kickFd_ = -1; // wakes the event wait when a write begins
    mutable std::mutex mutex_;
    Timeouts timeouts_;
    std::atomic<uint64_t> abortGeneration_{0};
    std::atomic<bool> txPending_{false};
    std::atomic<bool> hungUp_{false};
    std::atomic<uint32_t> inputQueueSize_{1024};
    bool ctsFlow_ = false;

    // The input queue. Lock order: rxMutex_ before lineMutex_.
    std::mutex rxMutex_;
    std::deque<uint8_t> rxQueue_;
    ReceiveFilter filter_;
    uint64_t rxArrived_ = 0; // bytes that ever entered the queue

    // Event wait state (one waiter at a time).
    uint64_t seenArrived_ = 0;
    bool above80_ = false;
    bool hangupReported_ = false;
    int emptyReadable_ = 0;

    // Line counters and modem status last seen, and the errors gathered since.
    std::mutex lineMutex_;
    bool linesPollable_ = false;
    bool countersValid_ = false;
    ModemLines::Counters counters_{};
    bool statusValid_ = false;
    uint32_t lastStatus_ = 0;
    uint32_t pendingErrors_ = 0;
    uint32_t pendingEvents_ = 0;
};

} // namespace platform::serial
