#include "app/entry.h"
#include "app/form2.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "classlib/controls/number_said.h"
#include "classlib/controls/popup.h"
#include "classlib/dbctrls/db_controls.h"
#include "classlib/dbctrls/db_grid.h"
#include "classlib/format/format_settings.h"
#include "classlib/format/number_reading.h"
#include "classlib/metadata/control_metadata.h"
#include "editors/common/device_editor.h"
#include "editors/common/form_parts.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/hx3/hx3_zones.h"
#include "editors/register_all.h"
#include "i18n/lng_file.h"
#include "language/form_language.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

namespace shipped_language_test {

namespace {

const QString kShipped = (QString(KX_BINARY_DIR) + "/app/Language");

std::map<QString, QString> textsOf(const QWidget* form) {
    std::map<QString, QString> out;
    for (const classlib::TranslatableText& t : classlib::translatableTexts(form))
        out.emplace(t.key(), t.value);
    return out;
}

// Kanterix with the shipped language files in its program folder and the real translator.
class ShippedLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        editors::RegisterAll();
        platform::setProgramFolder(dir.path().toStdString() + "/");
        QDir().mkpath(dir.filePath("Language"));
        for (const QString& name : QDir(kShipped).entryList({"*.lng"}, QDir::Files))
            ASSERT_TRUE(QFile::copy(kShipped + "/" + name, dir.filePath("Language/" + name)));
        app::hooks().translateForm = [](QWidget* form, const QString& file,
                                        const QString& language) {
            language::LanguageResult r = language::LoadFormLanguage(form, file, language);
            return app::TranslationResult{r.LanguageList, r.LanguageName};
        };
    }
    void TearDown() override {
        app::DestroyApplicationForms();
        app::hooks() = app::AppHooks{};
        platform::setProgramFolder({});
    }
    std::string languageFile(const char* name) const {
        return dir.filePath(QString("Language/") + name).toStdString();
    }
    QTemporaryDir dir;
    testing_support::DialogRecorder dialogs; // the editor's notice of a missing default file
};

// A text the user sees on a window, found by walking its widgets (not from a list of names).
struct ShownText {
    std::string where;
    QString text;
};

bool insideAny(const QWidget* w, const QWidget* top, bool (*kind)(const QWidget*)) {
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (kind(p))
            return true;
    return false;
}

// Every caption, label, button, check box, group box, tab, tree node, grid column title and menu
// item of `form` (the status bar, dialogs of its own and the editors inside the main window's
// client area are not the window's texts).
std::vector<ShownText> shownTexts(QWidget* form) {
    std::vector<ShownText> out;
    out.push_back({"caption", form->windowTitle()});
    auto add = [&](const QWidget* w, const QString& what, const QString& text) {
        if (!text.isEmpty())
            out.push_back({(w->objectName() + " " + what).toStdString(), text});
    };
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->objectName().startsWith("qt_") ||
            insideAny(w, form,
                      [](const QWidget* p) {
                          return qobject_cast<const QStatusBar*>(p) ||
                                 qobject_cast<const QMdiArea*>(p) ||
                                 qobject_cast<const QComboBox*>(p) ||
                                 qobject_cast<const QAbstractSpinBox*>(p) ||
                                 qobject_cast<const QAbstractItemView*>(p) ||
                                 qobject_cast<const QDialog*>(p);
                      }) ||
            qobject_cast<QStatusBar*>(w) || qobject_cast<QMdiArea*>(w) ||
            (qobject_cast<QDialog*>(w) && w != form))
            continue;
        if (auto* l = qobject_cast<QLabel*>(w))
            add(w, "label", l->text());
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(w, "button", b->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(w, "group", g->title());
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                add(w, "tab", tabs->tabText(i));
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                add(w, "node", (*it)->text(0));
        }
        if (auto* grid = qobject_cast<classlib::TDBGrid*>(w))
            for (int c = 0; c < grid->Model()->columnCount(); ++c)
                add(w, "column " + QString::number(c),
                    grid->Model()->headerData(c, Qt::Horizontal).toString());
        if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : bar->actions()) {
                add(w, "menu", a->text());
                if (a->menu())
                    for (QAction* item : a->menu()->actions())
                        if (!item->isSeparator())
                            add(w, "item", item->text());
            }
        }
    }
    return out;
}

