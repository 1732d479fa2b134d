// Scenes of the grid library's editors, each in the visual-style look and the classic one: edits
// with a glyph and a colour preview, the small buttons and spin buttons, check boxes and radio
// buttons, the editors side by side, and the drop-down list's own scroll bar.
#include "tests/gallery/gallery.h"

#include "classlib/controls/themes.h"
#include "grid/controls/edit/button_edit.h"
#include "grid/controls/edit/check_box.h"
#include "grid/controls/edit/number_edit.h"
#include "grid/controls/edit/time_edit.h"
#include "grid/controls/popup/list_control.h"
#include "grid/controls/popup/popup_control.h"

#include <QPainter>

namespace grid_edit_scenes {

using namespace classlib;
using namespace grid;

namespace {

// A white page that keeps the look it was made with while it lives (the gallery paints it
// after the scene is made).
class Page : public QWidget {
public:
    // The look in force is read in the initialiser list, before the body changes it; read any
    // later, the destructor would put back the page's own look.
    Page(int w, int h, bool themed) : themed_(themed), before_(IsAppThemed()) {
        SetAppThemed(themed);
        resize(w, h);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }
    // Pages that live at the same time must go in the reverse order of their making, since each
    // puts back the look it found. The child controls are destroyed after this body, when the
    // former look is already back.
    ~Page() override { SetAppThemed(before_); }

    // Makes a control of class T as a child of the page and gives it the common font. The font
    // comes after the bounds, so a control that fits its height to its font may no longer have the
    // height asked for; edit() deals with that.
    template <class T> T* add(int x, int y, int w, int h) {
        auto* c = new T(nullptr, this);
        c->SetBounds(x, y, w, h);
        c->Font().SetNameW(u"Arial");
        c->Font().SetSize(9);
        return c;
    }
    // Only stores the text; paintEvent draws it later. The point is the left end of the text's
    // baseline, not its top corner, which is why the scenes put a label 16 pixels below the top of
    // the control it describes: 26 for an edit at 10.
    void label(int x, int y, const QString& text) { labels_.push_back({QPoint(x, y), text}); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QWidget::paintEvent(e);
        QPainter p(this);
        // The captions have a font and colour of their own, apart from those that add() gives the
        // controls.
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 8));
        p.setPen(Qt::darkGray);
        for (const auto& [at, text] : labels_)
            p.drawText(at, text);
    }

private:
    bool themed_;
    bool before_;
    std::vector<std::pair<QPoint, QString>> labels_;
};

// Edits are sized by hand here: no font-driven height.
template <class T> T* edit(Page& page, int x, int y, int w, int h = 22) {
    // Bounds are set twice on purpose: the first time automatic sizing may still change the
    // height, so it is switched off and the wanted size is set again.
    T* e = page.add<T>(x, y, w, h);
    e->SetAutoSize(false);
    e->SetBounds(x, y, w, h);
    return e;
}

TBitmap glyph16() {
    TBitmap b(16, 16, TPixelFormat::pf24bit);
    TCanvas& c = b.Canvas();
    c.Brush().SetColor(clFuchsia); // the transparent colour (bottom-left)
    c.FillRect(TRect(0, 0, 16, 16));
    c.Brush().SetColor(static_cast<TColor>(RGB(0, 120, 215)));
    c.Pen().SetColor(static_cast<TColor>(RGB(0, 60, 140)));
    // The ellipse keeps two pixels away from every edge, so the bottom-left pixel stays in the
    // ground colour that marks transparency.
    c.Ellipse(TRect(2, 2, 14, 14));
    return b;
}

// Previews in a light orange, so that text stays the darkest ink.
class PreviewEdit : public TVlEdit {
public:
    using TVlEdit::TVlEdit;
    // The fill comes first so that whatever the base class draws for the preview lies on top of
    // it.
    void PaintPreview(TCanvas& canvas, const TRect& rect) override {
        canvas.Brush().SetColor(static_cast<TColor>(RGB(255, 200, 120)));
        canvas.FillRect(rect);
        TVlEdit::PaintPreview(canvas, rect);
    }
};

// Four edits, 35 pixels apart, that differ in one respect each: a plain preview, one with a left
// margin, one with a glyph beside it, and a disabled edit without a preview.
std::unique_ptr<QWidget> previewScene(bool themed) {
    auto page = std::make_unique<Page>(300, 150, themed);
    auto* plain = edit<PreviewEdit>(*page, 10, 10, 160);
    plain->SetText("Preview at 25");
    plain->SetShowPreview(true);
    page->label(180, 26, "margin 0");
    auto* grid = edit<PreviewEdit>(*page, 10, 45, 160);
    grid->SetText("Preview at 27");
    grid->SetShowPreview(true);
    // Apart from its text, this margin is the one difference from the edit above, so the two rows
    // show how far it moves the contents.
    grid->EditMargins().SetLeft(1);
    page->label(180, 61, "margin 1");
    auto* glyph = edit<PreviewEdit>(*page, 10, 80, 160);
    glyph->SetText("Glyph and preview");
    glyph->SetGlyph(glyph16());
    glyph->SetShowPreview(true);
    page->label(180, 96, "glyph + preview");
    auto* off = edit<TVlEdit>(*page, 10, 115, 160);
    off->SetText("Disabled");
    off->SetEnabled(false);
    page->label(180, 131, "disabled");
    return page;
}

