/*
 * Translates a window with a TGLanguage made for that one call. translate() exports the window's
 * texts to the default file, parses the language file into TextTable, sets the texts on the form
 * and then merges the default file's new keys into the checked file, so each step relies on the
 * ones before it. exact_ and folded_ hold row numbers of TextTable and must change together with
 * it. A language file that cannot be read raises ELngError, which translate() shows; failures to
 * write the two companion files come back as false and do not stop the translation.
 */
#include "language/form_language.h"

#include "classlib/metadata/control_metadata.h"
#include "i18n/lng_file.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/registry.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace language {

using namespace i18n;

namespace {

// Returned for an unknown key. It is not empty, so callers that test isEmpty() put it on the
// control, while a key whose text is empty leaves the control as it is.
const QString kNull = QStringLiteral("NULL");

// "sub/Main_Default.lng" becomes "Main_Default.lng" in that folder. Used for the files written
// here and for reading the default file back; the language file goes through languageFilePath
// instead.
std::string pathIn(const QString& fileName) {
    // Only the file-name part counts: the companions always live in the "Language" folder.
    return languageFolder() + QFileInfo(fileName).fileName().toStdString();
}

bool fileExists(const std::string& path) {
    return QFileInfo::exists(QString::fromStdString(path));
}

// Builds the key with TranslatableText::key(), which WriteDefaultTexts uses too, so that lookups
// and exported files spell a property's key the same way.
QString keyOf(const classlib::Component& c, const QString& path) {
    return classlib::TranslatableText{
        classlib::TranslatableText::Property, c.className(), c.name(), path, -1, QString()}
        .key();
}

// Converts before clipping because the limit counts bytes of the encoded string. Unclipped, one
// text over 255 bytes would make the writer refuse the whole file.
std::string ansi(const QString& s) {
    return clipLngString(platform::toAnsi(s));
}

// Cuts at the first dot: "Main.lng" gives "Main", and so does "Main.v2.lng". A name without a dot
// is kept whole.
QString baseName(const QString& languageFile) {
    const int dot = languageFile.indexOf(QLatin1Char('.'));
    return dot < 0 ? languageFile : languageFile.left(dot);
}

} // namespace

// The trailing slash is needed, since pathIn appends the file name directly.
std::string languageFolder() {
    return platform::programFolder() + "Language/";
}

std::string languageFilePath(const QString& fileName) {
    return platform::programFile("Language/" + fileName.toStdString());
}

// The two indexes go with the table: a row number left in them would point past its end.
void TGLanguage::ClearTexts() {
    TextTable.clear();
    exact_.clear();
    folded_.clear();
}

void TGLanguage::LoadLanguageNames(const QString& fileName) {
    const std::string path = languageFilePath(fileName);
    if (!fileExists(path))
        return;
    // Appends without clearing; LoadLanguageFile starts the list afresh, so calling both does not
    // double the names.
    for (const std::string& name : readLngLanguageNames(path))
        LanguageList.append(platform::fromAnsi(name));
}

void TGLanguage::LoadLanguageFile(const QString& fileName) {
    const std::string path = languageFilePath(fileName);
    if (!fileExists(path))
        return;
    // Parse first, so that a damaged file leaves the translator as it was.
    std::string unread;
    // Passing `unread` makes bytes after the last entry a warning instead of an exception; other
    // damage still throws here, before a member has changed.
    LngFile file = readLngFile(path, &unread);
    readWarning_ = QString::fromStdString(unread);
    ClearTexts();
    LanguageList.clear();
    // A wanted language counts as given even when it is an empty string; the registry is asked
    // only when none was set.
    const QString wanted = wanted_ ? *wanted_ : ReadLanguageSetting();
    // Stays 0 when no name matches: with "English" and "Deutsch" in the file and "Polski" wanted,
    // the texts come from the first column.
    size_t chosen = 0;
    for (size_t i = 0; i < file.languages.size(); ++i) {
        LanguageList.append(platform::fromAnsi(file.languages[i]));
        // Compared as the setting keeps it (UTF-8): a byte the code page reads as no letter is
        // "?" there.
        if (QString::fromStdString(LanguageList.back().toStdString()) == wanted)
            chosen = i;
    }
    // A file without languages has no name to take, and indexing the empty list would be out of
    // range.
    if (!file.languages.empty())
        LanguageName = LanguageList[qsizetype(chosen)];
    TextTable.reserve(file.entries.size());
    for (const LngEntry& e : file.entries) {
        TGStringItem item;
        // `chosen` is a column in each entry's texts. An entry without that column keeps an empty
        // text, so its key is known but its control is left unchanged.
        if (chosen < e.texts.size())
            item.Text = platform::fromAnsi(e.texts[chosen]);
        TextTable.emplace_back(platform::fromAnsi(e.key), std::move(item));
    }
    // Must come before addShippedTexts, whose hasKey() reads the indexes to see what the file
    // already supplied.
    indexTexts();
    addShippedTexts(fileName, path);
}

