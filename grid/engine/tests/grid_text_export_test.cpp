// The grid's text form and its delimited files: exact bytes, round trips through the grid, the
// reading of odd files and what Python's csv module makes of them.
#include "grid/engine/export/delimited_text.h"
#include "grid/engine/export/export_files.h"
#include "grid/engine/export/grid_text.h"
#include "grid/engine/tests/export_support.h"
#include "platform/text_codec.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace grid_text_export_test {

using namespace grid;
using namespace export_testing;

TEST(GridTextForm, HoldsTheSeparatorRowsAndMarkedLineBreaks) {
    TVelaGrid g;
    memory_testing::prepareGrid(g);
    memory_testing::addColumn(g, u"A", TColumnType::ctString);
    memory_testing::addColumn(g, u"B", TColumnType::ctString);
    g.AddCells({u"r0", u"two\r\nlines", u"r1", u"50%"});
    // The text starts with a separator and rows are parted by a separator plus a line end. A line
    // break inside a cell gets a "%" in front, which tells it from a row end; the "%" in "50%" has
    // no line break after it and stays as it is.
    EXPECT_EQ(GetTextStr(g, ';'), ";r0;two%\r\nlines;\r\nr1;50%");

    // Given the untrimmed text, the separator in front makes an empty first field.
    TVelaGrid h;
    // The third column makes room for the empty field that the leading separator creates. Row 0
    // then reads "", "r0", "two\r\nlines", each text one column further right than in g.
    copyColumns(g, h);
    memory_testing::addColumn(h, u"C", TColumnType::ctString);
    SetTextStr(h, GetTextStr(g, ';'), ';');
    ASSERT_EQ(h.RowCount(), 2);
    EXPECT_EQ(h.Cells(0, 0), u"");
    EXPECT_EQ(h.Cells(1, 0), u"r0");
    EXPECT_EQ(h.Cells(2, 0), u"two\r\nlines");

    // A separator inside a cell splits it.
    g.SetCells(0, 1, u"x;y");
    // substr(1) drops the leading separator, so the fields start in column 0. Row 1 is written as
    // "x;y;50%" and fills all three columns.
    SetTextStr(h, GetTextStr(g, ';').substr(1), ';');
    EXPECT_EQ(h.Cells(0, 1), u"x");
    EXPECT_EQ(h.Cells(1, 1), u"y");
    EXPECT_EQ(h.Cells(2, 1), u"50%");
}

TEST(GridTextForm, StreamRoundTripRestoresEveryCell) {
    FixtureGrid f;
    // The cell's own "%" stands right before its line break, where the marker is also put, so the
    // two must not be confused on reading.
    f.g.SetCells(0, 2, u"ends with%\r\n");
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write("head"); // the grid is written at the stream's position
    SaveToStream(f.g, buffer, '\t');
    // Back to the end of the four bytes "head", where the grid's text begins.
    buffer.seek(4);
    TVelaGrid back;
    copyColumns(f.g, back);
    // Rows already in the target must go on loading; any left over would make the comparison with
    // the saved cells fail.
    back.AddRow(5);
    // No separator is passed: the tab used for saving is the first character of the text itself.
    LoadFromStream(back, buffer);
    // Texts go through the code page: the euro sign and the umlaut survive, as 1252 holds them.
    EXPECT_EQ(cellsOf(back, FixtureGrid::DateColumn), f.cells(FixtureGrid::DateColumn));
}

TEST(GridTextForm, StreamsWithNothingToReadChangeNothing) {
    FixtureGrid f;
    // A lone separator and an empty stream both count as nothing to read, so the three rows are
    // kept instead of being replaced by none.
    for (const QByteArray& data : {QByteArray(","), QByteArray()}) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        LoadFromStream(f.g, buffer);
        EXPECT_EQ(f.g.RowCount(), 3);
    }
    QBuffer atEnd;
    atEnd.setData(",a,b");
    atEnd.open(QIODevice::ReadOnly);
    // Position 4 is the end of the four bytes ",a,b". The buffer holds data, but none is left from
    // the current position on.
    atEnd.seek(4);
    LoadFromStream(f.g, atEnd);
    EXPECT_EQ(f.g.RowCount(), 3);
}

