// The data-aware grid's exports (XHTML, XML, delimited text and the text form) in both record
// modes: every record in its own row, as Python's parsers read the files, accented names in
// Windows-1252 fields, and the grid left showing the records and the current record it showed.
#include "classlib/data/field.h"
#include "grid/engine/export/delimited_text.h"
#include "grid/engine/export/grid_text.h"
#include "grid/engine/export/html_export.h"
#include "grid/engine/export/xml_export.h"
#include "grid/engine/tests/db_support.h"
#include "grid/engine/tests/export_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace db_export_test {

using namespace grid;
using db_testing::DataScreen;
using export_testing::runPython;

namespace {

// What the grid shows: the window's first record, the current record, the scroll position.
struct Shown {
    int first, recNo, position, buffer;
    bool operator==(const Shown&) const = default;
};
Shown shownBy(DataScreen& s) {
    return {s.windowFirst(), s.ds.RecNo(), s.g->VertScrollBar()->Position(),
            s.g->DataLink().BufferCount()};
}

void rename(DataScreen& s, int recNo, const char* name) {
    const int back = s.ds.RecNo();
    s.ds.SetRecNo(recNo);
    s.ds.Edit();
    s.ds.FieldByName("Name")->SetAsString(name);
    s.ds.Post();
    s.ds.SetRecNo(back);
}

// Every file as rows of cell texts: the XHTML's td elements (its root must be in the XHTML
// namespace), the XML's row children, the CSV's fields.
const char* readBack = R"(
import csv, json, sys, xml.etree.ElementTree as ET
X = '{http://www.w3.org/1999/xhtml}'
html = ET.parse(sys.argv[1]).getroot()
assert html.tag == X + 'html', html.tag
page = [[(td.text or '') for td in tr.findall(X + 'td')] for tr in html.iter(X + 'tr')][1:]
data = [[(c.text or '') for c in row] for row in ET.parse(sys.argv[2]).getroot()]
with open(sys.argv[3], encoding='cp1252', newline='') as f:
    fields = list(csv.reader(f))
json.dump({'xhtml': page, 'xml': data, 'csv': fields}, sys.stdout)
)";

} // namespace

TEST(DataAwareGridExports, EveryRecordInItsOwnRowInBothModes) {
    QTemporaryDir dir;
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "windowed");
        DataScreen s(8, 100); // room for a few rows: the window holds fewer than all records
        if (buffered)
            s.g->SetDataAwareOptions(TDataAwareOption::doAddColumns |
                                     TDataAwareOption::doBufferRecords);
        s.bind();
        rename(s, 6, "Z\xFCrich-Ost");
        rename(s, 7, "\xC7" "a fait 5\x80");
        rename(s, 8, "a\x01" "b");
        if (!buffered) {
            ASSERT_LT(s.g->DataLink().BufferCount(), 8);
            s.scroll(classlib::SB_LINEDOWN);
            s.scroll(classlib::SB_LINEDOWN);
            ASSERT_GT(s.windowFirst(), 0);
        } else {
            s.g->SelectCell(1, 3, 0, true);
        }
        const Shown before = shownBy(s);
        const QString page = dir.filePath("records.xhtml"), data = dir.filePath("records.xml"),
                      fields = dir.filePath("records.csv");
        SaveToHtml(*s.g, page.toStdU16String(), TVlHtmlSaveSetting::hsSaveHeaders);
        EXPECT_EQ(shownBy(s), before);
        SaveToXMLFile(*s.g, data.toStdU16String(), TUniEncoding::enUTF_8);
        EXPECT_EQ(shownBy(s), before);
        SaveToTextFile(*s.g, fields.toStdU16String(), u',', u' ', TEncodingKind::ekAnsi);
        EXPECT_EQ(shownBy(s), before);
        const std::string text = GetTextStr(*s.g, ',');
        EXPECT_EQ(shownBy(s), before);

        const auto py = runPython(readBack, {page, data, fields});
        ASSERT_EQ(py.exitCode, 0) << py.output.toStdString();
        const QJsonObject read = QJsonDocument::fromJson(py.output.toUtf8()).object();
        const QStringList names = {"name0", "name1", "name2", "name3", "name4",
                                   QString::fromUtf8("Z\u00fcrich-Ost"),
                                   QString::fromUtf8("\u00c7a fait 5\u20ac"), "a\x01"
                                                                              "b"};
        for (const char* format : {"xhtml", "xml", "csv"}) {
            SCOPED_TRACE(format);
            const QJsonArray rows = read[format].toArray();
            ASSERT_EQ(rows.size(), 8);
            for (int r = 0; r < 8; ++r) {
                const QJsonArray row = rows[r].toArray();
                ASSERT_EQ(row.size(), 6);
                QString name = names[r];
                if (QLatin1String(format) != "csv")
                    name.remove(QChar(1)); // XML holds no control characters
                EXPECT_EQ(row[0].toString(), QString::number(r));
                EXPECT_EQ(row[1].toString(), name);
                // The check box's state as text, the same in every format.
                EXPECT_EQ(row[3].toString(), r % 2 == 0 ? "True" : "False");
            }
        }
        // The date of each record, not the current one's.
        const QJsonArray xmlRows = read["xml"].toArray();
        EXPECT_EQ(xmlRows[0].toArray()[4].toString(), "2009-07-06T00:00:00");
        EXPECT_EQ(xmlRows[7].toArray()[4].toString(), "2009-07-13T00:00:00");
        for (int r = 0; r < 5; ++r)
            EXPECT_NE(text.find(",name" + std::to_string(r) + ","), text.npos) << r;
    }
}

} // namespace db_export_test
