/*
 * Plays the panel's end of a pseudo-terminal from a background thread. serve() waits for bytes,
 * onBytes() records them and turns them into a reply under lock_, and send() writes that reply
 * once the lock is free again. Without a model a plain text search finds the read command; with
 * one, a byte-by-byte state machine follows commands, image blocks and clock bytes. Test threads
 * share the recorded bytes, image, faults and counters with the serving thread through lock_. The
 * constructor starts the thread last, and the destructor joins it before closing what it polls.
 */
#include "tests/sim/simulated_panel.h"
#include "tests/sim/pty_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {
constexpr size_t kImageBlock = 4096;
const std::string kHeader = "\n\rCFGDATA";
const std::string kGetTimer = "\rGetTimer";
const std::string kSetTimer = "\rSetTimer";

// The size test comes first so that the subtraction cannot wrap when s is shorter than tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
void append(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}
} // namespace

const std::string& SimulatedPanel::readCommand() {
    static const std::string command = "\n\rReadDevice\n\r";
    return command;
}

std::vector<uint8_t> SimulatedPanel::defaultReadReply() {
    const std::string reply = "\r\nCFGDATASEND";
    return std::vector<uint8_t>(reply.begin(), reply.end());
}

// HX2 gets its check word from SealImageHX2. HX3 gets six characters without a terminator at
// 12280..12285, inside its 12288 bytes.
std::vector<uint8_t> SimulatedPanel::defaultImage(PanelModel model) {
    std::vector<uint8_t> image(ImageSize(model), 0);
    if (model == PanelModel::HX2)
        SealImageHX2(image);
    else
        std::memcpy(image.data() + 12280, "130517", 6);
    return image;
}

SimulatedPanel::SimulatedPanel() : readReply_(defaultReadReply()) {
    start();
}

SimulatedPanel::SimulatedPanel(PanelModel model) : model_(model), image_(defaultImage(model)) {
    // Called from the constructor body, when all members, including those declared after thread_,
    // are ready for the new thread.
    start();
}

void SimulatedPanel::start() {
    const PtyLine line = OpenPtyLine();
    master_ = line.master;
    slaveKeep_ = line.slave;
    path_ = line.path;
    int pipeFds[2];
    // The destructor does not run when a constructor throws, so both pty ends are closed here by
    // hand.
    if (pipe(pipeFds) != 0) {
        close(master_);
        close(slaveKeep_);
        throw std::runtime_error("pipe failed");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // Started last because serve() uses master_ and wakeRead_ at once.
    thread_ = std::thread([this] { serve(); });
}

SimulatedPanel::~SimulatedPanel() {
    // The flag ends a send() in progress and the pipe byte wakes poll() without waiting out its
    // 500 ms. The descriptors stay open until the join, since the thread may still be using them.
    stopping_ = true;
    char stop = 1;
    (void)!write(wakeWrite_, &stop, 1);
    if (thread_.joinable())
        thread_.join();
    close(wakeRead_);
    close(wakeWrite_);
    closeLine();
}

// May run twice, first for a simulated hang-up and again in the destructor; the -1 values make the
// second call do nothing.
void SimulatedPanel::closeLine() {
    if (slaveKeep_ >= 0)
        close(slaveKeep_);
    slaveKeep_ = -1;
    const int master = master_.exchange(-1);
    if (master >= 0)
        close(master);
}

void SimulatedPanel::pace(std::chrono::steady_clock::time_point& due, size_t bytes) {
    // Within a burst the schedule holds, so a late wake-up is made up by the next chunks; after
    // a pause the line starts afresh.
    const auto now = std::chrono::steady_clock::now();
    if (now - due > std::chrono::milliseconds(20))
        due = now;
    // One byte takes about 86.8 µs, so a 16-byte chunk moves the schedule by about 1.39 ms and a
    // 64-byte chunk by about 5.56 ms.
    due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kByteSeconds * static_cast<double>(bytes)));
    std::this_thread::sleep_until(due);
}

