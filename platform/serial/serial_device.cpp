/*
 * Runs an exclusively opened terminal as a Windows-style serial port: received bytes pass a filter
 * into an input queue that serves the reads, while writes go straight to the terminal. startRead
 * and startWrite fix a transfer's deadlines and try once; progress carries it on until it is full,
 * timed out, aborted or failed. Line changes and errors collect as pending bits, which waitEvents
 * and takeLineErrors hand out and clear. rxMutex_ guards the queue and filter, lineMutex_ the
 * pending bits; the second may be taken while the first is held, not the reverse.
 */
#include "platform/serial/serial_device.h"

#include "platform/serial/tty_control.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::serial {

namespace {
using Clock = Transfer::Clock;
using std::chrono::milliseconds;

// Longest single poll of a transfer, so that an abort is noticed soon.
constexpr int kSliceMs = 50;
// How often line states and the output queue are looked at while they matter.
constexpr int kTickMs = 10;
// A descriptor that keeps polling readable with nothing to read has reached its end.
constexpr int kEmptyReadableLimit = 3;

// Gives 0 to 50 ms. Rounding up matters: 0.3 ms left becomes 1, where rounding down would give 0
// and let the caller wake before the deadline.
int msUntil(Clock::time_point deadline, Clock::time_point now) {
    if (deadline <= now)
        return 0;
    auto ms = std::chrono::ceil<milliseconds>(deadline - now).count();
    return static_cast<int>(std::min<long long>(ms, kSliceMs));
}
} // namespace

SerialDevice::SerialDevice() {
    // If this fails, kickFd_ stays negative: kick then does nothing and poll skips the entry, so
    // waits still work but are not cut short by a kick.
    kickFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

SerialDevice::~SerialDevice() {
    close();
    if (kickFd_ >= 0)
        ::close(kickFd_);
}

int SerialDevice::open(const std::string& path) {
    if (fd_ >= 0)
        return EBUSY;
    // O_NONBLOCK keeps the open from waiting for a carrier and makes read and write give EAGAIN,
    // on which fillQueue and writeStep rely to stop. O_NOCTTY keeps the port from becoming the
    // program's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (!::isatty(fd)) {
        ::close(fd);
        return ENOTTY;
    }
    // No sharing: a lock on the open file (it also holds against a second open in this process)
    // and the terminal's exclusive mode for other programs.
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        // errno is taken before ::close, which may overwrite it. A lock held elsewhere is reported
        // as EBUSY, the same answer as for a device this object already has open.
        const int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return e;
    }
    ::ioctl(fd, TIOCEXCL);
    // Set only once the checks have passed, so a failed open leaves the object closed and its
    // earlier state untouched.
    fd_ = fd;

    abortGeneration_ = 0;
    {
        std::lock_guard lock(rxMutex_);
        rxQueue_.clear();
        filter_.reset();
        rxArrived_ = 0;
    }
    txPending_ = false;
    hungUp_ = false;
    seenArrived_ = 0;
    above80_ = false;
    hangupReported_ = false;
    emptyReadable_ = 0;
    {
        std::lock_guard lock(lineMutex_);
        ModemLines::Counters c;
        uint32_t status = 0;
        // These first readings are the baseline for pollLines, so that only changes after the open
        // become events. The line status is the second choice, tried when the driver keeps no
        // counters; a device with neither is not polled for lines at all.
        countersValid_ = modemLines().getCounters(fd_, c) == 0;
        counters_ = c;
        statusValid_ = !countersValid_ && modemLines().getStatus(fd_, status) == 0;
        lastStatus_ = status;
        linesPollable_ = countersValid_ || statusValid_;
        pendingErrors_ = 0;
        pendingEvents_ = 0;
    }
    return 0;
}

// Does nothing on a closed device, so the destructor can call it at any time. Bytes still in the
// input queue are lost; the lock taken in open goes with the descriptor.
void SerialDevice::close() {
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    std::lock_guard lock(rxMutex_);
    rxQueue_.clear();
    filter_.reset();
}

