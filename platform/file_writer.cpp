#include "platform/file_writer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::atomic<ssize_t (*)(int, const void*, size_t)> writeCall{nullptr};
std::atomic<int (*)(int)> fsyncCall{nullptr};

ssize_t callWrite(int fd, const void* data, size_t size) {
    auto f = writeCall.load(std::memory_order_acquire);
    return f ? f(fd, data, size) : ::write(fd, data, size);
}

int callFsync(int fd) {
    auto f = fsyncCall.load(std::memory_order_acquire);
    return f ? f(fd) : ::fsync(fd);
}

// Written in pieces of this size, so that a large export holds no more than this in memory.
constexpr size_t kBufferSize = 1 << 16;

// The longest part of the target's name the temporary file's name takes: with its point and
// suffix it stays within the file system's limit of 255 bytes for the longest target name.
constexpr size_t kTempStem = 200;

std::string cutUtf8(const std::string& s, size_t most) {
    if (s.size() <= most)
        return s;
    size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end; // not inside a character
    return s.substr(0, end);
}

// A symbolic link is written through: the file it names is replaced, the link stays.
std::string resolvedTarget(const std::string& fileName) {
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(fileName.c_str(), nullptr)) {
            std::string target(real);
            std::free(real);
            return target;
        }
    }
    return fileName;
}

// A symbolic link in a folder everyone may write to and that keeps each file to its owner (the
// sticky bit: /tmp) is followed only when it is the writer's own or the folder owner's, as the
// kernel's rule for protected links holds for opening: another user may have planted it there
// to have the writer (root) replace a file of that user's choosing. 0, or why not (EACCES).
int plantedLink(const std::string& fileName) {
    std::vector<std::string> left; // the components still to walk, the next one last
    const auto push = [&](const std::string& path) {
        std::vector<std::string> parts;
        size_t at = 0;
        while (at <= path.size()) {
            const size_t slash = std::min(path.find('/', at), path.size());
            if (slash > at)
                parts.push_back(path.substr(at, slash - at));
            at = slash + 1;
        }
        left.insert(left.end(), parts.rbegin(), parts.rend());
    };
    std::string folder;
    if (fileName.empty() || fileName[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return 0;
        folder = cwd;
        std::free(cwd);
    }
    push(fileName);
    int links = 0;
    while (!left.empty()) {
        const std::string part = left.back();
        left.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            folder = folder.substr(0, folder.find_last_of('/'));
            continue;
        }
        const std::string next = folder + "/" + part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0)
            return 0; // not there (yet): nothing to follow
        if (!S_ISLNK(st.st_mode)) {
            folder = next;
            continue;
        }
        struct stat in {};
        if (::stat(folder.empty() ? "/" : folder.c_str(), &in) == 0 && (in.st_mode & S_ISVTX) &&
            (in.st_mode & S_IWOTH) && st.st_uid != ::geteuid() && st.st_uid != in.st_uid)
            return EACCES;
        if (++links > 40)
            return ELOOP;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
        if (n < 0)
            return 0;
        target.resize(static_cast<size_t>(n));
        if (!target.empty() && target[0] == '/')
            folder.clear();
        push(target);
    }
    return 0;
}

// A file in a folder that everyone (or a group) may write to and that keeps each file to its
// owner (/tmp) is replaced only when it is the writer's own or the folder owner's, as the
// kernel's rule for protected regular files holds for opening: another user may have put it
// there for root to write into, and would own what root writes.
bool plantedFile(const std::string& folder, const struct stat& file) {
    struct stat in {};
    return ::stat(folder.c_str(), &in) == 0 && (in.st_mode & S_ISVTX) &&
           (in.st_mode & (S_IWOTH | S_IWGRP)) && file.st_uid != ::geteuid() &&
           file.st_uid != in.st_uid;
}

// Whether the writer may write the file: a file without the right (for root: without any write
// bit) is read-only, as the user made it, and is not replaced behind their back.
bool writable(const std::string& path, const struct stat& file) {
    if (::geteuid() == 0)
        return (file.st_mode & 0222) != 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno == EROFS;
}

