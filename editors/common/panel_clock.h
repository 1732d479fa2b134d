#pragma once
// Setting and reading the panel clock ("Set Panel Timer" / "Read Panel Timer"), shared by the HX2
// and HX3 editors. The answer to a read arrives through the reply engine's clock capture.
#include <QDateTime>
#include <array>
#include <cstdint>
#include <functional>

class QTimer;

namespace devreply {

// Year minus 2000 (low 8 bits), month, day, hour, minute, second.
std::array<uint8_t, 6> ClockPayload(const QDateTime& local);

// The computer's local time; tests replace the source (an empty one restores the real clock).
QDateTime PanelClockNow();
void SetPanelClockSource(std::function<QDateTime()> source);

// Opens the stored port, waits 100 ms, sends "\rSetTimer" and the payload of the local time and
// starts the main window's idle timer. No answer is awaited.
void SetPanelClock();
// Opens the stored port, waits 100 ms, sends "\rGetTimer" and starts `clockTimer` (1000 ms).
void RequestPanelClock(QTimer* clockTimer);
// The clock timer ran out: stop it and close the port; the label keeps its text.
void PanelClockTimeout(QTimer* clockTimer);

} // namespace devreply
