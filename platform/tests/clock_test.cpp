/*
 * Checks the millisecond clock with a manual source in place of the monotonic one, and the
 * observers that ride on it. A ManualClock rules timeGetTime() for as long as it lives, so its
 * scope decides which clock a check reads. Advancing it asks observers through dueIn() and calls
 * reached() at each due moment. Starts lie just below 2^32 so that the wrap is crossed.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace clock_test {

TEST(Clock, ManualSourceIsUsedAndRemoved) {
    {
        platform::ManualClock clock(0xFFFFFFF0u);
        EXPECT_EQ(platform::timeGetTime(), 0xFFFFFFF0u);
        clock.advance(0x20);
        EXPECT_EQ(platform::timeGetTime(), 0x10u); // wrapped
        EXPECT_EQ(platform::elapsedSince(0xFFFFFFF0u, platform::timeGetTime()), 0x20u);
    }
    // Back on the monotonic clock: it moves forward.
    uint32_t a = platform::timeGetTime();
    uint32_t b = platform::timeGetTime();
    EXPECT_LT(platform::elapsedSince(a, b), 1000u);
}

namespace {
// Due every `every` ms from its start, writing down where the clock stood.
struct Ticker : platform::ManualClockObserver {
    uint32_t next, every;
    std::vector<uint32_t> seen;
    std::vector<bool> changes;
    Ticker(uint32_t start, uint32_t step) : next(start + step), every(step) {}
    std::optional<uint32_t> dueIn(uint32_t now) override {
        // The signed difference survives the wrap: next 2 and now 0xFFFFFFFD give 5, while a
        // moment already past gives a negative number, answered as 0.
        const auto left = static_cast<int32_t>(next - now);
        return left < 0 ? 0u : static_cast<uint32_t>(left);
    }
    void reached(uint32_t now) override {
        seen.push_back(now);
        EXPECT_EQ(platform::timeGetTime(), now);
        // Without this step the ticker would stay due at the moment just reached.
        next += every;
    }
    void manualClockChanged(bool active) override { changes.push_back(active); }
};
} // namespace

TEST(Clock, AdvancingStopsAtEveryMomentAnObserverIsDue) {
    // From 0xFFFFFFF8 the first dues are 0xFFFFFFFD and 0xFFFFFFFF; 15 ms end at 7.
    Ticker a(0xFFFFFFF8u, 5), b(0xFFFFFFF8u, 7);
    platform::addManualClockObserver(&a);
    {
        platform::ManualClock clock(0xFFFFFFF8u);
        EXPECT_TRUE(platform::manualClockActive());
        platform::addManualClockObserver(&b);
        clock.advance(15); // across the wrap
        EXPECT_EQ(clock.now(), 7u);
        EXPECT_EQ(a.seen, (std::vector<uint32_t>{0xFFFFFFFDu, 2u, 7u}));
        EXPECT_EQ(b.seen, (std::vector<uint32_t>{0xFFFFFFFFu, 6u}));
        platform::removeManualClockObserver(&b);
        clock.advance(4);
        EXPECT_EQ(b.seen.size(), 2u);
    }
    EXPECT_FALSE(platform::manualClockActive());
    platform::removeManualClockObserver(&a);
    EXPECT_EQ(a.changes, (std::vector<bool>{true, false}));
}

} // namespace clock_test
