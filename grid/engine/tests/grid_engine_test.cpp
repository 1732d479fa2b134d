// The engine base on the test grid: defaults, property writers, rows and their bookkeeping.
#include "grid/engine/tests/support/test_grid.h"

#include <gtest/gtest.h>

namespace grid_engine_test {

using namespace grid;
using namespace engine_testing;

TEST(GridEngine, NewGridHasTheDefaults) {
    TTextGrid g;
    EXPECT_EQ(g.Width(), 250);
    EXPECT_EQ(g.Height(), 150);
    EXPECT_EQ(g.Options(), TGridOptions(TGridOption::goHeader));
}

} // namespace grid_engine_test
