#pragma once
// What the grid's exports share: the file error they raise and the writing of a whole file
// through a temporary one renamed over the target, so a failure leaves the old file or none.
#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <string>

namespace grid {

class TVlCustomGridControl;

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

// Text as XML character data: &, < and > as references (with `quotes` also " and '), and the
// characters XML forbids (control characters, unpaired surrogates, U+FFFE and U+FFFF) dropped,
// so that every reader takes the file.
std::u16string EscapeMarkup(const std::u16string& text, bool quotes);

// An export's pass over the grid's rows: every row can be read while it lasts (the data-aware
// grid's record window widens to all records), Row points the cell information at one, and the
// end puts back what the grid showed, also when the export fails.
class TGridRowWalk {
public:
    explicit TGridRowWalk(TVlCustomGridControl& grid);
    ~TGridRowWalk();
    TGridRowWalk(const TGridRowWalk&) = delete;
    TGridRowWalk& operator=(const TGridRowWalk&) = delete;
    void Row(int ARow);

private:
    TVlCustomGridControl& grid_;
};

} // namespace grid
