#include "app/entry.h"

#include "app/form2.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "grid/controls/base/theme_support.h"
#include "serialui/serial_setup.h"

#include <QPointer>
#include <vector>

namespace app {
namespace {
std::vector<QPointer<QWidget>> laterForms; // report forms and zone dialog

// Until the report forms are built, a hidden form of the same name stands in for each.
QWidget* placeholderForm(const char* name) {
    auto* w = new QWidget();
    w->setObjectName(name);
    w->hide();
    return w;
}

} // namespace

void StartComponentLibraries() {
    grid::InitializeControlUnits();
    serialui::InstallSerialSetupDialog();
}

void CreateApplicationForms() {
    new TMainForm();
    AboutBox = new TAboutBox(MainForm);
    Form2 = new TForm2(MainForm);
    Form1 = new TForm1(MainForm);
    AppHooks& h = hooks();
    laterForms.push_back(h.createReportHX2 ? h.createReportHX2() : placeholderForm("HX13_rep"));
    laterForms.push_back(h.createReportHX3 ? h.createReportHX3() : placeholderForm("HX3_rep"));
    if (h.createZoneDialog)
        laterForms.push_back(h.createZoneDialog());
}

void DestroyApplicationForms() {
    for (auto it = laterForms.rbegin(); it != laterForms.rend(); ++it)
        delete it->data();
    laterForms.clear();
    delete Form1;
    Form1 = nullptr;
    delete Form2;
    Form2 = nullptr;
    delete AboutBox;
    AboutBox = nullptr;
    delete MainForm; // clears MainForm
}

} // namespace app
