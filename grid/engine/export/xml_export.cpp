/*
 * Writes the whole grid as XML, with a Row element per row and in it an element per column. Rows
 * and columns go out in index order, whether shown or not. SaveToXMLFile makes the element names
 * from the header captions, picks the encoding, then walks the rows and streams them through a
 * TExportFile until Commit puts the file in place. Dates are written in a fixed form from their
 * values, other cells as the text the grid holds.
 */
#include "grid/engine/export/xml_export.h"

#include "classlib/format/date_time.h"
#include "grid/engine/core/custom_grid_control.h"
#include "grid/engine/export/export_files.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>

namespace grid {

namespace {
// Of the letters XML allows in names, just the ASCII ones are accepted, so an accented letter in a
// caption is dropped.
bool xmlNameStart(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'_' || ch == u':';
}

bool xmlNameChar(char16_t ch) {
    return xmlNameStart(ch) || (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'.';
}

std::u16string xmlAscii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// "yyyy-mm-ddThh:nn:ss", or only the time for values up to three days after the epoch.
std::u16string xmlDate(double value, bool always = false) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    classlib::DecodeDate(value, y, mo, d);
    classlib::DecodeTime(value, h, mi, s, ms);
    char buffer[40];
    // A value of 2.75 gives 18:00:00 and 3.0 still gives 00:00:00, while 3.75 gives the date and
    // the time.
    if (always || value > 3.0)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
    else
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, mi, s);
    return xmlAscii(buffer);
}

} // namespace

std::u16string XmlElementName(const std::u16string& caption, int index) {
    size_t i = 0;
    // Names beginning with "xml" in any case are reserved by the XML standard. "XML 2nd Price"
    // loses that prefix, then everything up to a character that may start a name, then the inner
    // space, and becomes "ndPrice".
    if (caption.size() >= 3 && QString::fromStdU16String(caption.substr(0, 3)).toUpper() == "XML")
        i = 3;
    while (i < caption.size() && !xmlNameStart(caption[i]))
        ++i;
    std::u16string name;
    if (i < caption.size()) {
        name += caption[i];
        for (++i; i < caption.size(); ++i)
            if (xmlNameChar(caption[i]))
                name += caption[i];
    }
    return name.empty() ? u"Column" + xmlAscii(std::to_string(index)) : name;
}

void SaveToXMLFile(TVlCustomGridControl& grid, const std::u16string& fileName,
                   TUniEncoding encoding) {
    const int rows = grid.GetRowCount();
    // Returns before the file is created, so an existing file stays as it was.
    if (rows == 0) {
        platform::MessageBox(QCoreApplication::translate("grid", "Nothing to save"),
                             QCoreApplication::translate("grid", "Save to XML"),
                             platform::MB_ICONWARNING);
        return;
    }
    TVlColumns& columns = *grid.Columns();
    std::vector<std::u16string> names;
    for (int c = 0; c < columns.Count(); ++c)
        names.push_back(XmlElementName(columns[c]->Header().Caption(), c));

    // An unspecified encoding is written as UTF-8, which XML readers assume when none is declared;
    // the declaration written below must match the form chosen here.
    TExportFile file(QString::fromStdU16String(fileName),
                     encoding == TUniEncoding::enISO_8859_1 ? TExportTextForm::tfLatin1
                     : encoding == TUniEncoding::enUTF_16   ? TExportTextForm::tfUtf16
                                                            : TExportTextForm::tfUtf8);
    switch (encoding) {
    case TUniEncoding::enUnspecified:
        file << u"<?xml version=\"1.0\" ?>";
        break;
    case TUniEncoding::enISO_8859_1:
        file << u"<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>";
        break;
    case TUniEncoding::enUTF_16:
        file << u"<?xml version=\"1.0\" encoding=\"utf-16\" ?>";
        break;
    case TUniEncoding::enUTF_8:
        file << u"<?xml version=\"1.0\" encoding=\"utf-8\" ?>";
        break;
    }
    file << u"\r\n<VlGrid xmlns=\"urn:" << EscapeMarkup(xmlAscii(grid.Name()), true)
         << u"\" createdDate=\"" << xmlDate(classlib::Now(), true) << u"\" totalRows=\""
         << xmlAscii(std::to_string(rows)) << u"\">\r\n";
    TGridRowWalk walk(grid);
    for (int r = 0; r < rows; ++r) {
        walk.Row(r);
        file << u"<Row>\r\n";
        for (int c = 0; c < columns.Count(); ++c) {
            const std::u16string& name = names[static_cast<size_t>(c)];
            file << u"  <" << name << u">";
            // A date is taken as a value rather than as cell text, so its form in the file is the
            // one xmlDate gives.
            if (columns[c]->ColumnType() == TColumnType::ctDate)
                file << xmlDate(grid.GetCellInfo(c, r).AsDateTime);
            else
                file.WriteMarkup(grid.GetCells(c, r), true);
            file << u"</" << name << u">\r\n";
        }
        file << u"</Row>\r\n";
    }
    file << u"</VlGrid>\r\n";
    file.Commit();
}

} // namespace grid
