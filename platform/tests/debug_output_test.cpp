/*
 * Checks where debug output goes: to the file named by an environment variable, or to a sink set
 * in the program.
 */
#include "platform/debug_output.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace debug_output_test {

using namespace platform;

TEST(DebugOutput, SilentUnlessAsked) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/debug.txt";
    // The variable is changed between calls, so the test needs it to be looked up anew for each
    // output.
    unsetenv("KX_DEBUG_OUTPUT");
    OutputDebugString("nobody hears this");
    setenv("KX_DEBUG_OUTPUT", file.c_str(), 1);
    OutputDebugString("first");
    OutputDebugString("second\n");
    unsetenv("KX_DEBUG_OUTPUT");
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing line end is added, one already there is not doubled.
    EXPECT_EQ(text, "first\nsecond\n");
}

TEST(DebugOutput, ASinkSeesEveryLine) {
    std::vector<std::string> lines;
    auto previous =
        setDebugOutputSink([&lines](std::string_view line) { lines.emplace_back(line); });
    OutputDebugString("captured");
    // The sink refers to the local vector, so the earlier one must return before that vector goes.
    setDebugOutputSink(std::move(previous));
    OutputDebugString("not captured");
    EXPECT_EQ(lines, std::vector<std::string>{"captured"});
}

} // namespace debug_output_test
