#include "platform/testing/test_support.h"

#include "platform/file_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/mount.h>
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
        errno = ENOSPC;
        return -1;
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

void FullDisk::fill() {
    if (full_)
        return;
    full_ = true;
    if (!mounted_) {
        std::lock_guard lock(fullLock);
        fullFolder = QFile::encodeName(QDir(path_).canonicalPath()).toStdString() + "/";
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

} // namespace testing_support
