// The columns' layout in INI files and the registry: what Python's configparser finds in the
// file, loading into grids of other widths, side-by-side suffixes and damaged values.
#include "grid/engine/export/layout_store.h"
#include "grid/engine/tests/export_support.h"
#include "platform/registry_ini_file.h"

#include <gtest/gtest.h>

namespace grid_layout_store_test {

using namespace grid;
using namespace export_testing;

// A grid of string columns named C0, C1 and so on, with widths 50, 51 and up. Fresh columns differ
// in width, so a width read back tells which column it belongs to and whether loading changed it.
struct Columns {
    TVelaGrid g;
    explicit Columns(int count) {
        memory_testing::prepareGrid(g);
        for (int i = 0; i < count; ++i)
            memory_testing::addColumn(g, u"C" + QString::number(i).toStdU16String(),
                                      TColumnType::ctString, 50 + i);
    }
    // This index stays with a column when SetPosition moves it: after going to the front, five[4]
    // is still column 4.
    TVlCustomColumn& operator[](int i) { return *g.Columns()->Item(i); }
    // Column indexes in display order.
    std::vector<int> order() {
        std::vector<int> out;
        for (int p = 0; p < g.Columns()->Count(); ++p)
            out.push_back(g.Columns()->IndexOf(g.Columns()->PositionItem(p)));
        return out;
    }
};

class LayoutStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is kept in files that outlive a test, so both roots are emptied first;
        // otherwise a load could find keys saved by an earlier test or run.
        QFile::remove(
            QString::fromStdString(platform::registryFile(platform::RootKey::HKEY_CURRENT_USER)));
        QFile::remove(
            QString::fromStdString(platform::registryFile(platform::RootKey::HKEY_LOCAL_MACHINE)));
    }
    QTemporaryDir dir;
    std::u16string ini() const { return dir.filePath("layout.ini").toStdU16String(); }
};

