#pragma once
// The grid as an XHTML table: a header row of captions, the rows' display texts, optionally a
// caption, a footer row, a whole document around the table and a style sheet beside it.
#include "grid/engine/core/grid_types.h"

#include <string>

namespace grid {

class TVlCustomGridControl;

// hsAllRows: hidden rows too; hsCreateStyleSheet: "<base name>_styles.css" beside the document,
// linked from it; hsSaveHeaders: a whole document; hsSaveFooter: a row of the footer texts;
// hsSaveCaption: the grid's caption as the table's.

// The document is UTF-8, as it declares; texts are escaped. Raises EGridFileError when a file
// cannot be written (an old file stays as it was).
void SaveToHtml(TVlCustomGridControl& grid, const std::u16string& fileName,
                TVlHtmlSaveSettings settings);

} // namespace grid
