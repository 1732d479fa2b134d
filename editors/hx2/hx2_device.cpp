// The HX2 editor's side of the device exchange: the panel's replies, the configuration write with
// fixed pauses, the response time-out, the panel clock and the firmware update.
#include "editors/common/device_editor_host.h"
#include "editors/common/firmware.h"
#include "editors/common/panel_clock.h"
#include "editors/hx2/hx2_cfg.h"
#include "link/protocol/block_write.h"
#include "link/protocol/device_reply.h"
#include "link/session/device_session.h"
#include "platform/app_exception.h"
#include "platform/dialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

namespace editors::hx2 {

void THX13_cfg::hookDevice() {
    devlink::ReplyEffects e;
    e.stopResponseTimer = [this] { Timer1->stop(); };
    e.stopClockTimer = [this] { Timer2->stop(); };
    e.setClockLabel = [this](const QString& text) { Label51->setText(text); };
    e.stopFirmwareUpdate = [this] { StopFirmwareUpdate(); };
    e.wrongBootloader = [this](const QString& greeting) {
        common::TellWrongBootloader(this, greeting);
    };
    e.showImage = [this] { ShowImage(); };
    host_.BindEffects(e);
    Reply = std::make_unique<devlink::DeviceReply>(devlink::PanelModel::HX2,
                                                   host_.Session().ReplyState(), std::move(e),
                                                   ConfigImage.data(), ConfigImage.size());
    // Nothing a handler raises (a port that will not open or close) goes through the event loop.
    auto guarded = [this](void (THX13_cfg::*handler)()) {
        return [this, handler] { platform::RunGuarded([this, handler] { (this->*handler)(); }); };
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
    // What is typed into an open editor is written, or its refusal said and nothing sent.
    if (!CommitEdits()) {
        host_.Session().PortOff();
        return;
    }
    try {
        BuildImage();
    } catch (const std::runtime_error& e) { // a number, a letter or a field the image cannot take
        platform::ShowMessage(QString::fromStdString(e.what()));
        // The write command opened the port for nothing.
        host_.Session().PortOff();
        return;
    }
    devlink::DeviceSession& s = host_.Session();
    host_.ShowProgress(devlink::WriteProgressMaximum(devlink::PanelModel::HX2));
    devlink::BlockWriteLine line;
    line.send = [&s](const uint8_t* data, uint32_t count) { s.SendBuffer(data, count); };
    line.waitMs = [&s](uint32_t ms) { s.WaitMs(ms); };
    if (devlink::WriteConfigurationBlocks(devlink::PanelModel::HX2, ConfigImage.data(),
                                          ConfigImage.size(), line) != devlink::WriteResult::Sent) {
        // The port went away under the write: no answer can come.
        host_.CloseProgress();
        s.PortOff();
        platform::MessageDlg("Device Not Responding", platform::MsgDlgType::Error,
                             platform::mbAbort);
        return;
    }
    // The panel's one "CfgOK" comes through the reply engine.
    Timer1->start();
}

void THX13_cfg::Timer1Timer() {
    Reply->ResponseTimeout();
}

void THX13_cfg::Button1Click() {
    common::SetPanelClock(host_);
}

void THX13_cfg::Button2Click() {
    common::RequestPanelClock(host_, Timer2);
}

void THX13_cfg::Timer2Timer() {
    common::PanelClockTimeout(host_, Timer2);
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
