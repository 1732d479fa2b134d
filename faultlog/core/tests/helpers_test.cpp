/*
 * Checks the text, variable, folder and settings helpers against exact results. Tests that depend
 * on the environment change it through a scoped object and work in temporary folders, so the
 * user's data folder is redirected before any helper looks it up. The last test combines these
 * parts: it poses as an installed program and follows a log path from the options through the
 * choice of a writable folder to the save itself.
 */
#include "classlib/component/stream_value.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/text_helpers.h"
#include "platform/process_info.h"
#include "platform/program_folder.h"
#include "platform/registry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace helpers_test {

using namespace faultlog;

namespace {
// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Scopes may be nested: each one remembers the value it found, and they are undone in reverse
    // order.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        // The 1 lets setenv replace an existing value.
        setenv(name, value.c_str(), 1);
        // The C library keeps its own copy of the time zone, so a changed TZ has to be read in
        // again. For other variables the call changes nothing.
        tzset();
    }
    ~ScopedEnv() {
        // A variable that was not set before is removed, not left empty, because the two can mean
        // different things to the code that reads it.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
        tzset();
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};
} // namespace

TEST(TextHelpers, VersionsNormaliseAndCompare) {
    EXPECT_EQ(NormalizeVersion("6.1"), "00006.00001.00000.00000");
    // Only the digits are padded to five places, so text after them stays: "333 beta" becomes
    // "00333 beta". Missing parts are filled up to four.
    EXPECT_EQ(NormalizeVersion("1.22.333 beta"), "00001.00022.00333 beta.00000");
    // Nothing is cut: a number of six digits and a fifth part are both kept.
    EXPECT_EQ(NormalizeVersion("123456.1.2.3.4"), "123456.00001.00002.00003.00004");
    EXPECT_EQ(CompareVersions("6.1", "6.1.0.0"), 0);
    // Parts compare as numbers, since 00002 sorts before 00010; as plain text "6.2" would come
    // after "6.10".
    EXPECT_EQ(CompareVersions("6.2", "6.10"), -1);
    EXPECT_EQ(CompareVersions("10.0", "9.9"), 1);
    EXPECT_EQ(CompareVersions("", "1.0"), std::nullopt);
}

TEST(TextHelpers, SplitAtSeparators) {
    using V = std::vector<std::string>;
    // The third argument keeps the blanks around a piece and the fourth keeps empty pieces. With
    // both off, the gap between ";;" and the blank end vanish.
    EXPECT_EQ(SplitText(" a ; b ;; c ; ", ";", false, false), (V{"a", "b", "c"}));
    // An empty piece in the middle is kept, but the separator at the end does not open another
    // one.
    EXPECT_EQ(SplitText("a;;b;", ";", false, true), (V{"a", "", "b"}));
    EXPECT_EQ(SplitText(" a ; b", ";", true, false), (V{" a ", " b"}));
    EXPECT_EQ(SplitText("a,b;c", ",;", false, false), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitTrimmed(";;; a ; b", ";"), (V{"a", "b"}));
    EXPECT_EQ(SplitTrimmed(";;;", ";"), V{});
}

TEST(TextHelpers, Utf8OfAnsiStopsBeforeACharacterThatDoesNotFit) {
    const std::string text = "a\xE9\x80"; // a, e acute, euro sign
    EXPECT_EQ(Utf8OfAnsi(text), "a\xC3\xA9\xE2\x82\xAC");
    // The limit counts UTF-8 bytes: 1 for a, 2 for the e acute and 3 for the euro sign make 6, so
    // a limit of 5 stops after 3 bytes and never splits a character.
    EXPECT_EQ(Utf8OfAnsi(text, 5), "a\xC3\xA9");
    EXPECT_EQ(Utf8OfAnsi(text, 2), "a");
}

