/*
 * Reads a whole file into a string in 8 KB pieces through plain open, read and close; a failure
 * gives nullopt and its errno.
 */
#include "platform/file_bytes.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> readFileBytes(const std::string& path, int* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            bytes.append(buffer, static_cast<size_t>(n));
    // Taken before close, which may itself change errno.
    const int readError = n < 0 ? errno : 0;
    ::close(fd);
    if (n < 0) {
        if (error)
            *error = readError;
        return std::nullopt;
    }
    return bytes;
}

} // namespace platform
