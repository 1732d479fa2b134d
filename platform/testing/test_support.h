#pragma once
// Helpers shared by the tests of every module.
#include "platform/dialogs.h"
#include "platform/file_writer.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// In a test that reads the line tables of the build's code (file and line of a routine, a crash
// report's frames): skips it, saying why, when the build was configured without them.
#define KX_NEEDS_LINE_TABLES()                                                                     \
    do {                                                                                           \
        if (!KX_LINE_TABLES)                                                                       \
            GTEST_SKIP() << "the build has no line tables (KX_DEBUG_INFO gives none); this test "  \
                            "reads them";                                                          \
    } while (false)

class QTemporaryDir;

namespace testing_support {

// Answers every dialog from a queue of answers (default: OK / cancelled file dialogs) and keeps
// what was asked. Restores the previous handler when it goes.
class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    void queue(platform::DialogAnswer answer) { answers_.push_back(std::move(answer)); }
    void queueFile(const QString& path) { queue({platform::IDOK, path}); }
    void queueResult(int result) { queue({result, std::nullopt}); }

    const std::vector<platform::DialogRequest>& requests() const { return requests_; }
    std::vector<QString> texts() const;
    void clear() { requests_.clear(); }

private:
    std::deque<platform::DialogAnswer> answers_;
    std::vector<platform::DialogRequest> requests_;
    platform::DialogHandler previous_;
};

// The C library's locale of a desktop in the given language ("de_DE.UTF-8"), as Qt sets it from
// LANG at its start, for the life of the object. The test fails when the locale is not installed
// (./dev installs the ones the tests use).
class ScopedCLocale {
public:
    explicit ScopedCLocale(const char* name);
    ~ScopedCLocale();
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;
    bool installed() const { return installed_; }

private:
    std::string saved_;
    bool installed_ = false;
};

// The desktop locales the tests write and read numbers under: a decimal comma with a point
// (German) and with a no-break space (Russian) as the thousands separator.
inline const char* const kCommaLocales[] = {"de_DE.UTF-8", "ru_RU.UTF-8"};

// Reads a whole file as bytes; empty when it cannot be read.
std::vector<unsigned char> readFileBytes(const QString& path);

// A path for a shell's command line, quoted: a user's folder may hold spaces or quotes.
std::string shellQuoted(const std::string& text);

// A folder ("Büro Zürich", in a temporary folder) on a disk that is full once fill() is called:
// a 1 MB tmpfs of the test's own where the test may mount one (root), else a folder whose files
// refuse bytes as a full disk does (write fails with ENOSPC in the file helper; the flush of
// what was written goes through, as on a full disk). WithoutRoot takes the second way as root
// too, so that a run as root meets what a run without root does. What is written there before
// fill() lands as on any disk. AtFlush: a network or thin-provisioned disk, which takes every
// byte and says that it is full when they are flushed (fsync fails with ENOSPC in the file
// helper).
class FullDisk {
public:
    enum Kind { Full, AtFlush };
    enum Way { MountWhereAllowed, WithoutRoot };
    explicit FullDisk(Kind kind = Full, Way way = MountWhereAllowed);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    QString path() const { return path_; }
    QString file(const QString& name) const { return path_ + "/" + name; }
    // A real file system that is full (else the helper's calls fail).
    bool mounted() const { return mounted_; }
    // Full but for `room` bytes more (a disk that fills up part-way through a save): written
    // files take them until they are gone, then refuse the rest as a full disk does.
    void fill(long long room = 0);
    void free();
    // The names in the folder, sorted (a temporary file left behind shows here).
    QStringList entries() const;

private:
    std::unique_ptr<QTemporaryDir> outer_;
    QString path_;
    Kind kind_;
    bool mounted_ = false;
    bool full_ = false;
};

// A folder ("Büro Zürich", in a temporary folder) that takes no new file or folder, as a user's
// may not: ReadOnly, a read-only file system (a tmpfs mounted so where the test may mount one,
// root; else a folder of mode 0555, refused as another user's is); NotTheUsers, a folder the
// user may not write to (mode 0555: root writes there all the same, so it is not made for
// root); NoRoom, a disk without room for one more name (a tmpfs out of inodes, root only).
class RefusingFolder {
public:
    enum Kind { ReadOnly, NotTheUsers, NoRoom };
    explicit RefusingFolder(Kind kind);
    ~RefusingFolder();
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;

    // False where this machine cannot make such a folder.
    bool made() const { return made_; }
    QString path() const { return path_; }
    std::string pathString() const { return path_.toStdString(); }
    // The system's reason for a new name refused there ("Read-only file system").
    std::string reason() const;

private:
    std::unique_ptr<QTemporaryDir> outer_;
    QString path_;
    bool mounted_ = false;
    bool made_ = false;
    int error_ = 0;
};

// A folder ("Büro Zürich", in a temporary folder) on a file system that takes no hard link, as
// the FAT and exFAT file systems of memory sticks do: an exFAT image of the test's own, mounted
// through a loop device by exFAT in user space (FUSE), where the test may mount one (root, with
// /dev/fuse, mkfs.exfat and mount.exfat-fuse, which ./dev installs); else a folder on the test's
// own disk where the writer's seam refuses every link under it as FAT does (EPERM), and every
// file without a name (O_TMPFILE: EOPNOTSUPP). Locks there are the kernel's, as on a stick.
class NoLinkDisk {
public:
    NoLinkDisk();
    ~NoLinkDisk();
    NoLinkDisk(const NoLinkDisk&) = delete;
    NoLinkDisk& operator=(const NoLinkDisk&) = delete;

    QString path() const { return path_; }
    QString file(const QString& name) const { return path_ + "/" + name; }
    // A real exFAT (else the seam refuses the links).
    bool mounted() const { return daemon_ > 0; }
    // Which way it took, for a test's trace.
    std::string what() const;

private:
    std::unique_ptr<QTemporaryDir> outer_;
    QString mountPoint_;
    QString path_;
    int daemon_ = -1; // the exFAT's process
    bool seam_ = false;
    platform::TFileWriteCalls previous_;
};

} // namespace testing_support
