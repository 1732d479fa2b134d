// The HX3 editor window: defaults, input rules, field handlers, files and the zone dialog.
#include "classlib/controls/number_said.h"
#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/hx3/hx3_tcfg.h"
#include "editors/hx3/hx3_zones.h"
#include "editors/tests/fake_host.h"
#include "editors/tests/grid_probe.h"
#include "platform/program_folder.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace hx3_cfg_test {

using editors::hx3::HX3_Zones;
using editors::hx3::THX3_cfg;
using editors::hx3::THX3_Zones;

using testing_editors::typeInto;
using testing_support::DialogRecorder;

namespace {

// Sends a bare key press, with no text and no release, straight to the given widget. sendEvent
// returns after the event is handled, so a caller can check the result on the next line, as the
// zone dialog test does with Escape and Return.
void pressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// The trailing slash is part of the contract: callers append relative paths with nothing in
// between, as the refused-files test does with "DefaultConfig/...".
QString shippedFolder() {
    return QString(KX_BINARY_DIR) + "/app/";
}

// Every test gets a newly built editor, its own temporary folder and its own record of the message
// boxes. The recorder is a member, so it exists before SetUp runs and also catches what InitEditor
// says. The host is declared before the editor because the editor is constructed on it and must
// not outlive it.
class Hx3Editor : public ::testing::Test {
protected:
    void SetUp() override {
        // This must come before InitEditor, which looks for the default configuration below the
        // program folder; with an empty folder it reports the file as not found.
        platform::setProgramFolder(shippedFolder().toStdString());
        editor.reset(new THX3_cfg(host));
        editor->resize(1000, 700);
        editor->InitEditor();
    }
    void TearDown() override {
        // The editor goes first, while the folder it was started with is still set. The folder is
        // state of the whole process, so it is then cleared for the next test.
        editor.reset();
        platform::setProgramFolder("");
    }

    // Returns the path whether or not the save worked. Callers prove the save by reading the file
    // back or by looking at the recorded dialogs.
    QString save(const QString& name) {
        const QString path = dir.filePath(name);
        editor->WriteConfigFile(path);
        return path;
    }

    // Rows count from 1. The call moves the current record of ClientDataSet1 and leaves it there,
    // so a test that depends on the current zone has to set it again afterwards.
    std::string zoneField(int row, const char* field) {
        editor->ClientDataSet1->SetRecNo(row);
        return editor->ClientDataSet1->FieldByName(field)->AsString();
    }

    // Stores a value through SetText, as a user's entry, so the field's rules run with it: "fire"
    // in Zn_Def also fills Code with 110. Where a test wants a plain value without such effects it
    // uses SetAsString instead. The record is posted at the end, so the result can be read at
    // once.
    void setZoneText(int row, const char* field, const char* text) {
        auto* ds = editor->ClientDataSet1;
        ds->SetRecNo(row);
        ds->Edit();
        ds->FieldByName(field)->SetText(text);
        ds->Post();
    }

