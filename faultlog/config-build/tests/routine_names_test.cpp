#include "faultlog/config-build/routine_names.h"

#include <gtest/gtest.h>

namespace routine_names_test {
using namespace faultlog_config;

TEST(RoutineNames, FoundByTheirExactNameOnly) {
    const auto block = BuildRoutineNameBlock(
        {{"Forms.TApplication.HandleException", 0x1200, 40}, {"Main", 0x10, 4}, {"Ma", 0x20, 4}});
    EXPECT_EQ(FindRoutineOffset(block, "Main"), 0x10u);
    EXPECT_EQ(FindRoutineOffset(block, "Ma"), 0x20u);
    EXPECT_EQ(FindRoutineOffset(block, "Forms.TApplication.HandleException"), 0x1200u);
    EXPECT_EQ(FindRoutineOffset(block, "main"), std::nullopt);
    EXPECT_EQ(FindRoutineOffset(block, ""), std::nullopt);
    // The names are stored coded.
    EXPECT_EQ(std::string(block.begin(), block.end()).find("Main"), std::string::npos);
}

TEST(RoutineNames, CutOrEmptyBlocksFindNothing) {
    auto block = BuildRoutineNameBlock({{"First", 1, 1}, {"Second", 2, 2}});
    EXPECT_EQ(FindRoutineOffset({}, "First"), std::nullopt);
    EXPECT_EQ(FindRoutineOffset(BuildRoutineNameBlock({}), "First"), std::nullopt);
    // A length beyond the data: what is there is read, the cut record ends the search.
    block.resize(block.size() - 3);
    EXPECT_EQ(FindRoutineOffset(block, "First"), 1u);
    EXPECT_EQ(FindRoutineOffset(block, "Second"), std::nullopt);
    // A name length past the end.
    const std::vector<uint8_t> bad{6, 0, 0, 0, 200, 'x'};
    EXPECT_EQ(FindRoutineOffset(bad, "x"), std::nullopt);
}

} // namespace routine_names_test
