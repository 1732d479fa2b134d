#include "editors/common/config_file.h"

#include <QFile>
#include <QSaveFile>

namespace editors::common {

bool ReadFileBytes(const QString& path, size_t limit, std::vector<uint8_t>& bytes, QString* error) {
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const qint64 n = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), n) != n) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace editors::common
