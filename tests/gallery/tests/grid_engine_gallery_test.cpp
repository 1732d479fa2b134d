// Pixel probes of the header-styles scene: gradients, dividers and notched joints, shadow rows,
// the top band and its arrow, the common sort arrow, corner boxes, the inverted pressed header,
// the input row and the indicator, and which looks follow the colour scheme.
#include "tests/gallery/gallery.h"
#include "tests/gallery/grid_engine_scenes.h"

#include "classlib/canvas/gdi.h"
#include "grid/controls/base/shared_draw.h"
#include "grid/controls/base/theme_support.h"

#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace grid_engine_gallery_test {

using namespace grid_engine_scene;
using classlib::TColor;
using grid::TColorSchemeElement;

namespace {

enum Style {
    hsAuto,
    hsFlatBorders,
    hsLightGradient,
    hsSchemeGradient,
    hsOldStyle,
    hsSoftShadow,
    hsTopBand
};

QImage render(grid::TColorScheme scheme) {
    static QTemporaryDir dir;
    const grid::TColorScheme saved = grid::ColorScheme;
    grid::ColorScheme = scheme;
    const gallery::Scene* scene = gallery::findScene("grid-header-styles");
    QImage image;
    const QString path = dir.filePath("grid-header-styles.png");
    if (scene && gallery::render(*scene, path).empty())
        image = QImage(path).convertToFormat(QImage::Format_RGB32);
    grid::ColorScheme = saved;
    return image;
}

const QImage& scene() {
    static const QImage image = render(grid::TColorScheme::csBlue);
    return image;
}

// 0x00BBGGRR of the picture's pixel.
TColor at(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return static_cast<TColor>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
}

TColor rgb(TColor c) {
    return static_cast<TColor>(classlib::ColorToRGB(c));
}

TColor scheme(TColorSchemeElement e) {
    return grid::SchemeColor(e, grid::TColorScheme::csBlue);
}

// A pixel of a block, relative to the block's corner.
struct Block {
    const QImage& image;
    classlib::TPoint origin;
    Block(const QImage& image, int style, bool themed)
        : image(image), origin(blockOrigin(style, themed)) {}
    TColor operator()(int x, int y) const { return at(image, origin.X + x, origin.Y + y); }
    int count(int l, int t, int r, int b, TColor colour) const {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += (*this)(x, y) == colour;
        return n;
    }
    bool sameAs(const QImage& other) const {
        const QRect area(origin.X, origin.Y, TopBoxLeft + Indicator, FooterBottom);
        return image.copy(area) == other.copy(area);
    }
};

const int nameLeft = columnLeft(0), priceLeft = columnLeft(1), qtyLeft = columnLeft(2);

} // namespace

TEST(GridEngineGallery, GradientsRunFromTheirFirstToTheirLastRow) {
    ASSERT_FALSE(scene().isNull());
    const TColor end = scheme(TColorSchemeElement::seHeaderGradientEnd);
    for (bool themed : {true, false}) {
        const Block light(scene(), hsLightGradient, themed);
        const int x = nameLeft + 65; // right of the glyph and caption
        EXPECT_EQ(light(x, 0), classlib::clWhite);
        EXPECT_EQ(light(x, 16), grid::BlendColor(classlib::clWhite, end, 16.0 / 18));
        EXPECT_EQ(light(x, 17), scheme(TColorSchemeElement::seBorder));
        // Upside down while pressed.
        EXPECT_EQ(light(qtyLeft + 5, 0), end);
        // Dividers between the columns, a full border at the right end.
        EXPECT_EQ(light(priceLeft - 1, 1), light(priceLeft - 3, 1));
        EXPECT_EQ(light(priceLeft - 1, 2), scheme(TColorSchemeElement::seHeaderDivider));
        EXPECT_EQ(light(priceLeft - 1, 14), scheme(TColorSchemeElement::seHeaderDivider));
        EXPECT_EQ(light(BlockWidth - 1, 1), scheme(TColorSchemeElement::seBorder));

        const Block grid(scene(), hsSchemeGradient, themed);
        EXPECT_EQ(grid(x, 0), scheme(TColorSchemeElement::seGridHeaderGradientStart));
        EXPECT_EQ(grid(x, 16),
                  grid::BlendColor(scheme(TColorSchemeElement::seGridHeaderGradientStart),
                                   scheme(TColorSchemeElement::seGridHeaderGradientEnd),
                                   16.0 / 18));
    }
}

