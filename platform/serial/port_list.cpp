/*
 * Finds serial ports by walking the tty class folder, and turns COM numbers into device paths and
 * device files into group names. listSerialPorts drops entries that are virtual, have no device or
 * are empty UART slots, then sorts the rest. resolvePortName counts along that order, so a COM
 * number can shift when a port appears or goes. A folder that cannot be opened gives an empty
 * list, and names then pass through unchanged.
 */
#include "platform/serial/port_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::serial {

namespace {
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The entries are looked at from the folder's descriptor: a whole path walked again for each of
// some sixty terminals cost the start most of a millisecond.
bool isEmptyUartSlot(int folder, const std::string& name) {
    const int fd = openat(folder, (name + "/type").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[8];
    const ssize_t n = read(fd, text, sizeof text);
    close(fd);
    // Only a lone "0", with or without its newline, marks an empty slot; a type such as "4", or
    // one that cannot be read, keeps the port.
    return (n == 1 || (n == 2 && text[1] == '\n')) && text[0] == '0';
}

// A virtual console or pseudo-terminal master has no device behind it, and its class entry links
// into the virtual device tree: that says so without a look inside.
bool isVirtual(int folder, const char* name) {
    char target[512];
    const ssize_t n = readlinkat(folder, name, target, sizeof target - 1);
    // An entry that is not a link is left to the later checks.
    if (n <= 0)
        return false;
    target[n] = '\0';
    return std::strstr(target, "/devices/virtual/") != nullptr;
}
} // namespace

std::vector<std::string> listSerialPorts(const std::string& sysClassTty,
                                         const std::string& devFolder) {
    std::vector<std::string> ports;
    const int folder = open(sysClassTty.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return ports;
    // closedir also closes the descriptor given to fdopendir, so it gets a duplicate and folder
    // stays open for the lookups in the loop.
    DIR* entries = fdopendir(dup(folder));
    if (!entries) {
        close(folder);
        return ports;
    }
    while (const dirent* e = readdir(entries)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || isVirtual(folder, e->d_name))
            continue;
        struct stat st;
        if (fstatat(folder, (name + "/device").c_str(), &st, 0) != 0 ||
            isEmptyUartSlot(folder, name))
            continue;
        ports.push_back(devFolder + "/" + name);
    }
    closedir(entries);
    close(folder);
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
        // The bound is tested before each digit is added, so the product cannot overflow however
        // long the name is. "COM12" goes through 1 to 12 and picks ports[11]; "COM1x" and "COM0"
        // come back as given.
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

std::string portGroup(const std::string& path) {
    struct stat st {};
    // A file owned by group 0 gets the fallback as well, and so does a group id that has no entry.
    if (::stat(path.c_str(), &st) != 0 || st.st_gid == 0)
        return "dialout";
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->gr_name)
        return "dialout";
    return found->gr_name;
}

} // namespace platform::serial
