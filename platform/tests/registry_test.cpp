#include "platform/file_writer.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace registry_test {

using namespace platform;

namespace {
const std::string kKey = "\\SOFTWARE\\Velmora\\Configuration\\1.0";
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(QString::fromStdString(registryFile(RootKey::HKEY_CURRENT_USER)));
        QFile::remove(QString::fromStdString(registryFile(RootKey::HKEY_LOCAL_MACHINE)));
    }
};

TEST_F(RegistryTest, WritesPersistAcrossObjectsAndIgnoreCase) {
    {
        TRegistry reg;
        EXPECT_FALSE(reg.OpenKey(kKey, false));
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("FFileName", "/home/x/a b=c].tcfg");
        reg.WriteInteger("COMindex", -3);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\software\\VELMORA\\configuration\\1.0", false));
    EXPECT_TRUE(reg.ValueExists("ffilename"));
    EXPECT_FALSE(reg.ValueExists("Language"));
    EXPECT_EQ(reg.ReadString("FFileName"), "/home/x/a b=c].tcfg");
    EXPECT_EQ(reg.ReadInteger("COMindex"), -3);
    EXPECT_EQ(reg.ReadString("Language"), "");
    EXPECT_THROW(reg.ReadInteger("Language"), ERegistryException);
    EXPECT_THROW(reg.ReadString("COMindex"), ERegistryException);
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\Velmora")); // parents exist once a key is created
}

// Whether the file is still the one `witness` links to: a save puts a new file in its place
// (the link keeps the old one, so that its number is not given out again).
bool sameFile(RootKey root, const std::string& witness) {
    struct stat now {}, then {};
    return ::stat(registryFile(root).c_str(), &now) == 0 &&
           ::stat(witness.c_str(), &then) == 0 && now.st_ino == then.st_ino;
}

TEST_F(RegistryTest, SettingsReadAgainAtStartLeaveTheFileAlone) {
    TRegistry machine(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(kKey, true));
    machine.WriteString("COM", "/dev/ttyUSB0");
    // The first reads copy the machine's values over, empty ones too.
    EXPECT_EQ(RegReadString(kKey, "COM"), "/dev/ttyUSB0");
    EXPECT_EQ(RegReadString(kKey, "Language"), "");
    const std::string witness = registryFile(RootKey::HKEY_CURRENT_USER) + ".witness";
    QFile::remove(QString::fromStdString(witness));
    ASSERT_EQ(::link(registryFile(RootKey::HKEY_CURRENT_USER).c_str(), witness.c_str()), 0);
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(RegReadString(kKey, "COM"), "/dev/ttyUSB0");
        EXPECT_EQ(RegReadString(kKey, "Language"), "");
    }
    EXPECT_TRUE(sameFile(RootKey::HKEY_CURRENT_USER, witness));
    // A value written again under another spelling of its name, or changed, is saved.
    TRegistry user;
    ASSERT_TRUE(user.OpenKey(kKey, false));
    user.WriteString("language", "");
    EXPECT_FALSE(sameFile(RootKey::HKEY_CURRENT_USER, witness));
    QFile::remove(QString::fromStdString(witness));
    user.WriteString("COM", "/dev/ttyACM0");
    EXPECT_EQ(RegReadString(kKey, "COM"), "/dev/ttyACM0");
    user.WriteString("", "");
    EXPECT_TRUE(user.ValueExists(""));
}

// Another program (or the user with an editor) may rewrite the file in place between two reads,
// with a text of the same length: the second read sees the new text.
TEST_F(RegistryTest, AFileRewrittenInPlaceIsReadAfresh) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("COM", "/dev/ttyS1");
        EXPECT_EQ(reg.ReadString("COM"), "/dev/ttyS1");
    }
    const QString file = QString::fromStdString(registryFile(RootKey::HKEY_CURRENT_USER));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray text = f.readAll();
    ASSERT_TRUE(text.contains("/dev/ttyS1"));
    text.replace("/dev/ttyS1", "/dev/ttyS2");
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(text), text.size());
    f.close();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadString("COM"), "/dev/ttyS2");
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(reg.OpenKey(kKey, false));
}

TEST_F(RegistryTest, RootsAreSeparateFiles) {
    TRegistry machine(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(kKey, true));
    machine.WriteString("COM", "/dev/ttyUSB0");
    TRegistry user;
    EXPECT_FALSE(user.OpenKey(kKey, false));
    EXPECT_NE(registryFile(RootKey::HKEY_CURRENT_USER), registryFile(RootKey::HKEY_LOCAL_MACHINE));
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesWritesAndNoKeyRefusesReads) {
    TRegistry reg;
    reg.CreateKey(kKey);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_THROW(reg.WriteString("COM", "x"), ERegistryException);
    reg.CloseKey();
    EXPECT_THROW(reg.ReadString("COM"), ERegistryException);
    EXPECT_TRUE(reg.DeleteKey("\\SOFTWARE\\Velmora"));
    EXPECT_FALSE(reg.KeyExists(kKey));
}

