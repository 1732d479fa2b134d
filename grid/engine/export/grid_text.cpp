/*
 * Turns the cells into one ANSI string of separated fields and back, and moves that string through
 * a device. GetTextStr builds the string with the separator as its first byte, and SaveToStream
 * writes it in one call. LoadFromStream takes that first byte as the separator and hands the rest
 * to SetTextStr, which replaces the rows. A row ends at a separator followed directly by CR LF, so
 * the percent marks added on the way out and removed on the way in keep a cell that begins with a
 * line break from ending its row.
 */
#include "grid/engine/export/grid_text.h"

#include "grid/engine/core/custom_grid_control.h"
#include "grid/engine/export/export_files.h"
#include "platform/text_codec.h"

namespace grid {

namespace {
// Marks each CR LF with a percent sign in front, or takes the marks away again.
std::string markLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            out += '%';
        out += text[i];
    }
    return out;
}

std::string unmarkLineBreaks(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // A percent sign that stood before a line break in the cell survives the round trip: it is
        // written as two percent signs before the CR LF, and just the second is taken off here.
        if (field.compare(i, 3, "%\r\n") == 0) {
            out += "\r\n";
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}
} // namespace

std::string GetTextStr(TVlCustomGridControl& grid, char separator) {
    const int rows = grid.GetRowCount();
    const int cols = grid.Columns()->Count();
    std::vector<std::string> fields;
    fields.reserve(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    // One byte for the leading separator, then up to three after each field (separator, CR, LF),
    // so the reserve below is large enough.
    size_t length = 1;
    TGridRowWalk walk(grid);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (c == 0)
                walk.Row(r);
            fields.push_back(markLineBreaks(platform::wideToAnsi(grid.GetCells(c, r))));
            length += fields.back().size() + 3;
        }
    std::string out;
    out.reserve(length);
    out += separator;
    size_t i = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            out += fields[i++];
            if (c < cols - 1)
                out += separator;
            else if (r < rows - 1) {
                out += separator;
                out += "\r\n";
            }
        }
    return out;
}

void SetTextStr(TVlCustomGridControl& grid, const std::string& text, char separator) {
    grid.BeginUpdate();
    try {
        grid.ClearRows();
        // The text ends at its end or at a zero byte.
        const std::string_view all(text.c_str());
        bool newRow = true;
        int row = -1, col = 0;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find(separator, pos);
            if (end == std::string_view::npos)
                end = all.size();
            const std::string field = unmarkLineBreaks(all.substr(pos, end - pos));
            // A row is added when its first field arrives, not when the row before it ends, so a
            // CR LF at the very end of the text adds no empty row.
            if (newRow) {
                grid.AddRow(1);
                ++row;
                col = 0;
                newRow = false;
            } else {
                ++col;
            }
            grid.SetCells(col, row, platform::ansiToWide(field));
            pos = end;
            if (pos < all.size()) {
                ++pos;
                if (all.compare(pos, 2, "\r\n") == 0) {
                    pos += 2;
                    newRow = true;
                }
            }
        }
    } catch (...) {
        grid.EndUpdate();
        throw;
    }
    grid.EndUpdate();
}

void SaveToStream(TVlCustomGridControl& grid, QIODevice& stream, char separator) {
    const std::string text = GetTextStr(grid, separator);
    if (stream.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size()))
        throw EGridFileError("Cannot write the grid to the stream: " +
                             stream.errorString().toStdString());
}

void LoadFromStream(TVlCustomGridControl& grid, QIODevice& stream) {
    if (stream.size() == 1 || stream.atEnd())
        return;
    // SetTextStr opens an update of its own inside this one, so each level has to be closed
    // separately, also when an exception passes through.
    grid.BeginUpdate();
    try {
        const QByteArray data = stream.readAll();
        if (!data.isEmpty())
            SetTextStr(grid,
                       std::string(data.constData() + 1, static_cast<size_t>(data.size() - 1)),
                       data[0]);
    } catch (...) {
        grid.EndUpdate();
        throw;
    }
    grid.EndUpdate();
}

} // namespace grid
