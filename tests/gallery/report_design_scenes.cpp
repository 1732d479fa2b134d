// The report builders' and design dialogs' scenes: the first page of a list report built from a
// data set, and each design dialog as it opens.
#include "tests/gallery/gallery.h"

#include "classlib/data/dataset.h"
#include "classlib/emf/metafile.h"
#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "classlib/printing/fake_printer.h"
#include "report/controls/builders/report_builder.h"
#include "report/controls/design/environment_editor.h"
#include "report/controls/design/expression_builder.h"
#include "report/controls/design/label_editors.h"
#include "report/controls/design/report_settings.h"
#include "report/controls/printables/controls_unit.h"
#include "report/core/environment.h"
#include "report/core/function_library.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"
#include "report/core/units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

// Six fields: four listed, one with a space in its name and one memo left out.
classlib::TClientDataSet* makeGoods(classlib::TComponent* owner) {
    auto* t = new classlib::TClientDataSet(owner);
    t->SetName("Goods");
    // Fields are created before Open, and their order is the order of the values in each appended
    // record.
    t->CreateField("ID", classlib::TFieldType::ftInteger);
    t->CreateField("Item", classlib::TFieldType::ftString, 16);
    t->CreateField("Qty", classlib::TFieldType::ftInteger);
    t->CreateField("Price", classlib::TFieldType::ftFloat);
    t->CreateField("Unit Cost", classlib::TFieldType::ftFloat);
    t->CreateField("Notes", classlib::TFieldType::ftMemo);
    t->Open();
    const char* items[] = {"Door contact", "Motion sensor", "Siren", "Keypad", "Smoke detector"};
    // For i = 1 the record is 2, Motion sensor, 8, 25.0, 1.5, n: number, quantity and price grow
    // with i, the unit cost and the note stay the same.
    for (int i = 0; i < 5; ++i)
        t->AppendRecord(
            {i + 1, QString::fromLatin1(items[i]), (i + 1) * 4, 12.5 * (i + 1), 1.5, QString("n")});
    return t;
}

// Builds a list report on a temporary form and returns its first page, or null when the list can't
// be created or has no pages. The measurement system and the printer list are global, so both are
// set before the form exists and reset after it is gone. The class registrations are left in
// place.
std::shared_ptr<classlib::TMetafile> listReportPage() {
    report::SetBkMeasurementSystem(false);
    report::testing::RegisterStandInClasses();
    report::RegisterBkControlClasses();
    classlib::TPrinterList printers;
    printers.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
    printers.DefaultIndex = 0;
    classlib::SetPrinterDevices(printers);
    std::shared_ptr<classlib::TMetafile> page;
    {
        // This block bounds the life of the form, the data set and the format settings. The page
        // is declared outside it, so the shared pointer still holds the metafile when the report
        // is gone.
        classlib::ScopedFormatSettings formats{classlib::TFormatSettings{}};
        auto form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("Form1");
        // The form has to be taken off the global roots again before the block destroys it, or the
        // root list would keep a dangling pointer.
        classlib::AddGlobalRoot(form.get());
        classlib::TClientDataSet* goods = makeGoods(form.get());
        // BkCreateList hands the new report back through this pointer, so both its result and the
        // pointer are tested before use.
        report::TCustomBriskRep* rep = nullptr;
        if (report::BkCreateList(rep, form.get(), goods, "Goods list") && rep) {
            rep->Prepare();
            // Pages are numbered from 1, and the count is tested first because a prepared report
            // may have none.
            if (report::TBkPrinter* printer = rep->ReportPrinter(); printer && printer->PageCount())
                page = printer->GetPage(1);
        }
        classlib::RemoveGlobalRoot(form.get());
    }
    classlib::SetPrinterDevices(std::nullopt);
    report::SetBkMeasurementSystem(std::nullopt);
    return page;
}