constexpr size_t kSuffixLength = 8;

// Drawn from the kernel at each call: a generator kept per thread would put its 2.5 KB into the
// static TLS of every library that carries the writer, which a library loaded later (the
// exception library's carrier) may find full.
std::string randomSuffix() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> fallback{0};
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        uint64_t v = (static_cast<uint64_t>(::getpid()) << 32) ^ ++fallback ^
                     static_cast<uint64_t>(::time(nullptr)) * 0x9E3779B97F4A7C15ull;
        std::memcpy(bytes, &v, sizeof bytes);
    }
    std::string s(kSuffixLength, ' ');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = kChars[bytes[i] % (sizeof kChars - 1)];
    return s;
}

// The folder of a path as it prefixes a name in it ("" for a name without one), and the name.
std::pair<std::string, std::string> folderAndName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A writer's own files beside its target are hidden and named after the target and the writer's
// process, ".<name>.<pid>.<random>", so that a later writer of the same name can tell those that a
// killed process left.
std::string ownPrefix(const std::string& name) {
    return "." + cutUtf8(name, kTempStem) + ".";
}

std::string ownName(const std::string& folder, const std::string& name) {
    return folder + ownPrefix(name) + std::to_string(::getpid()) + "." + randomSuffix();
}

// Removes the files that writers of `name` left in `folder` when they were killed: named as
// their own, regular files of this user, of a process that is gone.
void clearLeftovers(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const std::string prefix = ownPrefix(name);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view found(entry->d_name);
        if (!found.starts_with(prefix))
            continue;
        const std::string_view rest = found.substr(prefix.size());
        const size_t dot = rest.find('.');
        if (dot == std::string_view::npos || rest.size() - dot - 1 != kSuffixLength ||
            !std::all_of(rest.begin() + static_cast<long>(dot) + 1, rest.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        pid_t pid = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dot, pid);
        if (ec != std::errc() || end != rest.data() + dot || pid <= 0 || pid == self)
            continue;
        // A writer still running (or another user's, which may not be asked) keeps its files.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

std::string systemErrorText(int error) {
    if (const char* text = ::strerrordesc_np(error))
        return text;
    return "System error " + std::to_string(error);
}

EFileWriteError::EFileWriteError(std::string fileName, int error, bool creating)
    : EFileWriteError(std::move(fileName), error, creating, systemErrorText(error)) {}

EFileWriteError::EFileWriteError(std::string fileName, int error, bool creating,
                                 const std::string& reason)
    : std::runtime_error(std::string(creating ? "Cannot create file \"" : "Cannot write file \"") +
                         fileName + "\": " + reason + "."),
      fileName_(std::move(fileName)), error_(error) {}

void writeFileAtomically(const std::string& fileName, std::string_view bytes, TInPlace inPlace) {
    TFileWriter file(fileName, inPlace);
    file.Write(bytes);
    file.Commit();
}

TFileWriter::TFileWriter(const std::string& fileName, TInPlace inPlace) {
    Open(fileName, inPlace);
}

TFileWriter::~TFileWriter() {
    Cancel();
}

void TFileWriter::Open(const std::string& fileName, TInPlace inPlace) {
    Cancel();
    inPlace_ = false;
    fileName_ = fileName;
    size_ = 0;
    buffer_.clear();
    if (fileName.empty() || fileName.back() == '/')
        throw EFileWriteError(fileName, fileName.empty() ? ENOENT : EISDIR, true);
    if (const int planted = plantedLink(fileName))
        throw EFileWriteError(fileName, planted, true);
    target_ = resolvedTarget(fileName);
    const size_t slash = target_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        throw EFileWriteError(fileName, EISDIR, true);
    if (exists)
        refuseToReplace(fileName, folder, old);
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        temp = ownName(slash == std::string::npos ? std::string() : folder, base);
        // The umask applies to a new file as to any other the program makes.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) {
            const int error = errno;
            if (inPlace == TInPlace::WhenFolderLocked && error == EACCES && exists &&
                S_ISREG(old.st_mode)) {
                fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0) {
                    fd_ = fd;
                    inPlace_ = true;
                    return;
                }
            }
            throw EFileWriteError(fileName, error, true);
        }
    }
    if (fd < 0)
        throw EFileWriteError(fileName, EEXIST, true);
    // A file written again keeps who may read it (and, for root, whose it is).
    if (exists && S_ISREG(old.st_mode)) {
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)!::fchown(fd, old.st_uid, old.st_gid);
        (void)!::fchmod(fd, old.st_mode & 07777);
    }
    fd_ = fd;
    temp_ = std::move(temp);
    buffer_.reserve(kBufferSize);
    clearLeftovers(slash == std::string::npos ? std::string() : folder, base);
}

