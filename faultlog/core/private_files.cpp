#include "faultlog/core/private_files.h"

#include "faultlog/core/paths.h"

#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

QString refusalText(const char* text) {
    return QCoreApplication::translate("MishapLog", text);
}

} // namespace

bool MakePrivateFolder(const char* parent, char* out, size_t size) {
    static const char digits[] = "0123456789abcdef";
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        size_t at = 0;
        if (!appendPart(out, size, at, parent) || !appendPart(out, size, at, kFolderPrefix))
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
