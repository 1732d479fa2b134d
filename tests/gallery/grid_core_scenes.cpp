// Scenes of the grid engine on the test grid: the report style (grid lines framed, the selected
// row focused and unfocused, sorted-column tints, empty rows below the data, the indicator with
// the current-row marker, header, input row, footer and corner boxes, the caption of an empty
// grid) and the slides style (frames, captions left and top, the area below the last slide).
// Each grid is a named child of the scene, so probes can ask it where things are.
#include "grid/engine/tests/support/test_grid.h"
#include "tests/gallery/gallery.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <memory>

namespace grid_core_scenes {

using namespace classlib;
using namespace grid;
using namespace engine_testing;

namespace {

QWidget* label(QWidget* parent, const char* text, int x, int y) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->move(x, y);
    return l;
}

// Name, Price (sorted, right-aligned) and Qty, five rows, the footer's sums, the input row.
TTextGrid* reportGrid(QWidget* parent, const char* name, int x, int y) {
    auto* g = new TTextGrid(nullptr, parent);
    g->SetName(name);
    g->SetBounds(x, y, 300, 230);
    TTextColumn* item = g->AddColumn(u"Item", 90);
    TTextColumn* price = g->AddColumn(u"Price", 80);
    TTextColumn* qty = g->AddColumn(u"Qty", 60);
    price->SetAlignment(TAlignment::taRightJustify);
    price->SetSorted(true);
    qty->SetAlignment(TAlignment::taCenter);
    item->SetInputCaption(u"new item");
    item->Footer().SetCaption(u"5 rows");
    price->Footer().SetCaption(u"61.50");
    price->Footer().SetAlignment(TAlignment::taRightJustify);
    qty->Footer().SetCaption(u"29");
    qty->Footer().SetAlignment(TAlignment::taCenter);
    g->AddTexts({u"Apples", u"12.50", u"3"});
    g->AddTexts({u"Pears", u"16.00", u"9"});
    g->AddTexts({u"Plums", u"8.00", u"5"});
    g->AddTexts({u"Cherries", u"21.00", u"8"});
    g->AddTexts({u"Figs", u"4.00", u"4"});
    g->SetOptions(TGridOption::goHeader | TGridOption::goInput | TGridOption::goFooter |
                  TGridOption::goGrid | TGridOption::goIndicator | TGridOption::goSelectFullRow);
    g->SetGridLinesStyle(TGridLinesStyle::lsFramed);
    g->SetGridLinesColor(static_cast<TColor>(RGB(0xC0, 0xC0, 0xC0)));
    g->SetSelectedCell(0, 1);
    g->SetSelected(1, true);
    return g;
}

std::unique_ptr<QWidget> reportScene() {
    auto scene = std::make_unique<QWidget>();
    scene->resize(960, 290);
    scene->setAutoFillBackground(true);
    label(scene.get(), "focused, darker sorted column", 8, 4);
    label(scene.get(), "unfocused, 3-D lines, white sorted column", 324, 4);
    label(scene.get(), "no rows: the caption", 640, 4);

    TTextGrid* focused = reportGrid(scene.get(), "reportFocused", 8, 24);
    focused->SetSortedStyle(TSortedStyle::soDarker);

    TTextGrid* unfocused = reportGrid(scene.get(), "reportUnfocused", 324, 24);
    unfocused->SetSortedStyle(TSortedStyle::soWhite);
    for (int c = 0; c < unfocused->Columns()->Count(); ++c)
        (*unfocused->Columns())[c]->SetColor(static_cast<TColor>(RGB(0xFF, 0xF8, 0xD8)));
    unfocused->SetAppearanceOptions(TAppearanceOption::ao3DGridLines |
                                    TAppearanceOption::aoHighlightSlideCells);
    unfocused->SetGridLinesStyle(TGridLinesStyle::lsNormal);

    auto* empty = new TTextGrid(nullptr, scene.get());
    empty->SetName("reportEmpty");
    empty->SetBounds(640, 24, 300, 230);
    empty->AddColumn(u"Item", 120);
    empty->AddColumn(u"Price", 80);
    empty->SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    empty->SetGridCaption(u"No rows to show");

    // The focus arrives once the scene is on its (offscreen) screen.
    QTimer::singleShot(0, focused, [focused] {
        QApplication::setActiveWindow(focused->window());
        focused->SetFocus();
    });
    return scene;
}

std::unique_ptr<QWidget> slidesScene() {
    auto scene = std::make_unique<QWidget>();
    scene->resize(420, 330);
    scene->setAutoFillBackground(true);
    auto* g = new TTextGrid(nullptr, scene.get());
    g->SetName("slides");
    g->SetBounds(8, 8, 400, 310);
    TTextColumn* name = g->AddColumn(u"Name", 120);
    TTextColumn* phone = g->AddColumn(u"Phone", 110);
    TTextColumn* note = g->AddColumn(u"Note", 160);
    name->SlideBounds().SetLeft(70);
    name->SlideBounds().SetTop(8);
    name->SlideBounds().SetWidth(120);
    name->SetSlideCaption("Name");
    name->SetSlideCaptionLocation(TSlideCaptionLocation::clLeft);
    phone->SlideBounds().SetLeft(70);
    phone->SlideBounds().SetTop(30);
    phone->SlideBounds().SetWidth(120);
    phone->SetSlideCaption("Phone");
    phone->SetSlideCaptionLocation(TSlideCaptionLocation::clLeft);
    note->SlideBounds().SetLeft(220);
    note->SlideBounds().SetTop(30);
    note->SlideBounds().SetWidth(160);
    note->SetSlideCaption("Note");
    note->SetSlideCaptionLocation(TSlideCaptionLocation::clTop);
    g->AddTexts({u"Ann Lee", u"555 0101", u"front door"});
    g->AddTexts({u"Bo Park", u"555 0102", u"garage"});
    g->AddTexts({u"Cy Dunn", u"555 0103", u"back yard"});
    g->SetOptions(TGridOption::goHeader | TGridOption::goGrid | TGridOption::goSelectFullRow);
    g->SetSlideSize(56);
    g->SetGridStyle(TGridStyle::gsSlides);
    g->SetSelectedCell(0, 1);
    g->SetSelected(1, true);
    QTimer::singleShot(0, g, [g] {
        QApplication::setActiveWindow(g->window());
        g->SetFocus();
    });
    return scene;
}

// Three rows picked with Ctrl and Shift in row multi-select and a cell edited in place (the real
// editor over "Cherries", the current row).
std::unique_ptr<QWidget> editingScene() {
    auto scene = std::make_unique<QWidget>();
    scene->resize(320, 260);
    scene->setAutoFillBackground(true);
    label(scene.get(), "multi-select, a cell edited in place", 8, 4);
    TTextGrid* rows = reportGrid(scene.get(), "editingRows", 8, 24);
    rows->SetOptions(rows->Options() | TGridOption::goMultiSelect);
    for (int c = 0; c < rows->Columns()->Count(); ++c) {
        TVlCustomColumn* column = (*rows->Columns())[c];
        column->SetOptions(column->Options() | TColumnOption::coEditing);
    }
    rows->SelectCell(0, 0, 0, true);
    rows->SelectCell(0, 1, classlib::ssShift, true);
    rows->SelectCell(0, 3, classlib::ssCtrl, true);
    QTimer::singleShot(0, rows, [rows] {
        QApplication::setActiveWindow(rows->window());
        rows->EditCell(0, 3, {});
    });
    return scene;
}

// The input row with its editor open on "Item" after a key was typed.
std::unique_ptr<QWidget> inputScene() {
    auto scene = std::make_unique<QWidget>();
    scene->resize(320, 260);
    scene->setAutoFillBackground(true);
    label(scene.get(), "the input row edited", 8, 4);
    TTextGrid* input = reportGrid(scene.get(), "editingInput", 8, 24);
    QTimer::singleShot(0, input, [input] {
        QApplication::setActiveWindow(input->window());
        input->StartInput(0, u'K');
    });
    return scene;
}

const gallery::GalleryScene editing(
    "grid-editing",
    "the test grid's selection and in-place editor: rows picked with Ctrl and Shift, a cell "
    "edited in place",
    editingScene);

const gallery::GalleryScene inputEditing("grid-input", "the test grid's input row edited",
                                         inputScene);

const gallery::GalleryScene report(
    "grid-report",
    "the test grid in report style: framed grid lines, the selected row focused and unfocused, "
    "sorted-column tints, empty rows, indicator, input row, footer and the empty grid's caption",
    reportScene);

const gallery::GalleryScene slides(
    "grid-slides",
    "the test grid in slides style: the selected slide's frame, captions left of and above the "
    "cells, the area below the last slide",
    slidesScene);

} // namespace

} // namespace grid_core_scenes
