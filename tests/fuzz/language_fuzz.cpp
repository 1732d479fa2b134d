// Language files as Kanterix translates its windows from them: the HX3 editor's window is
// translated from "Language/HX3.lng" in the language the settings name (with the first byte's
// lowest bit, the file's last language; else the first), and the window's "_Default.lng" and
// "_Checked.lng" companions are written beside it.
#include "fuzz_target.h"

#include "editor_windows.h"
#include "i18n/lng_file.h"
#include "language/form_language.h"
#include "platform/settings.h"

#include <QDir>

namespace language_fuzz {
namespace {

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t mode = s.Byte();
    editors::hx3::THX3_cfg& window = kxfuzz::Hx3Editor();
    const std::string folder = language::languageFolder();
    QDir().mkpath(QString::fromStdString(folder));
    const std::string file = folder + "HX3.lng";
    kxfuzz::WriteWorkFile(file.substr(kxfuzz::WorkFolder().size() + 1), s.Rest());
    std::string chosen;
    if (mode & 1) {
        try {
            const std::vector<std::string> names = i18n::readLngLanguageNames(file);
            if (!names.empty())
                chosen = names.back();
        } catch (const i18n::ELngError&) {
        }
    }
    platform::WriteSetting(platform::kLanguageValue, chosen);
    language::LoadFormLanguage(&window, "HX3.lng");
}

kxfuzz::Seeds seeds() {
    editors::hx3::THX3_cfg& window = kxfuzz::Hx3Editor();
    const std::string english = kxfuzz::WorkFolder() + "/seed.lng";
    language::WriteDefaultTexts(&window, english);
    i18n::LngFile file = i18n::readLngFile(english);
    // A second language with a text for some keys, none for others.
    file.languages.push_back("Fran\xE7"
                             "ais");
    for (size_t i = 0; i < file.entries.size(); ++i)
        file.entries[i].texts.push_back(i % 3 ? "\xC7"
                                                "a fait 5\x80 " +
                                                    file.entries[i].key
                                              : "");
    kxfuzz::Bytes first{0}, last{1};
    const std::string bytes = i18n::serializeLng(file);
    first.insert(first.end(), bytes.begin(), bytes.end());
    last.insert(last.end(), bytes.begin(), bytes.end());
    return {{"hx3-english", first}, {"hx3-french", last}};
}

const kxfuzz::Registration registration("language", run, seeds);
} // namespace
} // namespace language_fuzz