void SimulatedPanel::serve() {
    uint8_t buffer[4096];
    while (!stopping_) {
        // After a hang-up master_ is -1, which poll() skips, so the thread then just waits for the
        // stop byte.
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        int r = poll(fds, 2, 500);
        // After EINTR both revents are still 0, so the loop simply polls again.
        if (r < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            bool paced;
            {
                std::lock_guard guard(lock_);
                paced = paced_;
            }
            // Paced, the panel takes bytes in no faster than the line brings them; the pty
            // holds the rest back from the program.
            ssize_t n = read(master_, buffer, paced ? 64 : sizeof buffer);
            if (n > 0) {
                // The wait comes before onBytes(), so paced bytes are not seen in received()
                // before the line could have delivered them.
                if (paced)
                    pace(inDue_, static_cast<size_t>(n));
                onBytes(buffer, static_cast<size_t>(n));
            }
        }
    }
}

void SimulatedPanel::onBytes(const uint8_t* data, size_t n) {
    // Filled under lock_ but sent after its release, because send() takes lock_ itself and would
    // deadlock.
    std::vector<uint8_t> reply;
    {
        std::lock_guard guard(lock_);
        received_.insert(received_.end(), data, data + n);
        if (model_) {
            for (size_t i = 0; i < n; ++i)
                onPanelByte(data[i], reply);
        } else {
            commandTail_.append(reinterpret_cast<const char*>(data), n);
            const std::string& command = readCommand();
            size_t at = commandTail_.find(command);
            if (at != std::string::npos) {
                reply = readReply_;
                // Bytes after the command stay for the next call. Without a match the last 14
                // bytes, the command's length, are kept, so a command split 10 + 4 over two reads
                // is still found.
                commandTail_.erase(0, at + command.size());
            } else if (commandTail_.size() > command.size()) {
                commandTail_.erase(0, commandTail_.size() - command.size());
            }
        }
    }
    // Waiters wake before the reply is sent, so seeing the bytes arrive does not mean the answer
    // is out.
    arrived_.notify_all();
    if (!reply.empty())
        send(reply);
    bool hangUp;
    {
        std::lock_guard guard(lock_);
        hangUp = std::exchange(hangUpDue_, false);
    }
    if (hangUp)
        closeLine();
}

// Runs with lock_ held. A silent panel still stores blocks and sets its clock; just the answers
// are left out. Several commands in one read add their answers to reply in order.
void SimulatedPanel::onPanelByte(uint8_t b, std::vector<uint8_t>& reply) {
    const bool silent = faults_.silent;
    switch (state_) {
    case State::Dropped:
        return;
    case State::Block:
        blockBuf_.push_back(b);
        // Counted after the byte is stored, so a value of 1000 drops on the 1000th byte of the
        // block. The cut block never reaches finishBlock().
        if (faults_.dropAfterBytes && faults_.dropBlock == block_ &&
            blockBuf_.size() == *faults_.dropAfterBytes) {
            state_ = State::Dropped;
            hangUpDue_ = faults_.hangUp;
            return;
        }
        if (blockBuf_.size() == kImageBlock + 2) {
            state_ = State::Command;
            std::vector<uint8_t> answer;
            finishBlock(answer);
            if (!silent)
                reply.insert(reply.end(), answer.begin(), answer.end());
        }
        return;
    case State::ClockPayload:
        // These six bytes are taken as they come, with no search for commands and no range check.
        clockBuf_.push_back(b);
        if (clockBuf_.size() == 6) {
            std::copy(clockBuf_.begin(), clockBuf_.end(), clock_.begin());
            ++clockSets_;
            state_ = State::Command;
        }
        return;
    case State::HeaderId: {
        const int id = b;
        // HX2 numbers blocks from the character '1', HX3 from the byte 2: '1' - '0' and 2 - 1 both
        // give block 1. An id out of range is discarded and the panel waits for a new command.
        block_ = *model_ == PanelModel::HX2 ? id - '0' : id - 1;
        if (block_ < 1 || block_ > static_cast<int>(BlockCount(*model_))) {
            state_ = State::Command;
            return;
        }
        blockBuf_.clear();
        state_ = State::Block;
        return;
    }
    case State::Command:
        break;
    }
    commandTail_ += static_cast<char>(b);
    // The longest command has 14 bytes, so 32 are enough to match; other input, such as the exit
    // command, just scrolls out.
    if (commandTail_.size() > 32)
        commandTail_.erase(0, commandTail_.size() - 32);
    if (endsWith(commandTail_, readCommand())) {
        commandTail_.clear();
        if (!silent) {
            std::vector<uint8_t> r = readReply();
            reply.insert(reply.end(), r.begin(), r.end());
        }
    } else if (endsWith(commandTail_, kGetTimer)) {
        commandTail_.clear();
        if (!silent) {
            append(reply, "\r\nSystemTime");
            reply.insert(reply.end(), clock_.begin(), clock_.end());
        }
    } else if (endsWith(commandTail_, kSetTimer)) {
        commandTail_.clear();
        // A finished clock payload leaves its six bytes here, so they must go before the next one
        // is counted.
        clockBuf_.clear();
        state_ = State::ClockPayload;
    } else if (endsWith(commandTail_, kHeader)) {
        commandTail_.clear();
        state_ = State::HeaderId;
    }
}

