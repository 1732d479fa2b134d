// Probes of the in-memory grid's scenes: the sorted rows keep their selection and footers, and a
// collapsed branch leaves the rows below it drawn where the next shown rows belong.
#include "tests/gallery/gallery.h"

#include "grid/engine/memory/vela_grid.h"

#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace grid_memory_gallery_test {

using namespace grid;

struct Rendered : gallery::Shown {
    using Shown::Shown;
    TVelaGrid* grid(const char* name) const { return scene->findChild<TVelaGrid*>(name); }
    // A row's band of a grid's body (client coordinates), as the scene shows it.
    QImage band(TVelaGrid* g, int row) const {
        const classlib::TRect r = g->GetRowRect(row);
        const QPoint p = g->mapTo(scene.get(), g->clientOrigin() + QPoint(r.Left, r.Top));
        return image.copy(p.x(), p.y(), r.Right - r.Left, r.Bottom - r.Top);
    }
};

TEST(MemoryGridGallery, SortedRowsKeepTheSelectedRecordAndTheFootersAddUp) {
    Rendered r("memory-grid-rows");
    ASSERT_FALSE(r.image.isNull());
    TVelaGrid* g = r.grid("typedRows");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Cells(1, 0), u"Cherries");
    EXPECT_EQ(g->SelectedRow(), 4);
    EXPECT_EQ(g->Cells(1, 4), u"Apples");
    EXPECT_EQ((*g->Columns())[2]->Footer().Caption(), u"33");
    EXPECT_EQ((*g->Columns())[3]->Footer().Caption(), u"12.35");
    EXPECT_EQ((*g->Columns())[1]->Footer().Caption(), u"5");
    EXPECT_EQ(g->Cells(4, 3), u"True") << "\"1\" read as True";
    EXPECT_NE(r.band(g, 0), r.band(g, 1));
}

TEST(MemoryGridGallery, ACollapsedBranchDrawsTheFollowingRowsInItsPlace) {
    Rendered r("memory-grid-tree");
    ASSERT_FALSE(r.image.isNull());
    TVelaGrid* open = r.grid("treeExpanded");
    TVelaGrid* shut = r.grid("treeCollapsed");
    ASSERT_TRUE(open && shut);
    EXPECT_EQ(open->VisibleRows(), 8);
    EXPECT_EQ(shut->VisibleRows(), 6);
    // The collapsed grid shows Zone 2 (row 4) where the open one shows Door (row 2).
    EXPECT_EQ(shut->GetRowRect(4).Top, open->GetRowRect(2).Top);
    EXPECT_EQ(r.band(shut, 4),
              r.band(open, 4).copy(0, 0, r.band(shut, 4).width(), r.band(shut, 4).height()))
        << "the same row drawn alike, only higher up";
    EXPECT_EQ(r.band(shut, 0), r.band(open, 0));
}

} // namespace grid_memory_gallery_test
