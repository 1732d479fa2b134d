/*
 * Tests the translation of a window from language files: which language the registry setting
 * picks, how a control's key is looked up, and which companion files are written. The Translation
 * fixture points the program folder at a temporary directory and clears the language setting; a
 * typical test then writes Main.lng, builds a Window, calls LoadFormLanguage and checks the texts
 * and the files left behind. The program folder, the registry and the active code page are shared
 * by the whole process, so a test that changes more than the fixture resets puts it back itself.
 * Installed replaces the single program folder by separate shipped and user folders.
 */
#include "classlib/metadata/control_metadata.h"
#include "i18n/lng_file.h"
#include "language/form_language.h"
#include "platform/program_folder.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace form_language_test {

using namespace i18n;
using namespace language;
using classlib::addComponent;

namespace {

// Stands in for a grid with column titles. IndexedTextSource lets the translation read and replace
// titles by index, which gives keys such as TDBGrid(DBGrid1.Title[2].Caption). The empty second
// title has no place in the default file, yet its index still counts, so "Type" stays at 2.
class TitledGrid : public QWidget, public classlib::IndexedTextSource {
public:
    QStringList titles{"Zn", "", "Type"};
    int indexedTextCount() const override { return int(titles.size()); }
    QString indexedText(int i) const override { return titles[i]; }
    void setIndexedText(int i, const QString& t) override { titles[i] = t; }
};

// A small window as a form would stream it: menu, button, label, edit, tool button, tree, grid.
struct Window {
    // Declared first because the initialisers below pass its address as parent. The other members
    // are raw pointers owned through their Qt parents, and they go when form is destroyed.
    QWidget form;
    QMenuBar* bar = new QMenuBar(&form);
    QMenu* file = bar->addMenu("&File");
    QAction* open = file->addAction("&Open");
    QToolButton* tool = new QToolButton(&form);
    QPushButton* button = new QPushButton("Read", &form);
    QLabel* label = new QLabel("", &form);
    QLineEdit* edit = new QLineEdit("20", &form);
    QTreeWidget* tree = new QTreeWidget(&form);
    TitledGrid* grid = new TitledGrid;

    Window() {
        form.setObjectName("MainForm");
        form.setWindowTitle("Kanterix");
        // The grid is made without a parent, so it is handed to form here; otherwise nothing would
        // delete it.
        grid->setParent(&form);
        tool->setText("Tool");
        // Counted depth first, System is item 0, its child Users item 1 and Inputs item 2. These
        // are the numbers in the TreeView1.Item[n] keys.
        auto* a = new QTreeWidgetItem(tree, QStringList{"System"});
        new QTreeWidgetItem(a, QStringList{"Users"});
        new QTreeWidgetItem(tree, QStringList{"Inputs"});
        classlib::addMenuComponent(&form, file, "File1");
        classlib::addMenuComponent(&form, open, "Open1");
        // The tool button is named and registered like the others, and mainFile has an entry for
        // it. Its unchanged text therefore shows that the translation passes tool buttons over,
        // not that a key is lacking.
        named(tool, "ToolButton1", "TToolButton");
        named(button, "Button5", "TButton");
        named(label, "Label1", "TLabel");
        named(edit, "Edit1", "TEdit");
        named(tree, "TreeView1", "TTreeView");
        named(grid, "DBGrid1", "TDBGrid");
    }
    // Gives a control the two parts of its key: the object name, and the class name under which
    // form registers it. Button5 with TButton is found as TButton(Button5.Caption).
    void named(QObject* o, const char* name, const char* cls) {
        o->setObjectName(name);
        addComponent(&form, o, cls);
    }
    // Reads a tree text by its place, not by the absolute index used in the keys: node(0, 0) is
    // Users, whose key has Item[1]. Without a child index it reads the top-level item.
    QString node(int top, int child = -1) const {
        QTreeWidgetItem* i = tree->topLevelItem(top);
        return child < 0 ? i->text(0) : i->child(child)->text(0);
    }
};

// Stores the name by which the next load chooses its language. An empty name matches no language,
// so the load falls back to the first one in the file. A failed ASSERT leaves only this helper;
// the calling test runs on.
void setLanguage(const std::string& name) {
    platform::TRegistry reg(platform::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kSettingsKey, true));
    reg.WriteString(kLanguageValue, name);
}

