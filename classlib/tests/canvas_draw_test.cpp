/*
 * Checks canvas drawing, colour conversion, clipping, device measurements and raster operations
 * against exact pixels and values. Most tests draw on an ImageCanvas, a white 32-bit image with a
 * painter canvas over it, and probe single pixels with at(), which releases the painter before
 * reading so that earlier drawing has reached the image. Drawing carries on over the same image
 * after a probe, so later checks in a test build on what earlier fills left behind. Probes sit in
 * pairs on either side of an edge, which catches a figure that is one pixel too large or too
 * small.
 */
#include "canvas_support.h"

#include "classlib/canvas/canvas.h"
#include "classlib/canvas/color_names.h"
#include "classlib/canvas/raster_ops.h"
#include "classlib/format/errors.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace canvas_draw_test {

using namespace classlib;
using canvas_testing::ImageCanvas;

TEST(CanvasColours, SystemColoursResolveAndPlainColoursPassThrough) {
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
    EXPECT_EQ(ColorToRGB(clWindow), RGB(255, 255, 255));
    // Red lies in the low byte and blue in the high one, the reverse of QColor's hex order, hence
    // the conversions through toQColor and fromQColor below.
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
    EXPECT_EQ(ColorToRGB(clNone), 0x1FFFFFFFu);
    EXPECT_EQ(toQColor(clBlue), QColor(0, 0, 255));
    EXPECT_EQ(toQColor(static_cast<TColor>(RGB(1, 2, 3))), QColor(1, 2, 3));
    EXPECT_EQ(fromQColor(QColor(10, 20, 30)), static_cast<TColor>(RGB(10, 20, 30)));
    // 8 * 96 / 72 is 10.67, so the result is rounded rather than cut off, and away from zero for
    // the negative case as well. A zero divisor gives -1 instead of a division fault.
    EXPECT_EQ(MulDiv(8, 96, 72), 11);
    EXPECT_EQ(MulDiv(-8, 96, 72), -11);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(CanvasFigures, RectanglesLeaveOutRightAndBottomEdges) {
    ImageCanvas c(20, 20);
    c->Brush().SetColor(clRed);
    c->Pen().SetColor(clBlack);
    // Covers pixels 2 to 7 both ways: the outline lies on 2 and 7, the brush fills what is
    // between.
    c->Rectangle(2, 2, 8, 8);
    EXPECT_EQ(c.at(2, 2), clBlack);
    EXPECT_EQ(c.at(7, 7), clBlack);
    EXPECT_EQ(c.at(8, 8), clWhite);
    EXPECT_EQ(c.at(8, 4), clWhite);
    EXPECT_EQ(c.at(4, 4), clRed);

    ImageCanvas f(20, 20);
    f->Brush().SetColor(clBlue);
    f->FillRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(f.at(3, 3), clBlue);
    EXPECT_EQ(f.at(4, 3), clWhite);
    EXPECT_EQ(f.at(3, 4), clWhite);

    // Without a pen the filled area is one pixel smaller on the right and at the bottom.
    ImageCanvas n(20, 20);
    n->Pen().SetStyle(TPenStyle::psClear);
    n->Brush().SetColor(clBlue);
    n->Rectangle(0, 0, 4, 4);
    EXPECT_EQ(n.at(2, 2), clBlue);
    EXPECT_EQ(n.at(3, 2), clWhite);
}

TEST(CanvasFigures, LinesLeaveOutTheirLastPixel) {
    ImageCanvas c(20, 20);
    c->MoveTo(2, 5);
    c->LineTo(10, 5);
    EXPECT_EQ(c.at(2, 5), clBlack);
    EXPECT_EQ(c.at(9, 5), clBlack);
    EXPECT_EQ(c.at(10, 5), clWhite);
    // The pen rests on the pixel that was left out, so a following LineTo would start by drawing
    // it and joined lines have no gap.
    EXPECT_EQ(c->PenPos(), TPoint(10, 5));
    // Only the end of the whole chain is left out: the second stretch covers x 2 to 7 on row 15.
    c->Polyline({TPoint(2, 10), TPoint(2, 15), TPoint(8, 15)});
    EXPECT_EQ(c.at(2, 12), clBlack);
    EXPECT_EQ(c.at(7, 15), clBlack);
    EXPECT_EQ(c.at(8, 15), clWhite);
}

TEST(CanvasFigures, PieRunsCounterClockwiseFromStartToEnd) {
    ImageCanvas c(40, 40);
    c->Brush().SetColor(clGreen);
    c->Pen().SetStyle(TPenStyle::psClear);
    // From 3 o'clock to 12 o'clock: the upper-right quarter.
    c->Pie(0, 0, 40, 40, 40, 20, 20, 0);
    // Each probe lies 8 pixels from the centre (20, 20) both ways, in a different quarter. Run
    // clockwise, the pie would fill the other three quarters and all three checks would fail.
    EXPECT_EQ(c.at(28, 12), clGreen);
    EXPECT_EQ(c.at(12, 12), clWhite);
    EXPECT_EQ(c.at(28, 28), clWhite);
    // A round rectangle with no corner is a plain rectangle.
    ImageCanvas r(20, 20);
    r->Brush().SetColor(clRed);
    r->RoundRect(0, 0, 10, 10, 0, 0);
    // The default black pen reaches the very corner, which any rounding would leave white.
    EXPECT_EQ(r.at(0, 0), clBlack);
}

TEST(CanvasClipping, RegionsLimitDrawingUntilRemoved) {
    ImageCanvas c(30, 30);
    c->Brush().SetColor(clRed);
    EXPECT_EQ(c->IntersectClipRect(Rect(5, 5, 15, 15)), SIMPLEREGION);
    EXPECT_EQ(c->ClipRect(), Rect(5, 5, 15, 15));
    c->FillRect(Rect(0, 0, 30, 30));
    EXPECT_EQ(c.at(4, 10), clWhite);
    EXPECT_EQ(c.at(5, 5), clRed);
    EXPECT_EQ(c.at(15, 10), clWhite);

    // A hole in the clip can't be described by one rectangle, hence the complex result. The red
    // fill has to come first: (9, 9) shows that the blue one did not reach into the hole.
    EXPECT_EQ(c->ExcludeClipRect(Rect(8, 8, 10, 10)), COMPLEXREGION);
    c->Brush().SetColor(clBlue);
    c->FillRect(Rect(0, 0, 30, 30));
    EXPECT_EQ(c.at(9, 9), clRed);
    EXPECT_EQ(c.at(6, 6), clBlue);

    // A null region removes the clip. The fill after it also lays the blue ground that the corner
    // check at (19, 19) relies on.
    c->SelectClipRgn(nullptr);
    c->FillRect(Rect(0, 0, 30, 30));
    EXPECT_EQ(c.at(0, 0), clBlue);

    TRegion corner = CreateRectRgn(20, 20, 30, 30);
    EXPECT_EQ(c->SelectClipRgn(&corner), SIMPLEREGION);
    EXPECT_EQ(c->ClipRect(), Rect(20, 20, 30, 30));
    c->Brush().SetColor(clLime);
    c->FillRect(Rect(0, 0, 30, 30));
    EXPECT_EQ(c.at(19, 19), clBlue);
    EXPECT_EQ(c.at(20, 20), clLime);
    c->SelectClipRgn(nullptr);

    TRegion ellipse = CreateEllipticRgn(0, 0, 20, 20);
    TRegion both;
    EXPECT_EQ(CombineRgn(both, ellipse, CreateRectRgn(0, 0, 10, 10), RGN_AND), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(both, 0, 0));
    // (9, 9) is the last pixel of the square and lies inside the ellipse; (0, 0) is in the square
    // but outside the curve.
    EXPECT_TRUE(PtInRegion(both, 9, 9));
    EXPECT_EQ(CombineRgn(both, ellipse, ellipse, 99), RGN_ERROR);
}

TEST(CanvasClipping, SaveAndRestoreBringBackClipAndObjects) {
    ImageCanvas c(30, 30);
    // Red is set before saving, so getting it back proves that the saved value returns and not the
    // default black.
    c->Pen().SetColor(clRed);
    const int saved = c->SaveDC();
    c->IntersectClipRect(Rect(0, 0, 5, 5));
    c->Pen().SetColor(clBlue);
    c->SetTextAlign(TA_RIGHT);
    EXPECT_TRUE(c->RestoreDC(saved));
    EXPECT_EQ(c->Pen().Color(), clRed);
    EXPECT_EQ(c->GetTextAlign(), TA_LEFT);
    // No clip was set when the state was saved, so restoring must leave none at all.
    EXPECT_FALSE(c->ClipRegion().has_value());
    EXPECT_FALSE(c->RestoreDC(5));
}

TEST(CanvasDevice, CapsPerTarget) {
    ImageCanvas c(300, 200);
    EXPECT_EQ(c->GetDeviceCaps(LOGPIXELSX), 96);
    EXPECT_EQ(c->GetDeviceCaps(HORZRES), 300);
    EXPECT_EQ(c->GetDeviceCaps(VERTRES), 200);
    EXPECT_EQ(c->GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);

    // A4 with 5 mm margins at 600 dots per inch.
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5),
                         QPageLayout::Millimeter);
    const TDeviceCaps printer = TDeviceCaps::printer(600, a4);
    // The image only gives the painter something to draw on; the measurements come from the caps
    // passed in, not from its 10 by 10 pixels.
    QImage page(10, 10, QImage::Format_RGB32);
    TPainterCanvas pc(&page, printer);
    EXPECT_EQ(pc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    // 5 * 600 / 25.4 is 118.1 and 210 * 600 / 25.4 is 4960.6, each rounded to the nearest dot. The
    // printable width then loses a margin on both sides.
    EXPECT_EQ(pc.GetDeviceCaps(PHYSICALOFFSETX), 118); // 5 mm
    EXPECT_EQ(pc.GetDeviceCaps(PHYSICALWIDTH), 4961);  // 210 mm
    EXPECT_EQ(pc.GetDeviceCaps(HORZRES), 4961 - 2 * 118);
    EXPECT_EQ(pc.GetDeviceCaps(HORZSIZE), 200);
    EXPECT_EQ(pc.GetDeviceCaps(LOGPIXELSY), 600);
    // The font keeps its point size on a finer device.
    EXPECT_EQ(pc.Font().Size(), 8);
    // 8 points at 600 per inch are 8 * 600 / 72 = 66.7 pixels, rounded to 67; 10 points below give
    // 83.3, so 83.
    EXPECT_EQ(pc.Font().Height(), -67);
    TFont arial;
    arial.SetName("Arial");
    arial.SetSize(10);
    pc.SetFont(arial);
    EXPECT_EQ(pc.Font().Size(), 10);
    EXPECT_EQ(pc.Font().Height(), -83);
}

