#include "platform/file_writer.h"

#include "platform/file_carries.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::atomic<ssize_t (*)(int, const void*, size_t)> writeCall{nullptr};
std::atomic<int (*)(int)> fsyncCall{nullptr};
std::atomic<int (*)(const char*, const char*)> linkCall{nullptr};
std::atomic<int (*)(const char*, const char*)> renameCall{nullptr};
std::atomic<int (*)(const char*)> unlinkCall{nullptr};
std::atomic<int (*)(const char*, int, mode_t)> openUnnamedCall{nullptr};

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
constexpr char kTokenChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The last letter of a token checks the others, so that a file a user named like one of the
// writer's (a dot, a name, eight letters or digits, an ending) is seldom taken for one.
char tokenCheck(std::string_view first) {
    unsigned sum = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        const char* at = std::strchr(kTokenChars, first[i]);
        sum += static_cast<unsigned>(i + 1) * static_cast<unsigned>(at ? at - kTokenChars : 0);
    }
    return kTokenChars[sum % (sizeof kTokenChars - 1)];
}

bool tokenChecked(std::string_view token) {
    return token.size() == kSuffixLength && token.back() == tokenCheck(token.substr(0, 7));
}

// Drawn from the kernel at each call: a generator kept per thread would put its 2.5 KB into the
// static TLS of every library that carries the writer, which a library loaded later (the
// exception library's carrier) may find full.
std::string randomSuffix() {
    static std::atomic<uint64_t> fallback{0};
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        uint64_t v = (static_cast<uint64_t>(::getpid()) << 32) ^ ++fallback ^
                     static_cast<uint64_t>(::time(nullptr)) * 0x9E3779B97F4A7C15ull;
        std::memcpy(bytes, &v, sizeof bytes);
    }
    std::string s(kSuffixLength, ' ');
    for (size_t i = 0; i + 1 < s.size(); ++i)
        s[i] = kTokenChars[bytes[i] % (sizeof kTokenChars - 1)];
    s.back() = tokenCheck(std::string_view(s).substr(0, kSuffixLength - 1));
    return s;
}

// The folder of a path as it prefixes a name in it ("" for a name without one), and the name.
std::pair<std::string, std::string> folderAndName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The writer's own files beside a target are hidden and named after it and a token drawn for the
// writer: ".<name>.<token>.new" the new bytes, ".<name>.<token>.claim" the claim, ".<name>.<token>
// .old" an older file's second name while a group takes its names. The names only tell a person
// what they are: what the writer removes is what a claim names, never a file by its name.
std::string ownName(const std::string& folder, const std::string& name, const std::string& token,
                    const char* ending) {
    return folder + "." + cutUtf8(name, kTempStem) + "." + token + ending;
}

int callLink(const char* from, const char* to) {
    auto f = linkCall.load(std::memory_order_acquire);
    return f ? f(from, to) : ::link(from, to);
}

int callRename(const char* from, const char* to) {
    auto f = renameCall.load(std::memory_order_acquire);
    return f ? f(from, to) : ::rename(from, to);
}

int callUnlink(const char* path) {
    auto f = unlinkCall.load(std::memory_order_acquire);
    return f ? f(path) : ::unlink(path);
}

bool isThere(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Removes what is at the name when it is a file (a folder put there meanwhile stays).
void removeFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        callUnlink(path.c_str());
}

// FNV-1a over 64 bits: tells the bytes a writer put at a name from any others there later.
struct TBytesHash {
    uint64_t value = 0xcbf29ce484222325ull;
    void add(std::string_view bytes) {
        for (const unsigned char c : bytes) {
            value ^= c;
            value *= 0x100000001b3ull;
        }
    }
};

// The size and hash of the file at `path` (a regular file, not followed through a link).
bool hashOf(const std::string& path, uint64_t& size, uint64_t& hash) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    TBytesHash h;
    size = 0;
    std::string buffer(kBufferSize, '\0');
    while (read) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            read = n == 0;
            break;
        }
        h.add(std::string_view(buffer.data(), static_cast<size_t>(n)));
        size += static_cast<uint64_t>(n);
    }
    ::close(fd);
    hash = h.value;
    return read;
}

bool holds(const std::string& path, uint64_t size, uint64_t hash) {
    uint64_t there = 0, thereHash = 0;
    return hashOf(path, there, thereHash) && there == size && thereHash == hash;
}