    testing_editors::FakeHost host;
    QTemporaryDir dir;
    DialogRecorder dialogs;
    std::unique_ptr<THX3_cfg> editor;
};

TEST_F(Hx3Editor, StartsWithItsTablesAndTheShippedDefaults) {
    // No message at the start means that the shipped default file was found and accepted.
    EXPECT_TRUE(dialogs.texts().empty());
    // The row counts belong to the tables, not to the file: the start without a default file also
    // finds 32 zones.
    EXPECT_EQ(editor->ClientDataSet1->RecordCount(), 32);
    EXPECT_EQ(editor->ClientDataSet2->RecordCount(), 19);
    EXPECT_EQ(editor->ClientDataSet3->RecordCount(), 6);
    EXPECT_EQ(editor->ClientDataSet4->RecordCount(), 40);
    EXPECT_EQ(editor->ClientDataSet5->RecordCount(), 16);
    EXPECT_EQ(editor->ClientDataSet6->RecordCount(), 8);
    EXPECT_EQ(editor->Edit39->text(), "500");
    EXPECT_EQ(editor->Edit46->text(), "0");
    EXPECT_EQ(zoneField(1, "Zn_Def"), "delay");
    // The shipped default holds only entries of the pick lists: no cell shows "ERROR".
    for (int row = 1; row <= 32; ++row)
        for (const char* f : {"Partition", "Zn_Def", "Zone_Type"})
            EXPECT_NE(zoneField(row, f), "ERROR") << row << " " << f;
    // The outputs lie in ClientDataSet3, so the loop moves that record itself; zoneField reaches
    // the zones only.
    for (int row = 1; row <= 6; ++row) {
        editor->ClientDataSet3->SetRecNo(row);
        EXPECT_NE(editor->ClientDataSet3->FieldByName("Out_Def")->AsString(), "ERROR") << row;
    }
    // This value proves that the file was loaded. Without it zone 4 shows the table's own "24h",
    // as the next test checks.
    EXPECT_EQ(zoneField(4, "Zn_Def"), "24 hours");
    EXPECT_EQ(zoneField(1, "Zn_Name"), "Zn1");
    EXPECT_FALSE(editor->TimerDBcheck->isActive());
    // The window has not been shown, so isVisible would be false for everything in it. isVisibleTo
    // asks whether the group would show if the editor did.
    EXPECT_TRUE(editor->GroupBox1->isVisibleTo(editor.get()));
    EXPECT_EQ(editor->TreeView1->topLevelItemCount(), 8);
    // The PIN and the passwords show a star for each character.
    EXPECT_EQ(editor->Edit12->text(), "5830");
    // text() keeps the real digits for saving, while displayText() is what gets painted: "5830"
    // becomes four stars.
    EXPECT_EQ(editor->Edit12->displayText(), "****");
    EXPECT_EQ(editor->Edit10->displayText(), "******");
}

// Stands outside the fixture because SetUp would point the program folder at the shipped files.
// The recorder is made before the editor so that the message from InitEditor is caught.
TEST(Hx3EditorStart, MissingDefaultFileIsReported) {
    QTemporaryDir empty;
    platform::setProgramFolder((empty.path() + "/").toStdString());
    DialogRecorder dialogs;
    testing_editors::FakeHost host;
    THX3_cfg editor(host);
    editor.InitEditor();
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Default configuration file not found"});
    // The start goes on after the message: the tables are still built, with their own initial
    // values.
    EXPECT_EQ(editor.ClientDataSet1->RecordCount(), 32);
    editor.ClientDataSet1->SetRecNo(4);
    EXPECT_EQ(editor.ClientDataSet1->FieldByName("Zn_Def")->AsString(), "24h");
    platform::setProgramFolder("");
}

// Changes values of several kinds, saves them, and reads the file into a second editor. That one
// starts from the shipped defaults, so the changed values can reach it through the file alone.
TEST_F(Hx3Editor, SaveAndOpenRestoreEveryStoredField) {
    editor->Edit2->setText("0A1F");
    editor->MaskEdit1->setText("07:30");
    editor->Edit39->setText("1200");
    editor->ComboBox9->setCurrentIndex(3);
    editor->ComboBox1->setCurrentIndex(1);
    editor->CheckBox17->setChecked(true);
    editor->Edit28->setText("123456");
    setZoneText(3, "Partition", "3");
    auto* users = editor->ClientDataSet4;
    users->SetRecNo(2);
    users->Edit();
    // Seventeen digits must be kept as text. This number is odd and above 2 to the power of 53, so
    // a detour through a double would change its last digit.
    users->FieldByName("User_Tel")->SetAsString("12345678901234567");
    users->Post();
    auto* parts = editor->ClientDataSet6;
    parts->SetRecNo(1);
    parts->Edit();
    parts->FieldByName("P_Account")->SetAsString("12AB");
    parts->Post();
    const QString first = save("a.tcfg");
    EXPECT_TRUE(dialogs.texts().empty());

    // The program folder is still set, so this editor loads the defaults first and the saved file
    // then has to replace them.
    THX3_cfg other(host);
    other.InitEditor();
    other.ReadConfigFile(first);
    EXPECT_EQ(other.Edit2->text(), "0A1F");
    EXPECT_EQ(other.MaskEdit1->text(), "07:30");
    EXPECT_EQ(other.Edit39->text(), "1200");
    EXPECT_EQ(other.ComboBox9->currentText(), "ZVD 03");
    EXPECT_EQ(other.ComboBox1->currentIndex(), 1);
    EXPECT_TRUE(other.CheckBox17->isChecked());
    EXPECT_EQ(other.Edit28->text(), "123456");
    other.ClientDataSet1->SetRecNo(3);
    EXPECT_EQ(other.ClientDataSet1->FieldByName("Partition")->AsString(), "3");
    other.ClientDataSet4->SetRecNo(2);
    EXPECT_EQ(other.ClientDataSet4->FieldByName("User_Tel")->AsString(), "12345678901234567");
    other.ClientDataSet6->SetRecNo(1);
    EXPECT_EQ(other.ClientDataSet6->FieldByName("P_Account")->AsString(), "12AB");
    // "Primary" not disabled: its groups are shown again after opening.
    EXPECT_TRUE(other.GroupBox22->isVisibleTo(other.GroupBox7));

    // Saved again, the file is the same byte for byte.
    const QString second = dir.filePath("b.tcfg");
    // Comparing the two files covers the fields not checked one by one above: a value lost or
    // altered on reading would make the second file differ.
    other.WriteConfigFile(second);
    EXPECT_EQ(testing_support::readFileBytes(first), testing_support::readFileBytes(second));
}

// Each refused file must give one message with its name and reason, and must leave the fields as
// they were.
TEST_F(Hx3Editor, RefusedFilesAreToldByNameAndReasonAndChangeNothing) {
    // "BEEF" is the marker inside the good file and so inside the copies made from it. The editor
    // is set to "1234" later, so a refused file that was taken even in part could show itself in
    // Edit2.
    editor->Edit2->setText("BEEF");
    const std::vector<unsigned char> good = testing_support::readFileBytes(save("good.tcfg"));
    auto textBytes = [](const std::string& text) {
        return std::vector<unsigned char>(text.begin(), text.end());
    };
    // Returns the full path for the case table. The file is closed when f goes out of scope, so
    // its bytes are on disk before the editor opens it.
    auto write = [&](const QString& name, const std::vector<unsigned char>& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return f.fileName();
    };
    std::vector<unsigned char> damaged = good;
    // Flipping all eight bits changes the byte whatever its value was, while the length stays
    // right. The file therefore passes the length check and fails at the check sum.
    damaged[100] ^= 0xFF;
    // The files are written while this table is being filled, before the loop starts. Names with
    // spaces and umlauts are among them because the message has to repeat the name unharmed.
    const struct {
        QString file;
        const char* why;
    } cases[] = {
        {write("Leer.tcfg", {}), "the file is 0 bytes"},
        {write("Büro Süd.tcfg", {good.begin(), good.end() - 10}), "the file is cut short"},
        // A note saved under the wrong name, short or long: no configuration at all.
        {write("Notiz Süd.tcfg", textBytes("Zentrale Süd, Raum 3\r\nTel. 0815\r\n")),
         "this is no configuration file: it holds text"},
        {write("Liste.tcfg", textBytes(std::string(20000, 'x'))),
         "this is no configuration file: it holds text"},
        {write("HX2 Zentrale.tcfg", testing_support::readFileBytes(
                                        shippedFolder() + "DefaultConfig/HX1v3_Default.tcfg")),
         "this is an HX2 configuration"},
        {write("damaged.tcfg", damaged), "the file is damaged: its check sum does not match"},
        {dir.filePath("missing.tcfg"), "No such file or directory"},
    };
    editor->Edit2->setText("1234");
    for (const auto& c : cases) {
        dialogs.clear();
        EXPECT_FALSE(editor->ReadConfigFile(c.file));
        // This has to be an ASSERT, since the next check reads the first entry.
        ASSERT_EQ(dialogs.texts().size(), 1u) << c.why;
        // The message carries the bare file name, not its path, for example "Leer.tcfg": the file
        // is 0 bytes, below the line "Wrong configuration data".
        EXPECT_EQ(dialogs.texts()[0].toStdString(),
                  ("Wrong configuration data\n\"" + QFileInfo(c.file).fileName() + "\": " + c.why)
                      .toStdString());
    }
    // Checked once after all the cases, so a change made by any of them would still be seen here.
    EXPECT_EQ(editor->Edit2->text(), "1234");
}

TEST_F(Hx3Editor, FailedSavesAreReported) {
    // The parent folders do not exist, so the file cannot even be created; the message gives the
    // full path and the system's reason.
    EXPECT_FALSE(editor->WriteConfigFile(dir.filePath("no/such/folder/a.tcfg")));
    EXPECT_EQ(dialogs.texts(),
              std::vector<QString>{"Cannot create file \"" + dir.filePath("no/such/folder/a.tcfg") +
                                   "\": No such file or directory."});
    dialogs.clear();
    // The text is emptied by program here, not typed. The message is the plain conversion error,
    // whereas the typed cases in the label test get one that opens with the field's label.
    editor->Edit34->clear();
    const QString path = dir.filePath("c.tcfg");
    editor->WriteConfigFile(path);
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"'' is not a valid integer value"});
    // The refused number must leave no file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Hx3Editor, AFullDiskKeepsTheOldFileAndSaysWhy) {
    testing_support::FullDisk disk;
    const QString path = disk.file(QString::fromUtf8("Anlage Zürich.tcfg"));
    // The first save runs while there is still room, to make the old file that the failing save
    // must preserve.
    ASSERT_TRUE(editor->WriteConfigFile(path));
    const auto before = testing_support::readFileBytes(path);
    // Makes sure that the copy kept for comparison is a whole configuration and not an empty read,
    // which would make the later comparison worthless.
    ASSERT_EQ(before.size(), 12292u);
    disk.fill();
    // The changed field makes the new content differ from the old, so an overwritten file could
    // not pass as the kept one.
    editor->Edit2->setText("1234");
    EXPECT_FALSE(editor->WriteConfigFile(path));
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Cannot write file \"" + path +
                                                    "\": No space left on device."});
    EXPECT_EQ(testing_support::readFileBytes(path), before);
    // A new file on the full disk is not made.
    EXPECT_FALSE(editor->WriteConfigFile(disk.file("neu.tcfg")));
    // The old name must be the only entry: the failed saves may leave neither "neu.tcfg" nor a
    // temporary file.
    EXPECT_EQ(disk.entries(), QStringList{QString::fromUtf8("Anlage Zürich.tcfg")});
}

