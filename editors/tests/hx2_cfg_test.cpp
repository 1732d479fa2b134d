// The HX2 editor window: defaults, pages, input rules, grid rules, files and screenshots.
#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "editors/common/device_editor.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx2/hx2_tcfg.h"
#include "editors/tests/fake_host.h"
#include "editors/tests/grid_probe.h"
#include "platform/program_folder.h"
#include "platform/testing/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

namespace hx2_cfg_test {

using editors::hx2::THX13_cfg;

using testing_editors::typeInto;
using testing_support::DialogRecorder;

namespace {

// The path ends in a slash because callers append to it directly, as in shippedFolder() +
// "DefaultConfig/HX3_Default.tcfg".
QString shippedFolder() {
    return QString(KX_BINARY_DIR) + "/app/";
}

// Reads one cell as text by moving the table's current record to the row, counted from 1. The
// cursor stays there afterwards, so a test that edits next has to set RecNo itself. Booleans come
// back as "True" or "False".
std::string field(classlib::TDataSet* ds, int row, const char* name) {
    ds->SetRecNo(row);
    return ds->FieldByName(name)->AsString();
}

class Hx2Editor : public ::testing::Test {
protected:
    // The program folder is set before the editor is built and started, since the default
    // configuration is looked for below it. The fixed size gives the grids and the screenshots the
    // same room on each run.
    void SetUp() override {
        platform::setProgramFolder(shippedFolder().toStdString());
        editor.reset(new THX13_cfg(host));
        editor->resize(1000, 700);
        editor->InitEditor();
    }
    // The editor goes first, while the host it was given still lives. The program folder is state
    // of the whole process, so it is emptied to keep this test's folder from reaching the next
    // one.
    void TearDown() override {
        editor.reset();
        platform::setProgramFolder("");
    }

    // Saves into the temporary folder and returns the full path. The result of WriteConfigFile is
    // dropped, so a caller that cares has to look at the recorded dialogs or at the file.
    QString save(const QString& name) {
        const QString path = dir.filePath(name);
        editor->WriteConfigFile(path);
        return path;
    }

