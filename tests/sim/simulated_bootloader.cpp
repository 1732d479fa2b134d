/*
 * Plays a device bootloader on a pseudo-terminal and checks the firmware sent to it against a
 * file. The constructor cuts the file into records, opens the line and starts a thread in which
 * serve() reads bytes and onBytes() runs them through a state machine. Nothing is accepted until
 * reset() has sent the greeting. The state shared with the caller's threads is guarded by lock_,
 * and changed_ wakes the waiting methods. RunBootloaderProgram wraps this in a command that
 * reports progress and resets on each input line.
 */
#include "tests/sim/simulated_bootloader.h"
#include "tests/sim/pty_line.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace sim {

std::string SimulatedBootloader::greeting(BootModel model) {
    return model == BootModel::JQ8 ? "JQ8_boot_v1" : "HX1_071122";
}

std::vector<std::vector<uint8_t>>
SimulatedBootloader::wireRecords(BootModel model, const std::vector<uint8_t>& file, bool* damaged) {
    // The device's own reading of the file, kept apart from the program's.
    std::vector<std::vector<uint8_t>> records;
    // Each stored record is a two-byte length and its data, and the result puts the high length
    // byte first for all models. A JQ8 file with 03 00 and an HX2 file with 00 03 both give n = 3
    // and a wire record starting 00 03.
    size_t at = 0;
    bool bad = false;
    while (at < file.size()) {
        // A single leftover byte cannot hold a length. As with data cut short below, the loop ends
        // and the whole records read so far stay in the result.
        if (file.size() - at < 2) {
            bad = true;
            break;
        }
        const unsigned a = file[at], b = file[at + 1];
        const size_t n = model == BootModel::JQ8 ? (b << 8 | a) : (a << 8 | b);
        if (file.size() - at - 2 < n) {
            bad = true;
            break;
        }
        std::vector<uint8_t> wire{static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF)};
        wire.insert(wire.end(), file.begin() + static_cast<long>(at + 2),
                    file.begin() + static_cast<long>(at + 2 + n));
        records.push_back(std::move(wire));
        at += 2 + n;
    }
    if (damaged)
        *damaged = bad;
    return records;
}

SimulatedBootloader::SimulatedBootloader(BootModel model, std::vector<uint8_t> encFile)
    : model_(model), expected_(wireRecords(model, encFile, &fileDamaged_)) {
    const PtyLine line = OpenPtyLine();
    master_ = line.master;
    slaveKeep_ = line.slave;
    path_ = line.path;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        // The destructor does not run when a constructor throws, so the line has to be closed
        // here.
        close(master_);
        close(slaveKeep_);
        throw std::runtime_error("pipe failed");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // Started last, because serve() uses the descriptors set above at once.
    thread_ = std::thread([this] { serve(); });
}

SimulatedBootloader::~SimulatedBootloader() {
    // The byte makes the poll in serve() return, so the thread ends without waiting out its 500
    // ms. The join must come before the closes, or the thread could use a closed descriptor.
    char stop = 1;
    (void)!write(wakeWrite_, &stop, 1);
    if (thread_.joinable())
        thread_.join();
    close(wakeRead_);
    close(wakeWrite_);
    if (slaveKeep_ >= 0)
        close(slaveKeep_);
    if (master_ >= 0)
        close(master_);
}