// A copy of a shipped file with a second language, "Test", whose every text differs.
void addTestLanguage(const std::string& path) {
    i18n::LngFile lng = i18n::readLngFile(path);
    lng.languages.push_back("Test");
    for (i18n::LngEntry& e : lng.entries)
        e.texts.push_back(e.texts[0].empty() ? std::string() : "XX:" + e.texts[0]);
    i18n::writeLngFile(path, lng);
}

} // namespace

TEST_F(ShippedLanguage, EveryShownTextHasItsKeyAndFollowsTheChosenLanguage) {
    for (const char* file :
         {"Main.lng", "Settings.lng", "HX2.lng", "HX3.lng", "JQ8.lng", "HX3_Zn.lng"})
        addTestLanguage(languageFile(file));
    platform::WriteSetting("Language", "Test");
    app::CreateApplicationForms();
    MainForm->LoadFormLanguage(Form2, "Settings.lng");
    std::vector<std::pair<QWidget*, const char*>> windows{{MainForm, "Main.lng"},
                                                          {Form2, "Settings.lng"}};
    std::vector<std::unique_ptr<QWidget>> editors;
    for (auto [className, file] : {std::pair{editors::kClassHX2, "HX2.lng"},
                                   {editors::kClassHX3, "HX3.lng"},
                                   {editors::kClassJQ8, "JQ8.lng"}}) {
        const editors::DeviceEditorOps* ops = editors::FindDeviceEditor(className);
        ASSERT_TRUE(ops && ops->Create);
        editors.emplace_back(ops->Create(*MainForm)); // as the Devices menu makes it
        MainForm->LoadChildLanguage(editors.back().get(), file);
        windows.push_back({editors.back().get(), file});
        if (auto* zones = editors.back()->findChild<QDialog*>("HX3_Zones")) {
            MainForm->LoadFormLanguage(zones, "HX3_Zn.lng");
            windows.push_back({zones, "HX3_Zn.lng"});
        }
    }
    ASSERT_EQ(windows.size(), 6u);
    // The main window's messages follow the language as well.
    for (const char* message :
         {"PortMissingText", "PortDeniedText", "PortBusyText", "PortUnpluggedText",
          "PortNotSerialText", "PortFailedText", "NoEditorText", "NoPortText"})
        EXPECT_TRUE(MainForm->MessageText(message).startsWith("XX:") &&
                    MainForm->MessageText(message).size() > 20)
            << message;
    for (auto [form, file] : windows) {
        SCOPED_TRACE(file);
        // Every key the window has is shipped.
        std::set<QString> shipped;
        for (const i18n::LngEntry& e : i18n::readLngFile(languageFile(file)).entries)
            shipped.insert(platform::fromAnsi(e.key));
        for (const classlib::TranslatableText& t : classlib::translatableTexts(form))
            EXPECT_TRUE(shipped.count(t.key())) << t.key().toStdString();
        // Every text shown comes from the file, in the chosen language.
        const std::vector<ShownText> texts = shownTexts(form);
        EXPECT_GT(texts.size(), 4u);
        for (const ShownText& t : texts)
            EXPECT_TRUE(t.text.startsWith("XX:")) << t.where << ": " << t.text.toStdString();
        // Edits and combo boxes carry their key (their texts are values that typing rules and
        // item lists keep), except the data-aware ones and the port box, whose text is the
        // user's port.
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if ((!qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w)) ||
                insideAny(w, form, [](const QWidget* p) {
                    return qobject_cast<const QMdiArea*>(p) || qobject_cast<const QDialog*>(p) ||
                           qobject_cast<const QAbstractItemView*>(p) ||
                           qobject_cast<const QComboBox*>(p) ||
                           qobject_cast<const QAbstractSpinBox*>(p);
                }))
                continue;
            const QString cls = classlib::className(w);
            const QString key = cls + "(" + w->objectName() + ".Text)";
            if (form == Form2 && w == Form2->ComboBox1) {
                EXPECT_FALSE(shipped.count("TComboBox(ComboBox1.Text)"));
            } else if (cls != "TDBComboBox" && cls != "TDBEdit") {
                EXPECT_TRUE(shipped.count(key)) << key.toStdString();
            }
        }
    }
    editors.clear();
}

