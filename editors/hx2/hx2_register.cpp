// Puts the HX2 editor into the main window's dispatch and connects it to the main window.
#include "app/device_editor.h"
#include "app/main_form.h"
#include "editors/hx2/hx2_cfg.h"

void RegisterHx2Editor() {
    app::RegisterDeviceEditor<editors::hx2::THX13_cfg>(app::kClassHX2);
    editors::hx2::Hx2Host& h = editors::hx2::THX13_cfg::host();
    h.setFileName = [](const QString& name) {
        if (MainForm)
            MainForm->FileName = name;
    };
    h.resetDeviceMenu = [] {
        if (MainForm)
            MainForm->ResetDeviceMenu();
    };
}

namespace {
// Kanterix links the editors whole, so this runs before its main window is made.
const bool registered = (RegisterHx2Editor(), true);
} // namespace