ReceiveOptions SerialDevice::receiveOptions() {
    std::lock_guard lock(rxMutex_);
    return filter_.options();
}

// The terminal comes first: if it refuses the settings, the filter, ctsFlow_ and the lines keep
// their old state. A later failure on DTR or RTS leaves what was applied before it in place.
int SerialDevice::applyLine(const LineSettings& s) {
    if (fd_ < 0)
        return EBADF;
    if (int e = tty::applyLine(fd_, s))
        return e;
    ReceiveOptions receive;
    receive.parityMarks = s.parityCheck;
    receive.replaceErrors = s.replaceErrors;
    receive.errorChar = s.errorChar;
    receive.discardNull = s.discardNull;
    receive.eventChar = s.eventChar;
    {
        std::lock_guard lock(rxMutex_);
        // Only a switch of the marking drops a half-read mark, since the state would otherwise be
        // picked up again when marking returns. Other changes leave it to be completed by the next
        // block.
        if (receive.parityMarks != filter_.options().parityMarks)
            filter_.reset();
        filter_.setOptions(receive);
    }
    ctsFlow_ = s.ctsFlow || s.rts == LineControl::Handshake;
    auto setLine = [&](uint32_t bit, LineControl control) {
        if (control != LineControl::On && control != LineControl::Off)
            return 0; // the driver drives it
        const int e = modemLines().setLines(fd_, bit, control == LineControl::On);
        // A device without modem lines, such as a pseudo-terminal, counts as having taken the
        // setting.
        return unsupported(e) ? 0 : e;
    };
    if (int e = setLine(TIOCM_DTR, s.dtr))
        return e;
    return setLine(TIOCM_RTS, s.rts);
}

// Affects transfers started afterwards: startRead and startWrite copy what they need into the
// Transfer, so one already running keeps its deadlines.
void SerialDevice::setTimeouts(const Timeouts& t) {
    std::lock_guard lock(mutex_);
    timeouts_ = t;
}

Timeouts SerialDevice::timeouts() const {
    std::lock_guard lock(mutex_);
    return timeouts_;
}

void SerialDevice::startRead(Transfer& t, void* data, size_t count) {
    t = Transfer{};
    t.write = false;
    t.started = true;
    t.data = static_cast<uint8_t*>(data);
    t.count = count;
    t.begin = t.lastByte = Clock::now();
    // Remembers the generation at the start, so that abortAll cancels this transfer and not those
    // started after it.
    t.abortGeneration = abortGeneration_;
    const Timeouts to = timeouts();
    // The timeouts select one of three modes: Immediate takes what is there, FirstByte ends at the
    // first bytes or the deadline, and Timed applies the total and interval limits. The special
    // combinations are tested first because they use MAXDWORD as a flag, not as a time.
    if (to.readInterval == MAXDWORD && to.readTotalMultiplier == 0 && to.readTotalConstant == 0) {
        t.mode = Transfer::ReadMode::Immediate;
    } else if (to.readInterval == MAXDWORD && to.readTotalMultiplier == MAXDWORD &&
               to.readTotalConstant > 0 && to.readTotalConstant < MAXDWORD) {
        t.mode = Transfer::ReadMode::FirstByte;
        t.hasTotal = true;
        t.totalDeadline = t.begin + milliseconds(to.readTotalConstant);
    } else {
        t.mode = Transfer::ReadMode::Timed;
        if (to.readTotalMultiplier || to.readTotalConstant) {
            t.hasTotal = true;
            // The sum is made in 64 bits, as the product can exceed 32. A multiplier of 2 and a
            // constant of 100 give a read of 10 bytes 120 ms. With both 0 hasTotal stays false and
            // there is no total deadline.
            const uint64_t ms =
                uint64_t(to.readTotalMultiplier) * count + uint64_t(to.readTotalConstant);
            t.totalDeadline = t.begin + milliseconds(static_cast<int64_t>(ms));
        }
        t.interval = to.readInterval == MAXDWORD ? 0 : to.readInterval;
    }
    // One attempt without waiting, so the transfer may be complete on return. Otherwise the caller
    // goes on with progress, and the data buffer must stay valid until then.
    progress(t, false);
}