// Gives each test its own program folder, deleted together with dir, and an empty language
// setting, so neither files nor a chosen language carry over to the next test.
class Translation : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string lang;
    void SetUp() override {
        // languageFolder() follows the program folder, so that is set first. Its result ends in a
        // separator: write and read append the bare file name to it.
        platform::setProgramFolder(dir.path().toStdString());
        lang = languageFolder();
        QDir().mkpath(QString::fromStdString(lang));
        setLanguage("");
    }
    void TearDown() override { platform::setProgramFolder({}); }
    void write(const char* name, const LngFile& f) { writeLngFile(lang + name, f); }
    LngFile read(const char* name) { return readLngFile(lang + name); }

    // English and Lietuviu texts for most of the window.
    LngFile mainFile() {
        // The place of a language in the list is the place of its text in an entry: Lietuviu is 1,
        // so MainForm gives "Kanterix LT". Label1, tree items 0 and 2 and grid titles 0 and 1 have
        // no entry, which lets tests see what a missing key does.
        return {{"English", "Lietuviu"},
                {{"MainForm", {"Kanterix EN", "Kanterix LT"}},
                 {"TMenuItem(File1.Caption)", {"&File", "&Byla"}},
                 {"TMenuItem(Open1.Caption)", {"&Open", "&Atidaryti"}},
                 {"TButton(Button5.Caption)", {"Read", ""}},
                 {"TToolButton(ToolButton1.Caption)", {"TB", "TB"}},
                 {"TEdit(Edit1.Text)", {"21", "22"}},
                 {"TTreeView(TreeView1.Item[1])", {"Users EN", "Vartotojai"}},
                 {"TDBGrid(DBGrid1.Title[2].Caption)", {"Type EN", "Tipas"}}}};
    }
};

} // namespace

// The setting is compared with regard to letter case, so LIETUVIU does not choose Lietuviu. A
// setting that matches nothing gives the first language of the file, and LanguageName reports the
// language used, not the setting.
TEST_F(Translation, ChosenLanguageFollowsTheRegistryExactly) {
    write("Main.lng", mainFile());
    struct Case {
        const char* setting;
        const char* caption;
        const char* name;
    } cases[] = {{"Lietuviu", "Kanterix LT", "Lietuviu"},
                 {"LIETUVIU", "Kanterix EN", "English"},
                 {"", "Kanterix EN", "English"}};
    for (const Case& c : cases) {
        // A fresh window for each case, since a load overwrites the texts it translates.
        Window w;
        setLanguage(c.setting);
        LanguageResult r = LoadFormLanguage(&w.form, "Main.lng");
        EXPECT_EQ(w.form.windowTitle(), c.caption) << c.setting;
        EXPECT_EQ(r.LanguageName, c.name) << c.setting;
        EXPECT_EQ(r.LanguageList, (QStringList{"English", "Lietuviu"}));
    }
}

// A language whose name holds a byte the desktop's code page reads as no letter ("ų" of 1257, a
// lead byte without its trail in 936) is chosen again from the name the Settings dialog stored.
TEST_F(Translation, ALanguageNamedInAnotherCodePageIsChosenAgain) {
    LngFile file = mainFile();
    file.languages[1] = "Lietuvi\xF8";
    write("Main.lng", file);
    // The code page belongs to the whole process. The guard below restores it however the test
    // ends; otherwise later tests would decode their files with 936.
    platform::setActiveCodePage(936);
    const auto back = qScopeGuard([] { platform::setActiveCodePage(platform::CP_WINDOWS_1252); });
    Window w;
    setLanguage(platform::fromAnsi("Lietuvi\xF8").toStdString()); // as the Settings dialog does
    LanguageResult r = LoadFormLanguage(&w.form, "Main.lng");
    EXPECT_EQ(w.form.windowTitle(), "Kanterix LT");
    // Encoding the reported name again must give the very byte stored in the file; a name decoded
    // with loss would not.
    EXPECT_EQ(platform::toAnsi(r.LanguageName), "Lietuvi\xF8");
}

