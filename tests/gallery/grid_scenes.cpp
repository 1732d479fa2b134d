// Scenes of the grid library's foundation: the scrolling control before and after a pixel scroll,
// the roll-scrolling marker, colour schemes, markup, and the shared drawing routines.
#include "tests/gallery/gallery.h"

#include "classlib/controls/themes.h"
#include "grid/controls/base/markup.h"
#include "grid/controls/base/scroll_control.h"
#include "grid/controls/base/shared_draw.h"
#include "grid/controls/base/theme_support.h"

#include <QTimer>
#include <cmath>
#include <string>

namespace grid_scenes {

using namespace classlib;
using namespace grid;

namespace {

// Numbered rows of 16 pixels, one per position of the vertical bar.
class ScrollingRows : public TVlScrollControl {
public:
    // The two bars count in different units. A vertical position is a row, so a page of 8 is 128
    // pixels of the 150, while a horizontal position is a single pixel. The offset methods and
    // Paint must keep to the same units.
    ScrollingRows() {
        SetBorderStyle(TBorderStyle::bsSingle);
        SetBounds(0, 0, 220, 150);
        Font().SetNameW(u"Arial");
        Font().SetSize(9);
        VertScrollBar()->SetPageSize(8);
        VertScrollBar()->SetMax(99);
        HorzScrollBar()->SetPageSize(100);
        HorzScrollBar()->SetMax(300);
    }

