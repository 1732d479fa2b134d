#pragma once
// What the grid's exports share: the file error they raise and the writing of a whole file
// through a temporary one renamed over the target, so a failure leaves the old file or none.
#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <string>

namespace grid {

class EGridFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises EGridFileError naming the file when it cannot be written.
void WriteWholeFile(const QString& fileName, const QByteArray& data);
// Raises EGridFileError naming the file when it cannot be opened.
QByteArray ReadWholeFile(const QString& fileName);

// UTF-16 text as bytes: little-endian with FF FE in front, or big-endian with FE FF.
QByteArray Utf16Bytes(const std::u16string& text, bool bigEndian);

} // namespace grid
