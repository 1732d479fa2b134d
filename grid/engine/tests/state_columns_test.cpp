// The check box column in a real in-memory grid: a click in the square or a space toggles the
// stored value and the column's OnChange follows the store; a click just outside does nothing.
#include "grid/engine/columns/state_columns.h"
#include "grid/engine/display/state_displays.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace state_columns_test {

using namespace grid;
using classlib::TPoint;

struct CheckGrid {
    QWidget window;
    TVelaGrid* g = new TVelaGrid(nullptr, &window);
    TVlCheckBoxColumn* check;
    std::vector<bool> seenOnChange;

    CheckGrid() {
        memory_testing::prepareGrid(*g);
        window.resize(220, 120);
        g->SetBounds(0, 0, 210, 110);
        memory_testing::addColumn(*g, u"Name", TColumnType::ctString, 80);
        check = g->Columns()->Add<TVlCheckBoxColumn>(u"Done");
        check->SetOptions(check->Options() | TColumnOption::coEditing);
        check->SetAlignment(TAlignment::taCenter);
        check->OnChange = [this](QObject* sender) {
            EXPECT_EQ(sender, check);
            seenOnChange.push_back(g->Cell(1, 0)->GetAsBoolean());
        };
        g->AddCells({u"a", u"False", u"b", u"True"});
        window.show();
        if (QTest::qWaitForWindowExposed(&window)) {
            QApplication::setActiveWindow(&window);
            g->SetFocus();
        }
        memory_testing::settle();
    }
    // The middle of row 0's check square, moved by (dx, dy).
    TPoint square(int dx, int dy) {
        auto* play = static_cast<TCheckBoxColumnPlay*>(check->Play());
        const classlib::TRect cell = g->GetCellRect(1, 0);
        play->ClientRect = cell;
        const classlib::TRect r = play->GetCheckBoxRect();
        return TPoint(cell.Left + (r.Left + r.Right) / 2 + dx,
                      cell.Top + (r.Top + r.Bottom) / 2 + dy);
    }
};

TEST(CheckBoxColumn, AClickInTheSquareTogglesAfterTheStoreAndJustOutsideDoesNot) {
    CheckGrid c;
    memory_testing::click(*c.g, c.square(0, 0));
    EXPECT_TRUE(c.g->Cell(1, 0)->GetAsBoolean());
    EXPECT_EQ(c.seenOnChange, std::vector<bool>{true}) << "OnChange sees the stored value";
    memory_testing::click(*c.g, c.square(9, 0));
    EXPECT_TRUE(c.g->Cell(1, 0)->GetAsBoolean()) << "just outside the square";
    EXPECT_EQ(c.seenOnChange.size(), 1u);

    c.g->SelectCell(1, 0, {}, true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    memory_testing::settle();
    EXPECT_FALSE(c.g->Cell(1, 0)->GetAsBoolean()) << "space toggles";
    EXPECT_EQ(c.seenOnChange.size(), 2u);
}

TEST(CheckBoxColumn, PaintsATickOnlyForTrue) {
    CheckGrid c;
    QImage image(c.g->size(), QImage::Format_RGB32);
    c.g->render(&image);
    const QString dir = QStringLiteral(KX_BINARY_DIR "/test-pictures/grid-kinds");
    QDir().mkpath(dir);
    image.save(dir + "/check-boxes.png");
    auto dark = [&](int row) {
        const classlib::TRect r = c.g->GetCellRect(1, row);
        const QPoint o(c.g->clientOrigin().x(), c.g->clientOrigin().y());
        int count = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left + 20; x < r.Right - 20; ++x)
                count += qGray(image.pixel(QPoint(x, y) + o)) < 64;
        return count;
    };
    EXPECT_EQ(dark(0), 0) << "unticked";
    EXPECT_GT(dark(1), 10) << "ticked";
}

} // namespace state_columns_test
