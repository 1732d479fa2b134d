/*
 * Writes the visible columns of the grid as an XHTML table and, when asked, a style sheet next to
 * it. SaveToHtml picks the columns once, in display order, and the header, the rows and the footer
 * all run over that list, so their cells line up. Cell texts pass through writeCellText, which
 * trims and escapes them. The page goes out piece by piece through a TExportFile, whose Commit
 * puts it in place before the style sheet is begun; a failure on the sheet therefore leaves the
 * new page standing.
 */
#include "grid/engine/export/html_export.h"

#include "classlib/format/edit_mask.h"
#include "classlib/format/number_format.h"
#include "grid/engine/core/custom_grid_control.h"
#include "grid/engine/export/export_files.h"
#include "platform/text_codec.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace grid {

namespace {
std::u16string htmlWide(const std::string& text) {
    return platform::ansiToWide(text);
}

// Trimmed and escaped; a blank cell shows a non-breaking space, as a character reference: the
// named entity is unknown to an XML reader that does not load the document type.
void writeCellText(TExportFile& file, std::u16string_view text) {
    // Everything up to the space character counts as blank, so tabs and line breaks at the ends go
    // too. For a text of nothing but blanks b reaches e, the second loop does not run, and the
    // empty piece makes WriteMarkup answer false, which brings in the reference.
    size_t b = 0, e = text.size();
    while (b < e && text[b] <= u' ')
        ++b;
    while (e > b && text[e - 1] <= u' ')
        --e;
    if (!file.WriteMarkup(text.substr(b, e - b), false))
        file << u"&#160;";
}

// As the footer painter shows it.
std::u16string htmlFooterText(const TColumnFooter& footer) {
    std::u16string text = footer.Caption();
    if (!footer.FormatMask().empty()) {
        const std::string caption = platform::wideToAnsi(text);
        if (footer.FormatMaskKind() == TFormatMaskKind::mkText) {
            text = htmlWide(classlib::FormatMaskText(footer.FormatMask(), caption));
        } else {
            double value = 0;
            // A caption that is no number is formatted as 0; setting the value again keeps the
            // result independent of what the failed call left in it.
            if (!classlib::TryStrToFloat(caption, value))
                value = 0;
            text = htmlWide(classlib::FormatFloat(footer.FormatMask(), value));
        }
    }
    return footer.TextBefore() + text + footer.TextAfter();
}

// The text a reader of the page sees for a cell: what the grid draws, or for a column that
// draws its value as a picture of state (a check box) the text the grid holds for it, as the
// other exports write it.
std::u16string htmlCell(TVlCustomGridControl& grid, const TVlCustomColumn& column, int index,
                        int row) {
    if (column.ColumnType() == TColumnType::ctBoolean)
        return grid.GetCells(index, row);
    return grid.GetDrawText(index, row);
}

// The columns the screen shows: a column of no width is left out as a hidden one is.
std::vector<TVlCustomColumn*> htmlVisibleColumns(TVlColumns& columns) {
    // PositionItem goes by place on the screen, not by index in the collection, so the table
    // follows the order in which the columns are arranged.
    std::vector<TVlCustomColumn*> out;
    for (int p = 0; p < columns.Count(); ++p)
        if (TVlCustomColumn* c = columns.PositionItem(p); c && c->Visible() && c->Width() > 0)
            out.push_back(c);
    return out;
}

void writeHtmlLines(const QString& fileName, const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (const auto& line : lines)
        text += line + u"\r\n";
    text += u"\r\n";
    WriteWholeFile(fileName, QString::fromStdU16String(text).toUtf8());
}
} // namespace

