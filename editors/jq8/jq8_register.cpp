// Puts the JQ8 window into the main window's dispatch.
#include "app/device_editor.h"
#include "editors/jq8/jq8_cfg.h"

void RegisterJq8Editor() {
    app::RegisterDeviceEditor<editors::jq8::TJQ8_cfg>(app::kClassJQ8);
}

namespace {
// Kanterix links the editors whole, so this runs before its main window is made.
const bool registered = (RegisterJq8Editor(), true);
} // namespace
