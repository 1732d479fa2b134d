// Pixel probes of the column-drag scene: the floating header with its shadow edge and no sort
// arrow, and the two arrows cut to their shapes at the drop place.
#include "tests/gallery/gallery.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace grid_drag_gallery_test {

namespace {

QImage dragScene() {
    static QTemporaryDir dir;
    const gallery::Scene* scene = gallery::findScene("grid-column-drag");
    const QString path = dir.filePath("grid-column-drag.png");
    if (!scene || !gallery::render(*scene, path).empty())
        return QImage();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

bool red(QRgb p) {
    return (p & 0xFFFFFF) == 0xFF0000;
}

} // namespace

// The grid's client area starts at (9, 41) in the scene; the drop place (after Qty) is at client
// x 242; the box (80 x 18) is centred above the pointer at client (227, 9).
TEST(GridDragGallery, TheFloatingHeaderAndTheArrowsAtTheDropPlace) {
    const QImage image = dragScene();
    ASSERT_FALSE(image.isNull());
    // Upper arrow (pointing down) at (247, 29), lower one (pointing up) at (247, 58).
    EXPECT_TRUE(red(image.pixel(251, 30))) << "the upper arrow's stem";
    EXPECT_TRUE(red(image.pixel(251, 35))) << "the upper arrow's head";
    EXPECT_FALSE(red(image.pixel(247, 29))) << "cut to its shape";
    EXPECT_FALSE(red(image.pixel(255, 30)));
    EXPECT_TRUE(red(image.pixel(251, 60))) << "the lower arrow's head";
    EXPECT_TRUE(red(image.pixel(251, 65))) << "the lower arrow's stem";
    EXPECT_FALSE(red(image.pixel(247, 66)));

    // The box: (196, 36) to (275, 53), a black edge along its bottom and right side.
    for (int x : {197, 230, 274})
        EXPECT_EQ(image.pixel(x, 53) & 0xFFFFFF, 0u) << "bottom edge at " << x;
    EXPECT_EQ(image.pixel(275, 45) & 0xFFFFFF, 0u) << "right edge";
    // Right of its caption the header face is plain: no sort arrow.
    std::set<QRgb> colours;
    for (int y = 39; y <= 49; ++y)
        for (int x = 240; x <= 270; ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(colours.size(), 1u);
}

} // namespace grid_drag_gallery_test
