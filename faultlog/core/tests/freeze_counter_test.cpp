// When the freeze watchdog counts the program as frozen.
#include "faultlog/core/freeze_watchdog.h"

#include <gtest/gtest.h>

namespace freeze_counter_test {

using faultlog::TFreezeCounter;

TEST(FreezeCounter, FrozenAfterTheTimeOutOfUnansweredProbes) {
    struct Case {
        int timeout;
        int probesBeforeFrozen; // 0: never
    };
    // The count of unanswered probes needed grows with the timeout, 20 for each unit: 1 gives 20
    // and 60 gives 1200.
    for (const Case c : {Case{60, 1200}, Case{1, 20}, Case{0, 0}, Case{-5, 0}}) {
        TFreezeCounter counter;
        int probes = 0;
        bool frozen = false;
        // The cap lies above the largest expected count, 1200, and ends the loop for timeouts of
        // zero or less, which never report frozen.
        while (!frozen && probes < 2000) {
            ++probes;
            frozen = counter.Unanswered(c.timeout);
        }
        EXPECT_EQ(frozen ? probes : 0, c.probesBeforeFrozen) << c.timeout;
    }
}

TEST(FreezeCounter, OneAnswerStartsTheCountAgain) {
    TFreezeCounter counter;
    for (int i = 0; i < 1199; ++i)
        ASSERT_FALSE(counter.Unanswered(60));
    counter.Answered();
    EXPECT_EQ(counter.UnansweredMs(), 0);
    // Had the answer not cleared the count, the first probe here would already be the 1200th.
    for (int i = 0; i < 1199; ++i)
        ASSERT_FALSE(counter.Unanswered(60));
    EXPECT_TRUE(counter.Unanswered(60));
}

} // namespace freeze_counter_test
