/*
 * Fires TTimer events from a QTimer, or from the hand-driven clock while that is active. Each
 * timer registers with one shared TimerClock, and update() picks the source anew whenever the
 * settings or the clock mode change. Both sources end in tick(), which runs the handler and passes
 * its exceptions to the application.
 */
#include "classlib/controls/timer.h"

#include "platform/app_exception.h"
#include "platform/clock.h"

#include <algorithm>
#include <vector>

namespace classlib {

// Runs the timers on the hand-driven clock while one is in force.
class TimerClock : public platform::ManualClockObserver {
public:
    // Allocated once and never deleted, so timers destroyed late in the program can still
    // unregister.
    static TimerClock& instance() {
        static TimerClock* clock = [] {
            auto* c = new TimerClock;
            platform::addManualClockObserver(c);
            return c;
        }();
        return *clock;
    }

    std::vector<TTimer*> timers;
    uint64_t starts = 0;

    std::optional<uint32_t> dueIn(uint32_t now) override {
        std::optional<uint32_t> best;
        for (TTimer* t : timers) {
            if (!t->onTestClock_)
                continue;
            // The signed difference stays right when the 32-bit clock wraps: due 5 at now
            // 4294967291 gives 10. Overdue timers report 0.
            const auto left = static_cast<int32_t>(t->due_ - now);
            const uint32_t in = left < 0 ? 0u : static_cast<uint32_t>(left);
            if (!best || in < *best)
                best = in;
        }
        return best;
    }

    void reached(uint32_t now) override {
        // The earliest due timer; of those due together, the one started first.
        TTimer* next = nullptr;
        int32_t nextLeft = 0;
        for (TTimer* t : timers) {
            if (!t->onTestClock_)
                continue;
            const auto left = static_cast<int32_t>(t->due_ - now);
            if (left > 0)
                continue;
            if (!next || left < nextLeft ||
                (left == nextLeft && t->startOrder_ < next->startOrder_)) {
                next = t;
                nextLeft = left;
            }
        }
        if (!next)
            return;
        // The next due time is set before the handler runs, so a handler that changes or stops the
        // timer has the last word. One call fires one timer.
        next->due_ = now + static_cast<uint32_t>(next->interval_);
        next->tick();
    }

    void manualClockChanged(bool) override {
        // Iterates over a copy and checks membership again, as the list may change during the
        // updates.
        const std::vector<TTimer*> all = timers;
        for (TTimer* t : all)
            if (std::find(timers.begin(), timers.end(), t) != timers.end())
                t->update();
    }
};

TTimer::TTimer(TComponent* owner) : TComponent(nullptr) {
    if (owner)
        owner->InsertComponent(this);
    TimerClock::instance().timers.push_back(this);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    update();
}

TTimer::~TTimer() {
    auto& all = TimerClock::instance().timers;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void TTimer::SetEnabled(bool value) {
    if (value == enabled_)
        return;
    enabled_ = value;
    update();
}

void TTimer::SetInterval(int milliseconds) {
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    update();
}

// Always starts a full new interval; elapsed time is dropped.
void TTimer::update() {
    timer_.stop();
    onTestClock_ = false;
    if (!enabled_ || interval_ <= 0)
        return;
    if (platform::manualClockActive()) {
        onTestClock_ = true;
        due_ = platform::timeGetTime() + static_cast<uint32_t>(interval_);
        startOrder_ = ++TimerClock::instance().starts;
    } else {
        timer_.start(interval_);
    }
}

void TTimer::tick() {
    // Keeps handler exceptions from travelling through Qt's event loop.
    try {
        Timer();
    } catch (...) {
        platform::HandleApplicationException(std::current_exception());
    }
}

void TTimer::Timer() {
    if (OnTimer)
        OnTimer(this);
}

} // namespace classlib
