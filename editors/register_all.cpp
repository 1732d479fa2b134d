/*
 * Ties each device class constant to the window type that edits it; the HX2 class goes to
 * THX13_cfg.
 */
#include "editors/register_all.h"

#include "editors/common/device_editor.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx3/hx3_cfg.h"
#include "editors/jq8/jq8_cfg.h"

namespace editors {

void RegisterAll() {
    RegisterDeviceEditor<hx2::THX13_cfg>(kClassHX2);
    RegisterDeviceEditor<hx3::THX3_cfg>(kClassHX3);
    RegisterDeviceEditor<jq8::TJQ8_cfg>(kClassJQ8);
}

} // namespace editors
