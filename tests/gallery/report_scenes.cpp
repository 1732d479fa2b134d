// The report engine's scene: page 1 of the grouped report definition (title, page header and
// footer, column headers, three nested groups, two columns) run over 200 records into metafile
// pages and played back through the metafile player.
#include "tests/gallery/gallery.h"
#include "tests/gallery/report_scene_pages.h"

#include "classlib/emf/metafile.h"
#include "classlib/printing/fake_printer.h"
#include "report/core/preview.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// An empty string means the definition could not be opened, and the callers test for that before
// they load a form. The path starts at the source directory, so the working directory of the run
// does not matter.
std::string groupedReport() {
    QFile f((QString(KX_SOURCE_DIR) + "/report/core/tests/fixtures/grouped_report.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    report::testing::RegisterStandInClasses();
    return f.readAll().toStdString();
}

// One A4 printer, whatever the machine has.
void fakePrinters(bool on) {
    // The list is built in both cases but is used only when on is true. With false, nullopt is
    // passed and the override ends, so each call with true needs a later one with false.
    classlib::TPrinterList printers;
    printers.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
    printers.DefaultIndex = 0;
    classlib::SetPrinterDevices(on ? std::optional(printers) : std::nullopt);
}

// The grouped report's pages, saved as a page file and loaded into a printer object of the
// caller's: the preview outlives the report that made them.
std::unique_ptr<report::TBkPrinter> groupedReportPages() {
    // The empty case leaves before the fake printer is installed, so there is nothing to undo on
    // this return.
    const std::string definition = groupedReport();
    if (definition.empty())
        return nullptr;
    // The directory and the page file in it are deleted when this function returns, so Save and
    // Load must both be finished by then.
    QTemporaryDir dir;
    const QString file = dir.filePath("grouped.bkp");
    fakePrinters(true);
    bool saved = false;
    {
        // The form lives only in this block. It is destroyed before the fake printer is taken
        // away, so the report does not outlast the device it was laid out for.
        auto form = report::testing::LoadReportForm(definition, 200);
        // The cast gives null when the component is missing or of another type. saved then stays
        // false and the function returns null.
        auto* rep = dynamic_cast<report::TBriskRep*>(form->FindComponent("BriskRep1"));
        if (rep) {
            rep->Prepare();
            // The printer object is asked for only after Prepare has run, and it may be null, in
            // which case nothing is saved.
            if (rep->ReportPrinter()) {
                rep->ReportPrinter()->Save(file);
                saved = true;
            }
        }
    }
    fakePrinters(false);
    if (!saved)
        return nullptr;
    // The new printer object has no parent, so the unique_ptr is its only owner until the caller
    // gives it one.
    auto printer = std::make_unique<report::TBkPrinter>(nullptr);
    printer->Load(file);
    return printer;
}

// A preview of the grouped report's pages; the printer object lives as long as the preview.
std::unique_ptr<QWidget> groupedPreview(int width, int height,
                                        const std::function<void(report::TBkPreview&)>& zoom) {
    auto preview = std::make_unique<report::TBkPreview>();
    preview->SetBounds(0, 0, width, height);
    // Without pages the preview is still returned, just with no printer object set.
    if (std::unique_ptr<report::TBkPrinter> printer = groupedReportPages()) {
        // The parent is set while the unique_ptr still holds the object, and release follows at
        // once, so just one owner remains.
        printer->setParent(preview.get());
        preview->SetBkPrinter(printer.release());
    }
    // The zoom comes last because fitting a page needs both the control's size and the page
    // itself.
    zoom(*preview);
    return preview;
}

std::shared_ptr<classlib::TMetafile> groupedReportPage1() {
    const std::string definition = groupedReport();
    if (definition.empty())
        return nullptr;
    fakePrinters(true);
    // Declared outside the block so that the metafile outlives the report form. It stays null when
    // the component or its printer object is missing.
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
                   // The report runs once, when the scene is built. The paint handler shares
                   // ownership of the page and replays it on each paint without another run.
                   std::shared_ptr<classlib::TMetafile> page = groupedReportPage1();
                   auto c = std::make_unique<classlib::TCustomControl>();
                   // The control takes the metafile's own size, so StretchDraw plays it unscaled.
                   // Without a page a blank 100 by 100 control is left.
                   c->SetBounds(0, 0, page ? page->Width() : 100, page ? page->Height() : 100);
                   // The handler is stored in the control it points to, so a plain pointer is
                   // enough, and the unique_ptr stays free to be moved out.
                   classlib::TCustomControl* self = c.get();
                   c->OnPaint = [self, page](QObject*) {
                       classlib::TCanvas& canvas = self->Canvas();
                       // A metafile paints only what it recorded, so the white ground has to be
                       // laid down first.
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
                     // The fake printer is needed only while the form loads. Zero records are
                     // passed and Prepare is not called, so the form shows the design and no
                     // pages. A missing definition gives a null window.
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

const gallery::GalleryScene previewAt100(
    "report-preview-100", "the preview control at zoom 100: the page's top left, both bars",
    [] { return groupedPreview(640, 480, [](report::TBkPreview& p) { p.SetZoom(100); }); });

const gallery::GalleryScene
    previewFit("report-preview-fit", "the preview control fitting the whole page, centred", [] {
        return groupedPreview(640, 480, [](report::TBkPreview& p) { p.ZoomToFit(); });
    });

// This control is smaller than in the two scenes above, 480 by 400 instead of 640 by 480.
const gallery::GalleryScene previewWidth(
    "report-preview-width",
    "the preview control fitting the page's width, the vertical bar to scroll",
    [] { return groupedPreview(480, 400, [](report::TBkPreview& p) { p.ZoomToWidth(); }); });

} // namespace

// The function doing the work has internal linkage, so this one makes it reachable from the other
// scene files.
std::unique_ptr<report::TBkPrinter> gallery::groupedReportPrinter() {
    return groupedReportPages();
}
