#pragma once
// Whole files as bytes, for the tests of the log and mail sources.
#include <fstream>
#include <sstream>
#include <string>

namespace file_bytes {

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace file_bytes