// One load shows the rule for each kind of control: a text that is found replaces the old one, an
// empty text leaves it, and a missing key shows as "NULL". The tree is counted through its levels,
// so the entry Item[1] reaches the child Users and both top-level items go without.
TEST_F(Translation, KeysOfControlsGridAndTree) {
    write("Main.lng", mainFile());
    setLanguage("Lietuviu");
    Window w;
    LoadFormLanguage(&w.form, "Main.lng");
    EXPECT_EQ(w.file->title(), "&Byla");
    EXPECT_EQ(w.open->text(), "&Atidaryti");
    EXPECT_EQ(w.button->text(), "Read"); // present with an empty text: kept
    EXPECT_EQ(w.label->text(), "NULL");  // no entry
    EXPECT_EQ(w.tool->text(), "Tool");   // tool buttons are never translated
    EXPECT_EQ(w.edit->text(), "22");
    EXPECT_EQ(w.node(0), "NULL");
    EXPECT_EQ(w.node(0, 0), "Vartotojai"); // absolute index 1
    EXPECT_EQ(w.node(1), "NULL");
    EXPECT_EQ(w.grid->titles, (QStringList{"NULL", "NULL", "Tipas"}));
}

// LookupText tries the key in its exact letter case first and only then without regard to case; in
// both steps the earliest entry in the file wins. An entry with an empty text is found and gives
// "", unlike a missing key, which gives "NULL".
TEST_F(Translation, LookupOrderAndNull) {
    TGLanguage t;
    write("X.lng", {{"English"},
                    {{"TButton(B.Caption)", {"first"}},
                     {"TButton(B.Caption)", {"second"}},
                     {"tbutton(c.caption)", {"folded first"}},
                     {"TBUTTON(C.CAPTION)", {"folded second"}},
                     {"TButton(C.Caption)", {"exact"}},
                     {"Empty", {""}}}});
    t.LoadLanguageFile("X.lng");
    EXPECT_EQ(t.LookupText("TButton(B.Caption)"), "first");
    EXPECT_EQ(t.LookupText("TButton(C.Caption)"), "exact");
    // No entry is spelled like this, so the comparison without case decides. Three entries match
    // it, and tbutton(c.caption) stands first in the file.
    EXPECT_EQ(t.LookupText("Tbutton(C.Caption)"), "folded first");
    EXPECT_EQ(t.LookupText("Empty"), "");
    EXPECT_EQ(t.LookupText("Missing"), "NULL");
    t.ClearTexts();
    EXPECT_EQ(t.LookupText("TButton(B.Caption)"), "NULL");
}

// Without a language file there are no languages and the lookups fail, so the window shows "NULL".
// The default file needs only the window's own texts and is still written; the checked file
// extends a language file and has nothing to start from.
TEST_F(Translation, MissingFileGivesNullEverywhereAndNoCheckedFile) {
    Window w;
    LanguageResult r = LoadFormLanguage(&w.form, "Main.lng");
    EXPECT_EQ(w.form.windowTitle(), "NULL");
    EXPECT_EQ(w.button->text(), "NULL");
    EXPECT_TRUE(r.LanguageList.isEmpty());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(lang + "Main_Default.lng")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(lang + "Main_Checked.lng")));
}

// The texts are collected before the window is translated. The empty setting makes this load show
// the English texts, yet the default file holds "Kanterix" and not "Kanterix EN".
TEST_F(Translation, DefaultFileHoldsTheTextsShownBefore) {
    write("Main.lng", mainFile());
    Window w;
    LoadFormLanguage(&w.form, "Main.lng");
    LngFile d = read("Main_Default.lng");
    EXPECT_EQ(d.languages, std::vector<std::string>{"English"});
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& e : d.entries)
        got.emplace_back(e.key, e.texts.at(0));
    // The form's texts; empty ones (Label1, the grid's second title) and tool buttons left out.
    const std::vector<std::pair<std::string, std::string>> want{
        {"MainForm", "Kanterix"},
        {"TMenuItem(File1.Caption)", "&File"},
        {"TMenuItem(Open1.Caption)", "&Open"},
        {"TButton(Button5.Caption)", "Read"},
        {"TEdit(Edit1.Text)", "20"},
        {"TTreeView(TreeView1.Item[0])", "System"},
        {"TTreeView(TreeView1.Item[1])", "Users"},
        {"TTreeView(TreeView1.Item[2])", "Inputs"},
        {"TDBGrid(DBGrid1.Title[0].Caption)", "Zn"},
        {"TDBGrid(DBGrid1.Title[2].Caption)", "Type"}};
    // Order counts as well as content: the form itself first, then the components in the order in
    // which the Window constructor registered them.
    EXPECT_EQ(got, want);

    // Switching the language re-translates; the default file then holds the English texts.
    setLanguage("Lietuviu");
    LoadFormLanguage(&w.form, "Main.lng");
    EXPECT_EQ(w.form.windowTitle(), "Kanterix LT");
    EXPECT_EQ(read("Main_Default.lng").entries.at(0).texts.at(0), "Kanterix EN");
}