void SerialDevice::startWrite(Transfer& t, const void* data, size_t count) {
    t = Transfer{};
    t.write = true;
    t.started = true;
    t.data = static_cast<uint8_t*>(const_cast<void*>(data));
    t.count = count;
    t.begin = t.lastByte = Clock::now();
    t.abortGeneration = abortGeneration_;
    const Timeouts to = timeouts();
    if (to.writeTotalMultiplier || to.writeTotalConstant) {
        t.hasTotal = true;
        const uint64_t ms =
            uint64_t(to.writeTotalMultiplier) * count + uint64_t(to.writeTotalConstant);
        t.totalDeadline = t.begin + milliseconds(static_cast<int64_t>(ms));
    }
    progress(t, false);
}

void SerialDevice::finish(Transfer& t, int error) {
    t.complete = true;
    t.error = error;
}

// Moves bytes from the terminal through the filter into the queue until the queue is full or the
// terminal has no more. The caller must hold rxMutex_. An error does not undo what was queued
// before it, so callers look at the queue first and the result second.
int SerialDevice::fillQueue(size_t* rawRead) {
    // Reading stops at the queue's size and leaves the rest with the terminal. A size of 0 counts
    // as 1, as otherwise nothing could ever be read.
    const size_t capacity = std::max<uint32_t>(inputQueueSize_, 1);
    uint8_t buffer[4096];
    size_t raw = 0, errors = 0, eventChars = 0;
    int error = 0;
    while (rxQueue_.size() < capacity) {
        // The filter never makes more bytes than it is given: what is read fits.
        const size_t room = std::min(sizeof buffer, capacity - rxQueue_.size());
        const ssize_t n = ::read(fd_, buffer, room);
        if (n > 0) {
            raw += static_cast<size_t>(n);
            const size_t before = rxQueue_.size();
            const ReceiveFilter::Result r = filter_.feed(buffer, static_cast<size_t>(n), rxQueue_);
            // Counts bytes after filtering and does not go down when they are read, so waitEvents
            // notices new bytes even if a read has already emptied the queue. Dropped zero bytes
            // do not count.
            rxArrived_ += rxQueue_.size() - before;
            errors += r.errors;
            eventChars += r.eventChars;
            continue;
        }
        if (n == 0) { // end of file: the other side or the device has gone
            error = EIO;
            markHungUp();
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            error = errno;
            if (error == EIO)
                markHungUp();
        }
        break;
    }
    if (errors || eventChars) {
        std::lock_guard lock(lineMutex_);
        if (errors) {
            pendingErrors_ |= CE_RXPARITY;
            pendingEvents_ |= EV_ERR;
        }
        if (eventChars)
            pendingEvents_ |= EV_RXFLAG;
    }
    // Counted before filtering: a block of dropped zero bytes leaves the queue unchanged but still
    // shows that the descriptor had data.
    if (rawRead)
        *rawRead = raw;
    return error;
}

// Empties the queue into the caller's buffer and refills it from the terminal, until the read is
// full or both are empty. A count of 0 returns at once without touching the terminal.
void SerialDevice::readStep(Transfer& t) {
    std::lock_guard lock(rxMutex_);
    for (;;) {
        const size_t take = std::min(t.count - t.done, rxQueue_.size());
        if (take > 0) {
            std::copy_n(rxQueue_.begin(), take, t.data + t.done);
            rxQueue_.erase(rxQueue_.begin(), rxQueue_.begin() + static_cast<std::ptrdiff_t>(take));
            t.done += take;
            t.lastByte = Clock::now();
        }
        if (t.done == t.count)
            return;
        // The queue is empty: take what the terminal has.
        const int e = fillQueue();
        // Bytes queued ahead of an error are delivered first; the error ends the transfer once the
        // queue has nothing left.
        if (!rxQueue_.empty())
            continue;
        if (e)
            finish(t, e);
        return;
    }
}

