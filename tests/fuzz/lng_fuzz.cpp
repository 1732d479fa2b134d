// Language files as Lexmill opens them, and the format's own reader: whatever a file holds, a
// file that reads is written back to the same languages and entries.
#include "fuzz_target.h"

#include "i18n/lng_file.h"
#include "lexmill/main_frm.h"

#include <cstdlib>

namespace lng_fuzz {
namespace {

void run(kxfuzz::Input input) {
    const std::string bytes = kxfuzz::ToString(input);
    try {
        std::string tolerated;
        const i18n::LngFile file = i18n::parseLng(bytes, "fuzz.lng", &tolerated);
        const i18n::LngFile back = i18n::parseLng(i18n::serializeLng(file), "back.lng");
        if (back.languages != file.languages || back.entries.size() != file.entries.size())
            std::abort();
        for (size_t i = 0; i < file.entries.size(); ++i)
            if (back.entries[i].key != file.entries[i].key ||
                back.entries[i].texts != file.entries[i].texts)
                std::abort();
    } catch (const i18n::ELngError&) {
    }
    static TMainFrm* window = new TMainFrm;
    window->OpenLanguageFile(QString::fromStdString(kxfuzz::WriteWorkFile("fuzz.lng", input)));
}

kxfuzz::Seeds seeds() {
    i18n::LngFile file;
    file.languages = {"English", "Deutsch", "Fran\xE7" "ais"};
    file.entries.push_back({"Caption", {"Settings", "Einstellungen", "R\xE9glages"}});
    file.entries.push_back({"Zone", {"Z\xFCrich-Ost", "", "\xC7" "a fait 5\x80"}});
    i18n::LngFile empty;
    empty.languages = {"English"};
    // Counts far beyond what the file holds, refused before anything is allocated (without
    // that bound, tens of gigabytes are asked for).
    const kxfuzz::Bytes countless{0xFF, 0xFF, 0xFF, 0x7F};
    kxfuzz::Bytes entryless = kxfuzz::ToBytes(i18n::serializeLng(empty));
    entryless.resize(entryless.size() - 4);
    entryless.insert(entryless.end(), countless.begin(), countless.end());
    return {{"three-languages.lng", kxfuzz::ToBytes(i18n::serializeLng(file))},
            {"no-entries.lng", kxfuzz::ToBytes(i18n::serializeLng(empty))},
            {"languages-2147483647.lng", countless},
            {"entries-2147483647.lng", entryless}};
}

const kxfuzz::Registration registration("lng", run, seeds);
} // namespace
} // namespace lng_fuzz
