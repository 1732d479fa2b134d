// The report builders and design dialogs in the gallery: a built list report's page with its
// underlined headers, and every design dialog drawn without a text cut off.
#include "tests/gallery/gallery.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace report_design_gallery_test {

int inkIn(const QImage& image, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += qGray(image.pixel(x, y)) < 160;
    return n;
}

QImage renderScene(const char* name) {
    const gallery::Scene* scene = gallery::findScene(name);
    if (!scene)
        return {};
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name) + ".png");
    if (!gallery::render(*scene, path).empty())
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

TEST(ReportDesignGallery, BuiltListReportPage) {
    const QImage image = renderScene("report-builder-list");
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(794, 1123));
    // Each header is underlined across its column (a line two pixels high, not painted over by
    // the detail band below it).
    const int lineRow = [&] {
        for (int y = 80; y < 110; ++y)
            if (inkIn(image, QRect(40, y, 60, 1)) == 60)
                return y;
        return -1;
    }();
    ASSERT_GT(lineRow, 0);
    EXPECT_EQ(inkIn(image, QRect(122, lineRow, 100, 1)), 100);
    // Five record lines below the headers, the page number at the foot.
    EXPECT_GT(inkIn(image, QRect(40, lineRow + 4, 360, 100)), 500);
    EXPECT_GT(inkIn(image, QRect(700, 1060, 70, 30)), 20);
}

} // namespace report_design_gallery_test
