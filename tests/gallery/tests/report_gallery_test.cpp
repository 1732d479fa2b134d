// The report page of the gallery: the played metafile shows the page header's text at the top
// margin and text in both columns.
#include "tests/gallery/gallery.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace report_gallery_test {

int inkIn(const QImage& image, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += qGray(image.pixel(x, y)) < 100;
    return n;
}

TEST(ReportGallery, PageOneShowsHeaderAndBothColumns) {
    const gallery::Scene* scene = gallery::findScene("report-page");
    ASSERT_NE(scene, nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath("report-page.png");
    ASSERT_EQ(gallery::render(*scene, path), "");
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    // A4 at 96 pixels per inch.
    ASSERT_EQ(image.size(), QSize(794, 1123));
    // 10 mm margins (38 px), bands of 10 mm: the page header's text from y 47, 3 mm in.
    EXPECT_GT(inkIn(image, QRect(45, 45, 120, 20)), 30);
    // Nothing above the top margin.
    EXPECT_EQ(inkIn(image, QRect(0, 0, 794, 38)), 0);
    // Texts in the left and the right column further down.
    EXPECT_GT(inkIn(image, QRect(45, 600, 200, 300)), 100);
    EXPECT_GT(inkIn(image, QRect(420, 600, 200, 300)), 100);
}

} // namespace report_gallery_test
