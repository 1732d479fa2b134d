// The one writer of every file: a full disk, a missing folder or a folder in place of the file
// leave the old file whole and say which file and why; a written file keeps who may read it and
// a symbolic link stays a link. The settings stores on a full disk keep their files.
#include "platform/file_writer.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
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
    EXPECT_EQ(disk.entries().size(), 4); // the old files and the two sealed ones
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

// Files committed together take their names all or none: a page and its pictures, the last of
// which the file system refuses at its rename (a name one byte too long, a folder put in its
// place meanwhile), leave every older file as it was and no file of their own; with nothing
// refused, every one is in place and nothing else is beside them.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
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

// A writer killed part-way leaves its temporary file beside the target, hidden: the next save of
// the same name takes it away (sealed or still being written), while those of a writer still at
// work, of another name and of this process's own writers stay.
TEST(FileWriter, AKilledWritersTemporaryFileGoesAtTheNextSaveOfTheName) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromUtf8("Büro Süd.tcfg"));
    const QString other = dir.filePath("Andere.tcfg");
    put(file, "old");
    // A writer in a process of its own, which writes and then is killed (or, `kept`, waits until
    // its pipe closes and then drops its file).
    const auto writerIn = [](const QString& name, bool seal, int* kept) {
        int waiting[2] = {-1, -1};
        if (kept && ::pipe(waiting) != 0)
            return pid_t(-1);
        const pid_t pid = ::fork();
        if (pid == 0) {
            platform::TFileWriter writer(name.toStdString());
            writer.Write(std::string(100000, 'k'));
            if (seal)
                writer.Seal();
            if (kept) {
                ::close(waiting[1]);
                char c = 0;
                (void)!::read(waiting[0], &c, 1);
                writer.Cancel();
                ::_exit(0);
            }
            ::raise(SIGKILL);
        }
        if (kept) {
            ::close(waiting[0]);
            *kept = waiting[1];
        }
        return pid;
    };
    const auto killed = [&](const QString& name, bool seal) {
        const pid_t pid = writerIn(name, seal, nullptr);
        int status = 0;
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
    };
    int release = -1;
    const pid_t working = writerIn(file, true, &release);
    ASSERT_GT(working, 0);
    // The working writer's file is there once it has opened it.
    for (int i = 0; i < 500 && namesIn(dir.path()).size() < 2; ++i)
        ::usleep(10000);
    killed(file, true);
    killed(other, false);
    ASSERT_EQ(namesIn(dir.path()).size(), 4) << namesIn(dir.path()).join(", ").toStdString();
    const auto ofName = [&](const char* name) {
        return namesIn(dir.path()).filter(QString::fromUtf8(name)).size();
    };
    put(file, "new");
    EXPECT_EQ(bytesOf(file), "new");
    EXPECT_EQ(ofName(".Büro Süd.tcfg."), 1); // the working writer's; the killed one's went
    EXPECT_EQ(ofName(".Andere.tcfg."), 1);
    // A writer of this process's own stays too.
    platform::TFileWriter own(file.toStdString());
    own.Write("this process's own");
    put(file, "newer");
    EXPECT_EQ(ofName(".Büro Süd.tcfg."), 2);
    ::close(release);
    int status = 0;
    EXPECT_EQ(::waitpid(working, &status, 0), working);
    own.Cancel();
    put(other, "its own save");
    EXPECT_EQ(namesIn(dir.path()),
              (QStringList{"Andere.tcfg", QString::fromUtf8("Büro Süd.tcfg")}));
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
