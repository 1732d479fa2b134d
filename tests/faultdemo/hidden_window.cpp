/*
 * Fills a window with a masked input field and two tables holding the same three users and codes,
 * one fed through a data set and data source, the other given its cells directly. The codes come
 * from the environment. Building comes first; a zero timer then prints the screen boxes once the
 * event loop runs, so a test reading standard output can find each cell.
 */
#include "hidden_window.h"

#include "classlib/controls/password_char.h"
#include "classlib/controls/typing_limit.h"
#include "classlib/data/datasource.h"
#include "classlib/dbctrls/db_grid.h"
#include "grid/controls/base/theme_support.h"
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/memory/vela_grid.h"

#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace faultdemo {

namespace {

void printBox(const char* what, int index, const QPoint& at, const QSize& size) {
    std::printf("%s %d %d %d %d %d\n", what, index, at.x(), at.y(), size.width(), size.height());
}

} // namespace

void ShowHiddenValues(QWidget& window) {
    // An unset variable gives an empty list. Empty parts are dropped before the codes are
    // numbered, so ",1234" makes 1234 the first code and leaves the second empty.
    QStringList codes = QString::fromLocal8Bit(std::getenv("KX_FAULTDEMO_CODES"))
                            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Both indexes are read below, so a short list is padded with empty codes; further codes are
    // ignored.
    while (codes.size() < 2)
        codes << QString();
    grid::InitializeControlUnits();
    window.setWindowTitle("Codes");
    window.resize(330, 330);

    auto* label = new QLabel("PIN", &window);
    label->setGeometry(10, 10, 40, 24);
    auto* field = new QLineEdit(&window);
    field->setGeometry(60, 10, 120, 24);
    classlib::SetPasswordChar(field, u'*');
    classlib::SetTypingLimit(field, 6);

    // The class library's table: its code column shows and edits the code masked.
    static classlib::TClientDataSet users;
    // Static, because the table is given their addresses and is used after this function has
    // returned.
    static classlib::TDataSource source;
    users.CreateField("User", classlib::TFieldType::ftString, 10);
    users.CreateField("Code", classlib::TFieldType::ftString, 6);
    users.CreateDataSet();
    users.AppendRecord({QStringLiteral("Anna"), codes[0]});
    users.AppendRecord({QStringLiteral("Beat"), codes[1]});
    users.AppendRecord({QStringLiteral("Carla"), QString()});
    users.First();
    source.SetDataSet(&users);
    auto* table = new classlib::TDBGrid(&window);
    table->AddColumn("User", "User")->Width = 100;
    classlib::TColumn* code = table->AddColumn("Code", "Code");
    code->PasswordChar = u'*';
    code->Width = 100;
    // The widths and the password character were assigned straight to the column objects, so the
    // table is told afterwards.
    table->ColumnsChanged();
    table->SetDataSource(&source);
    table->setGeometry(10, 50, 310, 120);

    // The grid library's: its code column likewise.
    auto* g = new grid::TVelaGrid(nullptr, &window);
    g->SetBounds(10, 190, 310, 120);
    g->SetOptions(grid::TGridOption::goHeader | grid::TGridOption::goGrid);
    g->Columns()->Add<grid::TVlTextColumn>(u"User")->SetWidth(100);
    auto* gridCode = g->Columns()->Add<grid::TVlTextColumn>(u"Code");
    gridCode->SetWidth(100);
    gridCode->SetPasswordChar(u'*');
    gridCode->SetMaxLength(6);
    // Adds editing to the options the column already has instead of replacing them.
    gridCode->SetOptions(gridCode->Options() | grid::TColumnOption::coEditing);
    g->AddCells({u"Anna", codes[0].toStdU16String()});
    g->AddCells({u"Beat", codes[1].toStdU16String()});
    g->AddCells({u"Carla", u""});

    // With the window as context, the call is dropped if the window is destroyed first, so the
    // captured pointers are not used after it.
    QTimer::singleShot(0, &window, [field, label, table, g] {
        printBox("field", 0, field->mapToGlobal(QPoint(0, 0)), field->size());
        printBox("label", 0, label->mapToGlobal(QPoint(0, 0)), label->size());
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 2; ++col) {
                const QRect cell = table->CellRect(col, row);
                // Column 0 is the user and column 1 the code: the second row's code prints as
                // "table 1 ...".
                printBox(col ? "table" : "table-user", row, table->mapToGlobal(cell.topLeft()),
                         cell.size());
                const classlib::TRect r = g->GetCellRect(col, row);
                const classlib::TPoint at = g->ClientToScreen(classlib::TPoint(r.Left, r.Top));
                printBox(col ? "grid" : "grid-user", row, QPoint(at.X, at.Y),
                         QSize(r.Right - r.Left, r.Bottom - r.Top));
            }
        }
        std::printf("shown\n");
        // Output to a pipe is buffered in blocks, so without the flush a waiting reader might not
        // see the lines while the program runs.
        std::fflush(stdout);
    });
}

} // namespace faultdemo
