// The drawing providers and the shared drawing routines: colour arithmetic, placement, fills,
// text, bitmaps and masks, checked pixel by pixel on image canvases.
#include "grid_support.h"

#include "classlib/controls/themes.h"
#include "classlib/format/errors.h"
#include "classlib/graphics/bitmap_resource.h"
#include "grid/controls/base/shared_draw.h"
#include "grid/controls/base/theme_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace drawing_test {

using namespace grid;
using namespace classlib;
using grid_testing::ImageCanvas;

namespace {

// RGB packs red into the lowest byte and blue into the third, so a literal such as 0xFEFEFE reads
// the same either way, but 0x0000FF is red.
TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(RGB(r, g, b));
}

// Switches the themes off for one scope. The destructor sets them on outright instead of restoring
// an earlier state, so nested instances would turn them on again when the inner one ends.
struct ClassicLook {
    ClassicLook() { SetAppThemed(false); }
    ~ClassicLook() { SetAppThemed(true); }
};

// A w x h bitmap of one colour and alpha in the given format.
TBitmap solid(int w, int h, TPixelFormat format, QRgb argb) {
    TBitmap b;
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(argb);
    // The 24-bit form has no alpha byte, so the alpha in argb is lost there. Format_BGR888 stores
    // blue first, the byte order the scan-line tests below expect.
    b.setImage(format == TPixelFormat::pf32bit ? image
                                               : image.convertToFormat(QImage::Format_BGR888));
    return b;
}

} // namespace

TEST(GridDrawing, RectangleArithmetic) {
    // Right-aligned: x = 100 - 13 - 2 = 85. Centring 13 in 20 leaves 7 spare rows, and the odd one
    // goes above: y = 4, with 3 below.
    EXPECT_EQ(TCalcProvider::PosInRect(13, 13, 2, TRect(0, 0, 100, 20), TAlignment::taRightJustify,
                                       TVerticalAlignment::taVerticalCenter),
              TPoint(85, 4));
    // The distance is added at the left and taken off at the bottom: x = 10 + 3 = 13, y = 50 - 6 -
    // 3 = 41.
    EXPECT_EQ(TCalcProvider::PosInRect(10, 6, 3, TRect(10, 10, 50, 50), TAlignment::taLeftJustify,
                                       TVerticalAlignment::taAlignBottom),
              TPoint(13, 41));
    // The distance has no part in a centred axis: x = (21 - 11) / 2 = 5, while the top-aligned y
    // is 0 + 2.
    EXPECT_EQ(TCalcProvider::PosInRect(11, 11, 2, TRect(0, 0, 21, 20), TAlignment::taCenter,
                                       TVerticalAlignment::taAlignTop),
              TPoint(5, 2));
    // The four numbers are added to left, top, right and bottom in turn, so shrinking a rectangle
    // takes positive values first and negative ones last.
    EXPECT_EQ(TCalcProvider::ResizeRect(TRect(10, 10, 50, 50), 1, 2, -3, -4),
              TRect(11, 12, 47, 46));
    EXPECT_DOUBLE_EQ(TCalcProvider::GetRatio(1, 4), 25);
    // Rectangles that share just the corner (10, 10) count as meeting, although TRect's right and
    // bottom edges are exclusive for painting. One pixel further, at 11, they do not.
    EXPECT_TRUE(TCalcProvider::IsRectInRect(TRect(0, 0, 10, 10), TRect(10, 10, 20, 20)));
    EXPECT_FALSE(TCalcProvider::IsRectInRect(TRect(0, 0, 10, 10), TRect(11, 0, 20, 10)));
    // The limit itself is still inside: a move of 5 is not an offset, 6 is. One axis is enough,
    // and the direction does not matter, as -6 shows.
    EXPECT_FALSE(PointOffset(TPoint(5, 5), TPoint(0, 0), 5));
    EXPECT_TRUE(PointOffset(TPoint(6, 5), TPoint(0, 0), 5));
    EXPECT_TRUE(PointOffset(TPoint(0, -6), TPoint(0, 0), 5));
    std::vector<TPoint> points{{1, 0}, {2, 3}, {3, 10}};
    // Changes the points in place. Each y is mirrored between top and bottom, y' = 0 + 10 - y, so
    // 3 becomes 7; x and the order of the points stay.
    FlipPointsVert(points, TRect(0, 0, 20, 10));
    EXPECT_EQ(points, (std::vector<TPoint>{{1, 10}, {2, 7}, {3, 0}}));
}