    // Declared before the editor, which is built on a reference to it, and therefore destroyed
    // after it.
    testing_editors::FakeHost host;
    QTemporaryDir dir;
    // Exists before SetUp runs, so messages raised while the editor starts are recorded as well.
    DialogRecorder dialogs;
    std::unique_ptr<THX13_cfg> editor;
};

// SetUp has already done the work here; the test reads the state it left behind, including that
// starting raised no dialog.
TEST_F(Hx2Editor, StartsWithItsTablesAndTheShippedDefaultsWithoutError) {
    EXPECT_TRUE(dialogs.texts().empty());
    EXPECT_EQ(editor->ClientDataSet1->RecordCount(), 8);
    EXPECT_EQ(editor->ClientDataSet2->RecordCount(), 12);
    EXPECT_EQ(editor->ClientDataSet3->RecordCount(), 6);
    EXPECT_EQ(editor->ClientDataSet4->RecordCount(), 40);
    // Rows count from 1. "ERROR" is the text a pick-list cell gets when its stored byte selects no
    // entry, so its absence shows that the shipped file holds valid choices for these columns.
    for (int row = 1; row <= 8; ++row) {
        EXPECT_NE(field(editor->ClientDataSet1, row, "Zn_Def"), "ERROR") << row;
        EXPECT_NE(field(editor->ClientDataSet1, row, "Zone_Type"), "ERROR") << row;
    }
    for (int row = 1; row <= 6; ++row)
        EXPECT_NE(field(editor->ClientDataSet3, row, "Out_Def"), "ERROR") << row;
    EXPECT_EQ(field(editor->ClientDataSet1, 7, "Zn_Name"), "Low Battery");
    EXPECT_EQ(field(editor->ClientDataSet1, 7, "Zn_Speed"), "60000");
    EXPECT_EQ(field(editor->ClientDataSet2, 6, "Status_Text"), "Remote O/C");
    EXPECT_EQ(field(editor->ClientDataSet2, 12, "Event_Code"), "403");
    EXPECT_EQ(field(editor->ClientDataSet4, 1, "User_Code"), "5830");
    EXPECT_EQ(field(editor->ClientDataSet4, 40, "User_Type"), "USER 40");
    EXPECT_EQ(editor->Edit1->text(), "*99***1#");
    EXPECT_EQ(editor->ComboBox9->currentText(), "ZVD 03");
    EXPECT_TRUE(editor->CheckBox12->isChecked());
    // Timer1 runs from construction until InitEditor, as the next test shows, so an idle timer
    // here means that the start was completed.
    EXPECT_FALSE(editor->Timer1->isActive());
    EXPECT_FALSE(editor->Timer2->isActive());
    EXPECT_TRUE(editor->GroupBox1->isVisibleTo(editor.get()));
    EXPECT_EQ(editor->windowTitle(), "HX2 configuration");
    EXPECT_EQ(editors::DeviceClassName(editor.get()), editors::kClassHX2);
}

// Uses no fixture, because the fixture would point the program folder at the shipped defaults. An
// empty folder makes the editor fall back on the rows built into it, and that must raise no
// message.
TEST(Hx2EditorStart, WithoutTheDefaultFileTheRowsKeepTheirDefaultsSilently) {
    QTemporaryDir empty;
    platform::setProgramFolder((empty.path() + "/").toStdString());
    DialogRecorder dialogs;
    testing_editors::FakeHost host;
    // Declared after the recorder and the host, so it is destroyed before both of them.
    THX13_cfg editor(host);
    EXPECT_TRUE(editor.Timer1->isActive()); // until InitEditor
    editor.InitEditor();
    EXPECT_TRUE(dialogs.texts().empty());
    // These two built-in names are in no pick list. They can be shown as long as no file has been
    // read, because nothing has yet turned them into a list position.
    EXPECT_EQ(field(editor.ClientDataSet1, 4, "Zn_Def"), "24h");
    EXPECT_EQ(field(editor.ClientDataSet3, 6, "Out_Def"), "PGM");
    // Saved and opened again, both names are in no list: they come back as "ERROR".
    const QString path = empty.filePath("d.tcfg");
    // Saving stores a name outside its list as 255, and reading 255 back selects no entry. The
    // round trip therefore turns "24h" and "PGM" into "ERROR".
    editor.WriteConfigFile(path);
    editor.ReadConfigFile(path);
    EXPECT_EQ(field(editor.ClientDataSet1, 4, "Zn_Def"), "ERROR");
    EXPECT_EQ(field(editor.ClientDataSet3, 6, "Out_Def"), "ERROR");
    // The user table is checked because a bad cell in the zone or output table must not break off
    // the filling of the others.
    EXPECT_EQ(field(editor.ClientDataSet4, 1, "User_Code"), "5830"); // the tables were finished
    EXPECT_TRUE(dialogs.texts().empty());
    // This test has no TearDown to put the process-wide folder back.
    platform::setProgramFolder("");
}

// Selecting a node must show its own page and hide the others. The window itself is not shown
// here, which is why the test asks isVisibleTo(editor): it tells whether a page would be visible
// once the window is.
TEST_F(Hx2Editor, TreeNodesSelectTheirPages) {
    QTreeWidget* tree = editor->TreeView1;
    ASSERT_EQ(tree->topLevelItemCount(), 7);
    // Listed in the order of the tree, since the loop pairs the entries with the top-level items
    // by index. The captions are compared letter for letter.
    const std::pair<const char*, QGroupBox*> nodes[] = {
        {"System Options", editor->GroupBox1},
        {"Users", editor->GroupBox13},
        {"Inputs", editor->GroupBox5},
        {"Outputs", editor->GroupBox3},
        {"CMS Reporting", editor->GroupBox7},
        {"USER Reporing", editor->GroupBox6},
        {"Status Event Summary", editor->GroupBox12}};
    for (int i = 0; i < 7; ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        EXPECT_EQ(item->text(0), nodes[i].first);
        tree->setCurrentItem(item);
        // Only group boxes directly below the window count as pages. Boxes nested inside a page
        // are left out, because they are visible or hidden together with it.
        for (QGroupBox* g : editor->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
            EXPECT_EQ(g->isVisibleTo(editor.get()), g == nodes[i].second)
                << nodes[i].first << " " << g->objectName().toStdString();
    }
    EXPECT_EQ(editor->GroupBox12->title(), "Status Events");
    // Unknown indexes change nothing; "Communications" has no node.
    editor->ShowPage(2);
    // The loop ended on the seventh node, so GroupBox12 was the page in view before the call and
    // has to be still there after it.
    EXPECT_TRUE(editor->GroupBox12->isVisibleTo(editor.get()));
    EXPECT_FALSE(editor->GroupBox2->isVisibleTo(editor.get()));
}

// Two stages are tested: what the key filter lets through while typing, and what the exit rule
// makes of the text when the field is left.
TEST_F(Hx2Editor, InputRulesReplaceTheText) {
    // Typed one character at a time.
    struct Typed {
        QLineEdit* edit;
        const char* keys;
        // Text after the last key, before the field is left.
        const char* kept;
        // Text after editingFinished. For Edit2 it falls back to "0000" unless four digits are
        // there: "0a1F" loses its lower-case a, and the remaining "01F" is one digit short.
        const char* left;
    };
    // A number keeps every key: one that is no number stays as typed (said, and left alone by
    // the exit rule), one grouped as the locale groups becomes its digits.
    const Typed typed[] = {
        {editor->Edit30, "1a2", "1a2", "1a2"},  {editor->Edit30, "300", "300", "300"},
        {editor->Edit2, "ab", "", "0000"},      {editor->Edit2, "AB", "AB", "0000"},
        {editor->Edit2, "0a1F", "01F", "0000"}, {editor->Edit32, "12000", "1200", "1200"},
        {editor->Edit35, "9x", "9x", "9x"},     {editor->Edit13, "1,500", "1,500", "1500"}};
    // Each entry starts afresh in its field: Edit30 gets "1a2" and then "300", and must hold
    // "300", not both. In Edit32 the fifth key of "12000" is dropped, since the field takes four
    // characters.
    for (const Typed& t : typed) {
        typeInto(t.edit, t.keys);
        EXPECT_EQ(t.edit->text(), t.kept) << t.keys;
        // The signal is sent by hand, so the exit rule can be tested without moving the focus
        // between pages that are not shown.
        emit t.edit->editingFinished();
        EXPECT_EQ(t.edit->text(), t.left) << t.keys;
    }

    // Here only the text after leaving matters, so the stage in between has no field of its own.
    struct Left {
        QLineEdit* edit;
        const char* text;
        const char* left;
    };
    // A number beyond its range stays as typed: it is refused, never changed into another.
    const Left cases[] = {{editor->Edit31, "", "0"},           {editor->Edit32, "9999", "9999"},
                          {editor->Edit32, "", "0"},           {editor->Edit22, "256", "256"},
                          {editor->Edit13, "70000", "70000"},  {editor->Edit14, "", "0"},
                          {editor->Edit4, "10", "10"},         {editor->Edit4, "", "30"},
                          {editor->Edit4, "2001", "2001"},     {editor->Edit26, "999", "999"},
                          {editor->Edit15, "", "0"},           {editor->Edit28, "", "0"},
                          {editor->Edit29, "", "0"},           {editor->Edit10, "12345", "480317"},
                          {editor->Edit10, "abcdef", "abcdef"}};
    // An empty number gets the default of its field, "0" for Edit31 but "30" for Edit4. Edit10
    // wants six characters: "12345" is one short and is replaced by "480317", while "abcdef"
    // stays.
    for (const Left& c : cases) {
        typeInto(c.edit, c.text);
        emit c.edit->editingFinished();
        EXPECT_EQ(c.edit->text(), c.left) << c.edit->objectName().toStdString() << " " << c.text;
    }
}

// Choosing a data protocol decides the online check, the transport and whether "GPRS IP to next"
// may be used. Each case gives the state that the rule must produce, whatever the case before it
// left behind.
TEST_F(Hx2Editor, DataProtocolRule) {
    struct Case {
        int index;
        bool online;
        // Whether the user may still change the transport in ComboBox10. Index 3 forces "UDP" and
        // locks the box; index 1 also shows "UDP" but leaves the choice open.
        bool transportEnabled;
        const char* transport;
        // Stands for both the enabled and the checked state of CheckBox1, because the box is
        // checked before the rule runs: it is either left as it was, or cleared and locked.
        bool ipToNextEnabled;
    };
    const Case cases[] = {{3, true, false, "UDP", false},
                          {1, true, true, "UDP", false},
                          {0, false, false, "TCP ", true},
                          {2, false, false, "TCP ", true}};
    for (const Case& c : cases) {
        // Checked anew for each case. Without this, the unchecked box left by index 3 would make
        // the clearing at index 1 pass without the rule doing anything, and index 0 would fail.
        editor->CheckBox1->setChecked(true);
        editor->ComboBox9->setCurrentIndex(c.index);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // test has to send it.
        emit editor->ComboBox9->activated(c.index);
        EXPECT_EQ(editor->CheckBox12->isChecked(), c.online) << c.index;
        // For the four listed protocols the online check follows from the protocol, so the user
        // can't change it.
        EXPECT_FALSE(editor->CheckBox12->isEnabled());
        EXPECT_EQ(editor->ComboBox10->isEnabled(), c.transportEnabled) << c.index;
        // The list entry "TCP " ends in a blank, and the comparison includes it.
        EXPECT_EQ(editor->ComboBox10->currentText(), c.transport) << c.index;
        EXPECT_EQ(editor->CheckBox1->isEnabled(), c.ipToNextEnabled) << c.index;
        EXPECT_EQ(editor->CheckBox1->isChecked(), c.ipToNextEnabled) << c.index;
    }
    // Nothing selected: the dependent controls are free again, "GPRS IP to next" kept.
    editor->ComboBox1->setEnabled(false);
    // ComboBox1 was disabled by hand just before, so finding it enabled below proves that the rule
    // frees it too. CheckBox12 and ComboBox10 are still locked from the last case.
    editor->ComboBox9->setCurrentIndex(-1);
    // Called directly, since setCurrentIndex alone does not run the rule.
    editor->ComboBox9Click();
    EXPECT_TRUE(editor->CheckBox12->isEnabled());
    EXPECT_TRUE(editor->ComboBox10->isEnabled());
    EXPECT_TRUE(editor->ComboBox1->isEnabled());
    EXPECT_TRUE(editor->CheckBox1->isEnabled());
}

// Covers three paths into the tables: text set on a field, keys pressed in a grid and clicks on a
// cell.
TEST_F(Hx2Editor, GridCodesAndKeys) {
    auto* zones = editor->ClientDataSet1;
    // A zone code has exactly three characters. "12" is too short and "1234" too long, and both
    // are replaced by "000" instead of being padded or cut.
    for (auto [text, stored] : {std::pair{"12", "000"}, {"1A3", "1A3"}, {"1234", "000"}}) {
        // The record is chosen first, then opened with Edit, changed and posted; the value is read
        // back only after Post.
        zones->SetRecNo(2);
        zones->Edit();
        zones->FieldByName("Code")->SetText(text);
        zones->Post();
        EXPECT_EQ(field(zones, 2, "Code"), stored) << text;
    }
    auto* events = editor->ClientDataSet2;
    events->SetRecNo(3);
    events->Edit();
    // Event codes follow the same rule as zone codes: one digit is not a full code, so "000" is
    // stored.
    events->FieldByName("Event_Code")->SetText("4");
    events->Post();
    EXPECT_EQ(field(events, 3, "Event_Code"), "000");

    struct Key {
        classlib::TDBGrid* grid;
        int column;
        char16_t key;
        // True when the key is still there after the handler. The handler gets the key by
        // reference and sets it to 0 to swallow it.
        bool passes;
    };
    // Columns count from 0. The rule depends on the grid as well as the column: backspace passes
    // in column 1 of DBGrid5 but is swallowed in column 3 of DBGrid2. On a boolean cell a letter
    // has no meaning, while Tab must pass so that the user can move on.
    const Key keys[] = {
        {editor->DBGrid5, 1, u'A', true},  {editor->DBGrid5, 1, u'g', false},
        {editor->DBGrid5, 1, u'\b', true}, {editor->DBGrid2, 3, u'\b', false},
        {editor->DBGrid2, 3, u'F', true},  {editor->DBGrid4, 2, u'x', false},
        {editor->DBGrid4, 2, u'7', true},  {editor->DBGrid4, 3, u'7', false}, // to DBEdit1
        {editor->DBGrid5, 2, u'x', false}, {editor->DBGrid5, 2, u'\t', true}, // boolean cell
    };
    for (const Key& k : keys) {
        // The handler judges a key by the selected column, so the column has to be set before the
        // call.
        k.grid->SetSelectedIndex(k.column);
        // A copy, because the handler writes to its argument and the entry is still needed for the
        // failure message.
        char16_t key = k.key;
        k.grid->OnKeyPress(k.grid, key);
        EXPECT_EQ(key != 0, k.passes) << k.grid->objectName().toStdString() << " " << int(k.key);
    }

    // A click on a boolean cell inverts it; a read-only column is left alone.
    classlib::TDBGrid* grid = editor->DBGrid2;
    // The click acts on the current record, so the first event is made current before the handler
    // is called.
    events->SetRecNo(1);
    grid->OnCellClick(grid, grid->Columns()[2].get());
    // The event was enabled by default, so one click must give "False".
    EXPECT_EQ(field(events, 1, "Enable"), "False");
    grid->OnCellClick(grid, grid->Columns()[1].get());
    EXPECT_EQ(field(events, 1, "Event_Name"), "Periodical test");
}

// Changes one control of each kind and some table cells, saves them, and opens the file in a
// second editor that knows nothing of the changes.
TEST_F(Hx2Editor, SaveAndOpenRestoreTheControlsAndTables) {
    editor->Edit2->setText("0A1F");
    editor->MaskEdit1->setText("07:30");
    editor->Edit32->setText("1234");
    editor->ComboBox6->setCurrentIndex(1);
    editor->CheckBox9->setChecked(true);
    editor->Edit27->setText("abcdef");
    editor->ComboBox9->setCurrentIndex(0);
    // Runs the protocol rule before saving, so that the controls depending on index 0 are saved in
    // the state that belongs to it.
    editor->ComboBox9Click();
    auto* users = editor->ClientDataSet4;
    users->SetRecNo(2);
    users->Edit();
    // Seventeen digits fill the telephone part of a 19-byte user record completely, leaving no
    // room for an ending zero. A reader that relied on that zero would run on into the next user.
    users->FieldByName("User_Tel")->SetAsString("12345678901234567");
    users->FieldByName("User_Active")->SetAsBoolean(true);
    users->Post();
    auto* zones = editor->ClientDataSet1;
    // The last zone is used, so an error in the row stride would show up here at its largest.
    zones->SetRecNo(8);
    zones->Edit();
    zones->FieldByName("Zn_Def")->SetAsString("fire");
    // Zone texts lie behind the part covered by the check word, so this cell tests the second half
    // of the file.
    zones->FieldByName("Restore_Text")->SetAsString("Mains back");
    zones->Post();
    const QString first = save("a.tcfg");
    EXPECT_TRUE(dialogs.texts().empty());
    // 8192 bytes of enciphered image and a trailer of 4 bytes.
    EXPECT_EQ(QFile(first).size(), 8196);

    // Starts from the shipped defaults, so the changed values below can only have come from the
    // file.
    THX13_cfg other(host);
    other.InitEditor();
    other.ReadConfigFile(first);
    EXPECT_EQ(other.Edit2->text(), "0A1F");
    EXPECT_EQ(other.MaskEdit1->text(), "07:30");
    EXPECT_EQ(other.Edit32->text(), "1234");
    EXPECT_EQ(other.ComboBox6->currentText(), "Audible");
    EXPECT_TRUE(other.CheckBox9->isChecked());
    EXPECT_EQ(other.Edit27->text(), "abcdef");
    // The list entry ends in a blank, which belongs to the expected text.
    EXPECT_EQ(other.ComboBox9->currentText(), "ZVD 01 ");
    EXPECT_FALSE(other.ComboBox10->isEnabled()); // the rule ran after showing
    EXPECT_EQ(field(other.ClientDataSet4, 2, "User_Tel"), "12345678901234567");
    EXPECT_EQ(field(other.ClientDataSet4, 2, "User_Active"), "True");
    EXPECT_EQ(field(other.ClientDataSet1, 8, "Zn_Def"), "fire");
    EXPECT_EQ(field(other.ClientDataSet1, 8, "Restore_Text"), "Mains back");
    EXPECT_EQ(other.ClientDataSet1->RecNo(), 8); // left where the test put it, rows in place

    // Saved again, the file is the same byte for byte.
    const QString second = dir.filePath("b.tcfg");
    // Comparing whole files also catches settings that the checks above do not look at one by one.
    other.WriteConfigFile(second);
    EXPECT_EQ(testing_support::readFileBytes(first), testing_support::readFileBytes(second));
}

// For each bad file there must be exactly one message, giving the file name without its folder and
// the reason, and the controls must stay as they were.
TEST_F(Hx2Editor, RefusedFilesAreToldByNameAndReasonAndChangeNothing) {
    // Goes into the good file, from which the cut and the damaged one are made. Edit2 is set to
    // "1234" before the loop, so a partly loaded file would betray itself by showing "BEEF".
    editor->Edit2->setText("BEEF");
    const std::vector<unsigned char> good = testing_support::readFileBytes(save("good.tcfg"));
    auto textBytes = [](const std::string& text) {
        return std::vector<unsigned char>(text.begin(), text.end());
    };
    // Returns the full path, so a file can be made right inside the table of cases. An empty list
    // gives a file of 0 bytes. The QFile is closed, and its data flushed, when the lambda ends.
    auto write = [&](const QString& name, const std::vector<unsigned char>& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return f.fileName();
    };
    // QFile::encodeName turns the name into the bytes the file system uses, which matters for
    // names with an umlaut.
    auto fifo = [&](const QString& name) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
        return dir.filePath(name);
    };
    auto folder = [&](const QString& name) {
        EXPECT_TRUE(QDir(dir.path()).mkdir(name));
        return dir.filePath(name);
    };
    std::vector<unsigned char> damaged = good;
    // Byte 100 lies in the part covered by the check word, so the damage has to be found by the
    // check sum rather than by the size or content.
    damaged[100] ^= 0xFF;
    // Building this table creates the files, so all of them exist before the first one is read.
    // The two texts, one far shorter and one longer than a configuration, show that text is
    // recognised before the size is judged.
    const struct {
        QString file;
        const char* why;
    } cases[] = {
        {write("Leer.tcfg", {}), "the file is 0 bytes"},
        {write("Büro Süd.tcfg", {good.begin(), good.begin() + 8000}), "the file is cut short"},
        // A note saved under the wrong name, short or long: no configuration at all.
        {write("Notiz Süd.tcfg", textBytes("Zentrale Süd, Raum 3\r\nTel. 0815\r\n")),
         "this is no configuration file: it holds text"},
        {write("Liste.tcfg", textBytes(std::string(20000, 'x'))),
         "this is no configuration file: it holds text"},
        {write("HX3 Zentrale.tcfg",
               testing_support::readFileBytes(shippedFolder() + "DefaultConfig/HX3_Default.tcfg")),
         "this is an HX3 configuration"},
        {write("damaged.tcfg", damaged), "the file is damaged: its check sum does not match"},
        {dir.filePath("missing.tcfg"), "No such file or directory"},
        // A pipe would hold the editor in open() until someone writes to it.
        {fifo("Rohr Süd.tcfg"), "this is not a file"},
        {folder("Ordner.tcfg"), "this is not a file"},
    };
    editor->Edit2->setText("1234");
    for (const auto& c : cases) {
        // Cleared for each file, so that the count below belongs to this file alone.
        dialogs.clear();
        EXPECT_FALSE(editor->ReadConfigFile(c.file));
        // Fatal, because the next check reads the first message and would reach into an empty
        // list.
        ASSERT_EQ(dialogs.texts().size(), 1u) << c.why;
        EXPECT_EQ(dialogs.texts()[0].toStdString(),
                  ("Wrong configuration data\n\"" + QFileInfo(c.file).fileName() + "\": " + c.why)
                      .toStdString());
    }
    EXPECT_EQ(editor->Edit2->text(), "1234");
}

// The check word covers only the first part of the image. Damage further back can't be refused by
// check sum, so the file is opened and the fields in doubt are named to the user.
TEST_F(Hx2Editor, DamageBehindTheCheckWordOpensWithOneWarningNamingTheFields) {
    // Files of the panel's format with one flipped byte each where no check word reaches.
    // The changed cipher block garbles the two fields it holds bytes of.
    const struct {
        // The number in the name is the flipped byte. Byte 4200 lies in the 8-byte block 4200 to
        // 4207; zone 5's text ends at 4202 and zone 6's begins at 4203, so both are named. Block
        // 4864 to 4871 likewise holds code bytes of users 1 and 2.
        const char* file;
        const char* fields;
    } cases[] = {
        {"hx2-tcfg-flip-4200-zone5-alarm-text.tcfg", "zone 5 alarm text, zone 6 alarm text."},
        {"hx2-tcfg-flip-4870-user1-code.tcfg", "user 1 code, user 2 code."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs.clear();
        editor->ReadConfigFile((QString(KX_SOURCE_DIR) + "/editors/tests/fixtures/") + c.file);
        // Both damaged fields must share one dialog instead of raising one each.
        ASSERT_EQ(dialogs.requests().size(), 1u);
        const platform::DialogRequest& warning = dialogs.requests()[0];
        EXPECT_TRUE(warning.text.contains(QString(": ") + c.fields)) << warning.text.toStdString();
        // The mask picks the icon bits out of the flags, so the choice of buttons does not affect
        // the comparison.
        EXPECT_EQ(warning.flags & 0xF0, unsigned(platform::MB_ICONWARNING));
    }
    // The sound parts were shown: the file opened.
    EXPECT_EQ(field(editor->ClientDataSet1, 1, "Alarm_Text"), "Zone1 Alarm");
}

// Two ways to fail: the file can't be created, and a control holds no number. In both cases the
// user is told the reason in one message.
TEST_F(Hx2Editor, FailedSavesAreReportedAndLeaveTheOldFile) {
    EXPECT_FALSE(editor->WriteConfigFile(dir.filePath("no/such/folder/a.tcfg")));
    EXPECT_EQ(dialogs.texts(),
              std::vector<QString>{"Cannot create file \"" + dir.filePath("no/such/folder/a.tcfg") +
                                   "\": No such file or directory."});
    dialogs.clear();

    // A good save first, so that there is an old file to lose.
    const QString path = save("c.tcfg");
    const auto before = testing_support::readFileBytes(path);
    // Clearing the field directly passes by the exit rule, so the empty text reaches the save. It
    // can't be converted to a number, which ends the save before the old file is touched.
    editor->Edit35->clear();
    editor->WriteConfigFile(path);
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"'' is not a valid integer value"});
    EXPECT_EQ(testing_support::readFileBytes(path), before);
}

// Uses a disk of its own that can be filled up, so the save fails while writing rather than when
// creating the file.
TEST_F(Hx2Editor, AFullDiskKeepsTheOldFileAndSaysWhy) {
    testing_support::FullDisk disk;
    const QString path = disk.file(QString::fromUtf8("Büro Süd.tcfg"));
    ASSERT_TRUE(editor->WriteConfigFile(path));
    const auto before = testing_support::readFileBytes(path);
    // Makes sure that the first save was complete; otherwise the comparison at the end would prove
    // little.
    ASSERT_EQ(before.size(), 8196u);
    disk.fill();
    // A changed setting makes the new content differ from the old, so an overwritten file can't
    // pass for an untouched one.
    editor->Edit35->setText("1234");
    EXPECT_FALSE(editor->WriteConfigFile(path));
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Cannot write file \"" + path +
                                                    "\": No space left on device."});
    EXPECT_EQ(testing_support::readFileBytes(path), before);
    // The old file is the only entry, so the failed save left no partly written file beside it.
    EXPECT_EQ(disk.entries(), QStringList{QString::fromUtf8("Büro Süd.tcfg")});
}

