#pragma once
// A fake hidraw world for tests: a sysfs class folder and a device folder in a temp directory,
// with FIFOs standing for the device nodes.
#include "platform/hid/hidraw.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class FakeHidTree {
public:
    FakeHidTree() {
        ::mkdir((root() + "/sys").c_str(), 0755);
        ::mkdir((root() + "/dev").c_str(), 0755);
    }
    ~FakeHidTree() {
        for (auto& [name, fd] : writers_)
            ::close(fd);
    }

    platform::hid::HidrawPaths paths() const { return {root() + "/sys", root() + "/dev"}; }

    // The sysfs entry of a node; `withNode` also creates its device node.
    void add(const std::string& name, unsigned vendor, unsigned product, bool withNode = true,
             const std::vector<uint8_t>& descriptor = {}) {
        const std::string dir = root() + "/sys/" + name;
        ::mkdir(dir.c_str(), 0755);
        ::mkdir((dir + "/device").c_str(), 0755);
        char id[64];
        std::snprintf(id, sizeof id, "HID_ID=0003:%08X:%08X", vendor, product);
        std::ofstream(dir + "/device/uevent") << "DRIVER=hid-generic\n" << id << "\nHID_NAME=x\n";
        if (!descriptor.empty())
            std::ofstream(dir + "/device/report_descriptor", std::ios::binary)
                .write(reinterpret_cast<const char*>(descriptor.data()),
                       static_cast<std::streamsize>(descriptor.size()));
        if (withNode)
            plug(name);
    }
    void plug(const std::string& name) { ::mkfifo(node(name).c_str(), 0600); }
    void unplug(const std::string& name) {
        if (auto it = writers_.find(name); it != writers_.end()) {
            ::close(it->second);
            writers_.erase(it);
        }
        ::unlink(node(name).c_str());
    }

    // Writes one report (as the kernel hands it: without report id unless the device uses them).
    bool write(const std::string& name, const std::vector<uint8_t>& report) {
        int& fd = writers_[name];
        if (fd <= 0)
            fd = ::open(node(name).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 &&
               ::write(fd, report.data(), report.size()) == static_cast<ssize_t>(report.size());
    }

    // A 64-byte report: length byte then payload, zero-filled.
    static std::vector<uint8_t> report(int8_t length, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> r(64, 0);
        r[0] = static_cast<uint8_t>(length);
        for (std::size_t i = 0; i < payload.size() && i + 1 < r.size(); ++i)
            r[i + 1] = payload[i];
        return r;
    }

    std::string node(const std::string& name) const { return root() + "/dev/" + name; }
    std::string root() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
    std::map<std::string, int> writers_;
};

// Runs the event loop until `done` holds or `ms` have passed; returns `done()`.
inline bool runUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!done())
            ::poll(nullptr, 0, 1); // deliveries come from another thread
    }
    return done();
}