TEST_F(ShippedLanguage, EveryWindowHasItsFileAndKeepsItsOwnTexts) {
    for (const char* name : {"Main.lng", "Settings.lng", "HX3.lng", "HX3_Zn.lng"})
        EXPECT_TRUE(QFile::exists(kShipped + "/" + name)) << name;

    // What each window shows untranslated, then after translation from the shipped file.
    app::CreateApplicationForms();
    const std::map<QString, QString> mainTexts = textsOf(MainForm);
    ASSERT_GT(mainTexts.size(), 20u);
    const auto expectFileMatches = [&](const QWidget* form, const char* file) {
        const i18n::LngFile lng = i18n::readLngFile(languageFile(file));
        ASSERT_EQ(lng.languages, std::vector<std::string>{"English"}) << file;
        const std::map<QString, QString> shown = textsOf(form);
        for (const auto& [key, value] : shown)
            EXPECT_NE(value, "NULL") << file << ": " << key.toStdString();
        for (const i18n::LngEntry& e : lng.entries) {
            const QString key = platform::fromAnsi(e.key);
            ASSERT_TRUE(shown.count(key)) << file << ": " << e.key;
            EXPECT_EQ(shown.at(key), platform::fromAnsi(e.texts[0])) << file << ": " << e.key;
        }
    };
    expectFileMatches(MainForm, "Main.lng");
    EXPECT_EQ(MainForm->LanguageList, QStringList{"English"});
    EXPECT_EQ(MainForm->LanguageName, "English");

    MainForm->LoadFormLanguage(Form2, "Settings.lng"); // what Settings does before showing it
    expectFileMatches(Form2, "Settings.lng");

    // Each editor, as the Devices menu opens it.
    const struct {
        const QString& className;
        void (TMainForm::*open)();
        QPointer<QWidget> TMainForm::*slot;
        const char* file;
    } editors[] = {{editors::kClassHX2, &TMainForm::HX1v31Click, &TMainForm::EditorHX2, "HX2.lng"},
                   {editors::kClassHX3, &TMainForm::HX31Click, &TMainForm::EditorHX3, "HX3.lng"},
                   {editors::kClassJQ8, &TMainForm::JQ81Click, &TMainForm::EditorJQ8, "JQ8.lng"}};
    int opened = 0;
    for (const auto& e : editors) {
        (MainForm->*e.open)();
        QWidget* editor = MainForm->*e.slot;
        ASSERT_NE(editor, nullptr) << e.file;
        expectFileMatches(editor, e.file);
        if (auto* zones = editor->findChild<QDialog*>("HX3_Zones")) {
            MainForm->LoadFormLanguage(zones, "HX3_Zn.lng"); // as the dialog does when opened
            expectFileMatches(zones, "HX3_Zn.lng");
        }
        ++opened;
    }
    EXPECT_EQ(opened, 3);
}