void TFileWriter::refuseToReplace(const std::string& fileName, const std::string& folder,
                                  const struct stat& old) {
    if (S_ISFIFO(old.st_mode))
        throw EFileWriteError(fileName, EINVAL, false, "It is a pipe, not a file");
    if (S_ISCHR(old.st_mode) || S_ISBLK(old.st_mode))
        throw EFileWriteError(fileName, EINVAL, false, "It is a device, not a file");
    if (!S_ISREG(old.st_mode))
        throw EFileWriteError(fileName, EINVAL, false, "It is not a regular file");
    if (plantedFile(folder, old))
        throw EFileWriteError(fileName, EACCES, false,
                              "It belongs to another user, in a folder that others may write to");
    if (!writable(target_, old)) {
        if (old.st_uid == ::geteuid())
            throw EFileWriteError(fileName, EACCES, false, "The file is read-only");
        throw EFileWriteError(fileName, EACCES, false);
    }
}

void TFileWriter::fail(int error) {
    Cancel();
    throw EFileWriteError(fileName_, error, false);
}

void TFileWriter::flushBuffer() {
    if (const int error = writeAllTo(fd_, buffer_.data(), buffer_.size()))
        fail(error);
    buffer_.clear();
}

void TFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0)
        throw EFileWriteError(fileName_, EBADF, false);
    size_ += static_cast<long long>(bytes.size());
    if (inPlace_) {
        buffer_.append(bytes);
        return;
    }
    if (buffer_.size() + bytes.size() > kBufferSize) {
        flushBuffer();
        if (bytes.size() >= kBufferSize) {
            buffer_.assign(bytes);
            flushBuffer();
            return;
        }
    }
    buffer_.append(bytes);
}

void TFileWriter::Seal() {
    // A file written in place has nothing to rename: it is written whole at Commit.
    if (fd_ < 0 || inPlace_)
        return;
    flushBuffer();
    // A full disk may tell only here (delayed allocation, network file systems).
    if (callFsync(fd_) != 0)
        fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        throw EFileWriteError(fileName_, error, false);
    }
    buffer_.clear();
    sealed_ = true;
}

void TFileWriter::Commit() {
    if (fd_ < 0 && !sealed_)
        return;
    if (inPlace_) {
        // Room for every byte first: a disk without it fails here, the old bytes untouched.
        const int claimed = ::posix_fallocate(fd_, 0, static_cast<off_t>(buffer_.size()));
        if (claimed != 0 && claimed != EOPNOTSUPP && claimed != EINVAL)
            fail(claimed);
        flushBuffer();
        if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0 || callFsync(fd_) != 0)
            fail(errno);
        ::close(fd_);
        fd_ = -1;
        inPlace_ = false;
        return;
    }
    Seal();
    sealed_ = false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        throw EFileWriteError(fileName_, error, false);
    }
    temp_.clear();
}

// A file of the group being put in place: the second name its target has meanwhile (a link
// to the same file, or the file itself moved aside where the file system takes no link).
struct TFileWriter::Placed {
    TFileWriter* file = nullptr;
    std::string backup;
    bool aside = false;
};

