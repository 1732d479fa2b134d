// The reference report's pages in the gallery: both A4 pages drawn, the picture's inch square
// and the stretched memo's lines on the second page, and a PNG file an outside checker accepts.
#include "tests/gallery/gallery.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace report_controls_gallery_test {

int inkIn(const QImage& image, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += qGray(image.pixel(x, y)) < 160;
    return n;
}

TEST(ReportControlsGallery, BothPagesOfTheReferenceReport) {
    const gallery::Scene* scene = gallery::findScene("report-controls");
    ASSERT_NE(scene, nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath("report-controls.png");
    ASSERT_EQ(gallery::render(*scene, path), "");
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    // Two A4 pages at 96 pixels per inch, 10 pixels apart.
    ASSERT_EQ(image.size(), QSize(2 * 794 + 10, 1123));
    // The picture, 96 pixels square, at 135 mm in the title band below the page header: its
    // left strip beside the circle is all ink, the strip right of the picture none.
    EXPECT_EQ(inkIn(image, QRect(551, 80, 10, 88)), 880);
    EXPECT_EQ(inkIn(image, QRect(646, 80, 10, 88)), 0);
    // The memo goes on at the top of the second page, right half.
    EXPECT_GT(inkIn(image, QRect(804 + 400, 80, 300, 300)), 200);
    // Nothing above the second page's top margin.
    EXPECT_EQ(inkIn(image, QRect(804, 0, 794, 30)), 0);

    const QString tool = QStandardPaths::findExecutable("pngcheck");
    if (tool.isEmpty())
        GTEST_SKIP() << "pngcheck is not installed";
    QProcess check;
    check.start(tool, {path});
    ASSERT_TRUE(check.waitForFinished(20000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
}

} // namespace report_controls_gallery_test