TEST_F(ShippedLanguage, ChoosingAnotherLanguageRetranslatesTheMainWindow) {
    // A second language beside the shipped English one.
    i18n::LngFile main = i18n::readLngFile(languageFile("Main.lng"));
    main.languages.push_back("Deutsch");
    for (i18n::LngEntry& e : main.entries)
        e.texts.push_back("DE " + e.texts[0]);
    i18n::writeLngFile(languageFile("Main.lng"), main);

    app::CreateApplicationForms();
    const QString english = MainForm->Button5->text();
    ASSERT_FALSE(english.isEmpty());
    EXPECT_EQ(MainForm->LanguageList, (QStringList{"English", "Deutsch"}));

    Form2->FormActivate();
    ASSERT_EQ(Form2->ComboBox2->count(), 2);
    Form2->ComboBox2Change(1);
    EXPECT_EQ(platform::ReadSetting("Language"), "Deutsch");
    EXPECT_EQ(MainForm->LanguageName, "Deutsch");
    EXPECT_EQ(MainForm->Button5->text(), "DE " + english);
    EXPECT_EQ(MainForm->ReadDevice1->text().left(3), "DE ");

    Form2->ComboBox2Change(0);
    EXPECT_EQ(MainForm->LanguageName, "English");
    EXPECT_EQ(MainForm->Button5->text(), english);

    // A file made before the report command has no keys for it: the command keeps its English
    // texts rather than showing "NULL"; the texts of the original keep showing it.
    std::erase_if(main.entries, [](const i18n::LngEntry& e) {
        return e.key.find("ReportButton") != std::string::npos ||
               e.key.find("PrintReport1") != std::string::npos ||
               e.key.find("(Button5.") != std::string::npos;
    });
    i18n::writeLngFile(languageFile("Main.lng"), main);
    Form2->ComboBox2Change(1);
    EXPECT_EQ(MainForm->ReportButton->text(), "Report");
    EXPECT_EQ(MainForm->PrintReport1->text(), "Print Report");
    EXPECT_EQ(MainForm->Button5->text(), "NULL");
}

// Two Kanterix windows, each a program of its own, share the settings file. The language chosen
// in the other one reaches this window by no road: not an editor opened afterwards, nor its zone
// dialog, nor its Settings, which name this window's language; the main window's messages stay
// in it. This window's own choice holds, whatever the other stores after it, and a new start
// takes the language chosen last.
TEST_F(ShippedLanguage, EachWindowShowsTheLanguageItsOwnSettingsChose) {
    for (const char* file : {"Main.lng", "Settings.lng", "HX3.lng", "HX3_Zn.lng"})
        addTestLanguage(languageFile(file));
    app::CreateApplicationForms();
    ASSERT_EQ(MainForm->LanguageName, "English");
    const auto english = [](const QString& text) { return !text.startsWith("XX:"); };
    // Another running Kanterix chooses the second language.
    platform::WriteSetting("Language", "Test");

    MainForm->HX31Click(); // as the Devices menu opens it
    QWidget* editor = MainForm->EditorHX3.data();
    ASSERT_TRUE(editor);
    auto* zones = editor->findChild<QDialog*>("HX3_Zones");
    ASSERT_TRUE(zones);
    MainForm->TranslateForm(zones, "HX3_Zn.lng");      // as the dialog does when it opens
    MainForm->LoadFormLanguage(Form2, "Settings.lng"); // as Settings does before it shows
    Form2->FormActivate();
    for (const auto* window :
         {static_cast<const QWidget*>(MainForm), static_cast<const QWidget*>(editor),
          static_cast<const QWidget*>(zones), static_cast<const QWidget*>(Form2)})
        for (const classlib::TranslatableText& t : classlib::translatableTexts(window))
            EXPECT_TRUE(english(t.value))
                << window->objectName().toStdString() << ": " << t.key().toStdString();
    EXPECT_EQ(Form2->ComboBox2->currentText(), "English");
    EXPECT_TRUE(english(MainForm->MessageText("NoEditorText")));

    // This window's own choice, then the other's again.
    Form2->ComboBox2Change(1);
    EXPECT_EQ(MainForm->Button5->text().left(3), "XX:");
    platform::WriteSetting("Language", "English");
    MainForm->HX31Click();
    ASSERT_TRUE(MainForm->EditorHX3);
    EXPECT_EQ(MainForm->EditorHX3->windowTitle().left(3), "XX:");
    MainForm->LoadFormLanguage(Form2, "Settings.lng");
    Form2->FormActivate();
    EXPECT_EQ(Form2->ComboBox2->currentText(), "Test");
    EXPECT_EQ(Form2->Label1->text().left(3), "XX:");

    // The next start: the language stored last.
    platform::WriteSetting("Language", "Test");
    app::DestroyApplicationForms();
    app::CreateApplicationForms();
    EXPECT_EQ(MainForm->LanguageName, "Test");
    EXPECT_EQ(MainForm->Button5->text().left(3), "XX:");
}

