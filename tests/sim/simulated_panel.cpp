#include "tests/sim/simulated_panel.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace sim {

const std::string& SimulatedPanel::readCommand() {
    static const std::string command = "\n\rReadDevice\n\r";
    return command;
}

std::vector<uint8_t> SimulatedPanel::defaultReadReply() {
    const std::string reply = "\r\nCFGDATASEND";
    return std::vector<uint8_t>(reply.begin(), reply.end());
}

SimulatedPanel::SimulatedPanel() : readReply_(defaultReadReply()) {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
    termios raw{};
    if (tcgetattr(slave, &raw) == 0) {
        cfmakeraw(&raw);
        cfsetispeed(&raw, B115200);
        cfsetospeed(&raw, B115200);
        tcsetattr(slave, TCSANOW, &raw);
    }
    slaveKeep_ = slave;
    path_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        close(master_);
        close(slaveKeep_);
        throw std::runtime_error("pipe failed");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    thread_ = std::thread([this] { serve(); });
}

SimulatedPanel::~SimulatedPanel() {
    char stop = 1;
    (void)!write(wakeWrite_, &stop, 1);
    if (thread_.joinable())
        thread_.join();
    close(wakeRead_);
    close(wakeWrite_);
    close(slaveKeep_);
    close(master_);
}

void SimulatedPanel::serve() {
    uint8_t buffer[4096];
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        int r = poll(fds, 2, 500);
        if (r < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0)
                onBytes(buffer, static_cast<size_t>(n));
        }
    }
}

void SimulatedPanel::onBytes(const uint8_t* data, size_t n) {
    std::vector<uint8_t> reply;
    {
        std::lock_guard guard(lock_);
        received_.insert(received_.end(), data, data + n);
        commandTail_.append(reinterpret_cast<const char*>(data), n);
        const std::string& command = readCommand();
        size_t at = commandTail_.find(command);
        if (at != std::string::npos) {
            reply = readReply_;
            commandTail_.erase(0, at + command.size());
        } else if (commandTail_.size() > command.size()) {
            commandTail_.erase(0, commandTail_.size() - command.size());
        }
    }
    arrived_.notify_all();
    if (!reply.empty())
        send(reply);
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

void SimulatedPanel::send(const std::vector<uint8_t>& bytes) {
    size_t off = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (off < bytes.size() && std::chrono::steady_clock::now() < giveUp) {
        ssize_t n = write(master_, bytes.data() + off, bytes.size() - off);
        if (n > 0) {
            off += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 50);
        }
    }
}

void SimulatedPanel::send(const std::string& text) {
    send(std::vector<uint8_t>(text.begin(), text.end()));
}

void SimulatedPanel::setReadReply(std::vector<uint8_t> reply) {
    std::lock_guard guard(lock_);
    readReply_ = std::move(reply);
}

} // namespace sim