void SaveToHtml(TVlCustomGridControl& grid, const std::u16string& fileName,
                TVlHtmlSaveSettings settings) {
    // The base name loses just the last suffix: for report.v2.html it is report.v2, so the link
    // and the sheet's file name both become report.v2_styles.css. The two are built separately and
    // must stay the same.
    const QFileInfo info(QString::fromStdU16String(fileName));
    const std::u16string baseName = info.completeBaseName().toStdU16String();
    const std::vector<TVlCustomColumn*> columns = htmlVisibleColumns(*grid.Columns());
    // Written line by line as the rows come: a million rows hold no more than one piece.
    TExportFile file(info.filePath(), TExportTextForm::tfUtf8);
    auto line = [&file](std::initializer_list<std::u16string_view> parts) {
        for (std::u16string_view part : parts)
            file << part;
        file << u"\r\n";
    };
    auto cellLine = [&file](std::u16string_view start, std::u16string_view text,
                            std::u16string_view end) {
        file << start;
        writeCellText(file, text);
        file << end << u"\r\n";
    };
    if (settings.testFlag(TVlHtmlSaveSetting::hsSaveHeaders)) {
        line({u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\""});
        line({u"\t\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"});
        line({u"<html xmlns=\"http://www.w3.org/1999/xhtml\">"});
        line({u"\t<head>"});
        line({u"\t\t<title>Report</title>"});
        // The charset declared here has to match the tfUtf8 form the file was opened with.
        line({u"\t\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"});
        if (settings.testFlag(TVlHtmlSaveSetting::hsCreateStyleSheet))
            line({u"\t\t<link href=\"", EscapeMarkup(baseName, true),
                  u"_styles.css\" rel=\"stylesheet\" type=\"text/css\" />"});
        line({u"\t</head>"});
        line({u"\t<body>"});
    }
    line({u"\t\t<table>"});
    if (settings.testFlag(TVlHtmlSaveSetting::hsSaveCaption))
        line({u"\t\t\t<caption>", EscapeMarkup(grid.GridCaption(), false), u"</caption>"});
    line({u"\t\t\t<tr>"});
    // Header captions take the same path as cells, so an empty caption also gives a non-breaking
    // space.
    for (TVlCustomColumn* c : columns)
        cellLine(u"\t\t\t\t<th>", c->Header().Caption(), u"</th>");
    line({u"\t\t\t</tr>"});
    // Each column's index and start tag, found once.
    std::vector<int> indexes;
    std::vector<std::u16string> starts;
    // The lists run in parallel: entry i of indexes and of starts belongs to columns[i]. The index
    // is needed because cells are read by a column's place in the collection, which can differ
    // from its place on the screen.
    for (TVlCustomColumn* c : columns) {
        indexes.push_back(grid.Columns()->IndexOf(c));
        starts.push_back(c->StyleClass().empty()
                             ? u"\t\t\t\t<td>"
                             : u"\t\t\t\t<td class=\"" +
                                   EscapeMarkup(htmlWide(c->StyleClass()), true) + u"\">");
    }
    const int rows = grid.GetRowCount();
    // Lives until the function returns, so the grid is put back after the footer and the style
    // sheet, or while an exception unwinds.
    TGridRowWalk walk(grid);
    for (int r = 0; r < rows; ++r) {
        if (!settings.testFlag(TVlHtmlSaveSetting::hsAllRows) && !grid.GetRowVisible(r))
            continue;
        walk.Row(r);
        line({u"\t\t\t<tr>"});
        for (size_t i = 0; i < columns.size(); ++i)
            cellLine(starts[i], htmlCell(grid, *columns[i], indexes[i], r), u"</td>");
        line({u"\t\t\t</tr>"});
    }
    if (settings.testFlag(TVlHtmlSaveSetting::hsSaveFooter)) {
        line({u"\t\t\t<tr class=\"footer\">"});
        for (TVlCustomColumn* c : columns)
            cellLine(u"\t\t\t\t<td>", htmlFooterText(c->Footer()), u"</td>");
        line({u"\t\t\t</tr>"});
    }
    line({u"\t\t</table>"});
    if (settings.testFlag(TVlHtmlSaveSetting::hsSaveHeaders)) {
        line({u"\t</body>"});
        line({u"</html>"});
    }
    file << u"\r\n";
    // Up to this call the target keeps its old content, and an exception before it leaves that
    // content alone.
    file.Commit();

    // Does not depend on hsSaveHeaders: without the document around the table the sheet is still
    // written, but the page has no link to it.
    if (settings.testFlag(TVlHtmlSaveSetting::hsCreateStyleSheet)) {
        std::vector<std::u16string> css = {u"body, table {",
                                           u"\tfont-family: Verdana, Arial, Helvetica, sans-serif;",
                                           u"\tfont-size: small;",
                                           u"}",
                                           u"",
                                           u"table {",
                                           u"\tborder: 1px #CCC;",
                                           u"\tborder-collapse: collapse;",
                                           u"}",
                                           u"",
                                           u"table caption {",
                                           u"\tcolor: #999;",
                                           u"\tfont-style: italic;",
                                           u"}",
                                           u"",
                                           u"td, th {",
                                           u"\tpadding: 2px;",
                                           u"\tborder: 1px solid #CCC;",
                                           u"}",
                                           u"",
                                           u"th {",
                                           u"\tbackground-color: #CCC;",
                                           u"\tborder-bottom: 1px solid black;",
                                           u"\tborder-right: 1px solid black;",
                                           u"}",
                                           u"",
                                           u"tr.footer { border-top: 2px solid black; }",
                                           u""};
        // Each class gets an empty rule, a place for styling the cells of its columns. Columns
        // that share a class repeat the rule, which changes nothing on the page.
        for (TVlCustomColumn* c : columns)
            if (!c->StyleClass().empty())
                css.push_back(u"td." + htmlWide(c->StyleClass()) + u" { }");
        writeHtmlLines(info.dir().filePath(info.completeBaseName() + "_styles.css"), css);
    }
}

} // namespace grid
