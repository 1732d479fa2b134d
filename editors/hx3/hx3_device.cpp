// The HX3 editor's side of the device exchange: the panel's replies, the block write on the
// configuration-write thread, the response time-out and the panel clock.
#include "app/form2.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "app/worker_threads.h"
#include "editors/common/device_codec.h"
#include "editors/common/device_reply.h"
#include "editors/common/panel_clock.h"
#include "editors/hx3/hx3_cfg.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/thread_call.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace editors::hx3 {

namespace {
constexpr uint32_t kCfgOkWaitMs = 2000;
constexpr int kProgressMaximum = 12336; // 3 × (10 + 4096 + 2) + 8

void stopTimer(QTimer* timer) {
    if (platform::isMainThread())
        timer->stop();
    else
        QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::stop), Qt::QueuedConnection);
}

void setWriteCommandsEnabled(bool enabled) {
    for (QAction* a :
         {MainForm->Update1, MainForm->ReadDevice1, MainForm->WriteDevice1, MainForm->ToolButton9})
        a->setEnabled(enabled);
    MainForm->Button5->setEnabled(enabled);
    MainForm->Button6->setEnabled(enabled);
}
} // namespace

void THX3_cfg::setUpDevice() {
    devreply::ReplyEffects e;
    e.stopResponseTimer = [this] { stopTimer(Timer1); };
    e.stopClockTimer = [this] { Timer2->stop(); };
    e.setClockLabel = [this](const QString& text) { Label34->setText(text); };
    e.stopFirmwareUpdate = [this] { StopFirmwareUpdate(); };
    e.showImage = [this] { ShowImage(); };
    e.cfgOkSeen = [this] { CfgOkSeen = 1; };
    e.writeErrorSeen = [this] { WriteErrorSeen = 1; };
    devreply::BindMainWindowEffects(e);
    Reply = std::make_unique<devreply::DeviceReply>(devreply::Model::HX3,
                                                    devreply::MainWindowReplyState(), std::move(e),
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
    if (!MainForm)
        return;
    // The image is built before anything is disabled: a control without a number stops the
    // write with its message and leaves the commands usable.
    try {
        BuildImage();
    } catch (const hx3::EConvertError& e) {
        platform::ShowMessage(QString::fromStdString(e.what()));
        if (Form2)
            Form2->PortOff();
        return;
    }
    setWriteCommandsEnabled(false);
    if (Form1) {
        Form1->ProgressBar1->setVisible(true);
        Form1->ProgressBar1->setRange(0, kProgressMaximum);
        Form1->ProgressBar1->setValue(0);
        Form1->show();
    }
    MainForm->StartCfgThread();
}

bool THX3_cfg::sendBlock(int block) {
    uint8_t* data = ConfigImage.data() + (block - 1) * devreply::kBlockSize;
    const uint16_t crc = devreply::EncipherBlock(data, devreply::kKeyHX3);
    // Cleared before any byte of the block leaves, so that an early answer is not lost.
    CfgOkSeen = 0;
    WriteErrorSeen = 0;
    try {
        if (block == 1)
            MainForm->SendBuffer(reinterpret_cast<const uint8_t*>(devreply::kExitCommand),
                                 devreply::kExitCommandLength);
        const auto header = devreply::WriteHeaderHX3(block);
        MainForm->SendBuffer(header.data(), header.size());
        MainForm->WaitMs(50);
        MainForm->SendBuffer(data, devreply::kBlockSize);
        uint8_t word[2];
        devreply::StoreWord(word, crc);
        MainForm->SendBuffer(word, 2);
    } catch (const std::exception&) {
        return false; // the port went away: the panel cannot answer
    }
    return true;
}

bool THX3_cfg::waitForCfgOk() {
    const uint32_t start = platform::timeGetTime();
    // A clock that stands still must not hold the worker: give up a second past the bound.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCfgOkWaitMs) +
                        std::chrono::seconds(1);
    for (;;) {
        if (CfgOkSeen)
            return true;
        if (WriteErrorSeen || MainForm->TimeoutElapsed(start, kCfgOkWaitMs) ||
            std::chrono::steady_clock::now() > giveUp)
            return false;
        QThread::msleep(10);
    }
}

void THX3_cfg::SendConfigBlocks() {
    if (!MainForm)
        return;
    bool ok = true;
    for (int block = 1; block <= 3 && ok; ++block)
        ok = sendBlock(block) && waitForCfgOk();
    endWrite(ok);
}

void THX3_cfg::endWrite(bool ok) {
    auto* thread = qobject_cast<CfgThread*>(QThread::currentThread());
    auto show = [thread](const QString& text) {
        if (thread)
            thread->ShowMessageSync(text);
        else
            platform::runOnMainThread([&] { platform::ShowMessage(text); });
    };
    auto& effects = Reply->effects();
    if (ok) {
        effects.closeProgress();
        stopTimer(Timer1);
        show("Configuration was sent");
        if (thread)
            thread->Terminate();
        return;
    }
    show(WriteErrorSeen ? "Write Error" : "Device Not Responding");
    if (thread)
        thread->Terminate();
    effects.closeProgress();
    stopTimer(Timer1);
}

void THX3_cfg::Button1Click() {
    devreply::SetPanelClock();
}

void THX3_cfg::Button2Click() {
    devreply::RequestPanelClock(Timer2);
}

void THX3_cfg::Timer2Timer() {
    devreply::PanelClockTimeout(Timer2);
}

} // namespace editors::hx3
