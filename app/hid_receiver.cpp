/*
 * Gives the main window ownership of a USB receiver whose captureless callbacks get the window
 * back through their user pointer.
 */
#include "app/hid_receiver.h"

#include "app/main_form.h"
#include "link/hid.h"

namespace app {

void StartHidReceiver(TMainForm* form, const platform::hid::HidrawPaths& paths) {
    form->Hid = std::make_unique<devlink::THID>(paths);
    devlink::THIDbase* base = form->Hid->Base();
    base->SetStatusCallback(
        [](void* user, const QString& text) {
            static_cast<TMainForm*>(user)->HidLogLine(user, text);
        },
        form);
    base->SetDataCallback(
        [](void* user, const uint8_t* data, int8_t length) {
            static_cast<TMainForm*>(user)->HidPacketReceived(user, data, length);
        },
        form);
    // Started last, so that its first status line or packet finds both callbacks bound.
    base->StartHid();
}

} // namespace app