TEST(GridEngineGallery, ClassicButtonsNotchedAndShadowRowsBlended) {
    const Block classic(scene(), hsAuto, false);
    const TColor face = rgb(classlib::clBtnFace);
    const TColor light = rgb(classlib::clBtnHighlight);
    const TColor shadow = rgb(classlib::clBtnShadow);
    // Name ends and Price starts with a notch at the top and bottom of their joint.
    EXPECT_EQ(classic(priceLeft - 1, 1), face);
    EXPECT_EQ(classic(priceLeft - 1, 2), shadow);
    EXPECT_EQ(classic(priceLeft - 1, 16), face);
    EXPECT_EQ(classic(priceLeft, 0), light);
    EXPECT_EQ(classic(priceLeft, 1), face);
    EXPECT_EQ(classic(priceLeft, 2), light);
    EXPECT_EQ(classic(priceLeft + 30, 17), shadow);
    // The first column's left edge runs to the bottom: no notch.
    EXPECT_EQ(classic(nameLeft, 1), light);

    for (bool themed : {true, false}) {
        const Block soft(scene(), hsSoftShadow, themed);
        const int x = nameLeft + 65;
        EXPECT_EQ(soft(x, 10), face);
        EXPECT_EQ(soft(x, 15), grid::BlendColor(classlib::clBtnShadow, classlib::clBtnFace, 50));
        EXPECT_EQ(soft(x, 16), grid::BlendColor(classlib::clBtnShadow, classlib::clBtnFace, 100));
        EXPECT_EQ(soft(x, 17), grid::BlendColor(classlib::clBtnShadow, classlib::clBtnFace, 150));
    }
}

TEST(GridEngineGallery, TopBandAndItsArrowReplaceTheCommonSortArrow) {
    for (bool themed : {true, false}) {
        const Block band(scene(), hsTopBand, themed);
        EXPECT_EQ(band(priceLeft + 5, 0), static_cast<TColor>(classlib::RGB(175, 220, 240)));
        EXPECT_EQ(band(priceLeft + 66, 8), classlib::clWhite);
        EXPECT_EQ(band(priceLeft + 36, 1), classlib::clWhite); // the arrow, pointing up
        EXPECT_NE(band(priceLeft + 36, 4), classlib::clWhite); // the band beside its tip
        EXPECT_EQ(band(nameLeft + 65, 9), static_cast<TColor>(classlib::RGB(240, 240, 240)));
    }
    // Right of "Price": the common arrow in every look but the top band's.
    for (int style = hsAuto; style <= hsTopBand; ++style)
        for (bool themed : {true, false}) {
            const Block b(scene(), style, themed);
            auto inArrowArea = [&](TColor c) {
                return b.count(priceLeft + 40, 3, priceLeft + 68, 15, c);
            };
            const int ink =
                style == hsSchemeGradient
                    ? inArrowArea(classlib::clBlack)
                    : inArrowArea(rgb(themed ? classlib::clGrayText : classlib::clBtnShadow));
            if (style == hsTopBand)
                EXPECT_EQ(ink, 0) << themed;
            else
                EXPECT_GT(ink, 4) << style << " " << themed;
        }
}

TEST(GridEngineGallery, CornerBoxesPressedHeadersInputRowAndIndicator) {
    for (int style = hsAuto; style <= hsTopBand; ++style)
        for (bool themed : {true, false}) {
            const Block b(scene(), style, themed);
            // The top corner box is asked for right of each block and draws nothing.
            EXPECT_EQ(
                b.count(TopBoxLeft, 0, TopBoxLeft + Indicator, HeaderBottom, classlib::clWhite),
                Indicator * HeaderBottom)
                << style;
            if (style != hsTopBand) { // which fills its header corner with the grid's white
                EXPECT_LT(b.count(0, 0, Indicator, HeaderBottom, classlib::clWhite), 60) << style;
            }
            // The input row: highlighted cells, the selected column in its own colour.
            EXPECT_EQ(b(priceLeft + 3, InputTop + 2), rgb(classlib::clHighlight));
            EXPECT_EQ(b(nameLeft + 3, InputTop + 2), classlib::clWhite);
            // The current-row marker, the selected row inverted.
            EXPECT_EQ(b(5, Row0Top + 8), rgb(classlib::clWindowText));
        }
    // The footer corner of the classic default look: raised, its light edge a row down.
    const Block classic(scene(), hsAuto, false);
    EXPECT_EQ(classic(0, FooterTop + 5), rgb(classlib::clBtnHighlight));
    EXPECT_EQ(classic(5, FooterTop + 1), rgb(classlib::clBtnHighlight));
    EXPECT_EQ(classic(Indicator - 1, FooterTop + 5), rgb(classlib::clBtnShadow));

    // The pressed header is inverted where the look asks for it.
    const TColor inverted = rgb(classlib::clBtnFace) ^ 0xFFFFFF;
    EXPECT_EQ(Block(scene(), hsAuto, false)(qtyLeft + 4, 9), inverted);
    EXPECT_NE(Block(scene(), hsAuto, true)(qtyLeft + 4, 9), inverted);
    EXPECT_EQ(Block(scene(), hsOldStyle, true)(qtyLeft + 4, 9), inverted);
    EXPECT_EQ(Block(scene(), hsSoftShadow, false)(qtyLeft + 4, 9), inverted);
    EXPECT_NE(Block(scene(), hsFlatBorders, false)(qtyLeft + 4, 9), inverted);
}

TEST(GridEngineGallery, OnlyTheGradientLooksFollowTheColourScheme) {
    const QImage silver = render(grid::TColorScheme::csSilver);
    ASSERT_FALSE(silver.isNull());
    for (int style = hsAuto; style <= hsTopBand; ++style)
        for (bool themed : {true, false}) {
            const bool follows = style == hsLightGradient || style == hsSchemeGradient;
            EXPECT_EQ(Block(scene(), style, themed).sameAs(silver), !follows) << style;
        }
}

} // namespace grid_engine_gallery_test
