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
// The mark a folder of ours holds while its maker lives: ".<folder's name>.owner", an empty file
// on which the maker holds a lock of the open file description (the kernel lets it go with the
// maker, whatever its process number means in which namespace, and a process that took that
// number since holds none). A sweep takes the lock itself: got, nobody lives that made the
// folder. The name binds the mark to its folder: a folder copied to another name is no folder
// of ours.
constexpr char kOwnerEnding[] = ".owner";
constexpr char kNewOwner[] = ".owner-new";

// The marks this process holds, by the folder's device and inode: each stays open, and locked,
// until its folder goes. Fixed slots, used in a signal handler; a mark with no free slot stays
// open to the end (its folder then lives as long as the process).
struct TOwnedFolder {
    std::atomic<int> State{0}; // 0 free, 1 being filled or emptied, 2 held
    dev_t Device = 0;
    ino_t Inode = 0;
    int Fd = -1;
};
constexpr size_t kOwnedFolders = 64;
TOwnedFolder ownedFolders[kOwnedFolders];

void noteOwned(dev_t device, ino_t inode, int fd) {
    for (TOwnedFolder& f : ownedFolders) {
        int expected = 0;
        if (!f.State.compare_exchange_strong(expected, 1))
            continue;
        f.Device = device;
        f.Inode = inode;
        f.Fd = fd;
        f.State = 2;
        return;
    }
}

// The folder goes: its mark's lock goes with it.
void forgetOwned(dev_t device, ino_t inode) {
    for (TOwnedFolder& f : ownedFolders) {
        if (f.State.load() != 2 || f.Device != device || f.Inode != inode)
            continue;
        int expected = 2;
        if (!f.State.compare_exchange_strong(expected, 1))
            continue;
        close(f.Fd);
        f.Fd = -1;
        f.State = 0;
        return;
    }
}

// The mark's name for the folder `name` (its last part): false when it does not fit.
bool ownerName(const char* name, size_t length, char* out, size_t size) {
    if (length + 1 + sizeof kOwnerEnding > size)
        return false;
    out[0] = '.';
    std::memcpy(out + 1, name, length);
    std::memcpy(out + 1 + length, kOwnerEnding, sizeof kOwnerEnding);
    return true;
}

int lockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

// Puts the mark into the folder just made (`path`, without its trailing "/"), locked before it
// takes its name: a sweep never finds it unlocked while its maker lives. Async-signal-safe.
// False when it could not be made (the folder is then no folder of ours to any sweep).
bool markOwned(const char* path) {
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    char owner[NAME_MAX + 1];
    bool marked = false;
    struct stat st {};
    const int fd = ownerName(name, std::strlen(name), owner, sizeof owner) && fstat(folder, &st) == 0
                       ? openat(folder, kNewOwner,
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                       : -1;
    if (fd >= 0) {
        marked = lockWhole(fd) == 0 && renameat(folder, kNewOwner, folder, owner) == 0;
        if (marked) {
            noteOwned(st.st_dev, st.st_ino, fd);
        } else {
            unlinkat(folder, kNewOwner, 0);
            close(fd);
        }
    }
    close(folder);
    return marked;
}

// A folder of this user's in `parent` that a process of ours made and that no living process
// holds: its mark is there, bound to its name, and nobody holds the mark's lock. On true the
// lock is this caller's until `*mark` is closed.
bool folderLeft(int parentFd, const char* name, int* mark) {
    const int folder = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    char owner[NAME_MAX + 1];
    int fd = -1;
    if (ownerName(name, std::strlen(name), owner, sizeof owner))
        fd = openat(folder, owner, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(folder);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        lockWhole(fd) != 0) {
        close(fd);
        return false;
    }
    *mark = fd;
    return true;
}

// The folders of this user's processes that no longer live: a process killed while it sent, or
// while its reporter ran, left its files there. Only folders of ours go, told by their marks: a
// folder that merely has such a name (the user's, another program's, one of a version that made
// no mark) stays.
void removeLeftFolders(const std::string& parent) {
    DIR* dir = opendir(parent.c_str());
    if (!dir)
        return;
    std::vector<std::pair<std::string, int>> left;
    while (const dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (std::strncmp(name, kFolderPrefix, sizeof kFolderPrefix - 1) != 0)
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid() || (st.st_mode & 077) != 0)
            continue;
        int mark = -1;
        if (folderLeft(dirfd(dir), name, &mark))
            left.emplace_back(parent + name, mark);
    }
    closedir(dir);
    // Each goes while its lock is held here: nobody else sweeps it meanwhile.
    for (const auto& [folder, mark] : left) {
        RemovePrivateFolder(folder);
        close(mark);
    }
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

// Calls `each` with the name of every entry of the folder open at `fd` but "." and "..", with
// system calls alone; stops when it returns false. Async-signal-safe.
template <typename F> void forEachEntry(int fd, F each) {
    alignas(8) char entries[4096];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (got <= 0)
            return;
        for (long at = 0; at < got;) {
            struct TEntry {
                uint64_t Inode;
                int64_t Offset;
                unsigned short Length;
                unsigned char Type;
                char Name[1];
            };
            const auto* e = reinterpret_cast<const TEntry*>(entries + at);
            if (std::strcmp(e->Name, ".") != 0 && std::strcmp(e->Name, "..") != 0 && !each(e->Name))
                return;
            at += e->Length;
        }
    }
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
        // Read again until nothing is left: removing while reading may pass entries by.
        for (int round = 0; round < 4; ++round) {
            bool any = false;
            forEachEntry(fd, [fd, &any](const char* name) {
                any = true;
                unlinkat(fd, name, 0);
                return true;
            });
            if (!any)
                break;
        }
        forgetOwned(st.st_dev, st.st_ino);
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
        if (mkdir(out, 0700) == 0) {
            // Without its mark the folder still serves; no sweep takes it for a leftover then.
            markOwned(out);
            return appendPart(out, size, at, "/");
        }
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
    // The folder is this user's alone: nobody else can add to it meanwhile. Its mark goes
    // with it, and the mark's lock when it is this process's.
    if (DIR* dir = fdopendir(fd)) {
        while (const dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlinkat(dirfd(dir), e->d_name, 0);
        }
        closedir(dir);
    } else {
        close(fd);
    }
    forgetOwned(st.st_dev, st.st_ino);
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
    // Only a folder of ours goes, and only when nothing else is left in it but its mark.
    if (std::strncmp(name, kFolderPrefix, sizeof kFolderPrefix - 1) != 0)
        return;
    char owner[NAME_MAX + 1];
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (ownerName(name, std::strlen(name), owner, sizeof owner) && fstat(fd, &st) == 0 &&
        st.st_uid == geteuid()) {
        bool others = false;
        forEachEntry(fd, [&others, &owner](const char* entry) {
            others = std::strcmp(entry, owner) != 0;
            return !others;
        });
        if (!others) {
            unlinkat(fd, owner, 0);
            forgetOwned(st.st_dev, st.st_ino);
        }
    }
    close(fd);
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