// The lambda puts off making the page until the scene is asked for. That matters because a page
// switches the look of the whole application as soon as it is constructed.
const gallery::GalleryScene editPreview("grid-edit-preview",
                                        "edits with a colour preview and a glyph (visual styles)",
                                        [] { return previewScene(true); });
const gallery::GalleryScene editPreviewClassic("grid-edit-preview-classic",
                                               "the same edits in the classic look",
                                               [] { return previewScene(false); });

// Spin buttons that show a pressed half without spinning.
class ShownSpin : public TVlSpinButtons {
public:
    using TVlSpinButtons::TVlSpinButtons;
    // Sets the state directly, with no mouse involved. The timer is stopped last, so that it is
    // off even if setting the pressed half started it, and the picture stays still.
    void show(TSpinButtonSet pressed, TSpinButtonSet hover) {
        SetHoverButtons(hover);
        SetPressedButtons(pressed);
        DelayTimer()->SetEnabled(false);
    }
};

std::unique_ptr<QWidget> buttonsScene(bool themed) {
    auto page = std::make_unique<Page>(260, 90, themed);
    auto* normal = page->add<TVlExecuteButton>(10, 10, 21, 20);
    normal->SetCaption(u"...");
    auto* down = page->add<TVlExecuteButton>(40, 10, 21, 20);
    down->SetCaption(u"...");
    down->SetDown(true);
    page->add<TDropDownButton>(80, 10, 16, 20);
    page->add<TDropDownButton>(105, 10, 16, 20)->SetDown(true);
    // Zero is the empty button set: nothing pressed, nothing under the mouse.
    page->add<ShownSpin>(140, 10, 17, 21)->show(0, 0);
    // Pressed without hover here, while the next one has its lower half both pressed and hovered,
    // so the two pictures differ in more than the half shown.
    page->add<ShownSpin>(170, 10, 17, 21)->show(sbUp, 0);
    page->add<ShownSpin>(200, 10, 17, 21)->show(sbDown, sbDown);
    page->label(10, 50, "button");
    page->label(80, 50, "drop-down");
    page->label(140, 50, "spin: idle, up, down");
    page->label(10, 66, "normal and pressed");
    return page;
}

const gallery::GalleryScene smallButtons("grid-small-buttons",
                                         "push, drop-down and spin buttons, normal and pressed",
                                         [] { return buttonsScene(true); });
const gallery::GalleryScene smallButtonsClassic("grid-small-buttons-classic",
                                                "the same buttons in the classic look",
                                                [] { return buttonsScene(false); });

// Check boxes stand in the left column and radio buttons in the right one.
std::unique_ptr<QWidget> checksScene(bool themed) {
    auto page = std::make_unique<Page>(260, 110, themed);
    auto* off = page->add<TVlCheckBox>(10, 10, 110, 21);
    off->SetCaption(u"Unchecked");
    auto* on = page->add<TVlCheckBox>(10, 40, 110, 21);
    on->SetCaption(u"Checked");
    on->SetChecked(true);
    auto* dis = page->add<TVlCheckBox>(10, 70, 110, 21);
    dis->SetCaption(u"Disabled");
    // Disabled but checked, so that the greyed mark can be seen as well as the greyed box.
    dis->SetChecked(true);
    dis->SetEnabled(false);
    auto* r1 = page->add<TVlRadioButton>(135, 10, 110, 21);
    r1->SetCaption(u"First");
    auto* r2 = page->add<TVlRadioButton>(135, 40, 110, 21);
    r2->SetCaption(u"Second");
    r2->SetChecked(true);
    auto* r3 = page->add<TVlRadioButton>(135, 70, 110, 21);
    r3->SetCaption(u"No border");
    // The only control here whose border style is changed; the First button above, also unchecked,
    // serves for comparison.
    r3->SetBorderStyle(TBorderStyle::bsNone);
    return page;
}

const gallery::GalleryScene checks("grid-check-radio",
                                   "check boxes and radio buttons: off, on, disabled",
                                   [] { return checksScene(true); });
const gallery::GalleryScene checksClassic("grid-check-radio-classic",
                                          "the same check boxes and radio buttons, classic",
                                          [] { return checksScene(false); });

