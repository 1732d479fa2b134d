#pragma once
// A figure of the process's memory, for the benchmarks that state what they hold.
#include <fstream>
#include <string>

namespace bench_support {

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM").
inline long StatusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    return 0;
}

} // namespace bench_support
