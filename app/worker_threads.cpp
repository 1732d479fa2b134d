#include "app/worker_threads.h"

#include "app/device_editor.h"
#include "app/form2.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "platform/dialogs.h"
#include "platform/thread_call.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <chrono>

TWorkerThread::TWorkerThread() {
    // Freed on the main thread once it has ended and its completion handler has run.
    connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::QueuedConnection);
}

void TWorkerThread::Synchronize(const std::function<void()>& fn) {
    platform::runOnMainThread(fn);
}

void BootThread::run() {
    while (!Terminated()) {
        try {
            Synchronize([] {
                if (MainForm)
                    MainForm->DispatchReceivedBytes();
            });
            msleep(1);
            Synchronize([] {
                if (MainForm)
                    MainForm->DispatchBootTick();
            });
            msleep(1);
        } catch (...) {
            // a failed pass is tried again in the next one
        }
    }
}

CfgThread::CfgThread() {
    setObjectName("CfgThread");
} // the name debuggers show

void CfgThread::run() {
    while (!Terminated()) {
        try {
            if (MainForm)
                MainForm->DispatchCfgTick();
            Synchronize([] {
                if (MainForm)
                    MainForm->DispatchReceivedBytes();
            });
            msleep(1);
        } catch (...) {
        }
    }
}

void CfgThread::ShowMessageSync(const QString& text) {
    message_ = text;
    Synchronize([this] {
        platform::MessageDlg(message_, platform::MsgDlgType::Information, platform::mbOK);
    });
}

// ---- the main window's side ----

// Workers run at the lowest normal priority: Linux's idle class can starve them for seconds on a
// busy machine, which would stall a firmware update or a write.
void TMainForm::StartBootThread() {
    if (ThreadCount != 0)
        return;
    ++ThreadCount;
    auto* t = new BootThread();
    BootThreadRef = t;
    connect(t, &QThread::finished, this, [this] { app::RunGuarded([&] { BootThreadDone(); }); });
    t->start(QThread::LowestPriority);
}

void TMainForm::BootThreadDone() {
    --ThreadCount;
    portOffAfterWorker();
}

// A worker can end while the program shuts down, after the settings dialog is gone; the main
// window then closes the port itself.
void TMainForm::portOffAfterWorker() {
    if (Form2)
        Form2->PortOff();
}

void TMainForm::DispatchBootTick() {
    QWidget* active = ActiveEditor();
    QString name = app::DeviceClassName(active);
    QWidget* editor = name == app::kClassHX2   ? EditorHX2.data()
                      : name == app::kClassHX3 ? EditorHX3.data()
                      : name == app::kClassJQ8 ? EditorJQ8.data()
                                               : nullptr;
    if (!editor || editor != active)
        return;
    const app::DeviceEditorOps* ops = app::FindDeviceEditor(name);
    if (ops && ops->FirmwareTick)
        ops->FirmwareTick(editor);
}

void TMainForm::StartCfgThread() {
    ++ThreadCount; // each running worker counts
    auto* t = new CfgThread();
    CfgThreadRef = t;
    connect(t, &QThread::finished, this, [this] { app::RunGuarded([&] { CfgThreadDone(); }); });
    t->start(QThread::LowestPriority);
}

void TMainForm::CfgThreadDone() {
    --ThreadCount;
    Update1->setEnabled(true);
    ReadDevice1->setEnabled(true);
    WriteDevice1->setEnabled(true);
    Button5->setEnabled(true);
    Button6->setEnabled(true);
    ToolButton9->setEnabled(true);
    portOffAfterWorker();
}

void TMainForm::DispatchCfgTick() {
    // Which child is active is a question for the main thread; the step itself runs here.
    QWidget* editor = nullptr;
    const app::DeviceEditorOps* ops = nullptr;
    platform::runOnMainThread([&] {
        QWidget* active = ActiveEditor();
        if (active && app::DeviceClassName(active) == app::kClassHX3 && EditorHX3 == active) {
            editor = active;
            ops = app::FindDeviceEditor(app::kClassHX3);
        }
    });
    if (editor && ops && ops->SendConfigBlocks)
        ops->SendConfigBlocks(editor);
}

void TMainForm::stopWorkers() {
    // Workers call into this thread and wait, so keep serving their calls while they end.
    QList<QPointer<TWorkerThread>> running;
    for (TWorkerThread* t : {static_cast<TWorkerThread*>(BootThreadRef.data()),
                             static_cast<TWorkerThread*>(CfgThreadRef.data())})
        if (t) {
            t->Terminate();
            running << t;
        }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (const QPointer<TWorkerThread>& t : running) {
        while (t && !t->wait(5) && std::chrono::steady_clock::now() < giveUp)
            QCoreApplication::processEvents();
    }
}