void SerialDevice::writeStep(Transfer& t) {
    while (t.done < t.count) {
        const ssize_t n = ::write(fd_, t.data + t.done, t.count - t.done);
        if (n > 0) {
            t.done += static_cast<size_t>(n);
            // Only the change from idle to pending kicks, so that a waiting waitEvents leaves its
            // poll and starts to watch the output queue for EV_TXEMPTY.
            if (!txPending_.exchange(true))
                kick();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The terminal has no room; the transfer stays open and progress waits for POLLOUT or the
        // deadline.
        if (n < 0 && errno == EAGAIN)
            return;
        const int e = n < 0 ? errno : EIO;
        if (e == EIO)
            markHungUp();
        finish(t, e);
        return;
    }
}

bool SerialDevice::readDone(Transfer& t, Clock::time_point now) {
    if (t.done == t.count)
        return true;
    switch (t.mode) {
    case Transfer::ReadMode::Immediate:
        return true;
    case Transfer::ReadMode::FirstByte:
        return t.done > 0 || now >= t.totalDeadline;
    case Transfer::ReadMode::Timed:
        if (t.hasTotal && now >= t.totalDeadline)
            return true;
        // The interval starts to count after the first bytes: with an interval of 50 and no total
        // limit, a read waits without end for its first byte, then ends 50 ms after bytes were
        // last copied to it.
        return t.interval && t.done > 0 && now - t.lastByte >= milliseconds(t.interval);
    }
    return true;
}

bool SerialDevice::writeDone(Transfer& t, Clock::time_point now) {
    return t.done == t.count || (t.hasTotal && now >= t.totalDeadline);
}

// Returns true once the transfer is complete, with the outcome in t.error; without wait it makes a
// single attempt. The abort is checked before the descriptor, so a device closed after abortAll
// gives ECANCELED and not EBADF.
bool SerialDevice::progress(Transfer& t, bool wait) {
    if (!t.started || t.complete)
        return true;
    for (;;) {
        if (abortGeneration_ != t.abortGeneration) {
            finish(t, ECANCELED);
            return true;
        }
        if (fd_ < 0) {
            finish(t, EBADF);
            return true;
        }
        const size_t before = t.done;
        if (t.write)
            writeStep(t);
        else
            readStep(t);
        if (t.complete)
            return true;
        const auto now = Clock::now();
        // A timeout is no error: the transfer completes with error 0 and done below count, and the
        // caller must compare the two, as transmitChar does.
        if (t.write ? writeDone(t, now) : readDone(t, now)) {
            finish(t, 0);
            return true;
        }
        if (!wait)
            return false;

        // This poll does not watch kickFd_, so the slice is what bounds the delay of an abort. A
        // deadline 120 ms away is waited for in about 50, 50 and 20 ms.
        int timeout = kSliceMs;
        if (t.hasTotal)
            timeout = std::min(timeout, msUntil(t.totalDeadline, now));
        if (!t.write && t.interval && t.done > 0)
            timeout = std::min(timeout, msUntil(t.lastByte + milliseconds(t.interval), now));
        pollfd p{fd_, static_cast<short>(t.write ? POLLOUT : POLLIN), 0};
        const int n = ::poll(&p, 1, std::max(timeout, 1));
        if (n < 0 && errno != EINTR) {
            finish(t, errno);
            return true;
        }
        if (n > 0 && (p.revents & POLLNVAL)) {
            finish(t, EBADF);
            return true;
        }
        // A hang-up with nothing left to read or no way to write ends the transfer.
        if (n > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & (POLLIN | POLLOUT)) &&
            t.done == before) {
            markHungUp();
            finish(t, EIO);
            return true;
        }
    }
}