void SimulatedBootloader::serve() {
    uint8_t buffer[4096];
    for (;;) {
        int master;
        {
            std::lock_guard guard(lock_);
            master = master_;
        }
        // After a dropped line master is -1, which poll ignores, so the thread then waits only for
        // the stop byte.
        pollfd fds[2] = {{master, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int r = poll(fds, 2, 500);
        if (r < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (master >= 0 && (fds[0].revents & POLLIN)) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                onBytes(buffer, static_cast<size_t>(n));
        }
    }
}

// Runs on the serving thread. The input may split or join records anywhere, so progress is kept in
// current_ and accepted_ between calls. Replies are gathered under the lock and sent after it is
// released, because sendText takes the same non-recursive mutex and would deadlock.
void SimulatedBootloader::onBytes(const uint8_t* data, size_t n) {
    std::string reply;
    bool drop = false;
    {
        std::lock_guard guard(lock_);
        received_.insert(received_.end(), data, data + n);
        for (size_t i = 0; i < n && !drop; ++i) {
            const uint8_t byte = data[i];
            switch (state_) {
            case State::Off:
            case State::Halted:
                break;
            case State::Greeted:
                if (byte == 'A') {
                    state_ = State::Receiving;
                    reply += "\r\nBOOT\r\n";
                }
                break;
            case State::Done:
                if (error_.empty())
                    error_ = "bytes after the last record";
                state_ = State::Halted;
                break;
            case State::Receiving: {
                // Reached when the file gave no records or its end was damaged; otherwise the last
                // record has already moved the state to Done or Halted.
                if (accepted_ >= expected_.size()) {
                    if (error_.empty())
                        error_ = "bytes after the last record";
                    state_ = State::Halted;
                    break;
                }
                const std::vector<uint8_t>& want = expected_[accepted_];
                const size_t pos = current_.size();
                current_.push_back(byte);
                // Positions count the length bytes too: with a record 00 03 and three data bytes,
                // a wrong first data byte is reported at byte 2. The first mismatch halts the
                // device until the next reset.
                if (pos >= want.size() || want[pos] != byte) {
                    error_ = "record " + std::to_string(accepted_) + " differs at byte " +
                             std::to_string(pos);
                    reply += "\r\nCRCERROR\r\n";
                    state_ = State::Halted;
                    break;
                }
                if (current_.size() < want.size())
                    break;
                // Counted before the fault is looked up, so a record that triggers a fault still
                // shows as accepted.
                const size_t index = accepted_++;
                current_.clear();
                auto fault = faults_.find(index);
                if (fault != faults_.end()) {
                    state_ = State::Halted;
                    switch (fault->second) {
                    case Fault::CrcError:
                        reply += "\r\nCRCERROR\r\n";
                        break;
                    case Fault::UnknownCommand:
                        reply += "\r\nUNKNOWNCOMMAND\r\n";
                        break;
                    case Fault::Silent:
                        break;
                    case Fault::DropLine:
                        // The lock is already held here. Setting drop ends the byte loop and
                        // discards any replies gathered so far, as there is no line left to send
                        // them on.
                        dropLineLocked();
                        drop = true;
                        break;
                    }
                } else if (accepted_ == expected_.size() && !fileDamaged_) {
                    state_ = State::Done;
                    reply += model_ == BootModel::JQ8 ? "\r\nRESET\r\n" : "\r\nACK\r\n";
                } else {
                    reply += "\r\nACK\r\n";
                }
                break;
            }
            }
        }
    }
    changed_.notify_all();
    if (!reply.empty() && !drop)
        sendText(reply);
}

// The far end hangs up: the program's side of the pty sees the line gone.
void SimulatedBootloader::dropLineLocked() {
    if (master_ >= 0)
        close(master_);
    // The value -1 keeps the destructor from closing the descriptor again and makes sendText
    // return.
    master_ = -1;
    if (slaveKeep_ >= 0)
        close(slaveKeep_);
    slaveKeep_ = -1;
    dropped_ = true;
}

void SimulatedBootloader::sendText(const std::string& text) {
    size_t off = 0;
    // The master is non-blocking and may take only part of the text, so writing goes on from off.
    // The limit keeps a program that never reads from holding this thread for more than about five
    // seconds.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (off < text.size() && std::chrono::steady_clock::now() < giveUp) {
        int master;
        {
            std::lock_guard guard(lock_);
            master = master_;
        }
        if (master < 0)
            return;
        const ssize_t n = write(master, text.data() + off, text.size() - off);
        if (n > 0) {
            off += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pollfd p{master, POLLOUT, 0};
            poll(&p, 1, 50);
        }
    }
}

void SimulatedBootloader::reset() {
    {
        std::lock_guard guard(lock_);
        // The state changes before the greeting goes out, so an 'A' sent in quick answer is not
        // ignored. Faults and a dropped line outlast the reset: the same record fails again until
        // clearFaults(), and after a drop no greeting is sent.
        state_ = State::Greeted;
        received_.clear();
        current_.clear();
        accepted_ = 0;
        error_.clear();
    }
    changed_.notify_all();
    sendText("\r\n" + greeting(model_) + "\r\n");
}

void SimulatedBootloader::failAtRecord(size_t index, Fault fault) {
    std::lock_guard guard(lock_);
    faults_[index] = fault;
}

void SimulatedBootloader::clearFaults() {
    std::lock_guard guard(lock_);
    faults_.clear();
}

size_t SimulatedBootloader::recordsAccepted() const {
    std::lock_guard guard(lock_);
    return accepted_;
}

bool SimulatedBootloader::complete() const {
    std::lock_guard guard(lock_);
    // Any byte after the last record turns Done into Halted, so a true result can later become
    // false.
    return state_ == State::Done && error_.empty();
}

std::string SimulatedBootloader::error() const {
    std::lock_guard guard(lock_);
    return error_;
}

std::vector<uint8_t> SimulatedBootloader::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

bool SimulatedBootloader::lineDropped() const {
    std::lock_guard guard(lock_);
    return dropped_;
}

bool SimulatedBootloader::waitForRecords(size_t count, int timeoutMs) const {
    std::unique_lock guard(lock_);
    // The count is a total since the last reset, not a number of further records. If it is already
    // reached, the call returns at once.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return accepted_ >= count; });
}

bool SimulatedBootloader::waitForBytes(size_t count, int timeoutMs) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_.size() >= count; });
}