// The checked file is the language file as it stands, followed by the keys that the window has and
// the file lacks. A new key gets the same text in both languages, so its entry has one text per
// language like the others.
TEST_F(Translation, CheckedFileAppendsNewKeysInEveryLanguage) {
    LngFile f = mainFile();
    // The index follows the order in mainFile: MainForm 0, File1 1, Open1 2, Button5 3. A change
    // of that order must be followed here.
    f.entries.erase(f.entries.begin() + 3);                     // Button5
    f.entries.push_back({"tedit(edit1.text)", {"dup", "dup"}}); // differs in case only
    write("Main.lng", f);
    Window w;
    LoadFormLanguage(&w.form, "Main.lng");
    LngFile c = read("Main_Checked.lng");
    EXPECT_EQ(c.languages, f.languages);
    // Ends the test if nothing was added, because added.front() and the entry after the copied
    // ones are read below.
    ASSERT_GT(c.entries.size(), f.entries.size());
    for (size_t i = 0; i < f.entries.size(); ++i)
        EXPECT_EQ(c.entries[i].key, f.entries[i].key);
    std::vector<std::string> added;
    for (size_t i = f.entries.size(); i < c.entries.size(); ++i) {
        added.push_back(c.entries[i].key);
        EXPECT_EQ(c.entries[i].texts.size(), 2u);
        EXPECT_EQ(c.entries[i].texts[0], c.entries[i].texts[1]);
    }
    // New keys carry the texts the window had before this translation.
    EXPECT_EQ(added.front(), "TButton(Button5.Caption)");
    EXPECT_EQ(c.entries[f.entries.size()].texts[0], "Read");
    // The exact key is in the file already, and its variant in lower case was copied with the
    // rest, so the edit's key must not appear among the added ones.
    EXPECT_EQ(std::count(added.begin(), added.end(), "TEdit(Edit1.Text)"), 0);
}

// The translation does not depend on its companions. When they cannot be written, the window still
// changes its language, the older companions keep their bytes and no dialog appears.
TEST_F(Translation, OnAFullDiskTheWindowIsTranslatedAndTheCompanionsStayWhole) {
    testing_support::FullDisk disk;
    // The fixture's folder gives way to one on the small disk. lang has to follow, since write
    // builds its paths from it.
    platform::setProgramFolder(disk.path().toStdString());
    lang = languageFolder();
    QDir().mkpath(QString::fromStdString(lang));
    write("Main.lng", mainFile());
    {
        // This load runs while there is still room and creates both companions, whose bytes are
        // compared after the disk is full.
        Window first;
        LoadFormLanguage(&first.form, "Main.lng");
    }
    const std::string defaults = readFileBytes(lang + "Main_Default.lng");
    const std::string checked = readFileBytes(lang + "Main_Checked.lng");
    disk.fill();
    testing_support::DialogRecorder dialogs;
    Window w;
    w.button->setText("Read again"); // a text the companions do not hold yet
    setLanguage("Lietuviu");
    LoadFormLanguage(&w.form, "Main.lng");
    EXPECT_EQ(w.form.windowTitle(), "Kanterix LT");
    EXPECT_EQ(readFileBytes(lang + "Main_Default.lng"), defaults);
    EXPECT_EQ(readFileBytes(lang + "Main_Checked.lng"), checked);
    EXPECT_TRUE(dialogs.texts().empty());
    // disk goes at the end of this body, before TearDown runs, so the program folder is moved off
    // it first.
    platform::setProgramFolder(dir.path().toStdString());
}