// A number the rule refuses is said in the language chosen, by the name the user sees in it: the
// HX3 editor's Inputs grid names the translated column, the zone dialog its translated label, and
// a page's number edit says why in its hint.
TEST_F(ShippedLanguage, ARefusedNumberIsSaidInTheChosenLanguageByTheTranslatedName) {
    for (const char* file : {"Main.lng", "Settings.lng", "HX3.lng", "HX3_Zn.lng"})
        addTestLanguage(languageFile(file));
    // The editor's records, as shipped.
    const QString config = QString(KX_BINARY_DIR) + "/app/DefaultConfig";
    QDir().mkpath(dir.filePath("DefaultConfig"));
    for (const QString& name : QDir(config).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(config + "/" + name, dir.filePath("DefaultConfig/" + name)));
    platform::WriteSetting("Language", "Test");
    app::CreateApplicationForms();
    MainForm->resize(1100, 800);
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    QApplication::setActiveWindow(MainForm);
    MainForm->HX31Click(); // as the Devices menu opens it
    auto* editor = qobject_cast<editors::hx3::THX3_cfg*>(MainForm->EditorHX3.data());
    ASSERT_TRUE(editor);
    // What the boxes said, once one did.
    auto boxesSaid = [this] {
        (void)QTest::qWaitFor([this] { return !dialogs.texts().empty(); }, 5000);
        QString said;
        for (const QString& t : dialogs.texts())
            said += t + "\n";
        return said;
    };
    auto typeInto = [](QWidget* w, const QString& text) {
        w->setFocus();
        // Each key to what has the focus then: the first opens a cell's editor.
        for (const QChar c : text)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    // "2.5" is no whole number on any desktop ('.' the decimal mark or a separator). The shipped
    // texts quote it in ASCII, which every desktop reads.
    const QString typed = QStringLiteral("2.5");
    const QString quoted = "\"" + typed + "\"";

    // Shows the page that holds `w`.
    auto showPageOf = [editor](QWidget* w) {
        for (int page : {1, 2, 3, 4, 5, 6, 22, 23}) {
            editor->ShowPage(page);
            if (w->isVisibleTo(editor))
                return;
        }
    };
    // The Inputs grid's Speed column.
    classlib::TDBGrid* grid = editor->DBGrid1;
    showPageOf(grid);
    int speed = -1;
    for (const auto& c : grid->Columns())
        if (c->FieldName == "Zn_Speed")
            speed = c->Index();
    ASSERT_GE(speed, 0);
    ASSERT_GT(grid->Model()->rowCount(), 2);
    ASSERT_EQ(grid->Model()->headerData(speed, Qt::Horizontal).toString(), "XX:Speed");
    grid->setFocus();
    grid->setCurrentIndex(grid->Model()->index(2, speed));
    dialogs.clear();
    typeInto(grid, typed);
    QString said = boxesSaid();
    EXPECT_TRUE(said.contains("XX:Speed: XX:" + quoted)) << said.toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    // The zone dialog's Zone Speed, named by its label.
    editor->OpenZoneDialog();
    QDialog* zone = editor->ZoneDialog();
    ASSERT_TRUE(zone && zone->isVisible());
    QApplication::setActiveWindow(zone);
    dialogs.clear();
    editor->ZoneDialog()->DBEdit1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    typeInto(editor->ZoneDialog()->DBEdit1, typed);
    said = boxesSaid();
    EXPECT_TRUE(said.contains("XX:Zone Speed: XX:" + quoted)) << said.toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    zone->hide();

    // A page's number edit (the port): its hint.
    QApplication::setActiveWindow(MainForm);
    showPageOf(editor->Edit13);
    editor->Edit13->setFocus();
    QTest::keyClick(editor->Edit13, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor->Edit13, "1e3");
    said.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* hint = qobject_cast<classlib::THintWindow*>(w); hint && hint->isVisible())
            said += QString::fromStdU16String(hint->Caption()) + "\n";
    EXPECT_TRUE(said.contains("XX:\"1e3\"")) << said.toStdString();
}