TEST_F(Hx3Editor, InputRulesReplaceTheText) {
    // Two rules act one after the other. While typing, the lower-case "a" is dropped and "124"
    // stays. On leaving, three characters are too few for this field and the text becomes "0000".
    typeInto(editor->Edit2, "12a4");
    EXPECT_EQ(editor->Edit2->text(), "124");
    // The window is not shown and no focus moves, so the signal for leaving the field is sent by
    // hand.
    emit editor->Edit2->editingFinished();
    EXPECT_EQ(editor->Edit2->text(), "0000");

    // Here "left" is the text that remains after the field was left, not a side.
    struct Case {
        QLineEdit* edit;
        const char* typed;
        const char* left;
    };
    // A number beyond its range stays as typed: it is refused, never changed into another.
    const Case cases[] = {{editor->Edit18, "300", "300"},
                          {editor->Edit13, "", "0"},
                          {editor->Edit10, "12345", "480317"},
                          {editor->Edit39, "50", "50"},
                          {editor->Edit39, "", "100"},
                          {editor->Edit39, "700", "700"},
                          {editor->Edit4, "10", "10"},
                          {editor->Edit36, "5000", "5000"},
                          {editor->Edit5, "", "0"},
                          {editor->Edit26, "12x", "12x"},
                          {editor->Edit13, "1,500", "1500"}};
    // Empty fields fall back to a value of their own: Edit39 to 100, Edit13 and Edit5 to 0. Five
    // characters in Edit10 bring back "480317", and "1,500" loses its grouping comma. "50" in
    // Edit39 stays although it is below the range, because refusing it is left to Write and Save.
    for (const Case& c : cases) {
        typeInto(c.edit, c.typed);
        emit c.edit->editingFinished();
        EXPECT_EQ(c.edit->text(), c.left) << c.edit->objectName().toStdString() << " " << c.typed;
    }
}

// Write and Save refuse a number the panel cannot keep, named by the label the user reads
// beside it (the same name a screen reader gives the field); nothing is written.
TEST_F(Hx3Editor, NumbersTheyCannotKeepAreRefusedByTheirLabels) {
    // The cases cover a number outside its range, a decimal mark in a whole number and a text
    // without digits. The "(3)" in "Remote IP 1 (3)" tells apart the boxes that share one label.
    const struct {
        QLineEdit* edit;
        const char* typed;
        const char* said;
    } cases[] = {
        {editor->Edit39, "70000",
         "Battery Charging Current (mA): \u201c70000\u201d is out of range: this number goes "
         "from 100 to 2000."},
        {editor->Edit39, "50",
         "Battery Charging Current (mA): \u201c50\u201d is out of range: this number goes from "
         "100 to 2000."},
        {editor->Edit39, "1.5",
         "Battery Charging Current (mA): \u201c1.5\u201d is no number here: this number takes "
         "whole numbers only, and \u201c.\u201d is the decimal mark."},
        {editor->Edit35, "", "Test Period (Days): \u201c\u201d is no number: it holds no digit."},
        {editor->Edit18, "256",
         "Remote IP 1: \u201c256\u201d is out of range: this number goes from 0 to 255."},
        {editor->Edit20, "300",
         "Remote IP 1 (3): \u201c300\u201d is out of range: this number goes from 0 to 255."},
        {editor->Edit4, "10",
         "GPRS PING Time: \u201c10\u201d is out of range: this number goes from 30 to 2000."},
        {editor->Edit34, "70000",
         "Pulse Time, s: \u201c70000\u201d is out of range: this number goes from 0 to 65535."},
    };
    const QString path = dir.filePath("kept.tcfg");
    // A good file is put at the target first, so that the test can show that a refused save leaves
    // an existing file untouched.
    ASSERT_TRUE(editor->WriteConfigFile(path));
    const auto kept = testing_support::readFileBytes(path);
    for (const auto& c : cases) {
        // The old text is put back after each case. Otherwise this field would still be refused in
        // the next one and the message would name the wrong label.
        const QString before = c.edit->text();
        typeInto(c.edit, QString::fromUtf8(c.typed));
        // Left, or still holding the keyboard: refused alike.
        for (bool left : {true, false}) {
            if (left)
                emit c.edit->editingFinished();
            // Leaving the field must not repair the text: the user has to see the number that the
            // message quotes.
            EXPECT_EQ(c.edit->text(), QString::fromUtf8(c.typed));
            dialogs.clear();
            EXPECT_FALSE(editor->WriteConfigFile(path));
            EXPECT_EQ(dialogs.texts(), std::vector<QString>{QString::fromUtf8(c.said)}) << c.typed;
            EXPECT_EQ(testing_support::readFileBytes(path), kept);
        }
        typeInto(c.edit, before);
        emit c.edit->editingFinished();
    }
    dialogs.clear();
    // With all fields restored the save works again, so a refusal leaves no lasting block behind.
    EXPECT_TRUE(editor->WriteConfigFile(path));
    EXPECT_TRUE(dialogs.texts().empty());
}