TEST_F(Translation, MissingLanguageFolderIsCreated) {
    // SetUp made this folder, so it is removed here. No Main.lng exists either; the default file
    // alone shows that the load made the folder again.
    QDir(QString::fromStdString(lang)).removeRecursively();
    Window w;
    LoadFormLanguage(&w.form, "Main.lng");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(lang + "Main_Default.lng")));
}

// An unusable file is treated differently from a missing one: a single dialog names the file and
// the reason, the window keeps its own texts instead of "NULL", and the checked file is not
// touched.
TEST_F(Translation, DamagedFileIsReportedAndChangesNothing) {
    const QString main = QString::fromStdString(lang + "Main.lng");
    // A file cut short; one larger than any language file (sparse: it takes no room), which
    // would take gigabytes once read; a folder; a pipe no one writes to, which a reader would
    // wait on for ever.
    const struct {
        const char* what;
        // An ASSERT that fails inside make returns from the lambda only, and the loop goes on with
        // the same case.
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"cut short",
         [&] {
             write("Main.lng", mainFile());
             const std::string bytes = readFileBytes(lang + "Main.lng");
             writeFileBytes(lang + "Main.lng", bytes.substr(0, bytes.size() - 3));
         },
         "damaged"},
        {"too large",
         [&] {
             QFile large(main);
             ASSERT_TRUE(large.open(QIODevice::WriteOnly));
             // One byte over the limit. Both sizes read 64 MB in the message because it gives them
             // in whole megabytes.
             ASSERT_TRUE(large.resize(kLargestLngFile + 1));
         },
         "is too large (64 MB) to be a language file: they hold at most 64 MB."},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(main)); }, "is not a language file"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(main.toLocal8Bit().constData(), 0600), 0); },
         "is not a language file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left under this name: remove takes a file or a pipe, rmdir
        // an empty folder, and the call that does not fit simply fails.
        QFile::remove(main);
        QDir().rmdir(main);
        c.make();
        // A marker to compare with: a rewritten checked file would no longer hold just these three
        // bytes.
        writeFileBytes(lang + "Main_Checked.lng", "old");
        // A new recorder for each case, so the single dialog expected below belongs to this case
        // alone.
        testing_support::DialogRecorder dialogs;
        Window w;
        LanguageResult r = LoadFormLanguage(&w.form, "Main.lng");
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_TRUE(dialogs.texts().at(0).contains(main)) << dialogs.texts().at(0).toStdString();
        EXPECT_TRUE(dialogs.texts().at(0).contains(c.says)) << dialogs.texts().at(0).toStdString();
        EXPECT_EQ(w.form.windowTitle(), "Kanterix");
        EXPECT_EQ(w.button->text(), "Read");
        EXPECT_TRUE(r.LanguageList.isEmpty());
        EXPECT_EQ(readFileBytes(lang + "Main_Checked.lng"), "old");
    }
}

