/*
 * Builds the surroundings tests need: recorded dialogs, another locale, and folders on disks that
 * are full, refuse new names or take no links. The objects set up their condition when made and
 * undo it when destroyed. The disks are real mounts where the process may make them; for full and
 * link-less disks the fallback replaces the file writer's system calls with functions that refuse
 * as such a disk would. Those functions are process-wide and find out from lists guarded by
 * mutexes whether a file lies in an affected folder.
 */
#include "platform/testing/test_support.h"

#include "platform/file_writer.h"
#include "platform/testing/outside_programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// Installs a handler that refers to this object, so the object must stay in place until its
// destructor puts the earlier handler back. Each request is recorded before it is answered.
DialogRecorder::DialogRecorder() {
    previous_ = platform::setDialogHandler([this](const platform::DialogRequest& r) {
        requests_.push_back(r);
        // A default answer is pushed when none is queued, so that front() has something to take;
        // it is popped again below and the queue stays empty.
        if (answers_.empty()) // OK, and file dialogs cancelled
            answers_.push_back(platform::DialogAnswer{});
        platform::DialogAnswer a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    });
}

// Puts back the handler found at the start, so nested recorders must go in the reverse order of
// their making.
DialogRecorder::~DialogRecorder() {
    platform::setDialogHandler(previous_);
}

std::vector<QString> DialogRecorder::texts() const {
    std::vector<QString> out;
    for (const auto& r : requests_)
        out.push_back(r.text);
    return out;
}

// Asking with nullptr only reads the current locale. The name is copied into a string because a
// later setlocale may overwrite the storage it returned.
ScopedCLocale::ScopedCLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    installed_ = std::setlocale(LC_ALL, name) != nullptr;
    // A failed setlocale leaves the locale as it was; the test is marked as failed but runs on,
    // and can ask installed().
    if (!installed_)
        ADD_FAILURE() << "the locale " << name << " is not installed (./dev test installs it)";
}

ScopedCLocale::~ScopedCLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
}

// Within single quotes a shell takes everything literally except the quote itself, so each one
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// An empty file and one that cannot be opened give the same empty result.
std::vector<unsigned char> readFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray b = f.readAll();
    return std::vector<unsigned char>(b.begin(), b.end());
}

