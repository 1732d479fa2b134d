// The XML document viewer over the reference report's export: page 1 fitted, thumbnails, a
// searched text framed in red.
#include "tests/gallery/gallery.h"

#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "classlib/printing/fake_printer.h"
#include "report/controls/testing/reference_report.h"
#include "report/output/xml_document_filter.h"
#include "report/output/xml_viewer.h"

#include <QCoreApplication>

namespace {

const gallery::GalleryScene xmlViewer(
    "report-xml-viewer",
    "the XML document viewer over the reference report, page 1 fitted, a text searched", [] {
        // With a single fake printer at index 0 as the default, the layout does not depend on the
        // machine's printers.
        classlib::TPrinterList printers;
        printers.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
        printers.DefaultIndex = 0;
        classlib::SetPrinterDevices(printers);
        // The clock is held still so that a printed time is the same in every run. The fraction
        // 14.5 / 24 of a day is 14:30.
        classlib::SetNowSource([] { return 45356.0 + 14.5 / 24; });
        auto document = std::make_shared<report::TBkXDocument>();
        {
            // The default format settings apply inside this block only, which covers the making of
            // the report and its export.
            classlib::ScopedFormatSettings formats{classlib::TFormatSettings{}};
            report::testing::TBkReferenceReport r = report::testing::MakeReferenceReport();
            report::TBkXDocumentFilter writer("");
            r.Report->ExportToFilter(&writer);
            // The export stays in memory and is read back before the block ends, because the
            // writer and its bytes go away with it.
            document->LoadFromBytes(writer.Memory());
        }
        // The clock and printer overrides are dropped as soon as the document is filled, since the
        // viewer works from the document alone.
        classlib::SetNowSource(nullptr);
        classlib::SetPrinterDevices(std::nullopt);
        // The title is set after loading, so loading cannot replace it.
        document->ReportTitle = "Sales by area";
        auto viewer = std::make_unique<report::TBkXStandardViewer>();
        report::TBkXViewerOptions options;
        options.Width = 784;
        options.Height = 563;
        viewer->SetDocument(document, options);
        // The search needs the document in place, so it follows SetDocument.
        viewer->Find("Grand total", false);
        // The page is drawn a part at a time: whole before the picture is taken.
        while (!viewer->PageDrawn())
            QCoreApplication::processEvents();
        // Events posted by the last drawing step may still be waiting, so three more passes
        // deliver them.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        return std::unique_ptr<QWidget>(std::move(viewer));
    });

} // namespace
