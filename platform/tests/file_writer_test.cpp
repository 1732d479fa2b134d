// The one writer of every file: a full disk, a missing folder or a folder in place of the file
// leave the old file whole and say which file and why; a written file keeps who may read it and
// a symbolic link stays a link. The settings stores on a full disk keep their files.
#include "platform/file_writer.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <endian.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace file_writer_test {

using testing_support::FullDisk;

std::string bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

void put(const QString& path, const std::string& bytes) {
    platform::writeFileAtomically(path.toStdString(), bytes);
}

TEST(FileWriter, ReplacesWholeKeepingModeAndLinks) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromUtf8("Prüfung Zürich.tcfg"));
    put(file, "old");
    ::chmod(QFile::encodeName(file).constData(), 0640);
    put(file, std::string(100000, 'x')); // past the writer's buffer
    EXPECT_EQ(bytesOf(file), std::string(100000, 'x'));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Through a link the file it names is replaced; the link stays.
    const QString link = dir.filePath("link.tcfg");
    ASSERT_TRUE(QFile::link(file, link));
    put(link, "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(bytesOf(file), "new");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

// Root writes "root's" at `name`: into `victim` (which holds "theirs") when `written`, else
// refused with the message.
void rootWrites(const QString& name, const QString& victim, bool written,
                const std::string& refusal) {
    try {
        put(name, "root's");
        EXPECT_TRUE(written) << "written where another user pointed root";
        EXPECT_EQ(bytesOf(victim), "root's");
    } catch (const platform::EFileWriteError& e) {
        EXPECT_FALSE(written) << e.what();
        EXPECT_EQ(std::string(e.what()), refusal);
        EXPECT_EQ(bytesOf(victim), "theirs");
    }
}

// Run by root, the writer follows no link that another user planted in a folder everyone may
// write to and that keeps files to their owners (the sticky /tmp): the file it names would be
// replaced by root's. The writer's own links there, the folder owner's, and links in other
// folders are followed.
TEST(FileWriter, ALinkPlantedInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user is made by root only";
    constexpr uid_t other = 65534; // nobody
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const auto folder = [&](const char* name, mode_t mode, uid_t owner) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), mode);
        (void)!::chown(QFile::encodeName(path).constData(), owner, owner);
        return path;
    };
    const QString shared = folder("shared", 01777, 0);
    const QString theirs = folder("theirs", 01777, other);
    const QString open = folder("open", 0777, 0);
    const struct {
        QString folder;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {shared, other, false},
        {shared, 0, true},
        {theirs, other, true},
        {open, other, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString victim = dir.filePath(QString("victim%1.xls").arg(++n));
        put(victim, "theirs");
        ASSERT_EQ(::chown(QFile::encodeName(victim).constData(), other, other), 0);
        const QString link = QDir(c.folder).filePath(QString("report%1.xls").arg(n));
        ASSERT_TRUE(QFile::link(victim, link));
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), c.linkOwner, c.linkOwner), 0);
        SCOPED_TRACE(link.toStdString());
        rootWrites(link, victim, c.followed,
                   "Cannot create file \"" + link.toStdString() + "\": Permission denied.");
    }
}

// What is there at the name and is not the writer's to replace stays as it is, and the message
// says why: a file the user made read-only, a file another user put into a folder others may
// write to (root's save would give them what root writes), and what is no file at all.
TEST(FileWriter, WhatIsNotTheWritersToReplaceStays) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const QString own = dir.filePath(QString::fromUtf8("Übersetzung.lng"));
    put(own, "mine");
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0444), 0);
    const std::string pipe = folder + "/Bericht.pdf";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    // A device the test may lose: root's writer could replace the system's /dev/null, so root
    // makes one of its own (the null device's numbers); another user's link to it is safe.
    const QString device = dir.filePath("Bericht.xls");
    const QString node = dir.filePath("null");
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    ASSERT_TRUE(QFile::link(::geteuid() == 0 ? node : QString("/dev/null"), device));
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {own.toStdString(), "The file is read-only"},
        {pipe, "It is a pipe, not a file"},
        {device.toStdString(), "It is a device, not a file"},
    };
    for (const auto& c : cases) {
        try {
            put(QString::fromStdString(c.name), "new");
            ADD_FAILURE() << c.name << " was written";
        } catch (const platform::EFileWriteError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot write file \"" + c.name + "\": " + c.reason + ".");
        }
    }
    EXPECT_EQ(bytesOf(own), "mine");
    struct stat st {};
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(device).isSymLink());
    // Writable again, the file is replaced.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0644), 0);
    put(own, "again");
    EXPECT_EQ(bytesOf(own), "again");
}

// Run by root, the writer replaces no file that another user put into a folder others may write
// to and that keeps files to their owners: that user would own what root writes there.
TEST(FileWriter, AFilePlantedInASharedFolderIsNotReplaced) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user is made by root only";
    constexpr uid_t other = 65534; // nobody
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const struct {
        mode_t folderMode;
        uid_t folderOwner, fileOwner;
        bool replaced;
    } cases[] = {
        {01777, 0, other, false},    // /tmp: another user's file
        {01770, 0, other, false},    // a group's shared folder
        {01777, 0, 0, true},         // root's own file
        {01777, other, other, true}, // the folder's owner's file
        {0777, 0, other, true},      // no sticky bit: files are not kept to their owners
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString folder = dir.filePath(QString("shared%1").arg(++n));
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), c.folderMode);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.folderOwner, c.folderOwner), 0);
        const QString file = folder + "/Bericht.xls";
        put(file, "theirs");
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), c.fileOwner, c.fileOwner), 0);
        SCOPED_TRACE(file.toStdString());
        rootWrites(file, file, c.replaced,
                   "Cannot write file \"" + file.toStdString() +
                       "\": It belongs to another user, in a folder that others may write to.");
    }
}

TEST(FileWriter, FailuresKeepTheOldFileAndNameFileAndReason) {
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.lng");
    put(kept, "old");
    QDir(dir.path()).mkdir("folder.lng");
    const struct {
        QString name;
        std::string says;
    } cases[] = {
        {dir.filePath(QString::fromUtf8("Ordner/Prüfung.lng")),
         "Cannot create file \"" + dir.path().toStdString() +
             "/Ordner/Prüfung.lng\": No such file or directory."},
        {dir.filePath("folder.lng"),
         "Cannot create file \"" + dir.path().toStdString() + "/folder.lng\": Is a directory."},
        {"", "Cannot create file \"\": No such file or directory."},
    };
    for (const auto& c : cases) {
        try {
            put(c.name, "new");
            ADD_FAILURE() << c.name.toStdString() << " was written";
        } catch (const platform::EFileWriteError& e) {
            EXPECT_EQ(std::string(e.what()), c.says);
        }
    }
    // A writer dropped before its commit leaves the old file.
    {
        platform::TFileWriter writer(kept.toStdString());
        writer.Write("half");
    }
    EXPECT_EQ(bytesOf(kept), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"folder.lng", "kept.lng"}));
}

