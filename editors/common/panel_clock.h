#pragma once
// The "Set Panel Timer" and "Read Panel Timer" buttons of the HX2 and HX3 editors. The answer to
// a read arrives through the reply engine's clock capture.
class QTimer;

namespace editors {
class DeviceEditorHost;
}

namespace editors::common {

// Opens the stored port, waits 100 ms, sends the set-clock frame of the local time and starts the
// idle close. No answer is awaited.
void SetPanelClock(DeviceEditorHost& host);
// Opens the stored port, waits 100 ms, sends "\rGetTimer" and starts `clockTimer` (1000 ms).
void RequestPanelClock(DeviceEditorHost& host, QTimer* clockTimer);
// The clock timer ran out: stop it and close the port; the label keeps its text.
void PanelClockTimeout(DeviceEditorHost& host, QTimer* clockTimer);

} // namespace editors::common
