#pragma once
// Millisecond clock of the device waits: a 32-bit count that wraps, as the programs expect of
// timeGetTime. Tests replace the source to drive time-outs without sleeping.
#include <cstdint>
#include <functional>

namespace platform {

using MillisecondSource = std::function<uint32_t()>;

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t timeGetTime();

// Replaces the source; an empty function restores the monotonic clock.
void setMillisecondSource(MillisecondSource source);

// Milliseconds from `start` to `now`, correct across one wrap of the counter.
inline uint32_t elapsedSince(uint32_t start, uint32_t now) { return now - start; }

// A hand-driven clock for tests; installs itself while alive.
class ManualClock {
public:
    explicit ManualClock(uint32_t start = 0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void advance(uint32_t ms) { now_ += ms; }
    void set(uint32_t ms) { now_ = ms; }
    uint32_t now() const { return now_; }

private:
    uint32_t now_;
};

} // namespace platform