TEST(GridDrawing, ColourArithmetic) {
    // The integer blend divides by 256: a full channel is never reached.
    EXPECT_EQ(BlendColor(clWhite, clBlack, 255), 0xFEFEFE);
    // The number is the weight of the first colour; the second gets 255 minus it. Neither weight
    // reaches 256, so even at 0 a full blue channel ends as 255 * 255 >> 8 = 254.
    EXPECT_EQ(BlendColor(clWhite, clBlack, 0), clBlack);
    EXPECT_EQ(BlendColor(clRed, clBlue, 255), rgb(254, 0, 0));
    EXPECT_EQ(BlendColor(clRed, clBlue, 0), rgb(0, 0, 254));
    EXPECT_EQ(BlendColor(clBtnFace, clBlack, 255),
              rgb(212 * 255 >> 8, 208 * 255 >> 8, 200 * 255 >> 8)); // system colour resolved
    // 255 * 128 >> 8 is 127.5 cut to 127; the integer form truncates where the fraction form
    // rounds.
    EXPECT_EQ(TGraphicsProvider::BlendColor(clWhite, clBlack, 128), rgb(127, 127, 127));
    // Red is (200 * 128 + 255 * 127) >> 8 = 57985 >> 8 = 226. The products are added before the
    // shift, so only one truncation takes place.
    EXPECT_EQ(TMaskProvider::MixColors(rgb(200, 100, 0), clWhite, 128), rgb(226, 176, 126));
    // Weights outside 0 to 255 must raise in all three integer blends, not wrap or clamp. The
    // values cover one past the top, one below zero and one far out.
    for (int bad : {256, -1, 1000}) {
        try {
            BlendColor(clWhite, clBlack, bad);
            ADD_FAILURE() << bad;
        } catch (const EAssertionFailed& e) {
            EXPECT_NE(std::string(e.what()).find("Assertion failure"), std::string::npos);
            // The unit name and line number are part of the expected text, so they have to stay as
            // they are wherever the assertion itself is moved.
            EXPECT_NE(std::string(e.what()).find("VlSharedDraw, line 98"), std::string::npos);
        }
        EXPECT_THROW(TGraphicsProvider::BlendColor(clWhite, clBlack, bad), EAssertionFailed);
        EXPECT_THROW(TMaskProvider::MixColors(clWhite, clBlack, bad), EAssertionFailed);
    }
    // The fraction form weights the second colour and rounds halves to even.
    EXPECT_EQ(BlendColor(rgb(0, 0, 0), rgb(1, 3, 5), 0.5), rgb(0, 2, 2));
    // The type of the last argument picks the overload, and the two run in opposite directions: 0
    // gives the second colour, 0.0 the first. Here the end points are exact, without the loss to
    // 254.
    EXPECT_EQ(BlendColor(clRed, clBlue, 0.0), clRed);
    EXPECT_EQ(BlendColor(clRed, clBlue, 1.0), clBlue);
    // Fractions below 0 are accepted and extrapolate away from the second colour: 100 - 0.5 * (200
    // - 100) = 50. The gradients reflected about a centre show the same movement.
    EXPECT_EQ(BlendColor(rgb(100, 100, 100), rgb(200, 200, 200), -0.5), rgb(50, 50, 50));
    // Halves to even again: 12.5 goes down to 12, 37.5 up to 38.
    EXPECT_EQ(TGraphicsProvider::BlendColor(rgb(10, 20, 30), rgb(20, 40, 60), 0.25),
              rgb(12, 25, 38));

    EXPECT_EQ(MixBytes(200, 0, 128), 100);
    // Each channel is clamped on its own: 250 + 10 stops at 255 and 10 - 20 at 0, while 128 moves
    // the full distance both ways.
    EXPECT_EQ(Lighten(rgb(250, 10, 128), 10), rgb(255, 20, 138));
    EXPECT_EQ(Lighten(rgb(250, 10, 128), -20), rgb(230, 0, 108));
    EXPECT_EQ(TMaskProvider::GetColorLevel(clWhite), 255);
    // The level is a weighted brightness, not an average: 0.299 * 255 is about 76, whereas a third
    // of 255 would be 85.
    EXPECT_EQ(TMaskProvider::GetColorLevel(clRed), 76);
    uint8_t r, g, b;
    TMaskProvider::GetRGB(clBtnFace, r, g, b);
    // The bytes are widened to int so that a failure prints numbers instead of characters.
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{212, 208, 200}));
}

TEST(GridDrawing, PaletteFollowsTheVisualStyleSwitch) {
    InitializeControlUnits();
    using E = TColorElement;
    // One palette element with its expected colour under visual styles and under the classic look.
    struct Case {
        E element;
        TColor themed, classic;
    };
    // Values such as cl3DLight and clWindow are compared as symbolic constants, so GetColor must
    // return them unresolved. ceToolBtnBorder is the opposite: it has to equal what GetSysColor
    // returns, under both looks.
    const Case cases[] = {
        {E::ceMenuHighlight, rgb(255, 238, 194), BlendColor(clHighlight, clWindow, 80)},
        {E::ceTaskPaneHeadFromColor, rgb(255, 213, 140), cl3DLight},
        {E::ceTaskPaneHeadToColor, rgb(255, 166, 76), cl3DLight},
        {E::ceToolBtnBorder, static_cast<TColor>(GetSysColor(COLOR_HOTLIGHT)),
         static_cast<TColor>(GetSysColor(COLOR_HOTLIGHT))},
        {E::ceToolBtnDFromColor, rgb(254, 145, 78), rgb(254, 145, 178)},
        {E::ceToolBtnDToColor, rgb(255, 211, 142), rgb(255, 211, 142)},
        {E::ceToolbarFromColor, clInactiveCaptionText, clWindow},
        {E::ceToolbarToColor, BlendColor(clHighlight, clInactiveCaptionText, 132), clBtnFace},
        {E::ceFlatTabBorder, rgb(127, 157, 185), clGrayText},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetColor(c.element), c.themed) << static_cast<int>(c.element);
    {
        // The guard lives in its own block, so the themes are on again for whatever follows. The
        // loop above relies on them being on already.
        ClassicLook classic;
        for (const Case& c : cases)
            EXPECT_EQ(GetColor(c.element), c.classic) << static_cast<int>(c.element);
    }
    // An element value outside the palette gives clNone instead of raising.
    EXPECT_EQ(GetColor(static_cast<E>(13)), clNone);
}

