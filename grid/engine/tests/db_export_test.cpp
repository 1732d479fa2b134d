// The data-aware grid's exports (XHTML, XML, delimited text and the text form) in both record
// modes and every state of the data set: every record in its own row, as Python's parsers read
// the files, accented names in Windows-1252 fields, and the grid left showing the records and the
// current record it showed, a record being edited or inserted kept as it was.
#include "classlib/data/field.h"
#include "grid/engine/export/delimited_text.h"
#include "grid/engine/export/grid_text.h"
#include "grid/engine/export/html_export.h"
#include "grid/engine/export/xml_export.h"
#include "grid/engine/tests/db_support.h"
#include "grid/engine/tests/export_support.h"
#include "platform/text_codec.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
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

namespace {

// The state a user or the program leaves the data set in while the grid is exported.
enum class State { Browse, Edit, Insert, Append };

const char* nameOf(State state) {
    switch (state) {
    case State::Browse:
        return "browse";
    case State::Edit:
        return "edit";
    case State::Insert:
        return "insert";
    case State::Append:
        return "append";
    }
    return "";
}

// The files of the exports in each folder given, as rows of cell texts (XML in each encoding
// it declares): {folder: {format: rows}}.
const char* readFolders = R"(
import csv, json, os, sys, xml.etree.ElementTree as ET
X = '{http://www.w3.org/1999/xhtml}'
def rows(root):
    return [[(c.text or '') for c in row] for row in root]
out = {}
for folder in sys.argv[1:]:
    f = lambda name: os.path.join(folder, name)
    read = {}
    html = ET.parse(f('rows.xhtml')).getroot()
    read['xhtml'] = [[(td.text or '') for td in tr.findall(X + 'td')]
                     for tr in html.iter(X + 'tr')][1:]
    for name in ['rows.xml', 'rows-latin1.xml', 'rows-utf16.xml', 'rows-plain.xml']:
        read[name] = rows(ET.parse(f(name)).getroot())
    with open(f('rows.csv'), encoding='cp1252', newline='') as file:
        read['csv'] = list(csv.reader(file))
    with open(f('rows.tsv'), encoding='utf-16', newline='') as file:
        read['tsv'] = list(csv.reader(file, delimiter='\t'))
    out[folder] = read
json.dump(out, sys.stdout)
)";

// The rows of the text form: the separator first, rows closed by the separator and CR LF.
QJsonArray textFormRows(const std::string& text) {
    QJsonArray rows;
    if (text.empty())
        return rows;
    const char separator = text[0];
    const QString all = QString::fromStdU16String(platform::ansiToWide(text.substr(1)));
    for (const QString& line : all.split(QString(QChar(separator)) + "\r\n")) {
        QJsonArray row;
        for (const QString& field : line.split(QChar(separator)))
            row.append(field);
        rows.append(row);
    }
    return rows;
}

// One case: what its rows must show, and what the text forms gave (the files are read later).
struct Exported {
    std::string trace;
    QString folder;
    QStringList names;
    QJsonObject read;
};

} // namespace

