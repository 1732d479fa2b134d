#include "platform/file_identity.h"
#include "platform/file_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_identity_test {

// What a save asks about: the file a window read, then written by someone else in each way
// a file changes (renamed over, written in place in the same clock tick with the same size,
// through a link), or left with its bytes (written again unchanged, touched), or gone.
TEST(FileIdentity, AChangeIsOtherBytesWhateverTheWayTheyCame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = QDir(dir.path()).filePath("Anlage Süd – Nord.tcfg").toStdString();
    const std::string link = QDir(dir.path()).filePath("Verknüpfung.tcfg").toStdString();
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        bool changed;
    } cases[] = {
        {"nothing", [] {}, false},
        {"renamed over", [&] { platform::writeFileAtomically(file, "another window's"); }, true},
        {"the same bytes again", [&] { platform::writeFileAtomically(file, "this window's"); },
         false},
        {"touched", [&] { ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), nullptr, 0), 0); }, false},
        {"in place, same size, time put back",
         [&] {
             struct stat before {};
             ASSERT_EQ(::stat(file.c_str(), &before), 0);
             QFile f(QString::fromStdString(file));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write("THIS");
             f.close();
             const timespec times[] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         },
         true},
        {"through a link", [&] { platform::writeFileAtomically(link, "linked window's"); }, true},
        {"gone", [&] { ASSERT_EQ(::unlink(file.c_str()), 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::writeFileAtomically(file, "this window's");
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
        const platform::TFileIdentity held = platform::fileIdentity(link);
        ASSERT_TRUE(held.known);
        c.meanwhile();
        EXPECT_EQ(platform::changedOnDisk(held, file), c.changed);
        EXPECT_EQ(platform::changedOnDisk(held, link), c.changed);
    }
    // Nothing held (a new configuration), or no regular file: nothing to compare, and a pipe is
    // not opened (it would hold the caller until someone writes to it).
    EXPECT_FALSE(platform::changedOnDisk({}, file));
    const std::string pipe = QDir(dir.path()).filePath("Rohr").toStdString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(platform::fileIdentity(pipe).known);
    platform::writeFileAtomically(file, "this window's");
    const platform::TFileIdentity held = platform::fileIdentity(file);
    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_TRUE(platform::changedOnDisk(held, file));
}

} // namespace file_identity_test