TEST(GridDrawing, GradientsLineByLine) {
    ImageCanvas c(8, 8);
    // Column i takes the fraction i / width. With four columns that is 0, 63.75, 127.5 and 191.25,
    // so the ramp stops one step short of white.
    DrawHorzGradient(*c, TRect(0, 0, 4, 2), clBlack, clWhite);
    EXPECT_EQ(c.at(0, 0), clBlack);
    EXPECT_EQ(c.at(1, 1), rgb(64, 64, 64));
    EXPECT_EQ(c.at(2, 0), rgb(128, 128, 128)); // 127.5 to the even 128
    EXPECT_EQ(c.at(3, 1), rgb(191, 191, 191)); // never the second colour
    // The right and bottom edges are exclusive: column 4 and row 2 keep the canvas's white.
    EXPECT_EQ(c.at(4, 0), clWhite);
    EXPECT_EQ(c.at(0, 2), clWhite);

    ImageCanvas v(8, 8);
    // The free function runs down the rows with the same fractions as above: row 1 of 4 is 64, row
    // 3 is 191. Columns 1 and 2 are painted, column 3 is not.
    DrawVertGradient(*v, TRect(1, 0, 3, 4), clBlack, clWhite);
    EXPECT_EQ(v.at(1, 1), rgb(64, 64, 64));
    EXPECT_EQ(v.at(2, 3), rgb(191, 191, 191));
    EXPECT_EQ(v.at(3, 1), clWhite);

    // Reflected: the first colour at the centre column, moving away from the second outwards.
    ImageCanvas m(8, 8);
    // The difference of 100 is spread over the full width of 5, so each column away from the
    // centre is 20 darker: 100, 80, 60 on both sides.
    DrawHorzReflectGrad(*m, TRect(0, 0, 5, 1), rgb(100, 100, 100), rgb(200, 200, 200));
    EXPECT_EQ(m.at(2, 0), rgb(100, 100, 100));
    EXPECT_EQ(m.at(1, 0), rgb(80, 80, 80));
    EXPECT_EQ(m.at(0, 0), rgb(60, 60, 60));
    EXPECT_EQ(m.at(4, 0), rgb(60, 60, 60));

    // The providers' two gradients: rows from the top, columns from the left.
    ImageCanvas p(8, 8);
    TGraphicsProvider::DrawGradient(*p, TRect(0, 0, 8, 1), clRed, clBlue);
    EXPECT_EQ(p.at(7, 0), clRed); // one row: the first colour
    // Despite its name this one steps across the columns, unlike the free DrawVertGradient. Column
    // 0 stays black on its second row too, and column 1 of 2 is 127.5 rounded to 128.
    TGraphicsProvider::DrawVertGradient(*p, TRect(0, 2, 2, 4), clBlack, clWhite);
    EXPECT_EQ(p.at(0, 3), clBlack);
    EXPECT_EQ(p.at(1, 2), rgb(128, 128, 128));

    // Empty or inverted rectangles draw nothing.
    ImageCanvas e(8, 8);
    // Black on a white canvas, so one stray pixel would show as ink. The calls take zero width,
    // inverted width, zero height and inverted height in turn, then the provider's column form and
    // the toolbar gloss.
    DrawHorzGradient(*e, TRect(3, 0, 3, 8), clBlack, clBlack);
    DrawHorzReflectGrad(*e, TRect(5, 0, 2, 8), clBlack, clBlack);
    DrawVertGradient(*e, TRect(0, 4, 8, 4), clBlack, clBlack);
    TGraphicsProvider::DrawGradient(*e, TRect(0, 6, 8, 2), clBlack, clBlack);
    TGraphicsProvider::DrawVertGradient(*e, TRect(6, 0, 2, 8), clBlack, clBlack);
    DrawGlossToolbar(*e, TRect(0, 0, 0, 8), clBlack, clBlack);
    EXPECT_FALSE(e.ink().isValid());
}

