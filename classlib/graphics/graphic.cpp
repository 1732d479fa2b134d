/*
 * Moves whole files to and from byte vectors and reports failures as EGraphicFileError, so that
 * picture classes need only convert bytes in LoadFromBytes and SaveToBytes.
 */
#include "classlib/graphics/graphic.h"

#include "platform/file_writer.h"

#include <QFile>

namespace classlib {

std::vector<uint8_t> readWholeFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EGraphicFileError("Cannot open file \"" + path.toStdString() + "\"");
    QByteArray data = f.readAll();
    // readAll returns whatever it got before a failure, so only error() tells a partial read from
    // a complete one.
    if (f.error() != QFileDevice::NoError)
        throw EGraphicFileError("Cannot read file \"" + path.toStdString() + "\"");
    return std::vector<uint8_t>(data.begin(), data.end());
}

void writeFileAtomically(const QString& path, std::span<const uint8_t> bytes) {
    try {
        platform::writeFileAtomically(
            path.toStdString(),
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const platform::EFileWriteError& e) {
        // Callers catch EGraphicFileError for reading and writing alike.
        throw EGraphicFileError(e.what());
    }
}

void TGraphic::LoadFromFile(const QString& path) {
    LoadFromBytes(readWholeFile(path));
}

void TGraphic::SaveToFile(const QString& path) const {
    writeFileAtomically(path, SaveToBytes());
}

} // namespace classlib
