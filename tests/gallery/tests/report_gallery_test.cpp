// The report page of the gallery: the played metafile shows the page header's text at the top
// margin and text in both columns. The preview control at zoom 100, fitting the page and fitting
// its width, each a sound PNG file.
#include "tests/gallery/gallery.h"

#include <QImage>
#include <QProcess>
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

QImage renderScene(const std::string& name, QTemporaryDir& dir, std::string& pngcheck) {
    const gallery::Scene* scene = gallery::findScene(name);
    if (!scene)
        return {};
    const QString path = dir.filePath(QString::fromStdString(name) + ".png");
    if (gallery::render(*scene, path) != "")
        return {};
    QProcess check;
    check.start("pngcheck", {path});
    check.waitForFinished(20000);
    pngcheck = check.readAllStandardOutput().toStdString();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The first and last column of row `y` with a black pixel (the page's outline and shadow).
std::pair<int, int> blackSpan(const QImage& image, int y) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == qRgb(0, 0, 0)) {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last};
}

TEST(ReportGallery, PreviewControlAtTheThreeZooms) {
    QTemporaryDir dir;
    std::string check;

    const QImage at100 = renderScene("report-preview-100", dir, check);
    ASSERT_EQ(at100.size(), QSize(640, 480));
    EXPECT_EQ(check.rfind("OK:", 0), 0u) << check;
    // The page's top left corner at the box's: the outline, then the page header's text.
    EXPECT_EQ(at100.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_GT(inkIn(at100, QRect(45, 45, 120, 20)), 30);

    const QImage fit = renderScene("report-preview-fit", dir, check);
    ASSERT_EQ(fit.size(), QSize(640, 480));
    EXPECT_EQ(check.rfind("OK:", 0), 0u) << check;
    // The whole page, centred: outline and shadow as far from the left as from the right edge.
    const auto [left, right] = blackSpan(fit, 240);
    ASSERT_GT(left, 0);
    EXPECT_NEAR(left, 639 - right, 1);
    EXPECT_EQ(fit.pixel(320, 240), qRgb(255, 255, 255));
    EXPECT_NE(fit.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_NE(fit.pixel(5, 5), qRgb(255, 255, 255));

    const QImage width = renderScene("report-preview-width", dir, check);
    ASSERT_EQ(width.size(), QSize(480, 400));
    EXPECT_EQ(check.rfind("OK:", 0), 0u) << check;
    // 90 percent of the box's width, the page's foot beyond the bottom.
    const auto [wLeft, wRight] = blackSpan(width, 200);
    EXPECT_NEAR(wRight - wLeft, 480 * 9 / 10, 6);
    EXPECT_EQ(blackSpan(width, 395).first, wLeft);
}

} // namespace report_gallery_test