TEST_F(Hx3Editor, ChannelAndDataProtocolRules) {
    // Visibility is asked relative to this page, so it does not matter whether the page itself is
    // being shown.
    QWidget* page = editor->GroupBox7;
    editor->ComboBox1->setCurrentIndex(1);
    editor->ComboBox2->setCurrentIndex(0);
    for (QGroupBox* g :
         {editor->GroupBox10, editor->GroupBox21, editor->GroupBox22, editor->GroupBox24})
        EXPECT_TRUE(g->isVisibleTo(page)) << g->objectName().toStdString();
    EXPECT_FALSE(editor->GroupBox23->isVisibleTo(page));
    editor->ComboBox2->setCurrentIndex(2);
    EXPECT_TRUE(editor->GroupBox23->isVisibleTo(page));
    // ComboBox2 still stands at 2, yet GroupBox23 disappears with the others: a change of
    // ComboBox1 to 0 hides all five groups. The next change of ComboBox2 brings GroupBox23 back,
    // so the order of the changes matters here.
    editor->ComboBox1->setCurrentIndex(0);
    for (QGroupBox* g : {editor->GroupBox10, editor->GroupBox21, editor->GroupBox22,
                         editor->GroupBox23, editor->GroupBox24})
        EXPECT_FALSE(g->isVisibleTo(page)) << g->objectName().toStdString();
    // "Backup 2 " follows the Backup 1 mode alone, also with Primary "Disable".
    editor->ComboBox2->setCurrentIndex(1);
    EXPECT_TRUE(editor->GroupBox23->isVisibleTo(page));
    EXPECT_FALSE(editor->GroupBox22->isVisibleTo(page));
    editor->ComboBox2->setCurrentIndex(0);
    EXPECT_FALSE(editor->GroupBox23->isVisibleTo(page));

    editor->ComboBox9->setCurrentIndex(3);
    // The handler is called directly after the index is set. Index 3 must force "UDP" and lock
    // ComboBox10; index 1 must unlock it again.
    editor->ComboBox9Click();
    EXPECT_EQ(editor->ComboBox10->currentText(), "UDP");
    EXPECT_FALSE(editor->ComboBox10->isEnabled());
    editor->ComboBox9->setCurrentIndex(1);
    editor->ComboBox9Click();
    EXPECT_TRUE(editor->ComboBox10->isEnabled());
}

TEST_F(Hx3Editor, ZoneFieldHandlers) {
    auto* ds = editor->ClientDataSet1;
    // Both texts are emptied first, so that the ones found later must have been filled in by the
    // choice of "fire". The fill uses the row number: row 9 gives "Input 9 Alarm".
    ds->SetRecNo(9);
    ds->Edit();
    ds->FieldByName("Alarm_Text")->SetAsString("");
    ds->FieldByName("Restore_Text")->SetAsString("");
    ds->Post();
    setZoneText(9, "Zn_Def", "fire");
    EXPECT_EQ(zoneField(9, "Code"), "110");
    EXPECT_EQ(zoneField(9, "Alarm_Text"), "Input 9 Alarm");
    EXPECT_EQ(zoneField(9, "Restore_Text"), "Input 9 Restore");
    EXPECT_EQ(zoneField(9, "Alarm"), "True");
    setZoneText(9, "Zone_Type", "Fire 2-Wire");
    // The zone type sets the definition to "fire" but does not bring the code along: 110 belongs
    // to choosing the definition itself, as row 9 did above.
    setZoneText(8, "Zone_Type", "Fire 2-Wire");
    EXPECT_EQ(zoneField(8, "Zn_Def"), "fire");
    EXPECT_NE(zoneField(8, "Code"), "110");
    // Two digits are too short for a code and are replaced by "000".
    setZoneText(9, "Code", "12");
    EXPECT_EQ(zoneField(9, "Code"), "000");

    // An event code typed as 1A is stored as "000" only from its own column.
    auto* events = editor->ClientDataSet2;
    // The column has to be selected before the edit, because the rule depends on where the grid
    // stands and not on the field alone.
    editor->DBGrid2->SetSelectedIndex(3);
    events->SetRecNo(2);
    events->Edit();
    events->FieldByName("Event_Code")->SetText("1A");
    events->Post();
    EXPECT_EQ(events->FieldByName("Event_Code")->AsString(), "000");
}

