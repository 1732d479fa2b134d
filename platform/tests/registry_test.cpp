#include "platform/registry.h"

#include <QFile>
#include <gtest/gtest.h>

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
