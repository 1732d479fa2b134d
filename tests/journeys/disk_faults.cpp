// Preloaded into a program by the journeys (LD_PRELOAD) where they meet the disk's failures
// without a file system of their own to fill (a journey that may not mount one):
//   KX_FULL_DISK=<folder>, KX_FULL_DISK_SWITCH=<file>: while the switch file exists, every
//     write and space claim on a file under the folder fails with ENOSPC, as on a disk that is
//     full; files are still made, flushed, renamed and removed, as a full disk lets them be
//     (the flush of what was written goes through: a writer that goes on after a failed
//     write loses the data here as it would there).
//   KX_FLUSH_FAILS=<folder>, KX_FLUSH_FAILS_SWITCH=<file>: while the switch file exists, files
//     under the folder take every byte, and flushing them fails with ENOSPC, as a network or
//     thin-provisioned disk says that it is full: fsync and fdatasync, or the close of a file
//     written since its last flush. Each failure is told once, as the kernel tells it.
//   KX_RAISE_AT_FSYNC=<text>: flushing a file whose name holds the text raises a C++ exception
//     instead, as a fault deep inside a command's handler would.
//   KX_ACCOUNT_HOME=<folder>: the password database names that folder as the home of the
//     program's account, as an account made for the journey would have it: a program run
//     without HOME (or root with another user's) then writes into the journey, not into the
//     home of the account that runs it.
// A program that takes one of these calls from the C library by its handle (dlsym), as a hook of
// its own that passes writes on to the C library's write does, gets this library's: the disk
// fails it too, as the kernel would.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace {

template <class F> F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using Lookup = void* (*)(void*, const char*);

Lookup realLookup() {
    static const Lookup found = [] {
        for (const char* version : {"GLIBC_2.34", "GLIBC_2.2.5"})
            if (void* f = dlvsym(RTLD_NEXT, "dlsym", version))
                return reinterpret_cast<Lookup>(f);
        return Lookup(nullptr);
    }();
    return found;
}

std::string pathOf(int fd) {
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

bool under(const char* folderVariable, const char* switchVariable, int fd) {
    const char* folder = std::getenv(folderVariable);
    const char* sw = std::getenv(switchVariable);
    if (!folder || !*folder || !sw || !*sw || access(sw, F_OK) != 0)
        return false;
    const std::string path = pathOf(fd);
    const size_t length = std::strlen(folder);
    return path.compare(0, length, folder) == 0 && path.size() > length && path[length] == '/';
}

bool onFullDisk(int fd) {
    return under("KX_FULL_DISK", "KX_FULL_DISK_SWITCH", fd);
}

bool flushFails(int fd) {
    return under("KX_FLUSH_FAILS", "KX_FLUSH_FAILS_SWITCH", fd);
}

// The files written on the disk that fails at the flush and not flushed since, by descriptor.
constexpr int kDescriptors = 4096;
std::atomic<bool> unflushed[kDescriptors];

void written(int fd) {
    if (fd >= 0 && fd < kDescriptors && flushFails(fd))
        unflushed[fd].store(true, std::memory_order_relaxed);
}

// Whether a flush of the file fails now: once for what was written since the last one.
bool failsFlush(int fd) {
    if (!flushFails(fd))
        return false;
    if (fd >= 0 && fd < kDescriptors)
        unflushed[fd].store(false, std::memory_order_relaxed);
    return true;
}

// This library's own call of that name, if it has one (looked up once the calls are defined).
void* ourCall(const char* name);

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (size > 0 && onFullDisk(fd)) {
        errno = ENOSPC;
        return -1;
    }
    written(fd);
    return next(fd, data, size);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
    static auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (onFullDisk(fd)) {
        errno = ENOSPC;
        return -1;
    }
    written(fd);
    return next(fd, iov, count);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (size > 0 && onFullDisk(fd)) {
        errno = ENOSPC;
        return -1;
    }
    written(fd);
    return next(fd, data, size, at);
}

int fsync(int fd) {
    static auto next = real<int (*)(int)>("fsync");
    const char* text = std::getenv("KX_RAISE_AT_FSYNC");
    if (text && *text) {
        const std::string path = pathOf(fd);
        if (path.find(text) != std::string::npos)
            throw std::runtime_error("The journey raised this exception while \"" + path +
                                     "\" was being written.");
    }
    if (failsFlush(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd);
}

int fdatasync(int fd) {
    static auto next = real<int (*)(int)>("fdatasync");
    if (failsFlush(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd);
}

struct passwd* getpwuid(uid_t uid) {
    static auto next = real<struct passwd* (*)(uid_t)>("getpwuid");
    struct passwd* found = next(uid);
    const char* home = std::getenv("KX_ACCOUNT_HOME");
    if (!found || !home || !*home || uid != geteuid())
        return found;
    static thread_local struct passwd account;
    account = *found;
    account.pw_dir = const_cast<char*>(home);
    return &account;
}

int getpwuid_r(uid_t uid, struct passwd* entry, char* buffer, size_t size, struct passwd** found) {
    static auto next =
        real<int (*)(uid_t, struct passwd*, char*, size_t, struct passwd**)>("getpwuid_r");
    const int error = next(uid, entry, buffer, size, found);
    const char* home = std::getenv("KX_ACCOUNT_HOME");
    if (error == 0 && *found && home && *home && uid == geteuid())
        entry->pw_dir = const_cast<char*>(home);
    return error;
}

int close(int fd) {
    static auto next = real<int (*)(int)>("close");
    // Only a file written since its last flush is looked at: every other close goes through.
    const bool fails = fd >= 0 && fd < kDescriptors &&
                       unflushed[fd].exchange(false, std::memory_order_relaxed) && flushFails(fd);
    const int result = next(fd);
    if (fails && result == 0) {
        errno = ENOSPC;
        return -1;
    }
    return result;
}

int posix_fallocate(int fd, off_t at, off_t size) {
    static auto next = real<int (*)(int, off_t, off_t)>("posix_fallocate");
    if (onFullDisk(fd))
        return ENOSPC;
    return next(fd, at, size);
}

void* dlsym(void* handle, const char* name) {
    if (handle != RTLD_DEFAULT && handle != RTLD_NEXT)
        if (void* ours = ourCall(name))
            return ours;
    // Passed on as a tail call (the library is built optimised), so that the C library sees
    // the caller's return address: RTLD_NEXT is looked up from the object that called.
    return realLookup()(handle, name);
}

} // extern "C"

namespace {
void* ourCall(const char* name) {
    const std::pair<const char*, void*> ours[] = {
        {"write", reinterpret_cast<void*>(&write)},
        {"writev", reinterpret_cast<void*>(&writev)},
        {"pwrite64", reinterpret_cast<void*>(&pwrite64)},
        {"fsync", reinterpret_cast<void*>(&fsync)},
        {"fdatasync", reinterpret_cast<void*>(&fdatasync)},
        {"close", reinterpret_cast<void*>(&close)},
        {"posix_fallocate", reinterpret_cast<void*>(&posix_fallocate)}};
    for (const auto& [call, function] : ours)
        if (std::strcmp(name, call) == 0)
            return function;
    return nullptr;
}
} // namespace
