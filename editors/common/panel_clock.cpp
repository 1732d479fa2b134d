/*
 * Sends the set and read commands for the panel's clock through the host's device session. Both
 * open the port first and send nothing if it did not connect. What closes the port later differs:
 * the session's idle timer after a set, the caller's `clockTimer`, through PanelClockTimeout,
 * after a read.
 */
#include "editors/common/panel_clock.h"

#include "editors/common/device_editor_host.h"
#include "link/protocol/panel_clock.h"
#include "link/session/device_session.h"

#include <QTimer>

namespace editors::common {

namespace {
// False when the port did not open (the session has said why).
bool openPort(devlink::DeviceSession& s) {
    s.PortOn();
    s.WaitMs(100);
    return s.Port().Connected();
}
} // namespace

void SetPanelClock(DeviceEditorHost& host) {
    const std::vector<uint8_t> frame = devlink::SetTimerFrame(devlink::PanelClockNow());
    devlink::DeviceSession& s = host.Session();
    if (!openPort(s))
        return;
    s.SendBuffer(frame.data(), static_cast<uint32_t>(frame.size()));
    s.StartIdleTimer();
}

void RequestPanelClock(DeviceEditorHost& host, QTimer* clockTimer) {
    devlink::DeviceSession& s = host.Session();
    if (!openPort(s))
        return;
    const std::vector<uint8_t> frame = devlink::GetTimerFrame();
    s.SendBuffer(frame.data(), static_cast<uint32_t>(frame.size()));
    clockTimer->start();
}

void PanelClockTimeout(DeviceEditorHost& host, QTimer* clockTimer) {
    // A QTimer repeats unless it is single-shot, so it is stopped before the port closes.
    clockTimer->stop();
    host.Session().PortOff();
}

} // namespace editors::common
