// Probes of the column kinds scene: the colour swatches of a colour name, of text that names no
// colour and of an empty cell, and the masked text.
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
    EXPECT_EQ(at(3, 2, 3, 3), qRgb(255, 0, 0)) << "crossed out in red";
    EXPECT_EQ(g->Cells(2, 0), u"secret") << "the mask is only painted";
}

} // namespace grid_kinds_gallery_test
