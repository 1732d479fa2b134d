#include "app_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>

namespace settings_test {

namespace {
void writeMachine(const std::string& name, const std::string& value) {
    platform::TRegistry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(platform::kSettingsKey, true));
    reg.WriteString(name, value);
}
} // namespace

class Settings : public AppFixture {
protected:
    void setUpHooks() override {
        TForm2::SetPortLister([this] { return ports; });
        app::hooks().translateForm = [this](QWidget* form, const QString& file, const QString&) {
            translations.push_back(form->objectName() + ":" + file);
            lastForm = form;
            return app::TranslationResult{{"English", "Deutsch"}, "Deutsch"};
        };
    }
    void TearDown() override {
        AppFixture::TearDown();
        TForm2::SetPortLister({});
    }
    std::vector<std::string> ports = {"/dev/ttyS0", "/dev/ttyUSB0", "COM7", "/dev/ttyUSB1"};
    std::vector<QString> translations;
    QWidget* lastForm = nullptr;
};

TEST_F(Settings, EmptyReadsLeaveEmptyValuesForTheUserAndMachineValuesAreCopied) {
    // Start-up read every value it needs; each now exists for the user, empty.
    for (const char* name : {"FFileName", "COM enable", "COM", "COMindex"})
        EXPECT_EQ(setting(name), "") << name;
    writeMachine("COM", "/dev/ttyS3");
    EXPECT_EQ(platform::ReadSetting("COM"),
              "/dev/ttyS3"); // copied again: the user's value was empty
    EXPECT_EQ(setting("COM"), "/dev/ttyS3");
    writeMachine("COM", "/dev/ttyS9");
    EXPECT_EQ(platform::ReadSetting("COM"), "/dev/ttyS3"); // now the user's copy
}

// The dialog lists the ports when it is made, and again each time its list drops down.
TEST_F(Settings, ThePortListIsTakenWhenTheDialogIsMadeAndAtEachDropDown) {
    int scans = 0;
    TForm2::SetPortLister([&] {
        ++scans;
        return std::vector<std::string>{"/dev/ttyS" + std::to_string(scans)};
    });
    TForm2 dialog(MainForm);
    EXPECT_EQ(scans, 1);
    ASSERT_EQ(dialog.ComboBox1->count(), 1);
    EXPECT_EQ(dialog.ComboBox1->itemText(0), "/dev/ttyS1");
    dialog.ComboBox1DropDown();
    EXPECT_EQ(scans, 2);
    EXPECT_EQ(dialog.ComboBox1->itemText(0), "/dev/ttyS2");
    TForm2::SetPortLister([this] { return ports; });
    EXPECT_EQ(TForm2::ListPorts(), ports);
}

TEST_F(Settings, ConstructionAndTranslationOrder) {
    ASSERT_GE(translations.size(), 1u);
    EXPECT_EQ(translations[0], "MainForm:Main.lng");
    EXPECT_EQ(MainForm->LanguageName, "Deutsch");
    MainForm->HX31Click();
    EXPECT_TRUE(translations.back().endsWith(":HX3.lng"));
    EXPECT_EQ(lastForm, MainForm->EditorHX3.data());
    EXPECT_EQ(MainForm->LanguageName, "Deutsch"); // an editor's translation keeps the list
}

TEST_F(Settings, PortListShowsDevicePathsOnlyAndOkStoresTheChoice) {
    ASSERT_EQ(Form2->ComboBox1->count(), 3);
    EXPECT_EQ(Form2->ComboBox1->itemText(2), "/dev/ttyUSB1");
    Form2->ComboBox1->setCurrentIndex(1);
    Form2->CheckBox1->setChecked(false);
    Form2->Button1Click();
    EXPECT_EQ(setting("COMindex"), "1");
    EXPECT_EQ(setting("COM"), "/dev/ttyUSB0");
    EXPECT_EQ(setting("COM enable"), "0");
    EXPECT_EQ(MainForm->TerminalText(), "/dev/ttyUSB0 is closed\r\n");

    Form2->ComboBox1->setCurrentIndex(-1);
    Form2->ComboBox1->setEditText("/dev/pts/7"); // typed: no entry selected
    Form2->CheckBox1->setChecked(true);
    Form2->Button1Click();
    EXPECT_EQ(setting("COMindex"), "-1");
    EXPECT_EQ(setting("COM"), "/dev/pts/7");
    EXPECT_TRUE(link->Connected());
    EXPECT_EQ(link->name, "/dev/pts/7");
}

