// The report engine's scene: page 1 of the grouped report definition (title, page header and
// footer, column headers, three nested groups, two columns) run over 200 records into metafile
// pages and played back through the metafile player.
#include "tests/gallery/gallery.h"

#include "classlib/emf/metafile.h"
#include "classlib/printing/fake_printer.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"

#include <QFile>

namespace {

std::string groupedReport() {
    QFile f(QStringLiteral(KX_SOURCE_DIR "/report/core/tests/fixtures/grouped_report.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    report::testing::RegisterStandInClasses();
    return f.readAll().toStdString();
}

// One A4 printer, whatever the machine has.
void fakePrinters(bool on) {
    classlib::TPrinterList printers;
    printers.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
    printers.DefaultIndex = 0;
    classlib::SetPrinterDevices(on ? std::optional(printers) : std::nullopt);
}

std::shared_ptr<classlib::TMetafile> groupedReportPage1() {
    const std::string definition = groupedReport();
    if (definition.empty())
        return nullptr;
    fakePrinters(true);
    std::shared_ptr<classlib::TMetafile> page;
    {
        auto form = report::testing::LoadReportForm(definition, 200);
        auto* rep = dynamic_cast<report::TBriskRep*>(form->FindComponent("BriskRep1"));
        if (rep) {
            rep->Prepare();
            if (rep->ReportPrinter())
                page = std::shared_ptr<classlib::TMetafile>(rep->ReportPrinter()->GetPage(1));
        }
    }
    fakePrinters(false);
    return page;
}

const gallery::GalleryScene
    reportPage("report-page", "page 1 of a grouped two-column report, played from its metafile",
               [] {
                   std::shared_ptr<classlib::TMetafile> page = groupedReportPage1();
                   auto c = std::make_unique<classlib::TCustomControl>();
                   c->SetBounds(0, 0, page ? page->Width() : 100, page ? page->Height() : 100);
                   classlib::TCustomControl* self = c.get();
                   c->OnPaint = [self, page](QObject*) {
                       classlib::TCanvas& canvas = self->Canvas();
                       canvas.Brush().SetColor(classlib::clWhite);
                       canvas.FillRect(self->ClientRect());
                       if (page)
                           canvas.StretchDraw(self->ClientRect(), *page);
                   };
                   return std::unique_ptr<QWidget>(std::move(c));
               });

const gallery::GalleryScene
    reportDesign("report-design",
                 "the grouped report's design view: bands, rulers, margins and columns", [] {
                     fakePrinters(true);
                     std::unique_ptr<report::testing::TBkStandInReportForm> form;
                     const std::string definition = groupedReport();
                     if (!definition.empty())
                         form = report::testing::LoadReportForm(definition, 0);
                     fakePrinters(false);
                     if (form)
                         form->SetBounds(0, 0, 794, 760);
                     return std::unique_ptr<QWidget>(std::move(form));
                 });

} // namespace