int RunBootloaderProgram(int argc, char** argv) {
    // A record at which the device misbehaves: its CRC check fails, or its line drops (the
    // device's side of the pty closes, as when its adapter is pulled).
    std::optional<size_t> faultAt;
    SimulatedBootloader::Fault fault = SimulatedBootloader::Fault::CrcError;
    // At most eight digits are let through, so stoul cannot overflow. Six arguments with a bad
    // option or number fall to the usage message, since argc is not 4 either.
    if (argc == 6 &&
        (std::string(argv[4]) == "--crc-error-at" || std::string(argv[4]) == "--drop-line-at") &&
        std::string(argv[5]).find_first_not_of("0123456789") == std::string::npos &&
        !std::string(argv[5]).empty() && std::string(argv[5]).size() < 9) {
        faultAt = std::stoul(argv[5]);
        if (std::string(argv[4]) == "--drop-line-at")
            fault = SimulatedBootloader::Fault::DropLine;
    } else if (argc != 4) {
        std::fprintf(stderr, "usage: kx_sim_panel boot HX2|HX3|JQ8 <file.enc> "
                             "[--crc-error-at RECORD | --drop-line-at RECORD]\n");
        return 2;
    }
    const std::string m = argv[2];
    if (m != "HX2" && m != "HX3" && m != "JQ8") {
        std::fprintf(stderr, "kx_sim_panel: unknown model '%s'\n", m.c_str());
        return 2;
    }
    const BootModel model = m == "JQ8"   ? BootModel::JQ8
                            : m == "HX2" ? BootModel::HX2
                                         : BootModel::HX3;
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kx_sim_panel: cannot read '%s'\n", argv[3]);
        return 1;
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    try {
        SimulatedBootloader boot(model, std::move(file));
        if (faultAt)
            boot.failAtRecord(*faultAt, fault);
        // Both the main thread and the watch thread print, and the mutex keeps each line and its
        // flush together.
        std::mutex printing;
        auto say = [&printing](const std::string& line) {
            std::lock_guard guard(printing);
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
        say(boot.devicePath());
        say("Press Enter to reset the device.");
        // What the device has taken in, as it changes: records accepted, then "complete",
        // "line dropped" or the first thing that differed from the file.
        std::atomic<bool> stop{false};
        std::thread watch([&] {
            std::string last;
            while (!stop) {
                const std::string error = boot.error();
                std::string now = "records " + std::to_string(boot.recordsAccepted()) + " of " +
                                  std::to_string(boot.recordCount());
                if (!error.empty())
                    now = "error: " + error;
                else if (boot.lineDropped())
                    now = "line dropped";
                else if (boot.complete())
                    now = "complete";
                // The opening "records 0 of N" is held back, but last is still set, so a return to
                // zero after a reset is printed.
                if (now != last && !(last.empty() && now.rfind("records 0 ", 0) == 0))
                    say(now);
                last = now;
                // Wakes on the next record or after 100 ms, so errors, drops and the stop flag,
                // which add no record, are noticed too.
                boot.waitForRecords(boot.recordsAccepted() + 1, 100);
            }
        });
        std::string line;
        while (std::getline(std::cin, line)) {
            boot.reset();
            say("reset");
        }
        // Reached at the end of the standard input. The watch thread uses boot, so it must be
        // joined before boot is destroyed.
        stop = true;
        watch.join();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx_sim_panel: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace sim
