// A window with one grid of the grid library, for the journey of the whole-text hint: text
// columns as the grid makes them (their whole-text hint on), and a first cell whose text is far
// too long for its column. Once shown it prints where that cell lies on the screen:
//   cell <left> <top> <width> <height>
// and where a cell whose text fits lies (for the pointer to go next):
//   fitting <left> <top> <width> <height>
#include "grid/controls/base/theme_support.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/memory/vela_grid.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

void printCell(grid::TVelaGrid& g, const char* what, int col, int row) {
    const classlib::TRect r = g.GetCellRect(col, row);
    const classlib::TPoint at = g.ClientToScreen(classlib::TPoint(r.Left, r.Top));
    std::printf("%s %d %d %d %d\n", what, at.X, at.Y, r.Right - r.Left, r.Bottom - r.Top);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    grid::InitializeControlUnits();
    QWidget window;
    window.setWindowTitle("Zones");
    window.resize(420, 220);
    auto* g = new grid::TVelaGrid(nullptr, &window);
    g->Font().SetNameW(u"Arial");
    g->Font().SetSize(9);
    g->SetBounds(10, 10, 400, 200);
    g->SetOptions(grid::TGridOption::goHeader | grid::TGridOption::goGrid);
    auto* zone = g->Columns()->Add<grid::TVlTextColumn>(u"Zone");
    zone->SetWidth(60);
    auto* text = g->Columns()->Add<grid::TVlTextColumn>(u"Alarm text");
    text->SetWidth(120);
    g->AddCells({u"1", u"Eingangstür Nord beim Velounterstand, Glasbruch"});
    g->AddCells({u"2", u"Büro Süd"});
    g->AddCells({u"3", u"Garage"});
    window.show();
    QTimer::singleShot(0, [g] {
        printCell(*g, "cell", 1, 0);
        printCell(*g, "fitting", 1, 2);
        std::fflush(stdout);
    });
    return application.exec();
}
