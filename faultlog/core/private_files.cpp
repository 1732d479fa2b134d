#include "faultlog/core/private_files.h"

#include "faultlog/core/paths.h"
#include "platform/file_writer.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace faultlog {
namespace {

constexpr char kFolderPrefix[] = "mishap-";
constexpr int kFolderAttempts = 16;

std::atomic<uint64_t> folderSerial{0};

// 64 random bits from the kernel; without it (an old kernel, no entropy yet) a mix of the time,
// the process and a counter, which mkdir's own refusal of an existing name keeps safe.
uint64_t folderRandomBits() {
    uint64_t bits = 0;
    if (syscall(SYS_getrandom, &bits, sizeof bits, 0x0001 /* GRND_NONBLOCK */) ==
        static_cast<long>(sizeof bits))
        return bits;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull;
    bits ^= static_cast<uint64_t>(now.tv_sec) << 32;
    bits ^= static_cast<uint64_t>(getpid()) * 0xC2B2AE3D27D4EB4Full;
    bits ^= ++folderSerial * 0x165667B19E3779F9ull;
    return bits;
}

// Appends `text`; false when it does not fit with its terminator.
bool appendPart(char* out, size_t size, size_t& at, const char* text) {
    const size_t n = std::strlen(text);
    if (at + n + 1 > size)
        return false;
    std::memcpy(out + at, text, n + 1);
    at += n;
    return true;
}

constexpr char kSendPrefix[] = "mishap-send-";
// A folder of the older form names no process: "mishap-" and 16 hex digits.
constexpr size_t kRandomDigits = 16;
// How long a folder of the older form may stay empty: its process was about to write in it.
constexpr time_t kEmptyFolderAge = 600;

bool processGone(long pid) {
    return pid > 0 && pid <= INT_MAX && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The leading decimal number of `text` and what follows it; -1 when there is none.
long leadingNumber(const char* text, const char** rest) {
    if (*text < '0' || *text > '9')
        return -1;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    *rest = end;
    return errno == 0 ? n : -1;
}

bool hexDigits(const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// The process a folder of ours was made for, as its name tells: "mishap-send-<pid>-..." or
// "mishap-<pid>-<hex>"; 0 for a name of the older form, -1 for any other name.
long folderProcess(const char* name) {
    const char* rest = nullptr;
    if (std::strncmp(name, kSendPrefix, sizeof kSendPrefix - 1) == 0) {
        const long pid = leadingNumber(name + sizeof kSendPrefix - 1, &rest);
        return pid > 0 && *rest == '-' ? pid : -1;
    }
    const char* after = name + sizeof kFolderPrefix - 1;
    if (std::strlen(after) == kRandomDigits && hexDigits(after, kRandomDigits))
        return 0;
    const long pid = leadingNumber(after, &rest);
    return pid > 0 && *rest == '-' && std::strlen(rest + 1) == kRandomDigits &&
                   hexDigits(rest + 1, kRandomDigits)
               ? pid
               : -1;
}

// A folder of the older form is left when every file in it names a process that is gone (its
// facts "mishap-<pid>-...", its options "<8 hex digits of the pid><module>.bin"), or when it has
// stayed empty for long. A name of anything else keeps it.
bool olderFolderLeft(int parentFd, const char* name, const struct stat& st) {
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    bool left = true;
    bool empty = true;
    while (const dirent* e = readdir(dir)) {
        const char* file = e->d_name;
        if (std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0)
            continue;
        empty = false;
        long pid = -1;
        const char* rest = nullptr;
        if (std::strncmp(file, kFolderPrefix, sizeof kFolderPrefix - 1) == 0) {
            pid = leadingNumber(file + sizeof kFolderPrefix - 1, &rest);
            if (pid > 0 && *rest != '-')
                pid = -1;
        } else if (std::strlen(file) > 8 && hexDigits(file, 8) &&
                   std::strcmp(file + std::strlen(file) - 4, ".bin") == 0) {
            pid = std::strtol(std::string(file, 8).c_str(), nullptr, 16);
        }
        if (!processGone(pid)) {
            left = false;
            break;
        }
    }
    closedir(dir);
    return left && (!empty || time(nullptr) - st.st_mtime > kEmptyFolderAge);
}

// The folders of this user's processes that no longer run: a process killed while it sent, or
// while its reporter ran, left its files there.
void removeLeftFolders(const std::string& parent) {
    DIR* dir = opendir(parent.c_str());
    if (!dir)
        return;
    std::vector<std::string> left;
    while (const dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (std::strncmp(name, kFolderPrefix, sizeof kFolderPrefix - 1) != 0)
            continue;
        const long pid = folderProcess(name);
        if (pid < 0)
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid() || (st.st_mode & 077) != 0)
            continue;
        if (pid > 0 ? processGone(pid) : olderFolderLeft(dirfd(dir), name, st))
            left.push_back(parent + name);
    }
    closedir(dir);
    for (const std::string& folder : left)
        RemovePrivateFolder(folder);
}

QString refusalText(const char* text) {
    return QCoreApplication::translate("MishapLog", text);
}

// The send folders of this process that exist, for an end that cuts their sends off: fixed
// slots, read in a signal handler.
struct TLiveFolder {
    std::atomic<bool> Used{false};
    char Path[PATH_MAX] = {};
};
constexpr size_t kLiveFolders = 16;
TLiveFolder liveFolders[kLiveFolders];
std::mutex liveFoldersLock;

void noteLiveFolder(const char* path) {
    std::lock_guard lock(liveFoldersLock);
    for (TLiveFolder& f : liveFolders)
        if (!f.Used.load()) {
            const size_t n = std::min(std::strlen(path), sizeof f.Path - 1);
            std::memcpy(f.Path, path, n);
            f.Path[n] = 0;
            f.Used = true;
            return;
        }
}

// The path without its trailing "/"s, for comparing.
size_t trimmedLength(const char* path) {
    size_t n = std::strlen(path);
    while (n > 1 && path[n - 1] == '/')
        --n;
    return n;
}

void forgetLiveFolder(const std::string& path) {
    std::lock_guard lock(liveFoldersLock);
    const size_t n = trimmedLength(path.c_str());
    for (TLiveFolder& f : liveFolders)
        if (f.Used.load() && trimmedLength(f.Path) == n && std::strncmp(f.Path, path.c_str(), n) == 0)
            f.Used = false;
}

// Removes a folder of this user's with its files, with system calls alone.
void removeFolderNow(const char* folder) {
    char path[PATH_MAX];
    const size_t n = trimmedLength(folder);
    if (n == 0 || n >= sizeof path)
        return;
    std::memcpy(path, folder, n);
    path[n] = 0;
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0) {
        alignas(8) char entries[4096];
        for (;;) {
            const long got = syscall(SYS_getdents64, fd, entries, sizeof entries);
            if (got <= 0)
                break;
            for (long at = 0; at < got;) {
                struct TEntry {
                    uint64_t Inode;
                    int64_t Offset;
                    unsigned short Length;
                    unsigned char Type;
                    char Name[1];
                };
                const auto* e = reinterpret_cast<const TEntry*>(entries + at);
                if (std::strcmp(e->Name, ".") != 0 && std::strcmp(e->Name, "..") != 0)
                    unlinkat(fd, e->Name, 0);
                at += e->Length;
            }
        }
        rmdir(path);
    }
    close(fd);
}

} // namespace

