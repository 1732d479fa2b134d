#include "grid/engine/export/html_export.h"

#include "classlib/format/edit_mask.h"
#include "classlib/format/number_format.h"
#include "grid/engine/core/custom_grid_control.h"
#include "grid/engine/export/export_files.h"
#include "platform/text_codec.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <vector>

namespace grid {

namespace {
std::u16string htmlWide(const std::string& text) {
    return platform::ansiToWide(text);
}

// Trimmed and escaped; a blank cell shows a non-breaking space, as a character reference: the
// named entity is unknown to an XML reader that does not load the document type.
std::u16string htmlCellText(const std::u16string& text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] <= u' ')
        ++b;
    while (e > b && text[e - 1] <= u' ')
        --e;
    const std::u16string kept = EscapeMarkup(text.substr(b, e - b), false);
    return kept.empty() ? std::u16string(u"&#160;") : kept;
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
std::u16string htmlCell(TVlCustomGridControl& grid, TVlCustomColumn& column, int row) {
    const int index = grid.Columns()->IndexOf(&column);
    if (column.ColumnType() == TColumnType::ctBoolean)
        return grid.GetCells(index, row);
    return grid.GetDrawText(index, row);
}

std::vector<TVlCustomColumn*> htmlVisibleColumns(TVlColumns& columns) {
    std::vector<TVlCustomColumn*> out;
    for (int p = 0; p < columns.Count(); ++p)
        if (TVlCustomColumn* c = columns.PositionItem(p); c && c->Visible())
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
    const QFileInfo file(QString::fromStdU16String(fileName));
    const std::u16string baseName = file.completeBaseName().toStdU16String();
    const std::vector<TVlCustomColumn*> columns = htmlVisibleColumns(*grid.Columns());
    std::vector<std::u16string> lines;
    if (settings.testFlag(TVlHtmlSaveSetting::hsSaveHeaders)) {
        lines.push_back(u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"");
        lines.push_back(u"\t\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
        lines.push_back(u"<html xmlns=\"http://www.w3.org/1999/xhtml\">");
        lines.push_back(u"\t<head>");
        lines.push_back(u"\t\t<title>Report</title>");
        lines.push_back(
            u"\t\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />");
        if (settings.testFlag(TVlHtmlSaveSetting::hsCreateStyleSheet))
            lines.push_back(u"\t\t<link href=\"" + EscapeMarkup(baseName, true) +
                            u"_styles.css\" rel=\"stylesheet\" type=\"text/css\" />");
        lines.push_back(u"\t</head>");
        lines.push_back(u"\t<body>");
    }
    lines.push_back(u"\t\t<table>");
    if (settings.testFlag(TVlHtmlSaveSetting::hsSaveCaption))
        lines.push_back(u"\t\t\t<caption>" + EscapeMarkup(grid.GridCaption(), false) + u"</caption>");
    lines.push_back(u"\t\t\t<tr>");
    for (TVlCustomColumn* c : columns)
        lines.push_back(u"\t\t\t\t<th>" + htmlCellText(c->Header().Caption()) + u"</th>");
    lines.push_back(u"\t\t\t</tr>");
    const int rows = grid.GetRowCount();
    TGridRowWalk walk(grid);
    for (int r = 0; r < rows; ++r) {
        if (!settings.testFlag(TVlHtmlSaveSetting::hsAllRows) && !grid.GetRowVisible(r))
            continue;
        walk.Row(r);
        lines.push_back(u"\t\t\t<tr>");
        for (TVlCustomColumn* c : columns) {
            const std::u16string start =
                c->StyleClass().empty()
                    ? u"<td>"
                    : u"<td class=\"" + EscapeMarkup(htmlWide(c->StyleClass()), true) + u"\">";
            lines.push_back(u"\t\t\t\t" + start + htmlCellText(htmlCell(grid, *c, r)) + u"</td>");
        }
        lines.push_back(u"\t\t\t</tr>");
    }
    if (settings.testFlag(TVlHtmlSaveSetting::hsSaveFooter)) {
        lines.push_back(u"\t\t\t<tr class=\"footer\">");
        for (TVlCustomColumn* c : columns)
            lines.push_back(u"\t\t\t\t<td>" + htmlCellText(htmlFooterText(c->Footer())) + u"</td>");
        lines.push_back(u"\t\t\t</tr>");
    }
    lines.push_back(u"\t\t</table>");
    if (settings.testFlag(TVlHtmlSaveSetting::hsSaveHeaders)) {
        lines.push_back(u"\t</body>");
        lines.push_back(u"</html>");
    }
    writeHtmlLines(file.filePath(), lines);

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
        for (TVlCustomColumn* c : columns)
            if (!c->StyleClass().empty())
                css.push_back(u"td." + htmlWide(c->StyleClass()) + u" { }");
        writeHtmlLines(file.dir().filePath(file.completeBaseName() + "_styles.css"), css);
    }
}

} // namespace grid
