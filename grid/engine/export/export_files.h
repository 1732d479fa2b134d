#pragma once
// What the grid's exports share: the file error they raise and the writing of a file through a
// temporary one renamed over the target, so a failure leaves the old file or none.
#include "platform/file_writer.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <string>
#include <string_view>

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

// How an export's text goes into its file.
enum class TExportTextForm {
    tfUtf8,
    tfLatin1,         // characters above U+00FF as character references
    tfUtf16,          // little-endian, FF FE in front
    tfUtf16BigEndian, // FE FF in front
    tfAnsi,           // the active code page
};

// An export's file written as the rows come: the text goes out in its form in pieces through a
// temporary file, which takes the target's place at Commit. However many rows an export writes,
// it holds one piece; a failure leaves the old file, or none.
class TExportFile {
public:
    // Raises EGridFileError naming the file when it cannot be created.
    TExportFile(const QString& fileName, TExportTextForm form);
    TExportFile(const TExportFile&) = delete;
    TExportFile& operator=(const TExportFile&) = delete;
    TExportFile& operator<<(std::u16string_view text) {
        pending_.append(text);
        if (pending_.size() >= kPiece)
            flush(false);
        return *this;
    }
    // Writes the text as XML character data (as EscapeMarkup makes it); answers whether any of
    // it was left to write.
    bool WriteMarkup(std::u16string_view text, bool quotes);
    // Writes what is left and puts the file in place; raises EGridFileError naming the file
    // when it cannot be written.
    void Commit();

private:
    static constexpr size_t kPiece = 1 << 16;
    // Writes the pending text; a lone first half of a surrogate pair at its end waits for its
    // second half unless `all`.
    void flush(bool all);

    platform::TFileWriter file_;
    TExportTextForm form_;
    std::u16string pending_;
};

// Text as XML character data: &, < and > as references (with `quotes` also " and '), and the
// characters XML forbids (control characters, unpaired surrogates, U+FFFE and U+FFFF) dropped,
// so that every reader takes the file.
std::u16string EscapeMarkup(const std::u16string& text, bool quotes);
// The same, put at the end of `out`.
void AppendMarkup(std::u16string& out, std::u16string_view text, bool quotes);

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
