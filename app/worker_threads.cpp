#include "app/worker_threads.h"

#include "app/hooks.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "editors/common/device_editor.h"
#include "platform/thread_call.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <mutex>

namespace {
std::mutex completionPostLock;
TWorkerThread::CompletionPost& completionPost() {
    static TWorkerThread::CompletionPost post;
    return post;
}
} // namespace

void TWorkerThread::SetCompletionPost(CompletionPost post) {
    std::lock_guard lock(completionPostLock);
    completionPost() = std::move(post);
}

TWorkerThread::TWorkerThread() {
    // One call on the main thread runs the handler, then frees the thread: two calls, each
    // posted from the ending thread, could run with the free first (the main thread takes the
    // first before the second is posted), and a waiter would go on before the port was closed.
    connect(
        this, &QThread::finished, this,
        [this] {
            std::function<void()> call = [self = QPointer<TWorkerThread>(this)] {
                if (!self)
                    return;
                if (self->OnDone)
                    self->OnDone();
                self->deleteLater();
            };
            CompletionPost post;
            {
                std::lock_guard lock(completionPostLock);
                post = completionPost();
            }
            if (post)
                post(std::move(call));
            else
                platform::queueOnMainThread(std::move(call));
        },
        Qt::DirectConnection);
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

// ---- the main window's side ----

// Workers run at the lowest normal priority: Linux's idle class can starve them for seconds on a
// busy machine, which would stall a firmware update or a write.
void TMainForm::StartBootThread() {
    if (ThreadCount != 0)
        return;
    ++ThreadCount;
    auto* t = new BootThread();
    BootThreadRef = t;
    t->OnDone = [window = QPointer<TMainForm>(this)] {
        if (window)
            app::RunGuarded([&] { window->BootThreadDone(); });
    };
    t->start(QThread::LowestPriority);
}

void TMainForm::BootThreadDone() {
    --ThreadCount;
    session_->PortOff();
}

void TMainForm::DispatchBootTick() {
    QWidget* active = ActiveEditor();
    QString name = editors::DeviceClassName(active);
    QWidget* editor = name == editors::kClassHX2   ? EditorHX2.data()
                      : name == editors::kClassHX3 ? EditorHX3.data()
                      : name == editors::kClassJQ8 ? EditorJQ8.data()
                                                   : nullptr;
    if (!editor || editor != active)
        return;
    const editors::DeviceEditorOps* ops = editors::FindDeviceEditor(name);
    if (ops && ops->FirmwareTick)
        ops->FirmwareTick(editor);
}

void TMainForm::StartCfgThread() {
    ++ThreadCount; // each running worker counts
    auto* t = new CfgThread();
    CfgThreadRef = t;
    t->OnDone = [window = QPointer<TMainForm>(this)] {
        if (window)
            app::RunGuarded([&] { window->CfgThreadDone(); });
    };
    t->start(QThread::LowestPriority);
}

void TMainForm::CfgThreadDone() {
    --ThreadCount;
    SetDeviceCommandsEnabled(true);
    session_->PortOff();
}

void TMainForm::DispatchCfgTick() {
    // Which child is active is a question for the main thread; the step itself runs here.
    QWidget* editor = nullptr;
    const editors::DeviceEditorOps* ops = nullptr;
    platform::runOnMainThread([&] {
        QWidget* active = ActiveEditor();
        if (active && editors::DeviceClassName(active) == editors::kClassHX3 &&
            EditorHX3 == active) {
            editor = active;
            ops = editors::FindDeviceEditor(editors::kClassHX3);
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
    // The user's input waits meanwhile: a command clicked now would start what is being ended.
    // Calls already posted are served before the first wait, so that what came before the close
    // is seen during it however soon a worker ends.
    for (const QPointer<TWorkerThread>& t : running) {
        while (t && std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (!t || t->wait(5))
                break;
        }
    }
}