class DelimitedTextTest : public ::testing::Test {
protected:
    // A new directory for each test, deleted with its contents when the fixture object goes.
    QTemporaryDir dir;
    std::u16string path(const char* name) { return dir.filePath(name).toStdU16String(); }
    // The file closes when the helper returns, so the data is on disk before a test loads it. A
    // failed ASSERT_TRUE leaves only this helper; the calling test runs on.
    void write(const char* name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
};

TEST_F(DelimitedTextTest, FieldsAreQuotedOnlyWhenNeeded) {
    FixtureGrid f;
    SaveToTextFile(f.g, path("a.csv"), u',', u'|', TEncodingKind::ekAnsi);
    const QByteArray data = readFile(QString::fromStdU16String(path("a.csv")));
    // The first field holds quotes and the separator, so it is put in quotes with its inner ones
    // doubled. The next field needs none; its euro sign is the single byte 0x80 of code page 1252.
    EXPECT_TRUE(data.startsWith("\"a \"\"quoted\"\", word\",12 \x80,")) << data.toStdString();
    // The line break in the cell is written as "|". No real line end is left in the field, so it
    // needs no quotes.
    EXPECT_TRUE(data.contains("\r\nline one|line two,a<b & c,")) << data.toStdString();
    EXPECT_TRUE(data.contains("\r\nchild,1,")) << data.toStdString();
    EXPECT_TRUE(data.endsWith(",x,y\r\n")) << data.toStdString();

    TVelaGrid empty;
    memory_testing::prepareGrid(empty);
    SaveToTextFile(empty, path("e.csv"), u',', u'|', TEncodingKind::ekUnicode);
    // With no cells to write, the file still gets the two bytes of its byte-order mark.
    EXPECT_EQ(readFile(QString::fromStdU16String(path("e.csv"))), QByteArray("\xFF\xFE", 2));
}

// Each encoding: the byte-order mark, Python's csv reading the texts and the import restoring
// the grid.
TEST_F(DelimitedTextTest, EveryEncodingRoundTripsAndReadsInPython) {
    struct Case {
        TEncodingKind kind;
        char16_t separator;
        // The bytes the file must begin with. The lengths are given because the UTF-16 prefixes
        // contain a zero byte, at which a plain C string would end. After the mark comes the
        // opening quote 0x22, as 22 00 or 00 22; the ANSI file has no mark.
        QByteArray prefix;
        const char* pythonEncoding;
    };
    const Case cases[] = {
        {TEncodingKind::ekAnsi, u',', QByteArray("\"a "), "cp1252"},
        {TEncodingKind::ekUnicode, u'\t', QByteArray("\xFF\xFE\x22\x00", 4), "utf-16"},
        {TEncodingKind::ekUnicodeBigEndian, u',', QByteArray("\xFE\xFF\x00\x22", 4), "utf-16"},
    };
    // One Python run reads all three files (its start is slow): file, encoding, separator.
    const char* script = R"(
import csv, sys
a = sys.argv[1:]
out = []
for i in range(0, len(a), 3):
    with open(a[i], newline='', encoding=a[i + 1]) as f:
        rows = list(csv.reader(f, delimiter=a[i + 2]))
    out.append('\n'.join('\x1f'.join(r) for r in rows))
sys.stdout.buffer.write('\x1e'.join(out).encode('utf-8'))
)";
    FixtureGrid f;
    QStringList args, expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const QString file = dir.filePath(QString("t%1.txt").arg(i));
        SaveToTextFile(f.g, file.toStdU16String(), c.separator, u'|', c.kind);
        EXPECT_TRUE(readFile(file).startsWith(c.prefix));
        // Three arguments per file, in the order in which the script reads them in steps of three.
        args << file << c.pythonEncoding << QString(c.separator);

        // The text Python should return: fields joined by 0x1f, rows by a line feed and files by
        // 0x1e. Line breaks in cells appear as "|" since Python reads the file's form, not the
        // grid's.
        QStringList rows;
        for (const auto& row : f.cells()) {
            QStringList fields;
            for (const auto& cell : row)
                fields << QString::fromStdU16String(cell).replace("\r\n", "|");
            rows << fields.join(QChar(0x1f));
        }
        expected << rows.join('\n');

