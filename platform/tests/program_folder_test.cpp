#include "platform/program_folder.h"
#include "platform/registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace program_folder_test {

using namespace platform;

namespace {

// An install location (<root>/usr/bin, <root>/usr/share/kanterix/Language/Main.lng) and a home
// of the user's; the rule of an installed program runs on <root>/usr/bin/Kanterix.
class InstalledFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        oldData = qgetenv("XDG_DATA_HOME");
        oldHome = qgetenv("HOME");
        const QString r = root.path();
        ASSERT_TRUE(QDir().mkpath(r + "/usr/bin"));
        ASSERT_TRUE(QDir().mkpath(r + "/usr/share/kanterix/Language"));
        ASSERT_TRUE(QDir().mkpath(r + "/home/u"));
        write(r + "/usr/share/kanterix/Language/Main.lng");
        prefix = r.toStdString() + "/usr/";
        setenv("HOME", (r + "/home/u").toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (r + "/data").toLocal8Bit().constData(), 1);
        setExecutableForTesting(prefix + "bin/Kanterix");
    }
    void TearDown() override {
        setExecutableForTesting({});
        restore("XDG_DATA_HOME", oldData);
        restore("HOME", oldHome);
    }
    static void write(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    static void restore(const char* name, const QByteArray& value) {
        if (value.isNull())
            unsetenv(name);
        else
            setenv(name, value.constData(), 1);
    }

    QTemporaryDir root;
    QByteArray oldData;
    QByteArray oldHome;
    std::string prefix;
};

TEST_F(InstalledFolders, ShippedFilesAreReadFromThePrefixAndTheUsersCopyWins) {
    const std::string own = root.path().toStdString() + "/data/kanterix/";
    EXPECT_EQ(shippedFolder(), prefix + "share/kanterix/");
    EXPECT_EQ(programFolder(), own);
    EXPECT_EQ(programFile("Language/Main.lng"), prefix + "share/kanterix/Language/Main.lng");
    EXPECT_EQ(programFile("DefaultConfig/HX3_Default.tcfg"),
              prefix + "share/kanterix/DefaultConfig/HX3_Default.tcfg");

    // Saving a shipped file goes to the same place in the user's folder, made on the way.
    const std::string shipped = prefix + "share/kanterix/Language/Main.lng";
    EXPECT_EQ(writablePathOf(shipped), own + "Language/Main.lng");
    EXPECT_EQ(writablePathOf(prefix + "share/kanterix/../kanterix/Language/Main.lng"),
              own + "Language/Main.lng");
    EXPECT_TRUE(QDir(QString::fromStdString(own + "Language")).exists());
    EXPECT_EQ(writablePathOf("/elsewhere/Main.lng"), "/elsewhere/Main.lng");

    write(QString::fromStdString(own + "Language/Main.lng"));
    EXPECT_EQ(programFile("Language/Main.lng"), own + "Language/Main.lng");
}

TEST_F(InstalledFolders, TheUsersFolderFollowsTheBaseDirectoryRules) {
    const std::string home = root.path().toStdString() + "/home/u/";
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(programFolder(), home + ".local/share/kanterix/");
    // A relative value is not a base directory.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(programFolder(), home + ".local/share/kanterix/");
    EXPECT_EQ(userDataHome(), home + ".local/share");
    setenv("XDG_DATA_HOME", "/srv/data//", 1);
    EXPECT_EQ(userDataHome(), "/srv/data");
    EXPECT_EQ(programFolder(), "/srv/data/kanterix/");
}