// Calls the key handlers directly, without a shown window. A handler refuses a key by setting it
// to zero, and each verdict depends on the selected column: DBGrid7 takes a backspace in column 1,
// DBGrid2 refuses it in column 3.
TEST_F(Hx3Editor, GridKeysAreFilteredByColumn) {
    struct Case {
        classlib::TDBGrid* grid;
        int column;
        char16_t key;
        bool passes;
    };
    const Case cases[] = {
        {editor->DBGrid7, 1, u'A', true},  {editor->DBGrid7, 1, u'G', false},
        {editor->DBGrid7, 1, u'\b', true}, {editor->DBGrid2, 3, u'\b', false},
        {editor->DBGrid2, 3, u'F', true},  {editor->DBGrid4, 3, u'x', false},
        {editor->DBGrid4, 3, u'7', true},  {editor->DBGrid7, 2, u'x', false}, // boolean cell
    };
    for (const Case& c : cases) {
        c.grid->SetSelectedIndex(c.column);
        // The handler takes the key by reference and may overwrite it, so it gets a copy and the
        // table entry stays intact for the message.
        char16_t key = c.key;
        c.grid->OnKeyPress(c.grid, key);
        EXPECT_EQ(key != 0, c.passes) << c.grid->objectName().toStdString() << " " << int(c.key);
    }
}

TEST_F(Hx3Editor, ZoneInputsAreUniqueThroughTheModuleField) {
    // A keypad in row 1, shown from a saved file so that the pick list is rebuilt.
    auto* mods = editor->ClientDataSet5;
    mods->SetRecNo(2);
    mods->Edit();
    mods->FieldByName("Module_SN")->SetAsString("11000001");
    mods->Post();
    // Saving and reading back is what refreshes the list of inputs; the serial number typed into
    // the table is not enough for this test.
    editor->ReadConfigFile(save("m.tcfg"));
    const QStringList picks = editor->ModulePickList();
    // This has to stop the test on failure, because the entry at index 7 is used below.
    ASSERT_EQ(picks.size(), 8);
    // The temporary made by toLatin1 lives until the end of this statement, so the pointer is
    // valid for the whole call.
    setZoneText(3, "Zn_Module", picks[7].toLatin1().constData());
    EXPECT_EQ(zoneField(3, "Zn_Module"), picks[7].toStdString());
    // Zone 5 asks for the input that zone 3 already holds. The message names the input and its
    // owner, and zone 5 falls back to "N/A" instead of sharing it.
    setZoneText(5, "Zn_Module", picks[7].toLatin1().constData());
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{picks[7] + " Input Already Used On Zn3"});
    EXPECT_EQ(zoneField(5, "Zn_Module"), "N/A");
}

