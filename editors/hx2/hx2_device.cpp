// The HX2 editor's exchange with the panel.
#include "editors/hx2/hx2_cfg.h"

bool THX13_cfg::OnDeviceByte(uint8_t) {
    return true;
}

void THX13_cfg::WriteDevice() {}
void THX13_cfg::StartFirmwareUpdate() {}
void THX13_cfg::FirmwareTick() {}
void THX13_cfg::StopFirmwareUpdate() {}
