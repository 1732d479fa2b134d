// A window with one grid of the grid library, for the journeys of the grid: text columns as the
// grid makes them (their whole-text hint on), a first cell whose text is far too long for its
// column, more rows than fit (the wheel has something to scroll) and a popup menu.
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
//
// Options, for the journeys that need more:
//   --at <x> <y>     the window's place on the screen; printed after the lines below:
//                      screens <count of the screens the program sees>
//   --megabyte       the alarm text of row 3 is a megabyte long; printed after the two above:
//                      long <left> <top> <width> <height>
//   --unspaced       with --megabyte: that text is two megabytes without a space (a base64
//                    block) instead of words
//   --chinese        with --megabyte: that text is two megabytes of Chinese (no spaces either)
//   --wrap           the alarm texts are wrapped onto lines, centred in rows of three lines
//   --edges          five rows, the zone column no wider than 0 px (the alarm texts start at the
//                    grid's left edge), the alarm texts editable, the footer on and rows that
//                    can be dragged (as with --rows); prints, as they come:
//                      edited <col> <row> <text>   an edit was stored
//                      sorted <row 0's text>|<row 1's text>   the rows were sorted
//   --field          a text field under the grid has the keyboard (the grid has not), row 3 is
//                    another text too long for its cell, printed after the two above:
//                      other <left> <top> <width> <height>
//                    and Ctrl+N opens a second window of the program, "Notes", which takes over
//                    (Ctrl+W closes it again)
//   --rows           rows can be dragged to another place; printed after the two above:
//                      body <left> <top> <bottom> <row pitch> <whole rows in view>
//                    and after each move:
//                      moved <from> <to> top <first row shown>
#include "grid/controls/base/theme_support.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/memory/vela_grid.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    bool megabyte = false, field = false, rows = false, unspaced = false, chinese = false,
         wrap = false, edges = false;
    int atX = -1, atY = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--megabyte") == 0)
            megabyte = true;
        else if (std::strcmp(argv[i], "--field") == 0)
            field = true;
        else if (std::strcmp(argv[i], "--rows") == 0)
            rows = true;
        else if (std::strcmp(argv[i], "--unspaced") == 0)
            unspaced = true;
        else if (std::strcmp(argv[i], "--chinese") == 0)
            chinese = true;
        else if (std::strcmp(argv[i], "--wrap") == 0)
            wrap = true;
        else if (std::strcmp(argv[i], "--edges") == 0)
            edges = rows = true;
        else if (std::strcmp(argv[i], "--at") == 0 && i + 2 < argc) {
            atX = std::atoi(argv[++i]);
            atY = std::atoi(argv[++i]);
        }
    }
    grid::InitializeControlUnits();
    QWidget window;
    window.setWindowTitle("Zones");
    window.resize(420, field ? 250 : 220);
    if (atX >= 0)
        window.move(atX, atY);
    auto* g = new grid::TVelaGrid(nullptr, &window);
    g->Font().SetNameW(u"Arial");
    g->Font().SetSize(9);
    g->SetBounds(10, 10, 400, 200);
    g->SetOptions(grid::TGridOption::goHeader | grid::TGridOption::goGrid);
    auto* zone = g->Columns()->Add<grid::TVlTextColumn>(u"Zone");
    zone->SetWidth(60);
    auto* text = g->Columns()->Add<grid::TVlTextColumn>(u"Alarm text");
    text->SetWidth(120);
    if (wrap) {
        text->SetWrapKind(grid::TWrapKind::wkWordWrap);
        g->SetRowSize(3 * 15);
    }
    g->AddCells({u"1", u"Eingangstür Nord beim Velounterstand, Glasbruch"});
    g->AddCells({u"2", u"Büro Süd"});
    g->AddCells({u"3", u"Garage"});
    for (int zoneNumber = 4; zoneNumber <= (edges ? 5 : 40); ++zoneNumber) {
        const std::string digits = std::to_string(zoneNumber);
        g->AddCells({std::u16string(digits.begin(), digits.end()), u"Keller"});
    }
    if (megabyte) {
        std::u16string megabyteText;
        if (unspaced) {
            static constexpr char16_t digits[] =
                u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            uint32_t seed = 20261216;
            while (megabyteText.size() < (2u << 20)) {
                seed = seed * 1103515245u + 12345u;
                megabyteText.push_back(digits[(seed >> 16) % 64]);
            }
        } else if (chinese) {
            while (megabyteText.size() < (2u << 20))
                megabyteText += u"北侧冬季花园推拉门装有玻璃破碎探测器和开门触点。";
        } else {
            while (megabyteText.size() < (1u << 20))
                megabyteText +=
                    u"Wintergarten Ost, Schiebetür mit Glasbruchmelder und Öffnungskontakt. ";
        }
        g->SetCells(1, 3, megabyteText);
    } else if (field) {
        g->SetCells(1, 3, u"Wintergarten Ost, Schiebetür mit Glasbruchmelder");
    }
    if (edges) {
        zone->SetMinWidth(0);
        zone->SetWidth(0);
        text->SetOptions(text->Options() | grid::TColumnOption::coEditing);
        g->SetOptions(g->Options() | grid::TGridOption::goFooter);
        g->OnAfterEdit = [](QObject*, int col, int row, const std::u16string& value) {
            std::printf("edited %d %d %s\n", col, row,
                        QString::fromStdU16String(value).toUtf8().constData());
            std::fflush(stdout);
        };
        g->OnSortColumn = [g](QObject*, int, bool) {
            // Told once the rows are in their new order.
            QTimer::singleShot(0, g, [g] {
                std::printf("sorted %s|%s\n",
                            QString::fromStdU16String(g->Cells(1, 0)).toUtf8().constData(),
                            QString::fromStdU16String(g->Cells(1, 1)).toUtf8().constData());
                std::fflush(stdout);
            });
        };
    }
    if (rows) {
        g->SetOptions(g->Options() | grid::TGridOption::goRowMoving);
        g->OnAfterRowMove = [g](QObject*, int from, int to) {
            std::printf("moved %d %d top %d\n", from, to, g->TopRow());
            std::fflush(stdout);
        };
    }
    QWidget notes;
    if (field) {
        auto* filter = new QLineEdit(&window);
        filter->setGeometry(10, 216, 400, 26);
        filter->setFocus();
        notes.setWindowTitle("Notes");
        notes.resize(300, 120);
        notes.move(700, 600);
        new QLineEdit(&notes);
        QObject::connect(new QShortcut(QKeySequence("Ctrl+W"), &notes), &QShortcut::activated,
                         &notes, &QWidget::close);
        QObject::connect(new QShortcut(QKeySequence("Ctrl+N"), &window), &QShortcut::activated,
                         &notes, [&notes] {
                             notes.show();
                             notes.activateWindow();
                         });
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
    QTimer::singleShot(0, [g, megabyte, field, rows, placed = atX >= 0] {
        printCell(*g, "cell", 1, 0);
        printCell(*g, "fitting", 1, 2);
        if (megabyte)
            printCell(*g, "long", 1, 3);
        if (field)
            printCell(*g, "other", 1, 3);
        if (rows) {
            const classlib::TRect body = g->GetBodyRect();
            const classlib::TPoint at = g->ClientToScreen(classlib::TPoint(body.Left, body.Top));
            const classlib::TRect row0 = g->GetCellRect(0, 0);
            const classlib::TRect row1 = g->GetCellRect(0, 1);
            std::printf("body %d %d %d %d %d\n", at.X, at.Y, at.Y + body.Bottom - body.Top,
                        row1.Top - row0.Top, g->GetVisibleCount(false));
        }
        if (placed)
            std::printf("screens %d\n", static_cast<int>(QGuiApplication::screens().size()));
        std::fflush(stdout);
    });
    return application.exec();
}
