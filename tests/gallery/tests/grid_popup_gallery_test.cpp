// Pixel probes of the drop-down scenes, in both looks: the calendar's first cell with either
// first day of the week and its selected day, the colour matrix cell and its frame, the
// keypad's memory indicator, the list's highlighted row, and the tab control's buttons.
#include "tests/gallery/gallery.h"

#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace grid_popup_gallery_test {

namespace {

QImage rendered(const std::string& name) {
    static QTemporaryDir dir;
    const gallery::Scene* scene = gallery::findScene(name);
    if (!scene)
        return QImage();
    const QString path = dir.filePath(QString::fromStdString(name) + ".png");
    if (!gallery::render(*scene, path).empty())
        return QImage();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

int count(const QImage& image, const QRect& box, const std::function<bool(QRgb)>& test) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += test(image.pixel(x, y) & 0xFFFFFF);
    return n;
}

bool black(QRgb p) {
    return qGray(p) < 50;
}

bool grey(QRgb p) {
    return qRed(p) > 90 && qRed(p) < 170 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
}

// The cell (col, row) of a calendar whose top-left corner is at `origin`.
QRect cell(const QPoint& origin, int col, int row) {
    return QRect(origin.x() + 15 + 17 * col, origin.y() + 38 + 15 * row, 17, 15);
}

class GridPopupGallery : public testing::TestWithParam<const char*> {
protected:
    std::string scene(const std::string& name) const { return name + GetParam(); }
    bool themed() const { return std::string(GetParam()).empty(); }
};

} // namespace

TEST_P(GridPopupGallery, MarchStartsOnTheFirstOrOnTheTwentyThirdOfFebruary) {
    const QImage image = rendered(scene("grid-calendar"));
    ASSERT_FALSE(image.isNull());
    const QPoint sunday(10, 10), monday(180, 10);
    // Sunday first: 1 March in black; Monday first: 23 February in grey.
    EXPECT_GT(count(image, cell(sunday, 0, 0), black), 3);
    EXPECT_EQ(count(image, cell(sunday, 0, 0), grey), 0);
    EXPECT_EQ(count(image, cell(monday, 0, 0), black), 0);
    EXPECT_GT(count(image, cell(monday, 0, 0), grey), 6);
    // 1 March under Sunday in the Monday-first grid: column 6 of the first row, in black.
    EXPECT_GT(count(image, cell(monday, 6, 0), black), 3);
    // The selected day, 20 March (Friday), is filled.
    const QRgb fill = themed() ? qRgb(251, 230, 148) : qRgb(192, 192, 192);
    EXPECT_GT(count(image, cell(sunday, 5, 2), [&](QRgb p) { return p == (fill & 0xFFFFFF); }), 60);
    // Today, 12 March, is framed on its cell's edge.
    const QRgb frame = themed() ? qRgb(128, 0, 0) : qRgb(10, 36, 106);
    EXPECT_EQ(image.pixel(cell(sunday, 4, 1).topLeft()) & 0xFFFFFF, frame & 0xFFFFFF);
}

TEST_P(GridPopupGallery, TheColourMatrixShowsAndFramesTheColour) {
    const QImage image = rendered(scene("grid-color-popup"));
    ASSERT_FALSE(image.isNull());
    const QPoint matrix(10, 32 + 28);
    EXPECT_EQ(image.pixel(matrix + QPoint(95, 75)) & 0xFFFFFF, 0xCC0033u);   // cell (9, 7)
    EXPECT_EQ(image.pixel(matrix + QPoint(90, 70)) & 0xFFFFFF, 0xFFFFFFu);   // its white frame
    EXPECT_EQ(image.pixel(matrix + QPoint(80, 70)) & 0xFFFFFF, 0u);          // a black outline
    EXPECT_EQ(image.pixel(matrix + QPoint(205, 115)) & 0xFFFFFF, 0xFFFFFFu); // white, last
    // The strip's swatch.
    EXPECT_EQ(image.pixel(10 + 20, 32 + 14) & 0xFFFFFF, 0xCC0033u);
}

TEST_P(GridPopupGallery, TheKeypadShowsItsMemory) {
    const QImage image = rendered(scene("grid-calc-keypad"));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(count(image, QRect(10 + 9, 32 + 9, 16, 16), black), 5);
    // The keys' captions: red on "Back", blue on "7".
    auto red = [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; };
    auto blue = [](QRgb p) { return qBlue(p) > 180 && qRed(p) < 90 && qGreen(p) < 90; };
    EXPECT_GT(count(image, QRect(10 + 36, 32 + 4, 51, 24), red), 5);
    EXPECT_GT(count(image, QRect(10 + 36, 32 + 32, 30, 24), blue), 5);
}

TEST_P(GridPopupGallery, TheListHighlightsTheRowUnderThePointer) {
    const QImage image = rendered(scene("grid-popup-list"));
    ASSERT_FALSE(image.isNull());
    // Row 3 of the combo's list (the list at y 32, rows from y 34).
    const QRect row(10 + 20, 32 + 2 + 3 * 16, 100, 16);
    EXPECT_GT(count(image, row, [](QRgb p) { return p == 0x0A246Au; }), 800);
    // Row 1 is not highlighted.
    EXPECT_EQ(count(image, row.translated(0, -32), [](QRgb p) { return p == 0x0A246Au; }), 0);
}

TEST_P(GridPopupGallery, TheTabControlFramesTheHoveredButton) {
    const QImage image = rendered(scene("grid-tab-control"));
    ASSERT_FALSE(image.isNull());
    // The first control at (10, 10): button 1 spans x 25..47, y 25..46, raised under the mouse.
    EXPECT_EQ(image.pixel(10 + 25, 10 + 25) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(10 + 47, 10 + 46) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(image.pixel(10 + 2, 10 + 25) & 0xFFFFFF, 0xD4D0C8u); // button 0: no frame
    // Each button shows its image in its middle: red, green, blue.
    EXPECT_EQ(image.pixel(10 + 13, 10 + 36) & 0xFFFFFF, 0xDC2828u);
    EXPECT_EQ(image.pixel(10 + 36, 10 + 36) & 0xFFFFFF, 0x28963Cu);
    EXPECT_EQ(image.pixel(10 + 59, 10 + 36) & 0xFFFFFF, 0x285AD2u);
    // The second control shows its second tab's one button.
    EXPECT_EQ(image.pixel(10 + 13, 70 + 36) & 0xFFFFFF, 0xDC2828u);
    EXPECT_EQ(image.pixel(10 + 36, 70 + 36) & 0xFFFFFF, 0xD4D0C8u);
}

INSTANTIATE_TEST_SUITE_P(Looks, GridPopupGallery, testing::Values("", "-classic"));

} // namespace grid_popup_gallery_test
