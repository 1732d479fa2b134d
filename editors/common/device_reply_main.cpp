// The engine's link to the running main window.
#include "app/form2.h"
#include "app/main_form.h"
#include "app/small_forms.h"
#include "editors/common/device_reply.h"
#include "platform/dialogs.h"
#include "platform/thread_call.h"

namespace devreply {

// Hands out pointers to the window's own token buffer and counters, so the engine and the window
// work on the same state; the result must not be used after the window is gone. Without a window
// it is empty.
SharedReplyState MainWindowReplyState() {
    if (!MainForm)
        return {};
    return {MainForm->TokenBuf, &MainForm->TokenLen, &MainForm->CfgRxMode, &MainForm->CfgRxCount};
}

// Fills only the empty slots. The callbacks capture nothing and test the global forms at each
// call, so they can be bound before a window exists and do nothing while it is null.
void BindMainWindowEffects(ReplyEffects& e) {
    auto fill = [](auto& slot, auto fn) {
        if (!slot)
            slot = fn;
    };
    fill(e.log, [](const QString& line) {
        if (MainForm)
            MainForm->Log(line);
    });
    // Called directly within the effect, not queued as DeviceEditorHost::BindEffects does.
    fill(e.showMessage, [](const QString& text) { platform::ShowMessage(text); });
    fill(e.errorBox, [](const QString& text) {
        platform::MessageDlg(text, platform::MsgDlgType::Error, platform::mbAbort);
    });
    fill(e.setVersionText, [](const QString& text) {
        if (MainForm)
            MainForm->SetStatusText(3, text);
    });
    fill(e.closeProgress, [] {
        if (!Form1)
            return;
        // A widget may be touched only on the main thread; from another one the close is queued
        // and happens after this call returns.
        if (platform::isMainThread())
            Form1->close();
        else
            QMetaObject::invokeMethod(Form1, &QWidget::close, Qt::QueuedConnection);
    });
    fill(e.startIdleTimer, [] {
        if (MainForm)
            MainForm->StartIdleTimer();
    });
    fill(e.portOff, [] {
        if (Form2)
            Form2->PortOff();
    });
    fill(e.sendByte, [](uint8_t b) {
        if (MainForm)
            MainForm->SendByte(b);
    });
    fill(e.firmwareLoaded, [] { return MainForm && MainForm->FwLoaded != 0; });
    // Restarts the transfer from offset 0 with the first send already permitted.
    fill(e.firmwareBoot, [] {
        if (!MainForm)
            return;
        MainForm->FwSent = 0;
        MainForm->FwUpdating = 1;
        MainForm->FwMaySend = 1;
        MainForm->FwCursor = 0;
    });
    fill(e.firmwareAck, [] {
        if (MainForm)
            MainForm->FwMaySend = 1;
    });
}

} // namespace devreply
