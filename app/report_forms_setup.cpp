#include "app/report_forms_setup.h"

#include "app/hooks.h"
#include "app/main_form.h"
#include "editors/common/device_editor.h"
#include "platform/dialogs.h"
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
        ops.PrintReport = [](QWidget* editor) {
            // Filled again under a preview that shows, the report would print (or go on making)
            // what its pages do not show: the shown preview comes up instead, and says why.
            if (QWidget* preview = nullptr; reports::ReportPreviewShown(&preview)) {
                if (preview) {
                    preview->showNormal();
                    preview->raise();
                    preview->activateWindow();
                }
                platform::MessageDlg(MainForm->MessageText("ReportShownText"),
                                     platform::MsgDlgType::Information, platform::mbOK);
                return;
            }
            reports::PrintReport(editor);
        };
        editors::RegisterDeviceEditorOps(editors::kClassHX2, std::move(ops));
    }
}

} // namespace app
