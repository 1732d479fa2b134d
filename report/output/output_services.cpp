/*
 * Hands the run engine a factory for each window instead of a window, so nothing is built until
 * one is asked for; of the factories only the progress form's passes its argument on.
 */
#include "report/output/output_services.h"

#include "report/output/print_dialogs.h"
#include "report/output/progress_form.h"
#include "report/output/standard_preview.h"
#include "report/output/xml_viewer.h"

namespace report {

void RegisterBkOutputServices() {
    SetBkProgressFormFactory(
        [](TBkPrinter* printer) { return std::make_unique<TBkProgressForm>(printer); });
    SetBkPrintDialogFactory([] { return std::make_unique<TBkPrintDialog>(); });
    RegisterPreviewClass([] { return std::make_unique<TBkStandardPreviewInterface>(); });
    SetBkXDocumentFactory([](TCustomBriskRep*) { return std::make_unique<TBkXReportDocument>(); });
}

} // namespace report
