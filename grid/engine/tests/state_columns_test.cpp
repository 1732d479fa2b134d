// The check box column in a real in-memory grid: a click in the square or a space toggles the
// stored value and the column's OnChange follows the store; a click just outside does nothing.
#include "classlib/canvas/canvas.h"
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

// A window with a two-column grid inside it: names in column 0 and the check boxes in column 1.
// The window is declared before g because g is built with its address.
struct CheckGrid {
    QWidget window;
    TVelaGrid* g = new TVelaGrid(nullptr, &window);
    TVlCheckBoxColumn* check;
    // Holds what the cell contained when OnChange ran, read back from the grid and not from the
    // sender. That makes it evidence of the order: a callback before the store would record the
    // old value.
    std::vector<bool> seenOnChange;

    CheckGrid() {
        memory_testing::prepareGrid(*g);
        window.resize(220, 120);
        g->SetBounds(0, 0, 210, 110);
        memory_testing::addColumn(*g, u"Name", TColumnType::ctString, 80);
        check = g->Columns()->Add<TVlCheckBoxColumn>(u"Done");
        // Adds editing to the options the column already has instead of replacing them.
        check->SetOptions(check->Options() | TColumnOption::coEditing);
        check->SetAlignment(TAlignment::taCenter);
        check->OnChange = [this](QObject* sender) {
            EXPECT_EQ(sender, check);
            seenOnChange.push_back(g->Cell(1, 0)->GetAsBoolean());
        };
        // Cells fill row by row: row 0 is a with False, row 1 is b with True.
        g->AddCells({u"a", u"False", u"b", u"True"});
        window.show();
        if (QTest::qWaitForWindowExposed(&window)) {
            // The key tests send to QApplication::focusWidget(), which is null unless the window
            // is active and something in it has the focus.
            QApplication::setActiveWindow(&window);
            g->SetFocus();
        }
        memory_testing::settle();
    }
    // The middle of row 0's check square, moved by (dx, dy).
    TPoint square(int dx, int dy) {
        auto* play = static_cast<TCheckBoxColumnPlay*>(check->Play());
        const classlib::TRect cell = g->GetCellRect(1, 0);
        // The rectangle is set by hand because GetCheckBoxRect works from ClientRect, and no mouse
        // event has set it for this cell.
        play->ClientRect = cell;
        const classlib::TRect r = play->GetCheckBoxRect();
        // The square's rectangle counts from the cell's corner, so the cell's origin is added.
        // With a cell starting at 81 and a square from 58 to 72 the middle is 81 + 65 = 146.
        return TPoint(cell.Left + (r.Left + r.Right) / 2 + dx,
                      cell.Top + (r.Top + r.Bottom) / 2 + dy);
    }
};

TEST(CheckBoxColumn, AClickInTheSquareTogglesAfterTheStoreAndJustOutsideDoesNot) {
    CheckGrid c;
    memory_testing::click(*c.g, c.square(0, 0));
    EXPECT_TRUE(c.g->Cell(1, 0)->GetAsBoolean());
    EXPECT_EQ(c.seenOnChange, std::vector<bool>{true}) << "OnChange sees the stored value";
    // Nine pixels right of the middle is past the square's edge but still within the cell, so the
    // cell gets the click and must ignore it.
    memory_testing::click(*c.g, c.square(9, 0));
    EXPECT_TRUE(c.g->Cell(1, 0)->GetAsBoolean()) << "just outside the square";
    EXPECT_EQ(c.seenOnChange.size(), 1u);

    c.g->SelectCell(1, 0, {}, true);
    // The key goes to whichever widget has the focus, which need not be the grid itself. The click
    // left True in the cell, so the space has to turn it to False.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    memory_testing::settle();
    EXPECT_FALSE(c.g->Cell(1, 0)->GetAsBoolean()) << "space toggles";
    EXPECT_EQ(c.seenOnChange.size(), 2u);
}