const gallery::GalleryScene
    listReport("report-builder-list",
               "the first page of a list report built from a data set of six fields", [] {
                   auto page = listReportPage();
                   auto c = std::make_unique<classlib::TCustomControl>();
                   // A missing page gives a white square of 100 by 100, so the scene still returns
                   // a widget that can be drawn.
                   const int w = page ? page->Width() : 100;
                   const int h = page ? page->Height() : 100;
                   c->SetBounds(0, 0, w, h);
                   classlib::TCustomControl* self = c.get();
                   // The page is captured by value: the handler's share of the metafile keeps it
                   // alive until the control goes. The size is captured too, so the page fills
                   // exactly the bounds set above.
                   c->OnPaint = [self, page, w, h](QObject*) {
                       classlib::TCanvas& canvas = self->Canvas();
                       canvas.Brush().SetColor(classlib::clWhite);
                       canvas.FillRect(self->ClientRect());
                       if (page)
                           canvas.StretchDraw(classlib::TRect(0, 0, w, h), *page);
                   };
                   return std::unique_ptr<QWidget>(std::move(c));
               });

} // namespace

namespace {

using report::TBkExpressionBuilder;

// Fills the dialog's own input fields directly, so there is no report or text control behind the
// values it shows.
std::unique_ptr<QWidget> textSettings() {
    auto form = std::make_unique<report::TBkLabelEditorForm>();
    form->Value->setText(QStringLiteral("Customer name"));
    form->Width->setText(QStringLiteral("40"));
    form->Height->setText(QStringLiteral("5"));
    form->AutoSize->setChecked(true);
    return form;
}

std::unique_ptr<QWidget> expressionSettings() {
    auto form = std::make_unique<report::TBkExprEditorForm>();
    form->Value->setText(QStringLiteral("[Qty] * [Price]"));
    form->Width->setText(QStringLiteral("30"));
    form->Height->setText(QStringLiteral("5"));
    // The mask goes in as edit text instead of a chosen item, so it need not be one of the entries
    // in the combo box's list.
    form->Mask->setEditText(QStringLiteral("#,##0.00"));
    form->Transparent->setChecked(true);
    return form;
}

// Common start of the four expression builder scenes. It returns the builder's own type, not a
// QWidget, because three of them go on to reach its pages and lists; the scenes convert it at the
// end.
std::unique_ptr<TBkExpressionBuilder> builderOn() {
    auto builder = std::make_unique<TBkExpressionBuilder>();
    builder->Expr->setPlainText(QStringLiteral("IF([Qty] > 10, 'bulk', 'single')"));
    return builder;
}

// Shows one of the builder's pages over the main page. The page is enabled and raised above its
// sibling widgets, while the main page stays visible where it isn't covered but is disabled.
void bringToFront(TBkExpressionBuilder* builder, QWidget* page) {
    builder->MainPage->setEnabled(false);
    page->setEnabled(true);
    page->raise();
}

// Finds an entry by way of its index in the shared function library. The caller tests the result
// for null before reading the description.
const report::TBkLibraryEntry* libraryEntry(const char* name) {
    report::TBkFunctionLibrary& library = report::BkTheFunctionLibrary();
    return library.GetEntry(library.IndexOf(name));
}

// An environment editor that carries the environment it edits. The base class works through the
// Environment pointer, so keeping env as a member makes the entries last as long as the dialog
// that shows them.
class EnvironmentEditorScene : public report::TBkEnvironmentEditor {
public:
    EnvironmentEditorScene() {
        // The values are expressions in text form: a plain number, a formula that refers to
        // another entry, and a string in single quotes inside the C++ literal.
        env.AddFunction("Tax", "0.2");
        env.AddFunction("Total", "[Qty] * [Price] * (1 + TAX)");
        env.AddFunction("Company", "'Velmora Security'");
        // The entries and the pointer are in place before FillGrid, which builds the grid from
        // them; entries added later would need another call.
        Environment = &env;
        FillGrid();
    }
    report::TBkEvEnvironment env;
};

const gallery::GalleryScene textSettingsScene("report-text-settings",
                                              "the text control's settings dialog", textSettings);
const gallery::GalleryScene exprSettingsScene("report-expression-settings",
                                              "the expression control's settings dialog",
                                              expressionSettings);
const gallery::GalleryScene builderScene("report-expression-builder",
                                         "the expression builder's main page",
                                         [] { return std::unique_ptr<QWidget>(builderOn()); });
const gallery::GalleryScene
    builderFunctionsScene("report-expression-builder-functions",
                          "the expression builder choosing a function", [] {
                              auto b = builderOn();
                              bringToFront(b.get(), b->FunctionPage);
                              // The category is chosen before the search, because the loop looks
                              // through whatever AvailableFunc lists at that moment. Rows count
                              // from 0, so this is the sixth category.
                              b->Categories->setCurrentRow(5);
                              // The row is found by its text, so the scene doesn't depend on where
                              // IF stands in the list. If it isn't there, the selection stays as
                              // it was.
                              for (int i = 0; i < b->AvailableFunc->count(); ++i)
                                  if (b->AvailableFunc->item(i)->text() == QLatin1String("IF"))
                                      b->AvailableFunc->setCurrentRow(i);
                              return std::unique_ptr<QWidget>(std::move(b));
                          });
const gallery::GalleryScene builderParametersScene(
    "report-expression-builder-parameters", "the expression builder asking for IF's arguments", [] {
        auto b = builderOn();
        bringToFront(b.get(), b->ParamPage);
        if (const report::TBkLibraryEntry* entry = libraryEntry("IF")) {
            const std::string& d = entry->Description;
            // The description is cut at its first bar: "a|b" would give "a" and "b". Without a
            // bar, find returns npos, whose increment wraps to 0, so both arguments would be the
            // whole description.
            const size_t bar = d.find('|');
            b->FillParameters(*entry, QString::fromStdString(d.substr(0, bar)),
                              QString::fromStdString(d.substr(bar + 1)));
            // The argument fields are filled after FillParameters, which prepares them for this
            // entry; index 0 is IF's condition.
            b->ParamEdits[0]->setText(QStringLiteral("[Qty] > 10"));
        }
        return std::unique_ptr<QWidget>(std::move(b));
    });
const gallery::GalleryScene builderDataScene("report-expression-builder-variables",
                                             "the expression builder listing variables", [] {
                                                 auto b = builderOn();
                                                 bringToFront(b.get(), b->VariablePage);
                                                 // This page shows lists that builderOn leaves alone,
                                                 // so they are filled here before the widget is
                                                 // handed over.
                                                 b->FillLists();
                                                 return std::unique_ptr<QWidget>(std::move(b));
                                             });
const gallery::GalleryScene environmentScene("report-environment-editor",
                                             "the environment editor on a report's entries", [] {
                                                 return std::unique_ptr<QWidget>(
                                                     std::make_unique<EnvironmentEditorScene>());
                                             });

// The settings editor on a report of its own, with a title, a detail band and a summary.
class ReportSettingsScene : public report::TBkCompEd {
public:
    // Builds the report completely, then gives it to the editor, so that the editor starts from
    // the finished bands, margins and frame. The measurement system is switched just for this
    // constructor and reset at its end, so the heights and margins below are read under that
    // setting.
    ReportSettingsScene() {
        report::SetBkMeasurementSystem(false);
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        // The report takes the form as its owner as well as its parent, which is why no pointer to
        // it is kept here.
        auto* rep = new report::TBriskRep(form.get());
        rep->SetParent(form.get());
        // Creates three bands, each with a height of 10.
        for (report::TBkBandType t : {report::rbTitle, report::rbDetail, report::rbSummary})
            rep->CreateBand(t)->GetBandSize()->SetHeight(10);
        rep->Page()->SetTopMargin(15);
        rep->Page()->SetLeftMargin(20);
        rep->Frame()->SetDrawLeft(true);
        rep->Frame()->SetDrawRight(true);
        rep->Frame()->SetColor(0x800000);
        SetBriskRep(rep);
        report::SetBkMeasurementSystem(std::nullopt);
    }
    // Held as a member because the editor still refers to the report on this form after the
    // constructor has returned.
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
};

const gallery::GalleryScene reportSettingsScene(
    "report-settings", "the report settings editor on a report with three bands",
    [] { return std::unique_ptr<QWidget>(std::make_unique<ReportSettingsScene>()); });
const gallery::GalleryScene aboutScene("report-about", "the report engine's about box", [] {
    return std::unique_ptr<QWidget>(std::make_unique<report::TBkAboutBox>());
});

} // namespace