TEST(TextHelpers, SmallTextRoutines) {
    EXPECT_EQ(FloatToText(0.5), "0.5");
    EXPECT_EQ(FloatToText(1234.25), "1234.25");
    EXPECT_EQ(TextToFloat(" 2.75 "), 2.75);
    // A decimal comma is refused rather than read as 2.
    EXPECT_EQ(TextToFloat("2,75"), std::nullopt);
    // Text just put in is not searched again, otherwise replacing "-" by "--" would not end.
    EXPECT_EQ(ReplaceAll("a-b-c", "-", "--"), "a--b--c");
    // Positions count from 1, which leaves 0 free to mean not found.
    EXPECT_EQ(PosFrom("b", "abcabc", 1), 2u);
    EXPECT_EQ(PosFrom("b", "abcabc", 3), 5u);
    EXPECT_EQ(PosFrom("x", "abc", 1), 0u);
    // A run of control characters becomes one blank. The literal is split because "\x01c" would be
    // read as a single hex escape.
    EXPECT_EQ(SquashControlChars("a\r\n\tb\x01"
                                 "c"),
              "a b c");
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadRight("abcde", 4), "abcde");
    EXPECT_EQ(Plural("day", 1), "day");
    EXPECT_EQ(Plural("day", 2), "days");
}

TEST(TextHelpers, Durations) {
    // Durations are in days, so 1.5 / 24 is an hour and a half. Days, hours and minutes of zero
    // are left out, but the seconds are always written, and zero takes the singular.
    EXPECT_EQ(DurationText(1.5 / 24), "1 hour, 30 minutes, 0 second");
    EXPECT_EQ(DurationText(2 + 1.0 / 86400), "2 days, 1 second");
    EXPECT_EQ(DurationText(3 + 2.0 / 24 + 5.0 / 1440 + 7.0 / 86400),
              "3 days, 2 hours, 5 minutes, 7 seconds");
    EXPECT_EQ(DurationText(0), "0 second");
}

TEST(TextHelpers, MailDatesCarryTheZoneWithItsMinutes) {
    const TDateTime when = EncodeDateTime(2009, 3, 3, 14, 5, 9);
    {
        // A POSIX TZ value gives what must be added to local time to reach UTC, so "UTC-2" lies
        // two hours east and appears as +0200 in the mail date.
        ScopedEnv tz("TZ", "UTC-2");
        EXPECT_EQ(MailDateText(when), "Tue, 3 Mar 2009 14:05:09 +0200");
        EXPECT_EQ(LocalOffsetHours(), 2);
    }
    {
        ScopedEnv tz("TZ", "IST-5:30");
        EXPECT_EQ(MailDateText(when), "Tue, 3 Mar 2009 14:05:09 +0530");
    }
    {
        ScopedEnv tz("TZ", "EST5");
        EXPECT_EQ(MailDateText(EncodeDateTime(2024, 12, 29)), "Sun, 29 Dec 2024 00:00:00 -0500");
    }
}

TEST(TextHelpers, FileTimesAndRegistryTexts) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/f.txt";
    std::ofstream(file) << "x";
    const TDateTime t = FileTime(file);
    // One minute, as a fraction of a day, leaves room for the time between writing the file and
    // reading the clock.
    EXPECT_NEAR(t, NowLocal(), 1.0 / 1440);
    EXPECT_EQ(FileTime(file + ".missing"), 0);

    platform::TRegistry reg(platform::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\Software\\MishapTest", true));
    reg.WriteString("Client", "mail-program");
    // The key is found with or without the leading backslash.
    EXPECT_EQ(RegistryText(false, "\\Software\\MishapTest", "Client"), "mail-program");
    EXPECT_EQ(RegistryText(false, "Software\\MishapTest", "Client"), "mail-program");
    EXPECT_EQ(RegistryText(false, "Software\\MishapTest", "Missing"), "");
    // With true the lookup goes to a different place than the current user's key written above, so
    // it finds nothing.
    EXPECT_EQ(RegistryText(true, "Software\\MishapTest", "Client"), "");
}

