/*
 * Checks how the mishap log behaves in a program that carries no data for it: the start is
 * refused, the options cannot be read, and the trace log stays empty unless a debugger is present.
 * Each test fakes the debugger state before the start, because the start looks at it. The fixture
 * clears the trace log around a test and takes the faked state back, as both would otherwise reach
 * into the next test.
 */
#include "faultlog/config-build/installation.h"
#include "faultlog/config-build/trace_log.h"

#include "platform/process_info.h"

#include <gtest/gtest.h>

namespace installation_test {
using namespace faultlog_config;

struct Dormant : ::testing::Test {
    void SetUp() override { ResetTraceLogForTesting(); }
    void TearDown() override {
        platform::setDebuggerPresentForTesting(std::nullopt);
        ResetTraceLogForTesting();
    }
};

// This test program carries no module data, as Kanterix does.
TEST_F(Dormant, WithoutModuleDataNothingIsInstalled) {
    platform::setDebuggerPresentForTesting(false);
    EXPECT_FALSE(StartMishapLog());
    EXPECT_FALSE(IsMishapLogInstalled());
    EXPECT_THROW(CurrentMishapLogOptions(), EMishapLogGeneralError);
    EXPECT_TRUE(TraceLogLines().empty());
    StopMishapLog();
}

TEST_F(Dormant, ADebuggerSwitchesTheTraceLogOnAndItShowsTheTest) {
    platform::setDebuggerPresentForTesting(true);
    EXPECT_FALSE(StartMishapLog());
    EXPECT_TRUE(IsInterlanLogActive());
    const auto lines = TraceLogLines();
    std::string names;
    // Cuts the first 19 characters, which stand in front of the logged call, so that only calls,
    // results and their indentation are compared. A shorter line would make substr throw.
    for (const std::string& line : lines)
        names += line.substr(19) + "\n";
    const std::string program = platform::executablePath();
    EXPECT_NE(names.find("LoadDebugInformation('" + program + "')\n  IsMishapLogModule('" +
                         program + "')\n  IsMishapLogModule=(False)\n  IsMishapLogModule_Old('" +
                         program +
                         "')\n  IsMishapLogModule_Old=(False)\nLoadDebugInformation=(False)"),
              std::string::npos)
        << names;
}

} // namespace installation_test