void SerialDevice::abortAll() {
    // Raising the generation marks every transfer started before as cancelled, without a list of
    // them; each finds out at its next pass through progress.
    ++abortGeneration_;
    kick();
}

int SerialDevice::transmitChar(uint8_t c) {
    if (fd_ < 0)
        return EBADF;
    Transfer t;
    startWrite(t, &c, 1);
    // Waits to the end, so the transfer's pointer to the local c does not outlive this call.
    progress(t, true);
    if (t.error)
        return t.error;
    return t.done == 1 ? 0 : ETIMEDOUT;
}

int SerialDevice::purge(bool input, bool output) {
    if (fd_ < 0)
        return EBADF;
    // The terminal is flushed before the queue is cleared. The other way round, a fillQueue in
    // another thread could move old bytes into the queue just emptied.
    if (int e = tty::flush(fd_, input, output))
        return e;
    if (input) {
        std::lock_guard lock(rxMutex_);
        rxQueue_.clear();
        filter_.reset();
    }
    return 0;
}

int SerialDevice::inputCount(uint32_t& count) {
    count = 0;
    if (fd_ < 0)
        return EBADF;
    std::lock_guard lock(rxMutex_);
    // Bytes still with the terminal are fetched first, so they count too, as far as the queue has
    // room.
    const int e = fillQueue();
    count = static_cast<uint32_t>(rxQueue_.size());
    // What came before the device went is still there to be read.
    return count > 0 ? 0 : e;
}

int SerialDevice::outputCount(uint32_t& count) {
    count = 0;
    if (fd_ < 0)
        return EBADF;
    return tty::outputQueue(fd_, count);
}

int SerialDevice::modemStatus(uint32_t& status) {
    status = 0;
    if (fd_ < 0)
        return EBADF;
    uint32_t bits = 0;
    const int e = modemLines().getStatus(fd_, bits);
    // A device without modem lines reports success with all lines off.
    if (unsupported(e))
        return 0;
    if (e)
        return e;
    if (bits & TIOCM_CTS)
        status |= MS_CTS_ON;
    if (bits & TIOCM_DSR)
        status |= MS_DSR_ON;
    if (bits & TIOCM_RNG)
        status |= MS_RING_ON;
    if (bits & TIOCM_CAR)
        status |= MS_RLSD_ON;
    return 0;
}

int SerialDevice::setBreak(bool on) {
    if (fd_ < 0)
        return EBADF;
    const int e = modemLines().setBreak(fd_, on);
    return unsupported(e) ? 0 : e;
}

int SerialDevice::setDTR(bool on) {
    if (fd_ < 0)
        return EBADF;
    const int e = modemLines().setLines(fd_, TIOCM_DTR, on);
    return unsupported(e) ? 0 : e;
}

int SerialDevice::setRTS(bool on) {
    if (fd_ < 0)
        return EBADF;
    const int e = modemLines().setLines(fd_, TIOCM_RTS, on);
    return unsupported(e) ? 0 : e;
}

int SerialDevice::setXonXoff(bool on) {
    if (fd_ < 0)
        return EBADF;
    return tty::flowControl(fd_, on);
}