void SimulatedPanel::finishBlock(std::vector<uint8_t>& answer) {
    const PanelModel m = *model_;
    std::vector<uint8_t> plain;
    const bool good = DecodeWrittenBlock(m, blockBuf_.data(), plain);
    if (block_ == 1) {
        // Block 1 begins a new image and forgets earlier errors. Later blocks are copied in only
        // while pending_ has its full size; block 3 goes to offset 8192.
        pending_.assign(ImageSize(m), 0);
        blockBad_ = false;
    }
    if (pending_.size() == ImageSize(m) && good)
        std::copy(plain.begin(), plain.end(), pending_.begin() + (block_ - 1) * kImageBlock);
    if (good)
        ++blocksWritten_;
    // The error sticks until the next block 1, so a bad first HX2 block still spoils the answer
    // given after block 2.
    blockBad_ = blockBad_ || !good || faults_.writeErrorAtBlock == block_;
    const bool last = block_ == static_cast<int>(BlockCount(m));
    // Holds back just the "CfgOK" answer; the blocks are still stored. With a limit of 1 an HX2
    // panel gives no "CfgOK", as its answer belongs to block 2.
    const bool answers = !faults_.answerBlocksUpTo || block_ <= *faults_.answerBlocksUpTo;
    if (m == PanelModel::HX3 && blockBad_) {
        ++writeErrors_;
        append(answer, "\r\nWRITEERROR\r\n");
        pending_.clear();
        return;
    }
    if (last && !blockBad_ && !pending_.empty()) {
        image_ = pending_;
        ++imagesWritten_;
    }
    if (m == PanelModel::HX2 && !last)
        return; // one answer for the whole image
    if (m == PanelModel::HX2 && blockBad_) {
        ++writeErrors_;
        append(answer, "\r\nWRITEERROR\r\n");
        return;
    }
    if (answers)
        append(answer, "\r\nCfgOK\r\n");
}

std::vector<uint8_t> SimulatedPanel::readReply() {
    const PanelModel m = *model_;
    std::vector<uint8_t> r;
    append(r, "\r\nVerID:" + version_ + "\r\nCFGDATASEND");
    std::vector<uint8_t> transfer = EncodeReadTransfer(m, image_);
    // The offset counts from the first transfer byte, after the text, and the held image stays
    // unchanged.
    if (faults_.corruptReadAt && *faults_.corruptReadAt < transfer.size())
        transfer[*faults_.corruptReadAt] ^= 0x10;
    if (faults_.dropAfterBytes) {
        // A limit beyond the end leaves the transfer whole.
        transfer.resize(std::min(transfer.size(), *faults_.dropAfterBytes));
        hangUpDue_ = faults_.hangUp;
    }
    r.insert(r.end(), transfer.begin(), transfer.end());
    return r;
}

