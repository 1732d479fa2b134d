// Lexmill as shipped, run as a child (the drill of tests/faultdemo on top of its own main, code
// and options): its main thread blocked past the freeze limit is reported, and an exit with
// nothing leaked starts no reporter process.
#include "hook_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lexmill_test {

using namespace hook_tests;

const std::string drill = std::string(KX_BINARY_DIR) + "/tests/faultdemo/kx_lexmill_drill";

class Lexmill : public ::testing::Test {
protected:
    std::string folder() const { return dir.path().toStdString(); }
    std::map<std::string, std::string> environment() const {
        return {{"KX_DRILL_OUTPUT", folder()},
                {"KX_DRILL_DIALOG", "0"},
                {"KX_DRILL_STARTS", folder() + "/starts.txt"},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    QTemporaryDir dir;
};

TEST_F(Lexmill, AMainThreadBlockedPastTheFreezeLimitIsReported) {
    auto env = environment();
    env["KX_DRILL_FREEZE"] = "1";
    env["KX_DRILL_BLOCK"] = "3";
    const TChild c = RunProgram({drill}, env, 60);
    EXPECT_EQ(c.ExitCode, 0); // it goes on once it answers again, and ends by its menu
    const std::string text = ReadText(folder() + "/kx_lexmill_drill.mhf");
    EXPECT_GE(Count(text, "2.5 Type          : faultlog::EFrozenApplication"), 1) << text;
    EXPECT_NE(text.find("|*Exception Thread: ID=" + std::to_string(c.Pid) + ";"), std::string::npos)
        << text;
    // The frozen routine, with its file.
    const auto frozen = text.find("|keepMainThread ");
    ASSERT_NE(frozen, std::string::npos) << text;
    const std::string row =
        text.substr(text.rfind("\r\n", frozen), frozen - text.rfind("\r\n", frozen));
    EXPECT_NE(row.find("lexmill_drill.cpp"), std::string::npos) << row;
}

TEST_F(Lexmill, AnExitWithNothingLeakedStartsNoReporter) {
    auto env = environment();
    env["KX_DRILL_EXIT"] = "1";
    const TChild c = RunProgram({drill}, env, 60);
    EXPECT_EQ(c.ExitCode, 0);
    EXPECT_EQ(ReadText(folder() + "/starts.txt"), "start\n");
    EXPECT_EQ(ReadText(folder() + "/kx_lexmill_drill.mhf"), "");
}

} // namespace lexmill_test
