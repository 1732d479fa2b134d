// Scenes of the grid library's drop-downs and the editors that open them: the combo box over its
// list (images, a highlighted row, the bar), the indented and the font lists, the month calendar
// in March 2026 with either first day of the week and the date popup, the colour matrix with the
// pickers, the calculator keypad (each drop-down drawn in place on the page), and the palette
// tab control.
#include "tests/gallery/gallery.h"

#include "classlib/controls/themes.h"
#include "classlib/format/format_settings.h"
#include "classlib/graphics/image_list.h"
#include "grid/controls/edit/calc_edit.h"
#include "grid/controls/edit/color_picker.h"
#include "grid/controls/edit/combo_box.h"
#include "grid/controls/edit/date_picker.h"
#include "grid/controls/popup/calc_popup.h"
#include "grid/controls/popup/color_popup.h"
#include "grid/controls/popup/date_popup.h"
#include "grid/controls/popup/popup_list.h"
#include "grid/controls/tabs/tab_control.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace grid_popup_scenes {

using namespace classlib;
using namespace grid;

namespace {

// A white page with US formats and a fixed today (Thursday 12 March 2026) while it lives, in
// the visual-style or the classic look.
class PopupPage : public QWidget {
public:
    // Look, clock and formats belong to the whole process, not to this page. The present look is
    // read in the initialiser list, before the body switches it, so that the destructor can put it
    // back. Pages alive at the same time must therefore be destroyed in reverse order of creation,
    // or the wrong look is restored.
    PopupPage(int w, int h, bool themed)
        : themedBefore_(IsAppThemed()), formats_(EnglishFormatSettings()) {
        SetAppThemed(themed);
        // The added half day makes it noon.
        SetNowSource([] { return EncodeDate(2026, 3, 12) + 0.5; });
        resize(w, h);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
    }
    ~PopupPage() override {
        // Drop-downs of an edit go back to it (it frees them); then the controls go, before the
        // clock and the look are restored.
        for (const QPointer<TVlPopupControl>& popup : borrowed_)
            if (popup) {
                // Taken off the page so that the loop below does not delete a drop-down its edit
                // will free as well. The QPointer is null if the drop-down is already gone.
                popup->hide();
                popup->setParent(nullptr);
            }
        // The controls are deleted here and not left to the QWidget destructor, which runs only
        // after the members are gone: lists and combo boxes would then outlive the images and rows
        // they refer to. The loop walks a copy, as each delete changes the page's own list of
        // children.
        const QObjectList kids = children();
        for (QObject* child : kids)
            if (child->isWidgetType())
                delete child;
        SetNowSource({});
        SetAppThemed(themedBefore_);
    }

