// Pixel probes of the grid foundation's gallery pictures: what each scene shows is where it
// should be.
#include "tests/gallery/gallery.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace grid_gallery_test {

namespace {

QImage rendered(const char* name) {
    static QTemporaryDir dir;
    const gallery::Scene* scene = gallery::findScene(name);
    if (!scene)
        return QImage();
    const QString path = dir.filePath(QString::fromLatin1(name) + ".png");
    if (!gallery::render(*scene, path).empty())
        return QImage();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Pixels in the box for which `test` holds.
int count(const QImage& image, const QRect& box, const std::function<bool(QRgb)>& test) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += test(image.pixel(x, y) & 0xFFFFFF);
    return n;
}

} // namespace

TEST(GridGallery, ScrolledControlShowsLaterRows) {
    const QImage before = rendered("grid-scroll-before");
    const QImage after = rendered("grid-scroll-after");
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());
    // Rows alternate white and tinted: row 0 at the top before, row 3 after.
    EXPECT_EQ(before.pixel(150, 4) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(after.pixel(150, 4) & 0xFFFFFF, qRgb(232, 240, 252) & 0xFFFFFFu);
    // The text moved left by 20 pixels: "row" began at the left edge, now its tail is cut.
    auto ink = [](QRgb p) { return qGray(p) < 128; };
    EXPECT_GT(count(before, QRect(2, 4, 6, 12), ink), 0);
    EXPECT_NE(before.copy(2, 2, 60, 16), after.copy(2, 2, 60, 16));
}

TEST(GridGallery, MarkupRunsInTheirColours) {
    const QImage image = rendered("grid-markup");
    ASSERT_FALSE(image.isNull());
    auto isRed = [](QRgb p) { return p == 0xFF0000; };
    auto isBlue = [](QRgb p) { return p == 0x0000FF; };
    EXPECT_EQ(count(image, QRect(0, 0, 300, 28), isRed), 0);
    EXPECT_GT(count(image, QRect(0, 28, 300, 26), isRed), 30);
    EXPECT_GT(count(image, QRect(0, 56, 300, 18), isBlue), 30);
    EXPECT_EQ(count(image, QRect(0, 74, 300, 20), isBlue), 0); // the next line is plain
    EXPECT_GT(count(image, QRect(0, 74, 300, 20), [](QRgb p) { return qGray(p) < 100; }), 10);
}

TEST(GridGallery, FillsAndBitmaps) {
    const QImage fills = rendered("grid-fills");
    ASSERT_FALSE(fills.isNull());
    EXPECT_EQ(fills.pixel(10, 20) & 0xFFFFFF, qRgb(255, 230, 160) & 0xFFFFFFu);
    EXPECT_EQ(fills.pixel(60, 75) & 0xFFFFFF, qRgb(254, 254, 254) & 0xFFFFFFu); // glass top
    EXPECT_GT(qGray(fills.pixel(200, 145)), qGray(fills.pixel(200, 180)));      // fade

    const QImage bitmaps = rendered("grid-bitmaps");
    ASSERT_FALSE(bitmaps.isNull());
    // The embossed glyph is drawn in the shadow colour; the greyed colours are grey.
    EXPECT_GT(count(bitmaps, QRect(40, 10, 16, 16), [](QRgb p) { return p == 0x808080; }), 20);
    EXPECT_EQ(count(bitmaps, QRect(190, 10, 32, 16),
                    [](QRgb p) { return qRed(p) != qGreen(p) || qGreen(p) != qBlue(p); }),
              0);
    EXPECT_GT(count(bitmaps, QRect(150, 10, 32, 16), [](QRgb p) { return qRed(p) > 200; }), 10);
}

TEST(GridGallery, EngravedTextShowsShadowAndHighlight) {
    const QImage image = rendered("grid-text");
    ASSERT_FALSE(image.isNull());
    const QRect engraved(10, 10, 140, 24);
    const int face = qGray(qRgb(212, 208, 200));
    EXPECT_GT(count(image, engraved, [&](QRgb p) { return qGray(p) < face - 40; }), 20);
    EXPECT_GT(count(image, engraved, [&](QRgb p) { return qGray(p) > face + 20; }), 10);
}

} // namespace grid_gallery_test