TEST_F(Hx3Editor, ZoneDialogIsReusedAndEditsTheCurrentZone) {
    // The dialog has no zone of its own: it follows the current record of ClientDataSet1, so the
    // row is chosen before it is opened.
    editor->ClientDataSet1->SetRecNo(7);
    editor->OpenZoneDialog();
    THX3_Zones* dialog = editor->ZoneDialog();
    // The global pointer and the editor's accessor must lead to the same dialog.
    EXPECT_EQ(HX3_Zones, dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Zone 7 Settings");
    EXPECT_EQ(dialog->ZnDefList->count(), 9);
    EXPECT_EQ(dialog->DBEdit3->text(), "000");

    // The user opens the list and picks "silent".
    dialog->ZnDefList->showPopup();
    dialog->ZnDefList->setCurrentIndex(4);
    // Qt emits activated for a choice by the user, not for setCurrentIndex, so the signal that
    // stands for the pick is sent by hand.
    emit dialog->ZnDefList->activated(4);
    dialog->ZnDefList->hidePopup();
    // Finishes the edit that the pick has opened, so that the code is read from the stored record.
    editor->ClientDataSet1->CheckBrowseMode();
    EXPECT_EQ(zoneField(7, "Code"), "122");
    EXPECT_EQ(dialog->DBEdit3->text(), "122");

    // Escape hides the dialog without destroying it. The later comparison of pointers relies on
    // that.
    pressKey(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // The record moves while the dialog is hidden, so the title has to be renewed at the next
    // opening.
    editor->ClientDataSet1->SetRecNo(2);
    editor->OpenZoneDialog();
    EXPECT_EQ(editor->ZoneDialog(), dialog);
    EXPECT_EQ(dialog->windowTitle(), "Zone 2 Settings");
    // Translated at every opening, so that a language chosen meanwhile reaches it.
    EXPECT_EQ(host.translated.count("HX3_Zn.lng"), 2);
    pressKey(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
}

// Compares painted cells to prove that each row shows its own record. Grid rows count from 0 and
// records from 1, so record 1 is painted in row 0.
TEST_F(Hx3Editor, GridRowsShowTheirOwnValues) {
    using testing_editors::cellImage;
    using testing_editors::columnOf;
    editor->show();
    // Partitions: row 1 ticked for Squawk and Auto Arm, row 2 not enabled; row 1 selected.
    auto* parts = editor->ClientDataSet6;
    parts->SetRecNo(1);
    parts->Edit();
    parts->FieldByName("P_BellSqawk")->SetAsBoolean(true);
    parts->FieldByName("P_AutoARM")->SetAsBoolean(true);
    parts->Post();
    parts->SetRecNo(2);
    parts->Edit();
    parts->FieldByName("P_Enable")->SetAsBoolean(false);
    parts->Post();
    // Record 1 is made current again. A grid that painted the current record's values into every
    // row would then show the same tick in rows 0 and 1.
    parts->SetRecNo(1);
    classlib::TDBGrid* grid = editor->DBGrid6;
    // Row 0 is ticked and rows 1 and 2 are not, so the first pair must differ and the second must
    // match.
    for (const char* f : {"P_BellSqawk", "P_AutoARM"}) {
        const int col = columnOf(grid, f);
        EXPECT_NE(cellImage(grid, 0, col), cellImage(grid, 1, col)) << f;
        EXPECT_EQ(cellImage(grid, 1, col), cellImage(grid, 2, col)) << f;
    }
    const int enable = columnOf(grid, "P_Enable");
    EXPECT_NE(cellImage(grid, 1, enable), cellImage(grid, 2, enable));
    EXPECT_EQ(cellImage(grid, 0, enable), cellImage(grid, 2, enable));

    // Users: each code cell shows one star per character of its own code.
    auto* users = editor->ClientDataSet4;
    users->SetRecNo(2);
    users->Edit();
    users->FieldByName("User_Code")->SetAsString("12");
    users->Post();
    // The current record moves to row 4 of the grid, away from the three rows compared below. The
    // selected column is moved off the code for the same purpose.
    users->SetRecNo(5);
    editor->ShowPage(6);
    grid = editor->DBGrid4;
    grid->SetSelectedIndex(columnOf(grid, "User_Type"));
    const int code = columnOf(grid, "User_Code");
    EXPECT_NE(cellImage(grid, 1, code), cellImage(grid, 0, code)); // "**" and "****"
    // Two different codes of equal length must paint the same picture; a difference would mean
    // that digits show through.
    EXPECT_EQ(cellImage(grid, 0, code), cellImage(grid, 2, code)); // "5830" and "4477"
    EXPECT_NE(cellImage(grid, 0, columnOf(grid, "User_P2")),
              cellImage(grid, 1, columnOf(grid, "User_P2"))); // the master's partitions
}

// Follows one code from the first key to the stored record. The grid hands typing in this column
// to DBEdit1, a password field laid over the cell, so the digits are never open to read.
TEST_F(Hx3Editor, UserCodesAreTypedMaskedIntoTheirOwnEditor) {
    editor->show();
    editor->TreeView1->setCurrentItem(editor->TreeView1->topLevelItem(1)); // "Users"
    // Qt reports a focus widget only for the active window, and the checks below depend on it.
    QApplication::setActiveWindow(editor.get());
    classlib::TDBGrid* grid = editor->DBGrid4;
    const int code = testing_editors::columnOf(grid, "User_Code");
    grid->setFocus();
    // Row 1 of the grid is record 2, which is read back after each entry.
    grid->setCurrentIndex(grid->Model()->index(1, code));
    QApplication::processEvents();
    // The key goes to the grid, which must move the keyboard to DBEdit1 and pass the character on.
    // It reappears as the first digit of "12".
    testing_editors::typeKey(grid, Qt::Key_1, "1");
    ASSERT_EQ(QApplication::focusWidget(), editor->DBEdit1);
    testing_editors::typeKey(editor->DBEdit1, Qt::Key_X, "x"); // only digits
    testing_editors::typeKey(editor->DBEdit1, Qt::Key_2, "2");
    EXPECT_TRUE(editor->DBEdit1->isVisible());
    EXPECT_EQ(editor->DBEdit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editor->DBEdit1->text(), "12");
    EXPECT_FALSE(testing_editors::cellEditorOpen(grid)); // the grid's own editor stays shut
    // Equal centres show that the field lies over its cell. CellRect takes the column first, then
    // the row.
    EXPECT_EQ(editor->DBEdit1->geometry().center(), grid->CellRect(code, 1).center());
    const QString out = QString(KX_BINARY_DIR) + "/editors/screenshots";
    QDir().mkpath(out);
    EXPECT_TRUE(grid->grab().toImage().save(out + "/hx3_user_code_typed.png"));

    // Tab stores the code and moves on to P1, a check box that no key opens as text.
    testing_editors::typeKey(editor->DBEdit1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->currentIndex().column(), testing_editors::columnOf(grid, "User_P1"));
    EXPECT_FALSE(editor->DBEdit1->isVisible());
    // User_P1 is a check box, so neither a letter nor F2, the usual key for editing, may open a
    // text editor on it.
    testing_editors::typeKey(grid, Qt::Key_T, "T");
    testing_editors::typeKey(grid, Qt::Key_F2);
    EXPECT_FALSE(testing_editors::cellEditorOpen(grid));
    editor->ClientDataSet4->CheckBrowseMode();
    editor->ClientDataSet4->SetRecNo(2);
    EXPECT_EQ(editor->ClientDataSet4->FieldByName("User_Code")->AsString(), "12");
    // A double click on the code cell opens no clear-text editor either.
    EXPECT_FALSE(grid->Model()->flags(grid->Model()->index(1, code)) & Qt::ItemIsEditable);

    // Ctrl+Tab from the open code leaves the table, the code stored.
    grid->setCurrentIndex(grid->Model()->index(1, code));
    // The first key replaces the stored code instead of adding to it: "12" becomes "4", not "124".
    testing_editors::typeKey(grid, Qt::Key_4, "4");
    ASSERT_EQ(QApplication::focusWidget(), editor->DBEdit1);
    QTest::keyClick(editor->DBEdit1, Qt::Key_Tab, Qt::ControlModifier);
    QWidget* now = QApplication::focusWidget();
    // The keyboard must end on a real widget outside the table. A null focus, the grid, its
    // children and the code field would all mean that the user is still caught there or nowhere.
    EXPECT_TRUE(now && now != grid && now != editor->DBEdit1 && !grid->isAncestorOf(now))
        << (now ? now->objectName().toStdString() : "nothing");
    editor->ClientDataSet4->CheckBrowseMode();
    editor->ClientDataSet4->SetRecNo(2);
    EXPECT_EQ(editor->ClientDataSet4->FieldByName("User_Code")->AsString(), "4");
}

// The up-down has to step from the text in Edit39 and not from a number it remembers. A step is
// 100, so 1200 goes to 1300.
TEST_F(Hx3Editor, BatteryUpDownFollowsTheEditHoweverItWasSet) {
    editor->Edit39->setText("1200"); // as a file or a read fills it
    editor->UpDown1->stepUp();
    EXPECT_EQ(editor->Edit39->text(), "1300");
    {
        editor->Edit39->setText("700");
        const QString path = save("b.tcfg");
        // 2000 is a decoy that reading the file must replace. A step down from it would give 1900,
        // while the right start of 700 gives 600.
        editor->Edit39->setText("2000");
        editor->ReadConfigFile(path);
        EXPECT_EQ(editor->Edit39->text(), "700");
        editor->UpDown1->stepDown();
        EXPECT_EQ(editor->Edit39->text(), "600");
    }
}

// Draws each page into a picture for a person to look at. The test itself checks that the pictures
// are made and that the zone dialog's texts fit.
TEST_F(Hx3Editor, PagesToPng) {
    const QString out = QString(KX_BINARY_DIR) + "/editors/screenshots";
    QDir().mkpath(out);
    // These choices make the groups that depend on the two channel settings visible, so the
    // pictures show them.
    editor->ComboBox1->setCurrentIndex(1);
    editor->ComboBox2->setCurrentIndex(1);
    editor->show();
    const std::pair<int, const char*> pages[] = {
        {1, "system_options"}, {6, "users"},           {4, "inputs"},        {3, "outputs"},
        {22, "cms_reporting"}, {23, "user_reporting"}, {5, "status_events"}, {2, "bus_modules"}};
    // The numbers are those that ShowPage expects and do not follow a simple sequence, so each is
    // paired with the name for its picture.
    for (auto [index, name] : pages) {
        editor->ShowPage(index);
        // Lets the pending layout and paint work finish before the picture is taken.
        QApplication::processEvents();
        const QImage image = editor->grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(out + "/hx3_" + name + ".png")) << name;
    }
    // The firmware group is not among the pages above. The others are hidden first, then it is
    // shown directly.
    editor->HideAllPages();
    editor->GroupBox20->show();
    editor->grab().toImage().save(out + "/hx3_firmware.png");
    // The zone dialog, its texts whole.
    editor->ClientDataSet1->SetRecNo(3);
    editor->OpenZoneDialog();
    QDialog* zones = editor->ZoneDialog();
    QApplication::processEvents();
    // A label narrower than its size hint would have its text cut off. The buttons are held to the
    // same rule.
    for (QLabel* l : zones->findChildren<QLabel*>())
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString();
    for (QAbstractButton* b : zones->findChildren<QAbstractButton*>())
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
    EXPECT_TRUE(zones->grab().toImage().save(out + "/hx3_zone_dialog.png"));
}

} // namespace

} // namespace hx3_cfg_test