// Unlike a file cut short, a file with bytes to spare is still used: its 4 announced entries
// translate, and ReadWarning() tells what was left unread.
TEST_F(Translation, BytesAfterTheLastEntryTranslateWhatIsReadAndWarnOnce) {
    QFile::copy(QString(KX_SOURCE_DIR) + "/i18n/tests/fixtures/lng-entry-count-12-to-4.lng",
                QString::fromStdString(lang + "Main.lng"));
    setLanguage("Deutsch");
    TGLanguage t;
    t.LoadLanguageFile("Main.lng");
    EXPECT_EQ(t.LanguageName, "Deutsch");
    EXPECT_EQ(t.TextTable.size(), 4u);
    EXPECT_EQ(t.LookupText("TMainForm.Button3.Caption"), QString::fromUtf8("Öffnen"));
    // Button4 is not among the 4 entries that were read, so it counts as missing.
    EXPECT_EQ(t.LookupText("TMainForm.Button4.Caption"), "NULL");
    EXPECT_TRUE(t.ReadWarning().contains("500 bytes follow the last of its 4 entries"));

    // Translating windows from it again and again says so once, and builds no checked file
    // from a part of the file.
    testing_support::DialogRecorder dialogs;
    // Each pass uses a new window, so what keeps the dialog from coming again cannot be something
    // remembered in the window.
    for (int i = 0; i < 3; ++i) {
        Window w;
        LanguageResult r = LoadFormLanguage(&w.form, "Main.lng");
        EXPECT_EQ(r.LanguageName, "Deutsch");
    }
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_TRUE(dialogs.texts().at(0).contains("Main.lng"));
    EXPECT_TRUE(dialogs.texts().at(0).contains("500 bytes follow the last of its 4 entries"));
    // The mask 0xF0 keeps the icon part of the flags, so the check does not depend on which
    // buttons the box has.
    EXPECT_EQ(dialogs.requests().at(0).flags & 0xF0u, unsigned(platform::MB_ICONWARNING));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(lang + "Main_Checked.lng")));

    // A whole file clears the warning.
    write("Main.lng", mainFile());
    // The same object loads again, so the warning about the previous file has to be reset by the
    // load itself.
    t.LoadLanguageFile("Main.lng");
    EXPECT_EQ(t.ReadWarning(), "");
}

// Forms are told apart by object name, and both windows are called MainForm. RegisterForm
// translates a form it accepts at once, so the unchanged title of b shows that it was passed over.
TEST_F(Translation, RegisterFormOncePerName) {
    write("Main.lng", mainFile());
    TGLanguage t;
    t.LoadLanguageFile("Main.lng");
    Window a, b;
    t.RegisterForm(&a.form);
    t.RegisterForm(&b.form); // same name: ignored, not translated
    EXPECT_EQ(a.form.windowTitle(), "Kanterix EN");
    EXPECT_EQ(b.form.windowTitle(), "Kanterix");
    t.UnregisterForm(&a.form);
    // Taking out a alone empties the list, so b never entered it.
    EXPECT_TRUE(t.FormList.empty());
}

// When the user has no language setting, ReadLanguageSetting takes the machine-wide one and also
// stores it under the user's key, where the second half of the test reads it back.
TEST_F(Translation, LanguageSettingIsCopiedFromTheMachine) {
    {
        // The braces end both registry objects before the setting is read.
        platform::TRegistry user(platform::RootKey::HKEY_CURRENT_USER);
        user.OpenKey(kSettingsKey, true);
        user.DeleteValue(kLanguageValue);
        platform::TRegistry machine(platform::RootKey::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(machine.OpenKey(kSettingsKey, true));
        machine.WriteString(kLanguageValue, "Lietuviu");
    }
    TGLanguage t;
    EXPECT_EQ(t.ReadLanguageSetting(), "Lietuviu");
    platform::TRegistry user(platform::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKey(kSettingsKey, false));
    EXPECT_EQ(user.ReadString(kLanguageValue), "Lietuviu");
    // The fixture resets only the user's value, so the machine-wide one is removed here, or later
    // tests would find it.
    platform::TRegistry machine(platform::RootKey::HKEY_LOCAL_MACHINE);
    machine.OpenKey(kSettingsKey, true);
    machine.DeleteValue(kLanguageValue);
}

// An installed program: the shipped files under <prefix>/share/kanterix, the user's under
// $XDG_DATA_HOME/kanterix, for the life of the object.
class Installed {
public:
    // Clears the program folder set by the fixture, so that the folders follow from the
    // executable's path and XDG_DATA_HOME. With the executable in root/usr/bin, the shipped files
    // are looked for in root/usr/share/kanterix.
    explicit Installed(const QTemporaryDir& dir)
        : root(dir.path().toStdString()), shipped(root + "/usr/share/kanterix/Language/"),
          own(root + "/data/kanterix/Language/"), oldData(qgetenv("XDG_DATA_HOME")) {
        platform::setProgramFolder({});
        QDir().mkpath(QString::fromStdString(shipped));
        QDir().mkpath(QString::fromStdString(own));
        QDir().mkpath(QString::fromStdString(root + "/usr/bin"));
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        platform::setExecutableForTesting(root + "/usr/bin/Kanterix");
    }
    ~Installed() {
        platform::setExecutableForTesting({});
        // qgetenv gives a null array for an unset variable but an empty one for a variable set to
        // nothing, so either state is put back as it was.
        if (oldData.isNull())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", oldData.constData(), 1);
    }
    // root comes first because shipped and own are built from it, and members are initialised in
    // the order of their declaration.
    const std::string root, shipped, own;

private:
    const QByteArray oldData;
};

// The user's copy of a language file translates; the companions are written beside it; nothing
// is written among the shipped files.
TEST_F(Translation, AnInstalledProgramReadsTheUsersCopyFirstAndWritesOnlyIntoTheUsersFolder) {
    const Installed at(dir);
    // The fixture's write() still uses lang, taken before the folders changed, so these files are
    // written by their full paths.
    writeLngFile(at.shipped + "Settings.lng", mainFile());
    writeLngFile(at.shipped + "Main.lng", mainFile());
    LngFile mine = mainFile();
    // entries[0] is MainForm; the window title then tells which of the two Main.lng files was
    // used.
    mine.entries[0].texts = {"Mine EN", "Mine LT"};
    writeLngFile(at.own + "Main.lng", mine);
    Window w;
    LanguageResult r = LoadFormLanguage(&w.form, "Main.lng");
    EXPECT_EQ(w.form.windowTitle(), "Mine EN");
    EXPECT_EQ(r.LanguageList, (QStringList{"English", "Lietuviu"}));
    LoadFormLanguage(&w.form, "Settings.lng"); // only the shipped file: it translates
    EXPECT_EQ(w.form.windowTitle(), "Kanterix EN");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(at.own + "Main_Default.lng")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(at.own + "Main_Checked.lng")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(at.own + "Settings_Checked.lng")));
    // The listing is sorted by name, and a companion written here would show up as one more name.
    EXPECT_EQ(QDir(QString::fromStdString(at.shipped)).entryList(QDir::Files),
              (QStringList{"Main.lng", "Settings.lng"}));
}