// A claim's first line: the mark, with the token its name carries (a claim copied to another
// name is no claim).
constexpr std::string_view kClaimMark = "file writer claim 1 ";
constexpr std::string_view kClaimEnding = ".claim";

// The claims this process holds, by device and inode: a scan passes them by unopened.
std::mutex heldLock;
std::set<std::pair<dev_t, ino_t>> held;

void holding(int fd, bool holds) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    std::lock_guard lock(heldLock);
    if (holds)
        held.insert({st.st_dev, st.st_ino});
    else
        held.erase({st.st_dev, st.st_ino});
}

bool isHeld(const struct stat& st) {
    std::lock_guard lock(heldLock);
    return held.count({st.st_dev, st.st_ino}) > 0;
}

// The whole file, for as long as the description is open, whichever process holds it; 0 or
// the system's reason (EAGAIN: another holds it).
int lockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

bool unhex(std::string_view text, std::string& out) {
    if (text.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (ec != std::errc() || end != text.data() + i + 2)
            return false;
        out += static_cast<char>(value);
    }
    return true;
}

// One line of a claim: its fields, after a hash of them that tells a line cut short.
std::string claimLine(const std::vector<std::string>& fields) {
    std::string body;
    for (const std::string& f : fields)
        body += (body.empty() ? "" : " ") + f;
    TBytesHash h;
    h.add(body);
    char prefix[17];
    std::snprintf(prefix, sizeof prefix, "%016llx", static_cast<unsigned long long>(h.value));
    return std::string(prefix) + " " + body + "\n";
}

// The lines of a claim after its mark, each one's fields, up to the first that is not whole.
std::vector<std::vector<std::string>> claimLines(std::string_view text) {
    std::vector<std::vector<std::string>> lines;
    const size_t first = text.find('\n');
    if (first == std::string_view::npos)
        return lines;
    text.remove_prefix(first + 1);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos || end < 18 || text[16] != ' ')
            break;
        const std::string_view body = text.substr(17, end - 17);
        uint64_t said = 0;
        const auto [at, ec] = std::from_chars(text.data(), text.data() + 16, said, 16);
        TBytesHash h;
        h.add(body);
        if (ec != std::errc() || at != text.data() + 16 || said != h.value)
            break;
        std::vector<std::string> fields;
        for (size_t from = 0; from <= body.size();) {
            const size_t space = std::min(body.find(' ', from), body.size());
            fields.emplace_back(body.substr(from, space - from));
            from = space + 1;
        }
        lines.push_back(std::move(fields));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The token of a claim's name (".<name>.<token>.claim"), or empty when the name is no claim's.
