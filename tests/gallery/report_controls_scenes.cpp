// The printable controls' scenes: both pages of the reference report (every control kind) run
// into metafile pages and played back side by side.
#include "tests/gallery/gallery.h"

#include "classlib/emf/metafile.h"
#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "classlib/printing/fake_printer.h"
#include "report/controls/testing/reference_report.h"
#include "report/core/printer.h"

namespace {

// Supplies two scenes of the reference report: its printed pages next to each other, and its form
// as a widget. For the pages, a fake printer and a fixed clock are installed, the report is
// prepared, its metafiles are collected and both globals are reset; a paint handler later plays
// the metafiles back. The design scene needs the printer just while the report is built, and
// prepares nothing.
std::vector<std::shared_ptr<classlib::TMetafile>> referencePages() {
    classlib::TPrinterList printers;
    printers.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
    printers.DefaultIndex = 0;
    classlib::SetPrinterDevices(printers);
    classlib::SetNowSource([] { return 45356.0 + 14.5 / 24; });
    std::vector<std::shared_ptr<classlib::TMetafile>> pages;
    {
        // The inner block ends the report and the default format settings before the clock and
        // printers are reset; the shared pointers keep the pages alive beyond it.
        classlib::ScopedFormatSettings formats{classlib::TFormatSettings{}};
        report::testing::TBkReferenceReport r = report::testing::MakeReferenceReport();
        r.Report->Prepare();
        if (report::TBkPrinter* printer = r.Report->ReportPrinter())
            for (int p = 1; p <= printer->PageCount(); ++p)
                pages.push_back(std::shared_ptr<classlib::TMetafile>(printer->GetPage(p)));
    }
    classlib::SetNowSource(nullptr);
    classlib::SetPrinterDevices(std::nullopt);
    return pages;
}

const gallery::GalleryScene referenceReport(
    "report-controls", "the reference report of every printable control kind, both pages", [] {
        auto pages = referencePages();
        auto c = std::make_unique<classlib::TCustomControl>();
        const int w = pages.empty() ? 100 : pages[0]->Width();
        const int h = pages.empty() ? 100 : pages[0]->Height();
        // Room for two pages and a gap of 10: with w = 800 the pages cover 0 to 800 and 810 to
        // 1610, and 1610 is the full width. Without pages the control is a grey 210 by 100.
        c->SetBounds(0, 0, 2 * w + 10, h);
        classlib::TCustomControl* self = c.get();
        // The handler lives inside the control it paints, so it holds a raw pointer; c itself is
        // moved away on return.
        c->OnPaint = [self, pages, w, h](QObject*) {
            classlib::TCanvas& canvas = self->Canvas();
            canvas.Brush().SetColor(classlib::clGray);
            canvas.FillRect(self->ClientRect());
            for (size_t p = 0; p < pages.size(); ++p) {
                const classlib::TRect r(int(p) * (w + 10), 0, int(p) * (w + 10) + w, h);
                canvas.Brush().SetColor(classlib::clWhite);
                canvas.FillRect(r);
                canvas.StretchDraw(r, *pages[p]);
            }
        };
        return std::unique_ptr<QWidget>(std::move(c));
    });

const gallery::GalleryScene referenceDesign(
    "report-controls-design", "the reference report's design view: every printable kind", [] {
        classlib::TPrinterList printers;
        printers.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
        printers.DefaultIndex = 0;
        classlib::SetPrinterDevices(printers);
        report::testing::TBkReferenceReport r = report::testing::MakeReferenceReport();
        classlib::SetPrinterDevices(std::nullopt);
        r.Form->SetBounds(0, 0, 794, 700);
        return std::unique_ptr<QWidget>(std::move(r.Form));
    });

} // namespace