    // Works for any control type with a constructor taking an owner and a parent. The owner is
    // null, so the page, as parent, frees the control.
    template <class T> T* add(int x, int y, int w, int h) {
        auto* c = new T(nullptr, this);
        c->SetBounds(x, y, w, h);
        font(*c);
        return c;
    }
    // Static, so that a drop-down not yet on the page can get the same font before it is placed.
    template <class T> static void font(T& control) {
        control.Font().SetNameW(u"Arial");
        control.Font().SetSize(9);
    }
    template <class T> T* edit(int x, int y, int w) {
        // The height is given twice. Inside add the control still has its initial auto-size
        // setting, which may change the height, so the bounds are set again once auto-size is off.
        // The scenes count on exactly 22 pixels when they put a drop-down below an edit.
        T* e = add<T>(x, y, w, 22);
        e->SetAutoSize(false);
        e->SetBounds(x, y, w, 22);
        return e;
    }
    // Shows a drop-down as a child of the page at (x, y), as it looks while open. The drop-down
    // of an edit stays the edit's; one of its own the page frees.
    void place(TVlPopupControl* popup, int x, int y) {
        // Remembered so that the destructor can detach it in time. A drop-down without an edit is
        // not listed and is deleted with the other children.
        if (popup->Edit())
            borrowed_.emplace_back(popup);
        popup->Popup(0, 0); // lets the popup lay itself out as it does when it opens
        // An opened drop-down may hold the mouse. It only has to be looked at here, so the capture
        // is given up before it becomes part of the page.
        popup->ReleaseCapture();
        popup->hide();
        // Qt::Widget replaces the window flags of a top-level popup, which makes it an ordinary
        // child. Only after this does the move count from the page's corner, and since setParent
        // leaves a widget hidden, show must come last.
        popup->setParent(this, Qt::Widget);
        popup->SetWindowKind(TWindowKind::wkChild);
        popup->move(x, y);
        // The timer below repeats this for an edit's drop-down. It has the drop-down as its
        // context object, so the call is dropped if that is destroyed first.
        popup->show();
        // An edit closes its drop-down when it is shown itself: show it again after that.
        if (popup->Edit())
            QTimer::singleShot(0, popup, [popup] { popup->show(); });
    }
    // Only stored here and drawn by paintEvent. The y is the baseline of the text, not its top.
    void label(int x, int y, const QString& text) { labels_.push_back({QPoint(x, y), text}); }
    TImageList& images() { return images_; }
    // A string list that lives as long as the page (lists keep a reference to their rows).
    TStringList& rows(std::initializer_list<const char*> texts) {
        // Each list is allocated separately, so a reference returned earlier stays valid when a
        // later call makes the vector grow. The list scene calls this twice.
        rows_.push_back(std::make_unique<TStringList>());
        for (const char* t : texts)
            rows_.back()->Add(t);
        return *rows_.back();
    }

protected:
    // The base class paints first and the labels go over it. Child controls paint after the page,
    // so a label placed under one would be covered.
    void paintEvent(QPaintEvent* e) override {
        QWidget::paintEvent(e);
        QPainter p(this);
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 8));
        p.setPen(Qt::darkGray);
        for (const auto& [at, text] : labels_)
            p.drawText(at, text);
    }

private:
    // Drop-downs that belong to an edit but sit on the page for now. These are guarded pointers,
    // because an edit may free its drop-down earlier.
    std::vector<QPointer<TVlPopupControl>> borrowed_;
    bool themedBefore_;
    ScopedFormatSettings formats_;
    TImageList images_;
    std::vector<std::unique_ptr<TStringList>> rows_;
    std::vector<std::pair<QPoint, QString>> labels_;
};

// Sixteen-pixel squares in four colours, on a fuchsia ground that is transparent.
void fillImages(TImageList& list) {
    const TColor colors[4] = {
        static_cast<TColor>(RGB(220, 40, 40)), static_cast<TColor>(RGB(40, 150, 60)),
        static_cast<TColor>(RGB(40, 90, 210)), static_cast<TColor>(RGB(230, 170, 20))};
    // Four cells of 16 by 16 side by side.
    TBitmap strip(64, 16, TPixelFormat::pf24bit);
    TCanvas& c = strip.Canvas();
    c.Brush().SetColor(clFuchsia);
    c.FillRect(TRect(0, 0, 64, 16));
    for (int i = 0; i < 4; ++i) {
        c.Brush().SetColor(colors[i]);
        c.Pen().SetColor(clBlack);
        // Each square keeps a margin of 2 pixels in its cell: for i = 2 it runs from x = 34 to 46
        // inside the cell from 32 to 48.
        c.Rectangle(TRect(i * 16 + 2, 2, i * 16 + 14, 14));
    }
    // Fuchsia is passed as the mask colour, so the margins around the squares drop out.
    list.AddMasked(strip, clFuchsia);
}

