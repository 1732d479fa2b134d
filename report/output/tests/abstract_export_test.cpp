/*
 * Runs the base export filter through a small subclass that keeps each finished page, and checks
 * how free text positions turn into numbered columns and lines. Texts given to TextOut between
 * NewPage and EndPage come back cell by cell in StorePage, which records them and writes them to
 * the stream. The position tables are also tested alone, since the grid rests on them. The last
 * tests check that pages share nothing and that the target file changes only through Finish.
 */
#include "report/output/abstract_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <utility>

namespace abstract_export_test {

using namespace report;

namespace {

// Keeps the grid of each page as StorePage sees it, and writes one line per filled cell.
class GridFilter : public TBkAbstractExportFilter {
public:
    using TBkAbstractExportFilter::TBkAbstractExportFilter;
    // Both maps are keyed by {column, line}, counted from 1; a missing key means the cell has no
    // text.
    struct Page {
        int Columns = 0;
        int Lines = 0;
        std::map<std::pair<int, int>, std::string> Cells;
        std::map<std::pair<int, int>, int> FontSizes;
    };
    // Grows by one per StorePage call; a page given up by a second NewPage adds nothing.
    std::vector<Page> Pages;

protected:
    void StorePage() override {
        Page page{ColumnCount(), GetLinecount(), {}, {}};
        for (int line = 1; line <= GetLinecount(); ++line)
            for (int column = 1; column <= ColumnCount(); ++column) {
                // Set to null anew for each cell, so a font found for one cell is never recorded
                // for the next.
                classlib::TFont* font = nullptr;
                const std::string text = GetText(column, line, &font);
                if (text.empty())
                    continue;
                page.Cells[{column, line}] = text;
                // -1 tells a text that came without a font from one with a real size.
                page.FontSizes[{column, line}] = font ? font->Size() : -1;
                WriteLnToStream(std::to_string(column) + "," + std::to_string(line) + "=" + text);
            }
        Pages.push_back(std::move(page));
    }
};

// Order matters in a list of these: where two share a cell, the earlier one is kept.
struct Text {
    long double X;
    long double Y;
    std::string S;
};

class AbstractExport : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const char* name) { return QDir(dir.path()).filePath(name).toStdString(); }

    // Runs a complete one-page export. at(0) throws if no page was stored, so even a page without
    // texts has to reach StorePage.
    GridFilter::Page runPage(const std::vector<Text>& texts) {
        GridFilter filter(path("grid.txt"));
        classlib::TFont font;
        font.SetSize(10);
        filter.Start(2100, 2970, &font);
        filter.NewPage();
        for (const auto& t : texts)
            filter.TextOut(t.X, t.Y, &font, classlib::clWhite, TAlignment::taLeftJustify, t.S);
        filter.EndPage();
        filter.Finish();
        return filter.Pages.at(0);
    }
};

TEST(AbstractExportPositions, NumbersAscendingAndMatchesFirstAddedWithinTolerance) {
    // The positions are listed in the order they are added; an expected 0 means that no number
    // fits the probe.
    struct Case {
        std::vector<long double> added;
        long double probe;
        int expected;
    };
    // Positions rounding alike share an entry; a probe takes the first added entry within 4.0,
    // so 100 and 103 both map to column 1 and number 2 stays without text. A position beyond a
    // kilometre (a spreadsheet's page never breaks) is numbered as any other.
    const Case cases[] = {
        {{100.2L, 100.4L}, 100.4L, 1}, {{100, 103}, 103, 1},    {{103, 100}, 100, 2},
        {{100, 103}, 104.0L, 1},       {{100, 103}, 104.5L, 2}, {{100, 200}, 204.0L, 2},
        {{100, 200}, 204.01L, 0},      {{0, 50}, 0, 0},         {{-5, 50}, 50, 1},
        {{10, 20, 30}, 30, 3},         {{30, 20, 10}, 30, 3},   {{9999999.0L, 5}, 9999999.0L, 2},
    };
    // For {103, 100} and probe 100, numbering ascends, so 100 is 1 and 103 is 2; but 103 was added
    // first and lies within 4.0, so the answer is 2. With {100, 103} and 104.5, 100 is 4.5 away
    // and 103 only 1.5, which again gives 2. Zero and negative positions take no number: 50 stays
    // 1 after -5.
    for (const auto& c : cases) {
        TBkPositions positions;
        positions.BeginUpdate();
        for (auto x : c.added)
            positions.AddPosition(x);
        positions.EndUpdate();
        EXPECT_EQ(positions.GetNewPosition(c.probe), c.expected)
            << "probe " << static_cast<double>(c.probe) << " first added "
            << static_cast<double>(c.added.front());
    }
}

