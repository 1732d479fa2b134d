// The report engine's windows: the preview window while a run still adds pages and when it has
// finished, the progress form and the text search dialog.
#include "tests/gallery/gallery.h"
#include "tests/gallery/report_scene_pages.h"

#include "classlib/canvas/canvas.h"
#include "report/core/printer.h"
#include "report/output/progress_form.h"
#include "report/output/search_dialog.h"
#include "report/output/standard_preview.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace {

// A preview of its own printer object (freed with the window), shown at its designed size.
std::unique_ptr<QWidget> previewOf(std::unique_ptr<report::TBkPrinter> printer,
                                   const std::function<void(report::TBkPrinter&)>& run) {
    // The raw pointer stays usable after printer gives up ownership below, and run still needs the
    // object then.
    auto* raw = printer.get();
    auto window = std::make_unique<report::TBkStandardPreview>(nullptr, raw);
    // Ownership passes from the unique_ptr to Qt's parent link here, so the printer object is
    // deleted once, with the window.
    printer.release()->setParent(window.get());
    // A maximized state would take precedence over the size set next, so it is cleared first.
    window->setWindowState(Qt::WindowNoState);
    window->resize(784, 563);
    // A std::function made from nullptr tests false, which is how a printer that already has its
    // pages is shown as it is.
    if (run)
        run(*raw);
    // Handling one event can post others, such as layout and repaint requests, so the queue is
    // worked off three times instead of once.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return window;
}

gallery::GalleryScene previewRunning(
    "report-preview-running",
    "the preview window while the run still adds pages: ten buttons disabled, one thumbnail "
    "fewer than the pages made",
    [] {
        return previewOf(std::make_unique<report::TBkPrinter>(nullptr), [](report::TBkPrinter& p) {
            // The document is begun but not ended in this lambda, so the run is still open when
            // the window is shown.
            p.BeginDoc();
            for (int n = 1; n <= 6; ++n) {
                p.NewPage();
                p.Canvas()->Font().SetSize(28);
                p.Canvas()->TextOut(300, 300, "Page " + std::to_string(n));
                p.Canvas()->Rectangle(200, 600, 1800, 2400);
            }
            p.SetProgress(40);
        });
    });

gallery::GalleryScene previewFinished(
    "report-preview-finished",
    "the preview window over the grouped report's finished pages, page 1 fitted, thumbnails", [] {
        auto printer = gallery::groupedReportPrinter();
        // Without a report the scene yields a null window. The null is written as a typed
        // unique_ptr because both returns of the lambda must deduce the same type.
        if (!printer)
            return std::unique_ptr<QWidget>();
        return previewOf(std::move(printer), nullptr);
    });

gallery::GalleryScene progressForm("report-progress-form",
                                   "the progress form of a print run at 15 percent", [] {
                                       // The form's constructor takes the printer, so the printer
                                       // has to exist first and can only be given its parent
                                       // afterwards.
                                       auto printer = new report::TBkPrinter(nullptr);
                                       auto form =
                                           std::make_unique<report::TBkProgressForm>(printer);
                                       printer->setParent(form.get());
                                       // The form is linked before the progress is set, so the 15
                                       // percent has a window to go to.
                                       printer->SetProgressWindow(form.get());
                                       printer->SetProgress(15);
                                       QCoreApplication::sendPostedEvents();
                                       return form;
                                   });

gallery::GalleryScene searchDialog("report-search-dialog",
                                   "the preview's text search dialog with a text typed", [] {
                                       auto dialog = std::make_unique<report::TSearchDlg>();
                                       dialog->Edit1->setText(QStringLiteral("Total"));
                                       return dialog;
                                   });

} // namespace