std::string_view claimToken(std::string_view name) {
    if (name.size() < 1 + 1 + 1 + kSuffixLength + kClaimEnding.size() || name[0] != '.' ||
        !name.ends_with(kClaimEnding))
        return {};
    const std::string_view token =
        name.substr(name.size() - kClaimEnding.size() - kSuffixLength, kSuffixLength);
    if (name[name.size() - kClaimEnding.size() - kSuffixLength - 1] != '.' ||
        !std::all_of(token.begin(), token.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return {};
    return token;
}

// A path a claim in `folder` names: a name in the folder, or a path of its own.
std::string claimPath(const std::string& folder, const std::string& named) {
    return !named.empty() && named[0] == '/' ? named : folder + named;
}

// How a claim in `folder` names `path`: by its name where it is in the folder, else whole.
std::string claimName(const std::string& folder, const std::string& path) {
    const auto [in, name] = folderAndName(path);
    if (in == folder)
        return name;
    if (!in.empty() && in[0] == '/')
        return path;
    char* cwd = ::getcwd(nullptr, 0);
    std::string whole = cwd ? std::string(cwd) + "/" + path : path;
    std::free(cwd);
    return whole;
}

// Puts back what a group of a writer that was killed left: each older file under its name again
// (where the name holds the bytes the group put there, or nothing where the older file was moved
// aside), each new file of the group gone, each second name gone. A name that holds other bytes
// meanwhile (another program wrote there) keeps them. A second name is put back only when it is
// known whole: a link, the older file moved aside at its size, a copy that its record says was
// whole and that holds the bytes it says (a copy cut short by the kill goes).
void putBack(const std::string& folder, const std::vector<std::vector<std::string>>& lines) {
    bool done = false;
    for (const auto& f : lines)
        done = done || f[0] == "D";
    // The latest second name of a target: the one it has, where a copy gave way to a move.
    const auto backupOf = [&](const std::string& target) -> const std::vector<std::string>* {
        const std::vector<std::string>* found = nullptr;
        for (const auto& f : lines)
            if (f[0] == "B" && f.size() == 5 && f[2] == target)
                found = &f;
        return found;
    };
    const auto copyWhole = [&](const std::string& backupField, const std::string& path) {
        for (const auto& f : lines) {
            uint64_t size = 0, hash = 0;
            if (f[0] == "W" && f.size() == 4 && f[1] == backupField &&
                std::from_chars(f[2].data(), f[2].data() + f[2].size(), size).ec == std::errc() &&
                std::from_chars(f[3].data(), f[3].data() + f[3].size(), hash, 16).ec == std::errc())
                return holds(path, size, hash);
        }
        return false;
    };
    std::string named, other;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const auto& f = *line;
        if (done) {
            if (f[0] == "B" && f.size() == 5 && unhex(f[3], named))
                removeFile(claimPath(folder, named));
            continue;
        }
        uint64_t size = 0, hash = 0;
        if (f[0] != "E" || f.size() != 6 || !unhex(f[1], named) || !unhex(f[2], other) ||
            std::from_chars(f[3].data(), f[3].data() + f[3].size(), size).ec != std::errc() ||
            std::from_chars(f[4].data(), f[4].data() + f[4].size(), hash, 16).ec != std::errc())
            continue;
        const std::string target = claimPath(folder, named);
        const std::string temp = claimPath(folder, other);
        const bool hadOlder = f[5] == "1";
        std::string backup;
        const std::vector<std::string>* b = backupOf(f[1]);
        if (b && unhex((*b)[3], named))
            backup = claimPath(folder, named);
        const std::string kind = b ? (*b)[1] : std::string();
        uint64_t olderSize = 0;
        if (b)
            std::from_chars((*b)[4].data(), (*b)[4].data() + (*b)[4].size(), olderSize);
        struct stat aside {};
        const bool backupThere =
            !backup.empty() && ::lstat(backup.c_str(), &aside) == 0 && S_ISREG(aside.st_mode);
        const bool backupWhole =
            backupThere && (kind == "C" ? copyWhole((*b)[3], backup)
                                        : static_cast<uint64_t>(aside.st_size) == olderSize);
        const bool tempThere = isThere(temp);
        const bool replaced = !tempThere && holds(target, size, hash);
        struct stat there {};
        const bool sameFile = ::lstat(target.c_str(), &there) == 0 && backupThere &&
                              there.st_dev == aside.st_dev && there.st_ino == aside.st_ino;
        if (backupWhole && (kind == "A" ? !isThere(target) || replaced : replaced) && !sameFile) {
            callRename(backup.c_str(), target.c_str());
        } else if (sameFile) {
            // A link to the file the name still holds: a rename between the two does nothing.
            callUnlink(backup.c_str());
        } else if (replaced && !b && !hadOlder) {
            callUnlink(target.c_str()); // a new file of the group
        } else if (backupThere && (kind != "A" || aside.st_size == 0)) {
            // A link or a copy beside a name that keeps its bytes, a copy cut short, the place
            // held for an older file that was not moved there.
            callUnlink(backup.c_str());
        }
        if (tempThere)
            removeFile(temp);
    }
}

// A claim in a folder, opened and held locked by the scan that found its writer gone.
struct TDeadClaim {
    int fd = -1;
    std::string path;
    bool marked = false;
    std::vector<std::vector<std::string>> lines;
};

// Opens the claim `name` in `folder` and holds it when it is one whose writer is gone: a claim
// of this user's that nobody holds locked, with the mark or (its writer killed before it wrote
// the mark) empty or holding the start of the mark, named with a checked token and made as the
// writer makes its claims (`claimMode`: the mode a claim made now has there). -1 where it is
// not. A claim being made is locked before its mark is written, and its maker gives it up when
// it finds its name gone once it holds the lock: a scan that removes an unmarked claim holds the
// lock meanwhile.
TDeadClaim openDeadClaim(const std::string& folder, const std::string& name, std::string_view token,
                         mode_t claimMode) {
    TDeadClaim dead;
    const std::string path = folder + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        isHeld(st))
        return dead;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return dead;
    const auto same = [&](const struct stat& other) {
        return other.st_dev == st.st_dev && other.st_ino == st.st_ino;
    };
    const std::string mark = std::string(kClaimMark) + std::string(token) + "\n";
    // What the claim holds at its start: the mark, part of it, or something else (a user's
    // file named like a claim, which is never locked or touched).
    const auto start = [&](std::string& text) {
        text.assign(mark.size(), '\0');
        const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return n >= 0 && mark.starts_with(text);
    };
    std::string text;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !same(now) || !start(text) || lockWhole(fd) != 0 ||
        ::lstat(path.c_str(), &now) != 0 || !same(now) || !start(text)) {
        ::close(fd);
        return dead;
    }
    if (text != mark) {
        // Killed before its mark was whole: nothing it named, nothing to put back.
        if (::fstat(fd, &now) != 0 || now.st_nlink != 1 || (now.st_mode & 07777) != claimMode ||
            !tokenChecked(token) || static_cast<size_t>(now.st_size) != text.size()) {
            ::close(fd);
            return dead;
        }
        dead.fd = fd;
        dead.path = path;
        return dead;
    }
    text.clear();
    std::string buffer(kBufferSize, '\0');
    for (;;) {
        const ssize_t n =
            ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() > (1u << 24))
            break;
        text.append(buffer.data(), static_cast<size_t>(n));
    }
    dead.fd = fd;
    dead.path = path;
    dead.marked = true;
    dead.lines = claimLines(text);
    return dead;
}

