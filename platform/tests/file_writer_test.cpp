// The one writer of every file: a full disk, a missing folder or a folder in place of the file
// leave the old file whole and say which file and why; a written file keeps who may read it and
// a symbolic link stays a link. The settings stores on a full disk keep their files.
#include "platform/file_writer.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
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
// it is made); `noRoomForCopies`: the older files' copies find the disk full.
namespace stepping {
platform::TFileWriteCalls below;
int left = 0;
bool noRoomForCopies = false;

void step() {
    if (--left == 0)
        ::raise(SIGKILL);
}

bool anOlderFilesCopy(int fd) {
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 4 && std::string_view(target, size_t(n)).ends_with(".old");
}

ssize_t write(int fd, const void* data, size_t size) {
    step();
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
    return below.rename ? below.rename(from, to) : ::rename(from, to);
}
int unlink(const char* path) {
    step();
    return below.unlink ? below.unlink(path) : ::unlink(path);
}
} // namespace stepping

// A page and its pictures committed together, the writer killed at each of its steps in turn, on
// a disk with hard links, on one without (the older files' second names are copies), and on one
// without and too full for a copy (the older files move aside): every name holds its older or
// its newer bytes (where the older file moved aside, it may be under its second name until the
// next save), the user's other files keep theirs, and the next save in the folder, of another
// name, leaves the group all older or all newer, nothing of the writer's beside it.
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
        SCOPED_TRACE(disk.what() + ", " + d.what);
        bool completed = false;
        for (int step = 1; step < 200 && !completed; ++step) {
            SCOPED_TRACE("killed at the writer's call " + std::to_string(step));
            const QString folder = disk.folder(QString("step%1").arg(step));
            const auto users = usersFiles();
            lay(folder, users);
            const pid_t pid = ::fork();
            if (pid == 0) {
                const auto writers = groupWriters(folder);
                stepping::below = platform::setFileWriteCallsForTesting(
                    {stepping::write, stepping::fsync, stepping::link, stepping::rename,
                     stepping::unlink});
                stepping::left = step;
                stepping::noRoomForCopies = !d.roomForCopies;
                try {
                    commitGroup(writers);
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            completed = !WIFSIGNALED(status);
            if (completed) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the commit failed";
            }
            auto older = users;
            auto newer = users;
            for (const char* name : kGroup)
                newer[name] = kSaved.at(name);
            const auto now = filesIn(folder);
            for (const auto& [name, bytes] : newer) {
                const std::string has = now.count(name) ? now.at(name) : "<missing>";
                const std::string had = older.count(name) ? older.at(name) : "<missing>";
                EXPECT_TRUE(has == had || has == bytes || (!d.roomForCopies && has == "<missing>"))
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

} // namespace file_writer_test