TEST_F(Hx2Editor, ClosingResetsTheDeviceMenu) {
    // A host of its own, so that the counted menu reset belongs to this editor and not to the one
    // of the fixture.
    testing_editors::FakeHost other;
    auto* e = new THX13_cfg(other);
    e->InitEditor();
    EXPECT_EQ(other.fileName, "1");
    // The test reads Closing after this call and deletes the editor itself, so close() must not
    // destroy the object.
    e->close();
    EXPECT_EQ(other.menuResets, 1);
    EXPECT_EQ(e->Closing, 1);
    delete e;
}

// A protocol can be chosen without the activated signal, so the rule must also run when the combo
// box loses the focus.
TEST_F(Hx2Editor, DataProtocolRuleRunsOnLeavingTheComboBox) {
    editor->show();
    // The page has to be in front, because a widget on a hidden page can't take the focus.
    editor->TreeView1->setCurrentItem(editor->TreeView1->topLevelItem(4)); // "CMS Reporting"
    // Qt gives focus to the widgets of the active window, so without this the focus change below
    // might not happen.
    QApplication::setActiveWindow(editor.get());
    editor->ComboBox9->setFocus();
    editor->ComboBox9->setCurrentIndex(3); // "AKC", chosen without a click
    // Still free, which shows that setting the index did not run the rule.
    EXPECT_TRUE(editor->ComboBox10->isEnabled());
    // Moving the focus away triggers the rule, which gives index 3 its result from the protocol
    // test: "UDP", and locked.
    editor->Edit4->setFocus();
    EXPECT_EQ(editor->ComboBox10->currentText(), "UDP");
    EXPECT_FALSE(editor->ComboBox10->isEnabled());
}