        TVelaGrid back;
        copyColumns(f.g, back);
        // Given the same separator and line-break character as the export, the import turns "|"
        // back into a line break, so the cells are compared with the originals.
        LoadFromTextFile(back, file.toStdU16String(), c.separator, u'|');
        EXPECT_EQ(cellsOf(back, FixtureGrid::DateColumn), f.cells(FixtureGrid::DateColumn));
    }
    const ToolResult py = runPython(script, args);
    // Checked first, since output from a failed run would only add a confusing second mismatch.
    ASSERT_EQ(py.exitCode, 0) << py.output.toStdString();
    EXPECT_EQ(py.output, expected.join(QChar(0x1e)));
}

TEST_F(DelimitedTextTest, ReadingOddFiles) {
    TVelaGrid g;
    memory_testing::prepareGrid(g);
    for (const char* name : {"A", "B", "C"})
        memory_testing::addColumn(g, QString(name).toStdU16String(), TColumnType::ctString);
    struct Case {
        QByteArray file;
        std::vector<std::vector<std::u16string>> rows;
    };
    // Fields missing at the end of a row leave their cells empty. In x"y,z,w"v the first quote is
    // kept as text and makes the commas after it plain characters; the second one ends that and is
    // dropped, which gives x"y,z,wv in one cell.
    const Case cases[] = {
        // no final line end: the last field still makes its row
        {"a,b\r\nc", {{u"a", u"b", u""}, {u"c", u"", u""}}},
        // a lone quote inside a field opens quotes until the next one
        {"x\"y,z,w\"v\r\n", {{u"x\"y,z,wv", u"", u""}}},
        // ANSI bytes through the code page: 0x80 is the euro sign
        {"\x80,\xFC\r\n", {{u"\u20AC", u"\u00FC", u""}}},
        // UTF-16 big-endian
        {QByteArray("\xFE\xFF\x00q\x00,\x20\xAC", 8), {{u"q", u"\u20AC", u""}}},
    };
    // All cases load into the same grid, so each one also shows that the rows of the case before
    // are replaced.
    for (const Case& c : cases) {
        write("odd.csv", c.file);
        LoadFromTextFile(g, path("odd.csv"), u',', u'|');
        std::vector<std::vector<std::u16string>> rows;
        for (int r = 0; r < g.RowCount(); ++r)
            rows.push_back({g.Cells(0, r), g.Cells(1, r), g.Cells(2, r)});
        EXPECT_EQ(rows, c.rows) << c.file.toStdString();
    }
}

TEST_F(DelimitedTextTest, ErrorsKeepTheRowsRead) {
    TVelaGrid g;
    memory_testing::prepareGrid(g);
    memory_testing::addColumn(g, u"A", TColumnType::ctString);
    memory_testing::addColumn(g, u"B", TColumnType::ctString);
    // The second line has one field more than the grid has columns. "3" and "4" are stored, "5"
    // fails at column 2, row 1, and the third line is not reached, which leaves two rows.
    write("wide.csv", "1,2\r\n3,4,5\r\n6,7\r\n");
    try {
        LoadFromTextFile(g, path("wide.csv"), u',', u'|');
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cell out of bounds (2, 1)");
    }
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Cells(1, 1), u"4");

    int calls = 0;
    // The third call belongs to the third cell, column 0 of row 1. Its "3" is found in the grid
    // afterwards, so the cell is stored before the handler runs, and the handler's exception
    // reaches the caller.
    g.OnLoadProgress = [&](QObject*, int col, int row) {
        if (++calls == 3)
            throw std::runtime_error("stop at " + std::to_string(col) + "," + std::to_string(row));
    };
    EXPECT_THROW(LoadFromTextFile(g, path("wide.csv"), u',', u'|'), std::runtime_error);
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Cells(0, 1), u"3");
    g.OnLoadProgress = nullptr;

    EXPECT_THROW(LoadFromTextFile(g, path("missing/none.csv"), u',', u'|'), EGridFileError);
    // The rows of the load before are gone although the file could not be opened, so a failed open
    // does not keep the old contents.
    EXPECT_EQ(g.RowCount(), 0);
    // The failed load left the grid empty; this gives the export a row to write.
    g.AddCells({u"k", u"l"});
    EXPECT_THROW(SaveToTextFile(g, path("missing/none.csv"), u',', u'|', TEncodingKind::ekAnsi),
                 EGridFileError);
}

} // namespace grid_text_export_test
