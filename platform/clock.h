#pragma once
// Millisecond clock of the device waits: a 32-bit count that wraps, as the programs expect of
// timeGetTime. Tests replace the source to drive time-outs without sleeping.
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

using MillisecondSource = std::function<uint32_t()>;

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t timeGetTime();

// Replaces the source; an empty function restores the monotonic clock.
void setMillisecondSource(MillisecondSource source);

// Milliseconds from `start` to `now`, correct across one wrap of the counter.
inline uint32_t elapsedSince(uint32_t start, uint32_t now) { return now - start; }

// Something that acts at moments of the hand-driven clock (the class library's timers). While a
// ManualClock moves forward it stops at every moment an observer names and lets it act there, so
// what happens at 94 ms happens with the clock reading 94 ms. Observers live on the main thread.
class ManualClockObserver {
public:
    virtual ~ManualClockObserver() = default;
    // Milliseconds from `now` to the observer's next moment (0: due already); none: nothing due.
    virtual std::optional<uint32_t> dueIn(uint32_t now) = 0;
    // The clock stands at a moment the observer named.
    virtual void reached(uint32_t now) = 0;
    // A hand-driven clock was installed (true) or removed (false).
    virtual void manualClockChanged(bool active) { (void)active; }
};

void addManualClockObserver(ManualClockObserver* observer);
void removeManualClockObserver(ManualClockObserver* observer);
// Whether a ManualClock is in force.
bool manualClockActive();

// A hand-driven clock for tests; installs itself while alive.
class ManualClock {
public:
    explicit ManualClock(uint32_t start = 0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    // Moves forward, stopping at each moment an observer is due (its timers fire there).
    void advance(uint32_t ms);
    // Jumps without stopping on the way; what fell due fires at the next advance.
    void set(uint32_t ms) { now_ = ms; }
    uint32_t now() const { return now_; }

private:
    uint32_t now_;
};

} // namespace platform