TEST_F(RegistryTest, DamagedIntegersReadAsTheCallersDefault) {
    // A settings file edited by hand or damaged on disk: none of these is a number.
    const QString fixture =
        QString(KX_SOURCE_DIR) + "/platform/tests/fixtures/registry-damaged-integers.registry";
    ASSERT_TRUE(
        QFile::copy(fixture, QString::fromStdString(registryFile(RootKey::HKEY_CURRENT_USER))));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Velmora\\Ports\\SerialPort1", false));
    for (const char* name :
         {"CustomBaudRate", "Buffer.InputSize", "Buffer.OutputSize", "Timeouts.ReadInterval"}) {
        EXPECT_EQ(reg.ReadInteger(name, 4242), 4242) << name;
        EXPECT_THROW(reg.ReadInteger(name), ERegistryException) << name;
    }

    // Whole numbers at the ends of the range still read; one past them, blanks and signs do not.
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {{"2147483647", 2147483647},
                 {"-2147483648", INT32_MIN},
                 {"0", 0},
                 {"2147483648", 7},
                 {"-2147483649", 7},
                 {" 5", 7},
                 {"5 ", 7},
                 {"+5", 7},
                 {"0x10", 7},
                 {"1.5", 7},
                 {"-", 7}};
    for (const auto& c : cases) {
        QFile f(QString::fromStdString(registryFile(RootKey::HKEY_CURRENT_USER)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[Software\\\\Velmora\\\\Ports\\\\SerialPort1]\nProbe=d:") + c.text +
                "\n");
        f.close();
        EXPECT_EQ(reg.ReadInteger("Probe", 7), c.expected) << c.text;
    }
    // A missing or mistyped value still raises, default or not.
    EXPECT_THROW(reg.ReadInteger("Missing", 1), ERegistryException);
    reg.WriteString("Text", "12");
    EXPECT_THROW(reg.ReadInteger("Text", 1), ERegistryException);
}

// A setting its file does not take: the user hears it once per run, naming the file and the
// reason, and the setting holds until the program ends. A read that copies the machine's value
// over hears nothing: the machine's value is read again next time.
TEST_F(RegistryTest, ASettingThatCannotBeKeptIsSaidOnceAndHoldsForTheRun) {
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QString::fromUtf8("Büro"));
    QFile(blocker).open(QIODevice::WriteOnly); // a file where the settings' folder belongs
    const std::string file = blocker.toStdString() + "/Velmora/user.registry";
    const std::string before = registryFile(RootKey::HKEY_CURRENT_USER);
    setenv("KX_REGISTRY_USER", file.c_str(), 1);
    testing_support::DialogRecorder dialogs;
    EXPECT_EQ(RegReadString(kKey, "COM"), "");
    EXPECT_TRUE(dialogs.requests().empty()) << dialogs.requests().front().text.toStdString();
    RegWriteString(kKey, "COM", "/dev/ttyUSB1");
    RegWriteString(kKey, "COMindex", "1");
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text.toStdString(),
              "Cannot create file \"" + file +
                  "\": Not a directory. The settings made now hold until the program ends.");
    EXPECT_EQ(RegReadString(kKey, "com"), "/dev/ttyUSB1");
    EXPECT_EQ(RegReadString(kKey, "COMindex"), "1");
    // A fault from deep inside the write (raised, not refused) is said as well, and the program
    // goes on.
    forgetUnkeptSettingsForTesting();
    setenv("KX_REGISTRY_USER", before.c_str(), 1);
    const TFileWriteCalls previous = setFileWriteCallsForTesting(
        {nullptr, [](int) -> int { throw std::runtime_error("The disk's driver gave up."); }});
    EXPECT_EQ(RegReadString(kKey, "Language"), "");
    EXPECT_NO_THROW(RegWriteString(kKey, "Language", "Deutsch"));
    setFileWriteCallsForTesting(previous);
    ASSERT_EQ(dialogs.requests().size(), 2u);
    EXPECT_EQ(dialogs.requests()[1].text.toStdString(),
              "The disk's driver gave up. The settings made now hold until the program ends.");
    EXPECT_EQ(RegReadString(kKey, "Language"), "Deutsch");
    // Kept again, the file holds it.
    RegWriteString(kKey, "Language", "English");
    forgetUnkeptSettingsForTesting();
    EXPECT_EQ(RegReadString(kKey, "Language"), "English");
    EXPECT_EQ(dialogs.requests().size(), 2u);
}

