#include "platform/testing/test_support.h"

#include "platform/file_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

DialogRecorder::DialogRecorder() {
    previous_ = platform::setDialogHandler([this](const platform::DialogRequest& r) {
        requests_.push_back(r);
        if (answers_.empty()) // OK, and file dialogs cancelled
            answers_.push_back(platform::DialogAnswer{});
        platform::DialogAnswer a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    });
}

DialogRecorder::~DialogRecorder() { platform::setDialogHandler(previous_); }

std::vector<QString> DialogRecorder::texts() const {
    std::vector<QString> out;
    for (const auto& r : requests_)
        out.push_back(r.text);
    return out;
}

ScopedCLocale::ScopedCLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    installed_ = std::setlocale(LC_ALL, name) != nullptr;
    if (!installed_)
        ADD_FAILURE() << "the locale " << name << " is not installed (./dev test installs it)";
}

ScopedCLocale::~ScopedCLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<unsigned char> readFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray b = f.readAll();
    return std::vector<unsigned char>(b.begin(), b.end());
}

namespace {
std::mutex fullLock;
std::string fullFolder; // with a trailing '/', while a seam-backed disk is full
long long roomLeft = 0; // bytes the seam-backed disk still takes

bool onFullDisk(int fd) {
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    std::lock_guard lock(fullLock);
    return !fullFolder.empty() && std::string(target, size_t(n)).rfind(fullFolder, 0) == 0;
}

ssize_t fullWrite(int fd, const void* data, size_t size) {
    if (size > 0 && onFullDisk(fd)) {
        std::lock_guard lock(fullLock);
        if (roomLeft <= 0) {
            errno = ENOSPC;
            return -1;
        }
        // What is left is taken, as a disk takes the blocks it still has.
        size = std::min<size_t>(size, static_cast<size_t>(roomLeft));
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
    mounted_ = ::mount("kx-full-disk", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       "size=1m,mode=0755") == 0;
}

FullDisk::~FullDisk() {
    free();
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

void FullDisk::fill(long long room) {
    if (full_)
        return;
    full_ = true;
    if (!mounted_) {
        std::lock_guard lock(fullLock);
        fullFolder = QFile::encodeName(QDir(path_).canonicalPath()).toStdString() + "/";
        roomLeft = room;
        // A full disk refuses the bytes, not the flush of those it took before.
        if (kind_ == AtFlush)
            platform::setFileWriteCallsForTesting({nullptr, fullFsync});
        else
            platform::setFileWriteCallsForTesting({fullWrite, nullptr});
        return;
    }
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
    QStringList names = QDir(path_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                              QDir::Name);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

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
    if (::mkdir(probe.constData(), 0700) == 0)
        ::rmdir(probe.constData());
    else
        error_ = errno;
    made_ = error_ != 0;
}

RefusingFolder::~RefusingFolder() {
    if (path_.isEmpty())
        return;
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    else
        ::chmod(QFile::encodeName(path_).constData(), 0755);
}

std::string RefusingFolder::reason() const {
    return platform::systemErrorText(error_);
}

} // namespace testing_support