bool MakePrivateFolder(const char* parent, char* out, size_t size, const char* prefix) {
    static const char digits[] = "0123456789abcdef";
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        size_t at = 0;
        if (!appendPart(out, size, at, parent) || !appendPart(out, size, at, prefix))
            return false;
        char name[17];
        uint64_t bits = folderRandomBits();
        for (int i = 15; i >= 0; --i, bits >>= 4)
            name[i] = digits[bits & 15];
        name[16] = 0;
        if (!appendPart(out, size, at, name))
            return false;
        // mkdir never follows a link and fails on any existing name: the folder is new and ours.
        if (mkdir(out, 0700) == 0)
            return appendPart(out, size, at, "/");
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool MakeProcessFolder(const char* parent, char* out, size_t size) {
    // "mishap-", the process id and "-", without the allocator.
    char prefix[sizeof kFolderPrefix + 24];
    std::memcpy(prefix, kFolderPrefix, sizeof kFolderPrefix - 1);
    size_t at = sizeof kFolderPrefix - 1;
    char digits[24];
    int n = 0;
    for (auto pid = static_cast<unsigned long>(getpid()); n == 0 || pid; pid /= 10)
        digits[n++] = static_cast<char>('0' + pid % 10);
    while (n > 0)
        prefix[at++] = digits[--n];
    prefix[at++] = '-';
    prefix[at] = 0;
    return MakePrivateFolder(parent, out, size, prefix);
}

std::string NewPrivateFolder() {
    const std::string parent = TempFolder();
    char folder[PATH_MAX];
    return MakeProcessFolder(parent.c_str(), folder, sizeof folder) ? std::string(folder)
                                                                    : std::string();
}

void SweepLeftFolders() {
    const std::string parent = TempFolder();
    static std::mutex lock;
    std::lock_guard guard(lock);
    removeLeftFolders(parent);
}

std::string NewSendFolder(int* error) {
    const std::string parent = TempFolder();
    SweepLeftFolders();
    const std::string prefix = std::string(kSendPrefix) + std::to_string(getpid()) + "-";
    char folder[PATH_MAX];
    errno = ENAMETOOLONG; // what a name that does not fit leaves
    if (MakePrivateFolder(parent.c_str(), folder, sizeof folder, prefix.c_str())) {
        noteLiveFolder(folder);
        return folder;
    }
    if (error)
        *error = errno;
    return {};
}

void RemoveLiveSendFolders() {
    for (TLiveFolder& f : liveFolders)
        if (f.Used.load())
            removeFolderNow(f.Path);
}

void RemovePrivateFolder(const std::string& folder) {
    forgetLiveFolder(folder);
    // A trailing "/" would follow a link.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path == "/")
        return;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        close(fd);
        return;
    }
    // The folder is this user's alone: nobody else can add to it meanwhile.
    if (DIR* dir = fdopendir(fd)) {
        while (const dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlinkat(dirfd(dir), e->d_name, 0);
        }
        closedir(dir);
    } else {
        close(fd);
    }
    rmdir(path.c_str());
}