// A home whose settings folder cannot be made: the box says why the folder could not be made
// (a full disk, a read-only file system, a home not the user's), not that it is missing.
TEST_F(RegistryTest, ASettingsFolderThatCannotBeMadeIsSaidWithItsReason) {
    const std::string before = registryFile(RootKey::HKEY_CURRENT_USER);
    int tried = 0;
    for (const auto kind :
         {testing_support::RefusingFolder::NoRoom, testing_support::RefusingFolder::ReadOnly,
          testing_support::RefusingFolder::NotTheUsers}) {
        testing_support::RefusingFolder home(kind);
        if (!home.made())
            continue; // not on this machine (see the helper)
        ++tried;
        SCOPED_TRACE(home.reason());
        const std::string file = home.pathString() + "/.config/Velmora/user.registry";
        setenv("KX_REGISTRY_USER", file.c_str(), 1);
        forgetUnkeptSettingsForTesting();
        testing_support::DialogRecorder dialogs;
        RegWriteString(kKey, "COM", "/dev/ttyUSB1");
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_EQ(dialogs.requests()[0].text.toStdString(),
                  "Cannot create file \"" + file + "\": " + home.reason() +
                      ". The settings made now hold until the program ends.");
        EXPECT_EQ(RegReadString(kKey, "COM"), "/dev/ttyUSB1");
    }
    setenv("KX_REGISTRY_USER", before.c_str(), 1);
    forgetUnkeptSettingsForTesting();
    EXPECT_GE(tried, 1);
}

// A pipe, a device or a huge file where the settings belong: the program starts on its
// defaults (a read never waits on it) and the first setting made says why it is not kept.
TEST_F(RegistryTest, ASettingsFileThatIsNoRegularFileIsNeitherWaitedOnNorKept) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath(QString::fromUtf8("Einstellungen Süd")).toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = dir.filePath("large.registry").toStdString();
    {
        QFile f(QString::fromStdString(large)); // sparse: a byte over the bound
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize((qint64{16} << 20) + 1));
    }
    const std::string before = registryFile(RootKey::HKEY_CURRENT_USER);
    const struct {
        std::string file, reason;
    } cases[] = {
        {fifo, "it is not a regular file."},
        {"/dev/zero", "it is not a regular file."},
        {large, "it is larger than 16 MB."},
    };
    for (const auto& c : cases) {
        forgetUnkeptSettingsForTesting();
        setenv("KX_REGISTRY_USER", c.file.c_str(), 1);
        testing_support::DialogRecorder dialogs;
        EXPECT_EQ(RegReadString(kKey, "COM"), "") << c.file;
        RegWriteString(kKey, "COM", "/dev/ttyUSB1");
        ASSERT_EQ(dialogs.requests().size(), 1u) << c.file;
        EXPECT_EQ(dialogs.requests()[0].text.toStdString(),
                  "Cannot read registry file \"" + c.file + "\": " + c.reason +
                      " The settings made now hold until the program ends.");
        EXPECT_EQ(RegReadString(kKey, "COM"), "/dev/ttyUSB1") << c.file;
    }
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)); // left as it was
    forgetUnkeptSettingsForTesting();
    setenv("KX_REGISTRY_USER", before.c_str(), 1);
}

// Two running programs (two Kanterix, or Kanterix and Lexmill) write their settings into one file
// at once: each keeps every value it wrote, none put back a file without the other's.
TEST_F(RegistryTest, TwoProgramsWritingAtOnceLoseNoneOfEachOthersValues) {
    constexpr int kWrites = 40;
    TRegistry made;
    ASSERT_TRUE(made.OpenKey(kKey, true)); // the file and its folder exist
    const auto writeAll = [](const char* prefix) {
        TRegistry reg;
        if (!reg.OpenKey(kKey, true))
            return;
        for (int i = 0; i < kWrites; ++i)
            reg.WriteString(prefix + std::to_string(i), "value " + std::to_string(i));
    };
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        writeAll("other ");
        ::_exit(0);
    }
    writeAll("this ");
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    std::vector<std::string> lost;
    for (const char* prefix : {"this ", "other "})
        for (int i = 0; i < kWrites; ++i)
            if (!reg.ValueExists(prefix + std::to_string(i)))
                lost.push_back(prefix + std::to_string(i));
    EXPECT_TRUE(lost.empty()) << lost.size() << " values lost, the first: " << lost[0];
}

} // namespace registry_test