namespace {

// A second name for `target` beside it, by a link: empty when the file system refuses one.
std::string linkBeside(const std::string& target) {
    const auto [folder, name] = folderAndName(target);
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string backup = ownName(folder, name);
        if (::link(target.c_str(), backup.c_str()) == 0)
            return backup;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace

void TFileWriter::CommitTogether(const std::vector<TFileWriter*>& files) {
    std::vector<TFileWriter*> inPlace;
    std::vector<Placed> placing;
    for (TFileWriter* file : files) {
        if (!file || (file->fd_ < 0 && !file->sealed_))
            continue;
        if (file->inPlace_)
            inPlace.push_back(file);
        else
            placing.push_back({file});
    }
    const auto dropAll = [&] {
        for (Placed& p : placing)
            p.file->Cancel();
    };
    // Every file whole first: a full disk says so here, before any takes its name.
    try {
        for (Placed& p : placing)
            p.file->Seal();
    } catch (...) {
        dropAll();
        throw;
    }
    for (Placed& p : placing) {
        struct stat st {};
        if (::lstat(p.file->target_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        p.backup = linkBeside(p.file->target_);
        p.aside = p.backup.empty();
    }
    size_t failed = placing.size();
    int error = 0;
    for (size_t i = 0; i < placing.size(); ++i) {
        Placed& p = placing[i];
        const std::string& target = p.file->target_;
        if (p.aside) {
            p.backup = ownName(folderAndName(target).first, folderAndName(target).second);
            if (::rename(target.c_str(), p.backup.c_str()) != 0) {
                error = errno;
                p.backup.clear();
                failed = i;
                break;
            }
        }
        if (::rename(p.file->temp_.c_str(), target.c_str()) != 0) {
            error = errno;
            if (p.aside && ::rename(p.backup.c_str(), target.c_str()) == 0)
                p.backup.clear();
            failed = i;
            break;
        }
        p.file->temp_.clear();
        p.file->sealed_ = false;
    }
    if (failed < placing.size()) {
        // Every file put in place goes back, the last first; a file whose old bytes cannot be
        // put back keeps them under the second name rather than lose them.
        for (size_t i = failed; i-- > 0;) {
            Placed& p = placing[i];
            const std::string& target = p.file->target_;
            if (p.backup.empty())
                ::unlink(target.c_str());
            else if (::rename(p.backup.c_str(), target.c_str()) == 0)
                p.backup.clear();
        }
        for (size_t i = failed; i < placing.size(); ++i)
            if (!placing[i].aside && !placing[i].backup.empty())
                ::unlink(placing[i].backup.c_str()); // a link beside the untouched file
        TFileWriter* file = placing[failed].file;
        dropAll();
        throw EFileWriteError(file->fileName_, error, false);
    }
    for (Placed& p : placing)
        if (!p.backup.empty())
            ::unlink(p.backup.c_str());
    for (TFileWriter* file : inPlace)
        file->Commit();
}

void TFileWriter::Cancel() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    inPlace_ = false;
    sealed_ = false;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    buffer_.clear();
}

int writeAllTo(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = callWrite(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int roomForFile(const std::string& folder, long long size) {
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    int fd = -1;
    std::string probe;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        probe = base + ".room." + randomSuffix();
        fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    // The claim, then a byte through the writer's calls and a flush: a disk that is full only
    // there (a network disk; a test's full disk) says so too.
    int error = ::posix_fallocate(fd, 0, static_cast<off_t>(std::max(size, 1LL)));
    if (error == EOPNOTSUPP || error == EINVAL)
        error = 0;
    if (error == 0)
        error = writeAllTo(fd, "", 1);
    if (error == 0 && callFsync(fd) != 0)
        error = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return error;
}

TFileWriteCalls setFileWriteCallsForTesting(TFileWriteCalls calls) {
    TFileWriteCalls previous;
    previous.write = writeCall.exchange(calls.write, std::memory_order_acq_rel);
    previous.fsync = fsyncCall.exchange(calls.fsync, std::memory_order_acq_rel);
    return previous;
}

} // namespace platform
