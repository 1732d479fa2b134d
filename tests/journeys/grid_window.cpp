// A window with one grid of the grid library, for the journey of the whole-text hint: text
// columns as the grid makes them (their whole-text hint on), a first cell whose text is far too
// long for its column, more rows than fit (the wheel has something to scroll) and a popup menu.
// Once shown it prints where that cell lies on the screen:
//   cell <left> <top> <width> <height>
// and where a cell whose text fits lies (for the pointer to go next):
//   fitting <left> <top> <width> <height>
// Then, as the user's gestures reach the grid, one line each:
//   hover <col> <row>       the pointer moved onto another cell (-1 -1: off the cells)
//   top <row>               the grid was painted with another first row (a wheel scrolled it)
//   popup <col> <row>       the popup menu opens over that cell
//   dblclick <col> <row>    the grid raised its double-click event for that cell
// Ctrl+W closes the window, which ends the program.
#include "grid/controls/base/theme_support.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/memory/vela_grid.h"

#include <QApplication>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>

namespace {

void printCell(grid::TVelaGrid& g, const char* what, int col, int row) {
    const classlib::TRect r = g.GetCellRect(col, row);
    const classlib::TPoint at = g.ClientToScreen(classlib::TPoint(r.Left, r.Top));
    std::printf("%s %d %d %d %d\n", what, at.X, at.Y, r.Right - r.Left, r.Bottom - r.Top);
}

void say(const char* what, int a, int b = -1) {
    if (b < 0)
        std::printf("%s %d\n", what, a);
    else
        std::printf("%s %d %d\n", what, a, b);
    std::fflush(stdout);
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
    for (int zoneNumber = 4; zoneNumber <= 40; ++zoneNumber) {
        const std::string digits = std::to_string(zoneNumber);
        g->AddCells({std::u16string(digits.begin(), digits.end()), u"Keller"});
    }

    auto* menu = new QMenu(&window);
    menu->addAction("Copy");
    menu->addAction("Select all");
    g->SetPopupMenu(menu);
    g->OnContextPopup = [g](QObject*, const classlib::TPoint& at, bool&) {
        const classlib::TPoint cell = g->GetCellAtPos(at);
        say("popup", cell.X, cell.Y);
    };
    g->OnCellDblClick = [](QObject*, int col, int row) { say("dblclick", col, row); };
    g->OnMouseMove = [g, hovered = classlib::TPoint(-1, -1)](QObject*, classlib::TShiftState,
                                                            int x, int y) mutable {
        const classlib::TPoint cell = g->GetCellAtPos(classlib::TPoint(x, y));
        if (cell != hovered) {
            hovered = cell;
            say("hover", cell.X, cell.Y);
        }
    };
    g->OnPostDraw = [g, shownTop = 0](QObject*) mutable {
        if (g->TopRow() != shownTop)
            say("top", shownTop = g->TopRow());
    };

    QObject::connect(new QShortcut(QKeySequence("Ctrl+W"), &window), &QShortcut::activated,
                     &window, &QWidget::close);

    window.show();
    QTimer::singleShot(0, [g] {
        printCell(*g, "cell", 1, 0);
        printCell(*g, "fitting", 1, 2);
        std::fflush(stdout);
    });
    return application.exec();
}
