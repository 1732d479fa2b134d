// The HX3 editor's side of a firmware update: its "Firmware" page, then "System Options" again.
#include "editors/common/firmware.h"
#include "editors/hx3/hx3_cfg.h"

#include <QGroupBox>

namespace editors::hx3 {

namespace {
common::FirmwareEditor firmwareEditor(THX3_cfg& e) {
    return common::PagedFirmwareEditor(e, e.GroupBox20, e.GroupBox1);
}
} // namespace

void THX3_cfg::StartFirmwareUpdate() {
    common::StartFirmwareUpdate(firmwareEditor(*this));
}

void THX3_cfg::FirmwareTick() {
    common::FirmwareTick(firmwareEditor(*this));
}

void THX3_cfg::StopFirmwareUpdate() {
    common::StopFirmwareUpdate(firmwareEditor(*this));
}

} // namespace editors::hx3
