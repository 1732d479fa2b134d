// The HX3 editor's side of a firmware update: its "Firmware" page and lengths stored high byte
// first.
#include "editors/common/firmware.h"
#include "editors/hx3/hx3_cfg.h"

#include <QGroupBox>

namespace {
fw::FirmwareEditor firmwareEditor(THX3_cfg& e) {
    fw::FirmwareEditor f;
    f.order = fw::LengthOrder::HighFirst;
    f.progress = e.ProgressBar1;
    f.closing = &e.Closing;
    f.showPage = [&e] {
        e.HideAllPages();
        e.GroupBox20->show();
    };
    f.hidePage = [&e] {
        e.HideAllPages();
        e.GroupBox1->show();
    };
    f.stop = [&e] { e.StopFirmwareUpdate(); };
    return f;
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
