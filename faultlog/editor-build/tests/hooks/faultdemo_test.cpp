// The fault demonstration run as a child: an exception in a slot, faults reported by the
// reporter process, a restart, a freeze, and a damaged facts file.
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/options.h"
#include "hook_support.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace faultlog;
using namespace hook_tests;

namespace {

const std::string demo = std::string(KX_BINARY_DIR) + "/tests/faultdemo/kx_faultdemo";

class FaultDemo : public ::testing::Test {
protected:
    std::string folder() const { return dir.path().toStdString(); }
    std::string log() const { return ReadText(folder() + "/kx_faultdemo.mhf"); }
    std::map<std::string, std::string> environment(const char* dialog) const {
        return {{"KX_FAULTDEMO_OUTPUT", folder()},
                {"KX_FAULTDEMO_DIALOG", dialog},
                {"KX_DIALOG_RECORD", folder() + "/dialogs.txt"},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(FaultDemo, ASlotsExceptionGivesAReportAndARecordedMessageBox) {
    const TChild c = RunProgram({demo, "throw-in-slot"}, environment("1"));
    EXPECT_EQ(c.ExitCode, 0);
    EXPECT_EQ(ReadText(folder() + "/dialogs.txt"), "Error occurred|Thrown in a slot\n");
    EXPECT_EQ(Count(log(), "Message       : Thrown in a slot"), 1);
}

TEST_F(FaultDemo, FaultsAreReportedByTheReporterProcessAndEndTheProgram) {
    struct Case {
        const char* what;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"null",
         {"Exception     : platform::EAccessViolation",
          "in module 'kx_faultdemo'. Read of address 0000000000000000", "(main thread)"}},
        {"divide", {"Exception     : platform::EDivByZero", "Message       : Division by zero"}},
        {"abort", {"Exception     : platform::EExternalException", "External exception SIGABRT"}},
        {"uncaught", {"Exception     : std::runtime_error", "Message       : Nobody catches this"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder() + "/kx_faultdemo.mhf");
        const TChild child = RunProgram({demo, c.what}, environment("0"));
        EXPECT_EQ(child.ExitCode, 1) << c.what << " signal " << child.Signal;
        const std::string text = log();
        EXPECT_EQ(Count(text, "MishapLog "), 1) << c.what << "\n" << text;
        for (const char* line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << c.what << ": " << line << "\n" << text;
        // Its facts file is gone.
        const std::string facts = "mishap-" + std::to_string(child.Pid) + "-";
        for (const auto& e :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            EXPECT_NE(e.path().filename().string().rfind(facts, 0), 0u) << e.path();
    }
}

TEST_F(FaultDemo, AFaultWhoseFilterAsksForARestartStartsTheProgramAgain) {
    auto env = environment("0");
    env["KX_FAULTDEMO_ACTION"] = "2";
    env["KX_FAULTDEMO_MARK"] = folder() + "/mark";
    const TChild c = RunProgram({demo, "null"}, env);
    EXPECT_EQ(c.ExitCode, 1);
    std::string mark;
    for (int i = 0; i < 200 && mark.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        mark = ReadText(folder() + "/mark");
    }
    EXPECT_EQ(mark, "restarted\n");
}

TEST_F(FaultDemo, AFreezeIsReportedNamingTheMainThread) {
    auto env = environment("0");
    env["KX_FAULTDEMO_FREEZE"] = "1";
    env["KX_FAULTDEMO_FROZEN"] = "3";
    const TChild c = RunProgram({demo, "freeze"}, env);
    EXPECT_EQ(c.ExitCode, 0); // the program goes on once it answers again
    const std::string text = log();
    EXPECT_GE(Count(text, "Exception     : faultlog::EFrozenApplication"), 1) << text;
    EXPECT_NE(text.find("Message       : The application seems to be frozen."), std::string::npos);
    EXPECT_NE(text.find(" (main thread)\r\n"), std::string::npos) << text;
}

TEST_F(FaultDemo, ACutFactsFileGivesAReportThatSaysSo) {
    // The facts name this process, whose options the reporter takes: the log in the folder.
    TMishapModuleOptionsEx* options = ResetOptions(dir, 0);
    TFaultFacts f;
    f.Kind = TFactsKind::Signal;
    f.ProcessId = getpid();
    f.ThreadId = getpid();
    f.MainThreadId = getpid();
    f.ModuleHandle = options->ModuleHandle;
    f.Signal = 11;
    f.ExceptionAddress = 0x1000;
    f.Blocks.push_back({TBlockRole::Stack, getpid(), 0x7000, std::vector<uint8_t>(4096, 1)});
    const std::string file = folder() + "/cut.facts";
    ASSERT_TRUE(SaveFaultFacts(file, f));
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1000);
    const TChild c = RunProgram({demo, "--mishap-facts", file}, environment("0"));
    EXPECT_EQ(c.ExitCode, 1);
    const std::string text = log();
    EXPECT_NE(text.find("Exception     : platform::EAccessViolation"), std::string::npos) << text;
    EXPECT_NE(text.find("Facts         : The facts file is cut"), std::string::npos) << text;
}
