#pragma once
// Comma- or tab-separated files of the grid's cells, one line per row, no header line. A cell's
// line breaks are written as one chosen character and come back as CR LF.
#include "grid/controls/base/common.h"

#include <string>

namespace grid {

class TVlCustomGridControl;

// ekAnsi: the active code page; the UTF-16 forms with their byte-order mark. Raises
// EGridFileError when the file cannot be written (an old file stays as it was).
void SaveToTextFile(TVlCustomGridControl& grid, const std::u16string& fileName, char16_t separator,
                    char16_t lineBreakChar, TEncodingKind encoding);
// Clears the rows, then reads the file into the existing columns. UTF-16 is known by its
// byte-order mark; other files are decoded with the active code page, as they were written.
// A line with more fields than columns ends the import with the grid's cell-bounds error; the
// rows read so far stay, as they do when OnLoadProgress raises.
void LoadFromTextFile(TVlCustomGridControl& grid, const std::u16string& fileName,
                      char16_t separator, char16_t lineBreakChar);

} // namespace grid