TEST(GridDrawing, GlassShineToolbarAndFadeRows) {
    // Red and green are zero in both colours, so what appears in those channels comes from the
    // white laid on top.
    const TColor top = rgb(0, 0, 100), bottom = rgb(0, 0, 200);
    ImageCanvas c(40, 40);
    DrawVertGlass(*c, TRect(0, 0, 10, 20), top, bottom, 6);
    // The gradient row colour: BlendColor(bottom, top, Round(i / 20 x 255)).
    auto row = [&](int i) {
        return BlendColor(bottom, top, static_cast<int>(std::lround(i * 12.75)));
    };
    EXPECT_EQ(c.at(3, 0), BlendColor(row(0), clWhite, 0)); // white at the top: 254
    EXPECT_EQ(c.at(3, 0), rgb(254, 254, 254));
    // The glass covers rows 0 to 5. Over them the gradient's weight against white rises from 0 to
    // 106, and row 6 has no white at all.
    EXPECT_EQ(c.at(3, 5), BlendColor(row(5), clWhite, 106));
    EXPECT_EQ(c.at(3, 6), row(6)); // a sharp step to the plain gradient
    EXPECT_EQ(c.at(9, 19), row(19));

    DrawGlossToolbar(*c, TRect(20, 0, 30, 10), top, bottom);
    // The same ramp for a height of 10, hence 25.5 a row. It serves the toolbar and, counted from
    // row 20, the shine below.
    auto row10 = [&](int i) {
        return BlendColor(bottom, top, static_cast<int>(std::lround(i * 25.5)));
    };
    EXPECT_EQ(c.at(20, 0), BlendColor(row10(0), clWhite, 75));
    // The gloss takes the upper half only. The weight begins at 75 and has gained 4 * 25.5 = 102
    // by row 4; row 5 is the plain gradient.
    EXPECT_EQ(c.at(25, 4), BlendColor(row10(4), clWhite, 102 + 75));
    EXPECT_EQ(c.at(25, 5), row10(5));

    DrawVertShine(*c, TRect(0, 20, 20, 30), top, bottom, 3);
    // Whitest at the centre column (weight 100), full colour towards the edges.
    EXPECT_EQ(c.at(10, 25), BlendColor(row10(5), clWhite, 100));
    // Ten columns from the centre the weight has risen only from 100 to 120, so the edge still
    // carries a good deal of white.
    EXPECT_EQ(c.at(0, 25), BlendColor(row10(5), clWhite, 120));
    // The order of the layers shows here: the three glass rows are laid over the gradient first,
    // then the shine over the result. Row 25 lies below the glass and gets the shine alone.
    EXPECT_EQ(c.at(10, 20), BlendColor(BlendColor(row10(0), clWhite, 0), clWhite, 100));

    // The fade whitens what the canvas holds, at most 22 rows.
    ImageCanvas f(10, 60);
    // A fresh canvas is white and would hide a whitening, so it is painted black first.
    f->Brush().SetColor(clBlack);
    f->FillRect(TRect(0, 0, 10, 60));
    DrawVertFade(*f, TRect(0, 0, 10, 60));
    // The white's weight is 150 in row 0 and falls by 7 a row: 143 in row 1, 3 in row 21. Row 0 is
    // therefore 255 * 150 >> 8 = 149.
    EXPECT_EQ(f.at(4, 0), rgb(149, 149, 149));
    EXPECT_EQ(f.at(4, 1), BlendColor(clWhite, clBlack, 143));
    EXPECT_EQ(f.at(4, 21), BlendColor(clWhite, clBlack, 3));
    EXPECT_EQ(f.at(4, 22), clBlack);
    // The band is half the bottom coordinate: a short rectangle fades fewer rows.
    ImageCanvas s(10, 20);
    s->Brush().SetColor(clBlack);
    s->FillRect(TRect(0, 0, 10, 20));
    // A bottom of 8 gives 4 rows. The slope stays at 7 a row, so row 3 still has weight 150 - 21 =
    // 129 and the fade breaks off there instead of being squeezed.
    DrawVertFade(*s, TRect(0, 0, 10, 8));
    EXPECT_EQ(s.at(0, 3), BlendColor(clWhite, clBlack, 129));
    EXPECT_EQ(s.at(0, 4), clBlack);
}

TEST(GridDrawing, TextRoutines) {
    // Right-to-left reading changes where the neutral "!" goes; compare pictures.
    auto picture = [](const std::function<void(TCanvas&)>& draw) {
        ImageCanvas c(120, 20);
        c->Font().SetColor(clBlack);
        draw(*c);
        return c.done();
    };
    const TRect r(0, 0, 120, 20);
    const QImage ltr =
        picture([&](TCanvas& c) { DrawTextRect(c, r, u"abc!", TBiDiMode::bdLeftToRight); });
    const QImage rtl =
        picture([&](TCanvas& c) { DrawTextRect(c, r, u"abc!", TBiDiMode::bdRightToLeft); });
    EXPECT_NE(ltr, rtl);
    // This routine does not turn the reading order for bdRightToLeftReadingOnly; the picture is
    // the left-to-right one.
    EXPECT_EQ(picture([&](TCanvas& c) {
                  DrawTextRect(c, r, u"abc!", TBiDiMode::bdRightToLeftReadingOnly);
              }),
              ltr);
    // The provider's single-line form does read right to left for bdRightToLeftNoAlign, and puts
    // the text at the same place as DrawTextRect.
    EXPECT_EQ(picture([&](TCanvas& c) {
                  TGraphicsProvider::DrawTextRect(c, r, TAlignment::taLeftJustify, u"abc!",
                                                  TBiDiMode::bdRightToLeftNoAlign);
              }),
              rtl);
    // The wrapping form, given the same mode, keeps left-to-right order. The three routines
    // therefore cannot be swapped for one another where the mode matters.
    EXPECT_EQ(picture([&](TCanvas& c) {
                  TGraphicsProvider::DrawWrappedTextRect(
                      c, r, TAlignment::taLeftJustify, TVerticalAlignment::taVerticalCenter, false,
                      u"abc!", TBiDiMode::bdRightToLeftNoAlign);
              }),
              ltr);

    // "&" marks a prefix only where the routine says so.
    const QImage prefixed = picture([&](TCanvas& c) { DrawPrefixText(c, r, u"&File"); });
    const QImage literal =
        picture([&](TCanvas& c) { DrawText(c, r, TAlignment::taLeftJustify, u"&File", true); });
    EXPECT_NE(prefixed, literal);
    EXPECT_EQ(picture([&](TCanvas& c) { DrawTextRect(c, r, u"&File", TBiDiMode::bdLeftToRight); }),
              literal);

    // Engraved text: highlight one pixel right and down of the shadow, the font left in shadow.
    ImageCanvas d(120, 30);
    // Engraving needs a middle tone behind it: on the canvas's own white the highlight could not
    // be told from the background.
    d->Brush().SetColor(clBtnFace);
    d->FillRect(TRect(0, 0, 120, 30));
    DrawDisabledText(*d, TRect(2, 2, 118, 28), "Disabled", TAlignment::taCenter, true);
    EXPECT_EQ(d->Font().Color(), clBtnShadow);
    // The brush must come back solid, or a later fill on this canvas would depend on the text
    // drawn before it.
    EXPECT_EQ(d->Brush().Style(), TBrushStyle::bsSolid);
    // The highlight shows to the right of and below the shadow.
    const QImage engraved = d.done();
    const QRgb face = toQColor(clBtnFace).rgb();
    // Sums for the mean position of the dark and of the light pixels. Comparing means does not
    // depend on the exact glyph shapes or their smoothing.
    double darkX = 0, darkY = 0, lightX = 0, lightY = 0;
    int dark = 0, light = 0;
    for (int y = 0; y < engraved.height(); ++y)
        for (int x = 0; x < engraved.width(); ++x) {
            const int grey = qGray(engraved.pixel(x, y));
            // With a face of 212, 208, 200 the grey is 208, so pixels below 168 count as shadow
            // and those above 228 as highlight. Smoothed edges in between are ignored.
            if (grey < qGray(face) - 40) {
                darkX += x, darkY += y, ++dark;
            } else if (grey > qGray(face) + 20) {
                lightX += x, lightY += y, ++light;
            }
        }
    // These must be assertions that stop the test, as the counts are divisors just below.
    ASSERT_GT(dark, 20);
    ASSERT_GT(light, 10);
    EXPECT_GT(lightX / light, darkX / dark);
    EXPECT_GT(lightY / light, darkY / dark);

    // Wrapped text placed at the bottom ends near the bottom; at the top starts there.
    ImageCanvas w(60, 100);
    w->Font().SetColor(clBlack);
    TGraphicsProvider::DrawWrappedTextRect(*w, TRect(0, 0, 60, 100), TAlignment::taLeftJustify,
                                           TVerticalAlignment::taAlignBottom, true,
                                           u"several words that wrap", TBiDiMode::bdLeftToRight);
    const QRect ink = w.ink();
    EXPECT_GT(ink.top(), 40);
    EXPECT_GT(ink.bottom(), 90);
    // Ink leaves out the blank space above and below the letters, so four pixels are allowed for
    // it when comparing with two text heights.
    EXPECT_GT(ink.height(), 2 * GetTextHeight(*w, u"x") - 4); // more than one line

    ImageCanvas vt(40, 100);
    vt->Font().SetColor(clBlack);
    DrawVerticalText(*vt, TRect(5, 5, 35, 95), "Vertical");
    const QRect up = vt.ink();
    // Turned text is much taller than it is wide. The check after it uses QRect, which takes width
    // and height: edges 5 to 35 and 5 to 95 become 30 by 90.
    EXPECT_GT(up.height(), 2 * up.width());
    EXPECT_TRUE(QRect(5, 5, 30, 90).contains(up));
    // The routine must put the font's angle back, or the next text on this canvas would be turned
    // too.
    EXPECT_EQ(vt->Font().Escapement(), 0);

    ImageCanvas fp(40, 20);
    // The preview fills to the last pixel with the highlight colour and leaves size 8 set in the
    // canvas's font.
    TDisplayProvider::DrawFontPreview(*fp, TRect(0, 0, 40, 20), "Arial");
    EXPECT_EQ(fp->Font().Size(), 8);
    EXPECT_EQ(fp.at(39, 19), static_cast<TColor>(ColorToRGB(clHighlight)));
}