namespace {
// Guards fullFolder and roomLeft, which the replaced calls use on whichever thread writes.
std::mutex fullLock;
std::string fullFolder; // with a trailing '/', while a seam-backed disk is full
long long roomLeft = 0; // bytes the seam-backed disk still takes

// Finds the file's path through its descriptor, since write and fsync are given no name. The
// trailing '/' in fullFolder keeps a neighbour such as "/tmp/ab" from matching "/tmp/a/".
bool onFullDisk(int fd) {
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    std::lock_guard lock(fullLock);
    // readlink adds no terminating zero, so the length it returned bounds the string.
    return !fullFolder.empty() && std::string(target, size_t(n)).rfind(fullFolder, 0) == 0;
}

ssize_t fullWrite(int fd, const void* data, size_t size) {
    // onFullDisk takes and releases fullLock itself, so it must be called before the lock below:
    // the mutex is not recursive.
    if (size > 0 && onFullDisk(fd)) {
        std::lock_guard lock(fullLock);
        if (roomLeft <= 0) {
            errno = ENOSPC;
            return -1;
        }
        // What is left is taken, as a disk takes the blocks it still has.
        size = std::min<size_t>(size, static_cast<size_t>(roomLeft));
        // With 100 bytes left, a write of 150 takes 100 and returns 100; the next one fails with
        // ENOSPC.
        const ssize_t n = ::write(fd, data, size);
        if (n > 0)
            roomLeft -= n;
        return n;
    }
    return ::write(fd, data, size);
}

int fullFsync(int fd) {
    if (onFullDisk(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return ::fsync(fd);
}
} // namespace

FullDisk::FullDisk(Kind kind, Way way) : outer_(std::make_unique<QTemporaryDir>()), kind_(kind) {
    path_ = outer_->path() + QString::fromUtf8("/B\u00fcro Z\u00fcrich");
    QDir().mkpath(path_);
    // No file system refuses a flush on its own; WithoutRoot is the file helper's way.
    if (kind_ == AtFlush || way == WithoutRoot)
        return;
    const QByteArray where = QFile::encodeName(path_);
    // A mount that is refused leaves mounted_ false, and fill() then uses the replaced calls
    // instead.
    mounted_ = ::mount("kx-full-disk", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       "size=1m,mode=0755") == 0;
}

// The unmount has to happen here: outer_ is destroyed after this body and removes the temporary
// folder, which must no longer have a file system mounted in it.
FullDisk::~FullDisk() {
    free();
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

// A second call before free() does nothing, even with another room.
void FullDisk::fill(long long room) {
    if (full_)
        return;
    full_ = true;
    if (!mounted_) {
        std::lock_guard lock(fullLock);
        // The canonical path is needed because /proc/self/fd names files with symbolic links
        // resolved; a temporary folder reached through a link would otherwise never match.
        fullFolder = QFile::encodeName(QDir(path_).canonicalPath()).toStdString() + "/";
        roomLeft = room;
        // A full disk refuses the bytes, not the flush of those it took before.
        if (kind_ == AtFlush)
            platform::setFileWriteCallsForTesting({nullptr, fullFsync});
        else
            platform::setFileWriteCallsForTesting({fullWrite, nullptr});
        return;
    }
    // On the mounted disk a hidden file takes up the space, and free() makes room again by
    // deleting it.
    const int fd = ::open(QFile::encodeName(file(".filler")).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    // The last pages a partial block could still take.
    while (::write(fd, block, 1) > 0) {
    }
    // The room asked for, given back in whole pages as the file system counts them.
    if (room > 0) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        // Rounds up to pages of 4096 bytes: a room of 5000 gives back 8192. A room larger than the
        // filler empties it.
        const off_t pages = (room + 4095) / 4096 * 4096;
        (void)!::ftruncate(fd, size > pages ? size - pages : 0);
    }
    ::close(fd);
}

void FullDisk::free() {
    if (!full_)
        return;
    full_ = false;
    if (!mounted_) {
        platform::setFileWriteCallsForTesting({});
        std::lock_guard lock(fullLock);
        fullFolder.clear();
        return;
    }
    QFile::remove(file(".filler"));
}

QStringList FullDisk::entries() const {
    // The filler is hidden from the list, so a test sees only the names that it or the code under
    // test left there.
    QStringList names =
        QDir(path_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

// Sets up the refusal by a mount or by the folder's mode, then tries a new name to see whether it
// works. The outcome of that trial, not of the setup, decides made().
RefusingFolder::RefusingFolder(Kind kind) : outer_(std::make_unique<QTemporaryDir>()) {
    if (!outer_->isValid())
        return;
    path_ = outer_->path() + QString::fromUtf8("/B\u00fcro Z\u00fcrich");
    QDir().mkpath(path_);
    const QByteArray where = QFile::encodeName(path_);
    if (kind != NotTheUsers)
        mounted_ = ::mount("kx-refusing-folder", where.constData(), "tmpfs",
                           MS_NOSUID | MS_NODEV | (kind == ReadOnly ? MS_RDONLY : 0),
                           kind == ReadOnly ? "size=64k,mode=0755"
                                            : "size=1m,nr_inodes=16,mode=0755") == 0;
    if (kind == NoRoom && mounted_) {
        // Names until the disk takes no more.
        for (int i = 0; i < 64; ++i) {
            const QByteArray name = where + "/.filler-" + QByteArray::number(i);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                break;
            ::close(fd);
        }
    } else if (!mounted_ && (kind != NoRoom) && ::geteuid() != 0) {
        ::chmod(where.constData(), 0555);
    }
    // What the folder says to a new name.
    const QByteArray probe = where + "/.probe";
    // Where no refusal could be set up, as for NotTheUsers under root, the trial succeeds, is
    // removed again, and error_ stays 0. Otherwise errno is kept at once for reason().
    if (::mkdir(probe.constData(), 0700) == 0)
        ::rmdir(probe.constData());
    else
        error_ = errno;
    made_ = error_ != 0;
}

RefusingFolder::~RefusingFolder() {
    if (path_.isEmpty())
        return;
    // The mount is taken away, or the mode made writable again, before outer_ removes the
    // temporary folder.
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    else
        ::chmod(QFile::encodeName(path_).constData(), 0755);
}

std::string RefusingFolder::reason() const {
    return platform::systemErrorText(error_);
}

namespace {
std::mutex noLinkLock;
std::vector<std::string> noLinkFolders; // with a trailing '/'

// True for a path below one of the listed folders. The stored '/' at the end keeps folders that
// merely share the beginning of the name out.
bool underNoLinkFolder(const char* path) {
    std::lock_guard lock(noLinkLock);
    for (const std::string& folder : noLinkFolders)
        if (std::string_view(path).starts_with(folder))
            return true;
    return false;
}

int refusedLink(const char* from, const char* to) {
    // Either end is enough to refuse; links elsewhere go through to the system.
    if (underNoLinkFolder(from) || underNoLinkFolder(to)) {
        errno = EPERM; // what FAT says
        return -1;
    }
    return ::link(from, to);
}

// FAT and exFAT make no file without a name either.
int refusedUnnamed(const char* folder, int flags, mode_t mode) {
    // The folder comes without a trailing '/', so one is added to let the listed folder itself
    // match, not just what lies below it.
    if (underNoLinkFolder((std::string(folder) + "/").c_str())) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(folder, flags, mode);
}

// A program of the system's (mkfs.exfat, mount.exfat-fuse), on the path or where root's are.
std::string systemProgram(const char* name) {
    const char* path = std::getenv("PATH");
    // The system folders follow PATH because a PATH may lack the sbin ones. An unset PATH leaves
    // an empty first entry, which the colon > at test skips.
    std::string folders = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (size_t at = 0; at <= folders.size();) {
        // After the last colon find() returns npos, which is cut to the string's length so that
        // the last folder is tried too and the loop then ends.
        const size_t colon = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, colon - at) + "/" + name;
        if (colon > at && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = colon + 1;
    }
    return {};
}

// A loop device over the image that goes once nothing holds it open: its descriptor and name.
int loopDeviceOver(const QString& image, std::string& device) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int backing = ::open(QFile::encodeName(image).constData(), O_RDWR | O_CLOEXEC);
    int fd = -1;
    for (int attempt = 0; attempt < 16 && control >= 0 && backing >= 0 && fd < 0; ++attempt) {
        // The number is only a suggestion and reserves nothing: another process may configure that
        // device first, hence the repeated tries.
        const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (n < 0)
            break;
        device = "/dev/loop" + std::to_string(n);
        fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            break;
        loop_config config{};
        config.fd = static_cast<__u32>(backing);
        // The device frees itself on its last close, so the caller must keep the returned
        // descriptor open until the exFAT program has opened the device.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(fd, LOOP_CONFIGURE, &config) != 0) {
            ::close(fd); // taken by another meanwhile: the next free one
            fd = -1;
        }
    }
    if (control >= 0)
        ::close(control);
    if (backing >= 0)
        ::close(backing);
    return fd;
}
} // namespace

NoLinkDisk::NoLinkDisk() : outer_(std::make_unique<QTemporaryDir>()) {
    mountPoint_ = outer_->path() + "/stick";
    QDir().mkpath(mountPoint_);
    const std::string mkfs = systemProgram("mkfs.exfat");
    const std::string fuse = systemProgram("mount.exfat-fuse");
    const QString image = outer_->path() + "/stick.img";
    std::string device;
    int loop = -1;
    QFile made(image);
    // The conditions run in order and stop at the first that fails: the image is sized to 32 MiB
    // and closed before mkfs formats it, and a loop device is sought only if that exits with 0.
    if (::geteuid() == 0 && ::access("/dev/fuse", R_OK | W_OK) == 0 && !mkfs.empty() &&
        !fuse.empty() && made.open(QIODevice::WriteOnly) && made.resize(32 << 20) &&
        (made.close(), RunProgram(QString::fromStdString(mkfs), {image}).ExitCode == 0))
        loop = loopDeviceOver(image, device);
    if (loop >= 0) {
        const pid_t parent = ::getpid();
        const QByteArray where = QFile::encodeName(mountPoint_);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // In the foreground, and gone with the test: it then unmounts the image itself.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The death signal covers only a parent that dies after prctl. If it died between fork
            // and prctl, the parent's id has changed, and the child leaves by itself.
            if (::getppid() != parent)
                ::_exit(127);
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd : {0, 1, 2})
                ::dup2(null, fd);
            ::execl(fuse.c_str(), "mount.exfat-fuse", "-d", device.c_str(), where.constData(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Mounted once the folder is a FUSE file system; every change of the mount table wakes
        // the wait. The bound is for a program that neither mounts nor ends.
        const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        // At most 600 waits of 100 ms, about a minute. Setting daemon_ is what makes mounted()
        // true; a child that has ended breaks the loop without it.
        for (int turn = 0; pid > 0 && turn < 600; ++turn) {
            struct statfs fs {};
            if (::statfs(where.constData(), &fs) == 0 && fs.f_type == 0x65735546) {
                daemon_ = pid;
                break;
            }
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                break;
            pollfd changed{table, POLLPRI, 0};
            ::poll(&changed, table >= 0 ? 1 : 0, 100);
        }
        if (table >= 0)
            ::close(table);
        ::close(loop); // the exFAT holds it now; it goes with it
        if (daemon_ < 0 && pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ::umount2(where.constData(), MNT_DETACH);
        }
    }
    if (mounted()) {
        path_ = mountPoint_ + QString::fromUtf8("/B\u00fcro Z\u00fcrich");
        QDir().mkpath(path_);
        return;
    }
    path_ = outer_->path() + QString::fromUtf8("/B\u00fcro Z\u00fcrich");
    QDir().mkpath(path_);
    {
        std::lock_guard lock(noLinkLock);
        // The folder is listed as spelled and with symbolic links resolved, since a caller may
        // pass either form.
        noLinkFolders.push_back(path_.toStdString() + "/");
        noLinkFolders.push_back(QDir(path_).canonicalPath().toStdString() + "/");
    }
    // The call returns the set that was in place, which is kept for the destructor. Only the two
    // link-related calls are replaced in the copy that goes back in.
    platform::TFileWriteCalls calls = platform::setFileWriteCallsForTesting({});
    previous_ = calls;
    calls.link = refusedLink;
    calls.openUnnamed = refusedUnnamed;
    platform::setFileWriteCallsForTesting(calls);
    seam_ = true;
}

NoLinkDisk::~NoLinkDisk() {
    if (seam_) {
        platform::setFileWriteCallsForTesting(previous_);
        std::lock_guard lock(noLinkLock);
        // Only this object's two entries go, leaving those of another one alone. canonicalPath()
        // needs the folder to exist, so this must run before outer_ removes it.
        std::erase_if(noLinkFolders, [&](const std::string& folder) {
            return folder == path_.toStdString() + "/" ||
                   folder == QDir(path_).canonicalPath().toStdString() + "/";
        });
    }
    // Unmounts first, then ends the process and waits for it, so that neither a mount nor a zombie
    // is left when outer_ removes the folder.
    if (daemon_ > 0) {
        ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
        ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
    }
}

std::string NoLinkDisk::what() const {
    return mounted() ? "an exFAT image (FUSE, loop device)"
                     : "a folder whose links the writer's seam refuses";
}

} // namespace testing_support