TEST(CanvasPixels, PixelsReadBackAndBrushSetsTextBackground) {
    ImageCanvas c(10, 10);
    c->SetPixel(3, 4, clRed);
    EXPECT_EQ(c->Pixel(3, 4), clRed);
    // Reading outside the image gives clNone, which can't be mistaken for a drawn colour.
    EXPECT_EQ(c->Pixel(50, 50), clNone);
    c->Brush().SetStyle(TBrushStyle::bsClear);
    EXPECT_EQ(c->GetBkMode(), TRANSPARENT);
    c->Brush().SetColor(clYellow); // a colour makes a clear brush solid again
    EXPECT_EQ(c->Brush().Style(), TBrushStyle::bsSolid);
    EXPECT_EQ(c->GetBkMode(), OPAQUE);
    EXPECT_EQ(c->GetBkColor(), clYellow);
}

TEST(CanvasColours, NamesAndHexTextConvertBothWays) {
    EXPECT_EQ(ColorToString(clRed), "clRed");
    EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
    EXPECT_EQ(ColorToString(clNone), "clNone");
    EXPECT_EQ(ColorToString(0x00123456), "$00123456");
    // The high byte 0xFF marks a system colour, but 0xFF is no known index, so the text falls back
    // to hex.
    EXPECT_EQ(ColorToString(static_cast<TColor>(0xFF0000FFu)), "$FF0000FF"); // no system colour
    EXPECT_EQ(StringToColor("clWindowText"), clWindowText);
    EXPECT_EQ(StringToColor("CLWINDOWTEXT"), clWindowText);
    EXPECT_EQ(StringToColor("$00FF8000"), 0x00FF8000);
    EXPECT_EQ(StringToColor("255"), 255);
    // As a signed 32-bit number this is 0xFF00000F, the system colour with index 15.
    EXPECT_EQ(StringToColor("-16777201"), clBtnFace);
    for (const char* bad : {"", "clNoSuch", "$XYZ", "12ab"}) {
        try {
            StringToColor(bad);
            // Reached only when nothing was thrown; it records the failure and lets the loop try
            // the remaining texts.
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + bad + "' is not a valid integer value");
        }
    }
    // Pins the size of the name table, so adding or removing a colour name means changing this
    // number too.
    EXPECT_EQ(ColorIdents().size(), 52u);
    for (const TColorIdent& c : ColorIdents())
        EXPECT_EQ(StringToColor(ColorToString(c.value)), c.value) << c.name;
}

