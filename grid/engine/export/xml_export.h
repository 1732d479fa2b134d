#pragma once
// The grid's rows as an XML file: a root element with the grid's name, the creation time and
// the row count, one element per row and in it one per column, named after the header caption.
// Nothing reads the format back.
#include "grid/controls/base/common.h"

#include <string>

namespace grid {

class TVlCustomGridControl;

// The element name made of a header caption; "Column" and the index when nothing of it is left.
std::u16string XmlElementName(const std::u16string& caption, int index);

// A grid without rows shows "Nothing to save" and writes nothing. Cell texts stay whole in the
// Unicode forms; the ISO-8859-1 form writes characters above U+00FF as character references.
// Characters XML does not allow are left out. Raises EGridFileError when the file cannot be
// written.
void SaveToXMLFile(TVlCustomGridControl& grid, const std::u16string& fileName,
                   TUniEncoding encoding);

} // namespace grid
