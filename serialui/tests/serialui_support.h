#pragma once
// What the serial UI tests share: a pseudo-terminal whose slave a port opens while the test plays
// the device on the master, bounded waits that pump the event loop, and answers for the modal
// form hook.
#include "serialui/dialog_hooks.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <cerrno>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace serialui_testing {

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
    int slave() const { return slave_; }
    void closeMaster() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    void send(const std::string& s) const {
        const char* p = s.data();
        size_t n = s.size();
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

    // What the port wrote, until `n` bytes have come or `ms` have passed; the event loop runs
    // meanwhile, so the program can answer.
    std::string receive(size_t n, int ms = 3000) const {
        std::string out;
        QElapsedTimer timer;
        timer.start();
        while (out.size() < n && timer.elapsed() < ms) {
            QCoreApplication::processEvents();
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, 5) <= 0)
                continue;
            char buf[4096];
            const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
            if (r > 0)
                out.append(buf, static_cast<size_t>(r));
        }
        return out;
    }

    // Whatever the port wrote within `ms` (to see that nothing came).
    std::string drain(int ms = 150) const {
        std::string out;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents();
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, 5) <= 0)
                continue;
            char buf[4096];
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r > 0)
                out.append(buf, static_cast<size_t>(r));
        }
        return out;
    }

    termios slaveSettings() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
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
        if (!done())
            ::poll(nullptr, 0, 1);
    }
    return done();
}

// Runs the event loop for `ms` (to see that something does not happen).
inline void settle(int ms = 100) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ::poll(nullptr, 0, 1);
    }
}

// Answers every modal form with `answer` after `fill` has worked on it; restores the previous
// hook when it goes.
class ModalAnswer {
public:
    template <class Form>
    ModalAnswer(int answer, std::function<void(Form&)> fill)
        : previous_(serialui::setModalFormHandler([this, answer, fill](QDialog& form) {
              ++shown;
              if (fill) {
                  auto* f = dynamic_cast<Form*>(&form);
                  if (!f)
                      throw std::runtime_error("unexpected form");
                  fill(*f);
              }
              return answer;
          })) {}
    explicit ModalAnswer(int answer)
        : previous_(serialui::setModalFormHandler([this, answer](QDialog&) {
              ++shown;
              return answer;
          })) {}
    ~ModalAnswer() { serialui::setModalFormHandler(previous_); }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    int shown = 0;

private:
    serialui::ModalFormHandler previous_;
};

} // namespace serialui_testing

#include "platform/serial/port_list.h"
#include "serialui/serial_lists.h"

#include <QTemporaryDir>
#include <filesystem>
#include <vector>

namespace serialui_testing {

// A sysfs tty folder of our own, listing pseudo-terminals under /dev/pts by number, and made the
// source of the port lists while it lives.
class FakePortTree {
public:
    explicit FakePortTree(const std::vector<std::string>& devicePaths) {
        namespace fs = std::filesystem;
        for (const std::string& path : devicePaths) {
            const fs::path name = fs::path(path).filename();
            fs::create_directories(fs::path(dir_.path().toStdString()) / name / "device");
        }
        const std::string root = dir_.path().toStdString();
        previous_ = serialui::setSerialPortLister([root, devicePaths] {
            // Every listed path lives in one folder (the first one's).
            const std::string folder =
                devicePaths.empty() ? "/dev" : std::filesystem::path(devicePaths[0]).parent_path();
            return platform::serial::listSerialPorts(root, folder);
        });
    }
    ~FakePortTree() { serialui::setSerialPortLister(previous_); }
    FakePortTree(const FakePortTree&) = delete;
    FakePortTree& operator=(const FakePortTree&) = delete;

private:
    QTemporaryDir dir_;
    serialui::SerialPortLister previous_;
};

} // namespace serialui_testing