// Both ways of the full disk: the tmpfs a run as root mounts, and the file helper's, which a run
// without root takes. On either, the flush of what was written before the disk filled goes
// through: a writer that went on after a failed write would replace the old file with less.
TEST(FileWriter, FullDiskKeepsTheOldFile) {
    for (const FullDisk::Way way : {FullDisk::MountWhereAllowed, FullDisk::WithoutRoot}) {
        FullDisk disk(FullDisk::Full, way);
        SCOPED_TRACE(disk.mounted() ? "a full tmpfs" : "the file helper's full disk");
        const QString old = disk.file("Anlage.tcfg");
        put(old, std::string(12292, 'a'));
        // Written whole before the disk fills, committed after.
        platform::TFileWriter before(disk.file("Vorher.csv").toStdString());
        before.Write(std::string(200000, 'v'));
        disk.fill();
        for (const size_t size : {size_t(10), size_t(12292), size_t(200000)}) {
            SCOPED_TRACE(size);
            try {
                put(old, std::string(size, 'b'));
                ADD_FAILURE() << "a full disk took the file";
            } catch (const platform::EFileWriteError& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + old.toStdString() +
                                                     "\": No space left on device.");
                EXPECT_EQ(e.Error(), ENOSPC);
            }
            EXPECT_EQ(bytesOf(old), std::string(12292, 'a'));
        }
        EXPECT_NO_THROW(before.Commit());
        const std::string written = bytesOf(disk.file("Vorher.csv"));
        EXPECT_TRUE(written == std::string(200000, 'v'))
            << "Vorher.csv holds " << written.size() << " bytes: " << written.substr(0, 12);
        // A new file is not made at all; the streaming writer fails at its first full buffer.
        EXPECT_THROW(put(disk.file("neu.tcfg"), "x"), platform::EFileWriteError);
        platform::TFileWriter stream(disk.file("Export.csv").toStdString());
        EXPECT_THROW(
            {
                for (int i = 0; i < 100; ++i)
                    stream.Write(std::string(4096, 'c'));
                stream.Commit();
            },
            platform::EFileWriteError);
        EXPECT_FALSE(stream.IsOpen());
        EXPECT_EQ(disk.entries(), (QStringList{"Anlage.tcfg", "Vorher.csv"}));
        disk.free();
        put(old, "room again");
        EXPECT_EQ(bytesOf(old), "room again");
    }
}

// A network or thin-provisioned disk takes every byte and says that it is full only when they
// are flushed: the bytes written were never on the disk, and the old file stays.
TEST(FileWriter, ADiskFullOnlyAtTheFlushKeepsTheOldFile) {
    FullDisk disk(FullDisk::AtFlush);
    const QString old = disk.file("Anlage.tcfg");
    put(old, std::string(12292, 'a'));
    disk.fill();
    const std::string says =
        "Cannot write file \"" + old.toStdString() + "\": No space left on device.";
    for (const size_t size : {size_t(10), size_t(200000)}) {
        SCOPED_TRACE(size);
        try {
            put(old, std::string(size, 'b'));
            ADD_FAILURE() << "the file was committed though its flush failed";
        } catch (const platform::EFileWriteError& e) {
            EXPECT_EQ(std::string(e.what()), says);
        }
        EXPECT_EQ(bytesOf(old), std::string(12292, 'a'));
    }
    // Every piece of a long file is taken; only its commit fails.
    platform::TFileWriter stream(disk.file("Export.csv").toStdString());
    for (int i = 0; i < 100; ++i)
        stream.Write(std::string(4096, 'c'));
    EXPECT_THROW(stream.Commit(), platform::EFileWriteError);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(disk.entries(), QStringList{"Anlage.tcfg"});
    disk.free();
    put(old, "room again");
    EXPECT_EQ(bytesOf(old), "room again");
}

// Files that take their names together: each is sealed (flushed and checked) when written and
// keeps the old file in place until it is committed; one dropped sealed leaves nothing. A disk
// full at the flush fails the seal, before any file of the group took its name.
TEST(FileWriter, ASealedFileTakesItsNameOnlyAtItsCommit) {
    FullDisk disk(FullDisk::AtFlush);
    const QString first = disk.file(QString::fromUtf8("Seite 001.wmf"));
    const QString second = disk.file(QString::fromUtf8("Seite 002.wmf"));
    put(first, "old first");
    put(second, "old second");
    platform::TFileWriter a(first.toStdString());
    platform::TFileWriter b(second.toStdString());
    a.Write("new first");
    b.Write(std::string(200000, 'b'));
    a.Seal();
    b.Seal();
    EXPECT_TRUE(a.IsSealed());
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(bytesOf(first), "old first");
    EXPECT_EQ(disk.entries().size(), 6); // the old files, the two sealed ones and their claims
    a.Commit();
    EXPECT_EQ(bytesOf(first), "new first");
    b.Cancel();
    EXPECT_EQ(bytesOf(second), "old second");
    EXPECT_EQ(disk.entries(), (QStringList{"Seite 001.wmf", "Seite 002.wmf"}));

    disk.fill();
    platform::TFileWriter c(first.toStdString());
    c.Write("on a full disk");
    try {
        c.Seal();
        ADD_FAILURE() << "a file whose flush failed was sealed";
    } catch (const platform::EFileWriteError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write file \"" + first.toStdString() + "\": No space left on device.");
    }
    c.Commit(); // nothing left to put in place
    EXPECT_EQ(bytesOf(first), "new first");
    EXPECT_EQ(disk.entries(), (QStringList{"Seite 001.wmf", "Seite 002.wmf"}));
}

