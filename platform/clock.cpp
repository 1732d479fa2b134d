/*
 * Supplies the millisecond count, from the steady clock or from a replacement source. A
 * ManualClock installs itself as that source, tells the observers, and on advance walks from one
 * due moment to the next, letting the observer act at each. The source is guarded by a mutex; the
 * observer list is not, and belongs to the main thread.
 */
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace platform {
namespace {
std::mutex sourceLock;
MillisecondSource currentSource;
// Lets timeGetTime skip the mutex while no source is set.
std::atomic<bool> hasSource{false};
std::atomic<bool> manualActive{false};

std::vector<ManualClockObserver*>& observers() {
    static std::vector<ManualClockObserver*> list;
    return list;
}

uint32_t monotonicMs() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits, which gives the wrap at 2^32.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}
} // namespace

uint32_t timeGetTime() {
    if (hasSource.load(std::memory_order_acquire)) {
        std::lock_guard lock(sourceLock);
        // Checked again, as the source may have been removed between the flag and the lock. It
        // runs under the lock, so it must not call timeGetTime itself.
        if (currentSource)
            return currentSource();
    }
    return monotonicMs();
}

void setMillisecondSource(MillisecondSource source) {
    std::lock_guard lock(sourceLock);
    currentSource = std::move(source);
    hasSource.store(static_cast<bool>(currentSource), std::memory_order_release);
}

void addManualClockObserver(ManualClockObserver* observer) {
    auto& list = observers();
    if (observer && std::find(list.begin(), list.end(), observer) == list.end())
        list.push_back(observer);
}

void removeManualClockObserver(ManualClockObserver* observer) {
    auto& list = observers();
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

bool manualClockActive() {
    return manualActive.load(std::memory_order_acquire);
}

namespace {
void announce(bool active) {
    // A copy: an observer may come or go while it hears of the change.
    const std::vector<ManualClockObserver*> list = observers();
    for (ManualClockObserver* o : list)
        if (std::find(observers().begin(), observers().end(), o) != observers().end())
            o->manualClockChanged(active);
}
} // namespace

ManualClock::ManualClock(uint32_t start) : now_(start) {
    setMillisecondSource([this] { return now_; });
    manualActive.store(true, std::memory_order_release);
    announce(true);
}

ManualClock::~ManualClock() {
    // The source refers to this object, so it has to go first.
    setMillisecondSource({});
    manualActive.store(false, std::memory_order_release);
    announce(false);
}

void ManualClock::advance(uint32_t ms) {
    uint32_t left = ms;
    for (;;) {
        ManualClockObserver* next = nullptr;
        uint32_t nextIn = 0;
        const std::vector<ManualClockObserver*> list = observers();
        for (ManualClockObserver* o : list) {
            const std::optional<uint32_t> in = o->dueIn(now_);
            // With observers due in 30 and 50 ms, advance(100) stops at 30, then 20 later, then
            // runs the remaining 50. On a tie the one registered first acts first.
            if (in && *in <= left && (!next || *in < nextIn)) {
                next = o;
                nextIn = *in;
            }
        }
        if (!next) {
            now_ += left;
            return;
        }
        now_ += nextIn;
        left -= nextIn;
        // The observer must move its next moment on; if it stayed due at 0, the loop would not
        // end.
        next->reached(now_);
    }
}

} // namespace platform