bool WritePrivateFile(const std::string& path, const void* data, size_t size, int* error) {
    const int fd = CreatePrivateFile(path.c_str());
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    int failure = platform::writeAllTo(fd, data, size);
    if (::close(fd) != 0 && failure == 0 && errno != EINTR)
        failure = errno;
    if (failure != 0) {
        unlink(path.c_str());
        if (error)
            *error = failure;
    }
    return failure == 0;
}

int CreatePrivateFile(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void RemovePrivateFile(const char* path) {
    unlink(path);
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return;
    char folder[PATH_MAX];
    const size_t length = static_cast<size_t>(slash - path);
    if (length >= sizeof folder)
        return;
    std::memcpy(folder, path, length);
    folder[length] = 0;
    const char* name = std::strrchr(folder, '/');
    name = name ? name + 1 : folder;
    // Only a folder of ours goes, and only when nothing else is left in it.
    if (std::strncmp(name, kFolderPrefix, sizeof kFolderPrefix - 1) == 0)
        rmdir(folder);
}

int OpenOwnFile(const std::string& path, QString* why) {
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return -1;
    };
    // Not through a link, and without waiting on a pipe that someone put there.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(errno == ELOOP ? refusalText("it is a symbolic link")
                                     : refusalText("it cannot be read"));
    struct stat st {};
    QString reason;
    if (fstat(fd, &st) != 0)
        reason = refusalText("it cannot be read");
    else if (!S_ISREG(st.st_mode))
        reason = refusalText("it is not a regular file");
    else if (st.st_uid != geteuid())
        reason = refusalText("it belongs to another user");
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        reason = refusalText("other users may change it");
    if (!reason.isEmpty()) {
        close(fd);
        return refuse(reason);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace faultlog