// The names in a folder, hidden ones too.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The disks the writer's tables run on: the test's own folder, on a file system with hard links
// (ext4 on the machines the tests run on), and one without them, as a FAT or exFAT stick.
class Disk {
public:
    explicit Disk(bool links) {
        if (links)
            dir_ = std::make_unique<QTemporaryDir>();
        else
            noLinks_ = std::make_unique<testing_support::NoLinkDisk>();
    }
    QString path() const { return dir_ ? dir_->path() : noLinks_->path(); }
    std::string what() const {
        return dir_ ? "the test's own disk, with hard links" : "no hard links: " + noLinks_->what();
    }
    // A new folder on the disk.
    QString folder(const QString& name) const {
        QDir(path()).mkpath(name);
        return path() + "/" + name;
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<testing_support::NoLinkDisk> noLinks_;
};

// Files committed together take their names all or none: a page and its pictures, the last of
// which the file system refuses at its rename (a name one byte too long, a folder put in its
// place meanwhile), leave every older file as it was and no file of their own; with nothing
// refused, every one is in place and nothing else is beside them. On a disk with hard links and
// on one without (where the older files' second names are copies).
TEST(FileWriter, FilesCommittedTogetherTakeTheirNamesAllOrNone) {
    const struct {
        const char* what;
        QString lastName;
        bool folderPutThere;
        std::string reason;
    } cases[] = {
        {"a name one byte too long", QString(247, 'X') + "_Bild.jpg", false, "File name too long"},
        {"a folder put in the file's place", QString::fromUtf8("Bericht Süd_Stempel.jpg"), true,
         "Is a directory"},
        {"nothing refused", QString::fromUtf8("Bericht Süd_Stempel.jpg"), false, ""},
    };
    ASSERT_EQ(cases[0].lastName.toUtf8().size(), 256);
    for (const bool links : {true, false}) {
        const Disk disk(links);
        SCOPED_TRACE(disk.what());
        int round = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const QDir dir(disk.folder(QString("case%1").arg(++round)));
            const QString page = dir.filePath(QString::fromUtf8("Bericht Süd.htm"));
            const QString logo = dir.filePath(QString::fromUtf8("Bericht Süd_Logo.jpg"));
            const QString fresh = dir.filePath(QString::fromUtf8("Bericht Süd_Neu.jpg"));
            const QString last = dir.filePath(c.lastName);
            put(page, "last week's page");
            put(logo, "last week's logo");
            const QStringList before = namesIn(dir.path());
            std::vector<std::unique_ptr<platform::TFileWriter>> files;
            for (const QString& name : {logo, fresh, last, page}) {
                files.push_back(std::make_unique<platform::TFileWriter>(name.toStdString()));
                files.back()->Write("new " + QFileInfo(name).fileName().toStdString());
            }
            files[0]->Seal(); // sealed as it came; the others are sealed by the commit
            if (c.folderPutThere) {
                ASSERT_TRUE(QDir(dir.path()).mkpath(c.lastName + "/inside"));
            }
            std::vector<platform::TFileWriter*> together;
            for (const auto& f : files)
                together.push_back(f.get());
            try {
                platform::TFileWriter::CommitTogether(together);
                EXPECT_EQ(c.reason, "") << "the group was committed";
                EXPECT_EQ(bytesOf(logo), "new " + QFileInfo(logo).fileName().toStdString());
                EXPECT_EQ(bytesOf(fresh), "new " + QFileInfo(fresh).fileName().toStdString());
                EXPECT_EQ(bytesOf(page), "new " + QFileInfo(page).fileName().toStdString());
                EXPECT_EQ(namesIn(dir.path()).size(), 4);
            } catch (const platform::EFileWriteError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Cannot write file \"" + last.toStdString() + "\": " + c.reason + ".");
                EXPECT_EQ(bytesOf(page), "last week's page");
                EXPECT_EQ(bytesOf(logo), "last week's logo");
                QStringList now = namesIn(dir.path());
                now.removeAll(c.lastName); // the folder put there
                EXPECT_EQ(now, before);
            }
            for (const auto& f : files)
                EXPECT_FALSE(f->IsOpen() || f->IsSealed());
        }
    }
}

// A writer killed part-way leaves its temporary file beside the target, hidden, with its claim:
// the next save in the folder takes them away (sealed or still being written, of any name), while
// those of a writer still at work and of this process's own writers stay.
TEST(FileWriter, AKilledWritersTemporaryFileGoesAtTheNextSaveInItsFolder) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromUtf8("Büro Süd.tcfg"));
    const QString other = dir.filePath("Andere.tcfg");
    put(file, "old");
    // A writer at work in a process of its own: its file sealed, it waits until its pipe closes
    // and then drops the file.
    int waiting[2] = {-1, -1};
    ASSERT_EQ(::pipe(waiting), 0);
    const pid_t working = ::fork();
    if (working == 0) {
        platform::TFileWriter writer(file.toStdString());
        writer.Write(std::string(100000, 'w'));
        writer.Seal();
        ::close(waiting[1]);
        char c = 0;
        (void)!::read(waiting[0], &c, 1);
        writer.Cancel();
        ::_exit(0);
    }
    ::close(waiting[0]);
    const int release = waiting[1];
    ASSERT_GT(working, 0);
    // The working writer's files are there once it has opened them.
    for (int i = 0; i < 500 && namesIn(dir.path()).size() < 3; ++i)
        ::usleep(10000);
    // A process writing both names, killed: the report sealed, the other still being written.
    const pid_t pid = ::fork();
    if (pid == 0) {
        platform::TFileWriter sealed(file.toStdString());
        sealed.Write(std::string(100000, 'k'));
        sealed.Seal();
        platform::TFileWriter writing(other.toStdString());
        writing.Write(std::string(100000, 'k'));
        ::raise(SIGKILL);
    }
    int killed = 0;
    ASSERT_EQ(::waitpid(pid, &killed, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(killed));
    // The temporary files of a name (each writer's claim beside it).
    const auto ofName = [&](const char* name) {
        return namesIn(dir.path())
            .filter(QString::fromUtf8(name))
            .filter(QRegularExpression("\\.new$"))
            .size();
    };
    ASSERT_EQ(namesIn(dir.path()).size(), 7) << namesIn(dir.path()).join(", ").toStdString();
    put(file, "new");
    EXPECT_EQ(bytesOf(file), "new");
    EXPECT_EQ(ofName(".Büro Süd.tcfg."), 1); // the working writer's; the killed one's went
    EXPECT_EQ(ofName(".Andere.tcfg."), 0);
    EXPECT_EQ(namesIn(dir.path()).size(), 3);
    // A writer of this process's own stays too.
    platform::TFileWriter own(file.toStdString());
    own.Write("this process's own");
    put(other, "its own save");
    EXPECT_EQ(ofName(".Büro Süd.tcfg."), 2);
    ::close(release);
    int status = 0;
    EXPECT_EQ(::waitpid(working, &status, 0), working);
    own.Cancel();
    EXPECT_EQ(namesIn(dir.path()),
              (QStringList{"Andere.tcfg", QString::fromUtf8("Büro Süd.tcfg")}));
}

// Every file in the folder, hidden ones too, by name (UTF-8): its bytes (of a long one, how
// many and the first).
std::map<std::string, std::string> filesIn(const QString& folder) {
    std::map<std::string, std::string> files;
    for (const QString& name : namesIn(folder)) {
        const std::string bytes = bytesOf(folder + "/" + name);
        files[name.toStdString()] =
            bytes.size() <= 100 ? bytes
                                : std::to_string(bytes.size()) + " bytes: " + bytes.substr(0, 20);
    }
    return files;
}