TEST(Variables, ExpandFromTheEnvironmentAndTheWindowsNames) {
    QTemporaryDir temp;
    // The canonical path is used so that a symbolic link in the temporary path cannot make the
    // comparisons differ.
    const std::string tempPath = QDir(temp.path()).canonicalPath().toStdString();
    ScopedEnv tmp("TMPDIR", tempPath);
    EXPECT_EQ(ExpandVariables("%TEMP%\\x"), tempPath + "\\x");
    // The built-in names are matched without regard to case.
    EXPECT_EQ(ExpandVariables("%tmp%/x"), tempPath + "/x");
    EXPECT_EQ(TempFolder(), tempPath + "/");
    // An unknown name between two percent signs expands to nothing, whereas a single sign or an
    // empty pair stays as it is.
    EXPECT_EQ(ExpandVariables("[%NO_SUCH_VARIABLE_KX%]"), "[]");
    EXPECT_EQ(ExpandVariables("100% sure"), "100% sure");
    EXPECT_EQ(ExpandVariables("50%%"), "50%%");
    EXPECT_EQ(ExpandVariables("%UserName%"), UserName());
    EXPECT_EQ(ExpandVariables("%ComputerName%"), ComputerName());
    EXPECT_EQ(ExpandVariables("%cd%"), std::filesystem::current_path().string());
    EXPECT_EQ(ExpandVariables("%DATE%"),
              QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString());
    EXPECT_FALSE(ExpandVariables("%Time%").empty());
    {
        ScopedEnv own("KX_VARIABLE", "mine");
        EXPECT_EQ(ExpandVariables("a%KX_VARIABLE%b%KX_VARIABLE%"), "aminebmine");
    }
    ScopedEnv data("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(ExpandVariables("%AppData%"), "/data/home");
    EXPECT_EQ(MishapLogFolder(), "/data/home/MishapLog");
    // The mark is removed wherever it occurs, not only at the end.
    EXPECT_EQ(RemoveVshost("/a/App.vshost.exe.vshost"), "/a/App.exe");
}

TEST(Folders, FileNameParts) {
    EXPECT_EQ(ExtractFileName("/a/b.c/d.txt"), "d.txt");
    EXPECT_EQ(ExtractFilePath("/a/b.c/d.txt"), "/a/b.c/");
    // The dot belongs to the folder b.c, so the file has no extension.
    EXPECT_EQ(ExtractFileExt("/a/b.c/d"), "");
    EXPECT_EQ(ExtractFileExt("/a/b.c/d.tar.gz"), ".gz");
    EXPECT_EQ(ChangeFileExt("/a/b.c/d", ".mhf"), "/a/b.c/d.mhf");
    EXPECT_EQ(ChangeFileExt("/a/Edit.exe", ".mhf"), "/a/Edit.mhf");
    EXPECT_EQ(IncludeTrailingSlash("/a"), "/a/");
    EXPECT_EQ(ExcludeTrailingSlash("/a//"), "/a");
    // The root keeps its slash, as without it the path would be empty.
    EXPECT_EQ(ExcludeTrailingSlash("/"), "/");
    EXPECT_EQ(TempFolder().back(), '/');
}

TEST(Folders, WritablePathsAndSettingsFiles) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ScopedEnv data("XDG_DATA_HOME", root + "/data");
    ScopedEnv where("KX_PLACE", root);

    EXPECT_TRUE(ForceFolders("%KX_PLACE%/x/y/z"));
    EXPECT_TRUE(FolderExists(root + "/x/y/z"));
    EXPECT_TRUE(ForceFolders("C:"));
    EXPECT_TRUE(CanWrite(root + "/x/new.txt"));
    EXPECT_FALSE(std::filesystem::exists(root + "/x/new.txt")); // tried, not left behind
    EXPECT_FALSE(CanRead(root + "/x/new.txt"));
    EXPECT_FALSE(CanWrite(root + "/no/such/folder/f.txt"));

    EXPECT_EQ(WritablePath("%KX_PLACE%/x/f.txt", false, false), root + "/x/f.txt");
    // /proc takes no new files, even from root, so the path falls back to the log folder under the
    // user's data folder, keeping only the file name.
    EXPECT_EQ(WritablePath("/proc/f.txt", false, false), root + "/data/MishapLog/f.txt");
    // The second argument adds a folder named after the program to the fallback.
    EXPECT_EQ(WritablePath("/proc/f.txt", true, false),
              root + "/data/MishapLog/" + ProgramName() + "/f.txt");
    // The third argument asks for a path to read from; when the file is not there, the result is
    // empty.
    EXPECT_EQ(WritablePath("/proc/missing.txt", false, true), "");

    EXPECT_TRUE(SettingsWrite("MishapLog.ini", "Dialog", "Width", "640"));
    EXPECT_TRUE(std::filesystem::exists(root + "/data/MishapLog/MishapLog.ini"));
    EXPECT_EQ(SettingsRead("MishapLog.ini", "Dialog", "Width", "0"), "640");
    EXPECT_EQ(SettingsRead("MishapLog.ini", "Dialog", "Height", "480"), "480");
    EXPECT_TRUE(SettingsWrite(root + "/own.ini", "S", "K", std::string(3000, 'v')));
    // A value read back is cut at 2047 characters, although all 3000 were accepted for writing.
    EXPECT_EQ(SettingsRead(root + "/own.ini", "S", "K", "").size(), 2047u);
}