TEST(GridDrawing, CheckBoxesThroughTheVisualStyleSwitch) {
    InitializeControlUnits();
    QWidget window;
    {
        ThemeRecorder recorder;
        ImageCanvas c(40, 40);
        struct Case {
            bool checked, pressed, hot;
            int state;
        };
        // A checked box adds 4 to the state. Within each group 1 is normal, 2 hot and 3 pressed,
        // and pressed counts only together with hot: a pressed box the pointer has left is drawn
        // as normal.
        const Case cases[] = {{true, true, true, 7},  {true, false, true, 6},
                              {false, true, true, 3}, {false, false, true, 2},
                              {true, true, false, 5}, {false, true, false, 1}};
        for (const Case& k : cases)
            TGraphicsProvider::DrawCheckBox(
                &window, *c, TRect(0, 0, 100, 20), TAlignment::taRightJustify,
                TVerticalAlignment::taVerticalCenter, k.checked, k.pressed, k.hot);
        // The loop indexes the drawings, so a wrong count has to stop the test here.
        ASSERT_EQ(recorder.drawings().size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(recorder.drawings()[i].state, cases[i].state);
            EXPECT_EQ(recorder.drawings()[i].part, BP_CHECKBOX);
            EXPECT_EQ(recorder.drawings()[i].className, u"button");
            // A 13 x 13 box placed two pixels from the right edge: 100 - 13 - 2 = 85, and 85 + 13
            // = 98. The same placement is checked for PosInRect above.
            EXPECT_EQ(recorder.drawings()[i].rect, TRect(85, 4, 98, 17));
        }
        // Each theme handle opened while drawing has been closed again.
        EXPECT_EQ(recorder.engine().openThemes(), 0);
    }
    ClassicLook classic;
    ThemeRecorder recorder;
    ImageCanvas c(40, 40);
    TGraphicsProvider::DrawCheckBox(&window, *c, TRect(0, 0, 40, 20), TAlignment::taCenter,
                                    TVerticalAlignment::taVerticalCenter, true, false, false);
    // In the classic look nothing may go through the theme engine; the box is drawn with plain
    // canvas calls.
    EXPECT_TRUE(recorder.drawings().empty());
    // An 11 x 11 box around the centre, at (15, 5), the tick two right and four down.
    const TColor frame = static_cast<TColor>(ColorToRGB(clBtnShadow));
    // Both corners belong to the frame, 15 to 25 being eleven pixels. The pixels just outside, at
    // 14 and 26, must stay white.
    EXPECT_EQ(c.at(15, 5), frame);
    EXPECT_EQ(c.at(25, 15), frame);
    EXPECT_EQ(c.at(26, 16), clWhite);
    EXPECT_EQ(c.at(14, 5), clWhite);
    EXPECT_EQ(c.at(16, 6), static_cast<TColor>(ColorToRGB(clWindow)));
    EXPECT_EQ(c.at(17, 9), clBlack);  // (x + 2, y + 4)
    EXPECT_EQ(c.at(19, 11), clBlack); // (x + 4, y + 6)
    // The tick starts in row 9 in this column, so the pixel above it still has the window colour.
    EXPECT_EQ(c.at(17, 8), static_cast<TColor>(ColorToRGB(clWindow)));
    // The rectangle starts at row 20, so the box is at (15, 25). Pressing changes the inside from
    // window colour to button face.
    TGraphicsProvider::DrawCheckBox(&window, *c, TRect(0, 20, 40, 40), TAlignment::taCenter,
                                    TVerticalAlignment::taVerticalCenter, false, true, false);
    EXPECT_EQ(c.at(16, 28), static_cast<TColor>(ColorToRGB(clBtnFace))); // pressed, no tick
}