// What writers that were killed left in `folder` ("" or ending in "/"): every claim there whose
// writer is gone. Every group's record is acted on before any claim's files go, so that a record
// sees the files of the group's other claims as the writer left them.
void clearLeftovers(const std::string& folder, mode_t claimMode) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (!claimToken(entry->d_name).empty())
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    // Each held open until the end: so many at most, the rest at a later save.
    std::vector<TDeadClaim> dead;
    for (size_t i = 0; i < names.size() && dead.size() < 256; ++i)
        if (TDeadClaim claim = openDeadClaim(folder, names[i], claimToken(names[i]), claimMode);
            claim.fd >= 0)
            dead.push_back(std::move(claim));
    for (const TDeadClaim& claim : dead)
        putBack(folder, claim.lines);
    std::string named;
    for (const TDeadClaim& claim : dead) {
        for (const auto& f : claim.lines)
            if (f[0] == "T" && f.size() == 2 && unhex(f[1], named))
                removeFile(claimPath(folder, named));
        // An unmarked claim goes while it is held (see openDeadClaim); a marked one is let go
        // first, so that a file system that keeps an open file's bytes under a hidden name of
        // its own until it is closed (FUSE, NFS) then keeps nothing.
        if (!claim.marked) {
            callUnlink(claim.path.c_str());
            ::close(claim.fd);
        } else {
            ::close(claim.fd);
            callUnlink(claim.path.c_str());
        }
    }
}

// A claim for the writer's files in `folder`, held locked: its descriptor, or -1 where none can
// be made (no room, no locks on this file system: errno says why), which only leaves the
// writer's files to stay should it be killed. The token is drawn anew where the name is taken.
int makeClaim(const std::string& folder, const std::string& name, std::string& token,
              std::string& path) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (attempt > 0)
            token = randomSuffix();
        path = ownName(folder, name, token, ".claim");
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        // Locked before its mark is written. A scan may find it between the two calls, unmarked
        // and free, as a killed writer leaves one: it removes it while it holds the lock, and
        // this writer, holding it after the scan, finds the name gone and draws another.
        int error = lockWhole(fd);
        for (int wait = 0; error == EAGAIN && wait < 1000; ++wait) {
            ::usleep(wait < 20 ? 1000 : 10000); // a scan holds it while it clears the folder
            error = lockWhole(fd);
        }
        if (error == EAGAIN) {
            ::close(fd); // the scan's to remove
            continue;
        }
        struct stat mine {
        }, named{};
        if (error == 0 && (::fstat(fd, &mine) != 0 || ::lstat(path.c_str(), &named) != 0 ||
                           mine.st_dev != named.st_dev || mine.st_ino != named.st_ino)) {
            ::close(fd);
            continue;
        }
        const std::string mark = std::string(kClaimMark) + token + "\n";
        if (error == 0)
            error = writeAllTo(fd, mark.data(), mark.size());
        if (error != 0) {
            ::close(fd);
            callUnlink(path.c_str());
            errno = error;
            return -1;
        }
        holding(fd, true);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// The mode a claim made now in the folder of `fd` has there (a file system without modes shows
