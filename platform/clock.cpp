#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace platform {
namespace {
std::mutex sourceLock;
MillisecondSource currentSource;
std::atomic<bool> hasSource{false};

uint32_t monotonicMs() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}
} // namespace

uint32_t timeGetTime() {
    if (hasSource.load(std::memory_order_acquire)) {
        std::lock_guard lock(sourceLock);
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

ManualClock::ManualClock(uint32_t start) : now_(start) {
    setMillisecondSource([this] { return now_; });
}

ManualClock::~ManualClock() { setMillisecondSource({}); }

} // namespace platform
