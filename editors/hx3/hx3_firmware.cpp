// The HX3 editor's side of a firmware update: its "Firmware" page, then "System Options" again.
#include "editors/common/firmware.h"
#include "editors/hx3/hx3_cfg.h"

#include <QGroupBox>

namespace {
fw::FirmwareEditor firmwareEditor(THX3_cfg& e) {
    return fw::PagedFirmwareEditor(e, e.GroupBox20, e.GroupBox1);
}
} // namespace

void THX3_cfg::StartFirmwareUpdate() {
    fw::StartFirmwareUpdate(firmwareEditor(*this));
}

void THX3_cfg::FirmwareTick() {
    fw::FirmwareTick(firmwareEditor(*this));
}

void THX3_cfg::StopFirmwareUpdate() {
    fw::StopFirmwareUpdate(firmwareEditor(*this));
}
