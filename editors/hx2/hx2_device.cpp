// The HX2 editor's exchange with the panel: writing the configuration with fixed pauses, the
// response time-out and the panel clock.
#include "app/form2.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "editors/common/firmware.h"
#include "editors/common/image_fields.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx2/hx2_tcfg.h"
#include "link/blowfish.h"
#include "link/checksum.h"
#include "platform/dialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

void send(const char* text, uint32_t n) {
    MainForm->SendBuffer(reinterpret_cast<const uint8_t*>(text), n);
}

// Enciphers one 4096-byte block in place and stores the Crc16 of its ciphertext behind it.
void sealBlock(uint8_t* block) {
    BlowfishEncipher(block, 4096, reinterpret_cast<const uint8_t*>(hx2::kHx2Key),
                     hx2::kHx2KeyLength);
    editors::putU16(block + 4096, Crc16(block, 4096));
}

} // namespace

std::function<QDateTime()>& THX13_cfg::LocalTime() {
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    return now;
}

void THX13_cfg::hookDevice() {
    // Nothing a handler raises (a port that will not open or close) goes through the event loop.
    auto guarded = [this](void (THX13_cfg::*handler)()) {
        return [this, handler] { app::RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Timer1, &QTimer::timeout, this, guarded(&THX13_cfg::Timer1Timer));
    connect(Timer2, &QTimer::timeout, this, guarded(&THX13_cfg::Timer2Timer));
    connect(Button1, &QPushButton::clicked, this, guarded(&THX13_cfg::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guarded(&THX13_cfg::Button2Click));
}

bool THX13_cfg::OnDeviceByte(uint8_t) {
    return true;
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
    if (!MainForm)
        return;
    if (Form1) {
        Form1->ProgressBar1->setRange(0, 8240);
        Form1->SetPosition(0);
        Form1->show();
    }
    uint8_t* image = ConfigImage.data();
    try {
        // Block 2 begins with block 1's Crc16: the panel checks each block as it arrives.
        sealBlock(image);
        send("\n\rexit\n\r", 8);
        send("\n\rCFGDATA1", 10);
        MainForm->WaitMs(50);
        MainForm->SendBuffer(image, 4098);
        MainForm->WaitMs(800);
        sealBlock(image + 4096);
        send("\n\rCFGDATA2", 10);
        MainForm->WaitMs(50);
        MainForm->SendBuffer(image + 4096, 4098);
        MainForm->WaitMs(200);
    } catch (...) {
        // A port that fails mid-write: no answer can come, so no progress is left waiting.
        if (Form1)
            Form1->close();
        throw;
    }
    Timer1->start();
}

void THX13_cfg::Timer1Timer() {
    Timer1->stop();
    if (Form2)
        Form2->PortOff();
    platform::MessageDlg("Device Not Responding", platform::MsgDlgType::Error, platform::mbAbort);
    if (Form1)
        Form1->close();
}

void THX13_cfg::Button1Click() {
    if (!MainForm || !Form2)
        return;
    const QDateTime now = LocalTime()();
    const QDate d = now.date();
    const QTime t = now.time();
    const uint8_t payload[6] = {
        static_cast<uint8_t>(d.year() - 2000), static_cast<uint8_t>(d.month()),
        static_cast<uint8_t>(d.day()),         static_cast<uint8_t>(t.hour()),
        static_cast<uint8_t>(t.minute()),      static_cast<uint8_t>(t.second())};
    Form2->PortOn();
    MainForm->WaitMs(100);
    send("\rSetTimer", 9);
    MainForm->SendBuffer(payload, 6);
    MainForm->StartIdleTimer();
}

void THX13_cfg::Button2Click() {
    if (!MainForm || !Form2)
        return;
    Form2->PortOn();
    MainForm->WaitMs(100);
    send("\rGetTimer", 9);
    Timer2->start();
}

void THX13_cfg::Timer2Timer() {
    Timer2->stop();
    if (Form2)
        Form2->PortOff();
}

namespace {
// The HX2 editor's side of a firmware update: its "Firmware Update" page and lengths stored high
// byte first.
fw::FirmwareEditor firmwareEditor(THX13_cfg& e) {
    fw::FirmwareEditor f;
    f.order = fw::LengthOrder::HighFirst;
    f.progress = e.ProgressBar1;
    f.closing = &e.Closing;
    f.showPage = [&e] {
        e.HideAllPages();
        e.GroupBox40->show();
    };
    f.hidePage = [&e] {
        e.HideAllPages();
        e.GroupBox1->show();
    };
    f.stop = [&e] { e.StopFirmwareUpdate(); };
    return f;
}
} // namespace

void THX13_cfg::StartFirmwareUpdate() {
    fw::StartFirmwareUpdate(firmwareEditor(*this));
}

void THX13_cfg::FirmwareTick() {
    fw::FirmwareTick(firmwareEditor(*this));
}

void THX13_cfg::StopFirmwareUpdate() {
    fw::StopFirmwareUpdate(firmwareEditor(*this));
}
