#include "faultlog/core/private_files.h"

#include "faultlog/core/paths.h"

#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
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

// The send folders of this user's processes that no longer run: a process killed while it
// sent left its copies there.
void removeLeftSendFolders(const std::string& parent) {
    DIR* dir = opendir(parent.c_str());
    if (!dir)
        return;
    std::vector<std::string> left;
    while (const dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (std::strncmp(name, kSendPrefix, sizeof kSendPrefix - 1) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name + sizeof kSendPrefix - 1, &end, 10);
        if (pid <= 0 || pid > INT_MAX || !end || *end != '-')
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            left.push_back(parent + name);
    }
    closedir(dir);
    for (const std::string& folder : left)
        RemovePrivateFolder(folder);
}

QString refusalText(const char* text) {
    return QCoreApplication::translate("MishapLog", text);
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

std::string NewPrivateFolder() {
    const std::string parent = TempFolder();
    char folder[PATH_MAX];
    return MakePrivateFolder(parent.c_str(), folder, sizeof folder) ? std::string(folder)
                                                                    : std::string();
}

std::string NewSendFolder() {
    const std::string parent = TempFolder();
    {
        static std::mutex lock;
        static std::set<std::string> swept;
        std::lock_guard guard(lock);
        if (swept.insert(parent).second)
            removeLeftSendFolders(parent);
    }
    const std::string prefix = std::string(kSendPrefix) + std::to_string(getpid()) + "-";
    char folder[PATH_MAX];
    return MakePrivateFolder(parent.c_str(), folder, sizeof folder, prefix.c_str())
               ? std::string(folder)
               : std::string();
}

void RemovePrivateFolder(const std::string& folder) {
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

bool WritePrivateFile(const std::string& path, const void* data, size_t size) {
    const int fd = CreatePrivateFile(path.c_str());
    if (fd < 0)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = close(fd) == 0 && ok;
    if (!ok)
        unlink(path.c_str());
    return ok;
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
