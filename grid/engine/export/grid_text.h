#pragma once
// The grid's cells as one ANSI text and as a stream of its bytes: the separator first, then the
// rows, fields parted by the separator, each row but the last closed by the separator and CR LF.
// A line break inside a cell is written with a percent sign before it. Fields are not quoted.
#include <QIODevice>
#include <string>

namespace grid {

class TVlCustomGridControl;

std::string GetTextStr(TVlCustomGridControl& grid, char separator);
// Replaces all rows by those of `text`, which starts with the first field (no separator byte).
void SetTextStr(TVlCustomGridControl& grid, const std::string& text, char separator);
// Raises EGridFileError when the stream takes fewer bytes than written.
void SaveToStream(TVlCustomGridControl& grid, QIODevice& stream, char separator);
// Reads from the position to the end; the first byte is the separator. A stream of one byte or
// one read to its end changes nothing.
void LoadFromStream(TVlCustomGridControl& grid, QIODevice& stream);

} // namespace grid
