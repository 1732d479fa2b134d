#include "platform/file_identity.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Files beyond this are told by their status alone: the programs' own files are far smaller.
constexpr off_t kLargestDigested = 256LL << 20;

// FNV-1a, 64 bits: to tell bytes apart, not to resist anyone.
constexpr uint64_t kDigestStart = 14695981039346656037ULL;

uint64_t digestOf(uint64_t digest, const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        digest ^= bytes[i];
        digest *= 1099511628211ULL;
    }
    return digest;
}

bool sameStatus(const TFileIdentity& a, const TFileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.mtimeSeconds == b.mtimeSeconds && a.mtimeNanoseconds == b.mtimeNanoseconds;
}

} // namespace

TFileIdentity fileIdentity(const std::string& path) {
    TFileIdentity id;
    // Not opened when it is no regular file: a pipe would hold the open until someone writes.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return id;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return id;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return id;
    }
    id.known = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.mtimeSeconds = st.st_mtim.tv_sec;
    id.mtimeNanoseconds = st.st_mtim.tv_nsec;
    if (st.st_size <= kLargestDigested) {
        uint64_t digest = kDigestStart;
        unsigned char buffer[65536];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                digest = digestOf(digest, buffer, static_cast<size_t>(n));
        if (n == 0) {
            id.digested = true;
            id.digest = digest;
        }
    }
    ::close(fd);
    return id;
}

bool changedOnDisk(const TFileIdentity& held, const std::string& path) {
    if (!held.known)
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false; // gone: nothing there to lose
    const TFileIdentity now = fileIdentity(path);
    if (!now.known)
        return true; // something else is there now, or it cannot be read
    // The bytes decide where both were read: a write in place within the clock's tick leaves
    // the status as it was, and the same bytes written again are no change.
    if (held.digested && now.digested)
        return held.size != now.size || held.digest != now.digest;
    return !sameStatus(held, now);
}

} // namespace platform
