#pragma once
// A pseudo-terminal pair for serial tests: the port opens the slave path, the test plays the far
// side on the master. Waits are bounded and pump the Qt event loop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <chrono>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) < 0)
            throw std::runtime_error("openpty failed");
        path_ = name;
    }
    ~PtyPair() {
        closeMaster();
        if (slave_ >= 0)
            ::close(slave_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& path() const { return path_; }
    int master() const { return master_; }
    void closeMaster() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    // Writes all of `data` from the far side.
    void send(const void* data, size_t n) const {
        const auto* p = static_cast<const char*>(data);
        while (n > 0) {
            const ssize_t w = ::write(master_, p, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                pollfd fd{master_, POLLOUT, 0};
                ::poll(&fd, 1, 100);
                continue;
            }
            p += w;
            n -= static_cast<size_t>(w);
        }
    }
    void send(const std::string& s) const { send(s.data(), s.size()); }

    // Reads from the far side until `n` bytes have come or `ms` have passed.
    std::string receive(size_t n, int ms = 2000) const {
        std::string out;
        QElapsedTimer timer;
        timer.start();
        while (out.size() < n && timer.elapsed() < ms) {
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, 20) <= 0)
                continue;
            char buf[4096];
            const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
            if (r > 0)
                out.append(buf, static_cast<size_t>(r));
        }
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Runs the event loop until `done` holds or `ms` have passed; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done())
            ::poll(nullptr, 0, 1); // deliveries come from another thread
    }
    return done();
}
