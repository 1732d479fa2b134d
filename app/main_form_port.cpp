// Opening and closing the port around each exchange, sending, and the millisecond waits.
#include "app/device_editor.h"
#include "app/form2.h"
#include "app/main_form.h"
#include "app/settings_registry.h"
#include "app/small_forms.h"
#include "platform/clock.h"
#include "platform/thread_call.h"

#include <QThread>
#include <chrono>
#include <mutex>

namespace {
std::mutex waitStepLock;
std::function<void()> waitStep;

void pauseBriefly() {
    std::function<void()> step;
    {
        std::lock_guard lock(waitStepLock);
        step = waitStep;
    }
    if (step)
        step();
    else
        QThread::usleep(200); // small steps instead of spinning; no window messages run here
}
} // namespace

void TMainForm::SetWaitStep(std::function<void()> step) {
    std::lock_guard lock(waitStepLock);
    waitStep = std::move(step);
}

void TMainForm::OpenSerialPort(const QString& name) {
    const std::string wanted = name.toStdString();
    app::WriteSetting("COM enable", "0");
    SetStatusText(1, name);
    if (SerialPort1->PortName() != wanted) {
        if (SerialPort1->Connected())
            SerialPort1->Close();
        SerialPort1->OpenAt(wanted);
        Log(name + " is opened");
    } else if (SerialPort1->Connected()) {
        Log(name + " is allready opened");
    } else {
        SerialPort1->OpenAt(wanted);
        Log(name + " is opened");
    }
    app::WriteSetting("COM enable", "1");
    SetStatusText(2, SerialPort1->Connected() ? "Connected" : "Disconnected");
}

void TMainForm::ToolButton10Click() {
    Form2->PortOn();
}
void TMainForm::ToolButton11Click() {
    Form2->PortOff();
}

void TMainForm::Timer1Timer() {
    if (InRxChar)
        return; // a receive handler runs: try again at the next tick
    Timer1->stop();
    Form2->PortOff();
}

void TMainForm::StartIdleTimer() {
    if (platform::isMainThread())
        Timer1->start();
    else
        QMetaObject::invokeMethod(Timer1, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void TMainForm::SendByte(uint8_t byte) {
    SerialPort1->TransmitChar(byte);
}

void TMainForm::SendBuffer(const uint8_t* data, uint32_t count) {
    uint32_t offset = 0;
    while (offset < count) {
        int sent;
        if (count - offset < 16) {
            SerialPort1->TransmitChar(data[offset]);
            sent = 1;
        } else {
            SerialPort1->Write(data + offset, 16);
            sent = 16;
        }
        offset += static_cast<uint32_t>(sent);
        if (Form1)
            Form1->StepBy(sent);
    }
}

bool TMainForm::TimeoutElapsed(uint32_t start, uint32_t limit) const {
    return platform::elapsedSince(start, platform::timeGetTime()) >= limit;
}

void TMainForm::WaitMs(uint32_t ms) {
    const uint32_t start = platform::timeGetTime();
    // A clock that stops must not hang the program: give up a second past the wait in real time.
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ms) + std::chrono::seconds(1);
    while (!TimeoutElapsed(start, ms)) {
        if (std::chrono::steady_clock::now() > giveUp)
            break;
        pauseBriefly();
    }
}

void TMainForm::ReadDevice1Click() {
    static const uint8_t kReadCommand[] = "\n\rReadDevice\n\r";
    CfgRxMode = 0; // a receive cut off earlier must not swallow this read's replies
    Form2->PortOn();
    WaitMs(50);
    SendBuffer(kReadCommand, sizeof kReadCommand - 1);
    WaitMs(100);
    QWidget* active = ActiveEditor();
    QString name = app::DeviceClassName(active);
    if (name != app::kClassHX2 && name != app::kClassHX3)
        return; // the port stays open
    QWidget* editor = name == app::kClassHX2 ? EditorHX2.data() : EditorHX3.data();
    const app::DeviceEditorOps* ops = app::FindDeviceEditor(name);
    if (editor == active && ops && ops->StartResponseTimer)
        ops->StartResponseTimer(editor);
}
