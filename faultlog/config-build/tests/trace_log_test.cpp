/*
 * Drives the trace log through its public functions, with a fixed clock and files in temporary
 * places, and checks the lines in memory, the saved bytes and the error output. The log is one
 * state for the whole process, so the fixture resets it before and after each test. Each test then
 * starts the log with a command line, whose last argument decides whether entries are kept and
 * whether they may be saved.
 */
#include "faultlog/config-build/trace_log.h"
#include "faultlog/core/tests/file_bytes.h"
#include "platform/testing/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace trace_log_test {
using namespace faultlog_config;

struct TraceLog : ::testing::Test {
    QTemporaryDir dir;
    std::string program;

    void SetUp() override {
        ResetTraceLogForTesting();
        SetTraceLogClockForTesting([] { return faultlog::EncodeDateTime(2026, 3, 7, 9, 5, 4); });
        program = dir.filePath("Kanterix").toStdString();
    }
    void TearDown() override { ResetTraceLogForTesting(); }

    // Puts the program's path in front as argument 0, as on a real command line, so an empty list
    // means a start without arguments.
    void start(std::vector<std::string> args) {
        args.insert(args.begin(), program);
        StartTraceLog(args, program);
        SetTraceLogClockForTesting([] { return faultlog::EncodeDateTime(2026, 3, 7, 9, 5, 4); });
    }
    // Fits the path that SetUp gives: it has no extension, so ".log" is added. Tests that set
    // another program build their own log path.
    std::string logFile() const { return dir.filePath("Kanterix.log").toStdString(); }
    bool logWritten() const { return QFileInfo::exists(QString::fromStdString(logFile())); }
};

TEST_F(TraceLog, OnlyTheLastArgumentSwitchesIt) {
    struct Case {
        std::vector<std::string> args;
        bool active, savedAtOnce;
    };
    // The words are looked for anywhere in the upper-cased last argument, so "/Debug/Save" counts
    // as both. In {"DEBUG", "SAVE"} only SAVE is seen, and without DEBUG the log stays inactive.
    const Case cases[] = {
        {{}, false, false},
        {{"debugsave"}, true, true},
        {{"x", "/Debug/Save"}, true, true},
        {{"DEBUG"}, true, false},
        {{"DEBUG", "other"}, false, false},
        {{"SAVE"}, false, false},
        {{"DEBUG", "SAVE"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.back());
        // Without this, the file an earlier case saved would be taken for this one's.
        QFile::remove(QString::fromStdString(logFile()));
        start(c.args);
        EXPECT_EQ(IsInterlanLogActive(), c.active);
        InternalLog("Entry", {1});
        EXPECT_EQ(TraceLogLines().size(), c.active ? 1u : 0u);
        EXPECT_EQ(logWritten(), c.savedAtOnce);
    }
}

TEST_F(TraceLog, ProgramPathWithTheWordsDoesNotCount) {
    const std::string debugProgram = dir.filePath("DEBUG_SAVE").toStdString();
    // The list holds the path alone, so there is no argument to search.
    StartTraceLog({debugProgram}, debugProgram);
    EXPECT_FALSE(IsInterlanLogActive());
}

TEST_F(TraceLog, LinesCarryDateIndentationAndArguments) {
    start({"DEBUG"});
    int object = 0;
    // A positive change counts from the next line on, a negative one already for its own line. The
    // indents are therefore 0, 2, 4 - 2 = 2, 2 - 2 = 0, and the last -2 finds nothing to take away
    // and stays at 0.
    InternalLog("HookedCreateThread",
                {0, true, 'c', 2.5, "text", std::string("s"), nullptr,
                 static_cast<const void*>(reinterpret_cast<void*>(0x1234)),
                 TLogArg::Object("EDivByZero"), TLogArg::Object(""), TLogArg::Currency(125000),
                 TLogArg::Unknown()},
                2);
    InternalLog("Inner", {static_cast<const void*>(&object)}, 2);
    InternalLog("Inner=", {}, -2);
    InternalLog("HookedCreateThread=", {7}, -2);
    InternalLog("After", {}, -2);
    const auto lines = TraceLogLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "07/03/26 09:05:04  HookedCreateThread(0, True, c, 2.5, 'text', 's', nil, "
                        "$00001234, EDivByZero, nil, 12.5, Unknown)");
    // Only the start is compared, because the address of a local variable differs between runs.
    EXPECT_EQ(lines[1].rfind("07/03/26 09:05:04    Inner($", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "07/03/26 09:05:04    Inner=");
    EXPECT_EQ(lines[3], "07/03/26 09:05:04  HookedCreateThread=(7)");
    EXPECT_EQ(lines[4], "07/03/26 09:05:04  After");
}

TEST_F(TraceLog, NumbersTakeAPointOnEveryDesktop) {
    start({"DEBUG"});
    // The locale's name is also the entry's name, so a wrong line tells which desktop it came
    // from. A number that followed the locale would read 2,5 here.
    for (const char* name : testing_support::kCommaLocales) {
        testing_support::ScopedCLocale desktop(name);
        InternalLog(name, {2.5, TLogArg::Currency(125000)}, 0);
    }
    const auto lines = TraceLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "07/03/26 09:05:04  de_DE.UTF-8(2.5, 12.5)");
    EXPECT_EQ(lines[1], "07/03/26 09:05:04  ru_RU.UTF-8(2.5, 12.5)");
}