// An installed program (<root>/usr/bin/Lexmill beside <root>/usr/share/kanterix) run by a user
// who may write into its folders, as root may: its log and folders go to the user's folder.
TEST(Folders, AnInstalledProgramWritesNothingInItsInstallation) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string prefix = root + "/usr/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(prefix + "bin")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(prefix + "share/kanterix")));
    ScopedEnv data("XDG_DATA_HOME", root + "/data");
    // From here on the program takes itself to be the Lexmill in the made-up installation, whose
    // bin and share/kanterix folders were created first.
    platform::setExecutableForTesting(prefix + "bin/Lexmill");
    // Being a destructor, this also runs when an ASSERT leaves the test early, so later tests see
    // the real program path again.
    struct Restore {
        ~Restore() { platform::setExecutableForTesting({}); }
    } restore;
    const std::string own = root + "/data/MishapLog/" + ProgramName() + "/";

    EXPECT_FALSE(CanWrite(prefix + "bin/Lexmill.mhf"));
    EXPECT_FALSE(CanWrite(prefix + "share/kanterix/x.ini"));
    EXPECT_TRUE(CanWrite(root + "/elsewhere.txt"));
    EXPECT_EQ(WritablePath(prefix + "bin/Lexmill.mhf", true, false), own + "Lexmill.mhf");
    // Reading a file there stays allowed.
    EXPECT_EQ(WritablePath(prefix + "bin", false, true), prefix + "bin");
    // The parent can be written to, so it is the installation rule that refuses the new folder,
    // not the file system.
    EXPECT_FALSE(ForceFolders(prefix + "share/MishapLog"));
    EXPECT_TRUE(ForceFolders(prefix + "bin")); // it is there already
    EXPECT_TRUE(ForceFolders(root + "/made"));

    // The log beside the program, where the options put it by default, and a log folder
    // asked for inside the installation.
    TMishapModuleOptions options(prefix + "bin/Lexmill");
    EXPECT_EQ(options.OutputLogFile(""), own + "Lexmill.mhf");
    options.OutputPath = prefix + "share/logs/";
    // The requested folder is refused, so the log goes to the same place as by default, and the
    // next check makes sure that asking did not create it.
    EXPECT_EQ(options.OutputLogFile(""), own + "Lexmill.mhf");
    EXPECT_FALSE(FolderExists(prefix + "share/logs"));

    // A log that could go nowhere else keeps its path, and is still not written there.
    ASSERT_TRUE(QDir(QString::fromStdString(root + "/data")).removeRecursively());
    // With the data folder now a link to bin, the fallback itself leads back into the
    // installation. The real folder had to be removed first, as a link cannot be made over an
    // existing name.
    ASSERT_TRUE(QFile::link(QString::fromStdString(prefix + "bin"),
                            QString::fromStdString(root + "/data")));
    TLogFile log(prefix + "bin/Lexmill.mhf", false);
    EXPECT_THROW(log.Save(), classlib::EStreamError);
    EXPECT_EQ(QDir(QString::fromStdString(prefix + "bin"))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{});
}

} // namespace helpers_test