TEST(GridDrawing, ButtonsFocusAndClips) {
    ImageCanvas c(40, 40);
    TGraphicsProvider::DrawButton(*c, TRect(0, 0, 10, 10), false);
    EXPECT_EQ(c.at(0, 0), static_cast<TColor>(ColorToRGB(clBtnHighlight)));
    EXPECT_EQ(c.at(9, 9), static_cast<TColor>(ColorToRGB(clBtnShadow)));
    EXPECT_EQ(c.at(5, 5), static_cast<TColor>(ColorToRGB(clBtnFace)));
    // The pressed button is drawn beside the raised one; its right edge, column 19, takes the
    // window frame colour.
    TGraphicsProvider::DrawButton(*c, TRect(10, 0, 20, 10), true);
    EXPECT_EQ(c.at(19, 5), static_cast<TColor>(ColorToRGB(clWindowFrame)));

    TGraphicsProvider::DrawFocused(*c, TRect(0, 20, 10, 30), true);
    EXPECT_EQ(c.at(0, 25), static_cast<TColor>(ColorToRGB(clHighlight)));
    EXPECT_EQ(c.at(5, 25), clWhite);
    // The dotted form must not leave another background colour behind, since later text and
    // patterns on this canvas would pick it up.
    const TColor bk = c->GetBkColor();
    TGraphicsProvider::DrawFocused(*c, TRect(20, 20, 30, 30), false);
    EXPECT_EQ(c->GetBkColor(), bk);
    EXPECT_NE(c.at(20, 20), clWhite); // dotted

    // A polygon clip through the first three points only: a triangle.
    ImageCanvas p(20, 20);
    // The edge runs from (20, 0) to (0, 20), so inside means x + y below 20: (2, 2) is painted,
    // (18, 18) is not. The fill covers the whole canvas, so the clip alone limits it.
    TGraphicsProvider::SetClippingPolygon(*p, {{0, 0}, {20, 0}, {0, 20}, {20, 20}}, 3);
    p->Brush().SetColor(clRed);
    p->FillRect(TRect(0, 0, 20, 20));
    EXPECT_EQ(p.at(2, 2), clRed);
    EXPECT_EQ(p.at(18, 18), clWhite);
    // A count beyond the points uses them all.
    ImageCanvas q(20, 20);
    TGraphicsProvider::SetClippingPolygon(*q, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 99);
    q->Brush().SetColor(clRed);
    q->FillRect(TRect(0, 0, 20, 20));
    EXPECT_EQ(q.at(5, 5), clRed);
    EXPECT_EQ(q.at(15, 15), clWhite);

    ImageCanvas l(20, 20);
    l->Pen().SetColor(clBlack);
    // The last argument mirrors the line within the rectangle, as FlipPointsVert does: y = 1
    // becomes 10 - 1 = 9, and row 1 stays empty.
    DrawPolyline(*l, {{0, 1}, {10, 1}}, TRect(0, 0, 20, 10), true);
    EXPECT_EQ(l.at(5, 9), clBlack);
    EXPECT_EQ(l.at(5, 1), clWhite);
}

TEST(GridDrawing, AlphaBitmapsOverTheCanvasAndOverAColour) {
    const TBitmap half = solid(2, 2, TPixelFormat::pf32bit, qRgba(200, 100, 0, 128));
    ImageCanvas c(10, 10);
    ApplyBitmap(*c, 1, 1, half);
    EXPECT_EQ(c.at(1, 1), TMaskProvider::MixColors(rgb(200, 100, 0), clWhite, 128));
    // The literal repeats the line above on purpose: a change in MixColors would alter both sides
    // there, but not here.
    EXPECT_EQ(c.at(1, 1), rgb(226, 176, 126));
    EXPECT_EQ(c.at(3, 3), clWhite);
    // The provider's form rounds: Round(s a / 255) + Round((1 - a / 255) b).
    ImageCanvas p(10, 10);
    // Red: 200 * 128 / 255 = 100.4 rounds to 100, and the white adds 127, which makes 227. The
    // free function truncates the sum to 226.
    TDrawProvider::ApplyBitmap(*p, 0, 0, half);
    EXPECT_EQ(p.at(0, 0), rgb(227, 177, 127));
    // Composed over a solid colour instead of the canvas.
    ImageCanvas d(10, 10);
    // The given black replaces the canvas as the background, so the canvas's white has no
    // influence on the result.
    DrawBitmap(*d, 0, 0, half, clBlack);
    EXPECT_EQ(d.at(1, 1), TMaskProvider::MixColors(rgb(200, 100, 0), clBlack, 128));
    // Other formats are drawn as they are.
    ImageCanvas o(10, 10);
    ApplyBitmap(*o, 0, 0, solid(2, 2, TPixelFormat::pf24bit, qRgb(10, 20, 30)));
    EXPECT_EQ(o.at(1, 1), rgb(10, 20, 30));

    // Greyed over a colour, the bitmap itself unchanged; a 24-bit one greyed in place.
    ImageCanvas g(10, 10);
    TBitmap colourful = solid(2, 2, TPixelFormat::pf32bit, qRgba(90, 30, 0, 255));
    // The grey is the plain mean, (90 + 30 + 0) / 3 = 40. Full alpha still loses a little in the
    // blend: 40 * 255 >> 8 = 39.
    TDrawProvider::GrayscaleBitmap(*g, 0, 0, colourful, clWhite);
    EXPECT_EQ(g.at(0, 0), TMaskProvider::MixColors(rgb(40, 40, 40), clWhite, 255));
    EXPECT_EQ(colourful.Pixel(0, 0), rgb(90, 30, 0));
    TBitmap flat = solid(2, 2, TPixelFormat::pf24bit, qRgb(90, 30, 0));
    // For 24 bits the call alters the caller's bitmap and leaves the canvas alone, so a caller who
    // wants it shown has to draw it.
    TDrawProvider::GrayscaleBitmap(*g, 5, 5, flat, clWhite);
    EXPECT_EQ(flat.Pixel(1, 1), rgb(40, 40, 40));
    EXPECT_EQ(g.at(6, 6), clWhite); // nothing drawn
}

