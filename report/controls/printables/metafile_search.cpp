#include "report/controls/printables/metafile_search.h"

#include "classlib/emf/emf_records.h"
#include "classlib/emf/metafile.h"
#include "platform/text_codec.h"

#include <QString>
#include <mutex>

namespace report {

namespace {

std::mutex& searchMutex() {
    static std::mutex m;
    return m;
}

} // namespace

bool StrInMetafile(const std::string& text, const classlib::TMetafile& metafile, bool matchCase) {
    // An empty text would be found in every record.
    if (text.empty())
        return false;
    // Another thread holds it only while it reads a metafile: nothing to serve meanwhile.
    std::lock_guard lock(searchMutex());
    QString wanted = platform::fromAnsi(text);
    if (!matchCase)
        wanted = wanted.toUpper();
    bool found = false;
    classlib::EnumEnhMetaFile(metafile.bytes(), [&](const classlib::EmfRecord& r) {
        if (std::optional<std::u16string> t = classlib::emfRecordText(r)) {
            QString s = QString::fromStdU16String(*t);
            if (!matchCase)
                s = s.toUpper();
            found = s.contains(wanted);
        }
        return !found;
    });
    return found;
}

} // namespace report
