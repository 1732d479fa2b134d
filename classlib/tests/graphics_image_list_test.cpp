// The image list: pictures cut from a strip with a mask or a transparent colour, drawn as they
// are, blended for the focused and selected looks, greyed when disabled; the screen's font names;
// Frame3D's rings.
#include "canvas_support.h"

#include "classlib/canvas/screen_fonts.h"
#include "classlib/controls/frame_3d.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/image_list.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace graphics_image_list_test {

using namespace classlib;
using canvas_testing::ImageCanvas;

namespace {

// Three 4 x 4 pictures side by side on a fuchsia ground: red, green and blue squares of 2 x 2
// in the top-left corner of each.
TBitmap strip() {
    TBitmap b(12, 4, TPixelFormat::pf24bit);
    TCanvas& c = b.Canvas();
    c.Brush().SetColor(clFuchsia);
    c.FillRect(TRect(0, 0, 12, 4));
    const TColor colors[3] = {clRed, clLime, clBlue};
    for (int i = 0; i < 3; ++i) {
        c.Brush().SetColor(colors[i]);
        c.FillRect(TRect(i * 4, 0, i * 4 + 2, 2));
    }
    return b;
}

} // namespace

TEST(ImageList, MaskedStripGivesOnePicturePerWidth) {
    TImageList list(4, 4);
    EXPECT_EQ(list.Count(), 0);
    int changes = 0;
    list.OnChange = [&](QObject*) { ++changes; };
    EXPECT_EQ(list.AddMasked(strip(), clFuchsia), 0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.AddMasked(strip(), clDefault), 3); // the bottom-left pixel's colour
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(changes, 2);
    const QImage blue = list.Image(2);
    EXPECT_EQ(blue.size(), QSize(4, 4));
    EXPECT_EQ(blue.pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(qAlpha(blue.pixel(3, 3)), 0);
    EXPECT_TRUE(list.Image(6).isNull());

    list.Delete(0);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Image(0).pixel(0, 0), 0xFF00FF00u);
    EXPECT_THROW(list.Delete(5), EInvalidOperation);
    // A new size drops the pictures that no longer fit.
    list.SetSize(8, 8);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Width(), 8);
}

TEST(ImageList, AMaskMakesItsWhitePixelsTransparent) {
    TImageList list(4, 4);
    TBitmap mask(12, 4, TPixelFormat::pf24bit);
    mask.Canvas().Brush().SetColor(clWhite);
    mask.Canvas().FillRect(TRect(0, 0, 12, 4));
    mask.Canvas().Brush().SetColor(clBlack);
    mask.Canvas().FillRect(TRect(0, 0, 1, 1));
    EXPECT_EQ(list.Add(strip(), &mask), 0);
    EXPECT_EQ(list.Image(0).pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(qAlpha(list.Image(0).pixel(1, 1)), 0); // red, but masked out
    // A bitmap narrower than one picture still gives one.
    TBitmap small(2, 2, TPixelFormat::pf24bit);
    EXPECT_EQ(list.Add(small), 3);
    EXPECT_EQ(list.Add(TBitmap()), -1);
}

TEST(ImageList, DrawsEnabledBlendedDisabledAndTheMask) {
    TImageList list(4, 4);
    list.AddMasked(strip(), clFuchsia);
    ImageCanvas ic(40, 10);
    list.Draw(*ic, 0, 0, 0);                                                       // as it is
    list.Draw(*ic, 5, 0, 0, TDrawingStyle::dsSelected, TImageType::itImage);       // half blue
    list.Draw(*ic, 10, 0, 0, TDrawingStyle::dsNormal, TImageType::itImage, false); // greyed
    list.Draw(*ic, 15, 0, 0, TDrawingStyle::dsNormal, TImageType::itMask);
    list.Draw(*ic, 20, 0, 7); // no such picture: nothing
    EXPECT_EQ(ic.at(0, 0), clRed);
    EXPECT_EQ(ic.at(3, 3), clWhite); // transparent parts show what was there
    EXPECT_EQ(ic.at(5, 0), static_cast<TColor>(RGB(132, 18, 53))); // red half way to highlight
    EXPECT_EQ(ic.at(8, 3), clWhite);
    EXPECT_EQ(ic.at(10, 0), static_cast<TColor>(ColorToRGB(clBtnShadow)));
    EXPECT_EQ(ic.at(15, 0), clBlack);
    EXPECT_EQ(ic.at(18, 3), clWhite);
    // The greyed highlight is white here; the mask's white is the page's.
    EXPECT_EQ(ic.ink(), QRect(0, 0, 17, 2));
}

TEST(ImageList, AReferenceGoesWithTheList) {
    auto* list = new TImageList;
    QPointer<TCustomImageList> ref(list);
    delete list;
    EXPECT_TRUE(ref.isNull());
}

TEST(ScreenFonts, SortedOnceAndHoldingTheLiberationFaces) {
    const std::vector<std::string> names = ScreenFontNames();
    ASSERT_FALSE(names.empty());
    EXPECT_NE(std::find(names.begin(), names.end(), "Liberation Sans"), names.end());
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(QString::fromStdString(names[i - 1])
                      .compare(QString::fromStdString(names[i]), Qt::CaseInsensitive),
                  0);
}

TEST(Frame3D, RingsOfTopAndBottomColoursAndTheRectangleInside) {
    ImageCanvas ic(20, 20);
    ic->Brush().SetStyle(TBrushStyle::bsClear); // the rings are drawn whatever the brush
    TRect r(2, 2, 12, 10);
    Frame3D(*ic, r, clRed, clBlue, 2);
    EXPECT_EQ(r, TRect(4, 4, 10, 8));
    EXPECT_EQ(ic.at(2, 2), clRed);   // top-left corner
    EXPECT_EQ(ic.at(11, 2), clBlue); // top-right belongs to the bottom colour
    EXPECT_EQ(ic.at(2, 9), clBlue);  // bottom-left as well
    EXPECT_EQ(ic.at(11, 9), clBlue);
    EXPECT_EQ(ic.at(3, 5), clRed); // second ring
    EXPECT_EQ(ic.at(10, 5), clBlue);
    EXPECT_EQ(ic.at(5, 5), clWhite);
    EXPECT_EQ(ic.ink(), QRect(2, 2, 10, 8));
    EXPECT_EQ(ic->Brush().Style(), TBrushStyle::bsClear);
}

} // namespace graphics_image_list_test
