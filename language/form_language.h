#pragma once
// The form translator: reads a window's texts from a language file of the "Language" folder, sets
// them on the window's controls, and writes the window's current texts as a one-language default
// file and a checked copy of the language file carrying the window's new keys.
#include "platform/settings.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace classlib {
class Component;
}

namespace language {

using platform::kLanguageValue;
using platform::kSettingsKey;

// The text of one key in the chosen language.
struct TGStringItem {
    QString Text;
};

// "<program folder>/Language/": where the companions are written.
std::string languageFolder();
// The language file of that name to read: the user's copy, else the shipped one.
std::string languageFilePath(const QString& fileName);

class TGLanguage {
public:
    // Window name -> window, of the windows registered with this translator.
    std::vector<std::pair<QString, QPointer<QWidget>>> FormList;
    QString LanguageName;
    QStringList LanguageList;
    // Key -> text of the chosen language, in file order.
    std::vector<std::pair<QString, TGStringItem>> TextTable;

    void ClearTexts();
    // Appends the language names of `fileName` (in the "Language" folder) to LanguageList.
    // A missing file adds none; a damaged one raises ELngError.
    void LoadLanguageNames(const QString& fileName);
    // Loads the texts of the chosen language. A missing file leaves the translator without texts;
    // a damaged one raises ELngError and changes nothing. Bytes after the last entry are left
    // unread: the texts before them are loaded and ReadWarning() says what was left. Keys that
    // a user's copy lacks are taken from the shipped file.
    void LoadLanguageFile(const QString& fileName);
    // What the last LoadLanguageFile left unread; empty when it read the whole file.
    const QString& ReadWarning() const { return readWarning_; }
    // The registry value "Language": the user's, else the machine's copied to the user's.
    QString ReadLanguageSetting();
    // The language LoadLanguageFile chooses from now on, in place of the registry's (a window
    // holds the language it shows, whatever another running program stores meanwhile).
    void SetWantedLanguage(const QString& language) { wanted_ = language; }

    void RegisterForm(QWidget* form);
    void UnregisterForm(QWidget* form);
    void TranslateControl(QWidget* form);
    void TranslateComponent(classlib::Component component);
    // The text of `key`: first exact match, else first match ignoring case, else "NULL".
    QString LookupText(const QString& key) const;

    // Writes the window's current texts as a one-language ("English") file in the "Language"
    // folder. Returns false when the folder or the file cannot be made.
    bool ExportDefaults(const QWidget* form, const QString& defaultFile);
    // Writes the language file with the default file's new keys appended as the checked file.
    // Returns false when nothing was written.
    bool MergeLanguageFile(const QWidget* form, const QString& languageFile,
                           const QString& checkedFile, const QString& defaultFile);

private:
    void indexTexts();
    void addShippedTexts(const QString& fileName, const std::string& path);
    bool hasKey(const QString& key) const;

    std::optional<QString> wanted_;
    QHash<QString, int> exact_;
    QHash<QString, int> folded_;
    QString readWarning_;
};

// Marks a component that this program adds to a window of the original: where a language file
// made before it lacks its key, it keeps its own text instead of showing "NULL".
void MarkAddedComponent(QObject* component);

// What LoadFormLanguage hands to the main window.
struct LanguageResult {
    QStringList LanguageList;
    QString LanguageName;
};

// Translates `form` from `languageFile` with a translator of its own and writes the window's
// "_Default.lng" and "_Checked.lng" companions. A damaged language file is reported in a message
// box and leaves the window's texts as they were. A file with bytes after its last entry
// translates from the entries before them, with a warning shown once per program run for each
// such damage, and gets no checked file. The language is `language` where given, else the
// registry's.
LanguageResult LoadFormLanguage(QWidget* form, const QString& languageFile,
                                const std::optional<QString>& language = std::nullopt);
// The same, for windows that do not take over the language list.
void LoadChildLanguage(QWidget* form, const QString& languageFile,
                       const std::optional<QString>& language = std::nullopt);

// The window's current texts as a one-language language file ("English"), written to `path`.
void WriteDefaultTexts(const QWidget* form, const std::string& path);

} // namespace language