void TGLanguage::addShippedTexts(const QString& fileName, const std::string& path) {
    // A user's copy (saved with Lexmill) was made from the file shipped then: the keys a later
    // version ships are taken from the shipped file, in the language of the same name (else its
    // first), and the copy's own texts stay first.
    const std::string shipped = platform::shippedFolder() + "Language/" + fileName.toStdString();
    // Equal paths mean the shipped file is the one just loaded, so it has nothing to add.
    if (shipped == path || !fileExists(shipped))
        return;
    LngFile file;
    try {
        file = readLngFile(shipped);
    } catch (const ELngError&) {
        // Called without a string for unread bytes, so a shipped file with data after its last
        // entry also ends up here.
        return; // the copy is what this user reads: a damaged shipped file adds nothing
    }
    // The column is looked up by name again because the shipped file may list its languages in
    // another order than the copy.
    size_t chosen = 0;
    for (size_t i = 0; i < file.languages.size(); ++i)
        if (platform::fromAnsi(file.languages[i]) == LanguageName) {
            chosen = i;
            break;
        }
    for (const LngEntry& e : file.entries) {
        const QString key = platform::fromAnsi(e.key);
        // Also true for a key that differs only in case, so a shipped "MAINFORM" does not join a
        // copy's "MainForm".
        if (hasKey(key))
            continue;
        TGStringItem item;
        if (chosen < e.texts.size())
            item.Text = platform::fromAnsi(e.texts[chosen]);
        TextTable.emplace_back(key, std::move(item));
        // Indexed as it comes: a key the shipped file repeats is taken once.
        exact_.insert(key, int(TextTable.size() - 1));
        // QHash::insert replaces an existing value, but hasKey() has just shown that neither index
        // holds this key, so no earlier row is displaced.
        folded_.insert(key.toCaseFolded(), int(TextTable.size() - 1));
    }
}

// The indexes hold row numbers rather than pointers, so they stay valid when TextTable grows and
// moves its rows.
void TGLanguage::indexTexts() {
    exact_.clear();
    folded_.clear();
    exact_.reserve(qsizetype(TextTable.size()));
    folded_.reserve(qsizetype(TextTable.size()));
    for (int i = 0; i < int(TextTable.size()); ++i) {
        // The first of repeated keys wins.
        const QString& key = TextTable[size_t(i)].first;
        // insert() would overwrite the earlier row, hence the test. With "Abc" in row 0 and "ABC"
        // in row 1, exact_ holds both, while folded_ leads to row 0.
        if (!exact_.contains(key))
            exact_.insert(key, i);
        const QString folded = key.toCaseFolded();
        if (!folded_.contains(folded))
            folded_.insert(folded, i);
    }
}

QString TGLanguage::ReadLanguageSetting() {
    return QString::fromStdString(platform::RegReadString(kSettingsKey, kLanguageValue));
}

void TGLanguage::RegisterForm(QWidget* form) {
    if (!form)
        return;
    // Forms are told apart by object name, not by pointer. A name already listed is not translated
    // again; it has to be unregistered first.
    for (const auto& f : FormList)
        if (f.first == form->objectName())
            return;
    FormList.emplace_back(form->objectName(), form);
    TranslateControl(form);
}

