// Puts the HX3 editor into the main window's dispatch and connects it to the main window.
#include "app/device_editor.h"
#include "app/main_form.h"
#include "editors/hx3/hx3_cfg.h"

void RegisterHx3Editor() {
    app::RegisterDeviceEditor<editors::hx3::THX3_cfg>(app::kClassHX3);
    editors::hx3::Hx3Host& h = editors::hx3::THX3_cfg::host();
    h.panelVersion = [] { return MainForm ? MainForm->StatusText(3) : QString(); };
    h.setFileName = [](const QString& name) {
        if (MainForm)
            MainForm->FileName = name;
    };
    h.resetDeviceMenu = [] {
        if (MainForm)
            MainForm->ResetDeviceMenu();
    };
    h.loadFormLanguage = [](QWidget* form, const QString& file) {
        if (MainForm)
            MainForm->LoadFormLanguage(form, file);
    };
}

namespace {
// Kanterix links the editors whole, so this runs before its main window is made.
const bool registered = (RegisterHx3Editor(), true);
} // namespace
