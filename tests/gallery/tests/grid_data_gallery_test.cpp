// Probes of the data-aware grid scene: check boxes checked by a Boolean field and by Y/y in a
// text field, a progress bar and a rating from fields, images and items chosen by index, markup,
// the null text and the footers.
#include "tests/gallery/gallery.h"

#include "grid/engine/data/db_grid.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace grid_data_gallery_test {

using namespace grid;

TEST(DataGallery, FieldsPaintedByTheirKinds) {
    const gallery::Shown shown("grid-data");
    ASSERT_TRUE(shown.scene);
    const std::unique_ptr<QWidget>& scene = shown.scene;
    const QImage& image = shown.image;
    QDir().mkpath((QString(KX_BINARY_DIR) + "/test-pictures"));
    image.save((QString(KX_BINARY_DIR) + "/test-pictures/grid-data.png"));
    auto* g = scene->findChild<TVelaDBGrid*>("dataGrid");
    ASSERT_TRUE(g);
    auto at = [&](int col, int row, int dx, int dy) {
        const classlib::TRect r = g->GetCellRect(col, row);
        return image.pixel(
            g->mapTo(scene.get(), g->clientOrigin() + QPoint(r.Left + dx, r.Top + dy)));
    };
    // Dark pixels of a check mark in the cell.
    auto ink = [&](int col, int row) {
        const classlib::TRect r = g->GetCellRect(col, row);
        int dark = 0;
        for (int y = 1; y < r.Height() - 1; ++y)
            for (int x = 1; x < r.Width() - 1; ++x)
                dark += qGray(at(col, row, x, y)) < 80;
        return dark;
    };
    EXPECT_GT(ink(5, 0), ink(5, 1) + 5) << "Paid True checked, False not";
    EXPECT_GT(ink(6, 0), ink(6, 1) + 5) << "Flag Y checked, N not";
    EXPECT_GT(ink(6, 2), ink(6, 3) + 5) << "Flag y checked too";
    const int mid = g->GetCellRect(7, 0).Height() / 2;
    EXPECT_EQ(at(7, 0, 6, mid), qRgb(0, 192, 0)) << "progress 50";
    EXPECT_EQ(at(8, 0, 2 * 12 + 5, mid), qRgb(255, 192, 0)) << "third star of 3";
    EXPECT_EQ(at(8, 0, 3 * 12 + 5, mid), qRgb(192, 192, 192)) << "fourth star empty";
    // Thumbnails decoded at an eighth from the blobs' JPEGs; none for a blob without one.
    const int centre = g->GetCellRect(9, 0).Width() / 2;
    const auto red = at(9, 0, centre, mid);
    EXPECT_GT(qRed(red), 150);
    EXPECT_LT(qGreen(red), 90);
    const auto green = at(9, 1, centre, mid);
    EXPECT_GT(qGreen(green), 120);
    EXPECT_LT(qRed(green), 90);
    EXPECT_EQ(at(9, 2, centre, mid), qRgb(255, 255, 255))
        << "an unreadable blob leaves the cell empty";
    // An image by index, none for an index outside the list; items by index; markup.
    const int markMiddle = g->GetCellRect(10, 0).Width() / 2;
    EXPECT_EQ(at(10, 0, markMiddle, mid), qRgb(192, 0, 0));
    EXPECT_EQ(at(10, 3, markMiddle, mid), qRgb(255, 255, 255));
    EXPECT_EQ(g->GetDrawText(11, 1), u"large");
    EXPECT_EQ(g->GetDrawText(11, 3), u"") << "no sixth item";
    EXPECT_EQ(g->GetHintText(12, 0), u"ripe, order");
    EXPECT_GT(ink(12, 0), 20) << "the markup is painted";
    EXPECT_EQ(g->GetDrawText(1, 2), u"(no name)");
    EXPECT_EQ(g->GetDrawText(0, 3), u"4.");
    EXPECT_EQ(g->GetDrawText(4, 3), u"(open)");
    EXPECT_EQ((*g->Columns())[2]->Footer().Caption(), u"21");
    EXPECT_EQ((*g->Columns())[5]->Footer().Caption(), u"2");
}

} // namespace grid_data_gallery_test
