/*
 * Writes the grid's cells as separated text and reads such text back into rows. Saving passes each
 * cell through delimitedField into a TExportFile and commits at the end; loading decodes the whole
 * file first, then runs through it one character at a time. Both directions must agree on quoting
 * and on the separator and line-break character, which the file itself does not record.
 */
#include "grid/engine/export/delimited_text.h"

#include "grid/engine/core/custom_grid_control.h"
#include "grid/engine/export/export_files.h"
#include "platform/text_codec.h"

#include <QString>

namespace grid {

namespace {
std::u16string delimitedField(const std::u16string& text, char16_t separator,
                              char16_t lineBreakChar) {
    std::u16string out;
    out.reserve(text.size() + 2);
    for (char16_t ch : text) {
        // Quotes are doubled and CR becomes lineBreakChar while LF is dropped, so CR LF yields one
        // character: with '|' a cell of two lines, a and b, is written as a|b.
        if (ch == u'"')
            out += u"\"\"";
        else if (ch == u'\r')
            out += lineBreakChar;
        else if (ch != u'\n')
            out += ch;
    }
    if (text.find(separator) != std::u16string::npos || text.find(u'"') != std::u16string::npos)
        return u'"' + out + u'"';
    return out;
}

std::u16string decodeDelimited(const QByteArray& data) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(data[i]); };
    const bool little = data.size() > 1 && byte(0) == 0xFF && byte(1) == 0xFE;
    const bool big = data.size() > 1 && byte(0) == 0xFE && byte(1) == 0xFF;
    if (!little && !big)
        return platform::ansiToWide(std::string_view(data.constData(), data.size()));
    std::u16string text;
    text.reserve(static_cast<size_t>(data.size() / 2));
    // Starts behind the two mark bytes and ignores an odd last byte. FF FE 41 00 gives the single
    // character A.
    for (qsizetype i = 2; i + 1 < data.size(); i += 2)
        text +=
            static_cast<char16_t>(little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1));
    return text;
}
} // namespace

void SaveToTextFile(TVlCustomGridControl& grid, const std::u16string& fileName, char16_t separator,
                    char16_t lineBreakChar, TEncodingKind encoding) {
    const int rows = grid.GetRowCount();
    const int cols = grid.Columns()->Count();
    TExportFile file(QString::fromStdU16String(fileName),
                     encoding == TEncodingKind::ekAnsi      ? TExportTextForm::tfAnsi
                     : encoding == TEncodingKind::ekUnicode ? TExportTextForm::tfUtf16
                                                            : TExportTextForm::tfUtf16BigEndian);
    const std::u16string between(1, separator);
    TGridRowWalk walk(grid);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // The row is made active once, before its first cell is read.
            if (c == 0)
                walk.Row(r);
            file << delimitedField(grid.GetCells(c, r), separator, lineBreakChar)
                 << (c < cols - 1 ? std::u16string_view(between) : std::u16string_view(u"\r\n"));
        }
    file.Commit();
}

void LoadFromTextFile(TVlCustomGridControl& grid, const std::u16string& fileName,
                      char16_t separator, char16_t lineBreakChar) {
    grid.ClearRows();
    const std::u16string text = decodeDelimited(ReadWholeFile(QString::fromStdU16String(fileName)));
    int row = -1, col = -1;
    bool newRow = true;
    // Quotes seen in the current field; an odd count means the position is inside quotes, where a
    // separator is plain text.
    int quotes = 0;
    std::u16string field;
    const auto store = [&] {
        // Rows are added only when their first field is stored, so the line end closing the file
        // leaves no empty row behind.
        if (newRow) {
            grid.AddRow(1);
            ++row;
            col = -1;
            newRow = false;
        }
        ++col;
        grid.SetCells(col, row, field);
        if (grid.OnLoadProgress)
            grid.OnLoadProgress(&grid, col, row);
        field.clear();
        quotes = 0;
    };
    for (char16_t ch : text) {
        if (ch == separator) {
            if (quotes % 2 == 1)
                field += ch;
            else
                store();
        } else if (ch == lineBreakChar) {
            field += u"\r\n";
        } else if (ch == u'"') {
            ++quotes;
            // Odd quotes after the opening one are the second half of a doubled pair. "a""b" gives
            // a"b, as the third quote is kept. The test for 3 covers a field that begins with a
            // quote, where field is still empty.
            if (quotes % 2 == 1 && (!field.empty() || quotes == 3))
                field += ch;
        } else if (ch == u'\r') {
        } else if (ch == u'\n') {
            store();
            newRow = true;
        } else {
            field += ch;
        }
    }
    // Stores the last field of a file that does not end in a line end.
    if (!field.empty())
        store();
}

} // namespace grid
