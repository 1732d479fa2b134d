#pragma once
// The per-byte handling of what a panel or a bootloader sends, shared by the three device editors.
//
// Each editor owns one DeviceReply for its model and forwards every received byte to
// DeviceReply::OnDeviceByte. The engine keeps the editor's own capture state (version text, panel
// clock), works on the session's shared token and raw-receive state (SharedReplyState), and
// reaches everything else through ReplyEffects callbacks. An empty callback does nothing (a
// firmwareLoaded without a callback counts as "no file loaded").
//
// Per byte, in this order: raw image (HX2, HX3), version capture, clock capture (HX2, HX3), token
// assembly and the model's reply table. Runs on the main thread only.
//
// An editor fills the editor half of ReplyEffects itself and the program half from its host,
// and forwards every received byte and its response time-out.
//
// A raw receive ends when its last byte arrives, on the response time-out, and when a read
// starts. "CFGDATASEND" in the JQ8 window sets the raw mode as the panels do but stores nothing;
// the window has no response timer, so the next read ends it (or EndRawReceive()).
#include "link/protocol/device_codec.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace devlink {

enum class PanelModel { HX2, HX3, JQ8 };

// The session's fields the engine works on. TokenBuf holds at least 20 characters.
struct SharedReplyState {
    char* TokenBuf = nullptr;
    int32_t* TokenLen = nullptr;
    uint8_t* CfgRxMode = nullptr;
    uint32_t* CfgRxCount = nullptr;
};

struct ReplyEffects {
    // program
    std::function<void(const QString&)> log;            // a line in the terminal pane
    std::function<void(const QString&)> showMessage;    // information box, OK
    std::function<void(const QString&)> errorBox;       // error box, Abort
    std::function<void(const QString&)> setVersionText; // status panel 3
    std::function<void()> closeProgress;                // the progress window
    std::function<void()> startIdleTimer;               // the main window's Timer1
    std::function<void()> portOff;                      // the session's port switch
    std::function<void(uint8_t)> sendByte;
    std::function<bool()> firmwareLoaded; // FwLoaded
    std::function<void()> firmwareBoot;   // FwSent := 0, FwUpdating := 1, FwMaySend := 1, cursor 0
    std::function<void()> firmwareAck;    // FwMaySend := 1
    // editor
    std::function<void()> stopResponseTimer; // the editor's Timer1
    std::function<void()> stopClockTimer;    // the editor's Timer2
    std::function<void(const QString&)> setClockLabel;
    std::function<void()> stopFirmwareUpdate;
    // JQ8: the bootloader restarted ("RESET"), which ends the update (stopFirmwareUpdate when
    // unset); after the last record it is the device's word that it took the whole file.
    std::function<void()> firmwareReset;
    // An update waited for its device, and another device's bootloader greeted (its greeting).
    std::function<void(const QString&)> wrongBootloader;
    std::function<void()> showImage;      // after a received image was checked and decoded in place
    std::function<void()> cfgOkSeen;      // HX3: CfgOkSeen := 1
    std::function<void()> writeErrorSeen; // HX3: WriteErrorSeen := 1
};

class DeviceReply {
public:
    // `image` is the editor's image storage (HX2, HX3); it must hold at least the model's
    // TransferLength bytes, and HX3 clears its first 16384 bytes (or all, when smaller) on
    // "CFGDATASEND". JQ8 takes no image.
    DeviceReply(PanelModel model, SharedReplyState shared, ReplyEffects effects,
                uint8_t* image = nullptr, size_t imageCapacity = 0);

    // Handles one received byte. False only when an HX3 image was refused for its version.
    bool OnDeviceByte(uint8_t byte);

    // The editor's response timer ran out: stop it, end a raw receive that is still open (so that
    // late bytes are not stored as image bytes), close the port, "Device Not Responding", close
    // the progress window.
    void ResponseTimeout();

    // Ends a raw receive left open (a read starting, a time-out).
    void EndRawReceive() { *shared_.CfgRxMode = 0; }

    PanelModel model() const { return model_; }
    ReplyEffects& effects() { return effects_; }
    // Bytes of a raw receive: 8196 (HX2), 12294 (HX3), 0 (JQ8).
    static uint32_t TransferLength(PanelModel m);

    // Version capture.
    char VersionText[51] = {};
    int32_t VersionLen = 0;
    uint8_t VersionCapture = 0;
    // Clock capture.
    uint8_t ClockBytes[6] = {};
    int32_t ClockLen = 0;
    uint8_t ClockCapture = 0;

private:
    bool completeRawReceive();
    bool applyReply(const char* token);
    void call(const std::function<void()>& f) {
        if (f)
            f();
    }
    void call(const std::function<void(const QString&)>& f, const QString& text) {
        if (f)
            f(text);
    }

    PanelModel model_;
    SharedReplyState shared_;
    ReplyEffects effects_;
    uint8_t* image_;
    size_t imageCapacity_;
};

// The clock label's text of six clock bytes: "yy/mm/dd hh:mm:ss" (HX2) or "20yy/..." (HX3).
QString FormatPanelClock(PanelModel model, const uint8_t bytes[6]);

} // namespace devlink