TEST(CanvasRasterOps, InvertAndMaskOperationsOnImageCanvases) {
    // The operands after the code are pattern, source and destination, in that order.
    EXPECT_EQ(Rop3(SRCCOPY, 1, 0x123456, 3), 0x123456u);
    EXPECT_EQ(Rop3(DSTINVERT, 1, 2, 0x00FF00), 0xFF00FFu);
    EXPECT_EQ(Rop3(DSPDxax, 0xAAAAAA, 0xFFFFFF, 0x111111), 0xAAAAAAu); // white source: pattern
    EXPECT_EQ(Rop3(DSPDxax, 0xAAAAAA, 0x000000, 0x111111), 0x111111u); // black: destination
    // The top byte of the source is 00 and keeps the destination's 12; the lower two are FF and
    // take the pattern's 00 and FF.
    EXPECT_EQ(Rop3(DSPDxax, 0xFF00FF, 0x00FFFF, 0x12AB34), 0x1200FFu); // bit by bit

    ImageCanvas c(10, 10);
    c->Brush().SetColor(static_cast<TColor>(RGB(10, 20, 30)));
    c->FillRect(Rect(0, 0, 10, 10));
    // Covers pixels 2 to 4 both ways; each channel becomes 255 minus itself, so 10, 20, 30 turns
    // into 245, 235, 225.
    ASSERT_TRUE(PatBlt(*c, 2, 2, 3, 3, DSTINVERT));
    EXPECT_EQ(c.at(2, 2), static_cast<TColor>(RGB(245, 235, 225)));
    EXPECT_EQ(c.at(4, 4), static_cast<TColor>(RGB(245, 235, 225)));
    EXPECT_EQ(c.at(5, 5), static_cast<TColor>(RGB(10, 20, 30)));
    // Inverting within a clip leaves the rest.
    const TRegion clip = CreateRectRgn(0, 0, 1, 10);
    c->SelectClipRgn(&clip);
    PatBlt(*c, 0, 0, 10, 1, DSTINVERT);
    // Left in place, this one-pixel-wide clip would hide the mask operation further down, which
    // draws at x 6 to 8.
    c->SelectClipRgn(nullptr);
    EXPECT_EQ(c.at(0, 0), static_cast<TColor>(RGB(245, 235, 225)));
    EXPECT_EQ(c.at(1, 0), static_cast<TColor>(RGB(10, 20, 30)));

    // A monochrome mask: 1 bits take the brush, 0 bits keep the destination.
    QImage mask(3, 1, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.setPixel(0, 0, 1);
    mask.setPixel(1, 0, 0);
    mask.setPixel(2, 0, 1);
    // The brush colour goes first because setting it also sets the background colour, which the
    // mask's 1 bits turn into. White there selects the brush in full, and black for the 0 bits
    // selects the destination.
    c->Brush().SetColor(clRed);
    c->SetTextColor(clBlack);
    c->SetBkColor(clWhite);
    ASSERT_TRUE(BitBlt(*c, 6, 8, 3, 1, mask, 0, 0, DSPDxax));
    EXPECT_EQ(c.at(6, 8), clRed);
    EXPECT_EQ(c.at(7, 8), static_cast<TColor>(RGB(10, 20, 30)));
    EXPECT_EQ(c.at(8, 8), clRed);
    EXPECT_EQ(c.at(9, 8), static_cast<TColor>(RGB(10, 20, 30)));

    // On a painter whose pixels cannot be read, inverting works and the mask operation says no.
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::black);
    {
        // The inner block ends the painter before the pixmap is read back; the canvas, declared
        // after it, is destroyed first.
        QPainter painter(&pixmap);
        TPainterCanvas pc(&painter, TDeviceCaps::screen(4, 4));
        EXPECT_TRUE(PatBlt(pc, 0, 0, 2, 4, DSTINVERT));
        EXPECT_FALSE(BitBlt(pc, 0, 0, 3, 1, mask, 0, 0, DSPDxax));
    }
    const QImage shown = pixmap.toImage();
    // The mask drops the alpha byte, leaving only the colour to compare. Column 1 is the last one
    // inverted, column 2 stays black.
    EXPECT_EQ(shown.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shown.pixel(2, 1) & 0xFFFFFF, 0u);
}

} // namespace canvas_draw_test