// The code pages of the desktops the programs run on: Western and the other single-byte ones,
// Thai, and the double-byte ones of Japanese, Chinese (of China and of Taiwan) and Korean.
const int kCodePages[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256,
                          1257, 1258, 874,  932,  936,  949,  950};

// The shipped files carry no code page: each desktop reads them in its own. Every text reads the
// same on each, whole, without a replacement mark.
TEST_F(ShippedLanguage, EveryShippedTextReadsTheSameOnEveryDesktop) {
    const QStringList files = QDir(kShipped).entryList({"*.lng"}, QDir::Files);
    ASSERT_GE(files.size(), 6);
    int texts = 0;
    for (const QString& file : files) {
        const i18n::LngFile lng = i18n::readLngFile((kShipped + "/" + file).toStdString());
        for (const i18n::LngEntry& e : lng.entries) {
            for (const std::string& text : e.texts) {
                ++texts;
                const QString western = platform::fromAnsiShown(text, 1252);
                for (const int codePage : kCodePages)
                    EXPECT_EQ(platform::fromAnsiShown(text, codePage), western)
                        << file.toStdString() << ": " << e.key << " in code page " << codePage;
                EXPECT_FALSE(western.contains(QChar(0xFFFD))) << e.key;
            }
        }
    }
    EXPECT_GT(texts, 300);
}

namespace {

struct ScopedCodePage {
    int saved = platform::activeCodePage();
    explicit ScopedCodePage(int codePage) { platform::setActiveCodePage(codePage); }
    ~ScopedCodePage() { platform::setActiveCodePage(saved); }
};

// What a screen shows of a text and no letter can be: the replacement mark, or half a pair.
bool readsWhole(const QString& text) {
    for (const QChar c : text)
        if (c == QChar(0xFFFD) || c.isSurrogate())
            return false;
    return true;
}

QString shownHints() {
    QString out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* hint = qobject_cast<classlib::THintWindow*>(w); hint && hint->isVisible())
            out += QString::fromStdU16String(hint->Caption()) + "\n";
    return out;
}

void hideHints() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<classlib::THintWindow*>(w))
            w->hide();
}

