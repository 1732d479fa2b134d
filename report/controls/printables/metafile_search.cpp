#include "report/controls/printables/metafile_search.h"

#include "classlib/emf/emf_records.h"
#include "classlib/emf/metafile.h"
#include "platform/text_codec.h"
#include "platform/thread_call.h"

#include <QCoreApplication>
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
    std::unique_lock lock(searchMutex(), std::defer_lock);
    if (platform::isMainThread()) {
        while (!lock.try_lock())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } else {
        lock.lock();
    }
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
