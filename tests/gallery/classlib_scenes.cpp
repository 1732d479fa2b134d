// Scenes of the class library's control layer: visual-style parts beside their classic drawing, a
// control with window scroll bars and a border, the hint window and the program's cursors.
#include "tests/gallery/gallery.h"

#include "classlib/controls/classic_draw.h"
#include "classlib/controls/popup.h"
#include "classlib/controls/themes.h"
#include "platform/widgets/print_dialog.h"

#include <QPainter>

namespace classlib_scenes {

using namespace classlib;

namespace {

// A control that paints through a function, on a white ground.
std::unique_ptr<TCustomControl> paintBox(int w, int h,
                                         std::function<void(TCustomControl&, TCanvas&)> paint) {
    // Builds the control and hangs a handler on it that whitens the client area and then calls
    // paint. Nothing is drawn here: drawing happens at each paint event, after the calling scene
    // function has returned.
    auto c = std::make_unique<TCustomControl>();
    c->SetBounds(0, 0, w, h);
    TCustomControl* self = c.get();
    // The handler is stored in the control, so the raw self pointer lasts as long as the handler
    // needs it. paint is captured by copy because the parameter is gone by the time the control
    // paints.
    c->OnPaint = [self, paint](QObject*) {
        TCanvas& canvas = self->Canvas();
        canvas.Brush().SetColor(clWindow);
        canvas.FillRect(self->ClientRect());
        paint(*self, canvas);
    };
    return c;
}

// A clear brush lets the text stand on whatever is under it instead of in a filled box. The style
// goes back to bsSolid, not to what it was before, because the fills that follow use the same
// brush.
void label(TCanvas& c, int x, int y, const char* text) {
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.Font().SetColor(clBlack);
    c.TextOut(x, y, text);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
}

// Opens and closes the theme handle around a single part, so no handle is kept between paints. r
// serves as both the target and the clip rectangle, which keeps a part from drawing over its
// neighbours.
void themed(QWidget* w, TCanvas& c, const char16_t* cls, int part, int state, const TRect& r) {
    HTHEME h = OpenThemeData(w, cls);
    DrawThemeBackground(h, c, part, state, r, &r);
    CloseThemeData(h);
}

// One row per part: the themed states left to right.
struct PartRow {
    // May be empty: the row then continues the one above it, as the vertical track does under the
    // thumb.
    const char* title;
    const char16_t* cls;
    int part;
    // A state number means something only together with cls and part; the same number is another
    // state in another row.
    std::vector<int> states;
    int w;
    int h;
};

const gallery::GalleryScene
    themeParts("theme-parts", "visual-style parts in their states, drawn through the style", [] {
        // Static because the paint handler below captures nothing and reads the table long after
        // this function has returned.
        static const std::vector<PartRow> rows = {
            {"push button", u"button", BP_PUSHBUTTON, {1, 2, 3, 4, 5}, 60, 24},
            {"check box", u"button", BP_CHECKBOX, {1, 4, 5, 8, 9}, 16, 16},
            {"radio button", u"button", BP_RADIOBUTTON, {1, 4, 5, 8}, 16, 16},
            {"header item", u"header", HP_HEADERITEM, {1, 2, 3}, 70, 20},
            {"scroll arrows", u"scrollbar", SBP_ARROWBTN, {1, 5, 9, 13, 3, 4}, 17, 17},
            {"scroll thumb, track", u"scrollbar", SBP_THUMBBTNVERT, {1, 2, 3}, 17, 40},
            {"", u"scrollbar", SBP_UPPERTRACKVERT, {1, 3}, 17, 40},
            {"tree expander", u"treeview", TVP_GLYPH, {1, 2}, 16, 16},
            {"tab", u"tab", TABP_TABITEM, {1, 2, 3, 4}, 60, 22},
            {"edit frame", u"edit", EP_EDITTEXT, {0}, 80, 22},
            {"combo arrow", u"combobox", CP_DROPDOWNBUTTON, {1, 2, 3, 4}, 17, 20},
            {"spin up/down", u"spin", SPNP_UP, {1, 3}, 17, 10},
            {"tool button", u"toolbar", TP_BUTTON, {1, 2, 3, 5}, 40, 22},
        };
        // Adds up the same steps the paint loop takes: a top margin of 8, then for each row its
        // height, at least 16 so that the label fits, plus a gap of 8. The 10-high spin row
        // therefore counts as 24, and the thirteen rows give 403.
        int height = 8;
        for (const auto& r : rows)
            height += std::max(r.h, 16) + 8;
        return paintBox(440, height, [](TCustomControl& self, TCanvas& c) {
            int y = 8;
            for (const auto& row : rows) {
                label(c, 8, y, row.title);
                // The parts start at 110, leaving the space before it for the titles. Each state
                // then moves on by the part's width plus 10, so the check boxes stand at 110, 136,
                // 162 and so on.
                int x = 110;
                for (int state : row.states) {
                    themed(&self, c, row.cls, row.part, state, Bounds(x, y, row.w, row.h));
                    x += row.w + 10;
                }
                // Must stay the same formula as in the height sum above, or the last rows fall
                // outside the control.
                y += std::max(row.h, 16) + 8;
            }
        });
    });

const gallery::GalleryScene pushButton(
    "push-button", "a push button themed (left) and classic (right), normal and pressed", [] {
        return paintBox(300, 90, [](TCustomControl& self, TCanvas& c) {
            // Themed and classic buttons have the same size and the same y ranges, 10 to 40 and 50
            // to 80, so each state can be compared straight across.
            themed(&self, c, u"button", BP_PUSHBUTTON, PBS_NORMAL, TRect(10, 10, 130, 40));
            themed(&self, c, u"button", BP_PUSHBUTTON, PBS_PRESSED, TRect(10, 50, 130, 80));
            TRect r(160, 10, 280, 40);
            DrawFrameControl(c, r, DFC_BUTTON, DFCS_BUTTONPUSH);
            r = TRect(160, 50, 280, 80);
            DrawFrameControl(c, r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
        });
    });

const gallery::GalleryScene
    headerItem("header-item", "header items themed (top) and classic (bottom)", [] {
        return paintBox(260, 60, [](TCustomControl& self, TCanvas& c) {
            // The two items of each row meet at x = 120 without a gap, as neighbours in a header
            // do, so the border between a raised and a pressed item can be judged too.
            themed(&self, c, u"header", HP_HEADERITEM, HIS_NORMAL, TRect(10, 8, 120, 28));
            themed(&self, c, u"header", HP_HEADERITEM, HIS_PRESSED, TRect(120, 8, 230, 28));
            TRect r(10, 32, 120, 52);
            // BF_MIDDLE fills the inside as well; with BF_RECT alone the white ground would show
            // through the item.
            DrawEdge(c, r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
            r = TRect(120, 32, 230, 52);
            DrawEdge(c, r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
        });
    });

const gallery::GalleryScene classicFrames(
    "classic-frames", "classic edges and frame controls, plain, pushed and inactive", [] {
        return paintBox(360, 150, [](TCustomControl&, TCanvas& c) {
            const uint32_t edges[] = {EDGE_RAISED, EDGE_SUNKEN, EDGE_ETCHED, EDGE_BUMP};
            for (int i = 0; i < 4; ++i) {
                TRect r = Bounds(10 + i * 60, 10, 50, 30);
                DrawEdge(c, r, edges[i], BF_RECT | BF_MIDDLE);
            }
            // Each pair is a control type and its basic state. The loop bound 7 below is the
            // number of pairs and has to change with the table.
            const uint32_t kinds[][2] = {
                {DFC_BUTTON, DFCS_BUTTONCHECK},    {DFC_BUTTON, DFCS_BUTTONRADIO},
                {DFC_SCROLL, DFCS_SCROLLUP},       {DFC_SCROLL, DFCS_SCROLLDOWN},
                {DFC_SCROLL, DFCS_SCROLLLEFT},     {DFC_SCROLL, DFCS_SCROLLRIGHT},
                {DFC_SCROLL, DFCS_SCROLLCOMBOBOX},
            };
            // One row of the picture for each entry, combined by OR with the basic state of every
            // kind.
            const uint32_t states[] = {0, DFCS_PUSHED | DFCS_CHECKED, DFCS_INACTIVE};
            for (int s = 0; s < 3; ++s)
                for (int k = 0; k < 7; ++k) {
                    // Kinds run across and states run down: k = 2 with s = 1 puts the pushed up
                    // arrow at x = 66, y = 85.
                    TRect r = Bounds(10 + k * 28, 55 + s * 30, 17, 17);
                    DrawFrameControl(c, r, kinds[k][0], kinds[k][1] | states[s]);
                }
        });
    });

const gallery::GalleryScene
    scrollBars("scroll-bars", "a bordered control with both window scroll bars", [] {
        auto c = paintBox(220, 140, [](TCustomControl& self, TCanvas& c) {
            for (int y = 0; y < self.ClientHeight(); y += 12) {
                const int row = y / 12 + self.GetScrollPos(SB_VERT);
                label(c, 4, y, ("line " + std::to_string(row)).c_str());
            }
        });
        c->SetBorderStyle(TBorderStyle::bsSingle);
        TScrollInfo info;
        // Only the fields named in the mask are taken over. By the usual scroll bar rule the last
        // position is nMax - nPage + 1, here 90, so 30 is within reach.
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = 99;
        info.nPage = 10;
        info.nPos = 30;
        c->SetScrollInfo(SB_VERT, info);
        // The same structure serves the horizontal bar. The mask stays, and the range end, page
        // and position are all set again so that nothing of the vertical bar carries over.
        info.nMax = 300;
        info.nPage = 200;
        info.nPos = 0;
        c->SetScrollInfo(SB_HORZ, info);
        return std::unique_ptr<QWidget>(std::move(c));
    });

const gallery::GalleryScene hintWindow("hint-window", "the hint window with wrapped text", [] {
    auto hint = std::make_unique<THintWindow>();
    const std::u16string text = u"Drag a column header here to group by that column";
    // The rectangle is measured from the same text that is shown, with 180 as the width limit, so
    // the window fits the wrapped lines.
    hint->ActivateHint(hint->CalcHintRect(180, text), text);
    return std::unique_ptr<QWidget>(std::move(hint));
});

const gallery::GalleryScene cursors("cursors", "the program's own cursors, on grey", [] {
    static const char* names[] = {"REVERSEDARROW",   "HORZSPLIT", "VERTSPLIT", "COLUMNNODRAG",
                                  "INDICATORSELECT", "ROLL",      "ROLLUP",    "ROLLDOWN"};
    // Eight names in cells of 40 plus a left margin of 8 make 328. The factor 8 is the length of
    // names, here and in the fill below.
    return paintBox(8 * 40 + 8, 48, [](TCustomControl&, TCanvas& c) {
        c.Brush().SetColor(clSilver);
        c.FillRect(TRect(0, 0, 8 * 40 + 8, 48));
        int x = 8;
        for (const char* name : names) {
            // A cursor that does not load leaves its cell empty, but x still moves on, so the
            // others keep their places: the third is at 88 either way.
            if (auto cursor = LoadCursorResource(name)) {
                const QImage image = cursor->pixmap().toImage();
                c.DrawImage(Bounds(x, 8, image.width(), image.height()), image, image.rect());
            }
            x += 40;
        }
    });
});

// The print dialogs of the platform layer, as a program without a test hook shows them.
std::shared_ptr<platform::PrintDialogData> printChoices() {
    // A new object for each call, so the two dialogs below do not share their choices.
    auto d = std::make_shared<platform::PrintDialogData>();
    d->printers = {"Office laser (second floor)", "PDF file"};
    d->papers = {{9, "A4"}, {1, "Letter"}, {5, "Legal"}, {27, "Envelope DL"}};
    d->bins = {{7, "Automatically select"}, {4, "Manual feed"}};
    // paper and bin hold the number from the pairs above, not an index: 9 selects "A4", which is
    // the first entry.
    d->paper = 9;
    d->bin = 7;
    d->canDuplex = true;
    d->minPage = 1;
    d->maxPage = 12;
    d->fromPage = 1;
    d->toPage = 12;
    d->pageNumsEnabled = true;
    return d;
}

const gallery::GalleryScene printDialog("print-dialog", "the print dialog", [] {
    // The first argument picks the dialog: true here, false for the printer setup below. The
    // choices are filled alike for both.
    return std::unique_ptr<QWidget>(
        platform::widgets::makePrintDialog(true, {}, printChoices(), nullptr));
});

const gallery::GalleryScene
    printerSetupDialog("printer-setup-dialog", "the printer-setup dialog", [] {
        return std::unique_ptr<QWidget>(
            platform::widgets::makePrintDialog(false, {}, printChoices(), nullptr));
    });

} // namespace

} // namespace classlib_scenes
