// Pixel probes of the test grid's scenes: the report style (selection focused and unfocused,
// framed lines, sorted tints, empty rows, the indicator's marker, header, input row, footer and
// corner boxes, the empty grid's caption) and the slides style (frame, captions, the area below
// the last slide). Each grid of a scene is asked where its cells are.
#include "tests/gallery/gallery.h"

#include "grid/controls/base/draw_providers.h"
#include "grid/engine/tests/support/test_grid.h"

#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace grid_core_gallery_test {

using namespace grid;
using classlib::TColor;
using classlib::TRect;
using engine_testing::TTextGrid;

namespace {

struct Rendered : gallery::Shown {
    using Shown::Shown;
    TTextGrid* grid(const char* name) const { return scene->findChild<TTextGrid*>(name); }
    // The colour (0x00BBGGRR) at a client point of a grid.
    TColor at(TTextGrid* g, int x, int y) const {
        const QPoint p = g->mapTo(scene.get(), g->clientOrigin() + QPoint(x, y));
        const QRgb c = image.pixel(p);
        return static_cast<TColor>(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
    }
    // Pixels of a client rectangle whose colour is within `tolerance` (summed over the channels)
    // of the given one.
    int count(TTextGrid* g, const TRect& r, TColor colour, int tolerance = 90) const {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const TColor c = at(g, x, y);
                int d = 0;
                for (int shift : {0, 8, 16})
                    d += std::abs(int((c >> shift) & 0xFF) - int((colour >> shift) & 0xFF));
                if (d <= tolerance)
                    ++n;
            }
        return n;
    }
};

TColor rgb(TColor c) {
    return static_cast<TColor>(classlib::ColorToRGB(c));
}

} // namespace

TEST(GridCoreGallery, ReportSelectionFocusedAndUnfocused) {
    const Rendered r("grid-report");
    ASSERT_FALSE(r.image.isNull());
    TTextGrid* focused = r.grid("reportFocused");
    TTextGrid* unfocused = r.grid("reportUnfocused");
    ASSERT_TRUE(focused && unfocused);
    ASSERT_TRUE(focused->Focused()) << "the scene gives the first grid the focus";
    for (int c = 0; c < 3; ++c) {
        const TRect cell = focused->GetCellRect(c, 1);
        EXPECT_EQ(r.at(focused, cell.Left + 2, cell.Top + 2), rgb(classlib::clHighlight)) << c;
        const TRect other = unfocused->GetCellRect(c, 1);
        EXPECT_EQ(r.at(unfocused, other.Left + 2, other.Top + 2), rgb(classlib::clBtnFace)) << c;
    }
    // Highlighted text in the highlight text colour.
    const TRect pears = focused->GetCellRect(0, 1);
    EXPECT_GT(r.count(focused, pears, rgb(classlib::clHighlightText)), 20);
}

TEST(GridCoreGallery, ReportSortedTintsAndFramedLines) {
    const Rendered r("grid-report");
    TTextGrid* focused = r.grid("reportFocused");
    TTextGrid* unfocused = r.grid("reportUnfocused");
    ASSERT_TRUE(focused && unfocused);
    const TRect price = focused->GetCellRect(1, 0);
    EXPECT_EQ(r.at(focused, price.Left + 2, price.Top + 2),
              TGraphicsProvider::BlendColor(classlib::clBlack, classlib::clWindow, 10));
    const TRect item = focused->GetCellRect(0, 0);
    EXPECT_EQ(r.at(focused, item.Left + 2, item.Top + 2), rgb(classlib::clWindow));
    const TRect paleItem = unfocused->GetCellRect(0, 0);
    const TRect whitePrice = unfocused->GetCellRect(1, 0);
    EXPECT_EQ(r.at(unfocused, paleItem.Left + 2, paleItem.Top + 2),
              classlib::RGB(0xFF, 0xF8, 0xD8));
    EXPECT_EQ(r.at(unfocused, whitePrice.Left + 2, whitePrice.Top + 2), 0xFFFFFFu);

    // lsFramed: the last row's bottom and the right-most column's right line are black.
    const TRect last = focused->GetCellRect(1, 4);
    EXPECT_EQ(r.at(focused, last.Left + 5, last.Bottom), 0u);
    const TRect right = focused->GetCellRect(2, 2);
    EXPECT_EQ(r.at(focused, right.Right - 1, right.Top + 5), 0u);
    const TColor lines = classlib::RGB(0xC0, 0xC0, 0xC0);
    const TRect middle = focused->GetCellRect(1, 2);
    EXPECT_EQ(r.at(focused, middle.Left + 5, middle.Bottom), lines);
    // Empty rows below the data: the grid's colour with normal lines.
    const TRect empty = focused->GetCellRect(0, 7);
    EXPECT_EQ(r.at(focused, empty.Left + 5, empty.Top + 3), rgb(classlib::clWindow));
    EXPECT_EQ(r.at(focused, empty.Left + 5, empty.Bottom), lines);
    const TRect emptyRight = focused->GetCellRect(2, 7);
    EXPECT_EQ(r.at(focused, emptyRight.Right - 1, emptyRight.Top + 3), lines);
}