// Compares pictures of cells, since the tables could hold the right values while the grid paints
// the current record's value in every row.
TEST_F(Hx2Editor, GridRowsShowTheirOwnValuesAndCodesAreTypedMasked) {
    using testing_editors::cellImage;
    using testing_editors::columnOf;
    editor->show();
    auto* zones = editor->ClientDataSet1;
    // Bypass is set in the first zone alone. Records count from 1 and grid rows from 0, so this is
    // row 0 below.
    zones->SetRecNo(1);
    zones->Edit();
    zones->FieldByName("BYP")->SetAsBoolean(true);
    zones->Post();
    editor->TreeView1->setCurrentItem(editor->TreeView1->topLevelItem(2)); // "Inputs"
    classlib::TDBGrid* grid = editor->DBGrid1;
    const int byp = columnOf(grid, "BYP");
    // Row 0 must differ from row 1, and rows 1 and 2 must look the same.
    EXPECT_NE(cellImage(grid, 0, byp), cellImage(grid, 1, byp));
    EXPECT_EQ(cellImage(grid, 1, byp), cellImage(grid, 2, byp));

    editor->TreeView1->setCurrentItem(editor->TreeView1->topLevelItem(1)); // "Users"
    QApplication::setActiveWindow(editor.get());
    grid = editor->DBGrid4;
    const int code = columnOf(grid, "User_Code");
    grid->setFocus();
    // Model row 2 is the third user, whose code is still empty.
    grid->setCurrentIndex(grid->Model()->index(2, code));
    // The first key is pressed in the grid but must land in DBEdit1, which takes over the focus;
    // the second one is then typed there.
    testing_editors::typeKey(grid, Qt::Key_1, "1");
    // Fatal, because the keys that follow are meant for this field.
    ASSERT_EQ(QApplication::focusWidget(), editor->DBEdit1);
    testing_editors::typeKey(editor->DBEdit1, Qt::Key_2, "2");
    EXPECT_EQ(editor->DBEdit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editor->DBEdit1->text(), "12");
    // The grid's own cell editor must stay closed, as the code is typed in the masked field
    // instead.
    EXPECT_FALSE(testing_editors::cellEditorOpen(grid));
    testing_editors::typeKey(editor->DBEdit1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    // Moving to another row posts the edited record, so the new code can be read from the table
    // afterwards.
    grid->setCurrentIndex(grid->Model()->index(5, columnOf(grid, "User_Type")));
    EXPECT_EQ(field(editor->ClientDataSet4, 3, "User_Code"), "12");
    // "5830", "" and "12": each row its own stars.
    EXPECT_NE(cellImage(grid, 0, code), cellImage(grid, 2, code));
    EXPECT_NE(cellImage(grid, 1, code), cellImage(grid, 2, code));
    // The second and fourth users both have an empty code, so their cells must look alike.
    EXPECT_EQ(cellImage(grid, 1, code), cellImage(grid, 3, code));
}

// Writes a picture of each page into the build folder, where they stay for a person to look at.
// The checks only make sure that something was painted and saved.
TEST_F(Hx2Editor, PagesToPng) {
    const QString out = QString(KX_BINARY_DIR) + "/editors/screenshots";
    QDir().mkpath(out);
    editor->show();
    // The numbers are the ones ShowPage takes, and they do not follow the order of the tree.
    const std::pair<int, const char*> pages[] = {
        {1, "system"},         {6, "users"},           {4, "inputs"},       {3, "outputs"},
        {22, "cms_reporting"}, {23, "user_reporting"}, {5, "status_events"}};
    auto shoot = [&](const char* name) {
        // Lets pending layout and paint events run first, so the picture shows the new page and
        // not the one before.
        QApplication::processEvents();
        const QImage image = editor->grab().toImage();
        // A fatal failure leaves only this lambda, so the pages that follow are still
        // photographed.
        ASSERT_FALSE(image.isNull()) << name;
        // A page with content has many colours, not a blank window.
        QSet<QRgb> colours;
        // Every fourth pixel in both directions is enough to count colours: for 1000 by 700 that
        // is 250 times 175 samples instead of 700,000 pixels.
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8) << name;
        const QString path = out + QStringLiteral("/hx2_%1.png").arg(name);
        EXPECT_TRUE(image.save(path)) << name;
        EXPECT_GT(QFile(path).size(), 2000) << name;
    };
    for (auto [index, name] : pages) {
        editor->ShowPage(index);
        shoot(name);
    }
    // These two pages are put in front by hand. "Communications" has no tree node, and ShowPage(2)
    // leaves the current page as it is.
    for (auto [page, name] :
         {std::pair{editor->GroupBox40, "firmware"}, {editor->GroupBox2, "communications"}}) {
        editor->HideAllPages();
        page->show();
        shoot(name);
    }
}

} // namespace

} // namespace hx2_cfg_test