namespace hx3_cfg_test {

namespace {

// Keys as the keyboard gives them, into whatever has the keyboard.
void typeKeys(const QString& text) {
    // The focus is looked up again for every character, because a key can move the keyboard to
    // another editor. The character travels as the event's text, so letters such as Ω need no key
    // code. Some widget must have the focus when this is called.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
}

// Reads two bytes with the low one first: D0 07 gives 0x07D0, which is 2000. Both bytes must lie
// inside the image.
uint16_t word(const std::vector<uint8_t>& image, size_t at) {
    return uint16_t(image[at] | image[at + 1] << 8);
}

// Reads up to the first zero byte, so the text must be terminated within the image. The result
// holds the raw bytes of the code page, not UTF-8.
std::string slot(const std::vector<uint8_t>& image, size_t at) {
    return std::string(reinterpret_cast<const char*>(&image[at]));
}

} // namespace

// Save and Write take what is typed into an editor left open (a grid's cell, the zone dialog, a
// field with the keyboard), or stop with the refusal naming the field by the name the user sees
// it under; a hidden field's refusal names its letter, never its value. Nothing is saved or sent
// for a refusal.
TEST_F(Hx3Editor, ActionsTakeWhatIsTypedIntoAnOpenEditorOrSayItsRefusal) {
    editor->show();
    QApplication::setActiveWindow(editor.get());
    // The expected messages quote the code page of the desktop, so its name is asked for instead
    // of being written into the test.
    const std::string code = platform::charsetName();
    struct Editor {
        const char* what;
        std::function<void()> open; // gives the editor the keyboard
        const char* valid;
        std::function<bool(const std::vector<uint8_t>&)> holds; // the valid text in the image
        const char* refused;
        QString said;
    };
    // Builds the step that opens a grid cell. Grid, page and field are captured by value because
    // the step runs after this call has returned. Row 2 is the third zone, and edit() gives the
    // keyboard to the cell's own editor, whose text is selected so that typing replaces it.
    auto cell = [this](classlib::TDBGrid* grid, int page, const char* field) {
        return [this, grid, page, field] {
            editor->ShowPage(4);
            editor->PageControl1->setCurrentIndex(page);
            QApplication::processEvents();
            grid->setFocus();
            const QModelIndex at = grid->Model()->index(2, testing_editors::columnOf(grid, field));
            grid->setCurrentIndex(at);
            grid->edit(at);
            qobject_cast<QLineEdit*>(QApplication::focusWidget())->selectAll();
        };
    };
    // The channel choice comes before setFocus, since a field in a hidden group could not take the
    // keyboard.
    auto field = [this](QLineEdit* e, int page) {
        return [this, e, page] {
            editor->ShowPage(page);
            editor->ComboBox1->setCurrentIndex(1); // the GPRS settings show
            e->setFocus();
            e->selectAll();
        };
    };
    // Each entry pairs a text that is accepted with one that is refused. The cell and the dialog
    // both edit the speed of zone 3, so both look at the word at 836. The battery current is not
    // stored as typed: 700 must appear as 41. The text cases need a code page that has ü as the
    // byte FC and has no Ω.
    const Editor editors[] = {
        {"a zone's speed cell", cell(editor->DBGrid1, 0, "Zn_Speed"), "2000",
         [](const auto& img) { return word(img, 832 + 4) == 2000; }, "70000",
         "Speed: \u201c70000\u201d is out of range: this number goes from 0 to 65535."},
        {"a zone's alarm text cell", cell(editor->DBGrid7, 1, "Alarm_Text"), "Einbruch Süd",
         [](const auto& img) {
             // The literal is split because "d" is a hexadecimal digit and would otherwise be read
             // as part of the escape before it.
             return slot(img, 1024 + 42) == "Einbruch S\xFC"
                                            "d";
         },
         "Einbruch Ω",
         QString::fromUtf8("Alarm text: Code page %1 of this desktop has no place for these "
                           "letters of \"Einbruch Ω\": Ω\nThe text was not taken.")
             .arg(QString::fromStdString(code))},
        {"the zone dialog's speed",
         [this] {
             editor->ClientDataSet1->SetRecNo(3);
             editor->OpenZoneDialog();
             editor->ZoneDialog()->activateWindow();
             // The dialog is a window of its own and has to be the active one before its field can
             // hold the keyboard.
             QApplication::setActiveWindow(editor->ZoneDialog());
             editor->ZoneDialog()->DBEdit1->setFocus();
             editor->ZoneDialog()->DBEdit1->selectAll();
         },
         "1500", [](const auto& img) { return word(img, 832 + 4) == 1500; }, "1e3",
         "Zone Speed: \u201c1e3\u201d is no number: \u201ce\u201d is no part of one."},
        {"the battery current field", field(editor->Edit39, 1), "700",
         [](const auto& img) { return word(img, 7172) == 41; }, "70000",
         "Battery Charging Current (mA): \u201c70000\u201d is out of range: this number goes from "
         "100 to 2000."},
        {"the GPRS password field (hidden)", field(editor->Edit8, 22), "Geheim42",
         [](const auto& img) { return slot(img, 236) == "Geheim42"; }, "GeheimΩ42",
         QString::fromUtf8("The panel keeps its texts in code page %1 of this desktop, which has "
                           "no place for these letters:\nPassword: Ω\nNothing was written.")
             .arg(QString::fromStdString(code))},
    };
    const QString path = dir.filePath("typed.tcfg");
    for (const Editor& e : editors) {
        for (bool write : {false, true}) {
            const char* action = write ? "Write" : "Save";
            // Runs the action and tells whether anything went out: a higher write count at the
            // host, or a file on disk. The file is removed beforehand, so one left by an earlier
            // pass cannot count as a save.
            auto act = [&] {
                const int writes = host.configWrites;
                QFile::remove(path);
                if (write)
                    editor->WriteDevice();
                else
                    editor->WriteConfigFile(path);
                return write ? host.configWrites > writes : QFile::exists(path);
            };
            // Refused: said by the field's name, nothing saved or sent, the text kept.
            e.open();
            typeKeys(QString::fromUtf8(e.refused));
            // Cleared after the typing, so that what is recorded comes from the action alone.
            dialogs.clear();
            EXPECT_FALSE(act()) << e.what << ", " << action;
            EXPECT_EQ(dialogs.texts(), std::vector<QString>{QString::fromUtf8(e.said.toUtf8())})
                << e.what << ", " << action;
            // The password case types a text with "Geheim" in it; the message may name the letter
            // that does not fit but must not repeat the rest.
            for (const QString& said : dialogs.texts())
                EXPECT_FALSE(said.contains("Geheim")) << said.toStdString();
            // The keyboard must still be in the same editor with the refused text intact, so that
            // the user can mend it without typing it all again.
            auto* focus = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(focus, nullptr) << e.what;
            EXPECT_EQ(focus->text(), QString::fromUtf8(e.refused)) << e.what << ", " << action;
            // Mended in the same editor: taken.
            focus->selectAll();
            typeKeys(QString::fromUtf8(e.valid));
            dialogs.clear();
            EXPECT_TRUE(act()) << e.what << ", " << action;
            EXPECT_TRUE(dialogs.texts().empty()) << e.what << ", " << action;
            // Looks at the image in memory, which both Save and Write fill, so one check serves
            // both actions.
            EXPECT_TRUE(e.holds(editor->ConfigImage)) << e.what << ", " << action;
            // Done for every case, also before any of them has opened the dialog, so ZoneDialog()
            // has to return one even then. The main window is made active again because the next
            // case sets its focus there.
            editor->ZoneDialog()->hide();
            QApplication::setActiveWindow(editor.get());
        }
    }
}

} // namespace hx3_cfg_test

