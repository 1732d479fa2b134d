/*
 * Finds hidraw nodes through sysfs, reads their input reports without blocking, and turns inotify
 * events on the device folder into change notices. The HidrawNode that listHidrawNodes builds is
 * what HidrawDevice::open takes, and its reportIds flag later decides how readReport lays out the
 * buffer. HidrawWatch works apart from both: a Qt notifier calls readEvents, which hands the
 * handler a node name without ids, so a listener that needs ids has to list again. Listing and
 * watching accept the same names because both go through nodeNumber.
 */
#include "platform/hid/hidraw.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform::hid {

namespace {

bool parseHex(std::string_view text, uint32_t& value) {
    if (text.empty())
        return false;
    // The end check refuses trailing characters, and a number too big for 32 bits fails through
    // ec. from_chars takes no "0x", sign or leading blank here.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data(limit, '\0');
    in.read(data.data(), static_cast<std::streamsize>(limit));
    // Running into the end of the file before the limit is the normal case, so the count read
    // decides the length, not the stream's state. A longer file is cut at the limit without
    // notice.
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

// "hidraw12" -> 12; nothing for other names.
std::optional<unsigned> nodeNumber(std::string_view name) {
    constexpr std::string_view prefix = "hidraw";
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    unsigned n = 0;
    const auto digits = name.substr(prefix.size());
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return n;
}

} // namespace

// The first HID_ID line decides: if it is garbled the search ends there. For
// "0003:00001234:00002222" the colons are at 4 and 13, so the vendor is the 8 characters from 5.
std::optional<HidId> parseHidId(std::string_view uevent) {
    constexpr std::string_view key = "HID_ID=";
    std::size_t pos = 0;
    while (pos < uevent.size()) {
        std::size_t end = uevent.find('\n', pos);
        if (end == std::string_view::npos)
            end = uevent.size();
        std::string_view line = uevent.substr(pos, end - pos);
        pos = end + 1;
        if (line.substr(0, key.size()) != key)
            continue;
        line.remove_prefix(key.size());
        const auto c1 = line.find(':');
        // Without a first colon, c1 + 1 would wrap to 0 and search from the start, so npos is
        // passed on instead.
        const auto c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
        if (c2 == std::string_view::npos)
            return std::nullopt;
        HidId id;
        if (!parseHex(line.substr(0, c1), id.bus) ||
            !parseHex(line.substr(c1 + 1, c2 - c1 - 1), id.vendor) ||
            !parseHex(line.substr(c2 + 1), id.product))
            return std::nullopt;
        return id;
    }
    return std::nullopt;
}

// Walks the descriptor item by item, stepping over each item's data, so that a data byte that
// happens to look like a Report ID prefix is not taken for one.
bool descriptorUsesReportIds(const std::vector<uint8_t>& d) {
    std::size_t i = 0;
    while (i < d.size()) {
        const uint8_t prefix = d[i];
        if (prefix == 0xFE) { // long item: size byte, tag byte, data
            if (i + 1 >= d.size())
                return false;
            // Three header bytes plus the data: FE 02 10 AA BB moves on by 5.
            i += 3 + std::size_t{d[i + 1]};
            continue;
        }
        // The low two bits give the data size, where 3 stands for four bytes. 85 01 has size 1,
        // and masking those bits off leaves 84, a match.
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if ((prefix & 0xFC) == 0x84) // global item Report ID
            return true;
        i += 1 + size;
    }
    return false;
}

std::vector<HidrawNode> listHidrawNodes(const HidrawPaths& paths) {
    std::vector<std::pair<unsigned, HidrawNode>> found;
    DIR* dir = ::opendir(paths.sysClassHidraw.c_str());
    if (!dir)
        return {};
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const auto number = nodeNumber(name);
        if (!number)
            continue;
        const std::string base = paths.sysClassHidraw + "/" + name + "/device/";
        const auto uevent = readSmallFile(base + "uevent", 16384);
        const auto id = uevent ? parseHidId(*uevent) : std::nullopt;
        if (!id)
            continue;
        HidrawNode node{name, paths.devFolder + "/" + name, *id, false};
        // A node whose descriptor cannot be read is still listed, with reportIds left false.
        if (const auto desc = readSmallFile(base + "report_descriptor", 4096))
            node.reportIds = descriptorUsesReportIds({desc->begin(), desc->end()});
        found.emplace_back(*number, std::move(node));
    }
    ::closedir(dir);
    // Sorted by number, since by name hidraw10 would come before hidraw2.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HidrawNode> nodes;
    for (auto& [n, node] : found)
        nodes.push_back(std::move(node));
    return nodes;
}

