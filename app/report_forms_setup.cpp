#include "app/report_forms_setup.h"

#include "app/hooks.h"
#include "editors/common/device_editor.h"
#include "report/output/output_services.h"
#include "reports/report_forms.h"

namespace app {

void InstallReportForms() {
    reports::RegisterReportForms();
    report::RegisterBkOutputServices(); // the standard preview, progress and print dialogs
    hooks().createReportHX2 = [] { return static_cast<QWidget*>(reports::CreateReportHX2(true)); };
    hooks().createReportHX3 = [] { return static_cast<QWidget*>(reports::CreateReportHX3(true)); };
    if (const editors::DeviceEditorOps* found = editors::FindDeviceEditor(editors::kClassHX2)) {
        editors::DeviceEditorOps ops = *found;
        ops.PrintReport = [](QWidget* editor) { reports::PrintReport(editor); };
        editors::RegisterDeviceEditorOps(editors::kClassHX2, std::move(ops));
    }
}

} // namespace app