TEST(GridDrawing, MaskedImagesShowThroughGreyLevels) {
    ImageCanvas c(10, 10);
    c->Brush().SetColor(clBlue);
    c->FillRect(TRect(0, 0, 10, 10));
    TBitmap image = solid(3, 1, TPixelFormat::pf24bit, qRgb(255, 0, 0));
    TBitmap mask = solid(3, 1, TPixelFormat::pf24bit, qRgb(255, 255, 255));
    // The mask's grey level is the weight of the image in that pixel: 255 in column 0, 0 in column
    // 1 and 128 in column 2.
    mask.SetPixel(1, 0, clBlack);
    mask.SetPixel(2, 0, rgb(128, 128, 128));
    TMaskProvider::DrawMaskedImage(*c, 2, 2, image, mask);
    EXPECT_EQ(c.at(2, 2), rgb(254, 0, 0)); // white: the image
    EXPECT_EQ(c.at(3, 2), rgb(0, 0, 254)); // black: the background
    // Half grey mixes red and blue to 127 and 126: 255 * 128 >> 8 and 255 * 127 >> 8.
    EXPECT_EQ(c.at(4, 2), TMaskProvider::MixColors(clRed, clBlue, 128));
    // One pixel narrower than the image: sizes that differ raise an error instead of being cropped
    // or stretched.
    TBitmap small = solid(2, 1, TPixelFormat::pf24bit, qRgb(0, 0, 0));
    try {
        TMaskProvider::DrawMaskedImage(*c, 0, 0, image, small);
        ADD_FAILURE();
    } catch (const classlib::Exception& e) {
        EXPECT_STREQ(e.what(), "Image and Mask size differ");
    }
}

TEST(GridDrawing, GreyscaleAndEmbossedBitmaps) {
    TBitmap b24 = solid(2, 1, TPixelFormat::pf24bit, qRgb(30, 60, 91));
    // 30 + 60 + 91 = 181, and a third of it, 60.3, is cut to 60.
    GrayscaleBitmap(b24);
    EXPECT_EQ(b24.Pixel(0, 0), rgb(60, 60, 60));
    TBitmap b32 = solid(2, 1, TPixelFormat::pf32bit, qRgba(30, 60, 91, 77));
    GrayscaleBitmap(b32);
    EXPECT_EQ(b32.Pixel(1, 0), rgb(60, 60, 60));
    EXPECT_EQ(b32.ScanLine(0)[3], 77); // alpha untouched
    for (TPixelFormat f : {TPixelFormat::pf8bit, TPixelFormat::pf16bit}) {
        TBitmap other = solid(2, 1, TPixelFormat::pf24bit, qRgb(255, 0, 0));
        other.SetPixelFormat(f);
        // Copied after the change of format, which may itself alter the colours, so that only the
        // effect of GrayscaleBitmap is compared.
        const QImage before = other.image();
        GrayscaleBitmap(other);
        EXPECT_EQ(other.image(), before);
    }

    // A 4-bit glyph: a black square on white becomes a shadow with a highlight below right.
    TBitmap glyph(8, 8, TPixelFormat::pf24bit);
    glyph.Canvas().Brush().SetColor(clWhite);
    glyph.Canvas().FillRect(TRect(0, 0, 8, 8));
    glyph.Canvas().Brush().SetColor(clBlack);
    glyph.Canvas().FillRect(TRect(2, 2, 5, 5));
    // The square is drawn in 24 bits and reduced afterwards; the 4-bit format is what selects the
    // embossing.
    glyph.SetPixelFormat(TPixelFormat::pf4bit);
    GrayscaleBitmap(glyph);
    const TColor face = static_cast<TColor>(ColorToRGB(clBtnFace));
    const TColor shadow = static_cast<TColor>(ColorToRGB(clBtnShadow));
    const TColor light = static_cast<TColor>(ColorToRGB(clBtnHighlight));
    EXPECT_EQ(glyph.Pixel(2, 2), shadow);
    EXPECT_EQ(glyph.Pixel(4, 4), shadow);
    // The black square fills 2 to 4 both ways. Its highlight copy fills 3 to 5, and the shadow
    // covers all of it except column 5 and row 5.
    EXPECT_EQ(glyph.Pixel(5, 5), light);
    EXPECT_EQ(glyph.Pixel(5, 3), light);
    EXPECT_EQ(glyph.Pixel(1, 1), face);
    EXPECT_EQ(glyph.Pixel(7, 7), face);
    // The result is also marked transparent, so the face colour around the shape can drop out when
    // it is drawn.
    EXPECT_TRUE(glyph.Transparent());
}

