// Probes of the column kinds scene: the colour swatches of a colour name, of text that names no
// colour and of an empty cell, the masked text, progress bars in their bound colours and a
// rating of 3 of 5.
#include "tests/gallery/gallery.h"

#include "grid/engine/memory/vela_grid.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace grid_kinds_gallery_test {

using namespace grid;

TEST(KindsGallery, ColourSwatchesAndMaskedText) {
    const gallery::Scene* found = gallery::findScene("grid-kinds");
    ASSERT_TRUE(found);
    std::unique_ptr<QWidget> scene = found->make();
    scene->setAttribute(Qt::WA_DontShowOnScreen);
    scene->show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QImage image = scene->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto* g = scene->findChild<TVelaGrid*>("kinds");
    ASSERT_TRUE(g);
    auto at = [&](int col, int row, int dx, int dy) {
        const classlib::TRect r = g->GetCellRect(col, row);
        return image.pixel(
            g->mapTo(scene.get(), g->clientOrigin() + QPoint(r.Left + dx, r.Top + dy)));
    };
    EXPECT_EQ(at(3, 0, 6, 5), qRgb(255, 0, 0)) << "clRed";
    EXPECT_EQ(at(3, 1, 6, 5), qRgb(0, 0, 0)) << "no colour name: black";
    EXPECT_EQ(at(3, 2, 14, 4), qRgb(255, 255, 255)) << "empty: white";
    // The two red lines cross in the swatch's middle.
    const int swatchMid = g->GetCellRect(3, 2).Height() / 2;
    int red = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            red += at(3, 2, 11 + dx, swatchMid + dy) == qRgb(255, 0, 0);
    EXPECT_GT(red, 0) << "crossed out in red";
    image.save(QStringLiteral(KX_BINARY_DIR "/test-pictures/grid-kinds.png"));
    EXPECT_EQ(g->Cells(2, 0), u"secret") << "the mask is only painted";

    // Progress 50, 10, 100 between the bounds 20 and 90: green, red, blue.
    const classlib::TRect bar = g->GetCellRect(11, 0);
    const int mid = bar.Height() / 2;
    EXPECT_EQ(at(11, 0, 6, mid), qRgb(0, 192, 0));
    EXPECT_EQ(at(11, 1, 6, mid), qRgb(255, 0, 0));
    EXPECT_EQ(at(11, 2, 6, mid), qRgb(0, 0, 255));
    EXPECT_EQ(at(11, 2, bar.Width() - 5, mid), qRgb(0, 0, 255)) << "full: 2 px inside the frame";
    EXPECT_NE(at(11, 2, bar.Width() - 4, mid), qRgb(0, 0, 255));
    // Rating 3 of 5: three coloured glyphs, then empty ones.
    EXPECT_EQ(at(12, 0, 2 * 12 + 5, mid), qRgb(255, 192, 0));
    EXPECT_EQ(at(12, 0, 3 * 12 + 5, mid), qRgb(192, 192, 192));
}

} // namespace grid_kinds_gallery_test
