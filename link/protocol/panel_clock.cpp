/*
 * Builds the byte frames that set and query a panel's clock, and supplies the current time from a
 * replaceable source. The source is shared by the whole process and guarded by a mutex; the frame
 * functions use just the time they are given.
 */
#include "link/protocol/panel_clock.h"

#include <cstring>
#include <mutex>

namespace devlink {

namespace {
std::mutex sourceLock;
std::function<QDateTime()> clockSource;

// Copies the characters without the terminating zero, which must not be sent.
std::vector<uint8_t> text(const char* s) {
    return std::vector<uint8_t>(s, s + std::strlen(s));
}
} // namespace

std::array<uint8_t, 6> ClockPayload(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    // The fields are binary, not digits: 2024-03-05 09:07:00 gives 24, 3, 5, 9, 7, 0.
    return {static_cast<uint8_t>((d.year() - 2000) & 0xFF),
            static_cast<uint8_t>(d.month()),
            static_cast<uint8_t>(d.day()),
            static_cast<uint8_t>(t.hour()),
            static_cast<uint8_t>(t.minute()),
            static_cast<uint8_t>(t.second())};
}

std::vector<uint8_t> SetTimerFrame(const QDateTime& local) {
    std::vector<uint8_t> frame = text("\rSetTimer");
    const auto payload = ClockPayload(local);
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

std::vector<uint8_t> GetTimerFrame() {
    return text("\rGetTimer");
}

// The lock is held while the source runs, so a source must not call this function or
// SetPanelClockSource.
QDateTime PanelClockNow() {
    std::lock_guard guard(sourceLock);
    return clockSource ? clockSource() : QDateTime::currentDateTime();
}

void SetPanelClockSource(std::function<QDateTime()> source) {
    std::lock_guard guard(sourceLock);
    clockSource = std::move(source);
}

} // namespace devlink
