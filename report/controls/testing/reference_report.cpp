/*
 * Builds one fixed sample report in code: a form, a small in-memory sales table and a report whose
 * bands hold the printable controls. Small helpers create, name, parent, style and size each
 * control, and the main function then sets only what is particular to it. The form comes first
 * because the table, the report and the group are constructed with it as owner. The table then
 * feeds both the report and the data-bound controls, so its field names must match the strings
 * used in fields and expressions. Nothing is printed here; the caller receives the form and a
 * plain pointer to the report on it.
 */
#include "report/controls/testing/reference_report.h"

#include "classlib/data/dataset.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/picture.h"
#include "report/controls/printables/controls_unit.h"
#include "report/controls/printables/document_controls.h"
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/rotated_controls.h"
#include "report/controls/printables/shape_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/core/controllers.h"

#include <QDate>
#include <string>

namespace report::testing {

namespace {

// Fields are created before Open and rows appended after it, with each record's values in the
// order of the CreateField calls. The data is computed from the row index, so every build gives
// the same rows.
classlib::TClientDataSet* makeSales(classlib::TComponent* owner) {
    auto* t = new classlib::TClientDataSet(owner);
    t->SetName("Sales");
    t->CreateField("ID", classlib::TFieldType::ftInteger);
    t->CreateField("Area", classlib::TFieldType::ftString, 10);
    t->CreateField("Qty", classlib::TFieldType::ftInteger);
    t->CreateField("Price", classlib::TFieldType::ftFloat);
    t->CreateField("Day", classlib::TFieldType::ftDate);
    t->Open();
    const char* areas[] = {"North", "South", "West"};
    // Eight consecutive rows per area (i / 8 gives 0, 1, 2) keep equal areas together, which the
    // group and the suppressed repeats rely on. More than 24 rows would index past the three
    // names. Row i = 1 holds ID 2, North, Qty 38, Price 1.75 and 2024-01-04.
    for (int i = 0; i < 24; ++i)
        t->AppendRecord({i + 1, QString(areas[i / 8]), (i * 37) % 1500 + 1, 1.25 + 0.5 * (i % 7),
                         QDate(2024, 1, 1).addDays(i * 3)});
    return t;
}

TBkBand* addBand(TBriskRep* rep, TBkBandType type, long double heightMM, const char* name) {
    TBkBand* band = rep->CreateBand(type);
    band->SetName(name);
    band->GetBandSize()->SetHeight(heightMM);
    return band;
}

// Takes left, top, width, height, but SetValues wants height, left, top, width, hence the
// reordering in the last call. The new control gets the same owner as its parent.
template <class T>
T* place(TBkControl* parent, const char* name, long double left, long double top, long double width,
         long double height) {
    auto* c = new T(parent->Owner());
    c->SetName(name);
    c->SetParent(parent);
    c->Font().SetName("Arial");
    c->Font().SetSize(9);
    c->Size()->SetValues(height, left, top, width);
    return c;
}

TBkLabel* label(TBkControl* parent, const char* name, const std::string& caption, long double left,
                long double top, long double width = 40) {
    auto* l = place<TBkLabel>(parent, name, left, top, width, 4);
    l->SetCaption(caption);
    return l;
}

// The width is fixed at 25, so columns placed 25 apart just touch: IdText runs from 35 to 60,
// where QtyText starts.
TBkDBText* dbText(TBkControl* parent, classlib::TDataSet* data, const char* name, const char* field,
                  const char* mask, long double left, long double top) {
    auto* t = place<TBkDBText>(parent, name, left, top, 25, 4);
    t->SetDataSet(data);
    t->SetDataField(field);
    t->SetMask(mask);
    return t;
}

} // namespace

// The returned struct owns the form through its unique_ptr, while Report is a plain pointer that
// must not be used once the form is gone.
TBkReferenceReport MakeReferenceReport() {
    RegisterBkControlClasses();
    TBkReferenceReport r;
    r.Form = std::make_unique<TBkStandInReportForm>();
    r.Form->SetName("ReferenceForm");
    classlib::TClientDataSet* sales = makeSales(r.Form.get());
    auto* rep = new TBriskRep(r.Form.get());
    rep->SetName("SalesReport");
    rep->SetParent(r.Form.get());
    rep->SetDataSet(sales);
    rep->SetReportTitle("Sales by area");
    r.Report = rep;

    // Title: a coloured heading, shapes of every kind, the picture and the turned labels.
    TBkBand* title = addBand(rep, rbTitle, 40, "TitleBand");
    TBkLabel* heading = label(title, "Heading", "Sales by area", 5, 2, 80);
    // Replaces the size 9 that place() gave the label.
    heading->Font().SetSize(14);
    heading->SetColor(0xE0E0E0);
    const TBkShapeType kinds[] = {bksRectangle, bksCircle,       bksVertLine,
                                  bksHorLine,   bksTopAndBottom, bksRightAndLeft,
                                  bksRoundRect, bksLeftDiagonal, bksRightDiagonal};
    int i = 0;
    for (TBkShapeType kind : kinds) {
        // A step of 14 with a width of 10 leaves gaps of 4; the ninth shape spans 117 to 127 and
        // stays clear of the picture at 135. Another shape would run into it.
        auto* s = place<TBkShape>(title, ("Shape" + std::to_string(i + 1)).c_str(), 5 + 14 * i, 14,
                                  10, 10);
        s->SetShape(kind);
        // Only the rounded rectangle gets a non-zero factor.
        s->SetRoundFactor(kind == bksRoundRect ? 0.3f : 0);
        s->Brush()->SetColor(i % 2 ? 0xFFE0C0 : 0xC0E0FF);
        ++i;
    }
    auto* image = place<TBkImage>(title, "Picture", 135, 2, 35, 35);
    classlib::TBitmap& bmp = image->Picture()->Bitmap();
    bmp.SetSize(96, 96);
    // The brush colour has to be set before each drawing call: first the full background, then
    // white for the circle inset by 16 pixels on each side.
    bmp.Canvas().Brush().SetColor(0x4080C0);
    bmp.Canvas().FillRect(classlib::TRect(0, 0, 96, 96));
    bmp.Canvas().Brush().SetColor(classlib::clWhite);
    bmp.Canvas().Ellipse(16, 16, 80, 80);
    auto* up = place<TBkPLabel>(title, "Upwards", 172, 2, 8, 35);
    up->SetDegree(900);
    up->SetCaption("upwards");
    auto* down = place<TBkPLabel>(title, "Downwards", 181, 2, 8, 35);
    down->SetDegree(2700);
    down->SetCaption("downwards");

    // Page header: page number, date, a rule for the document writers.
    TBkBand* header = addBand(rep, rbPageHeader, 8, "PageHeaderBand");
    auto* page = place<TBkSysData>(header, "PageNo", 5, 1, 30, 4);
    page->SetText("Page ");
    page->SetData(bksPageNumber);
    auto* date = place<TBkSysData>(header, "Today", 150, 1, 30, 4);
    date->SetText("Printed ");
    date->SetData(bksDate);
    place<TBkHRule>(header, "Rule", 5, 6, 180, 1);

    // Groups by area: the footer sums the quantities since the previous footer.
    auto* group = new TBkGroup(r.Form.get());
    // The group is constructed directly rather than through addBand, so its name, parent and
    // height are set here by hand.
    group->SetName("AreaGroup");
    group->SetParent(rep);
    group->GetBandSize()->SetHeight(6);
    // Names the table's Area field; with the rows ordered by area, its value changes twice, giving
    // three groups.
    group->SetExpression("Area");
    label(group, "AreaCaption", "Area", 5, 1, 20);
    TBkBand* footer = addBand(rep, rbGroupFooter, 6, "AreaFooter");
    group->SetFooterBand(footer);
    label(footer, "AreaTotalCaption", "Area total", 60, 1, 30);
    auto* areaSum = place<TBkExpr>(footer, "AreaSum", 95, 1, 25, 4);
    areaSum->SetExpression("Sum(Qty)");
    areaSum->SetMask("#,##0");
    // Without the reset the footers would show running totals. With it they give 1,044 for North,
    // 3,412 for South and 5,780 for West.
    areaSum->SetResetAfterPrint(true);

    // Details: the area once per run of equal values, masked numbers and dates.
    TBkBand* detail = addBand(rep, rbDetail, 6, "DetailBand");
    auto* area = place<TBkPDBText>(detail, "AreaText", 5, 1, 25, 4);
    area->SetDataSet(sales);
    area->SetDataField("Area");
    // Each area covers eight rows in a row, so its name is not repeated beside every one of them.
    area->SetSuppressRepeatedValues(true);
    dbText(detail, sales, "IdText", "ID", "000", 35, 1);
    TBkDBText* qty = dbText(detail, sales, "QtyText", "Qty", "#,##0", 60, 1);
    qty->SetAlignment(TAlignment::taRightJustify);
    dbText(detail, sales, "PriceText", "Price", "0.00", 95, 1);
    dbText(detail, sales, "DayText", "Day", "yyyy-mm-dd", 120, 1);
    auto* amount = place<TBkExpr>(detail, "Amount", 150, 1, 25, 4);
    // Evaluated from the current row's fields: the second row gives 38 * 1.75, shown as 66.50.
    amount->SetExpression("Qty * Price");
    amount->SetMask("0.00");

    // Summary: the grand total, a justified memo and a memo that goes on to the next page.
    TBkBand* summary = addBand(rep, rbSummary, 30, "SummaryBand");
    label(summary, "GrandCaption", "Grand total", 60, 1, 30);
    // Same expression as AreaSum but with no reset requested, so it covers all 24 rows: 1,044 +
    // 3,412 + 5,780 = 10,236.
    auto* grand = place<TBkExpr>(summary, "GrandSum", 95, 1, 25, 4);
    grand->SetExpression("Sum(Qty)");
    grand->SetMask("#,##0");
    auto* justified = place<TBkMemo>(summary, "Justified", 5, 7, 90, 10);
    justified->SetAutoSize(false);
    justified->SetFullJustify(true);
    justified->Lines()->Add("Every line of this memo is spread over the width of the control, "
                            "word by word, so that both edges are straight.");
    auto* notes = place<TBkMemo>(summary, "Notes", 100, 7, 85, 10);
    notes->SetAutoSize(false);
    // Forty lines at size 9 need far more than the control's height of 10, so the memo has to grow
    // while printing; fewer lines could stop it from reaching the next page.
    notes->SetAutoStretch(true);
    for (int n = 1; n <= 40; ++n)
        notes->Lines()->Add("Note " + std::to_string(n) + " of the stretching memo");
    return r;
}

} // namespace report::testing
