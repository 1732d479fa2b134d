#include "editors/common/config_file.h"

#include "platform/file_writer.h"

#include <QFile>
#include <QFileInfo>

namespace editors::common {

bool ReadFileBytes(const QString& path, size_t limit, std::vector<uint8_t>& bytes, QString* error) {
    // A pipe would hold the program in open() until someone writes to it; a folder or a device
    // is no configuration either. Refused with no system reason: the caller names it.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        bytes.clear();
        if (error)
            error->clear();
        return false;
    }
    QFile file(path);
    const QByteArray data =
        file.open(QIODevice::ReadOnly) ? file.read(static_cast<qint64>(limit) + 1) : QByteArray();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    bytes.assign(data.begin(), data.end());
    return true;
}

QString WriteFileAtomically(const QString& path, const std::vector<uint8_t>& bytes) {
    try {
        platform::writeFileAtomically(
            path.toStdString(),
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const platform::EFileWriteError& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

} // namespace editors::common
