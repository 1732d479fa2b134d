// Probes of the column kinds scene: the colour swatches of a colour name, of text that names no
// colour and of an empty cell, the masked text, progress bars in their bound colours, a rating of
// 3 of 5, list items by index, tree lines, link colours, images, pictures, GUIDs and virtual
// texts.
#include "tests/gallery/gallery.h"

#include "grid/engine/memory/vela_grid.h"

#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace grid_kinds_gallery_test {

using namespace grid;

TEST(KindsGallery, ColourSwatchesAndMaskedText) {
    const gallery::Shown shown("grid-kinds");
    ASSERT_TRUE(shown.scene);
    const std::unique_ptr<QWidget>& scene = shown.scene;
    const QImage& image = shown.image;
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
    image.save((QString(KX_BINARY_DIR) + "/test-pictures/grid-kinds.png"));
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

    // Row numbers, list items by index (none outside the items), virtual and GUID texts.
    EXPECT_EQ(g->GetDrawText(0, 2), u"3");
    EXPECT_EQ(g->GetDrawText(14, 0), u"Green");
    EXPECT_EQ(g->GetDrawText(14, 4), u"");
    EXPECT_EQ(g->GetDrawText(21, 3), u"row 3");
    EXPECT_EQ(g->Cells(20, 1), u"{0F8FAD5B-D9CB-469F-A165-708677289501}");
    // The tree: the first row's line starts at its middle; the child's line comes from its top.
    EXPECT_EQ(at(15, 0, 6, 1), qRgb(255, 255, 255)) << "no line above the first row";
    EXPECT_NE(at(15, 0, 6, mid + 3), qRgb(255, 255, 255));
    EXPECT_NE(at(15, 3, 19 + 6, 1), qRgb(255, 255, 255)) << "a line down to the child's button";
    // Images by index: green for 0, nothing for an index beyond the list.
    const int imageMid = g->GetCellRect(17, 0).Width() / 2;
    EXPECT_EQ(at(17, 0, imageMid, mid), qRgb(0, 128, 0));
    EXPECT_EQ(at(17, 1, imageMid, mid), qRgb(255, 255, 255));
    // A picture fitted to its cell shows its blue middle band; a cell without one shows none.
    const int pictureMid = g->GetCellRect(18, 0).Width() / 2;
    EXPECT_EQ(at(18, 0, pictureMid, mid), qRgb(0, 0, 255));
    EXPECT_NE(at(18, 2, pictureMid, mid), qRgb(0, 0, 255));
    // Links in their visited and invalidated colours.
    auto hasColour = [&](int col, int row, QRgb colour) {
        const classlib::TRect r = g->GetCellRect(col, row);
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x)
                if (at(col, row, x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasColour(19, 0, qRgb(102, 0, 153))) << "visited";
    EXPECT_TRUE(hasColour(19, 1, qRgb(255, 0, 0))) << "invalidated";
    EXPECT_TRUE(hasColour(19, 2, qRgb(0, 102, 179))) << "new";
}

} // namespace grid_kinds_gallery_test
