#pragma once
// A whole file read with plain system calls: no stream (the first one a program opens sets up
// the locale machinery, which costs its start) and no Qt.
#include <optional>
#include <string>

namespace platform {

// The file's bytes; nothing when it cannot be opened or read (a folder, a missing file), the
// reason then in `*error` (errno) when asked for.
std::optional<std::string> readFileBytes(const std::string& path, int* error = nullptr);

} // namespace platform