// 50 records, a record in the middle current (the windowed grid scrolled to it), and the data set
// browsing, editing that record, inserting a record before it (the user's Insert key) or
// appending one (the program's call). Every export in every encoding holds each record once and
// in its place, the new record blank but for what was typed into it, and afterwards the record
// being edited or inserted is posted with what was typed.
TEST(DataAwareGridExports, EveryRecordInEveryStateModeAndFormat) {
    constexpr int records = 50, current = 30;
    const std::string typed = "Stra\xDF"
                              "e S\xFC"
                              "d \x80";
    const QString typedText = QString::fromUtf8("Stra\u00dfe S\u00fcd \u20ac");
    QTemporaryDir dir;
    std::vector<Exported> cases;
    for (State state : {State::Browse, State::Edit, State::Insert, State::Append})
        for (bool buffered : {false, true}) {
            Exported& c = cases.emplace_back();
            c.trace = std::string(nameOf(state)) + (buffered ? ", buffered" : ", windowed");
            SCOPED_TRACE(c.trace);
            c.folder = dir.filePath(QString::number(cases.size()));
            ASSERT_TRUE(QDir().mkpath(c.folder));
            DataScreen s(records, 120); // a few rows in view: the window holds fewer records
            s.g->SetDataAwareOptions(
                TDataAwareOption::doAddColumns | TDataAwareOption::doInsDelKeys |
                (buffered ? TDataAwareOption::doBufferRecords : TDataAwareOptions()));
            s.bind();
            s.ds.SetRecNo(current + 1);
            db_testing::settle();
            if (!buffered) {
                ASSERT_GT(s.windowFirst(), 0);
            }
            // What the rows show: the records' names, the new record in its place.
            QStringList& names = c.names;
            for (int i = 0; i < records; ++i)
                names << QString("name%1").arg(i);
            switch (state) {
            case State::Browse:
                break;
            case State::Edit:
                s.ds.Edit();
                names[current] = typedText;
                break;
            case State::Insert:
                s.key(Qt::Key_Insert);
                names.insert(current, typedText);
                break;
            case State::Append:
                s.ds.Append();
                names.append(typedText);
                break;
            }
            if (state != State::Browse)
                s.ds.FieldByName("Name")->SetAsString(typed);
            db_testing::settle();
            const classlib::TDataSetState dsState = s.ds.State();
            ASSERT_EQ(dsState, state == State::Browse ? classlib::TDataSetState::dsBrowse
                               : state == State::Edit ? classlib::TDataSetState::dsEdit
                                                      : classlib::TDataSetState::dsInsert);
            const Shown before = shownBy(s);

            auto path = [&](const char* name) { return QDir(c.folder).filePath(name); };
            auto exported = [&](const std::function<void()>& save) {
                save();
                EXPECT_EQ(shownBy(s), before);
                EXPECT_EQ(s.ds.State(), dsState);
            };
            exported([&] {
                SaveToHtml(*s.g, path("rows.xhtml").toStdU16String(),
                           TVlHtmlSaveSetting::hsSaveHeaders);
            });
            const std::pair<const char*, TUniEncoding> xmls[] = {
                {"rows.xml", TUniEncoding::enUTF_8},
                {"rows-latin1.xml", TUniEncoding::enISO_8859_1},
                {"rows-utf16.xml", TUniEncoding::enUTF_16},
                {"rows-plain.xml", TUniEncoding::enUnspecified}};
            for (const auto& xml : xmls)
                exported([&] {
                    SaveToXMLFile(*s.g, path(xml.first).toStdU16String(), xml.second);
                });
            exported([&] {
                SaveToTextFile(*s.g, path("rows.csv").toStdU16String(), u',', u' ',
                               TEncodingKind::ekAnsi);
            });
            exported([&] {
                SaveToTextFile(*s.g, path("rows.tsv").toStdU16String(), u'\t', u' ',
                               TEncodingKind::ekUnicode);
            });
            std::string text;
            exported([&] { text = GetTextStr(*s.g, ';'); });
            QBuffer stream;
            stream.open(QIODevice::WriteOnly);
            exported([&] { SaveToStream(*s.g, stream, '|'); });
            c.read["text"] = textFormRows(text);
            c.read["stream"] = textFormRows(stream.data().toStdString());

            // What was typed is still there, and goes into the data set.
            if (state != State::Browse) {
                EXPECT_EQ(s.ds.FieldByName("Name")->AsString(), typed);
                s.ds.Post();
                db_testing::settle();
                EXPECT_EQ(s.ds.RecordCount(), names.size());
                for (int r = 0; r < names.size(); ++r) {
                    s.ds.SetRecNo(r + 1);
                    ASSERT_EQ(QString::fromStdU16String(
                                  platform::ansiToWide(s.ds.FieldByName("Name")->AsString())),
                              names[r])
                        << "record " << r + 1;
                }
            }
        }

    QStringList folders;
    for (const Exported& c : cases)
        folders << c.folder;
    const auto py = runPython(readFolders, folders);
    ASSERT_EQ(py.exitCode, 0) << py.output.toStdString();
    const QJsonObject files = QJsonDocument::fromJson(py.output.toUtf8()).object();
    for (Exported& c : cases) {
        SCOPED_TRACE(c.trace);
        const QJsonObject read = files[c.folder].toObject();
        for (const QString& format : read.keys())
            c.read[format] = read[format];
        ASSERT_EQ(c.read.size(), 9);
        for (const QString& format : c.read.keys()) {
            SCOPED_TRACE(format.toStdString());
            const QJsonArray rows = c.read[format].toArray();
            ASSERT_EQ(rows.size(), c.names.size());
            for (int r = 0; r < rows.size(); ++r)
                ASSERT_EQ(rows[r].toArray()[1].toString(), c.names[r]) << "row " << r;
        }
    }
}

} // namespace db_export_test
