// The report builders' and design dialogs' scenes: the first page of a list report built from a
// data set, and each design dialog as it opens.
#include "tests/gallery/gallery.h"

#include "classlib/data/dataset.h"
#include "classlib/emf/metafile.h"
#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "classlib/printing/fake_printer.h"
#include "report/controls/builders/report_builder.h"
#include "report/controls/printables/controls_unit.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"
#include "report/core/units.h"

namespace {

// Six fields: four listed, one with a space in its name and one memo left out.
classlib::TClientDataSet* makeGoods(classlib::TComponent* owner) {
    auto* t = new classlib::TClientDataSet(owner);
    t->SetName("Goods");
    t->CreateField("ID", classlib::TFieldType::ftInteger);
    t->CreateField("Item", classlib::TFieldType::ftString, 16);
    t->CreateField("Qty", classlib::TFieldType::ftInteger);
    t->CreateField("Price", classlib::TFieldType::ftFloat);
    t->CreateField("Unit Cost", classlib::TFieldType::ftFloat);
    t->CreateField("Notes", classlib::TFieldType::ftMemo);
    t->Open();
    const char* items[] = {"Door contact", "Motion sensor", "Siren", "Keypad", "Smoke detector"};
    for (int i = 0; i < 5; ++i)
        t->AppendRecord(
            {i + 1, QString::fromLatin1(items[i]), (i + 1) * 4, 12.5 * (i + 1), 1.5, QString("n")});
    return t;
}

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
        classlib::ScopedFormatSettings formats{classlib::TFormatSettings{}};
        auto form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("Form1");
        classlib::AddGlobalRoot(form.get());
        classlib::TClientDataSet* goods = makeGoods(form.get());
        report::TCustomBriskRep* rep = nullptr;
        if (report::BkCreateList(rep, form.get(), goods, "Goods list") && rep) {
            rep->Prepare();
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
                   const int w = page ? page->Width() : 100;
                   const int h = page ? page->Height() : 100;
                   c->SetBounds(0, 0, w, h);
                   classlib::TCustomControl* self = c.get();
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