void lay(const QString& folder, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
        QFile f(folder + "/" + QString::fromStdString(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name;
        f.write(bytes.data(), qint64(bytes.size()));
    }
}

// A process id that no process has now, from `from` on.
pid_t unusedPid(pid_t from) {
    while (::kill(from, 0) == 0 || errno != ESRCH)
        ++from;
    return from;
}

// One near the highest the system gives, which no process has now.
pid_t unusedHighPid() {
    long most = 32768;
    if (FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
        if (std::fscanf(f, "%ld", &most) != 1)
            most = 32768;
        std::fclose(f);
    }
    return unusedPid(static_cast<pid_t>(most - 3000 + ::getpid() % 1000));
}

// The user's own files: a report, a page and its picture, and drafts kept beside them under
// names of the writer's kind: a dot, the name, a number (of no process; of one running), a dot,
// eight letters or digits; and the endings the writer's own files have.
std::map<std::string, std::string> usersFiles() {
    const std::string dead = std::to_string(unusedPid(2024));
    return {
        {"Bericht.pdf", "the user's report of last week"},
        {"Bericht.htm", "<html>last week</html>"},
        {"Bericht_Logo.jpg", "last week's logo"},
        {".Bericht.pdf." + dead + ".Entwurf1", "Entwurf eins"},
        {".Bericht.pdf.31000.Original", "das Original"},
        {".Bericht.pdf." + std::to_string(::getppid()) + ".Original", "des Prüfers Original"},
        {".Bericht_Logo.jpg." + dead + ".Entwurf2", "logo draft"},
        {".Bericht.htm.Entwurf3.new", "a draft named new"},
        {".Bericht.htm.Entwurf4.old", "a draft named old"},
        {".Bericht.htm.Entwurf5.claim", "Notizen zum Bericht"},
    };
}

// What the tables save: the report alone, and the page with its pictures (one of them new).
const std::map<std::string, std::string> kSaved = {
    {"Bericht.pdf", "this week's report"},
    {"Bericht.htm", "<html>this week</html>"},
    {"Bericht_Logo.jpg", "this week's logo"},
    {"Bericht_Neu.jpg", "a new picture"},
};
const char* const kGroup[] = {"Bericht_Logo.jpg", "Bericht_Neu.jpg", "Bericht.htm"};

// The group's files, opened and written.
std::vector<std::unique_ptr<platform::TFileWriter>> groupWriters(const QString& folder) {
    std::vector<std::unique_ptr<platform::TFileWriter>> writers;
    for (const char* name : kGroup) {
        writers.push_back(
            std::make_unique<platform::TFileWriter>(folder.toStdString() + "/" + name));
        writers.back()->Write(kSaved.at(name));
    }
    return writers;
}

void commitGroup(const std::vector<std::unique_ptr<platform::TFileWriter>>& writers) {
    std::vector<platform::TFileWriter*> together;
    for (const auto& w : writers)
        together.push_back(w.get());
    platform::TFileWriter::CommitTogether(together);
}

// Saves the report, then the page with its pictures: what failed, empty when both were saved.
std::string saveAll(const QString& folder) {
    try {
        platform::writeFileAtomically(folder.toStdString() + "/Bericht.pdf",
                                      kSaved.at("Bericht.pdf"));
        commitGroup(groupWriters(folder));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

void setLastPid(pid_t pid) {
    const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
    const std::string text = std::to_string(pid);
    if (fd >= 0) {
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    }
}

// A process running `body`, and what it says of its outcome.
struct Spawned {
    pid_t pid = -1;
    int said = -1;
};

// `body` in a process of its own: in a pid namespace of its own where asked (root only), as the
// namespace's first process or, given `pid`, with that pid there. What `body` returns is its
// outcome.
Spawned spawn(const std::function<std::string()>& body, bool ownNamespace, pid_t pid = 0) {
    int said[2];
    if (::pipe(said) != 0)
        return {};
    const auto run = [&] {
        std::string out = "outcome: ";
        try {
            out += body();
        } catch (const std::exception& e) {
            out += e.what();
        }
        (void)!::write(said[1], out.data(), out.size());
        ::_exit(0);
    };
    const pid_t outer = ::fork();
    if (outer == 0) {
        ::close(said[0]);
        if (!ownNamespace)
            run();
        if (::unshare(CLONE_NEWPID) != 0)
            ::_exit(1);
        const pid_t first = ::fork();
        if (first == 0) {
            if (pid > 1) {
                setLastPid(pid - 1);
                const pid_t at = ::fork();
                if (at == 0)
                    run();
                ::waitpid(at, nullptr, 0);
                ::_exit(0);
            }
            run();
        }
        ::waitpid(first, nullptr, 0);
        ::_exit(0);
    }
    ::close(said[1]);
    return {outer, said[0]};
}

// Waits for the process; its outcome.
std::string outcomeOf(const Spawned& s) {
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::read(s.said, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0)
            out.append(buffer, size_t(n));
    }
    ::close(s.said);
    ::waitpid(s.pid, nullptr, 0);
    const std::string prefix = "outcome: ";
    return out.starts_with(prefix) ? out.substr(prefix.size()) : "ended without an outcome";
}

// A writer of `name` in a process of its own, in a pid namespace of its own where the test may
// make one (a sandboxed copy of a program, or a writer on another machine that shares the
// folder: its process cannot be seen from here), with a process id that no process has here;
// else a child. It writes and seals its file, and commits it when told.
class OtherWriter {
public:
    OtherWriter(const QString& name, const std::string& bytes, bool ownNamespace) {
        if (::pipe(ready_) != 0 || ::pipe(go_) != 0)
            return;
        const std::string file = name.toStdString();
        const int ready = ready_[1], go = go_[0];
        const pid_t pid = unusedHighPid();
        spawned_ = spawn(
            [file, bytes, ready, go] {
                platform::TFileWriter writer(file);
                writer.Write(bytes);
                writer.Seal();
                (void)!::write(ready, "r", 1);
                char c = 0;
                if (::read(go, &c, 1) != 1)
                    return std::string("not told to commit");
                writer.Commit();
                return std::string();
            },
            ownNamespace, pid);
        ::close(ready_[1]);
        ::close(go_[0]);
        char c = 0;
        (void)!::read(ready_[0], &c, 1); // or the end of the file: it ended before
    }
    ~OtherWriter() {
        if (spawned_.pid > 0 && !committed_)
            commit();
    }
    // Tells it to commit: what failed, empty when it committed.
    std::string commit() {
        committed_ = true;
        (void)!::write(go_[1], "g", 1);
        ::close(go_[1]);
        ::close(ready_[0]);
        return outcomeOf(spawned_);
    }

private:
    int ready_[2] = {-1, -1};
    int go_[2] = {-1, -1};
    Spawned spawned_;
    bool committed_ = false;
};

// Writers killed in the folder: one while it wrote the report, one with the page and its
// pictures sealed, waiting for their commit. The pid the killed process had.
pid_t killedWriters(const QString& folder) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        platform::TFileWriter report(folder.toStdString() + "/Bericht.pdf");
        report.Write(std::string(70000, 'k'));
        auto writers = groupWriters(folder);
        for (const auto& w : writers)
            w->Seal();
        ::raise(SIGKILL);
    }
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// The writer's cleanup and group commit beside a user's files named like the writer's own, a
// writer alive in another process namespace (which no process number tells from a killed one),
// the leftovers of killed writers, and the same after their process number was given to another
// process: on a disk with hard links and on one without. Every save succeeds, the user's files
// keep every byte, the other writer's save succeeds too, and nothing of the writers' is left.
TEST(FileWriter, CleanupAndGroupCommitTouchOnlyTheWritersOwnFiles) {
    const bool root = ::geteuid() == 0;
    enum Row { LookAlikes, LiveWriterElsewhere, KilledWriters, KilledWritersPidTaken };
    const struct {
        Row row;
        const char* what;
    } rows[] = {
        {LookAlikes, "a user's files named like the writer's"},
        {LiveWriterElsewhere, "a writer alive in another process namespace"},
        {KilledWriters, "killed writers' leftovers"},
        {KilledWritersPidTaken, "killed writers' leftovers, their process id taken again"},
    };
    for (const bool links : {true, false}) {
        const Disk disk(links);
        SCOPED_TRACE(disk.what());
        for (const auto& r : rows) {
            SCOPED_TRACE(r.what);
            // A namespace of its own, where process ids start again, is made by root only.
            if (r.row == KilledWritersPidTaken && !root)
                continue;
            const QString folder = disk.folder(QString("row%1").arg(int(r.row)));
            const auto users = usersFiles();
            lay(folder, users);
            auto expected = users;
            for (const auto& [name, bytes] : kSaved)
                expected[name] = bytes;
            std::string outcome;
            switch (r.row) {
            case LookAlikes:
                outcome = saveAll(folder);
                break;
            case LiveWriterElsewhere: {
                OtherWriter other(folder + "/Bericht.pdf", "the other window's report", root);
                outcome = saveAll(folder);
                EXPECT_EQ(other.commit(), "") << "the other writer's save";
                expected["Bericht.pdf"] = "the other window's report";
                break;
            }
            case KilledWriters:
                killedWriters(folder);
                outcome = saveAll(folder);
                break;
            case KilledWritersPidTaken:
                // In a namespace of its own, where nothing else takes process ids: the killed
                // writer's id goes to a process that lives on while the folder is saved.
                outcome = outcomeOf(spawn(
                    [&] {
                        const pid_t killed = killedWriters(folder);
                        setLastPid(killed - 1);
                        int hold[2];
                        if (::pipe(hold) != 0)
                            return std::string("no pipe");
                        const pid_t living = ::fork();
                        if (living == 0) {
                            ::close(hold[1]);
                            char c = 0;
                            (void)!::read(hold[0], &c, 1);
                            ::_exit(0);
                        }
                        ::close(hold[0]);
                        const std::string saved =
                            living == killed ? saveAll(folder) : "the id was not taken again";
                        ::close(hold[1]);
                        ::waitpid(living, nullptr, 0);
                        return saved;
                    },
                    true));
                break;
            }
            EXPECT_EQ(outcome, "");
            EXPECT_EQ(filesIn(folder), expected);
        }
    }
}

// The writer's calls counted in a process of its own, which is killed at the one given (before
// it is made), at the first write into the copy of the older file of `killInCopyOf`, or at
// the first rename (`killAtRename`);
// `noRoomForCopies`: the older files' copies find the disk full.
namespace stepping {
platform::TFileWriteCalls below;
int left = 0;
bool noRoomForCopies = false;
const char* killInCopyOf = nullptr;
bool killAtRename = false;

void step() {
    if (--left == 0)
        ::raise(SIGKILL);
}

// Whether `fd` is the copy of an older file (of the name given).
bool anOlderFilesCopy(int fd, const char* of = nullptr) {
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    const std::string_view path(target, n > 0 ? size_t(n) : 0);
    return path.ends_with(".old") &&
           (!of || path.find("/." + std::string(of) + ".") != std::string_view::npos);
}

ssize_t write(int fd, const void* data, size_t size) {
    step();
    if (killInCopyOf && anOlderFilesCopy(fd, killInCopyOf))
        ::raise(SIGKILL);
    if (noRoomForCopies && anOlderFilesCopy(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return below.write ? below.write(fd, data, size) : ::write(fd, data, size);
}
int fsync(int fd) {
    step();
    return below.fsync ? below.fsync(fd) : ::fsync(fd);
}
int link(const char* from, const char* to) {
    step();
    return below.link ? below.link(from, to) : ::link(from, to);
}
int rename(const char* from, const char* to) {
    step();
    if (killAtRename)
        ::raise(SIGKILL);
    return below.rename ? below.rename(from, to) : ::rename(from, to);
}
int unlink(const char* path) {
    step();
    return below.unlink ? below.unlink(path) : ::unlink(path);
}
int openUnnamed(const char* folder, int flags, mode_t mode) {
    step();
    return below.openUnnamed ? below.openUnnamed(folder, flags, mode) : ::open(folder, flags, mode);
}

// Counts the writer's calls from here on.
void install(int killAt) {
    below =
        platform::setFileWriteCallsForTesting({write, fsync, link, rename, unlink, openUnnamed});
    left = killAt;
}
} // namespace stepping

// A page and its pictures saved together, the writer killed at each of its steps in turn (from
// the making of its claims on), with new bytes that differ from the old and with new bytes equal
// to them (a picture exported again), on a disk with hard links, on one without (the older
// files' second names are copies), and on one without and too full for a copy (the older files
// move aside): every name holds its older or its newer bytes (where the older file moved aside,
// it may be under its second name until the next save), the user's other files keep theirs, and
// the next save in the folder, of another name, leaves the group all older or all newer, nothing
// of the writer's beside it.
TEST(FileWriter, AGroupKilledAtEachStepLeavesEveryNameOldOrNewAndTheNextSaveLosesNothing) {
    const struct {
        bool links, roomForCopies;
        const char* what;
    } disks[] = {
        {true, true, "the older files linked"},
        {false, true, "the older files copied"},
        {false, false, "the older files moved aside"},
    };
    for (const auto& d : disks) {
        const Disk disk(d.links);
        for (const bool same : {false, true}) {
            SCOPED_TRACE(disk.what() + ", " + d.what +
                         (same ? ", the new bytes the old ones" : ", new bytes"));
            bool completed = false;
            for (int step = 1; step < 200 && !completed; ++step) {
                SCOPED_TRACE("killed at the writer's call " + std::to_string(step));
                const QString folder =
                    disk.folder(QString("%1step%2").arg(same ? "same" : "").arg(step));
                auto users = usersFiles();
                if (same)
                    for (const char* name : kGroup)
                        if (users.count(name))
                            users[name] = kSaved.at(name);
                lay(folder, users);
                const pid_t pid = ::fork();
                if (pid == 0) {
                    stepping::install(step);
                    stepping::noRoomForCopies = !d.roomForCopies;
                    try {
                        commitGroup(groupWriters(folder));
                    } catch (...) {
                        ::_exit(1);
                    }
                    ::_exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                completed = !WIFSIGNALED(status);
                if (completed) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                        << "the commit failed";
                }
                auto older = users;
                auto newer = users;
                for (const char* name : kGroup)
                    newer[name] = kSaved.at(name);
                const auto now = filesIn(folder);
                for (const auto& [name, bytes] : newer) {
                    const std::string has = now.count(name) ? now.at(name) : "<missing>";
                    const std::string had = older.count(name) ? older.at(name) : "<missing>";
                    EXPECT_TRUE(has == had || has == bytes ||
                                (!d.roomForCopies && has == "<missing>"))
                        << name << " holds " << has;
                }
                older["Notiz.txt"] = newer["Notiz.txt"] = "a note";
                put(folder + "/Notiz.txt", "a note");
                const auto after = filesIn(folder);
                if (completed) {
                    EXPECT_EQ(after, newer);
                } else if (after != newer) {
                    EXPECT_EQ(after, older);
                }
                // And the group saved again takes its names.
                EXPECT_NO_THROW(commitGroup(groupWriters(folder)));
                EXPECT_EQ(filesIn(folder), newer);
            }
            EXPECT_TRUE(completed);
        }
    }
}

// A group whose new bytes are its old ones, killed with the page's older bytes under their
// second name (on a disk without hard links while it copied them; on one with links before the
// first file took its name), and a cleanup killed after it had taken the files of the page's
// claim (its new bytes among them): the next save puts back no copy cut short, and removes a
// second name that is a link to the file the page still is (a rename between the two does
// nothing). The page keeps its bytes, and nothing of the writers' stays.
TEST(FileWriter, ASecondNameIsPutBackOnlyWhole) {
    for (const bool links : {false, true}) {
        const Disk disk(links);
        SCOPED_TRACE(disk.what());
        const QString folder = disk.folder("Export");
        auto users = usersFiles();
        for (const char* name : kGroup)
            if (users.count(name))
                users[name] = kSaved.at(name);
        lay(folder, users);
        const pid_t pid = ::fork();
        if (pid == 0) {
            stepping::install(0);
            stepping::killInCopyOf = "Bericht.htm";
            stepping::killAtRename = true;
            try {
                commitGroup(groupWriters(folder));
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "not killed";
        QStringList pages;
        for (const QString& name :
             namesIn(folder).filter(QRegularExpression("^\\.Bericht\\.htm\\..*\\.(new|old)$")))
            if (!users.count(name.toStdString()))
                pages << name;
        ASSERT_EQ(pages.size(), 2) << namesIn(folder).join(", ").toStdString();
        ASSERT_TRUE(QFile::remove(folder + "/" + pages.filter(QRegularExpression("new$"))[0]));
        put(folder + "/Notiz.txt", "a note");
        auto expected = users;
        expected["Notiz.txt"] = "a note";
        EXPECT_EQ(filesIn(folder), expected);
    }
}

// The room probe (which the exception library asks before it writes its log) killed at each of
// its steps, on a disk that makes files without a name and on one that does not (FAT, exFAT):
// the next save in the folder leaves nothing of it, not the room it claimed (5,000,000 bytes).
TEST(FileWriter, ARoomProbeKilledAtEachStepLeavesNothingAfterTheNextSave) {
    for (const bool links : {true, false}) {
        const Disk disk(links);
        SCOPED_TRACE(disk.what());
        bool completed = false;
        for (int step = 1; step < 50 && !completed; ++step) {
            SCOPED_TRACE("killed at the probe's call " + std::to_string(step));
            const QString folder = disk.folder(QString("step%1").arg(step));
            const auto users = usersFiles();
            lay(folder, users);
            const pid_t pid = ::fork();
            if (pid == 0) {
                stepping::install(step);
                ::_exit(platform::roomForFile(folder.toStdString(), 5000000) == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            completed = !WIFSIGNALED(status);
            if (completed) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no room said";
            }
            put(folder + "/Notiz.txt", "a note");
            auto expected = users;
            expected["Notiz.txt"] = "a note";
            EXPECT_EQ(filesIn(folder), expected);
        }
        EXPECT_TRUE(completed);
    }
}

TEST(FileWriter, SettingsOnAFullDiskKeepTheirFiles) {
    for (const FullDisk::Kind kind : {FullDisk::Full, FullDisk::AtFlush}) {
        SCOPED_TRACE(kind == FullDisk::Full ? "full" : "full only at the flush");
        FullDisk disk(kind);
        const QString registry = disk.file("user.registry");
        const QString ini = disk.file("MishapLog.ini");
        const char* before = std::getenv("KX_REGISTRY_USER");
        const std::string previous = before ? before : "";
        setenv("KX_REGISTRY_USER", registry.toStdString().c_str(), 1);
        const std::string key = "\\SOFTWARE\\Velmora\\Configuration\\1.0";
        platform::RegWriteString(key, "COM", "/dev/ttyUSB0");
        platform::RegWriteString(key, "FFileName", "/home/anna/Büro Süd.tcfg");
        platform::TIniFile(ini.toStdString()).WriteString("Options", "Folder", "Zürich");
        const std::string registryBytes = bytesOf(registry);
        const std::string iniBytes = bytesOf(ini);
        disk.fill();
        // A read that copies the machine's value over, and a write: neither empties the file, and
        // the write is said.
        platform::forgetUnkeptSettingsForTesting();
        testing_support::DialogRecorder dialogs;
        EXPECT_EQ(platform::RegReadString(key, "Language"), "");
        platform::RegWriteString(key, "COM", "/dev/ttyUSB1");
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_EQ(dialogs.requests()[0].text.toStdString(),
                  "Cannot write file \"" + registry.toStdString() +
                      "\": No space left on device. The settings made now hold until the program "
                      "ends.");
        platform::forgetUnkeptSettingsForTesting();
        platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, false));
        EXPECT_THROW(reg.WriteString("COM", "/dev/ttyACM0"), platform::ERegistryException);
        platform::TIniFile file(ini.toStdString());
        try {
            file.WriteString("Options", "Folder", "Bern");
            ADD_FAILURE() << "a full disk took the INI file";
        } catch (const platform::EIniFileException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot write file \"" + ini.toStdString() + "\": No space left on device.");
        }
        EXPECT_EQ(bytesOf(registry), registryBytes);
        EXPECT_EQ(bytesOf(ini), iniBytes);
        EXPECT_EQ(disk.entries(), (QStringList{"MishapLog.ini", "user.registry"}));
        setenv("KX_REGISTRY_USER", previous.c_str(), 1);
    }
}

// What a file carries besides its bytes: owner, group, mode and every extended attribute (its
// access list among them), as the system reports them.
struct Carried {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    std::map<std::string, std::string> attributes;
    bool operator==(const Carried&) const = default;
};

void PrintTo(const Carried& c, std::ostream* out) {
    *out << c.uid << ":" << c.gid << " mode " << std::oct << c.mode << std::dec;
    for (const auto& [name, value] : c.attributes) {
        *out << " " << name << "=";
        for (const unsigned char b : value) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            *out << (b >= 0x20 && b < 0x7f ? std::string(1, char(b)) : std::string(hex));
        }
    }
}

Carried carriedBy(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    Carried c;
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return c;
    c.uid = st.st_uid;
    c.gid = st.st_gid;
    c.mode = st.st_mode & 07777;
    char names[4096];
    const ssize_t n = ::llistxattr(p.constData(), names, sizeof names);
    for (ssize_t at = 0; at < n;) {
        const std::string name(names + at);
        at += ssize_t(name.size()) + 1;
        char value[4096];
        const ssize_t size = ::lgetxattr(p.constData(), name.c_str(), value, sizeof value);
        if (size >= 0)
            c.attributes[name] = std::string(value, size_t(size));
    }
    return c;
}

// An access list as the kernel takes it in its attribute: (tag, permissions, id) in the kernel's
// order (owner, users, group, groups, mask, others).
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFFu;
std::string accessList(std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries) {
    std::string list("\x02\x00\x00\x00", 4);
    for (const auto& [tag, perm, id] : entries) {
        const uint16_t t = htole16(tag), p = htole16(perm);
        const uint32_t i = htole32(id);
        list.append(reinterpret_cast<const char*>(&t), 2);
        list.append(reinterpret_cast<const char*>(&p), 2);
        list.append(reinterpret_cast<const char*>(&i), 4);
    }
    return list;
}

constexpr uid_t kColleague = 65534; // nobody, with no group of the test's

bool setAttribute(const QString& path, const char* name, const std::string& value) {
    return ::lsetxattr(QFile::encodeName(path).constData(), name, value.data(), value.size(), 0) ==
           0;
}

// A group of the test's user other than its own: root gives a file any group; another user one
// of the groups it is a member of, where it has one. -1 where there is none.
gid_t otherGroup() {
    if (::geteuid() == 0) {
        const struct group* users = ::getgrnam("users");
        return users ? users->gr_gid : 100;
    }
    gid_t groups[64];
    const int n = ::getgroups(64, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid())
            return groups[i];
    return static_cast<gid_t>(-1);
}

// The disks of the table: the test's own (ext4 on the machines the tests run on), a tmpfs of the
// test's own (root) and an exFAT stick (root: NoLinkDisk mounted). A disk this machine cannot
// give the test is not made, and the table says so.
class TableDisk {
public:
    enum Kind { Own, Tmpfs, ExFat };
    explicit TableDisk(Kind kind) : kind_(kind) {
        if (kind == ExFat) {
            stick_ = std::make_unique<testing_support::NoLinkDisk>();
            made_ = stick_->mounted();
            if (!made_)
                stick_.reset();
            return;
        }
        dir_ = std::make_unique<QTemporaryDir>();
        ::chmod(QFile::encodeName(dir_->path()).constData(), 0755);
        path_ = dir_->path() + QString::fromUtf8("/Büro Süd");
        QDir().mkpath(path_);
        if (kind == Tmpfs)
            mounted_ = made_ = ::mount("kx-table-disk", QFile::encodeName(path_).constData(),
                                       "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0755") == 0;
        else
            made_ = true;
    }
    ~TableDisk() {
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    bool made() const { return made_; }
    QString path() const { return stick_ ? stick_->path() : path_; }
    std::string what() const {
        switch (kind_) {
        case Own: {
            struct statfs fs {};
            ::statfs(QFile::encodeName(path_).constData(), &fs);
            return fs.f_type == 0xEF53 ? "ext4 (the test's own disk)"
                                       : "the test's own disk (not ext4 here)";
        }
        case Tmpfs:
            return made_ ? "tmpfs" : "tmpfs (not mounted: the test does not run as root)";
        case ExFat:
            return made_ ? "exFAT" : "exFAT (not mounted: no root, FUSE or exFAT programs here)";
        }
        return {};
    }
    // A new folder on the disk.
    QString folder(const QString& name) const {
        QDir(path()).mkpath(name);
        return path() + "/" + name;
    }

private:
    Kind kind_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<testing_support::NoLinkDisk> stick_;
    QString path_;
    bool mounted_ = false;
    bool made_ = false;
};

// What the notices of saves said while it lived.
class NoticeRecorder {
public:
    NoticeRecorder()
        : previous_(platform::setNotKeptNotice([this](const auto& files) {
              heard_.insert(heard_.end(), files.begin(), files.end());
          })) {}
    ~NoticeRecorder() { platform::setNotKeptNotice(previous_); }
    std::string heard() const { return heard_.empty() ? "" : platform::NotKeptMessage(heard_); }

private:
    platform::TNotKeptNotice previous_;
    std::vector<platform::TNotKeptFile> heard_;
};

// A save keeps what the file carries besides its bytes, on ext4, tmpfs and exFAT: an access list
// that lets the group read and a colleague read and write, a folder's default list, user.*
// attributes (and, for root, trusted.* ones), a group other than the user's, a folder that gives
// its files its group (set-group-id) with a file of the user's own group in it. Each is kept and
// nothing is said; a disk that cannot carry it says so in the test's output, and a save there
// says nothing either.
TEST(FileWriter, ASaveKeepsWhatTheFileCarries) {
    const bool root = ::geteuid() == 0;
    const gid_t group = otherGroup();
    const std::string user = "Büro Süd: Anlage 7";
    struct Row {
        const char* what;
        // Gives the file (or its folder) what the row is about; false where the disk or the
        // user cannot.
        std::function<bool(const QString& folder, const QString& file)> lay;
    };
    const Row rows[] = {
        {"an access list: the group may read, a colleague read and write",
         [](const QString&, const QString& file) {
             return setAttribute(file, "system.posix_acl_access",
                                 accessList({{kUserObj, 6, kNoId},
                                             {kUser, 6, kColleague},
                                             {kGroupObj, 4, kNoId},
                                             {kMask, 6, kNoId},
                                             {kOther, 0, kNoId}}));
         }},
        {"a folder's default access list, which the file took",
         [](const QString& folder, const QString& file) {
             QFile::remove(file);
             const bool given = setAttribute(folder, "system.posix_acl_default",
                                             accessList({{kUserObj, 6, kNoId},
                                                         {kUser, 6, kColleague},
                                                         {kGroupObj, 4, kNoId},
                                                         {kMask, 6, kNoId},
                                                         {kOther, 4, kNoId}}));
             put(file, "made in the folder");
             return given && carriedBy(file).attributes.count("system.posix_acl_access") > 0;
         }},
        {"user.* attributes",
         [&](const QString&, const QString& file) {
             return setAttribute(file, "user.kx.herkunft", user) &&
                    setAttribute(file, "user.xdg.comment", std::string("zwei\0Teile", 10));
         }},
        {"a trusted.* attribute (root's)",
         [&](const QString&, const QString& file) {
             return root && setAttribute(file, "trusted.kx.pruefung", "geprüft");
         }},
        {"a group other than the user's",
         [&](const QString&, const QString& file) {
             return group != gid_t(-1) &&
                    ::chown(QFile::encodeName(file).constData(), uid_t(-1), group) == 0 &&
                    carriedBy(file).gid == group;
         }},
        {"a set-group-id folder of another group, the file of the user's own group",
         [&](const QString& folder, const QString& file) {
             const QByteArray f = QFile::encodeName(folder);
             return group != gid_t(-1) && ::chown(f.constData(), uid_t(-1), group) == 0 &&
                    ::chmod(f.constData(), 02775) == 0 && (carriedBy(folder).mode & S_ISGID) &&
                    ::chown(QFile::encodeName(file).constData(), uid_t(-1), ::getegid()) == 0 &&
                    carriedBy(file).gid == ::getegid();
         }},
    };
    for (const TableDisk::Kind kind : {TableDisk::Own, TableDisk::Tmpfs, TableDisk::ExFat}) {
        const TableDisk disk(kind);
        SCOPED_TRACE(disk.what());
        if (!disk.made()) {
            std::printf("  skipped: %s\n", disk.what().c_str());
            continue;
        }
        int n = 0;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            const QString folder = disk.folder(QString("Zeile %1").arg(++n));
            const QString file = folder + QString::fromUtf8("/Anlage Süd.tcfg");
            put(file, "last week's");
            ::chmod(QFile::encodeName(file).constData(), 0640);
            const bool laid = row.lay(folder, file);
            if (!laid)
                std::printf("  %s cannot give the file this: %s; saved all the same\n",
                            disk.what().c_str(), row.what);
            const Carried before = carriedBy(file);
            NoticeRecorder notices;
            put(file, "this week's");
            EXPECT_EQ(bytesOf(file), "this week's");
            EXPECT_EQ(carriedBy(file), before);
            EXPECT_EQ(notices.heard(), "");
            // A new file there carries what the system gives a new file there.
            const QString fresh = folder + "/Neu.tcfg";
            const QString made = folder + "/Neu vom System.tcfg";
            put(fresh, "new");
            const int fd = ::open(QFile::encodeName(made).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            ASSERT_GE(fd, 0);
            ::close(fd);
            EXPECT_EQ(carriedBy(fresh), carriedBy(made));
            EXPECT_EQ(namesIn(folder), (QStringList{QString::fromUtf8("Anlage Süd.tcfg"),
                                                    "Neu vom System.tcfg", "Neu.tcfg"}));
        }
    }
}

// A colleague (another user, in no group of the file's) whom the file's access list lets write
// saves it: the save succeeds, keeps the access list and the user.* attribute, and says in the
// program's box (queued for its main thread) that the owner and the group could not be kept;
// the file's group, now the colleague's, gets no more than everyone had, and the colleague
// named in the list keeps reading and writing. Root only (another user is made by root); on
// ext4 and tmpfs (an exFAT stick root mounted lets no other user in).
TEST(FileWriter, ASaveByAColleagueSaysWhatItCouldNotKeep) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's save is made by root only";
    const gid_t group = otherGroup();
    for (const TableDisk::Kind kind : {TableDisk::Own, TableDisk::Tmpfs}) {
        const TableDisk disk(kind);
        SCOPED_TRACE(disk.what());
        if (!disk.made()) {
            std::printf("  skipped: %s\n", disk.what().c_str());
            continue;
        }
        const struct group* named = ::getgrgid(group);
        const std::string groupName = named ? named->gr_name : std::to_string(group);
        const QString folder = disk.folder("Gemeinsam");
        ::chmod(QFile::encodeName(disk.path()).constData(), 0755);
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        const QString file = folder + QString::fromUtf8("/Anlage Süd.tcfg");
        put(file, "last week's");
        const QByteArray f = QFile::encodeName(file);
        ASSERT_EQ(::chown(f.constData(), 0, group), 0);
        ASSERT_TRUE(setAttribute(file, "system.posix_acl_access",
                                 accessList({{kUserObj, 6, kNoId},
                                             {kUser, 6, kColleague},
                                             {kGroupObj, 6, kNoId},
                                             {kMask, 6, kNoId},
                                             {kOther, 4, kNoId}})));
        ASSERT_TRUE(setAttribute(file, "user.kx.herkunft", "Büro Süd"));
        const std::string said = outcomeOf(spawn(
            [&] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kColleague) != 0 ||
                    ::setuid(kColleague) != 0)
                    return std::string("not the colleague");
                testing_support::DialogRecorder dialogs;
                platform::writeFileAtomically(file.toStdString(), "the colleague's");
                QCoreApplication::sendPostedEvents();
                std::string texts;
                for (const QString& text : dialogs.texts())
                    texts += text.toStdString();
                return texts;
            },
            false));
        EXPECT_EQ(said, "\"" + file.toStdString() +
                            "\" was saved, but it could not keep all that the file it replaced "
                            "carried besides its bytes:\n- its group \"" +
                            groupName +
                            "\"\n- its owner \"root\"\n\n"
                            "Who may read or change it may differ from before.")
            << "the box";
        EXPECT_EQ(bytesOf(file), "the colleague's");
        Carried now = carriedBy(file);
        EXPECT_EQ(now.uid, kColleague);
        EXPECT_NE(now.gid, group);
        EXPECT_EQ(now.attributes["user.kx.herkunft"], "Büro Süd");
        // The list as it was, but for the group's entry: what everyone may, no more.
        EXPECT_EQ(now.attributes["system.posix_acl_access"], accessList({{kUserObj, 6, kNoId},
                                                                         {kUser, 6, kColleague},
                                                                         {kGroupObj, 4, kNoId},
                                                                         {kMask, 6, kNoId},
                                                                         {kOther, 4, kNoId}}));
        EXPECT_EQ(now.mode, 0664u);
        EXPECT_EQ(namesIn(folder), QStringList{QString::fromUtf8("Anlage Süd.tcfg")});
    }
}