TEST_F(Settings, StoredIndexSelectsAnEntryAndAnythingElseSelectsNone) {
    struct Case {
        const char* stored;
        int selected;
    };
    // Taken when the program starts, and shown each time the dialog is.
    for (Case c : {Case{"2", 2}, Case{"7", -1}, Case{"x1", -1}, Case{"1 ", -1}, Case{"", -1}}) {
        SCOPED_TRACE(c.stored);
        platform::WriteSetting("COMindex", c.stored);
        app::DestroyApplicationForms();
        app::CreateApplicationForms();
        EXPECT_EQ(Form2->ComboBox1->currentIndex(), c.selected);
        Form2->ComboBox1->setCurrentIndex(-1);
        Form2->FormActivate();
        EXPECT_EQ(Form2->ComboBox1->currentIndex(), c.selected);
    }
    platform::WriteSetting("COMindex", "zz");
    delete Form2; // also at construction
    Form2 = new TForm2(MainForm);
    EXPECT_EQ(Form2->ComboBox1->currentIndex(), -1);
}

TEST_F(Settings, AStoredPortIsShownAsStoredAndOkKeepsIt) {
    // A path the list does not have (a pseudo-terminal), stored by an earlier run.
    platform::WriteSetting("COM", "/dev/pts/7");
    platform::WriteSetting("COMindex", "-1");
    app::DestroyApplicationForms();
    app::CreateApplicationForms();
    EXPECT_EQ(Form2->ComboBox1->currentText(), "/dev/pts/7");
    Form2->FormActivate();
    EXPECT_EQ(Form2->ComboBox1->currentText(), "/dev/pts/7");
    EXPECT_EQ(Form2->ComboBox1->currentIndex(), -1);
    // OK only to change something else keeps the port.
    Form2->ComboBox2Change(0);
    Form2->CheckBox1->setChecked(false);
    Form2->Button1Click();
    EXPECT_EQ(setting("COM"), "/dev/pts/7");
    EXPECT_EQ(setting("COMindex"), "-1");

    // A stored port the list has is its entry, even when the list has moved since.
    platform::WriteSetting("COM", "/dev/ttyUSB1");
    platform::WriteSetting("COMindex", "0");
    app::DestroyApplicationForms();
    app::CreateApplicationForms();
    Form2->FormActivate();
    EXPECT_EQ(Form2->ComboBox1->currentIndex(), 2);
    Form2->Button1Click();
    EXPECT_EQ(setting("COM"), "/dev/ttyUSB1");
    EXPECT_EQ(setting("COMindex"), "2");
}

TEST_F(Settings, ActivationShowsTheLanguagesAndAChoiceRetranslatesTheMainWindow) {
    MainForm->LanguageName = "deutsch"; // matched ignoring case
    Form2->FormActivate();
    ASSERT_EQ(Form2->ComboBox2->count(), 2);
    EXPECT_EQ(Form2->ComboBox2->currentIndex(), 1);
    translations.clear();
    Form2->ComboBox2Change(0);
    EXPECT_EQ(setting("Language"), "English");
    ASSERT_EQ(translations.size(), 1u);
    EXPECT_EQ(translations[0], "MainForm:Main.lng");
    // Typed text that is no entry changes nothing.
    Form2->ComboBox2->setEditText("Klingon");
    Form2->ComboBox2Change(-1);
    EXPECT_EQ(setting("Language"), "English");
    EXPECT_EQ(translations.size(), 1u);
}

// OK and Exit on a settings file that cannot be written (its folder is a file): the first says
// it once, naming the file and the reason; the port chosen is the one this run uses.
TEST_F(Settings, SettingsThatCannotBeKeptAreSaidOnceAndHoldForTheRun) {
    const QString blocker = folder.filePath("config");
    QFile(blocker).open(QIODevice::WriteOnly);
    const std::string file = blocker.toStdString() + "/Velmora/user.registry";
    const std::string before = platform::registryFile(platform::RootKey::HKEY_CURRENT_USER);
    setenv("KX_REGISTRY_USER", file.c_str(), 1);
    Form2->ComboBox1->setCurrentIndex(1);
    Form2->CheckBox1->setChecked(true);
    Form2->Button1Click();
    EXPECT_EQ(link->name, "/dev/ttyUSB0");
    Form2->FormActivate();
    EXPECT_EQ(Form2->ComboBox1->currentText(), "/dev/ttyUSB0");
    MainForm->close();
    setenv("KX_REGISTRY_USER", before.c_str(), 1);
    platform::forgetUnkeptSettingsForTesting();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text.toStdString(),
              "Cannot create file \"" + file +
                  "\": Not a directory. The settings made now hold until the program ends.");
}

} // namespace settings_test
