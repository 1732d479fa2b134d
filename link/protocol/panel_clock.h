#pragma once
// The panel clock's frames: "\rSetTimer" with six bytes of local time, and "\rGetTimer", whose
// answer the reply engine captures.
#include <QDateTime>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace devlink {

// Year minus 2000 (low 8 bits), month, day, hour, minute, second.
std::array<uint8_t, 6> ClockPayload(const QDateTime& local);
// "\rSetTimer" and the payload of `local`.
std::vector<uint8_t> SetTimerFrame(const QDateTime& local);
// "\rGetTimer".
std::vector<uint8_t> GetTimerFrame();

// The computer's local time; tests replace the source (an empty one restores the real clock).
QDateTime PanelClockNow();
void SetPanelClockSource(std::function<QDateTime()> source);

} // namespace devlink
