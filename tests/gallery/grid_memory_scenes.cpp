// Scenes of the in-memory grid: typed rows sorted by a column with the footers computed from
// the cells, and a tree of rows expanded and with a branch collapsed. Each grid is a named child
// of the scene, so probes can ask it where things are.
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"
#include "tests/gallery/gallery.h"

#include <QLabel>
#include <memory>

namespace grid_memory_scenes {

using namespace classlib;
using namespace grid;
using memory_testing::addColumn;

namespace {

// Builds two pages around the in-memory grid: one with typed rows that are sorted and totalled,
// one with the same tree shown twice, open and with a branch closed. Each page builder makes the
// page, writes captions and passes the page as parent to a grid builder. The plain pointers that
// come back belong to the page. Inside a grid the columns come first, because cell texts are
// matched to them by position, then the rows, and only then selection, sorting, footers or
// collapsing, which work on rows already there.
QWidget* label(QWidget* parent, const char* text, int x, int y) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->move(x, y);
    return l;
}

// The caller gets a pointer it must not delete, since the grid is a child of the given parent.
TVelaGrid* newGrid(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* g = new TVelaGrid(nullptr, parent);
    memory_testing::prepareGrid(*g);
    g->SetName(name);
    g->SetBounds(x, y, w, h);
    return g;
}

// Item, Qty (integer, sorted descending), Price (float) and Paid (Boolean); footers of the sum,
// the average, the maximum and the distinct count.
TVelaGrid* typedGrid(QWidget* parent) {
    TVelaGrid* g = newGrid(parent, "typedRows", 8, 24, 360, 200);
    addColumn(*g, u"No", TColumnType::ctAutoInc, 36);
    TVlCustomColumn* item = addColumn(*g, u"Item", TColumnType::ctString, 90);
    TVlCustomColumn* qty = addColumn(*g, u"Qty", TColumnType::ctInteger, 60);
    TVlCustomColumn* price = addColumn(*g, u"Price", TColumnType::ctFloat, 80);
    addColumn(*g, u"Paid", TColumnType::ctBoolean, 60);
    qty->SetAlignment(TAlignment::taRightJustify);
    price->SetAlignment(TAlignment::taRightJustify);
    // Numeric order gives 12, 9, 5, 4, 3. Compared as text, 12 would come last, after 3.
    qty->SetSortType(TSortType::stNumeric);
    g->SetOptions(TGridOption::goHeader | TGridOption::goFooter | TGridOption::goGrid |
                  TGridOption::goIndicator);
    // The Paid texts are spelt in several ways (True, False, 1, yes, TRUE), so the Boolean column
    // has to interpret them. The first text is empty because column 0 numbers the rows itself.
    g->AddCells({u"", u"Apples", u"3", u"12.5", u"True"});
    g->AddCells({u"", u"Pears", u"9", u"16", u"False"});
    g->AddCells({u"", u"Plums", u"5", u"8.25", u"1"});
    g->AddCells({u"", u"Cherries", u"12", u"21", u"yes"});
    g->AddCells({u"", u"Figs", u"4", u"4", u"TRUE"});
    // Five different names give a distinct count of 5. The quantities 3, 9, 5, 12 and 4 sum to 33,
    // and the prices add up to 61.75, an average of 12.35.
    item->Footer().SetFormulaKind(TFormulaKind::fkDistinct);
    qty->Footer().SetFormulaKind(TFormulaKind::fkSum);
    price->Footer().SetFormulaKind(TFormulaKind::fkAverage);
    qty->Footer().SetAlignment(TAlignment::taRightJustify);
    price->Footer().SetAlignment(TAlignment::taRightJustify);
    // Must come before the sort, while row 0 is still Apples. Afterwards row 0 is Cherries, with
    // 12.
    g->SelectCell(1, 0, {}, true); // Apples, last once sorted
    // The direction is set before SortColumn runs, so that the sort uses it.
    qty->SetSortKind(TSortKind::skDescending);
    qty->SetSorted(true);
    g->SortColumn(qty, false);
    g->CalculateFooter(false);
    return g;
}

// Rows end up in tree order: Zones 0, Zone 1 1, Door 2, Window 3, Zone 2 4, Hall 5, Outputs 6,
// Siren 7.
TVelaGrid* treeGrid(QWidget* parent, const char* name, int x, bool collapse) {
    TVelaGrid* g = newGrid(parent, name, x, 24, 200, 200);
    addColumn(*g, u"Name", TColumnType::ctString, 130);
    addColumn(*g, u"Row", TColumnType::ctAutoInc, 50);
    auto child = [g](int parent, const char16_t* text) {
        g->AddChildRow(parent, TChildRowPosition::crLast);
        // The index is read back from the grid because a child's place depends on the rows already
        // under its parent. It is returned so that the new row can be a parent in turn.
        const int row = g->LastAddedRow();
        g->SetCells(0, row,
                    std::u16string(static_cast<size_t>(g->GetRowLevel(row)) * 3, u' ') + text);
        return row;
    };
    g->AddCells({u"Zones"});
    // This index stays right although rows are added later, since they all go in below it.
    const int z1 = child(0, u"Zone 1");
    child(z1, u"Door");
    child(z1, u"Window");
    const int z2 = child(0, u"Zone 2");
    child(z2, u"Hall");
    g->AddCells({u"Outputs"});
    // Outputs was just added as the last row, so the row count less one is its index, 6.
    child(g->RowCount() - 1, u"Siren");
    if (collapse)
        g->SetExpanded(z1, false);
    return g;
}

std::unique_ptr<QWidget> rowsScene() {
    auto scene = std::make_unique<QWidget>();
    // 8 + 360 + 8 wide, and 24 for the caption, 200 for the grid and 8 below it.
    scene->resize(376, 232);
    scene->setAutoFillBackground(true);
    label(scene.get(), "typed cells, sorted by Qty descending, footers computed", 8, 4);
    typedGrid(scene.get());
    return scene;
}

std::unique_ptr<QWidget> treeScene() {
    auto scene = std::make_unique<QWidget>();
    // Two grids of 200 with margins of 8 around and between them, which puts the second at 216.
    scene->resize(424, 232);
    scene->setAutoFillBackground(true);
    label(scene.get(), "expanded", 8, 4);
    label(scene.get(), "\"Zone 1\" collapsed", 216, 4);
    treeGrid(scene.get(), "treeExpanded", 8, false);
    treeGrid(scene.get(), "treeCollapsed", 216, true);
    return scene;
}

const gallery::GalleryScene rows("memory-grid-rows",
                                 "the in-memory grid: typed cells sorted by an integer column, "
                                 "the selected row followed, footers computed from the cells",
                                 rowsScene);

const gallery::GalleryScene tree("memory-grid-tree",
                                 "the in-memory grid's row tree expanded, and with one branch "
                                 "collapsed",
                                 treeScene);

} // namespace

} // namespace grid_memory_scenes