void TGLanguage::UnregisterForm(QWidget* form) {
    if (!form)
        return;
    std::erase_if(FormList, [&](const auto& f) { return f.first == form->objectName(); });
}

void TGLanguage::TranslateControl(QWidget* form) {
    // The window's title is filed under the bare object name, unlike the properties, whose keys
    // come from keyOf.
    const QString caption = LookupText(form->objectName());
    if (!caption.isEmpty())
        classlib::setFormCaption(form, caption);
    for (const classlib::Component& c : classlib::ownedComponents(form))
        TranslateComponent(c);
}

void TGLanguage::TranslateComponent(classlib::Component c) {
    if (classlib::isUntranslatedClass(c.className()))
        return;
    for (const classlib::PublishedProperty& p : c.properties()) {
        switch (p.kind) {
        case classlib::PropertyKind::Text: {
            const QString key = keyOf(c, p.name);
            // `break` leaves only the switch, so the component's other properties are still
            // visited. Without this test the added component would show "NULL".
            if (classlib::isAddedComponent(c.object()) && !hasKey(key))
                break;
            const QString text = LookupText(key);
            if (!text.isEmpty())
                c.setText(p, text);
            break;
        }
        // Columns are numbered from 0, so the first one is looked up as Title[0].Caption.
        case classlib::PropertyKind::GridColumns:
            for (int i = 0, n = c.itemCount(p); i < n; ++i) {
                const QString text =
                    LookupText(keyOf(c, QStringLiteral("Title[%1].Caption").arg(i)));
                if (!text.isEmpty())
                    c.setItemText(p, i, text);
            }
            // Ends the work on this component: properties listed after its columns are not
            // visited. Tree nodes below do the same.
            return;
        case classlib::PropertyKind::TreeNodes:
            for (int i = 0, n = c.itemCount(p); i < n; ++i) {
                const QString text = LookupText(keyOf(c, QStringLiteral("Item[%1]").arg(i)));
                if (!text.isEmpty())
                    c.setItemText(p, i, text);
            }
            return;
        }
    }
}

// Tells a missing key from one with an empty text, which LookupText's result alone does not show
// when a file's text happens to be "NULL".
bool TGLanguage::hasKey(const QString& key) const {
    return exact_.contains(key) || folded_.contains(key.toCaseFolded());
}

QString TGLanguage::LookupText(const QString& key) const {
    if (auto it = exact_.constFind(key); it != exact_.cend())
        return TextTable[size_t(*it)].second.Text;
    // Reached only without an exact match, so two keys that differ only in case can each have
    // their own text.
    if (auto it = folded_.constFind(key.toCaseFolded()); it != folded_.cend())
        return TextTable[size_t(*it)].second.Text;
    return kNull;
}

void WriteDefaultTexts(const QWidget* form, const std::string& path) {
    LngFile file;
    file.languages = {"English"};
    for (const classlib::TranslatableText& t : classlib::translatableTexts(form)) {
        // The caption is written even when empty; other texts only when they have one.
        if (t.kind != classlib::TranslatableText::FormCaption && t.value.isEmpty())
            continue;
        file.entries.push_back({ansi(t.key()), {ansi(t.value)}});
    }
    // Leaves an unchanged file alone; an ELngError passes to the caller, and ExportDefaults turns
    // it into false.
    refreshLngFile(path, file);
}

bool TGLanguage::ExportDefaults(const QWidget* form, const QString& defaultFile) {
    // Without the folder the companions are skipped; the translation itself goes on.
    if (!platform::makeFolders(languageFolder()))
        return false;
    try {
        WriteDefaultTexts(form, pathIn(defaultFile));
    } catch (const ELngError&) {
        return false;
    }
    return true;
}

