#include "app/entry.h"
#include "app/form2.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "classlib/metadata/control_metadata.h"
#include "editors/common/device_editor.h"
#include "editors/register_all.h"
#include "i18n/lng_file.h"
#include "language/form_language.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "platform/testing/test_support.h"
#include "platform/text_codec.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace shipped_language_test {

namespace {

const QString kShipped = QStringLiteral(KX_BINARY_DIR "/app/Language");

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
        app::hooks().translateForm = [](QWidget* form, const QString& file) {
            language::LanguageResult r = language::LoadFormLanguage(form, file);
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

} // namespace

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
}

} // namespace shipped_language_test
