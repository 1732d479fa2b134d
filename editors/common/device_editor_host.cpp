/*
 * Supplies default reply effects that act on the host and its session, and defers message boxes to
 * the main thread's queue. Slots the caller has filled first are kept.
 */
#include "editors/common/device_editor_host.h"

#include "link/session/device_session.h"
#include "platform/dialogs.h"
#include "platform/thread_call.h"

namespace editors {

void ShowAfterExchange(std::function<void()> box) {
    platform::queueOnMainThread(std::move(box));
}

void DeviceEditorHost::BindEffects(devlink::ReplyEffects& e) {
    auto fill = [](auto& slot, auto fn) {
        if (!slot)
            slot = fn;
    };
    // The effects hold this pointer and the host's, so both must outlive them.
    devlink::DeviceSession* s = &Session();
    fill(e.log, [this](const QString& line) { Log(line); });
    fill(e.showMessage,
         [](const QString& text) { ShowAfterExchange([text] { platform::ShowMessage(text); }); });
    fill(e.errorBox, [](const QString& text) {
        ShowAfterExchange(
            [text] { platform::MessageDlg(text, platform::MsgDlgType::Error, platform::mbAbort); });
    });
    fill(e.setVersionText, [this](const QString& text) { SetPanelVersion(text); });
    fill(e.closeProgress, [this] { CloseProgress(); });
    fill(e.startIdleTimer, [s] { s->StartIdleTimer(); });
    fill(e.portOff, [s] { s->PortOff(); });
    fill(e.sendByte, [s](uint8_t b) { s->SendByte(b); });
    fill(e.firmwareLoaded, [s] { return s->Fw.Loaded != 0; });
    // Rewinds to the first record and permits one send; the next FirmwareTick does the sending.
    fill(e.firmwareBoot, [s] {
        s->Fw.Sent = 0;
        s->Fw.Updating = 1;
        s->Fw.MaySend = 1;
        s->Fw.Cursor = 0;
    });
    // FirmwareTick clears MaySend after each record, so one acknowledgement releases one record.
    fill(e.firmwareAck, [s] { s->Fw.MaySend = 1; });
}

} // namespace editors
