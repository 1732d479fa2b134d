/*
 * Builds, once per process, the sample report files that fuzz targets use as seeds, and draws a
 * report run's first pages from its printer. The first call of ReferenceOutputs runs makeOutputs,
 * which starts the engine, exports a reference report in several formats, then writes a small
 * hand-made form in binary and text. Engine start and outputs both sit in function-local statics,
 * so later calls reuse them. PagePreview is separate and works on whatever printer it is handed.
 */
#include "report_setup.h"

#include "classlib/canvas/canvas.h"
#include "classlib/component/filer.h"
#include "classlib/data/dataset.h"
#include "classlib/emf/metafile.h"
#include "classlib/format/date_time.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer_device.h"
#include "report/controls/builders/report_files.h"
#include "report/controls/printables/control_types.h"
#include "report/controls/printables/controls_unit.h"
#include "report/controls/printables/text_controls.h"
#include "report/controls/testing/reference_report.h"
#include "report/core/bands.h"
#include "report/core/page_store.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"
#include "report/core/units.h"
#include "report/output/output_unit.h"
#include "report/output/rtf_filter.h"
#include "report/output/xml_document_filter.h"

#include <cstdio>
#include <cstdlib>

namespace kxfuzz {
namespace {

ReportOutputs makeOutputs() {
    StartReportEngine();
    ReportOutputs out;
    report::testing::TBkReferenceReport built = report::testing::MakeReferenceReport();
    // Registered by raw pointer, so the form is removed again before built.Form is reset;
    // otherwise the roots would include a destroyed form.
    classlib::AddGlobalRoot(built.Form.get());

    report::TBkXDocumentFilter xml("");
    built.Report->ExportToFilter(&xml);
    out.xmlDocument.assign(xml.Memory().begin(), xml.Memory().end());

    const std::string rtf = WorkFolder() + "/reference.rtf";
    {
        // The inner block destroys the filter before ReadFile runs, so anything it writes or
        // closes only on destruction is in the file by then.
        report::TBkRTFExportFilter filter(rtf);
        built.Report->ExportToFilter(&filter);
    }
    out.rtfExport = ReadFile(rtf);

    built.Report->Prepare();
    const std::string pages = WorkFolder() + "/reference.bkp";
    built.Report->ReportPrinter()->Save(QString::fromStdString(pages));
    out.pageFile = ReadFile(pages);

    out.referenceDefinition = classlib::WriteComponentRes(built.Form.get());
    classlib::RemoveGlobalRoot(built.Form.get());
    built.Form.reset();

    // A stored definition as the report files hold them: a form with a data set and a report
    // of one band and one label.
    report::TBkReportForm form;
    form.SetName("ListForm");
    auto* rep = new report::TBriskRep(&form);
    rep->SetName("ListReport");
    rep->SetParent(&form);
    rep->SetReportTitle("Z\xFCrich-Ost");
    report::TBkBand* band = rep->CreateBand(report::rbDetail);
    band->SetName("DetailBand");
    band->GetBandSize()->SetHeight(8);
    auto* label = new report::TBkLabel(&form);
    label->SetName("Caption");
    label->SetParent(band);
    label->Size()->SetValues(5, 3, 1, 60);
    // The literal is split because a hex escape takes in the hex digits after it: unsplit, the "a"
    // would join \xC7 as \xC7A, too large for a char.
    label->SetCaption("\xC7" "a fait 5\x80");
    (new classlib::TClientDataSet(&form))->SetName("Table1");
    out.definitionBinary = classlib::WriteComponentRes(&form);
    out.definitionText = classlib::WriteComponentText(&form);
    return out;
}

} // namespace

void StartReportEngine() {
    static const bool started = [] {
        report::SetBkMeasurementSystem(false);
        report::testing::RegisterStandInClasses();
        report::RegisterBkControlClasses();
        report::RegisterBkOutputClasses();
        report::InstallBkShapeCarriers();
        report::SetBkMiddleEast(false);
        classlib::TPrinterList list;
        list.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
        list.DefaultIndex = 0;
        classlib::SetPrinterDevices(list);
        // 14.5 / 24 is the part of a day gone by at 14:30. With the clock standing still, times
        // taken from it do not differ between runs.
        classlib::SetNowSource([] { return 45356.0 + 14.5 / 24; });
        return true;
    }();
    (void)started;
}

void PagePreview::Show(QObject* sender) {
    auto* printer = qobject_cast<report::TBkPrinter*>(sender);
    if (!printer)
        return;
    classlib::TBitmap target(60, 80, classlib::TPixelFormat::pf24bit);
    // Pages count from 1: a run of five draws pages 1 and 2 into the same bitmap, an empty run
    // draws none.
    for (int page = 1; page <= printer->Pages().Count() && page <= 2; ++page) {
        try {
            if (std::unique_ptr<classlib::TMetafile> metafile = printer->Pages().GetPage(page))
                target.Canvas().StretchDraw(classlib::Rect(0, 0, 60, 80), *metafile);
        } catch (const report::EBkFileError& e) {
            std::fprintf(stderr, "kx_fuzz: page %d of the run does not read back: %s\n", page,
                         e.what());
            std::abort();
        }
    }
}

const ReportOutputs& ReferenceOutputs() {
    static const ReportOutputs outputs = makeOutputs();
    return outputs;
}

} // namespace kxfuzz