// A popup edit of a list that is never opened here.
class ListEdit : public TVlPopupEdit {
public:
    using TVlPopupEdit::TVlPopupEdit;

protected:
    class Popup : public TVlPopupControl {
    public:
        using TVlPopupControl::TVlPopupControl;
        // Left empty because the list never drops down, so there is no choice to take over.
        void AcquireValue(int, int) override {}
    };
    // The popup is given the edit it belongs to; a new one is made on each call.
    TVlPopupControl* NewPopupControl() override { return new Popup(this); }
};

std::unique_ptr<QWidget> editorsScene(bool themed) {
    auto page = std::make_unique<Page>(330, 310, themed);
    auto* button = edit<TVlButtonEdit>(*page, 10, 10, 180);
    button->SetText("C:/pictures/logo.bmp");
    button->SetButtonCaption(u"...");
    page->label(200, 26, "button edit");
    auto* number = edit<TVlNumberEdit>(*page, 10, 40, 180);
    // The texts around the number are set apart from the value, which stays the plain 1234.5.
    number->SetTextBefore("$");
    number->SetTextAfter(" kg");
    number->SetValue(1234.5);
    page->label(200, 56, "number edit");
    auto* spin = edit<TVlSpinEdit>(*page, 10, 70, 180);
    spin->SetValue(42);
    page->label(200, 86, "spin edit");
    auto* time = edit<TVlTimeEdit>(*page, 10, 100, 180);
    time->SetText("09:30:00");
    page->label(200, 116, "time edit");
    // The two memos come from add() rather than edit(), so their automatic sizing is left as it
    // is.
    auto* memo = page->add<TVlMemoInplaceEdit>(10, 130, 180, 50);
    memo->SetText("first line\r\nsecond line\r\nthird");
    memo->SetButtonCaption(u"...");
    page->label(200, 146, "memo in-place edit");
    auto* vlmemo = page->add<TVlMemo>(10, 190, 180, 50);
    vlmemo->SetMargin(10);
    vlmemo->Add("A memo with a");
    // The placeholder takes the 10 from the argument list, so the line reads "margin of 10 pixels"
    // and has to agree with the margin set above.
    vlmemo->Add("margin of %d pixels", {10});
    page->label(200, 206, "memo");
    auto* list = edit<ListEdit>(*page, 10, 250, 180);
    // This style is what sets the edit apart from the one below, which keeps the default style;
    // both have their text set directly, since neither list is opened.
    list->SetStyle(TDropDownStyle::dsDropDownList);
    list->SetText("Chosen item");
    page->label(200, 266, "list-style popup edit");
    auto* drop = edit<ListEdit>(*page, 10, 280, 180);
    drop->SetText("Typed text");
    page->label(200, 296, "popup edit");
    return page;
}

const gallery::GalleryScene editors("grid-editors",
                                    "button, number, spin, time and memo edits (visual styles)",
                                    [] { return editorsScene(true); });
const gallery::GalleryScene editorsClassic("grid-editors-classic",
                                           "the same editors in the classic look",
                                           [] { return editorsScene(false); });

// A list window of the drop-downs' kind: its border and its own bar, ten positions of 8-pixel
// thumb, at position 5.
class BarList : public TVlControl {
public:
    // Setting the bounds here already reaches this class's Resize where the base reports the
    // change at once, so Resize may use nothing that the lines below have yet to set up.
    BarList() {
        SetBounds(0, 0, 120, 138); // an inner track of 100 pixels
        SetColor(clWindow);
        VertScrollBar()->SetMax(10);
        VertScrollBar()->SetVisible(true);
        VertScrollBar()->SetPosition(5);
    }

protected:
    // The base class goes first, so that the bar's rectangle is asked for at the new size; without
    // the last step the bar would keep its old place when the list changes size.
    void Resize() override {
        TVlControl::Resize();
        const TRect bar = GetVertScrollBarRect();
        VertScrollBar()->SetBounds(bar.Left, bar.Top, bar.Width(), bar.Height());
    }
    // The ground is filled before the base class paints; the other way round the fill would cover
    // what the base has drawn.
    void Paint() override {
        Canvas().Brush().SetColor(clWindow);
        Canvas().FillRect(ClientRect());
        TVlControl::Paint();
    }
};

std::unique_ptr<QWidget> barScene(bool themed) {
    auto page = std::make_unique<Page>(140, 150, themed);
    // The constructor takes no arguments, so add() cannot make this control; setParent puts it on
    // the page, which then owns it. Moving it keeps the size from the constructor: 120 by 138 at
    // (10, 6) ends at 130 and 144, inside the page of 140 by 150.
    auto* list = new BarList;
    list->setParent(page.get());
    list->move(10, 6);
    return page;
}

const gallery::GalleryScene listBar("grid-list-bar",
                                    "a drop-down list's own scroll bar at position 5 of 10",
                                    [] { return barScene(true); });
const gallery::GalleryScene listBarClassic("grid-list-bar-classic",
                                           "the same bar in the classic look",
                                           [] { return barScene(false); });

} // namespace

} // namespace grid_edit_scenes