TEST(AbstractExportPositions, CountsClientsAndAddsOnlyWhileUpdating) {
    TBkPositions positions;
    // Comes before BeginUpdate, so it must leave no entry.
    positions.AddPosition(10);
    EXPECT_TRUE(positions.Entries().empty());
    positions.BeginUpdate();
    positions.AddPosition(100.2L);
    positions.AddPosition(100.4L);
    // Within 4.0 of the others, yet an entry of its own: adding merges only equal rounded values,
    // while the tolerance belongs to the lookup.
    positions.AddPosition(101);
    positions.EndUpdate();
    ASSERT_EQ(positions.Entries().size(), 2u);
    EXPECT_EQ(positions.Entries()[0].ClientCount, 2);
    EXPECT_EQ(positions.Entries()[1].ClientCount, 1);
    EXPECT_EQ(positions.Entries()[1].Number, 2);
    EXPECT_FALSE(positions.Updating());
}

TEST_F(AbstractExport, TextsBecomeAGridAndTheFirstTextOfACellWins) {
    // "lost" rounds to the column of "a1" and comes later, so it is dropped; "b2" at 301 is within
    // 4.0 of 300 and joins column 2; "never" sits at X 0, which has no column.
    const auto page = runPage({{300, 500, "b1"},
                               {100.2L, 500, "a1"},
                               {100.4L, 500, "lost"},
                               {100, 900.3L, "a2"},
                               {301, 899, "b2"},
                               {0, 500, "never"}});
    // 900.3 and 899 round apart: two line numbers, but both texts take the first added (3),
    // and line 2 stays empty.
    EXPECT_EQ(page.Columns, 2);
    EXPECT_EQ(page.Lines, 3);
    const std::map<std::pair<int, int>, std::string> expected = {
        {{1, 1}, "a1"}, {{2, 1}, "b1"}, {{1, 3}, "a2"}, {{2, 3}, "b2"}};
    EXPECT_EQ(page.Cells, expected);
    EXPECT_EQ(page.FontSizes.at({1, 1}), 10);
}

TEST_F(AbstractExport, PageWithoutTextsHasNoGridAndWritesNothing) {
    const auto page = runPage({});
    EXPECT_EQ(page.Columns, 0);
    EXPECT_EQ(page.Lines, 0);
    // Opening for reading fails on a missing file, so this also shows that Finish creates one for
    // an empty page.
    QFile file(QString::fromStdString(path("grid.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 0);
}

TEST_F(AbstractExport, StartSetsGeometryFromTheFontAndPagesStartEmpty) {
    GridFilter filter(path("pages.txt"));
    classlib::TFont font;
    font.SetSize(12);
    filter.Start(2100, 2970, &font);
    EXPECT_TRUE(filter.Active());
    // Lengths are in tenths of a millimetre: a point is 1/72 inch, or 3.5278 of them, so 12 points
    // make 42.33.
    EXPECT_NEAR(static_cast<double>(filter.LineHeight()), 12 * 3.5277777777777777, 1e-9);
    EXPECT_EQ(filter.GetLinecount(), 70); // round(2970 / 42.33)
    EXPECT_EQ(filter.GetFilterName(), "BkAbstract");
    EXPECT_TRUE(filter.GetExtension().empty());

    filter.NewPage();
    filter.TextOut(100, 100, &font, classlib::clWhite, TAlignment::taLeftJustify, "one");
    filter.EndPage();
    filter.NewPage();
    filter.TextOut(50, 50, &font, classlib::clWhite, TAlignment::taLeftJustify, "discarded");
    // No EndPage came before this, so the text "discarded" goes with its page.
    filter.NewPage();
    filter.TextOut(200, 300, &font, classlib::clWhite, TAlignment::taRightJustify, "two");
    filter.EndPage();
    filter.Finish();
    EXPECT_FALSE(filter.Active());
    ASSERT_EQ(filter.Pages.size(), 2u);
    EXPECT_EQ(filter.Pages[1].Cells.size(), 1u);
    EXPECT_EQ(filter.Pages[1].Cells.at({1, 1}), "two");

    QFile file(QString::fromStdString(path("pages.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("1,1=one\r\n1,1=two\r\n"));
}

TEST_F(AbstractExport, AnUnfinishedExportLeavesTheOldFileAndAnUnwritableOneThrows) {
    const std::string target = path("kept.txt");
    {
        QFile old(QString::fromStdString(target));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    {
        // The inner scope destroys the filter before the file is read back.
        GridFilter filter(target);
        classlib::TFont font;
        filter.Start(2100, 2970, &font);
        filter.NewPage();
        filter.TextOut(100, 100, &font, classlib::clWhite, TAlignment::taLeftJustify, "new");
        filter.EndPage();
        // dropped without Finish
    }
    QFile kept(QString::fromStdString(target));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    // One entry only: whatever the export wrote on the way is gone as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    GridFilter nowhere(path("missing/folder/x.txt"));
    classlib::TFont font;
    EXPECT_THROW(nowhere.Start(2100, 2970, &font), std::runtime_error);
    EXPECT_FALSE(nowhere.Active());
}

} // namespace

} // namespace abstract_export_test
