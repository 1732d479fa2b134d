#include "platform/serial/port_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace platform::serial {

namespace {
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool isEmptyUartSlot(const std::filesystem::path& entry) {
    std::ifstream in(entry / "type");
    std::string type;
    return in && std::getline(in, type) && type == "0";
}
} // namespace

std::vector<std::string> listSerialPorts(const std::string& sysClassTty,
                                         const std::string& devFolder) {
    namespace fs = std::filesystem;
    std::vector<std::string> ports;
    std::error_code ec;
    for (fs::directory_iterator it(sysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        if (!fs::exists(entry / "device", ec) || isEmptyUartSlot(entry))
            continue;
        ports.push_back(devFolder + "/" + entry.filename().string());
    }
    std::sort(ports.begin(), ports.end(), lessIgnoringCase);
    return ports;
}

std::string resolvePortName(const std::string& name, const std::vector<std::string>& ports) {
    if (name.size() < 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
        return name;
    size_t index = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || index > 100000)
            return name;
        index = index * 10 + static_cast<size_t>(name[i] - '0');
    }
    if (index == 0 || index > ports.size())
        return name;
    return ports[index - 1];
}

std::string resolvePortName(const std::string& name) {
    return resolvePortName(name, listSerialPorts());
}

} // namespace platform::serial