// every file with one of its own).
mode_t claimModeOf(int fd) {
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 ? st.st_mode & 07777 : static_cast<mode_t>(-1);
}

// Adds lines to a claim; false when they could not be written whole (the claim is then cut
// back to what it held, so that no line of them counts).
bool addToClaim(int fd, const std::string& lines) {
    if (fd < 0)
        return false;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0)
        return false;
    const int error = writeAllTo(fd, lines.data(), lines.size());
    if (error == 0)
        return true;
    (void)!::ftruncate(fd, end);
    errno = error;
    return false;
}

// A new file of the writer's, of its own alone until it is filled: its descriptor, or -1.
int newFile(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Copies the file at `from` (as `old` says it is) into the new file `fd`, flushed, with what it
// carries besides its bytes; 0 or the system's reason. `size` and `hash`: the bytes copied.
int copyInto(int fd, const std::string& from, const struct stat& old, uint64_t& size,
             uint64_t& hash) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    int error = 0;
    TBytesHash h;
    size = 0;
    std::string buffer(kBufferSize, '\0');
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        if ((error = writeAllTo(fd, buffer.data(), static_cast<size_t>(n))) != 0)
            break;
        h.add(std::string_view(buffer.data(), static_cast<size_t>(n)));
        size += static_cast<uint64_t>(n);
    }
    ::close(in);
    hash = h.value;
    // Before the flush: a copy put back carries what the file carried.
    if (error == 0)
        keepWhatItCarries(fd, from, old, nullptr);
    if (error == 0 && callFsync(fd) != 0)
        error = errno;
    return error;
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
    replaces_ = false;
    notKept_.clear();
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
    const std::string in = slash == std::string::npos ? std::string() : folder;
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        std::string token = randomSuffix();
        // The temporary file is named in the claim before it is made, so that a writer killed
        // at any moment leaves no file of its own unnamed; a name the writer could not make
        // (another's file) is cut from the claim again.
        if (claimFd_ < 0)
            claimFd_ = makeClaim(in, base, token, claim_);
        temp = ownName(in, base, token, ".new");
        const off_t before = claimFd_ >= 0 ? ::lseek(claimFd_, 0, SEEK_END) : 0;
        if (claimFd_ >= 0 &&
            !addToClaim(claimFd_, claimLine({"T", hex(folderAndName(temp).second)})))
            releaseClaim(true);
        // The umask applies to a new file as to any other the program makes.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        const int error = fd < 0 ? errno : 0;
        if (fd < 0 && claimFd_ >= 0 && ::ftruncate(claimFd_, before) != 0)
            releaseClaim(true);
        if (fd < 0 && error != EEXIST) {
            releaseClaim(true);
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
    if (fd < 0) {
        releaseClaim(true);
        throw EFileWriteError(fileName, EEXIST, true);
    }
    fd_ = fd;
    temp_ = std::move(temp);
    // A file written again keeps who may read it from the start: the new bytes are never open
    // to more users than the old ones were.
    replaces_ = exists && S_ISREG(old.st_mode);
    keepWhatTheFileCarries();
    buffer_.reserve(kBufferSize);
    clearLeftovers(in, claimModeOf(claimFd_));
}