void settle() {
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// Each key to what has the focus then: the first opens a cell's editor.
void typeKeys(const QString& text) {
    for (const QChar c : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
    settle();
}

} // namespace

class ShippedOnDesktop : public ShippedLanguage,
                         public ::testing::WithParamInterface<const char*> {};

// On every desktop, Chinese, Japanese and Korean ones among them, each refusal of a number reads
// whole, in the shipped English of both models: the boxes of the Inputs grid and the zone dialog,
// the hints of a page's number edit, a paste that holds no number; and so does every text the
// rule may say there.
TEST_P(ShippedOnDesktop, EveryRefusalOfANumberReadsWhole) {
    const char* desktop = GetParam();
    testing_support::ScopedCLocale c(desktop);
    ScopedCodePage codePage(platform::codePageOfLocale(desktop));
    classlib::ScopedFormatSettings settings(classlib::FormatSettingsFromLocale(
        std::string_view(desktop) == "C" ? QLocale::c() : QLocale(QString(desktop).left(5))));
    const QString config = QString(KX_BINARY_DIR) + "/app/DefaultConfig";
    QDir().mkpath(dir.filePath("DefaultConfig"));
    for (const QString& name : QDir(config).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(config + "/" + name, dir.filePath("DefaultConfig/" + name)));
    app::CreateApplicationForms();
    MainForm->resize(1100, 800);
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    QApplication::setActiveWindow(MainForm);

    int said = 0;
    auto check = [&](const std::string& where, const QString& text, const QString& typed) {
        SCOPED_TRACE(where);
        ++said;
        EXPECT_TRUE(readsWhole(text)) << text.toStdString();
        EXPECT_TRUE(text.contains(typed)) << text.toStdString();
    };
    // What the boxes said, once one did.
    auto boxesSaid = [this] {
        (void)QTest::qWaitFor([this] { return !dialogs.texts().empty(); }, 5000);
        QString out;
        for (const QString& t : dialogs.texts())
            out += t + "\n";
        return out;
    };
    // No whole number, beyond the range, no part of one, no sign, too large, as typed.
    const QStringList refused = {"2.5", "70000", "1e3", "-1", "12345678901234567"};
    // The boxes, hints and texts of one model's editor, as the Devices menu opens it.
    auto refusalsOf = [&](auto* editor, const char* model) {
        ASSERT_TRUE(editor) << model;
        // Every text the rule may say in this window.
        for (const classlib::TNumberText& t : classlib::NumberRuleTexts()) {
            const QString own = classlib::NumberTextsOf(editor)(t.key);
            EXPECT_FALSE(own.isEmpty()) << model << " " << t.key;
            EXPECT_TRUE(readsWhole(own)) << model << " " << t.key << ": " << own.toStdString();
        }
        classlib::TDBGrid* grid = editor->DBGrid1;
        QLineEdit* port = editor->Edit13;
        int speed = -1;
        for (const auto& col : grid->Columns())
            if (col->FieldName == "Zn_Speed")
                speed = col->Index();
        ASSERT_GE(speed, 0);
        for (int page = 0; page < 32 && !grid->isVisibleTo(editor); ++page)
            editor->ShowPage(page);
        for (const QString& typed : refused) {
            dialogs.clear();
            grid->setFocus();
            grid->setCurrentIndex(grid->Model()->index(2, speed));
            settle();
            typeKeys(typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            check(std::string(model) + " Inputs grid, " + typed.toStdString(), boxesSaid(), typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            settle();
        }
        if constexpr (requires { editor->ZoneDialog(); }) {
            for (const QString& typed : refused) {
                editor->OpenZoneDialog();
                QDialog* zones = editor->ZoneDialog();
                ASSERT_TRUE(zones && zones->isVisible());
                QApplication::setActiveWindow(zones);
                dialogs.clear();
                editor->ZoneDialog()->DBEdit1->setFocus();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
                typeKeys(typed);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                check("HX3 zone dialog, " + typed.toStdString(), boxesSaid(), typed);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                zones->hide();
                settle();
            }
        }
        QApplication::setActiveWindow(MainForm);
        for (int page = 0; page < 32 && !port->isVisibleTo(editor); ++page)
            editor->ShowPage(page);
        for (const QString& typed : {QString("1e3"), QString("-1"), QString("1.2.3")}) {
            hideHints();
            port->setFocus();
            QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
            typeKeys(typed);
            check(std::string(model) + " port, " + typed.toStdString(), shownHints(), typed);
        }
        // A paste that holds no number.
        hideHints();
        QGuiApplication::clipboard()->setText("abc");
        QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(port, Qt::Key_V, Qt::ControlModifier);
        check(std::string(model) + " port, a paste", shownHints(), "abc");
        editors::common::showValue(port, "7");
    };
    MainForm->HX1v31Click();
    refusalsOf(qobject_cast<editors::hx2::THX13_cfg*>(MainForm->EditorHX2.data()), "HX2");
    QApplication::setActiveWindow(MainForm);
    MainForm->HX31Click();
    refusalsOf(qobject_cast<editors::hx3::THX3_cfg*>(MainForm->EditorHX3.data()), "HX3");
    EXPECT_EQ(said, 2 * 5 + 5 + 2 * 4);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ShippedOnDesktop,
                         ::testing::Values("C", "de_DE.UTF-8", "ru_RU.UTF-8", "he_IL.UTF-8",
                                           "zh_CN.UTF-8", "zh_TW.UTF-8", "ja_JP.UTF-8",
                                           "ko_KR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 5);
                         });

} // namespace shipped_language_test