namespace hx3_cfg_test {

// A field is named by the label the user reads beside it, for its refusals and for a screen
// reader alike; its further parts, a field after a check box, a combo box (not by its value), a
// table and the page tree too.
TEST_F(Hx3Editor, FieldsAreNamedByTheLabelsBesideThem) {
    // A widget without an accessible interface gives an empty name, which then fails the
    // comparison instead of crashing the test.
    auto name = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a ? a->text(QAccessible::Name) : QString();
    };
    // UpDown1 shares the label of Edit39, since both set the same number. Edit19 gets "(2)" as the
    // second box of its address.
    const struct {
        QWidget* field;
        const char* name;
    } cases[] = {
        {editor->Edit39, "Battery Charging Current (mA)"},
        {editor->Edit12, "SIM Card PIN CODE"},
        {editor->Edit18, "Remote IP 1"},
        {editor->Edit19, "Remote IP 1 (2)"},
        {editor->Edit4, "GPRS PING Time"},
        {editor->Edit8, "Password"},
        {editor->UpDown1, "Battery Charging Current (mA)"},
        {editor->ComboBox6, "Panic [1]+[3]"},
        {editor->ComboBox13, "SMS Character Set"},
        {editor->DBGrid1, "Inputs: Settings"},
        {editor->DBGrid6, "System Options"},
        {editor->TreeView1, "Pages"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name(c.field), c.name) << c.field->objectName().toStdString();
        // For text fields the name used in refusals must be the same as the one a screen reader
        // gets.
        if (qobject_cast<QLineEdit*>(c.field)) {
            EXPECT_EQ(classlib::ShownNameOf(c.field), c.name);
        }
    }
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(editor->ComboBox6);
    ASSERT_NE(combo, nullptr);
    // The chosen entry is reported as the value, apart from the name, so a screen reader can say
    // both the label and the choice.
    EXPECT_EQ(combo->text(QAccessible::Value), "Silent");
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    // The zone dialog's boxes and fields by theirs.
    editor->OpenZoneDialog();
    EXPECT_EQ(name(editor->ZoneDialog()->ZnDefList), "Zone Definition");
    EXPECT_EQ(classlib::ShownNameOf(editor->ZoneDialog()->DBEdit5), "Alarm Text");
}

} // namespace hx3_cfg_test