TEST_F(TraceLog, SaveNeedsTheStartSwitchForceDoesNot) {
    start({});
    // Makes the log collect but does not allow saving, which only the start can do. SaveLog asks
    // for that permission; ForceSaveLog asks only for an active log.
    ActivateInterlanLog();
    InternalLog("Late");
    SaveLog();
    EXPECT_FALSE(logWritten());
    ForceSaveLog();
    ASSERT_TRUE(logWritten());
    EXPECT_EQ(file_bytes::readAll(logFile()), "07/03/26 09:05:04  Late\r\n");
}

TEST_F(TraceLog, SwitchedOnAtStartSavesReplacingTheFile) {
    // Longer than the new log, so that writing over it in place would leave a tail and fail the
    // comparison.
    file_bytes::writeAll(logFile(), "old content that is longer than the log\r\n");
    start({"debug"});
    InternalLog("One");
    // DEBUG without SAVE keeps entries in memory, so the old file is untouched until SaveLog.
    EXPECT_EQ(file_bytes::readAll(logFile()).rfind("old", 0), 0u);
    SaveLog();
    EXPECT_EQ(file_bytes::readAll(logFile()), "07/03/26 09:05:04  One\r\n");
}

TEST_F(TraceLog, AFirstRunMakesTheProgramsWritingFolder) {
    // Two folder levels are missing here, one with a letter outside ASCII, and the save has to
    // make both.
    program = dir.filePath("Daten Zürich/kanterix/Kanterix").toStdString();
    start({"debugsave"});
    InternalLog("First");
    EXPECT_EQ(file_bytes::readAll(dir.filePath("Daten Zürich/kanterix/Kanterix.log").toStdString()),
              "07/03/26 09:05:04  First\r\n");
}

// A disk that fills while the log saves after every entry: the failure is said on the error
// output with the file and the reason, once until a save succeeds again; the old file stays.
TEST_F(TraceLog, ASaveThatFailsIsSaidOnceWithTheFileAndTheReason) {
    testing_support::FullDisk disk;
    program = disk.file("Kanterix").toStdString();
    const std::string log = disk.file("Kanterix.log").toStdString();
    const std::string said =
        "The trace log could not be saved: Cannot write file \"" + log +
        "\": No space left on device.\n";
    start({"DEBUGSAVE"});
    testing::internal::CaptureStderr();
    InternalLog("Before");
    disk.fill();
    // The entries stay in memory although their saves fail, which is why both stand in the file
    // after the next save that succeeds.
    InternalLog("Full");
    InternalLog("Still full");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    EXPECT_EQ(file_bytes::readAll(log), "07/03/26 09:05:04  Before\r\n");
    disk.free();
    testing::internal::CaptureStderr();
    // This save succeeds and clears the mark of the failure already said, so the next failure is
    // reported again.
    InternalLog("Room again");
    disk.fill();
    InternalLog("Full again");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    EXPECT_EQ(file_bytes::readAll(log), "07/03/26 09:05:04  Before\r\n07/03/26 09:05:04  Full\r\n"
                                        "07/03/26 09:05:04  Still full\r\n"
                                        "07/03/26 09:05:04  Room again\r\n");
    // A folder that cannot be made names the log file and why.
    file_bytes::writeAll(dir.filePath("Büro").toStdString(), "");
    program = dir.filePath("Büro/kanterix/Kanterix").toStdString();
    // "Büro" is a plain file, so no folder can be made below it. The start also clears the mark
    // left by the failure before, without which this one would stay unsaid.
    start({"DEBUGSAVE"});
    testing::internal::CaptureStderr();
    InternalLog("Nowhere");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The trace log could not be saved: Cannot create file \"" + program +
                  ".log\": Not a directory.\n");
}

TEST_F(TraceLog, InactiveLogForceSavesNothing) {
    start({"SAVE"});
    InternalLog("Lost");
    ForceSaveLog();
    EXPECT_FALSE(logWritten());
    ActivateInterlanLogAndSaving();
    InternalLog("Kept");
    // Saving was not allowed at the start: the per-entry save writes nothing either.
    EXPECT_FALSE(logWritten());
    // "Lost" was dropped when it came, as the log was inactive, so activating it later brings back
    // nothing and only "Kept" is counted.
    EXPECT_EQ(TraceLogLines().size(), 1u);
}

TEST_F(TraceLog, FileIsNamedAfterTheProgram) {
    // The ".bin" is replaced, while the dot in the folder name "x.y" is no extension, so plain
    // "prog" simply gets ".log" added.
    StartTraceLog({"/opt/x.y/prog.bin", "debug"}, "/opt/x.y/prog.bin");
    EXPECT_EQ(TraceLogFileName(), "/opt/x.y/prog.log");
    StartTraceLog({"/opt/x.y/prog"}, "/opt/x.y/prog");
    EXPECT_EQ(TraceLogFileName(), "/opt/x.y/prog.log");
}

} // namespace trace_log_test