HidrawDevice::~HidrawDevice() {
    close();
}

bool HidrawDevice::open(const HidrawNode& node) {
    close();
    // Read and write as the device expects; nodes that only grant reading are enough for us.
    int fd = ::open(node.devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Only a refusal of access is worth a second try; a node that is gone would fail again.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(node.devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    fd_ = fd;
    reportIds_ = node.reportIds;
    path_ = node.devicePath;
    return true;
}

void HidrawDevice::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_.clear();
}

HidrawDevice::ReadResult HidrawDevice::readReport(uint8_t (&report)[kReportSize]) {
    if (fd_ < 0)
        return ReadResult::Error;
    // One read returns one report; asking for exactly a report's size keeps report boundaries
    // on pipes too.
    uint8_t* into = reportIds_ ? report : report + 1;
    // Without report ids, up to 64 bytes land from report[1] on, leaving report[0] for the id 0
    // set below.
    const std::size_t want = reportIds_ ? kReportSize : kReportSize - 1;
    ssize_t n;
    do {
        n = ::read(fd_, into, want);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReadResult::NoData : ReadResult::Error;
    if (n == 0)
        return ReadResult::NoData;
    if (!reportIds_)
        report[0] = 0;
    // An 8-byte report without ids fills report[1] to report[8]; 9 to 64 are cleared, so nothing
    // of an earlier report stays.
    std::fill(into + n, report + kReportSize, uint8_t{0});
    return ReadResult::Report;
}

HidrawWatch::HidrawWatch() = default;
HidrawWatch::~HidrawWatch() {
    stop();
}

bool HidrawWatch::start(const std::string& devFolder, Handler handler) {
    stop();
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    if (::inotify_add_watch(fd, devFolder.c_str(),
                            IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM |
                                IN_ONLYDIR) < 0) {
        ::close(fd);
        return false;
    }
    // Members are set only once the watch exists, so a failed start leaves the object stopped.
    fd_ = fd;
    handler_ = std::move(handler);
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readEvents(); });
    return true;
}

void HidrawWatch::stop() {
    // The notifier goes before the descriptor it listens on is closed, so Qt never polls a closed
    // or reused number.
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    handler_ = nullptr;
}

void HidrawWatch::readEvents() {
    // Aligned because events are read in place through a cast, and large enough for an event with
    // the longest file name.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // The descriptor does not block, so the loop drains the queue and ends here once it is
        // empty.
        if (n <= 0)
            return;
        std::size_t pos = 0;
        while (pos + sizeof(inotify_event) <= static_cast<std::size_t>(n)) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + pos);
            const std::size_t next = pos + sizeof(inotify_event) + ev->len;
            if (next > static_cast<std::size_t>(n))
                break;
            pos = next;
            if (ev->len == 0 || (ev->mask & IN_ISDIR))
                continue;
            // ev->len counts the padding zeros after the name, so the real length is measured.
            const std::string name(ev->name, ::strnlen(ev->name, ev->len));
            if (!nodeNumber(name))
                continue;
            Change change;
            if (ev->mask & (IN_CREATE | IN_MOVED_TO))
                change = Change::Arrived;
            else if (ev->mask & (IN_DELETE | IN_MOVED_FROM))
                change = Change::Removed;
            else if (ev->mask & IN_ATTRIB)
                change = Change::AccessChanged;
            else
                continue;
            // The handler may stop the watch; keep it alive for this call only.
            const Handler handler = handler_;
            if (handler)
                handler(change, name);
            // After a stop from the handler, the events left in the buffer are dropped. fd_ is
            // read here, so the watch object must outlive the handler call.
            if (fd_ < 0)
                return;
        }
    }
}

} // namespace platform::hid
