// The HX2 editor's side of the device exchange: the panel's replies, the configuration write with
// fixed pauses, the response time-out, the panel clock and the firmware update.
#include "app/form2.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "editors/common/config_write.h"
#include "editors/common/device_reply.h"
#include "editors/common/firmware.h"
#include "editors/common/panel_clock.h"
#include "editors/hx2/hx2_cfg.h"
#include "platform/dialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace editors::hx2 {

void THX13_cfg::hookDevice() {
    devreply::ReplyEffects e;
    e.stopResponseTimer = [this] { Timer1->stop(); };
    e.stopClockTimer = [this] { Timer2->stop(); };
    e.setClockLabel = [this](const QString& text) { Label51->setText(text); };
    e.stopFirmwareUpdate = [this] { StopFirmwareUpdate(); };
    e.showImage = [this] { ShowImage(); };
    devreply::BindMainWindowEffects(e);
    Reply = std::make_unique<devreply::DeviceReply>(devreply::Model::HX2,
                                                    devreply::MainWindowReplyState(), std::move(e),
                                                    ConfigImage.data(), ConfigImage.size());
    // Nothing a handler raises (a port that will not open or close) goes through the event loop.
    auto guarded = [this](void (THX13_cfg::*handler)()) {
        return [this, handler] { app::RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Timer1, &QTimer::timeout, this, guarded(&THX13_cfg::Timer1Timer));
    connect(Timer2, &QTimer::timeout, this, guarded(&THX13_cfg::Timer2Timer));
    connect(Button1, &QPushButton::clicked, this, guarded(&THX13_cfg::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(&THX13_cfg::Button2Click));
}

bool THX13_cfg::OnDeviceByte(uint8_t byte) {
    return Reply->OnDeviceByte(byte);
}

void THX13_cfg::WriteDevice() {
    try {
        BuildImage();
    } catch (const hx2::EConvertError& e) {
        platform::ShowMessage(QString::fromStdString(e.what()));
        // The write command opened the port for nothing.
        if (Form2)
            Form2->PortOff();
        return;
    }
    devreply::SendImageHX2(ConfigImage.data(), ConfigImage.size(), Timer1);
}

void THX13_cfg::Timer1Timer() {
    Reply->ResponseTimeout();
}

void THX13_cfg::Button1Click() {
    devreply::SetPanelClock();
}

void THX13_cfg::Button2Click() {
    devreply::RequestPanelClock(Timer2);
}

void THX13_cfg::Timer2Timer() {
    devreply::PanelClockTimeout(Timer2);
}

namespace {
// The HX2 editor's side of a firmware update: its "Firmware Update" page and lengths stored high
// byte first.
common::FirmwareEditor firmwareEditor(THX13_cfg& e) {
    return common::PagedFirmwareEditor(e, e.GroupBox40, e.GroupBox1);
}
} // namespace

void THX13_cfg::StartFirmwareUpdate() {
    common::StartFirmwareUpdate(firmwareEditor(*this));
}

void THX13_cfg::FirmwareTick() {
    common::FirmwareTick(firmwareEditor(*this));
}

void THX13_cfg::StopFirmwareUpdate() {
    common::StopFirmwareUpdate(firmwareEditor(*this));
}

} // namespace editors::hx2
