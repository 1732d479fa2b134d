// Its own executable so that the tables are still unloaded when the threads start.
#include "report/controls/unicode/wide_unicode.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace unicode_threads_test {

TEST(UnicodeLoading, ConcurrentFirstUseSeesCompleteTables) {
    constexpr int kThreads = 8;
    // One slot per thread, sized before the threads start, so each writes its own int without a
    // lock.
    std::vector<int> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 200; ++i) {
                TUNumber n;
                // Mixes case, property, decomposition, combining-class and number lookups, so the
                // first pass can meet any of those tables while another thread is loading it.
                bool ok = UnicodeToUpper(0x01C6) == 0x01C4 && UnicodeIsDigit('3') &&
                          WideDecompose(u"\u00C0") == u"A\u0300" &&
                          UnicodeCombiningClass(0x0301) == 230 && UnicodeGetNumber('7', n) &&
                          n.Numerator == 7;
                failures[t] += !ok;
            }
        });
    for (auto& th : threads)
        th.join();
    // Read after the joins, when no thread writes any more.
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace unicode_threads_test
