#include "classlib/graphics/graphic.h"

#include <QFile>
#include <QSaveFile>

namespace classlib {

std::vector<uint8_t> readWholeFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EGraphicFileError("Cannot open file \"" + path.toStdString() + "\"");
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EGraphicFileError("Cannot read file \"" + path.toStdString() + "\"");
    return std::vector<uint8_t>(data.begin(), data.end());
}

void writeFileAtomically(const QString& path, std::span<const uint8_t> bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !f.commit())
        throw EGraphicFileError("Cannot create file \"" + path.toStdString() + "\"");
}

void TGraphic::LoadFromFile(const QString& path) {
    LoadFromBytes(readWholeFile(path));
}

void TGraphic::SaveToFile(const QString& path) const {
    writeFileAtomically(path, SaveToBytes());
}

} // namespace classlib
