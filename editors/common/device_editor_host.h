#pragma once
// What a device editor may ask of the program. The program hands its host to every editor it
// creates; editor tests pass a fake one.
#include "link/protocol/device_reply.h"

#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QWidget;

namespace devlink {
class DeviceSession;
}

namespace editors {

// Shows a box that ends an exchange once the step that ended it has returned: closing the port
// after the exchange (the idle close, a worker's end, a pump's end) does not wait for the user to
// dismiss the box.
void ShowAfterExchange(std::function<void()> box);

class DeviceEditorHost {
public:
    virtual ~DeviceEditorHost() = default;

    // The exchange with the device: port switch, sending, waits, receive state and the firmware
    // file. Sending raises when the port fails.
    virtual devlink::DeviceSession& Session() = 0;

    // Status-bar panel 3: the version the panel or bootloader reported.
    virtual QString PanelVersion() const = 0;
    virtual void SetPanelVersion(const QString& text) = 0;
    // A line in the terminal pane; any thread.
    virtual void Log(const QString& line) = 0;

    // The progress window around a write; CloseProgress from any thread.
    virtual void ShowProgress(int maximum) = 0;
    virtual void CloseProgress() = 0;
    // The device commands (read, write, update and their buttons) during a write.
    virtual void SetDeviceCommandsEnabled(bool enabled) = 0;

    // The configuration-write worker: it calls the active editor's SendConfigBlocks on itself.
    virtual void StartConfigWrite() = 0;
    // From the worker: an information box on the main thread, shown after the exchange
    // (ShowAfterExchange); the worker goes on.
    virtual void ShowWorkerMessage(const QString& text) = 0;
    // From the worker: its last pass.
    virtual void EndConfigWrite() = 0;

    // The boot pump: drains the receive ring and calls the active editor's FirmwareTick.
    virtual void StartFirmwarePump() = 0;
    // Asks the pump to end; it closes the port when it has.
    virtual void StopFirmwarePump() = 0;
    // Waits (serving the event loop) until a pump asked to end has ended.
    virtual void WaitForEndingPump() = 0;

    // The program's current file, the Devices menu and translation.
    virtual void SetFileName(const QString& name) = 0;
    virtual void ResetDeviceMenu() = 0;
    virtual void TranslateForm(QWidget* form, const QString& languageFile) = 0;
    // The program's firmware-update command, which an editor's own button may share.
    virtual QAction* UpdateCommand() = 0;

    // The program half of a reply engine's effects: log, messages, version panel, progress
    // window, idle close, port switch, firmware flags. Callbacks already set are kept.
    void BindEffects(devlink::ReplyEffects& effects);
};

} // namespace editors
