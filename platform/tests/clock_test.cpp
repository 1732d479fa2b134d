#include "platform/clock.h"

#include <gtest/gtest.h>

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