TEST_F(InstalledFolders, TheInstallationIsNoPlaceToWrite) {
    const std::string r = root.path().toStdString();
    ASSERT_TRUE(QFile::link(QString::fromStdString(prefix + "bin"),
                            QString::fromStdString(r + "/home/u/tools")));
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {prefix + "bin/Lexmill.mhf", true},
        {prefix + "share/kanterix/Language/Main.lng", true},
        {prefix + "share/doc/kanterix/new/folder/f", true}, // folders not made yet
        {prefix.substr(0, prefix.size() - 1), true},        // the prefix itself
        {prefix + "bin/../lib/x", true},
        {r + "/home/u/tools/Lexmill.mhf", true}, // a link into the installation
        {r + "/usr2/x", false},                  // a name that begins alike
        {r + "/home/u/.local/share/MishapLog/Lexmill/Lexmill.mhf", false},
        {r + "/data/kanterix/MyConfig/a.tcfg", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(insideInstallation(c.path), c.inside) << c.path;
    // A path relative to a current folder inside the installation.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(prefix + "bin");
    EXPECT_TRUE(insideInstallation("Lexmill.mhf"));
    std::filesystem::current_path(cwd);

    // Run from a build tree, the program's folder is its own.
    setExecutableForTesting(r + "/build/app/Kanterix");
    EXPECT_FALSE(insideInstallation(r + "/build/app/Kanterix.mhf"));
    EXPECT_FALSE(insideInstallation(prefix + "bin/Lexmill.mhf"));
}

TEST_F(InstalledFolders, AProgramOutsideAnInstallKeepsEverythingBesideItself) {
    // A build tree: no share/kanterix beside the executable's folder.
    const std::string build = root.path().toStdString() + "/build/app/";
    setExecutableForTesting(build + "Kanterix");
    EXPECT_EQ(programFolder(), build);
    EXPECT_EQ(shippedFolder(), build);
    EXPECT_EQ(programFile("Language/Main.lng"), build + "Language/Main.lng");
    EXPECT_EQ(writablePathOf(build + "Language/Main.lng"), build + "Language/Main.lng");
    // A folder named bin without the shipped files beside it is no install either.
    setExecutableForTesting(root.path().toStdString() + "/home/u/bin/Kanterix");
    EXPECT_EQ(programFolder(), root.path().toStdString() + "/home/u/bin/");
}

// The kernel names a running program's file that was removed or replaced "<path> (deleted)".
// Removed with its package, the program was installed where it stood: it writes into the
// user's folder and nothing where the package was, though the folders are gone. Replaced
// (upgraded, or relinked in a build tree), it is where its path says.
TEST_F(InstalledFolders, AProgramWhoseFileWasRemovedWritesNothingWhereItStood) {
    const std::string r = root.path().toStdString();
    const std::string own = r + "/data/kanterix/";
    QDir(QString::fromStdString(prefix + "share")).removeRecursively();
    setExecutableForTesting(prefix + "bin/Kanterix (deleted)");
    EXPECT_EQ(programFolder(), own);
    EXPECT_TRUE(insideInstallation(prefix + "bin/Language/Main_Default.lng"));
    EXPECT_TRUE(insideInstallation(prefix + "bin/Lexmill.mhf"));
    EXPECT_FALSE(insideInstallation(own + "Language/Main_Default.lng"));

    // Replaced by an upgrade: the new files are there.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(prefix + "share/kanterix")));
    write(QString::fromStdString(prefix + "bin/Kanterix"));
    EXPECT_EQ(shippedFolder(), prefix + "share/kanterix/");
    EXPECT_EQ(programFolder(), own);
    // Relinked in a build tree: its folder as before.
    const std::string build = r + "/build/app/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(build)));
    write(QString::fromStdString(build + "Kanterix"));
    setExecutableForTesting(build + "Kanterix (deleted)");
    EXPECT_EQ(programFolder(), build);
    EXPECT_FALSE(insideInstallation(build + "Kanterix.mhf"));
}

} // namespace
// A home that is not there is never made, nor anything in it; folders elsewhere are, and a
// home that is there takes them.
TEST_F(InstalledFolders, NothingIsMadeInAHomeThatIsMissing) {
    const std::string r = root.path().toStdString();
    setenv("HOME", (r + "/gone/kx/").c_str(), 1);
    for (const std::string& inside : {r + "/gone/kx", r + "/gone/kx/.config/Velmora",
                                      r + "/gone/kx/.local/share/kanterix/MyConfig"}) {
        SCOPED_TRACE(inside);
        EXPECT_TRUE(insideMissingHome(inside));
        errno = 0;
        EXPECT_FALSE(makeFolders(inside));
        EXPECT_EQ(errno, ENOENT);
    }
    EXPECT_FALSE(std::filesystem::exists(r + "/gone"));
    EXPECT_FALSE(insideMissingHome(r + "/gone/kxother"));
    EXPECT_TRUE(makeFolders(r + "/data/kanterix/Language"));
    setenv("HOME", (r + "/home/u").c_str(), 1);
    EXPECT_FALSE(insideMissingHome(r + "/home/u/.config"));
    EXPECT_TRUE(makeFolders(r + "/home/u/.config/Velmora"));
    EXPECT_TRUE(std::filesystem::is_directory(r + "/home/u/.config/Velmora"));
}