TEST(GridDrawing, PixelAccessorsWalkTheRows) {
    uint8_t row[8] = {10, 20, 30, 40, 0, 0, 0, 0};
    uint8_t* cursor = row;
    uint8_t r, g, b, a;
    // The cursor is passed by reference and moves on by one pixel. Bytes lie blue, green, red, so
    // 10, 20, 30 come back as b, g, r.
    SetColorValues24(cursor, r, g, b);
    EXPECT_EQ(cursor, row + 3);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{30, 20, 10}));
    cursor = row;
    SetColorValues32(cursor, r, g, b, a);
    EXPECT_EQ(cursor, row + 4);
    EXPECT_EQ(a, 40);
    cursor = row;
    // Without an alpha argument the step is still four bytes, otherwise a loop over a 32-bit row
    // would drift.
    SetColorValues32(cursor, r, g, b);
    EXPECT_EQ(cursor, row + 4);
    cursor = row;
    // Writes three bytes and skips the fourth, so the 40 stays as alpha.
    PutColorValues32(cursor, 1, 2, 3);
    EXPECT_EQ((std::vector<int>{row[0], row[1], row[2], row[3]}), (std::vector<int>{3, 2, 1, 40}));
    cursor = row;
    // From here on each step works on the bytes left by the one before. After the two calls the
    // row begins 9, 8, 7, 6, 5, 4.
    PutColorValues24(cursor, 7, 8, 9);
    PutColorValues24(cursor, 4, 5, 6);
    EXPECT_EQ(cursor, row + 6);
    EXPECT_EQ(row[3], 6);
    cursor = row;
    // (9 + 8 + 7) / 3 = 8 goes into the first three bytes; the 24-bit form below then averages 6,
    // 5, 4 to 5.
    GrayscaleValues32(cursor);
    EXPECT_EQ(row[0], 8);
    EXPECT_EQ(row[3], 6); // the fourth byte is left
    cursor = row + 3;
    GrayscaleValues24(cursor);
    EXPECT_EQ(cursor, row + 6);
    EXPECT_EQ(row[5], 5);
}

TEST(GridDrawing, ResourcesTransparencyAndSaving) {
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(qRgb(0, 255, 0)); // the bottom-left colour: transparent
    picture.setPixel(1, 1, qRgb(255, 0, 0));
    RegisterBitmapResource("GRIDTESTGLYPH", picture);
    ImageCanvas c(20, 20);
    // Drawn at (2, 2), the red pixel (1, 1) lands on (3, 3), and the green around it leaves the
    // canvas white.
    DrawBitmapRes(*c, 2, 2, "GRIDTESTGLYPH", true);
    EXPECT_EQ(c.at(3, 3), clRed);
    EXPECT_EQ(c.at(2, 2), clWhite);
    TGraphicsProvider::DrawBitmapFromRes(*c, 10, 10, "GRIDTESTGLYPH", false);
    EXPECT_EQ(c.at(10, 10), clLime);
    // Here the caller names the transparent colour: red drops out and the green is drawn, the
    // reverse of the first call.
    DrawBitmapFromRes(*c, 10, 2, "GRIDTESTGLYPH", clRed);
    EXPECT_EQ(c.at(11, 3), clWhite);
    EXPECT_EQ(c.at(10, 2), clLime);
    EXPECT_THROW(TGraphicsProvider::DrawImageFromRes(*c, 0, 0, "NOSUCHGLYPH"), EResNotFound);
    EXPECT_THROW(DrawBitmapRes(*c, 0, 0, "NOSUCHGLYPH", false), EResNotFound);
    // The registry outlives the test, so the name is given an empty image again at the end.
    RegisterBitmapResource("GRIDTESTGLYPH", QImage());

    QTemporaryDir dir;
    // An alpha that is neither 0 nor 255 shows whether the fourth byte survives the trip through
    // the file.
    TBitmap b = solid(3, 2, TPixelFormat::pf32bit, qRgba(1, 2, 3, 99));
    const QString file = dir.filePath("saved.bmp");
    Save32BitBitmap(b, file);
    TBitmap back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(back.Pixel(2, 1), rgb(1, 2, 3));
    EXPECT_EQ(back.ScanLine(1)[3], 99);
}

TEST(GridDrawing, TransparentControlsShowTheirParent) {
    QWidget parent;
    parent.resize(60, 40);
    QPalette pal = parent.palette();
    // The parent has to paint a colour of its own, and autoFillBackground makes it do so, for the
    // child to have something to show.
    pal.setColor(QPalette::Window, Qt::red);
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    auto* child = new TCustomControl(nullptr, &parent);
    child->SetBounds(10, 10, 20, 10);
    // The canvas has the child's size, so (0, 0) and (19, 9) are the child's opposite corners.
    ImageCanvas c(20, 10);
    DrawTransparent(child, *c); // the parent's window does not exist yet: nothing
    EXPECT_FALSE(c.ink().isValid());
    parent.show();
    DrawTransparent(child, *c);
    EXPECT_EQ(c.at(0, 0), clRed);
    EXPECT_EQ(c.at(19, 9), clRed);
    // A control without a parent has nothing behind it; the call must return without drawing.
    TCustomControl orphan;
    ImageCanvas none(5, 5);
    DrawTransparent(&orphan, *none);
    EXPECT_FALSE(none.ink().isValid());
}

} // namespace drawing_test
