#pragma once
// HID interfaces through the kernel's hidraw nodes: finding a device by its vendor and product
// ids in sysfs, reading its input reports without waiting, and noticing nodes that come and go.
// The sysfs folder and the device folder are parameters, so a fake tree can stand in for both.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace platform::hid {

struct HidrawPaths {
    std::string sysClassHidraw = "/sys/class/hidraw";
    std::string devFolder = "/dev";
};

struct HidId {
    uint32_t bus = 0;
    uint32_t vendor = 0;
    uint32_t product = 0;
};

// The HID_ID line of a uevent file ("HID_ID=0003:00001234:00002222"); nothing when it is missing
// or garbled.
std::optional<HidId> parseHidId(std::string_view uevent);

// True when the report descriptor declares report ids, so that every report read starts with one.
bool descriptorUsesReportIds(const std::vector<uint8_t>& descriptor);

struct HidrawNode {
    std::string name;       // "hidraw3"
    std::string devicePath; // "<devFolder>/hidraw3"
    HidId id;
    bool reportIds = false;
};

// Every hidraw node whose uevent names its ids, in node-number order.
std::vector<HidrawNode> listHidrawNodes(const HidrawPaths& paths = {});

// Size of an input report as handed on: report id, then up to 64 bytes of the report.
constexpr std::size_t kReportSize = 65;

// An open hidraw node; reads never wait.
class HidrawDevice {
public:
    HidrawDevice() = default;
    ~HidrawDevice();
    HidrawDevice(const HidrawDevice&) = delete;
    HidrawDevice& operator=(const HidrawDevice&) = delete;

    bool open(const HidrawNode& node);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    enum class ReadResult { Report, NoData, Error };
    // One input report in the 65-byte form; devices without report ids get id 0 in front. Bytes
    // the report does not fill are zero.
    ReadResult readReport(uint8_t (&report)[kReportSize]);

private:
    int fd_ = -1;
    bool reportIds_ = false;
    std::string path_;
};

// Watches the device folder for hidraw nodes appearing, changing access, or going away.
class HidrawWatch {
public:
    enum class Change { Arrived, AccessChanged, Removed };
    using Handler = std::function<void(Change, const std::string& name)>;

    HidrawWatch();
    ~HidrawWatch();
    HidrawWatch(const HidrawWatch&) = delete;
    HidrawWatch& operator=(const HidrawWatch&) = delete;

    // Starts watching on the calling thread's event loop; false when the folder cannot be watched.
    bool start(const std::string& devFolder, Handler handler);
    void stop();

private:
    void readEvents();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    Handler handler_;
};

} // namespace platform::hid