// Five columns arranged, saved, then loaded into three and into five fresh ones.
TEST_F(LayoutStoreTest, SavedLayoutReadsBackAndInPython) {
    Columns five(5);
    five[1].SetVisible(false);
    five[2].SetSortKind(TSortKind::skDescending);
    five[2].SetSorted(true);
    five[4].SetPosition(0);
    five[3].SetWidth(120);
    SaveToIni(five.g, ini(), "");
    Columns two(2);
    // This second save goes into the same file under suffixed section names and must leave the
    // first layout's sections as they were.
    SaveToIni(two.g, ini(), "_other");

    // configparser is strict by default and raises on a section or key that appears twice, so exit
    // code 0 also shows that the two saves wrote no duplicates.
    const ToolResult py = runPython(R"(
import configparser, sys
p = configparser.ConfigParser(); p.optionxform = str; p.read(sys.argv[1])
print(p['Common']['ColumnsCount'], p['Common_other']['ColumnsCount'])
for s in ['Columns Sort Kind', 'Visible Columns', 'Sorted', 'Positions', 'Columns Sizes']:
    print(s + ':', ' '.join(p[s]['Column%d' % i] for i in range(5)))
)",
                                    {QString::fromStdU16String(ini())});
    ASSERT_EQ(py.exitCode, 0) << py.output.toStdString();
    EXPECT_EQ(py.output.toStdString(),
              "5 2\n"
              "Columns Sort Kind: Ascending Ascending Descending Ascending Ascending\n"
              "Visible Columns: 1 0 1 1 1\n"
              "Sorted: 0 0 1 0 0\n"
              "Positions: 1 2 3 4 0\n"
              "Columns Sizes: 50 51 52 120 54\n");

    Columns fiveBack(5);
    LoadFromIni(fiveBack.g, ini(), "");
    EXPECT_EQ(fiveBack.order(), five.order());
    EXPECT_FALSE(fiveBack[1].Visible());
    EXPECT_EQ(fiveBack[2].SortKind(), TSortKind::skDescending);
    EXPECT_TRUE(fiveBack[2].Sorted());
    EXPECT_EQ(fiveBack[3].Width(), 120);

    Columns three(3);
    // Only Column0 to Column2 have a column here. Their stored positions 1, 2 and 3 belong to a
    // grid of five, so the checks keep to visibility and sort.
    LoadFromIni(three.g, ini(), "");
    EXPECT_FALSE(three[1].Visible());
    EXPECT_TRUE(three[2].Sorted());

    // Two columns saved under the other suffix: the rest keep their defaults.
    Columns more(4);
    // The _other sections were saved from two columns and hold nothing for Column3, so the width
    // set here has to survive the load.
    more[3].SetWidth(77);
    LoadFromIni(more.g, ini(), "_other");
    EXPECT_EQ(more.order(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(more[3].Width(), 77);
    EXPECT_TRUE(more[1].Visible());
}

// A sort asked in code is stored as the same sort a click on the header gives.
TEST_F(LayoutStoreTest, ASortInCodeIsStoredLikeAHeaderClick) {
    Columns coded(3);
    coded[0].SetSorted(true);
    // SortColumn has to take the sort away from column 0 rather than add a second one, hence
    // Column0=0 beside Column2=1 in the file. The false asks for descending order.
    coded.g.SortColumn(&coded[2], false);
    SaveToIni(coded.g, ini(), "");
    // The bytes are taken now because the next save goes to the same path; read later, the file
    // would be compared with itself.
    const QByteArray written = readFile(QString::fromStdU16String(ini()));

    Columns clicked(3);
    clicked[2].SetSortKind(TSortKind::skDescending);
    clicked[2].SetSorted(true);
    SaveToIni(clicked.g, ini(), "");
    EXPECT_EQ(written, readFile(QString::fromStdU16String(ini())));
    EXPECT_TRUE(written.contains("[Sorted]\r\nColumn0=0\r\nColumn1=0\r\nColumn2=1") ||
                written.contains("[Sorted]\nColumn0=0\nColumn1=0\nColumn2=1"))
        << written.toStdString();

    Columns back(3);
    LoadFromIni(back.g, ini(), "");
    EXPECT_TRUE(back[2].Sorted());
    EXPECT_EQ(back[2].SortKind(), TSortKind::skDescending);
    EXPECT_FALSE(back[0].Sorted());
}

TEST_F(LayoutStoreTest, EmptyStoreAndDamagedValuesGiveDefaults) {
    QFile file(QString::fromStdU16String(ini()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // There is no [Common] section and so no stored column count, yet values are still read:
    // column 0 turns descending. Of the positions, 7 is past the last place, -1 is below the first
    // and x is no number.
    file.write("[Positions]\r\nColumn0=7\r\nColumn1=-1\r\nColumn2=x\r\n"
               "[Columns Sort Kind]\r\nColumn0=ascending\r\n"
               "[Columns Sizes]\r\nColumn1=wide\r\n[Visible Columns]\r\nColumn2=maybe\r\n");
    file.close();
    Columns g(3);
    LoadFromIni(g.g, ini(), "");
    EXPECT_EQ(g.order(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(g[0].SortKind(), TSortKind::skDescending); // only "Ascending" is ascending
    EXPECT_EQ(g[1].Width(), 51);
    EXPECT_TRUE(g[2].Visible());

    Columns fresh(3);
    // Hidden before the load and visible after it: a missing file resets visibility to its
    // default, while the width stays the column's own.
    fresh[0].SetVisible(false);
    LoadFromIni(fresh.g, dir.filePath("none.ini").toStdU16String(), "");
    EXPECT_TRUE(fresh[0].Visible());
    EXPECT_FALSE(fresh[1].Sorted());
    EXPECT_EQ(fresh[2].Width(), 52);
}

TEST_F(LayoutStoreTest, RegistryKeepsTheLayoutUnderTheChosenRoot) {
    Columns g(3);
    g[2].SetPosition(0);
    g[0].SetVisible(false);
    // The suffix follows the section name, so the positions land in the key Positions1 under this
    // path, where the direct read below looks for them.
    SaveToRegistry(g.g, "Software\\Velmora\\Grid", "1", platform::HKEY_CURRENT_USER_VALUE);
    Columns back(3);
    LoadFromRegistry(back.g, "Software\\Velmora\\Grid", "1");
    EXPECT_EQ(back.order(), (std::vector<int>{2, 0, 1}));
    EXPECT_FALSE(back[0].Visible());
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Velmora\\Grid\\Positions1", false));
    EXPECT_EQ(reg.ReadInteger("Column2"), 0);

    // The machine's hive is written, but loading reads the user's only.
    Columns other(3);
    SaveToRegistry(other.g, "Software\\Velmora\\Other", "", platform::HKEY_LOCAL_MACHINE_VALUE);
    EXPECT_TRUE(platform::TRegistry(platform::RootKey::HKEY_LOCAL_MACHINE)
                    .KeyExists("\\Software\\Velmora\\Other\\Common"));
    // A root value other than the two used above is refused with an exception instead of falling
    // back to the user's hive.
    EXPECT_THROW(SaveToRegistry(g.g, "Software\\Velmora\\Grid", "", 0x80000003u),
                 platform::ERegistryException);
}

} // namespace grid_layout_store_test