// The environment's folders as a program starts with them, restored afterwards.
class HomeFolders : public ::testing::Test {
protected:
    static constexpr const char* kNames[] = {"HOME",           "XDG_CONFIG_HOME",
                                             "XDG_DATA_HOME",  "XDG_CACHE_HOME",
                                             "XDG_STATE_HOME", "KX_REGISTRY_USER"};
    void SetUp() override {
        for (const char* name : kNames)
            saved.push_back(qgetenv(name));
        const passwd* pw = getpwuid(geteuid());
        ASSERT_TRUE(pw && pw->pw_dir && *pw->pw_dir == '/') << "the account has no home";
        account = pw->pw_dir;
    }
    void TearDown() override {
        for (size_t i = 0; i < saved.size(); ++i)
            if (saved[i].isNull())
                unsetenv(kNames[i]);
            else
                setenv(kNames[i], saved[i].constData(), 1);
    }
    static std::string env(const char* name) {
        const char* value = std::getenv(name);
        return value ? value : "<unset>";
    }
    std::vector<QByteArray> saved;
    std::string account;
};

// Qt takes the root of the file system for a home that HOME does not name: the programs take
// the account's, and every folder below it follows.
TEST_F(HomeFolders, AHomeThatIsNotNamedIsTheAccountsAndRelativeFoldersAreDropped) {
    QTemporaryDir own;
    const std::string mine = own.path().toStdString();
    const std::string mineConfig = mine + "/config";
    const struct {
        const char* home; // null: unset
        const char* config;
        std::string wantHome;
        std::string wantConfig;
    } cases[] = {
        {nullptr, nullptr, account, "<unset>"},
        {"", "", account, "<unset>"},
        {"relative/home", "relative/config", account, "<unset>"},
        {mine.c_str(), mineConfig.c_str(), mine, mineConfig},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.home ? c.home : "<unset>"));
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "KX_REGISTRY_USER"})
            unsetenv(name);
        if (c.home)
            setenv("HOME", c.home, 1);
        if (c.config)
            setenv("XDG_CONFIG_HOME", c.config, 1);
        settleHomeFolders();
        EXPECT_EQ(env("HOME"), c.wantHome);
        EXPECT_EQ(env("XDG_CONFIG_HOME"), c.wantConfig);
        EXPECT_EQ(homeFolder(), c.wantHome);
        const std::string config =
            c.config && *c.config == '/' ? c.wantConfig : c.wantHome + "/.config";
        EXPECT_EQ(userConfigHome(), config);
        EXPECT_EQ(registryFile(RootKey::HKEY_CURRENT_USER), config + "/Velmora/user.registry");
    }
}

// Root run with a user's environment (sudo -E) makes nothing of its own in that user's home:
// it takes its own home, and drops base folders that lie in someone else's.
TEST_F(HomeFolders, RootWithAnotherUsersHomeTakesItsOwn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root runs with a home that is not its own";
    constexpr uid_t other = 65534; // nobody
    QTemporaryDir dir;
    const std::string theirs = dir.path().toStdString() + "/anna";
    const std::string roots = dir.path().toStdString() + "/root's";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(theirs)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(roots)));
    ASSERT_EQ(chown(theirs.c_str(), other, other), 0);
    setenv("HOME", theirs.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (theirs + "/.config").c_str(), 1);    // not made yet
    setenv("XDG_DATA_HOME", (theirs + "/.local/share").c_str(), 1); // not made yet
    setenv("XDG_CACHE_HOME", (roots + "/cache").c_str(), 1);
    settleHomeFolders();
    EXPECT_EQ(env("HOME"), account);
    EXPECT_EQ(env("XDG_CONFIG_HOME"), "<unset>");
    EXPECT_EQ(env("XDG_DATA_HOME"), "<unset>");
    EXPECT_EQ(env("XDG_CACHE_HOME"), roots + "/cache");
    EXPECT_EQ(userDataHome(), account + "/.local/share");
}

} // namespace program_folder_test
