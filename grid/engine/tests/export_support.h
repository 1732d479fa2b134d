#pragma once
// The grid the export tests share, files in a temporary folder and the outside tools that check
// what was written.
#include "classlib/format/date_time.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace export_testing {

// Columns Name, xmlTotal (EUR), When (a date), Note (hidden), 9abc; rows 0 and 1 and row 2, a
// collapsed child of row 1. The texts hold quotes, commas, line breaks, "<", "&", "€", "ü" and a
// trailing "%".
struct FixtureGrid {
    grid::TVelaGrid g;
    FixtureGrid() {
        memory_testing::prepareGrid(g);
        g.SetName("Orders");
        using grid::TColumnType;
        memory_testing::addColumn(g, u"Name", TColumnType::ctString);
        memory_testing::addColumn(g, u"xmlTotal (EUR)", TColumnType::ctString);
        memory_testing::addColumn(g, u"When", TColumnType::ctDate);
        memory_testing::addColumn(g, u"Note", TColumnType::ctString)->SetVisible(false);
        memory_testing::addColumn(g, u"9abc", TColumnType::ctString);
        g.AddCells({u"a \"quoted\", word", u"12 \u20AC", u"", u"hidden", u"50%"});
        g.AddCells({u"line one\r\nline two", u"a<b & c", u"", u"", u"M\u00fcller"});
        g.AddChildRow(1, grid::TChildRowPosition::crLast);
        const std::vector<std::u16string> child = {u"child", u"1", u"", u"x", u"y"};
        for (int c = 0; c < 5; ++c)
            g.SetCells(c, 2, child[static_cast<size_t>(c)]);
        g.Cell(2, 0)->SetAsDateTime(classlib::EncodeDate(2008, 3, 1) +
                                    (14 * 3600 + 5 * 60 + 9) / 86400.0);
        g.Cell(2, 1)->SetAsDateTime(0.5);
        g.Cell(2, 2)->SetAsDateTime(classlib::EncodeDate(2020, 1, 2));
        g.SetExpanded(1, false);
    }
    std::vector<std::vector<std::u16string>> cells(int skipColumn = -1);
    static constexpr int DateColumn = 2;
};

// The cells' texts; `skipColumn`'s are left out (the date column, whose texts the in-memory grid
// shows in a form it does not read back).
inline std::vector<std::vector<std::u16string>> cellsOf(grid::TVelaGrid& g, int skipColumn = -1) {
    std::vector<std::vector<std::u16string>> out;
    for (int r = 0; r < g.RowCount(); ++r) {
        out.emplace_back();
        for (int c = 0; c < g.Columns()->Count(); ++c)
            if (c != skipColumn)
                out.back().push_back(g.Cells(c, r));
    }
    return out;
}

inline std::vector<std::vector<std::u16string>> FixtureGrid::cells(int skipColumn) {
    return cellsOf(g, skipColumn);
}

// A grid with the same columns and no rows.
inline void copyColumns(grid::TVelaGrid& from, grid::TVelaGrid& to) {
    memory_testing::prepareGrid(to);
    for (int c = 0; c < from.Columns()->Count(); ++c)
        memory_testing::addColumn(to, from.Columns()->Item(c)->Header().Caption(),
                                  from.Columns()->Item(c)->ColumnType());
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ToolResult {
    int exitCode = -1;
    QString output;
};

// Runs an outside program to its end (a minute at most); stdout and stderr together.
inline ToolResult runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {-1, "did not finish: " + p.errorString()};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

inline ToolResult runPython(const QString& script, const QStringList& args) {
    return runTool("python3", QStringList{"-c", script} + args);
}

} // namespace export_testing