void SerialDevice::pollLines() {
    std::lock_guard lock(lineMutex_);
    if (countersValid_) {
        ModemLines::Counters c;
        if (modemLines().getCounters(fd_, c) != 0)
            return;
        uint32_t errors = 0;
        // Counters are compared for change, not size, so a wrap does no harm. Several changes
        // between two polls make one event: cts going from 5 to 7 sets EV_CTS once.
        if (c.cts != counters_.cts)
            pendingEvents_ |= EV_CTS;
        if (c.dsr != counters_.dsr)
            pendingEvents_ |= EV_DSR;
        if (c.dcd != counters_.dcd)
            pendingEvents_ |= EV_RLSD;
        if (c.rng != counters_.rng)
            pendingEvents_ |= EV_RING;
        if (c.brk != counters_.brk) {
            pendingEvents_ |= EV_BREAK;
            errors |= CE_BREAK;
        }
        if (c.frame != counters_.frame)
            errors |= CE_FRAME;
        if (c.overrun != counters_.overrun)
            errors |= CE_OVERRUN;
        if (c.parity != counters_.parity)
            errors |= CE_RXPARITY;
        if (c.bufOverrun != counters_.bufOverrun)
            errors |= CE_RXOVER;
        counters_ = c;
        if (errors) {
            pendingErrors_ |= errors;
            pendingEvents_ |= EV_ERR;
        }
    } else if (statusValid_) {
        uint32_t bits = 0;
        if (modemLines().getStatus(fd_, bits) != 0)
            return;
        // The fallback compares levels, so a line that changes and returns between two polls goes
        // unnoticed, and this branch yields no line errors.
        const uint32_t changed = bits ^ lastStatus_;
        if (changed & TIOCM_CTS)
            pendingEvents_ |= EV_CTS;
        if (changed & TIOCM_DSR)
            pendingEvents_ |= EV_DSR;
        if (changed & TIOCM_CAR)
            pendingEvents_ |= EV_RLSD;
        if ((changed & TIOCM_RNG) && !(bits & TIOCM_RNG)) // the trailing edge of a ring
            pendingEvents_ |= EV_RING;
        lastStatus_ = bits;
    }
}

int SerialDevice::takeLineErrors(uint32_t& errors) {
    errors = 0;
    if (fd_ < 0)
        return EBADF;
    // Polled before the lock is taken, since pollLines locks lineMutex_ itself. The errors are
    // then handed out once: a second call gives 0 unless something new has happened.
    if (linesPollable_)
        pollLines();
    std::lock_guard lock(lineMutex_);
    errors = pendingErrors_;
    pendingErrors_ = 0;
    return 0;
}

int SerialDevice::stateFlags(uint8_t& flags) {
    flags = 0;
    if (fd_ < 0)
        return EBADF;
    if (ctsFlow_) {
        uint32_t status = 0;
        if (modemStatus(status) == 0 && !(status & MS_CTS_ON))
            flags |= 0x01; // waiting for CTS
    }
    return 0;
}

void SerialDevice::markHungUp() {
    // The exchange records CE_IOE only at the first notice of the hang-up. lineMutex_ is taken
    // here, so callers must not hold it.
    if (!hungUp_.exchange(true)) {
        std::lock_guard lock(lineMutex_);
        pendingErrors_ |= CE_IOE;
    }
    kick();
}

void SerialDevice::kick() {
    if (kickFd_ >= 0) {
        const uint64_t one = 1;
        // The result can be ignored: the write fails with EAGAIN only when the counter is full,
        // and then the descriptor is readable anyway. Kicks add up and one read clears them.
        [[maybe_unused]] auto n = ::write(kickFd_, &one, sizeof one);
    }
}

