// The HX3 editor's side of the device exchange: the panel's replies, the block write on the
// configuration-write worker, the response time-out and the panel clock.
#include "editors/common/device_editor_host.h"
#include "editors/common/firmware.h"
#include "editors/common/panel_clock.h"
#include "editors/hx3/hx3_cfg.h"
#include "link/protocol/block_write.h"
#include "link/protocol/device_reply.h"
#include "link/session/device_session.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/thread_call.h"

#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <stdexcept>

namespace editors::hx3 {

namespace {
constexpr uint32_t kCfgOkWaitMs = 2000;

void stopTimer(QTimer* timer) {
    if (platform::isMainThread())
        timer->stop();
    else
        QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::stop), Qt::QueuedConnection);
}
} // namespace

void THX3_cfg::setUpDevice() {
    devlink::ReplyEffects e;
    e.stopResponseTimer = [this] { stopTimer(Timer1); };
    e.stopClockTimer = [this] { Timer2->stop(); };
    e.setClockLabel = [this](const QString& text) { Label34->setText(text); };
    e.stopFirmwareUpdate = [this] { StopFirmwareUpdate(); };
    e.wrongBootloader = [this](const QString& greeting) {
        common::TellWrongBootloader(this, greeting);
    };
    e.showImage = [this] { ShowImage(); };
    e.cfgOkSeen = [this] { CfgOkSeen = 1; };
    e.writeErrorSeen = [this] { WriteErrorSeen = 1; };
    host_.BindEffects(e);
    Reply = std::make_unique<devlink::DeviceReply>(devlink::PanelModel::HX3,
                                                   host_.Session().ReplyState(), std::move(e),
                                                   ConfigImage.data(), ConfigImage.size());
    connect(Timer1, &QTimer::timeout, this, &THX3_cfg::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &THX3_cfg::Timer2Timer);
    connect(Button1, &QPushButton::clicked, this, &THX3_cfg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &THX3_cfg::Button2Click);
}

bool THX3_cfg::OnDeviceByte(uint8_t byte) {
    return Reply->OnDeviceByte(byte);
}

void THX3_cfg::Timer1Timer() {
    Reply->ResponseTimeout();
}

void THX3_cfg::WriteDevice() {
    // The image is built before anything is disabled: a control without a number stops the
    // write with its message and leaves the commands usable. What is typed into an open editor
    // is written, or its refusal said and nothing sent.
    if (!CommitEdits()) {
        host_.Session().PortOff();
        return;
    }
    try {
        BuildImage();
    } catch (const std::runtime_error& e) { // a number, a letter or a field the image cannot take
        platform::ShowMessage(QString::fromStdString(e.what()));
        host_.Session().PortOff();
        return;
    }
    host_.SetDeviceCommandsEnabled(false);
    host_.ShowProgress(devlink::WriteProgressMaximum(devlink::PanelModel::HX3));
    host_.StartConfigWrite();
}

bool THX3_cfg::waitForCfgOk() {
    const uint32_t start = platform::timeGetTime();
    // A clock that stands still must not hold the worker: give up a second past the bound.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCfgOkWaitMs) +
                        std::chrono::seconds(1);
    for (;;) {
        if (CfgOkSeen)
            return true;
        if (WriteErrorSeen || host_.Session().TimeoutElapsed(start, kCfgOkWaitMs) ||
            std::chrono::steady_clock::now() > giveUp)
            return false;
        QThread::msleep(10);
    }
}

void THX3_cfg::SendConfigBlocks() {
    devlink::DeviceSession& s = host_.Session();
    devlink::BlockWriteLine line;
    line.send = [&s](const uint8_t* data, uint32_t count) { s.SendBuffer(data, count); };
    line.waitMs = [&s](uint32_t ms) { s.WaitMs(ms); };
    line.beforeBlock = [this] {
        CfgOkSeen = 0;
        WriteErrorSeen = 0;
    };
    line.awaitCfgOk = [this] { return waitForCfgOk(); };
    const devlink::WriteResult result = devlink::WriteConfigurationBlocks(
        devlink::PanelModel::HX3, ConfigImage.data(), ConfigImage.size(), line);
    endWrite(result == devlink::WriteResult::Sent);
}

void THX3_cfg::endWrite(bool ok) {
    if (ok) {
        host_.CloseProgress();
        stopTimer(Timer1);
        host_.ShowWorkerMessage("Configuration was sent");
        host_.EndConfigWrite();
        return;
    }
    // A write error was told by the panel's own box already: one box says it.
    if (!WriteErrorSeen)
        host_.ShowWorkerMessage("Device Not Responding");
    host_.EndConfigWrite();
    host_.CloseProgress();
    stopTimer(Timer1);
}

void THX3_cfg::Button1Click() {
    common::SetPanelClock(host_);
}

void THX3_cfg::Button2Click() {
    common::RequestPanelClock(host_, Timer2);
}

void THX3_cfg::Timer2Timer() {
    common::PanelClockTimeout(host_, Timer2);
}

} // namespace editors::hx3