TEST(GridCoreGallery, ReportIndicatorPartsAndCornerBoxes) {
    const Rendered r("grid-report");
    TTextGrid* g = r.grid("reportFocused");
    ASSERT_TRUE(g);
    // The current (and selected) row's indicator cell is inverted around its marker; the others
    // keep the light face.
    auto dark = [&](int row) {
        const int top = g->GetRowTop(row);
        return r.count(g, TRect(2, top + 2, 10, top + 14), 0, 200);
    };
    EXPECT_GT(dark(1), 40);
    EXPECT_LT(dark(0), 10);
    EXPECT_LT(dark(3), 10);
    const int top1 = g->GetRowTop(1);
    EXPECT_GT(r.count(g, TRect(2, top1 + 2, 10, top1 + 14), 0xFFFFFF, 200), 6) << "the marker";
    // Header, input row and footer are drawn over their whole width, with their texts.
    const TRect header = g->GetHeaderRect();
    const TRect input = g->GetInputRect();
    const TRect footer = g->GetFooterRect();
    EXPECT_GT(r.count(g, TRect(header.Left, 0, header.Right, header.Bottom), 0), 10);
    EXPECT_GT(r.count(g, TRect(input.Left, input.Top, input.Right, input.Bottom - 6),
                      rgb(classlib::clGrayText)),
              10)
        << "the input caption";
    EXPECT_GT(r.count(g, TRect(footer.Left, footer.Top + 4, footer.Right, footer.Bottom), 0), 10);
    // Corner boxes left of the header, the input row and the footer are not the body's colour.
    for (const TRect& box : {TRect(0, 0, 12, header.Bottom), TRect(0, input.Top, 12, input.Bottom),
                             TRect(0, footer.Top, 12, footer.Bottom)})
        EXPECT_LT(r.count(g, box, rgb(classlib::clWindow), 0), box.Width() * box.Height() / 2)
            << box.Top;
}

TEST(GridCoreGallery, EmptyReportShowsItsCaptionCentred) {
    const Rendered r("grid-report");
    TTextGrid* g = r.grid("reportEmpty");
    ASSERT_TRUE(g);
    const TRect caption = g->GetCaptionRect();
    const int middle = (caption.Left + caption.Right) / 2;
    const int left = r.count(g, TRect(middle - 50, caption.Top, middle, caption.Bottom), 0);
    const int right = r.count(g, TRect(middle, caption.Top, middle + 50, caption.Bottom), 0);
    EXPECT_GT(left, 15);
    EXPECT_GT(right, 15);
    EXPECT_EQ(r.count(g, TRect(0, caption.Top, middle - 70, caption.Bottom), 0), 0);
}

