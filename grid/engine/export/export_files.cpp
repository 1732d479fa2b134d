#include "grid/engine/export/export_files.h"

#include <QFile>
#include <QSaveFile>

namespace grid {

void WriteWholeFile(const QString& fileName, const QByteArray& data) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EGridFileError("Cannot create file \"" + fileName.toStdString() +
                             "\": " + file.errorString().toStdString());
    if (file.write(data) != data.size() || !file.commit())
        throw EGridFileError("Cannot write file \"" + fileName.toStdString() +
                             "\": " + file.errorString().toStdString());
}

QByteArray ReadWholeFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EGridFileError("Cannot open file \"" + fileName.toStdString() +
                             "\": " + file.errorString().toStdString());
    return file.readAll();
}

QByteArray Utf16Bytes(const std::u16string& text, bool bigEndian) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(2 + 2 * text.size()));
    auto put = [&](char16_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    };
    put(0xFEFF);
    for (char16_t u : text)
        put(u);
    return out;
}

} // namespace grid
