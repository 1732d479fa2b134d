// Pixel probes of the grid editors' gallery pictures, in both looks: text after the preview, the
// pressed buttons, the check marks and the list bar's thumb.
#include "tests/gallery/gallery.h"

#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace grid_edit_gallery_test {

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

int firstInk(const QImage& image, int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x)
        if (qGray(image.pixel(x, y)) < 100)
            return x;
    return -1;
}

bool dark(QRgb p) {
    return qGray(p) < 100;
}

class GridEditGallery : public testing::TestWithParam<const char*> {
protected:
    std::string scene(const std::string& name) const { return name + GetParam(); }
};

TEST_P(GridEditGallery, TextStartsAfterThePreviewAndItsMargin) {
    const QImage image = rendered(scene("grid-edit-preview"));
    ASSERT_FALSE(image.isNull());
    // The edits' clients start at x 12 (at 10, inside a 2-pixel border); the text of the first
    // starts at 25, of the second (left margin 1) at 27. "P" has one pixel of side bearing.
    const int first = firstInk(image, 20, 35, 60) - 12;
    const int second = firstInk(image, 55, 35, 60) - 12;
    EXPECT_GE(first, 25);
    EXPECT_LE(first, 26);
    EXPECT_EQ(second, first + 2);
    // The preview fills the box inside its grey frame.
    EXPECT_EQ(image.pixel(12 + 10, 20) & 0xFFFFFF, qRgb(255, 200, 120) & 0xFFFFFFu);
    EXPECT_EQ(image.pixel(12, 20) & 0xFFFFFF, 0x808080u);
}

TEST_P(GridEditGallery, PressedButtonsDifferFromNormalOnes) {
    const QImage image = rendered(scene("grid-small-buttons"));
    ASSERT_FALSE(image.isNull());
    // Push button and drop-down arrow: normal and pressed side by side.
    EXPECT_NE(image.copy(10, 10, 21, 20), image.copy(40, 10, 21, 20));
    EXPECT_NE(image.copy(80, 10, 16, 20), image.copy(105, 10, 16, 20));
    // The spin pairs: the pressed half changes, the other stays.
    EXPECT_NE(image.copy(140, 10, 17, 10), image.copy(170, 10, 17, 10));
    EXPECT_EQ(image.copy(140, 21, 17, 10), image.copy(170, 21, 17, 10));
    EXPECT_NE(image.copy(140, 21, 17, 10), image.copy(200, 21, 17, 10));
}

TEST_P(GridEditGallery, CheckedBoxesShowTheirMark) {
    const QImage image = rendered(scene("grid-check-radio"));
    ASSERT_FALSE(image.isNull());
    const int unchecked = count(image, QRect(15, 15, 11, 11), dark);
    const int checked = count(image, QRect(15, 45, 11, 11), dark);
    EXPECT_GT(checked, unchecked + 5);
    const int radioOff = count(image, QRect(140, 15, 11, 11), dark);
    const int radioOn = count(image, QRect(140, 45, 11, 11), dark);
    EXPECT_GT(radioOn, radioOff + 3);
}

TEST_P(GridEditGallery, ListBarThumbOfPosition5EndsAtRow72) {
    const QImage image = rendered(scene("grid-list-bar"));
    ASSERT_FALSE(image.isNull());
    // The list sits at (10, 6); its bar runs from client x 101; the 8-pixel thumb of position 5
    // starts at client row 65, so its dark bottom edge is row 72.
    int darkest = -1, level = 256;
    for (int row = 25; row < 110; ++row) {
        const int g = qGray(image.pixel(10 + 110, 6 + row));
        if (g < level) {
            level = g;
            darkest = row;
        }
    }
    EXPECT_EQ(darkest, 72);
    EXPECT_GT(qGray(image.pixel(10 + 110, 6 + 73)), level + 50); // the track again
}

INSTANTIATE_TEST_SUITE_P(Looks, GridEditGallery, testing::Values("", "-classic"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] ? "Classic" : "Themed");
                         });

} // namespace grid_edit_gallery_test