std::unique_ptr<QWidget> listScene(bool themed) {
    auto page = std::make_unique<PopupPage>(470, 240, themed);
    fillImages(page->images());
    auto* combo = page->edit<TVlComboBox>(10, 10, 150);
    for (const char* row : {"Apple", "Apricot", "Banana", "Blueberry", "Cherry", "Damson", "Elder",
                            "Fig", "Grape", "Kiwi", "Lemon", "Lime"})
        combo->Items().Add(row);
    combo->SetImages(&page->images());
    combo->SetShowPreview(true);
    combo->SetItemIndex(2);
    TPoint at;
    // The step an edit takes before it drops its list is run by hand, since nobody clicks the
    // button. The position it can change is ignored, because place puts the list at a fixed spot.
    // The other scenes with an edit do the same.
    combo->BeforeDrop(at);
    TVlPopupList* list = combo->List();
    // The edit starts at 10 and is 22 high, so 32 puts the list directly below it.
    page->place(list, 10, 32);
    // Row 3, Blueberry, is highlighted while row 2, Banana, is the selected item, so the two
    // states can be told apart.
    list->SetHoverIndex(3);
    page->label(170, 26, "combo box with images, its list open");

    // This list has no edit to prepare it, so its font, rows, mode, colours and size are all set
    // here. Nothing owns it until place makes it a child of the page.
    auto* indent = new TVlPopupList(static_cast<TComponent*>(nullptr));
    PopupPage::font(*indent);
    // The number before the equals sign is the level: Paris at 2 lies under France at 1, which
    // lies under Europe at 0.
    indent->SetItems(
        &page->rows({"0=Europe", "1=France", "2=Paris", "2=Lyon", "1=Italy", "0=Asia"}));
    indent->SetDisplayMode(TItemsDisplayMode::dmIndentList);
    indent->SetDropDownColor(clWindow);
    indent->SetSelectionColor(clHighlight);
    indent->SetHighlightTextColor(clHighlightText);
    // Six rows of 16 pixels and 4 more, 100 in all. A row added to the texts needs a larger factor
    // here.
    indent->SetBounds(0, 0, 130, 6 * 16 + 4);
    page->place(indent, 180, 40);
    indent->SetHoverIndex(2);
    page->label(180, 158, "indented list");

    auto* fonts = new TFontPopup(static_cast<TComponent*>(nullptr));
    PopupPage::font(*fonts);
    fonts->SetItems(&page->rows({"Liberation Sans", "Liberation Serif", "Liberation Mono"}));
    // The height below is worked out from this value, three rows of 22 and 4 more, so the two must
    // change together.
    fonts->SetItemHeight(22);
    fonts->SetDropDownColor(clWindow);
    fonts->SetSelectionColor(clHighlight);
    fonts->SetHighlightTextColor(clHighlightText);
    fonts->SetBounds(0, 0, 140, 3 * 22 + 4);
    page->place(fonts, 320, 40);
    page->label(320, 130, "font list");
    return page;
}

// Both looks share one builder, so a change to the scene shows in the themed and the classic
// picture alike.
const gallery::GalleryScene popupList("grid-popup-list",
                                      "combo box with its list, indented and font lists",
                                      [] { return listScene(true); });
const gallery::GalleryScene popupListClassic("grid-popup-list-classic",
                                             "the same lists in the classic look",
                                             [] { return listScene(false); });

std::unique_ptr<QWidget> calendarScene(bool themed) {
    auto page = std::make_unique<PopupPage>(520, 230, themed);
    // March 2026 starts on a Sunday. With Sunday first the 1st stands in the first column, and in
    // the calendar with Monday first it stands in the last.
    auto* sunday = page->add<TVlMonthCalendar>(10, 10, 151, 163);
    sunday->SetStartDay(TStartDayOfWeek::dwSunday);
    // The 20th is not the page's today, the 12th, so the selected day and today are marked on
    // different cells.
    sunday->SetSelectedDate(EncodeDate(2026, 3, 20));
    page->label(10, 188, "Sunday first");
    auto* monday = page->add<TVlMonthCalendar>(180, 10, 151, 163);
    monday->SetStartDay(TStartDayOfWeek::dwMonday);
    monday->SetShowNoneButton(true);
    page->label(180, 188, "Monday first, None button");
    auto* picker = page->edit<TVlDatePicker>(350, 10, 151);
    // Set before BeforeDrop, the step that readies the calendar for opening.
    picker->SetDate(EncodeDate(2026, 3, 20));
    TPoint at;
    picker->BeforeDrop(at);
    page->place(picker->Calendar(), 350, 32);
    page->label(350, 210, "date picker, calendar open");
    return page;
}

const gallery::GalleryScene calendar("grid-calendar",
                                     "March 2026 with Sunday and Monday first, the date popup",
                                     [] { return calendarScene(true); });
const gallery::GalleryScene calendarClassic("grid-calendar-classic",
                                            "the same calendars in the classic look",
                                            [] { return calendarScene(false); });