// A copy saved before an upgrade lacks the keys the new version ships: they are read from the
// shipped file, in the language of the copy's choice, and the copy's own texts stay.
TEST_F(Translation, KeysAUsersOlderCopyLacksComeFromTheShippedFile) {
    const Installed at(dir);
    setLanguage("Lietuviu");
    // The shipped file lists its languages in another order, and knows one more.
    writeLngFile(at.shipped + "Main.lng",
                 {{"Deutsch", "Lietuviu", "English"},
                  {{"MainForm", {"Kanterix DE", "Kanterix LT", "Kanterix EN"}},
                   {"TMenuItem(Open1.Caption)", {"&Öffnen", "&Atidaryti", "&Open"}},
                   {"TButton(Button5.Caption)", {"Lesen", "Skaityti", "Read"}}}});
    // The copy has neither Open1 nor Button5, so their texts below can come only from the shipped
    // file.
    writeLngFile(at.own + "Main.lng", {{"English", "Lietuviu"},
                                       {{"MainForm", {"Mine EN", "Mine LT"}},
                                        {"TMenuItem(file1.caption)", {"F", "&Byla"}}}});
    Window w;
    LoadFormLanguage(&w.form, "Main.lng");
    EXPECT_EQ(w.form.windowTitle(), "Mine LT");
    EXPECT_EQ(w.file->title(), "&Byla"); // the copy's key in other letter case still wins
    EXPECT_EQ(w.open->text(), "&Atidaryti");
    EXPECT_EQ(w.button->text(), "Skaityti");
    EXPECT_EQ(w.edit->text(), "NULL"); // no file holds it
    // A language the shipped file does not list takes its first.
    setLanguage("English");
    // The shipped file now lists Deutsch alone while English is chosen. The load that follows must
    // read the file afresh, and takes "Lesen" for the key the copy lacks.
    writeLngFile(at.shipped + "Main.lng", {{"Deutsch"}, {{"TButton(Button5.Caption)", {"Lesen"}}}});
    LoadFormLanguage(&w.form, "Main.lng");
    EXPECT_EQ(w.form.windowTitle(), "Mine EN");
    EXPECT_EQ(w.button->text(), "Lesen");
}

} // namespace form_language_test