TEST(CheckBoxColumn, PaintsATickOnlyForTrue) {
    CheckGrid c;
    QImage image(c.g->size(), QImage::Format_RGB32);
    c.g->render(&image);
    const QString dir = (QString(KX_BINARY_DIR) + "/test-pictures/grid-kinds");
    QDir().mkpath(dir);
    image.save(dir + "/check-boxes.png");
    // Counts the nearly black pixels in the middle of a check cell. Leaving out 20 pixels on each
    // side keeps the cell's edges out of the count; the centred square lies between them.
    auto dark = [&](int row) {
        const classlib::TRect r = c.g->GetCellRect(1, row);
        // GetCellRect answers in client coordinates while the image covers the whole widget, so
        // the client origin has to be added.
        const QPoint o(c.g->clientOrigin().x(), c.g->clientOrigin().y());
        int count = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left + 20; x < r.Right - 20; ++x)
                count += qGray(image.pixel(QPoint(x, y) + o)) < 64;
        return count;
    };
    // Zero also means that the empty square's own outline is lighter than the threshold.
    EXPECT_EQ(dark(0), 0) << "unticked";
    EXPECT_GT(dark(1), 10) << "ticked";
}

} // namespace state_columns_test

namespace state_columns_test {

// Paints one progress cell 100 x 20 on white and returns the picture.
QImage progress(TVlProgressColumn& column, double value) {
    QImage image(100, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    classlib::TPainterCanvas canvas(&image, classlib::TPainterCanvas::imageCaps(image));
    // The display is used without a grid, so everything Paint needs is set here by hand: canvas,
    // rectangle and value.
    auto* display = static_cast<TProgressColumnDisplay*>(column.Display());
    display->Canvas = &canvas;
    display->ClientRect = classlib::TRect{0, 0, 100, 20};
    display->AsFloat = value;
    display->Paint();
    // The canvas is a local that dies on return, so the display must not keep pointing at it.
    display->Canvas = nullptr;
    return image;
}

TEST(ProgressColumn, TheBarTakesTheBoundColourAndEndsInsideTheFrame) {
    TVlProgressColumn column;
    column.SetColor(classlib::clWhite);
    // The three values below fall on each side of the bounds: 10 is under 20 and takes the low
    // colour, 50 lies between and takes the progress colour, 100 is over 80 and takes the high
    // colour.
    column.SetLowValueBound(20);
    column.SetHighValueBound(80);
    column.SetLowValueColor(classlib::clRed);
    column.SetProgressColor(classlib::clBlue);
    // TColor holds blue, green and red from the high byte down, so green is the middle byte.
    column.SetHighValueColor(0x00FF00);
    struct Case {
        double value;
        QRgb colour;
    };
    for (const Case& c :
         {Case{10, qRgb(255, 0, 0)}, Case{50, qRgb(0, 0, 255)}, Case{100, qRgb(0, 255, 0)}}) {
        const QImage image = progress(column, c.value);
        // The pixel sits close to the left end because even the shortest bar, 10 % of some 92
        // pixels, has to cover it.
        EXPECT_EQ(image.pixel(5, 10), c.colour) << c.value;
    }
    // Frame 2..97 (margin 2), the bar 2 pixels inside its right edge at 100 %.
    const QImage full = progress(column, 100);
    // Three neighbouring pixels pin the right end: 95 is the last of the bar, 96 the gap and 97
    // the frame.
    EXPECT_EQ(full.pixel(95, 10), qRgb(0, 255, 0));
    EXPECT_EQ(full.pixel(96, 10), qRgb(255, 255, 255));
    EXPECT_EQ(full.pixel(97, 10), qRgb(128, 128, 128)) << "the frame in BorderColor";
}

TEST(ProgressColumn, AMaxOfZeroPaintsTheEmptyFrame) {
    TVlProgressColumn column;
    column.SetColor(classlib::clWhite);
    // A share of a maximum of 0 can't be worked out by dividing, and the text is switched on so
    // that its path meets the same zero.
    column.SetMax(0);
    column.SetShowText(true);
    const QImage image = progress(column, 40);
    EXPECT_EQ(image.pixel(60, 10), qRgb(255, 255, 255)) << "no bar";
    EXPECT_EQ(image.pixel(97, 10), qRgb(128, 128, 128)) << "the frame";
}

} // namespace state_columns_test

namespace state_columns_test {

// A plain square of one colour, so a single pixel tells which glyph was painted. Its width of 10
// is also the step that glyphAt counts in.
classlib::TBitmap glyph(TColor color) {
    classlib::TBitmap bitmap(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            bitmap.SetPixel(x, y, color);
    return bitmap;
}

struct RateGrid {
    QWidget window;
    TVelaGrid* g = new TVelaGrid(nullptr, &window);
    TVlRateColumn* rate;
    // Counts OnAfterEdit calls, so a click that leaves the rating alone can be told from one that
    // stores it.
    int changes = 0;

    RateGrid() {
        memory_testing::prepareGrid(*g);
        window.resize(220, 120);
        g->SetBounds(0, 0, 210, 110);
        rate = g->Columns()->Add<TVlRateColumn>(u"Rate");
        rate->SetOptions(rate->Options() | TColumnOption::coEditing);
        rate->SetGlyph(glyph(classlib::clRed));
        rate->SetEmptyGlyph(glyph(classlib::clSilver));
        g->AddCells({u"1", u"0"});
        // Connected after the rows are filled, so filling them can't be counted.
        g->OnAfterEdit = [this](QObject*, int, int, const std::u16string&) { ++changes; };
        window.show();
        if (QTest::qWaitForWindowExposed(&window)) {
            QApplication::setActiveWindow(&window);
            g->SetFocus();
        }
        memory_testing::settle();
    }
    // The middle of glyph n (from 1) of a row.
    TPoint glyphAt(int row, int n) {
        const classlib::TRect cell = g->GetCellRect(0, row);
        // Glyphs stand side by side from the cell's left edge: the middle of glyph 3 is at 2 * 10
        // + 5 = 25.
        return TPoint(cell.Left + (n - 1) * 10 + 5, (cell.Top + cell.Bottom) / 2);
    }
    void key(char c) {
        QTest::keyClicks(QApplication::focusWidget(), QString(QChar(c)));
        memory_testing::settle();
    }
};

TEST(RateColumn, ClicksAndKeysSetTheRatingWithinMax) {
    RateGrid r;
    // Row 0 starts at 1, so a click on the third glyph is a real change and reports one edit.
    memory_testing::click(*r.g, r.glyphAt(0, 3));
    EXPECT_EQ(r.g->Cell(0, 0)->GetAsInteger(), 3);
    EXPECT_EQ(r.changes, 1);
    memory_testing::click(*r.g, r.glyphAt(0, 3));
    EXPECT_EQ(r.changes, 1) << "the same rating again changes nothing";

    QImage image(r.g->size(), QImage::Format_RGB32);
    r.g->render(&image);
    const QString dir = (QString(KX_BINARY_DIR) + "/test-pictures/grid-kinds");
    QDir().mkpath(dir);
    image.save(dir + "/rating.png");
    const QPoint o(r.g->clientOrigin().x(), r.g->clientOrigin().y());
    // Reads the picture taken above and not the live grid, so later edits don't affect it.
    auto at = [&](int n) {
        const TPoint p = r.glyphAt(1, n);
        return image.pixel(QPoint(p.X, p.Y) + o);
    };
    EXPECT_EQ(at(3), qRgb(192, 192, 192)) << "row 1 is rated 0: all empty glyphs";

    r.g->SelectCell(0, 0, {}, true);
    // Max is left at its default here. The key is refused as a whole and not cut down to Max, so
    // the 3 stays.
    r.key('7');
    EXPECT_EQ(r.g->Cell(0, 0)->GetAsInteger(), 3) << "above Max";
    r.key('+');
    EXPECT_EQ(r.g->Cell(0, 0)->GetAsInteger(), 4);
    r.key('0');
    EXPECT_EQ(r.g->Cell(0, 0)->GetAsInteger(), 0);
    // The rating is already 0 and must not go below it.
    r.key('-');
    EXPECT_EQ(r.g->Cell(0, 0)->GetAsInteger(), 0);
}

} // namespace state_columns_test
