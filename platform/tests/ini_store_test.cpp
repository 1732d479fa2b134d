/*
 * Runs the INI file store and the registry-backed store through their common base class and
 * expects equal answers from both, then checks what each leaves behind in its backing storage. The
 * fixture clears the registry files before each test and supplies a temporary folder for the INI
 * file. The second test covers how the registry store chooses its root key.
 */
#include "platform/ini_file.h"
#include "platform/registry_ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace ini_store_test {

using namespace platform;

class IniStoreTest : public ::testing::Test {
protected:
    // The registry files do not live in the temporary folder, so values from an earlier test would
    // otherwise still be there.
    void SetUp() override {
        QFile::remove(QString::fromStdString(registryFile(RootKey::HKEY_CURRENT_USER)));
        QFile::remove(QString::fromStdString(registryFile(RootKey::HKEY_LOCAL_MACHINE)));
    }
    QTemporaryDir dir;
    std::string path() const { return dir.filePath("store.ini").toStdString(); }
};

// The same calls through the common interface give the same answers from both stores.
TEST_F(IniStoreTest, BothStoresKeepBooleansIntegersAndErasedSections) {
    std::unique_ptr<TCustomIniFile> stores[] = {std::make_unique<TIniFile>(path()),
                                                std::make_unique<TRegistryIniFile>("Software\\Kx")};
    for (auto& s : stores) {
        s->WriteBool("A", "On", true);
        s->WriteBool("A", "Off", false);
        s->WriteInteger("A", "N", -7);
        // The value itself holds an equals sign, so a line must be split at the first one only.
        s->WriteString("B", "Text", "x=y");
        s->UpdateFile();
        EXPECT_TRUE(s->ReadBool("A", "On", false));
        EXPECT_FALSE(s->ReadBool("A", "Off", true));
        EXPECT_TRUE(s->ReadBool("A", "Missing", true));
        EXPECT_EQ(s->ReadInteger("A", "N", 0), -7);
        EXPECT_EQ(s->ReadString("B", "Text", ""), "x=y");
        EXPECT_EQ(s->ReadInteger("B", "Text", 5), 5); // no number: the default
        s->EraseSection("A");
        // Erasing a section that does not exist must pass quietly and leave the others alone.
        s->EraseSection("Nowhere");
        EXPECT_FALSE(s->ValueExists("A", "N"));
        EXPECT_EQ(s->ReadString("B", "Text", ""), "x=y");
    }
    // Both stores are still alive and UpdateFile was last called before the erase, so the missing
    // [A] shows that EraseSection reaches the disk without another call.
    std::ifstream in(path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[B]\r\nText=x=y\r\n");
}

TEST_F(IniStoreTest, RegistryStoreFollowsItsRootAndRefusesOthers) {
    // The outer backslashes must not matter: the value is found below under \Software\Kx\S, with
    // the section as a subkey.
    TRegistryIniFile store("\\Software\\Kx\\");
    store.SetRootKey(HKEY_LOCAL_MACHINE_VALUE);
    store.WriteInteger("S", "V", 3);
    EXPECT_EQ(store.Root(), RootKey::HKEY_LOCAL_MACHINE);
    EXPECT_THROW(store.SetRootKey(0x80000000u), ERegistryException); // HKEY_CLASSES_ROOT
    // A refused root leaves the earlier choice in force.
    EXPECT_EQ(store.Root(), RootKey::HKEY_LOCAL_MACHINE);
    // A new store starts on its default root, so it does not see the 3 written under the local
    // machine and returns the default 0.
    EXPECT_EQ(TRegistryIniFile("Software\\Kx").ReadInteger("S", "V", 0), 0);
    TRegistry machine(RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey("\\Software\\Kx\\S", false));
    EXPECT_EQ(machine.ReadInteger("V"), 3);
}

} // namespace ini_store_test