// Returns at the first event in the mask, wake-up, hang-up or error; a result with none of these
// set means the time ran out. A negative timeoutMs waits without limit, and 0 still makes one full
// look at the port.
WaitResult SerialDevice::waitEvents(uint32_t mask, int wakeFd, int timeoutMs) {
    WaitResult r;
    if (fd_ < 0) {
        r.error = EBADF;
        return r;
    }
    const auto start = Clock::now();
    const bool watchLines =
        linesPollable_ && (mask & (EV_CTS | EV_DSR | EV_RLSD | EV_RING | EV_BREAK | EV_ERR));
    bool lastReadable = false;
    for (;;) {
        int remaining = -1;
        if (timeoutMs >= 0) {
            // Worked out anew in each pass, so the short polls do not lengthen the wait: with 100
            // ms asked and 30 spent, 70 remain.
            const auto spent = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
            remaining = std::max<int>(0, timeoutMs - static_cast<int>(spent.count()));
        }
        if (hungUp_) {
            r.hungUp = true;
            // The hang-up ends one wait at once, even when the mask lacks EV_ERR. Later calls
            // would otherwise return immediately each time and keep a calling loop spinning.
            if (!hangupReported_) {
                hangupReported_ = true;
                r.events = mask & EV_ERR;
                return r;
            }
            // Already reported: nothing more will come; wait only for the wake-up.
            pollfd p{wakeFd, POLLIN, 0};
            if (::poll(&p, 1, remaining) > 0 && (p.revents & POLLIN))
                r.woken = true;
            return r;
        }

        uint32_t events = 0;
        size_t queued = 0, raw = 0;
        uint64_t arrived = 0;
        int readError = 0;
        {
            std::lock_guard lock(rxMutex_);
            readError = fillQueue(&raw);
            queued = rxQueue_.size();
            arrived = rxArrived_;
        }
        // EIO is not returned as an error: fillQueue has marked the hang-up by then, and the loop
        // reports it as such.
        if (readError && readError != EIO) {
            r.error = readError;
            return r;
        }
        // Once what came before the end is reported, the end is.
        if (hungUp_ && arrived <= seenArrived_)
            continue;
        // Readable according to the last poll, yet nothing read: the third such pass in a row
        // counts as the end of the device. A single one may just mean that another thread read the
        // bytes first.
        if (lastReadable && raw == 0) {
            if (++emptyReadable_ >= kEmptyReadableLimit) {
                markHungUp();
                continue;
            }
        } else {
            emptyReadable_ = 0;
        }
        if (arrived > seenArrived_)
            events |= EV_RXCHAR;
        seenArrived_ = arrived;
        const uint64_t size = inputQueueSize_;
        // Four fifths full, in whole numbers: a queue of 4096 reaches it at 3277 bytes. above80_
        // makes the event come at the crossing only, and again after the level has fallen below.
        const bool above = size > 0 && uint64_t(queued) * 5 >= size * 4;
        if (above && !above80_)
            events |= EV_RX80FULL;
        above80_ = above;
        if (txPending_) {
            uint32_t out = 0;
            // The flag is cleared as the event is made, so EV_TXEMPTY comes once for each time the
            // output drains, until writeStep sets it again.
            if (tty::outputQueue(fd_, out) == 0 && out == 0 && txPending_.exchange(false))
                events |= EV_TXEMPTY;
        }
        if (watchLines)
            pollLines();
        {
            std::lock_guard lock(lineMutex_);
            events |= pendingEvents_;
            // Taking the events clears them all, so one outside the mask is not kept for a later
            // call. The errors behind them stay until takeLineErrors.
            pendingEvents_ = 0;
        }
        events &= mask;
        if (events) {
            r.events = events;
            return r;
        }
        if (remaining == 0)
            return r;

        // A full queue leaves bytes with the terminal, which keep the descriptor readable: look
        // again after a tick instead.
        const bool unread = queued >= std::max<uint64_t>(size, 1);
        int slice = remaining;
        // Line changes and a drained output do not make the descriptor readable, so they need a
        // look every 10 ms. Without such a reason the poll lasts for the whole remaining time, or
        // without limit at -1.
        if (watchLines || unread || txPending_)
            slice = slice < 0 ? kTickMs : std::min(slice, kTickMs);
        pollfd fds[3] = {{fd_, static_cast<short>(unread ? 0 : POLLIN), 0},
                         {wakeFd, POLLIN, 0},
                         {kickFd_, POLLIN, 0}};
        const int n = ::poll(fds, 3, slice);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.error = errno;
            return r;
        }
        if (fds[1].revents & POLLIN) {
            r.woken = true;
            return r;
        }
        if (fds[2].revents & POLLIN) {
            uint64_t value;
            // Emptied so that the next poll does not return at once; the loop then looks at
            // everything again, whatever the kick was for.
            [[maybe_unused]] auto got = ::read(kickFd_, &value, sizeof value);
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            markHungUp();
            continue;
        }
        lastReadable = (fds[0].revents & POLLIN) != 0;
    }
}

} // namespace platform::serial