bool TGLanguage::MergeLanguageFile(const QWidget*, const QString& languageFile,
                                   const QString& checkedFile, const QString& defaultFile) {
    const std::string languagePath = languageFilePath(languageFile);
    const std::string defaultPath = pathIn(defaultFile);
    if (!fileExists(languagePath) || !fileExists(defaultPath))
        return false;
    try {
        // Read without a string for unread bytes, so a language file with data after its last
        // entry throws, and no checked file is made from a part of it.
        LngFile merged = readLngFile(languagePath);
        const LngFile defaults = readLngFile(defaultPath);
        // Folded like the second step of LookupText: a key the translator would find in another
        // case is not new.
        QSet<QString> known;
        for (const LngEntry& e : merged.entries)
            known.insert(platform::fromAnsi(e.key).toCaseFolded());
        const size_t languages = merged.languages.size();
        for (const LngEntry& d : defaults.entries) {
            const QString folded = platform::fromAnsi(d.key).toCaseFolded();
            if (known.contains(folded))
                continue;
            // Keeps a key that the default file repeats from being appended twice.
            known.insert(folded);
            const std::string text = d.texts.empty() ? std::string() : d.texts.front();
            // The format needs one text per language, so the default text fills every column: with
            // 3 languages, a new "Read" is stored three times until someone translates it.
            merged.entries.push_back({d.key, std::vector<std::string>(languages, text)});
        }
        // Only the checked file is written; the language file is just read.
        refreshLngFile(pathIn(checkedFile), merged);
    } catch (const ELngError&) {
        return false;
    }
    return true;
}

namespace {

// A damaged file is read again for every window it translates and at every language change;
// its user hears about each damage once.
void warnOnce(const QString& warning) {
    // Keyed by the whole message and kept until the program ends, so a different damage in the
    // same file is still shown.
    static QSet<QString> shown;
    if (warning.isEmpty() || shown.contains(warning))
        return;
    // Recorded before the box opens, so a translation started while it is open does not show a
    // second one.
    shown.insert(warning);
    platform::MessageBox(warning + QStringLiteral(" Only the texts before them are used."),
                         QApplication::applicationName(),
                         platform::MB_OK | platform::MB_ICONWARNING);
}

LanguageResult translate(QWidget* form, const QString& languageFile,
                         const std::optional<QString>& language) {
    const QString base = baseName(languageFile);
    const QString defaultFile = base + QStringLiteral("_Default.lng");
    const QString checkedFile = base + QStringLiteral("_Checked.lng");
    TGLanguage translator;
    if (language)
        translator.SetWantedLanguage(*language);
    // Runs before RegisterForm replaces the texts on the form. Its result is not needed: without a
    // default file, MergeLanguageFile returns false and the window is still translated.
    translator.ExportDefaults(form, defaultFile);
    try {
        translator.LoadLanguageNames(languageFile);
        translator.LoadLanguageFile(languageFile);
    } catch (const ELngError& e) {
        platform::MessageBox(QString::fromStdString(e.what()), QApplication::applicationName(),
                             platform::MB_OK | platform::MB_ICONERROR);
        // The form has not been touched yet and the merge is skipped; the caller receives an empty
        // list and an empty name.
        return {};
    }
    warnOnce(translator.ReadWarning());
    // RegisterForm translates only a name that is not listed, so any entry for this form is
    // dropped first.
    translator.UnregisterForm(form);
    translator.RegisterForm(form);
    // Comes after ExportDefaults because it reads the default file back from disk.
    translator.MergeLanguageFile(form, languageFile, checkedFile, defaultFile);
    return {translator.LanguageList, translator.LanguageName};
}

} // namespace

LanguageResult LoadFormLanguage(QWidget* form, const QString& languageFile,
                                const std::optional<QString>& language) {
    return translate(form, languageFile, language);
}

void LoadChildLanguage(QWidget* form, const QString& languageFile,
                       const std::optional<QString>& language) {
    // The language list and name are dropped; errors and warnings are still shown by translate().
    translate(form, languageFile, language);
}

void MarkAddedComponent(QObject* component) {
    classlib::markAddedComponent(component);
}

} // namespace language
