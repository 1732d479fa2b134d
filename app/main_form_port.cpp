// The window's side of the exchange: the Connect and Disconnect buttons, the read command, and
// what the editors ask of their host around a write or an update.
#include "app/form2.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "app/worker_threads.h"
#include "editors/common/device_editor.h"
#include "editors/common/device_editor_host.h"
#include "link/serial_errors.h"
#include "platform/dialogs.h"
#include "platform/serial/port_list.h"
#include "platform/thread_call.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>
#include <chrono>
#include <cstring>

QString TMainForm::PortFailureText(const devlink::ESerialPort& error) const {
    if (dynamic_cast<const devlink::NoPortChosen*>(&error))
        return MessageText("NoPortText");
    if (error.Port.empty() || error.Code != devlink::CE_OpenFailed + 1)
        return {};
    const QString port = QString::fromLocal8Bit(error.Port);
    switch (devlink::ClassifyOpenFailure(error.WinCode)) {
    case devlink::PortOpenFailure::Missing:
        return MessageText("PortMissingText").arg(port);
    case devlink::PortOpenFailure::NoPermission:
        return MessageText("PortDeniedText")
            .arg(port, QString::fromLocal8Bit(platform::serial::portGroup(error.Port)));
    case devlink::PortOpenFailure::InUse:
        return MessageText("PortBusyText").arg(port);
    case devlink::PortOpenFailure::Unplugged:
        return MessageText("PortUnpluggedText").arg(port);
    case devlink::PortOpenFailure::NotSerial:
        return MessageText("PortNotSerialText").arg(port);
    case devlink::PortOpenFailure::Other:
        break;
    }
    return MessageText("PortFailedText")
        .arg(port, QString::fromLocal8Bit(std::strerror(error.WinCode)),
             QString::number(error.WinCode));
}

void TMainForm::ToolButton10Click() {
    session_->PortOn();
}
void TMainForm::ToolButton11Click() {
    session_->PortOff();
}

void TMainForm::ReadDevice1Click() {
    session_->StartRead();
    QWidget* active = ActiveEditor();
    QString name = editors::DeviceClassName(active);
    if (name != editors::kClassHX2 && name != editors::kClassHX3)
        return; // the port stays open
    QWidget* editor = name == editors::kClassHX2 ? EditorHX2.data() : EditorHX3.data();
    const editors::DeviceEditorOps* ops = editors::FindDeviceEditor(name);
    if (editor == active && ops && ops->StartResponseTimer)
        ops->StartResponseTimer(editor);
}

// ---- what the session asks ----

void TMainForm::BytesSent(int count) {
    if (!Form1)
        return;
    Form1->StepBy(count);
    // The HX2 write sends and waits on this thread: the bar is drawn at each step, since no
    // event is served until the write is done.
    if (platform::isMainThread() && Form1->isVisible())
        Form1->ProgressBar1->repaint();
}

void TMainForm::PortSwitched(bool on) {
    // The settings dialog's check box only mirrors the switch.
    if (Form2)
        Form2->CheckBox1->setChecked(on);
}

bool TMainForm::DeliverByte(uint8_t byte) {
    // The active child is looked up for every byte: a byte may close an editor.
    QWidget* active = ActiveEditor();
    if (!active)
        return false;
    QString name = editors::DeviceClassName(active);
    QWidget* editor = name == editors::kClassHX2   ? EditorHX2.data()
                      : name == editors::kClassHX3 ? EditorHX3.data()
                      : name == editors::kClassJQ8 ? EditorJQ8.data()
                                                   : nullptr;
    if (!editor || editor != active)
        return false; // a child the dispatch does not know
    const editors::DeviceEditorOps* ops = editors::FindDeviceEditor(name);
    if (!ops || !ops->OnDeviceByte)
        return false;
    ops->OnDeviceByte(editor, byte);
    return true;
}

// ---- the editors' host ----

void TMainForm::ShowProgress(int maximum) {
    if (!Form1)
        return;
    Form1->ProgressBar1->setVisible(true);
    Form1->ProgressBar1->setRange(0, maximum);
    Form1->ProgressBar1->setValue(0);
    Form1->show();
    // Before anything is sent the window system is let to map the window, once and briefly
    // (input excluded), so that it can be drawn while the write keeps this thread busy.
    QElapsedTimer mapping;
    mapping.start();
    while (Form1->windowHandle() && !Form1->windowHandle()->isExposed() && mapping.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    Form1->repaint();
}

void TMainForm::CloseProgress() {
    if (!Form1)
        return;
    if (platform::isMainThread())
        Form1->close();
    else
        QMetaObject::invokeMethod(Form1, &QWidget::close, Qt::QueuedConnection);
}

void TMainForm::SetDeviceCommandsEnabled(bool enabled) {
    for (QAction* a : {Update1, ReadDevice1, WriteDevice1, ToolButton9})
        a->setEnabled(enabled);
    Button5->setEnabled(enabled);
    Button6->setEnabled(enabled);
}

void TMainForm::ShowWorkerMessage(const QString& text) {
    // The worker ends (and closes the port) while the box is up.
    editors::ShowAfterExchange(
        [text] { platform::MessageDlg(text, platform::MsgDlgType::Information, platform::mbOK); });
}

void TMainForm::EndConfigWrite() {
    if (auto* thread = qobject_cast<CfgThread*>(QThread::currentThread()))
        thread->Terminate();
}

void TMainForm::StopFirmwarePump() {
    if (BootThreadRef)
        BootThreadRef->Terminate();
}

void TMainForm::WaitForEndingPump() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (BootThreadRef && BootThreadRef->Terminated() &&
           std::chrono::steady_clock::now() < giveUp) {
        BootThreadRef->wait(5);
        // The pump's last calls are served; the user's input waits until the update goes on.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