TEST(GridCoreGallery, SlidesFrameCaptionsAndTheAreaBelow) {
    const Rendered r("grid-slides");
    TTextGrid* g = r.grid("slides");
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->Focused());
    const TRect selected = g->GetSlideRect(1);
    // The two rings of the frame in the selection colour; the slide itself keeps the grid's
    // colour (soHideSelection).
    EXPECT_EQ(r.at(g, selected.Left + 1, selected.Top + 20), rgb(classlib::clHighlight));
    EXPECT_EQ(r.at(g, selected.Left + 2, selected.Top + 20), rgb(classlib::clHighlight));
    EXPECT_EQ(r.at(g, selected.Left + 5, selected.Top + 20), rgb(classlib::clWindow));
    const TRect other = g->GetSlideRect(0);
    EXPECT_EQ(r.at(g, other.Left + 1, other.Top + 20), rgb(classlib::clWindow));
    // Cells of the selected row are highlighted; the others not.
    const TRect name1 = g->GetCellRect(0, 1);
    EXPECT_EQ(r.at(g, name1.Right - 3, name1.Top + 2), rgb(classlib::clHighlight));
    const TRect name0 = g->GetCellRect(0, 0);
    EXPECT_EQ(r.at(g, name0.Right - 3, name0.Top + 2), rgb(classlib::clWindow));
    // Captions in the caption colour: left of the Name cell, above the Note cell.
    const TColor grey = rgb(classlib::clGrayText);
    EXPECT_GT(r.count(g, TRect(name0.Left - 40, name0.Top, name0.Left - 1, name0.Bottom), grey),
              10);
    const TRect note0 = g->GetCellRect(2, 0);
    EXPECT_GT(r.count(g, TRect(note0.Left, note0.Top - 16, note0.Left + 40, note0.Top - 1), grey),
              10);
    // Below the last slide: the grid's colour down to the bottom.
    const int below = g->GetSlideRect(2).Bottom + 2;
    EXPECT_EQ(
        r.count(g, TRect(0, below, g->ClientWidth(), g->ClientHeight()), rgb(classlib::clWindow)),
        g->ClientWidth() * (g->ClientHeight() - below));
}

TEST(GridCoreGallery, EditingShowsTheMultiSelectionAndTheEditorsOverTheirCells) {
    const Rendered r("grid-editing");
    ASSERT_FALSE(r.image.isNull());
    TTextGrid* rows = r.grid("editingRows");
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->Selected(0) && rows->Selected(1) && rows->Selected(3));
    EXPECT_FALSE(rows->Selected(2) || rows->Selected(4));
    // The picked rows show highlighted, the others do not.
    const TColor highlight = rgb(classlib::clHighlight);
    const auto cellOf = [](TTextGrid* g, int c, int row) {
        TRect cell = g->GetCellRect(c, row);
        classlib::InflateRect(cell, -2, -2);
        return cell;
    };
    EXPECT_GT(r.count(rows, cellOf(rows, 1, 3), highlight, 40), 0);
    EXPECT_EQ(r.count(rows, cellOf(rows, 1, 4), highlight, 40), 0);

    // The editors sit inside their cells and show their texts.
    ASSERT_NE(rows->InplaceEdit(), nullptr);
    EXPECT_TRUE(rows->InplaceEdit()->isVisible());
    EXPECT_EQ(rows->InplaceEdit()->TextW(), u"Cherries");
    const QRect edited = rows->GetCellRect(0, 3).toQRect().translated(rows->clientOrigin());
    EXPECT_TRUE(edited.contains(rows->InplaceEdit()->geometry()));

    const Rendered i("grid-input");
    ASSERT_FALSE(i.image.isNull());
    TTextGrid* input = i.grid("editingInput");
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->GridState().testFlag(TGridStateFlag::gtInput));
    ASSERT_NE(input->InplaceEdit(), nullptr);
    EXPECT_EQ(input->InplaceEdit()->TextW(), u"K");
    const QRect inputCell = input->GetInputCellRect(0).toQRect().translated(input->clientOrigin());
    EXPECT_TRUE(inputCell.contains(input->InplaceEdit()->geometry()));
}

} // namespace grid_core_gallery_test