std::unique_ptr<QWidget> colorScene(bool themed) {
    auto page = std::make_unique<PopupPage>(420, 230, themed);
    auto* picker = page->edit<TVlColorPicker>(10, 10, 213);
    // Each part is a multiple of 51 (4, 0 and 1 times), so this is one of the 216 web-safe
    // colours.
    picker->SetSelectedColor(static_cast<TColor>(RGB(204, 0, 51)));
    TPoint at;
    picker->BeforeDrop(at);
    page->place(picker->ColorPopup(), 10, 32);
    auto* web = page->edit<TVlColorPicker>(240, 10, 170);
    // Pure red, set two lines on, has a standard web name, which is what this picker is to show.
    web->SetOptions(coAllowColorNames);
    web->SetWebColorFormat(true);
    web->SetSelectedColor(static_cast<TColor>(RGB(255, 0, 0)));
    page->label(240, 48, "web colour by name");
    auto* none = page->edit<TVlColorPicker>(240, 60, 170);
    // Empty text stands for no colour, a state that differs from black.
    none->SetText("");
    page->label(240, 98, "no colour");
    page->label(10, 200, "colour picker, matrix open on (204, 0, 51)");
    return page;
}

const gallery::GalleryScene colors("grid-color-popup", "the colour matrix and colour pickers",
                                   [] { return colorScene(true); });
const gallery::GalleryScene colorsClassic("grid-color-popup-classic",
                                          "the same colour matrix in the classic look",
                                          [] { return colorScene(false); });

std::unique_ptr<QWidget> calcScene(bool themed) {
    auto page = std::make_unique<PopupPage>(230, 200, themed);
    auto* calc = page->edit<TVlCalcEdit>(10, 10, 199);
    calc->SetText("7");
    // Called while the text is 7. The text is replaced right after, so the memory and the number
    // on display differ.
    calc->Memory();
    calc->SetText("1234.5");
    TPoint at;
    calc->BeforeDrop(at);
    page->place(calc->PopupControl(), 10, 32);
    page->label(10, 190, "calculator edit, keypad open, memory set");
    return page;
}

const gallery::GalleryScene calc("grid-calc-keypad", "the calculator edit and its keypad",
                                 [] { return calcScene(true); });
const gallery::GalleryScene calcClassic("grid-calc-keypad-classic",
                                        "the same keypad in the classic look",
                                        [] { return calcScene(false); });

std::unique_ptr<QWidget> tabScene(bool themed) {
    auto page = std::make_unique<PopupPage>(260, 130, themed);
    fillImages(page->images());
    auto* solid = page->add<TVlTabControl>(10, 10, 240, 47);
    auto* gradient = page->add<TVlTabControl>(10, 70, 240, 47);
    gradient->SetBackgroundStyle(TTabsBackgroundStyle::tbsVertGradient);
    // Both controls get the same images and buttons, so the background style and the states set at
    // the end are what tells them apart.
    for (TVlTabControl* tabs : {solid, gradient}) {
        tabs->SetImages(&page->images());
        // Four buttons go under one name, then one each under two other names.
        for (int i = 0; i < 4; ++i)
            tabs->AddButton(u"Standard", &TVlTabControl::staticMetaObject, i);
        tabs->AddButton(u"Additional", &TVlTabControl::staticMetaObject, 0);
        tabs->AddButton(u"Data", &TVlTabControl::staticMetaObject, 1);
    }
    // The pointer rests on the second button of the first control.
    QMouseEvent over(QEvent::MouseMove, QPointF(30, 30), solid->mapToGlobal(QPointF(30, 30)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the event can live on the stack and the
    // hover is in place when the page is handed over. No button is pressed in it, which makes it a
    // plain move.
    QApplication::sendEvent(solid, &over);
    // Only the gradient control gets an active button, so the hovered and the active look appear
    // on separate strips.
    gradient->SetActiveIndex(1);
    return page;
}

const gallery::GalleryScene
    tabs("grid-tab-control", "palette tab controls: solid and gradient strips, a hovered button",
         [] { return tabScene(true); });
const gallery::GalleryScene tabsClassic("grid-tab-control-classic",
                                        "the same tab controls in the classic look",
                                        [] { return tabScene(false); });

} // namespace

} // namespace grid_popup_scenes