std::vector<uint8_t> SimulatedPanel::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

void SimulatedPanel::clearReceived() {
    std::lock_guard guard(lock_);
    received_.clear();
}

bool SimulatedPanel::waitForBytes(size_t count, int timeoutMs) const {
    std::unique_lock guard(lock_);
    return arrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_.size() >= count; });
}

bool SimulatedPanel::waitFor(const std::function<bool()>& pred, int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // pred runs without lock_ because the getters take it. A change between the test and the wait
    // can be missed, so each wait is capped at 10 ms.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::unique_lock guard(lock_);
        arrived_.wait_for(guard, std::chrono::milliseconds(10));
    }
    return true;
}

void SimulatedPanel::send(const std::vector<uint8_t>& bytes) {
    bool paced;
    {
        std::lock_guard guard(lock_);
        paced = paced_;
    }
    std::lock_guard sending(sendLock_);
    const size_t chunk = paced ? 16 : bytes.size();
    size_t off = 0;
    // Bounds the whole call, not one write. A paced HX3 transfer of 12294 bytes needs about 1.07
    // s.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (off < bytes.size() && !stopping_ && std::chrono::steady_clock::now() < giveUp) {
        const size_t want = std::min(chunk, bytes.size() - off);
        ssize_t n = write(master_, bytes.data() + off, want);
        if (n > 0) {
            off += static_cast<size_t>(n);
            if (paced)
                pace(outDue_, static_cast<size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            // Waits at most 50 ms for room, so that stopping_ and the deadline are checked again
            // soon.
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 50);
        }
    }
}

void SimulatedPanel::send(const std::string& text) {
    send(std::vector<uint8_t>(text.begin(), text.end()));
}

// A panel with a model does not use this reply; it builds its own in readReply().
void SimulatedPanel::setReadReply(std::vector<uint8_t> reply) {
    std::lock_guard guard(lock_);
    readReply_ = std::move(reply);
}

void SimulatedPanel::setImage(std::vector<uint8_t> image) {
    std::lock_guard guard(lock_);
    // Short images are padded with zeros and long ones cut, so the transfer code gets a full
    // image. An HX2 check word is not renewed here.
    if (model_)
        image.resize(ImageSize(*model_));
    image_ = std::move(image);
}

std::vector<uint8_t> SimulatedPanel::image() const {
    std::lock_guard guard(lock_);
    return image_;
}

void SimulatedPanel::setVersionText(const std::string& text) {
    std::lock_guard guard(lock_);
    version_ = text;
}

void SimulatedPanel::setFaults(const PanelFaults& faults) {
    std::lock_guard guard(lock_);
    faults_ = faults;
    // New faults revive a dropped panel, which then waits for a command; a closed line stays
    // closed.
    if (state_ == State::Dropped)
        state_ = State::Command;
}

void SimulatedPanel::setPaced(bool paced) {
    std::lock_guard guard(lock_);
    paced_ = paced;
}

// Does not raise clockSets_, which counts clocks set over the line.
void SimulatedPanel::setClock(const std::array<uint8_t, 6>& clock) {
    std::lock_guard guard(lock_);
    clock_ = clock;
}

std::array<uint8_t, 6> SimulatedPanel::clock() const {
    std::lock_guard guard(lock_);
    return clock_;
}

int SimulatedPanel::clockSets() const {
    std::lock_guard guard(lock_);
    return clockSets_;
}

// Also counts a block with a correct check word that a fault then answers with an error.
int SimulatedPanel::blocksWritten() const {
    std::lock_guard guard(lock_);
    return blocksWritten_;
}

int SimulatedPanel::writeErrors() const {
    std::lock_guard guard(lock_);
    return writeErrors_;
}

int SimulatedPanel::imagesWritten() const {
    std::lock_guard guard(lock_);
    return imagesWritten_;
}

} // namespace sim
