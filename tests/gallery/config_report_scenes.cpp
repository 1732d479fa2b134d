// Kanterix's HX2 configuration report, filled from a stand-in editor: its pages as printed and
// the preview window over them.
#include "tests/gallery/gallery.h"

#include "classlib/canvas/canvas.h"
#include "classlib/controls/custom_control.h"
#include "classlib/emf/metafile.h"
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer_device.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/standard_preview.h"
#include "reports/report_forms.h"
#include "reports/tests/fake_editor.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// The filled report's pages in a printer object of the caller's (null when the run failed).
std::unique_ptr<report::TBkPrinter> configReportPages() {
    // Runs the report against a fake printer, saves its pages to a temporary file and loads them
    // into a new printer object, because the form and its own printer object end with the inner
    // block.
    classlib::TPrinterList printers;
    printers.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
    printers.DefaultIndex = 0;
    // Installed before the report is prepared, so the pages do not depend on the printers of the
    // machine.
    classlib::SetPrinterDevices(printers);
    reports::RegisterReportForms();
    // The folder is deleted with dir, so dir belongs to the whole function: the file written in
    // the inner block must still be there for Load.
    QTemporaryDir dir;
    const QString file = dir.filePath("config.bkp");
    bool saved = false;
    {
        std::unique_ptr<reports::THX13_rep> form(reports::CreateReportHX2());
        reports_testing::FakeEditor editor;
        editor.Edit(2)->setText("A1B2");
        editor.Edit(15)->setText("0888111222");
        editor.Edit(5)->clear();
        reports::FillReportHX2(editor.window.get());
        if (report::TBriskRep* rep = form->BriskRep1()) {
            rep->Prepare();
            // Without a report or a printer object saved stays false, and the function returns
            // null below.
            if (rep->ReportPrinter()) {
                rep->ReportPrinter()->Save(file);
                saved = true;
            }
        }
    }
    // Done before the early return, so the fake printer is taken out again whether or not the
    // report was saved.
    classlib::SetPrinterDevices(std::nullopt);
    if (!saved)
        return nullptr;
    auto printer = std::make_unique<report::TBkPrinter>(nullptr);
    printer->Load(file);
    return printer;
}

std::unique_ptr<QWidget> configReportPage(int number) {
    // Pages count from 1. The metafile is shared because the paint handler keeps a copy of the
    // pointer, while the printer object is already gone after the if. With no such page the
    // control is a blank 100 by 100.
    std::shared_ptr<classlib::TMetafile> page;
    if (std::unique_ptr<report::TBkPrinter> printer = configReportPages())
        if (number <= printer->PageCount())
            page = std::shared_ptr<classlib::TMetafile>(printer->GetPage(number));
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
    return c;
}

const gallery::GalleryScene
    configPage1("config-report-page-1",
                "page 1 of the HX2 configuration report: title, general settings, zones, outputs",
                [] { return configReportPage(1); });

const gallery::GalleryScene configPage2(
    "config-report-page-2",
    "page 2 of the HX2 configuration report: communications with the check images beside "
    "their boxes, user notifications",
    [] { return configReportPage(2); });

const gallery::GalleryScene
    configPreview("config-report-preview", "the preview window over the HX2 configuration report",
                  [] {
                      std::unique_ptr<report::TBkPrinter> printer = configReportPages();
                      // Both returns must have the same type for the lambda's return type to be
                      // deduced, hence the spelled-out empty pointer.
                      if (!printer)
                          return std::unique_ptr<QWidget>();
                      auto* raw = printer.get();
                      auto window = std::make_unique<report::TBkStandardPreview>(nullptr, raw);
                      // The printer object changes owner only once the window exists: as a Qt
                      // child it is then deleted with the window, which uses it through raw.
                      printer.release()->setParent(window.get());
                      window->setWindowState(Qt::WindowNoState);
                      window->resize(784, 563);
                      // Handling one event can post another, so a single round might leave the
                      // layout half done.
                      for (int i = 0; i < 3; ++i) {
                          QCoreApplication::sendPostedEvents();
                          QCoreApplication::processEvents();
                      }
                      return std::unique_ptr<QWidget>(std::move(window));
                  });

} // namespace
