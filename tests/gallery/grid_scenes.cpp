// Scenes of the grid library's foundation: the scrolling control before and after a pixel scroll,
// the roll-scrolling marker, colour schemes, markup, and the shared drawing routines.
#include "tests/gallery/gallery.h"

#include "grid/controls/base/scroll_control.h"
#include "grid/controls/base/theme_support.h"

#include <QTimer>
#include <string>

using namespace classlib;
using namespace grid;

namespace {

// Numbered rows of 16 pixels, one per position of the vertical bar.
class ScrollingRows : public TVlScrollControl {
public:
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

    int GetVertOffset(int oldPosition, int newPosition) override {
        return (oldPosition - newPosition) * RowHeight;
    }
    int GetHorzOffset(int oldPosition, int newPosition) override {
        return oldPosition - newPosition;
    }

protected:
    static constexpr int RowHeight = 16;
    void Resize() override {
        TVlScrollControl::Resize();
        SetVertScrollRect(ClientRect());
        SetHorzScrollRect(ClientRect());
    }
    void Paint() override {
        TCanvas& c = Canvas();
        for (int y = 0; y < ClientHeight(); y += RowHeight) {
            const int row = VertScrollBar()->Position() + y / RowHeight;
            c.Brush().SetColor(row % 2 ? static_cast<TColor>(RGB(232, 240, 252)) : clWindow);
            c.FillRect(TRect(0, y, ClientWidth(), y + RowHeight));
            c.Brush().SetStyle(TBrushStyle::bsClear);
            c.Font().SetColor(clWindowText);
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
                    ScrollingRows* self = rows.get();
                    // Scrolled once it is on the screen, so the pixels move.
                    QTimer::singleShot(0, self, [self] {
                        self->Perform(WM_VSCROLL, SB_LINEDOWN);
                        self->Perform(WM_VSCROLL, SB_LINEDOWN);
                        self->Perform(WM_VSCROLL, SB_LINEDOWN);
                        self->HorzScrollBar()->SetPosition(20);
                    });
                    return rows;
                });

// A control that paints through a function on a white ground.
std::unique_ptr<TCustomControl> paintBox(int w, int h,
                                         std::function<void(TCustomControl&, TCanvas&)> paint) {
    auto c = std::make_unique<TCustomControl>();
    c->SetBounds(0, 0, w, h);
    TCustomControl* self = c.get();
    c->Font().SetNameW(u"Arial");
    c->Font().SetSize(9);
    c->OnPaint = [self, paint](QObject*) {
        TCanvas& canvas = self->Canvas();
        canvas.Brush().SetColor(clWindow);
        canvas.FillRect(self->ClientRect());
        paint(*self, canvas);
    };
    return c;
}

const gallery::GalleryScene
    rollMarker("grid-roll-marker",
               "the roll-scrolling marker's shape, actual size and four times larger", [] {
                   return paintBox(180, 140, [](TCustomControl&, TCanvas& c) {
                       TRollShadow marker;
                       const TRegion shape = marker.WindowRgn().value_or(TRegion());
                       c.Brush().SetColor(clGrayText);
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
        static const char16_t* schemes[] = {u"Black",   u"Blue",      u"Silver",
                                            u"Blue M.", u"Silver M.", u"Black M."};
        return paintBox(
            labelW + 6 * swatchW + 8, 8 + 18 + 24 * rowH + 8, [](TCustomControl&, TCanvas& c) {
                c.Font().SetSize(8);
                c.Brush().SetStyle(TBrushStyle::bsClear);
                for (int s = 0; s < 6; ++s)
                    c.TextOutW(labelW + s * swatchW + 2, 8, schemes[s]);
                for (int e = 0; e < 24; ++e) {
                    const int y = 26 + e * rowH;
                    c.Brush().SetStyle(TBrushStyle::bsClear);
                    c.TextOut(8, y, elements[e]);
                    for (int s = 0; s < 6; ++s) {
                        c.Brush().SetStyle(TBrushStyle::bsSolid);
                        c.Brush().SetColor(SchemeColor(static_cast<TColorSchemeElement>(e),
                                                       static_cast<TColorScheme>(s + 1)));
                        c.Pen().SetColor(clGray);
                        c.Rectangle(Bounds(labelW + s * swatchW, y, swatchW - 4, rowH - 2));
                    }
                }
            });
    });

} // namespace