    // Gives the distance in pixels that the picture moves when the position changes, negative for
    // upwards. From row 0 to row 3 it is (0 - 3) * 16 = -48.
    int GetVertOffset(int oldPosition, int newPosition) override {
        return (oldPosition - newPosition) * RowHeight;
    }
    // One position is one pixel, so moving from 0 to 20 shifts the picture by -20, to the left.
    int GetHorzOffset(int oldPosition, int newPosition) override {
        return oldPosition - newPosition;
    }

protected:
    // Shared by the scroll offset and by Paint. If they used different heights, rows moved on the
    // screen would not line up with rows painted afresh.
    static constexpr int RowHeight = 16;
    // The areas that scroll are the whole client area, so they are set anew after each change of
    // size, once the base class has done its part.
    void Resize() override {
        TVlScrollControl::Resize();
        SetVertScrollRect(ClientRect());
        SetHorzScrollRect(ClientRect());
    }
    // Paints from the top edge in steps of a row until the client area is covered, so the last row
    // may be cut off. A row always starts at y = 0, because the vertical position counts whole
    // rows.
    void Paint() override {
        TCanvas& c = Canvas();
        for (int y = 0; y < ClientHeight(); y += RowHeight) {
            // With the bar at 3, the strip at y = 32 shows row 3 + 2 = 5.
            const int row = VertScrollBar()->Position() + y / RowHeight;
            // The stripe follows the row number and not the place on the screen. A row therefore
            // keeps its colour when its pixels are moved, and the old and new parts fit together.
            c.Brush().SetColor(row % 2 ? static_cast<TColor>(RGB(232, 240, 252)) : clWindow);
            c.FillRect(TRect(0, y, ClientWidth(), y + RowHeight));
            // A clear brush keeps the text from painting a box over the stripe. It is made solid
            // again after the text, ready for the next fill.
            c.Brush().SetStyle(TBrushStyle::bsClear);
            c.Font().SetColor(clWindowText);
            // At horizontal position 20 the text starts at 4 - 20 = -16, so its first letters are
            // cut off at the left edge.
            c.TextOutW(4 - HorzScrollBar()->Position(), y + 1,
                       u"row " + std::u16string(QString::number(row).toStdU16String()) +
                           u" of the scrolling control");
            c.Brush().SetStyle(TBrushStyle::bsSolid);
        }
    }
};

const gallery::GalleryScene scrollBefore("grid-scroll-before",
                                         "the grid's scrolling control at its first row",
                                         [] { return std::make_unique<ScrollingRows>(); });

const gallery::GalleryScene
    scrollAfter("grid-scroll-after",
                "the same control after scrolling 3 rows down and 20 pixels right", [] {
                    auto rows = std::make_unique<ScrollingRows>();
                    // The unique_ptr is moved out to the caller, so the timer needs a plain
                    // pointer. The control is also the timer's context object, which cancels the
                    // call if the control is destroyed first.
                    ScrollingRows* self = rows.get();
                    // Scrolled once it is on the screen, so the pixels move.
                    QTimer::singleShot(0, self, [self] {
                        // Sent as scroll messages, one line at a time, so the control goes through
                        // its own message handling. Three lines make 48 pixels.
                        self->Perform(WM_VSCROLL, SB_LINEDOWN);
                        self->Perform(WM_VSCROLL, SB_LINEDOWN);
                        self->Perform(WM_VSCROLL, SB_LINEDOWN);
                        // Horizontal scrolling is set by position, and as a position is a pixel
                        // here, this is the 20 pixels of the description.
                        self->HorzScrollBar()->SetPosition(20);
                    });
                    return rows;
                });

// A control that paints through a function on a white ground.
std::unique_ptr<TCustomControl> gridPaintBox(int w, int h,
                                             std::function<void(TCustomControl&, TCanvas&)> paint) {
    auto c = std::make_unique<TCustomControl>();
    c->SetBounds(0, 0, w, h);
    TCustomControl* self = c.get();
    c->Font().SetNameW(u"Arial");
    c->Font().SetSize(9);
    // The handler lives in the control it points to, so the plain pointer stays valid as long as
    // the handler does. The paint function is copied into it and runs again at every repaint, long
    // after the scene builder has returned. It must therefore not refer to locals of the builder,
    // and it should set the canvas state it needs each time.
    c->OnPaint = [self, paint](QObject*) {
        TCanvas& canvas = self->Canvas();
        // The ground is filled first, so a paint function starts on a blank area even when the
        // control is repainted.
        canvas.Brush().SetColor(clWindow);
        canvas.FillRect(self->ClientRect());
        paint(*self, canvas);
    };
    return c;
}

const gallery::GalleryScene
    rollMarker("grid-roll-marker",
               "the roll-scrolling marker's shape, actual size and four times larger", [] {
                   return gridPaintBox(180, 140, [](TCustomControl&, TCanvas& c) {
                       TRollShadow marker;
                       // A marker without a region gives an empty one, and then the loop draws
                       // nothing.
                       const TRegion shape = marker.WindowRgn().value_or(TRegion());
                       c.Brush().SetColor(clGrayText);
                       // The shape is drawn from the rectangles that make up the region, once at
                       // (10, 10) and once four times larger at (50, 10). A rectangle from (2, 3)
                       // to (5, 4) becomes (12, 13) to (15, 14) and (58, 22) to (70, 26).
                       for (const TRect& r : shape.Rects()) {
                           c.FillRect(TRect(10 + r.Left, 10 + r.Top, 10 + r.Right, 10 + r.Bottom));
                           c.FillRect(TRect(50 + 4 * r.Left, 10 + 4 * r.Top, 50 + 4 * r.Right,
                                            10 + 4 * r.Bottom));
                       }
                   });
               });

} // namespace

namespace {

const gallery::GalleryScene colorSchemes(
    "grid-color-schemes", "the six colour schemes, one column each, element by element", [] {
        constexpr int rowH = 14, labelW = 170, swatchW = 46;
        // The place in this array is cast to the element enumeration further down, so the names
        // must stay in the order of its values. The array is static because the inner function
        // reads it on each repaint, after this one has returned.
        static const char* elements[] = {"BackgroundGradientStart",
                                         "BackgroundGradientEnd",
                                         "Border",
                                         "BtnFace",
                                         "BtnFaceDark",
                                         "Down",
                                         "GridHeaderGradientStart",
                                         "GridHeaderGradientEnd",
                                         "GroupHeader",
                                         "HeaderFont",
                                         "HeaderDivider",
                                         "HeaderGradientEnd",
                                         "HeaderGradientStart",
                                         "HeaderShadow",
                                         "Highlight",
                                         "Hover",
                                         "HighlightHoverFore",
                                         "HighlightDownFore",
                                         "InactiveDockCaption",
                                         "MenuHighlight",
                                         "MenuSelectionBorder",
                                         "MenuSelectionBorderDown",
                                         "SplitterGradientStart",
                                         "SplitterGradientEnd"};
        // Matched to the scheme values 1 to 6. Value 0 has no column here, hence the s + 1 below.
        static const char16_t* schemes[] = {u"Black",   u"Blue",      u"Silver",
                                            u"Blue M.", u"Silver M.", u"Black M."};
        // The size comes to 454 by 370: labels, six swatches and a margin across, and a top
        // margin, the heading line, 24 rows and a bottom margin down.
        return gridPaintBox(
            labelW + 6 * swatchW + 8, 8 + 18 + 24 * rowH + 8, [](TCustomControl&, TCanvas& c) {
                c.Font().SetSize(8);
                c.Brush().SetStyle(TBrushStyle::bsClear);
                for (int s = 0; s < 6; ++s)
                    c.TextOutW(labelW + s * swatchW + 2, 8, schemes[s]);
                for (int e = 0; e < 24; ++e) {
                    // 26 is the top margin of 8 plus the 18 of the heading line, the same figures
                    // as in the height above.
                    const int y = 26 + e * rowH;
                    // Needed for each row, because the swatches of the row before leave the brush
                    // solid and the name would get a coloured box.
                    c.Brush().SetStyle(TBrushStyle::bsClear);
                    c.TextOut(8, y, elements[e]);
                    for (int s = 0; s < 6; ++s) {
                        c.Brush().SetStyle(TBrushStyle::bsSolid);
                        c.Brush().SetColor(SchemeColor(static_cast<TColorSchemeElement>(e),
                                                       static_cast<TColorScheme>(s + 1)));
                        c.Pen().SetColor(clGray);
                        // Each box is 4 pixels narrower and 2 lower than its cell, 42 by 12, which
                        // leaves gaps between the swatches.
                        c.Rectangle(Bounds(labelW + s * swatchW, y, swatchW - 4, rowH - 2));
                    }
                }
            });
    });

} // namespace

namespace {

// Sets the whole font itself, so captions look alike whatever was drawn before. It leaves the
// canvas with black 8-point Arial and a solid brush, so a caller that wants another font has to
// set it after the call.
void caption(TCanvas& c, int x, int y, const char16_t* text) {
    c.Font().SetNameW(u"Arial");
    c.Font().SetColor(clBlack);
    c.Font().SetSize(8);
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.TextOutW(x, y, text);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
}

const gallery::GalleryScene markup(
    "grid-markup", "markup: a bold middle run, a red 12-point run, a link, a line break", [] {
        return gridPaintBox(300, 110, [](TCustomControl&, TCanvas& c) {
            c.Font().SetColor(clBlack);
            // The text goes on after the closing tag, which shows whether the bold ends there.
            ProcessHTML(c, TRect(8, 8, 300, 110), u"plain <b>bold</b> plain again", TPoint(),
                        Indent(0, 0), true);
            // The last word stands outside the font tag, so it should be back in the black,
            // smaller font. The next block starts 26 pixels down and not 22, which leaves room for
            // the taller run.
            ProcessHTML(c, TRect(8, 30, 300, 110),
                        u"normal <font color=red size=12>red twelve</font> normal", TPoint(),
                        Indent(0, 0), true);
            // The line break needs a second line, and this block has the height left for it, from
            // 56 to 110.
            ProcessHTML(c, TRect(8, 56, 300, 110),
                        u"see <a href=\"http://example.org\">the link</a><br>and the next line",
                        TPoint(), Indent(0, 0), true);
        });
    });

const gallery::GalleryScene
    fills("grid-fills", "gradients, reflected gradient, glass, shine, gloss toolbar and fade", [] {
        return gridPaintBox(420, 200, [](TCustomControl&, TCanvas& c) {
            const TColor light = static_cast<TColor>(RGB(255, 230, 160));
            const TColor dark = static_cast<TColor>(RGB(240, 140, 40));
            // The reflected fill moves away from its second colour: centre colours in range.
            const TColor centre = static_cast<TColor>(RGB(245, 170, 90));
            const TColor blue1 = static_cast<TColor>(RGB(200, 220, 250));
            const TColor blue2 = static_cast<TColor>(RGB(60, 110, 190));
            // Samples stand in three columns starting at 10, 150 and 290, each 120 wide, with
            // every caption 2 pixels below its box.
            DrawHorzGradient(c, TRect(10, 10, 130, 50), light, dark);
            caption(c, 10, 52, u"horizontal");
            DrawVertGradient(c, TRect(150, 10, 270, 50), light, dark);
            caption(c, 150, 52, u"vertical");
            DrawHorzReflectGrad(c, TRect(290, 10, 410, 50), centre, light);
            caption(c, 290, 52, u"reflected");
            DrawVertGlass(c, TRect(10, 75, 130, 125), blue1, blue2, 20);
            caption(c, 10, 127, u"glass");
            DrawVertShine(c, TRect(150, 75, 270, 125), blue1, blue2, 20);
            caption(c, 150, 127, u"shine");
            DrawGlossToolbar(c, TRect(290, 75, 410, 125), blue1, blue2);
            caption(c, 290, 127, u"gloss toolbar");
            // The fade is drawn over what is already there, so the flat colour has to be laid down
            // first.
            c.Brush().SetColor(blue2);
            c.FillRect(TRect(10, 145, 410, 185));
            DrawVertFade(c, TRect(10, 145, 410, 185));
            caption(c, 10, 187, u"fade over a flat fill");
        });
    });

// A small glyph: a black arrow on white.
TBitmap arrowGlyph() {
    TBitmap b(16, 16, TPixelFormat::pf24bit);
    TCanvas& c = b.Canvas();
    c.Brush().SetColor(clWhite);
    c.FillRect(TRect(0, 0, 16, 16));
    c.Brush().SetColor(clBlack);
    c.Pen().SetColor(clBlack);
    // The tip is at (2, 8), the head spans y from 2 to 14, and the shaft runs right to x = 14
    // between y = 5 and 11.
    c.Polygon({{2, 8}, {8, 2}, {8, 5}, {14, 5}, {14, 11}, {8, 11}, {8, 14}});
    return b;
}

// A colourful 24-bit picture.
TBitmap rainbow() {
    TBitmap b(32, 16, TPixelFormat::pf24bit);
    // Both halves have lime at x = 16, so the two gradients join without a visible step.
    DrawHorzGradient(b.Canvas(), TRect(0, 0, 16, 16), clRed, clLime);
    DrawHorzGradient(b.Canvas(), TRect(16, 0, 32, 16), clLime, clBlue);
    return b;
}

// A 32-bit disc whose alpha falls off towards its edge.
TBitmap disc() {
    // This format keeps colour and alpha apart, not premultiplied, which is why the same red can
    // be written for each pixel with only the alpha changing.
    QImage image(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The centre of 32 pixels numbered 0 to 31 is 15.5. Dividing by 16 makes 1 the rim of
            // the disc.
            const double d = std::hypot(x - 15.5, y - 15.5) / 16;
            // Alpha falls evenly from the centre: 243 at (15, 15), 7 at (0, 15). Corners lie
            // beyond the rim, (0, 0) at about 1.37, and without the test their alpha would be
            // negative.
            const int a = d >= 1 ? 0 : static_cast<int>(255 * (1 - d));
            image.setPixel(x, y, qRgba(200, 40, 40, a));
        }
    TBitmap b;
    b.setImage(image);
    return b;
}

const gallery::GalleryScene bitmaps(
    "grid-bitmaps", "greyed and embossed bitmaps, alpha pictures over stripes and a colour", [] {
        return gridPaintBox(420, 120, [](TCustomControl&, TCanvas& c) {
            TBitmap glyph = arrowGlyph();
            c.Draw(10, 10, glyph);
            // A second glyph is made because GrayscaleBitmap changes the bitmap it is given, and
            // the plain one is to stay as it is.
            TBitmap embossed = arrowGlyph();
            // Set before the call, so this glyph goes in with 4 bits a pixel while the rainbow
            // below goes in with 24.
            embossed.SetPixelFormat(TPixelFormat::pf4bit);
            GrayscaleBitmap(embossed);
            c.Draw(40, 10, embossed);
            caption(c, 10, 32, u"glyph, embossed");
            TBitmap colours = rainbow();
            // Drawn before and after the call, since the same bitmap is greyed in place.
            c.Draw(150, 10, colours);
            GrayscaleBitmap(colours);
            c.Draw(190, 10, colours);
            caption(c, 150, 32, u"colours, greyed");
            // Stripes under the alpha pictures: the image canvas of the gallery's own bitmap.
            TBitmap under(140, 40, TPixelFormat::pf24bit);
            // Stripes are 8 wide: blue at 0, 16, 32 and white at 8, 24, 40. The last one starts at
            // 136 and is cut off at the bitmap's edge, 140.
            for (int x = 0; x < 140; x += 8) {
                under.Canvas().Brush().SetColor(x % 16 ? clWhite
                                                       : static_cast<TColor>(RGB(60, 90, 160)));
                under.Canvas().FillRect(TRect(x, 0, x + 8, 40));
            }
            const TBitmap alpha = disc();
            // The same disc goes through three routines at x = 4, 52 and 100. Each is 32 wide, so
            // they do not touch, and the first two can be compared over like stripes.
            ApplyBitmap(under.Canvas(), 4, 4, alpha);
            TDrawProvider::ApplyBitmap(under.Canvas(), 52, 4, alpha);
            DrawBitmap(under.Canvas(), 100, 4, alpha, clYellow);
            // Copied to the control only once all three discs are on the stripes.
            c.Draw(10, 55, under);
            caption(c, 10, 97, u"alpha over stripes: blend, rounded blend, over yellow");
        });
    });

const gallery::GalleryScene
    text("grid-text", "engraved, prefixed, clipped, wrapped and vertical text, font preview", [] {
        return gridPaintBox(420, 150, [](TCustomControl&, TCanvas& c) {
            // Engraved text needs a ground darker than white for its light edge to show.
            c.Brush().SetColor(clBtnFace);
            c.FillRect(TRect(10, 10, 150, 34));
            c.Font().SetNameW(u"Arial");
            c.Font().SetSize(10);
            DrawDisabledText(c, TRect(10, 10, 150, 34), "Engraved text", TAlignment::taCenter,
                             true);
            c.Font().SetColor(clBlack);
            // By the Windows convention an ampersand marks the letter after it, here F and E, and
            // is not shown itself.
            DrawPrefixText(c, TRect(170, 10, 300, 34), u"&File and &Edit");
            // The box is 100 pixels wide, less than the text needs at this size.
            DrawText(c, TRect(310, 10, 410, 34), TAlignment::taRightJustify,
                     u"A text much too long for its box", true);
            c.Pen().SetColor(clSilver);
            // Rectangle fills its inside with the brush, so a clear brush leaves just the outline.
            // The brush is made solid again for the drawing that follows.
            c.Brush().SetStyle(TBrushStyle::bsClear);
            c.Rectangle(TRect(10, 44, 150, 140));
            c.Brush().SetStyle(TBrushStyle::bsSolid);
            // The text area lies 2 pixels inside the outline on each side, so wrapped lines do not
            // touch it.
            TGraphicsProvider::DrawWrappedTextRect(
                c, TRect(12, 46, 148, 138), TAlignment::taCenter,
                TVerticalAlignment::taVerticalCenter, true,
                u"Words wrapped inside the box and centred both ways", TBiDiMode::bdLeftToRight);
            DrawVerticalText(c, TRect(170, 44, 200, 140), "Vertical");
            // Three boxes of 30 by 20 with gaps of 10 show the same preview in different fonts.
            TDisplayProvider::DrawFontPreview(c, TRect(220, 60, 250, 80), "Arial");
            TDisplayProvider::DrawFontPreview(c, TRect(260, 60, 290, 80), "Times New Roman");
            TDisplayProvider::DrawFontPreview(c, TRect(300, 60, 330, 80), "Courier New");
        });
    });

const gallery::GalleryScene themeSwitch(
    "grid-theme-switch",
    "check boxes and buttons through the visual-style switch: styles on (left), off (right)", [] {
        return gridPaintBox(300, 120, [](TCustomControl& self, TCanvas& c) {
            const std::pair<bool, const char16_t*> looks[] = {{true, u"visual styles"},
                                                              {false, u"classic"}};
            int x = 10;
            // The look is switched in the middle of painting, so both looks appear in one picture.
            // Each turn draws the same parts 150 pixels further right, at x = 10 and then 160.
            for (const auto& [themed, title] : looks) {
                SetAppThemed(themed);
                caption(c, x, 6, title);
                // The three values are handed on in this order as the last arguments of
                // DrawCheckBox. The four boxes stand 20 pixels apart, from y = 24 to 84.
                const bool states[][3] = {{false, false, false},
                                          {true, false, false},
                                          {true, true, true},
                                          {false, false, true}};
                int y = 24;
                for (const auto& s : states) {
                    TGraphicsProvider::DrawCheckBox(
                        &self, c, Bounds(x, y, 20, 18), TAlignment::taLeftJustify,
                        TVerticalAlignment::taVerticalCenter, s[0], s[1], s[2]);
                    y += 20;
                }
                TGraphicsProvider::DrawButton(c, Bounds(x + 40, 24, 70, 22), false);
                TGraphicsProvider::DrawButton(c, Bounds(x + 40, 52, 70, 22), true);
                // The last argument is the opposite of the look, so it is false on the left and
                // true on the right.
                TGraphicsProvider::DrawFocused(c, Bounds(x + 40, 84, 70, 20), !themed);
                x += 150;
            }
            // The switch holds for the whole process and the last turn leaves it off. Without this
            // line, whatever is painted next would come out classic.
            SetAppThemed(true);
        });
    });

} // namespace

} // namespace grid_scenes