void TFileWriter::keepWhatTheFileCarries() {
    if (!replaces_ || fd_ < 0)
        return;
    struct stat old {};
    if (::lstat(target_.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return; // gone meanwhile: what it carried was known at the start
    notKept_.clear();
    keepWhatItCarries(fd_, target_, old, &notKept_);
}

void TFileWriter::releaseClaim(bool remove) {
    if (claimFd_ < 0)
        return;
    holding(claimFd_, false);
    // Closed before the name goes: see clearClaim.
    ::close(claimFd_);
    claimFd_ = -1;
    if (remove)
        callUnlink(claim_.c_str());
    claim_.clear();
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
    // Again once the bytes are in: a write takes the set-id bits (of a writer without the right
    // to keep them) and a file's capabilities away, and the older file may have changed.
    keepWhatTheFileCarries();
    // A full disk may tell only here (delayed allocation, network file systems).
    if (callFsync(fd_) != 0)
        fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        callUnlink(temp_.c_str());
        temp_.clear();
        releaseClaim(true);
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
    if (callRename(temp_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        callUnlink(temp_.c_str());
        temp_.clear();
        releaseClaim(true);
        throw EFileWriteError(fileName_, error, false);
    }
    temp_.clear();
    releaseClaim(true);
    if (!notKept_.empty())
        sayNotKept({{fileName_, notKept_}});
}

// A file of the group being put in place, and the second name its older file has meanwhile: a
// link to it ('L'), a copy of it ('C'), or the older file itself ('A'), moved there just before
// the new one takes its name; no kind where there was no older file.
struct TFileWriter::Placed {
    TFileWriter* file = nullptr;
    std::string backup;
    char kind = 0;
    bool movedAside = false; // the older file is under the second name, the target's name free
    bool renamed = false;    // the new file has the target's name
};

void TFileWriter::CommitTogether(const std::vector<TFileWriter*>& files) {
    std::vector<TFileWriter*> inPlace;
    std::vector<Placed> placing;
    for (TFileWriter* file : files) {
        if (!file || (file->fd_ < 0 && !file->sealed_))
            continue;
        if (file->inPlace_)
            inPlace.push_back(file);
        else
            placing.push_back(Placed{file, {}, 0, false, false});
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
    // The group's record goes into the claim of its first file that has one: what each file is
    // and each older file's second name, so that a save after the writer was killed part-way
    // can put the older files back.
    TFileWriter* journal = nullptr;
    for (Placed& p : placing)
        if (p.file->claimFd_ >= 0) {
            journal = p.file;
            break;
        }
    const std::string journalFolder = journal ? folderAndName(journal->claim_).first : "";
    const off_t journalStart = journal ? ::lseek(journal->claimFd_, 0, SEEK_END) : 0;
    bool journaled = false;
    bool keepJournal = false; // an older file could not be put back: the next save tries again
    const auto named = [&](const std::string& path) { return hex(claimName(journalFolder, path)); };
    // The record no longer says what is on the disk: it is cut back (or the claim goes).
    const auto forget = [&] {
        if (journaled && ::ftruncate(journal->claimFd_, journalStart) != 0)
            journal->releaseClaim(true);
        journaled = false;
    };
    // A second name for the older file of `p`, made by `make` (0 or the system's reason; EEXIST:
    // the name is another's). It is named in the record before it is made, so that a writer
    // killed at any moment leaves no file of its own unnamed; a name not made is cut from the
    // record again.
    const auto secondName = [&](Placed& p, char kind, long long olderSize, const auto& make) {
        const auto [folder, name] = folderAndName(p.file->target_);
        int error = EEXIST;
        for (int attempt = 0; attempt < 64 && error == EEXIST; ++attempt) {
            const std::string backup = ownName(folder, name, randomSuffix(), ".old");
            const off_t before = journaled ? ::lseek(journal->claimFd_, 0, SEEK_END) : 0;
            if (journaled &&
                !addToClaim(journal->claimFd_,
                            claimLine({"B", std::string(1, kind), named(p.file->target_),
                                       named(backup), std::to_string(olderSize)})))
                forget();
            error = make(backup);
            if (error == 0) {
                p.backup = backup;
                p.kind = kind;
            } else if (journaled && ::ftruncate(journal->claimFd_, before) != 0) {
                forget();
            }
        }
        return error;
    };
    // Every file put in place goes back, the last first; a file whose old bytes cannot be put
    // back keeps them under the second name rather than lose them.
    const auto undo = [&] {
        for (size_t i = placing.size(); i-- > 0;) {
            Placed& p = placing[i];
            const std::string& target = p.file->target_;
            if (p.renamed || p.movedAside) {
                if (p.backup.empty())
                    callUnlink(target.c_str());
                else if (callRename(p.backup.c_str(), target.c_str()) == 0)
                    p.backup.clear();
                else
                    keepJournal = true;
            } else if (!p.backup.empty()) {
                callUnlink(p.backup.c_str()); // a second name of the untouched file
                p.backup.clear();
            }
            p.renamed = p.movedAside = false;
        }
    };
    try {
        if (journal) {
            std::string lines;
            bool whole = true;
            for (Placed& p : placing) {
                uint64_t size = 0, hash = 0;
                if (!hashOf(p.file->temp_, size, hash)) {
                    whole = false;
                    break;
                }
                struct stat st {};
                const bool older =
                    ::lstat(p.file->target_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
                char hashText[17];
                std::snprintf(hashText, sizeof hashText, "%016llx",
                              static_cast<unsigned long long>(hash));
                lines += claimLine({"E", named(p.file->target_), named(p.file->temp_),
                                    std::to_string(size), hashText, older ? "1" : "0"});
            }
            journaled = whole && addToClaim(journal->claimFd_, lines);
        }
        for (Placed& p : placing) {
            const std::string& target = p.file->target_;
            struct stat st {};
            if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            const auto linked = [&](const std::string& backup) {
                return callLink(target.c_str(), backup.c_str()) == 0 ? 0 : errno;
            };
            // A copy is whole once it is flushed, and the record says so, with its bytes: only
            // then may a save after a kill put it back.
            const auto copied = [&](const std::string& backup) {
                const int fd = newFile(backup);
                if (fd < 0)
                    return errno;
                uint64_t size = 0, hash = 0;
                int error = copyInto(fd, target, st, size, hash);
                ::close(fd);
                char hashText[17];
                std::snprintf(hashText, sizeof hashText, "%016llx",
                              static_cast<unsigned long long>(hash));
                if (error == 0 && journaled &&
                    !addToClaim(journal->claimFd_,
                                claimLine({"W", named(backup), std::to_string(size), hashText})))
                    error = errno ? errno : EIO;
                if (error != 0)
                    callUnlink(backup.c_str());
                return error;
            };
            const auto placeHeld = [&](const std::string& backup) {
                const int fd = newFile(backup);
                if (fd < 0)
                    return errno;
                ::close(fd);
                return 0;
            };
            if (secondName(p, 'L', st.st_size, linked) == 0)
                continue;
            // No link here (FAT): a copy.
            const int error = secondName(p, 'C', st.st_size, copied);
            if (error == 0)
                continue;
            // No room for a copy: the older file itself moves aside, which only the record
            // makes safe (the next save puts it back should the writer be killed between its
            // two renames).
            if (journaled && secondName(p, 'A', st.st_size, placeHeld) == 0 && !journaled) {
                callUnlink(p.backup.c_str());
                p.backup.clear();
            }
            if (p.backup.empty())
                throw EFileWriteError(p.file->fileName_, error, false);
        }
        if (journaled && callFsync(journal->claimFd_) != 0) {
            // Said only where a file moves aside: elsewhere every name holds its older or its
            // newer bytes whatever becomes of the record.
            const int error = errno;
            for (Placed& p : placing)
                if (p.kind == 'A')
                    throw EFileWriteError(p.file->fileName_, error, false);
        }
        for (Placed& p : placing) {
            const std::string& target = p.file->target_;
            int error = 0;
            if (p.kind == 'A') {
                if (callRename(target.c_str(), p.backup.c_str()) != 0)
                    error = errno;
                else
                    p.movedAside = true;
            }
            if (error == 0 && callRename(p.file->temp_.c_str(), target.c_str()) != 0)
                error = errno;
            if (error != 0)
                throw EFileWriteError(p.file->fileName_, error, false);
            p.renamed = true;
            p.file->temp_.clear();
            p.file->sealed_ = false;
        }
        // In place: the record says so before any second name goes, so that a save after a kill
        // from here on removes them rather than put the older files back; where it cannot, the
        // claim goes first.
        if (journaled &&
            !(addToClaim(journal->claimFd_, claimLine({"D"})) && callFsync(journal->claimFd_) == 0))
            journal->releaseClaim(true);
    } catch (...) {
        undo();
        if (keepJournal && journaled)
            journal->releaseClaim(false);
        else
            forget();
        dropAll();
        throw;
    }
    // The second names first, then the claims, the record's last: until it goes, it names what
    // is left.
    for (Placed& p : placing)
        if (!p.backup.empty())
            callUnlink(p.backup.c_str());
    for (Placed& p : placing)
        if (p.file != journal)
            p.file->releaseClaim(true);
    if (journal)
        journal->releaseClaim(true);
    std::vector<TNotKeptFile> notKept;
    for (Placed& p : placing)
        if (!p.file->notKept_.empty())
            notKept.push_back({p.file->fileName_, p.file->notKept_});
    for (TFileWriter* file : inPlace)
        file->Commit();
    if (!notKept.empty())
        sayNotKept(notKept);
}

void TFileWriter::Cancel() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    inPlace_ = false;
    sealed_ = false;
    if (!temp_.empty()) {
        callUnlink(temp_.c_str());
        temp_.clear();
    }
    releaseClaim(true);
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

namespace {

int callOpenUnnamed(const char* folder, int flags, mode_t mode) {
    auto f = openUnnamedCall.load(std::memory_order_acquire);
    return f ? f(folder, flags, mode) : ::open(folder, flags, mode);
}

} // namespace

int TScratchFile::Open(const std::string& folder) {
    Close();
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    fd_ = callOpenUnnamed(base.empty() ? "." : base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0)
        return 0;
    // Where there are no unnamed files (FAT, exFAT, FUSE; a kernel without them: EISDIR).
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    std::string token = randomSuffix();
    claimFd_ = makeClaim(base, "scratch", token, claim_);
    // A file system without locks still takes the file, as it takes the writer's files.
    if (claimFd_ < 0 && errno != EINVAL && errno != ENOLCK && errno != EOPNOTSUPP)
        return errno;
    for (int attempt = 0; attempt < 64 && fd_ < 0; ++attempt) {
        const std::string path = ownName(base, "scratch", attempt ? randomSuffix() : token, ".new");
        const off_t before = claimFd_ >= 0 ? ::lseek(claimFd_, 0, SEEK_END) : 0;
        if (claimFd_ >= 0 &&
            !addToClaim(claimFd_, claimLine({"T", hex(folderAndName(path).second)}))) {
            const int error = errno;
            Close();
            return error;
        }
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        const int error = fd_ < 0 ? errno : 0;
        if (fd_ >= 0) {
            named_ = path;
        } else {
            if (claimFd_ >= 0)
                (void)!::ftruncate(claimFd_, before);
            if (error != EEXIST) {
                Close();
                return error;
            }
        }
    }
    if (fd_ < 0) {
        Close();
        return EEXIST;
    }
    return 0;
}

void TScratchFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!named_.empty())
        callUnlink(named_.c_str());
    named_.clear();
    if (claimFd_ >= 0) {
        holding(claimFd_, false);
        ::close(claimFd_);
        callUnlink(claim_.c_str());
    }
    claimFd_ = -1;
    claim_.clear();
}

namespace {

// A new file made in the folder to find out what it takes, then gone: `size` bytes claimed in
// it (none where `size` is negative). 0, or the system's reason.
int probeFolder(const std::string& folder, long long size) {
    TScratchFile probe;
    if (const int error = probe.Open(folder))
        return error;
    // The room claimed, then a byte through the writer's calls and a flush: a disk full only
    // there (a network disk; a test's full disk) says so too.
    int error = 0;
    if (size >= 0) {
        error = ::posix_fallocate(probe.Fd(), 0, static_cast<off_t>(std::max(size, 1LL)));
        if (error == EOPNOTSUPP || error == EINVAL)
            error = 0;
        if (error == 0)
            error = writeAllTo(probe.Fd(), "", 1);
        if (error == 0 && callFsync(probe.Fd()) != 0)
            error = errno;
    }
    return error;
}

} // namespace

int roomForFile(const std::string& folder, long long size) {
    return probeFolder(folder, std::max(size, 0LL));
}

int newFileRefusal(const std::string& folder) {
    return probeFolder(folder, -1);
}

TFileWriteCalls setFileWriteCallsForTesting(TFileWriteCalls calls) {
    TFileWriteCalls previous;
    previous.write = writeCall.exchange(calls.write, std::memory_order_acq_rel);
    previous.fsync = fsyncCall.exchange(calls.fsync, std::memory_order_acq_rel);
    previous.link = linkCall.exchange(calls.link, std::memory_order_acq_rel);
    previous.rename = renameCall.exchange(calls.rename, std::memory_order_acq_rel);
    previous.unlink = unlinkCall.exchange(calls.unlink, std::memory_order_acq_rel);
    previous.openUnnamed = openUnnamedCall.exchange(calls.openUnnamed, std::memory_order_acq_rel);
    return previous;
}

} // namespace platform