// Tokens as the writer draws them for its claims (the last letter of each checks the others).
std::vector<std::string> writersTokens(int count) {
    QTemporaryDir dir;
    std::vector<std::string> tokens;
    for (int i = 0; i < count; ++i) {
        platform::TFileWriter writer(dir.filePath("t").toStdString());
        for (const QString& name : namesIn(dir.path()))
            if (name.endsWith(".claim"))
                tokens.push_back(name.section('.', -2, -2).toStdString());
        writer.Cancel();
    }
    return tokens;
}

// A process that holds an open file description's lock on `path` until it goes, as a writer
// holds its claim between its lock and its mark.
class LockHolder {
public:
    explicit LockHolder(const QString& path) {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        const QByteArray p = QFile::encodeName(path);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go[1]);
            ::close(ready[0]);
            const int fd = ::open(p.constData(), O_RDWR | O_CLOEXEC);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            const bool held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
            (void)!::write(ready[1], held ? "h" : "n", 1);
            char c = 0;
            (void)!::read(go[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char c = 0;
        held_ = ::read(ready[0], &c, 1) == 1 && c == 'h';
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    bool held() const { return held_; }
    void release() {
        if (pid_ <= 0)
            return;
        ::close(go_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool held_ = false;
};

// A writer killed after it made its claim and before it wrote the claim's mark leaves the claim
// empty, or with part of its mark: the next save in the folder removes it once nobody holds its
// lock. A claim whose writer holds it (between its lock and its mark) stays until it is let go;
// a user's files named like claims stay: one with other bytes, one whose name's letters are not
// the writer's, an empty one with rights the writer never gives its claims. On a disk with hard
// links and on one without.
TEST(FileWriter, AClaimKilledBeforeItsMarkGoesAtTheNextSave) {
    const auto tokens = writersTokens(4);
    ASSERT_EQ(tokens.size(), 4u);
    for (const bool links : {true, false}) {
        const Disk disk(links);
        SCOPED_TRACE(disk.what());
        const QString folder = disk.folder("Anlagen");
        auto users = usersFiles();
        users[".Notiz.txt.Entwurf7.claim"] = "";
        lay(folder, users);
        // Where the disk keeps rights: an empty file of the user's, readable by all.
        const QString readable = QString::fromStdString(".Notiz.txt." + tokens[3] + ".claim");
        lay(folder, {{readable.toStdString(), ""}});
        ::chmod(QFile::encodeName(folder + "/" + readable).constData(), 0644);
        if (carriedBy(folder + "/" + readable).mode == 0644)
            users[readable.toStdString()] = "";
        else
            QFile::remove(folder + "/" + readable);
        const std::string killed = ".Bericht.pdf." + tokens[0] + ".claim";
        const std::string killedInItsMark = ".Bericht.htm." + tokens[1] + ".claim";
        const std::string held = ".Bericht_Logo.jpg." + tokens[2] + ".claim";
        lay(folder, {{killed, ""}, {killedInItsMark, "file writer cl"}, {held, ""}});
        for (const std::string& name :
             {killed, killedInItsMark, held, std::string(".Notiz.txt.Entwurf7.claim")})
            ::chmod(QFile::encodeName(folder + "/" + QString::fromStdString(name)).constData(),
                    0600);
        LockHolder holder(folder + "/" + QString::fromStdString(held));
        ASSERT_TRUE(holder.held());
        put(folder + "/Notiz.txt", "a note");
        auto expected = users;
        expected["Notiz.txt"] = "a note";
        expected[held] = "";
        EXPECT_EQ(filesIn(folder), expected);
        holder.release();
        put(folder + "/Notiz.txt", "a note");
        expected.erase(held);
        EXPECT_EQ(filesIn(folder), expected);
    }
}

} // namespace file_writer_test
