// The log file: its bytes on disk, reading files written by hand or damaged, values read and
// written by item number, finding a report; and the dispatch's log stages with the library
// installed in this program (repeats counted, the log emptied at a version change, the events
// around saving and their retry).
#include "faultlog/core/dispatch.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/events.h"
#include "faultlog/core/exception_cache.h"
#include "faultlog/core/installation.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/tests/file_bytes.h"
#include "platform/testing/test_support.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace log_file_test {

using file_bytes::readAll;
using file_bytes::writeAll;

using namespace faultlog;

namespace {

// A small report in the layout of the report text, without a line break at its end.
std::string report(const std::string& id, const std::string& version = "1.0",
                   const std::string& extra = "") {
    // The dates are fixed so that whole files can be compared byte for byte. The extra text lands
    // right after item 2.7 and before the empty line that ends the section, so it has to consist
    // of complete lines, each ending in CR LF, to be read as further items of section 2.
    return "MishapLog 6.1-kx\r\n\r\nApplication:\r\n-------------------\r\n"
           "  1.1 Start Date    : Tue, 5 Mar 2024 14:03:07 +0000\r\n"
           "  1.3 Version Number: " +
           version +
           "\r\n\r\nException:\r\n-------------------\r\n"
           "  2.1 Date   : Tue, 5 Mar 2024 15:05:10 +0000\r\n"
           "  2.6 Message: Thrown.\r\n"
           "  2.7 ID     : " +
           id + "\r\n" + extra +
           "\r\nCall Stack Information:\r\n------------\r\n|Address|Line|\r\n------------\r\n"
           "|0000|1   |\r\n------------";
}

std::string golden() {
    return readAll(std::string(KX_SOURCE_DIR) + "/faultlog/core/tests/golden/full_report.txt");
}

// Eight bytes: the line ends that follow a report in a saved file when the report has no line
// break of its own.
const std::string kPairs4 = "\r\n\r\n\r\n\r\n";

class LogFile : public ::testing::Test {
protected:
    std::string path(const char* name = "demo.mhf") const {
        return dir.path().toStdString() + "/" + name;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(LogFile, SavedReportsAreEachFollowedByFourLineEndsAndTheOldestGoBeyondTheLimit) {
    {
        TLogFile log(path(), false);
        EXPECT_EQ(log.Count(), 0);
        // With a limit of 2 the third Add pushes out the oldest report, AAAA, and the remaining
        // two move down to indexes 0 and 1.
        for (const char* id : {"AAAA", "BBBB", "CCCC"})
            log.Add(report(id), 2);
        log.Save();
    }
    EXPECT_EQ(readAll(path()), report("BBBB") + kPairs4 + report("CCCC") + kPairs4);
    TLogFile again(path(), false);
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.GetValue("2.7", 0), "BBBB");
    EXPECT_EQ(again.GetValue("2.7", 1), "CCCC");
}

TEST_F(LogFile, AReportEndingWithItsOwnLineBreakKeepsItsTextThroughSavesAndReads) {
    const std::string full = golden();
    ASSERT_EQ(full.substr(full.size() - 2), "\r\n");
    {
        TLogFile log(path(), false);
        log.Add(full, -1);
        log.Add(full, -1);
        log.Save();
    }
    // Five pairs between the reports, four at the end of the file.
    const std::string written = readAll(path());
    // The golden text ends with one pair itself. Between the reports that pair and the four added
    // ones make five; after the last report only three are added, so the file still ends with
    // four.
    EXPECT_EQ(written, full + kPairs4 + full + "\r\n\r\n\r\n");
    TLogFile again(path(), false);
    ASSERT_EQ(again.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        // The first 17 characters reach just past the title line. They would differ at index 1 if
        // the surplus fifth pair were left at the front of the second report.
        EXPECT_EQ(again.Items(i).substr(0, 17), "MishapLog 6.1-kx\r") << i;
        EXPECT_EQ(again.GetValue("1.3", i), "1.2.3.4") << i;
    }
    // Reading and saving unchanged reports must give the same bytes, or the log would gain or lose
    // line ends each time it is opened and saved.
    again.Save();
    EXPECT_EQ(readAll(path()), written);
}

TEST_F(LogFile, FilesWrittenByHandOrDamagedAreReadWithinTheirSize) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> ids;
    };
    const std::string a = report("AAAA"), b = report("BBBB");
    auto bareLf = [](std::string text) {
        std::string out;
        for (char c : text)
            if (c != '\r')
                out += c;
        return out;
    };
    // Each case lists the IDs expected after reading. An empty ID means that the entry is kept
    // although it has no item 2.7, while an empty list means no entry at all. Hand-written notes
    // without a table are dropped, but the two fragments with a dash line followed by a bar are
    // kept. The binary case passes its length of 11 because it contains a zero byte, where a plain
    // C string would end.
    const Case cases[] = {
        {"seven bytes", "MishapL", {}},
        {"no closing pairs", a + kPairs4 + b, {"AAAA", "BBBB"}},
        {"typed by hand", "some notes\r\nno table here" + kPairs4 + a + kPairs4, {"AAAA"}},
        {"bare line feeds", bareLf(a + kPairs4 + b + kPairs4), {"AAAA", "BBBB"}},
        {"lone carriage returns", "MishapLog 6.1\r\rA\r-\r|x|" + kPairs4, {""}},
        {"zero blocks", a + std::string(4096, '\0') + kPairs4 + b + kPairs4, {"AAAA", "BBBB"}},
        {"leading line ends", kPairs4 + "\r\n" + a + kPairs4, {"AAAA"}},
        {"binary", std::string("\x01\xff\r\n-\r\n|\x80\x00\x7f", 11), {""}},
    };
    for (const Case& c : cases) {
        writeAll(path(), c.bytes);
        TLogFile log(path(), false);
        // An ASSERT, because the loop below indexes the log by the expected IDs.
        ASSERT_EQ(log.Count(), static_cast<int>(c.ids.size())) << c.name;
        for (size_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(log.GetValue("2.7", static_cast<int>(i)), c.ids[i]) << c.name;
        // Where the first entry has an ID, it must start at its title: leading line ends and
        // earlier notes may not stick to it.
        if (!c.ids.empty() && !c.ids[0].empty()) {
            EXPECT_EQ(log.Items(0).substr(0, 9), "MishapLog") << c.name;
        }
    }
    // A bare LF file reads as if it had CR LF: the text itself comes back.
    writeAll(path(), bareLf(a + kPairs4));
    // Of the four pairs in the file three stay with the item's text, as they also do for a report
    // with others after it.
    EXPECT_EQ(TLogFile(path(), false).Items(0), a + "\r\n\r\n\r\n");
}

// A report of any size takes at most its share of the log, added or read from a log written
// before the limit: its head stays (its items can still be read), a giant line is cut, and the
// end says that it was cut. The reports around it are untouched.
TEST_F(LogFile, AGiantReportIsCutToTheEntryLimitWhenAddedAndWhenRead) {
    // The single parameter line is 30 MiB long (30 << 20 is 31,457,280 characters), and it stands
    // in section 2, after the ID that must survive the cut.
    const std::string giant =
        report("GGGG", "1.0", "  2.8 Parameters: " + std::string(30u << 20, 'x') + "\r\n");
    const auto expectCut = [&](const TLogFile& log, int index) {
        const std::string& item = log.Items(index);
        EXPECT_LE(item.size(), kMaxLogEntryBytes + 8);
        EXPECT_EQ(log.GetValue("2.7", index), "GGGG");
        // The line limit counts the label too: "  2.8 Parameters: " takes 18 characters, and the
        // value gets what is left.
        EXPECT_EQ(log.GetValue("2.8", index).size(), kMaxLogLineBytes - 18);
        // The notice gives the size before the cut. It must still name that size after a save and
        // a new read, which shows that a report already cut is not cut a second time.
        EXPECT_NE(item.find("\r\n[The report was cut: it had " + std::to_string(giant.size()) +
                            " bytes.]\r\n"),
                  std::string::npos)
            << item.substr(item.size() - 200);
    };
    {
        TLogFile log(path(), false);
        log.Add(report("AAAA"), -1);
        log.Add(giant, -1);
        log.Add(report("BBBB"), -1);
        expectCut(log, 1);
        log.Save();
    }
    TLogFile again(path(), false);
    ASSERT_EQ(again.Count(), 3);
    // The cut must not shift the borders between reports, so the neighbours are compared as well.
    EXPECT_EQ(again.Items(0), report("AAAA") + "\r\n\r\n\r\n");
    expectCut(again, 1);
    EXPECT_EQ(again.GetValue("2.7", 2), "BBBB");

    // Written whole before there was a limit: cut as it is read.
    writeAll(path(), report("AAAA") + kPairs4 + giant + kPairs4);
    TLogFile old(path(), false);
    ASSERT_EQ(old.Count(), 2);
    expectCut(old, 1);
}

TEST_F(LogFile, ValuesAreReadAndWrittenByItemNumber) {
    // Item 2.9 shows how a value of several lines is stored: later lines are indented to the
    // value's column, a lone full stop stands for an empty line, and ":_" stands for a colon and a
    // space, which could otherwise be taken for the end of a label.
    const std::string several = "  2.8 Count  : 3\r\n"
                                "  2.9 Notes  : first:_line\r\n"
                                "               .\r\n"
                                "               last line.\r\n";
    TLogFile log(path(), false);
    log.Add(report("AAAA", "2.0", several), -1);
    log.Add(report("BBBB"), -1);
    EXPECT_EQ(log.GetValue("2.8", 0), "3");
    EXPECT_EQ(log.GetValue("2.9", 0), "first: line\r\n\r\nlast line.");
    EXPECT_EQ(log.GetValue("1.3", 0), "2.0");
    EXPECT_EQ(log.GetValue("2.6", 0), "Thrown."); // a one-line value keeps its full stop
    // A missing item, an index past the last report (2 when there are two) and an unknown section
    // all give an empty string, not an error.
    EXPECT_EQ(log.GetValue("2.8", 1), "");
    EXPECT_EQ(log.GetValue("2.8", 2), "");
    EXPECT_EQ(log.GetValue("9.9", 0), "");

    // Replacing a value, several lines included.
    log.SetValue("2.8", "4", "Count", 0);
    EXPECT_EQ(log.GetValue("2.8", 0), "4");
    // The text is encoded on the way in: the colon and space become ":_", and the second line is
    // indented by 15, the width of "  2.9 Notes  : ". GetValue below undoes both.
    log.SetValue("2.9", "one: two\r\nthree", "Notes", 0);
    EXPECT_NE(log.Items(0).find("  2.9 Notes  : one:_two\r\n               three\r\n"),
              std::string::npos)
        << log.Items(0);
    EXPECT_EQ(log.GetValue("2.9", 0), "one: two\r\nthree");

    // A missing item goes at the end of its section, its label padded to the section's width.
    log.SetValue("2.8", "2", "Count", 1);
    // Count is padded to seven characters, the width of Message, and goes before the empty line
    // that closes section 2.
    EXPECT_NE(log.Items(1).find("  2.7 ID     : BBBB\r\n  2.8 Count  : 2\r\n\r\nCall Stack"),
              std::string::npos)
        << log.Items(1);
    EXPECT_EQ(log.GetValue("2.8", 1), "2");
    // No section 4: nothing changes.
    const std::string before = log.Items(1);
    log.SetValue("4.1", "x", "Form", 1);
    EXPECT_EQ(log.Items(1), before);
}

TEST_F(LogFile, FindReportGivesTheNewestMatch) {
    TLogFile log(path(), false);
    EXPECT_EQ(log.FindReport({"2.7"}, {"AAAA"}, 0), -1);
    log.Add(report("AAAA"), -1);
    log.Add(report("BBBB"), -1);
    log.Add(report("AAAA"), -1);
    log.Add(report("AAAAB"), -1);
    // The matching reports stand at 0 and 2 and the later one wins. AAAAB at 3 does not count,
    // since values are compared whole; for the same reason AAA finds nothing.
    EXPECT_EQ(log.FindReport({"2.7"}, {"AAAA"}, 0), 2);
    EXPECT_EQ(log.FindReport({"2.7"}, {"BBBB"}, 0), 1);
    EXPECT_EQ(log.FindReport({"2.7"}, {"AAA"}, 0), -1);
    // Later keys count only up to the last one asked for.
    EXPECT_EQ(log.FindReport({"2.7", "1.3"}, {"none", "1.0"}, 0), -1);
    // The last argument is the index of the last key to use. With 1 both keys are tried and one
    // match is enough: no report has the ID none, but all have version 1.0, so the newest, 3, is
    // returned.
    EXPECT_EQ(log.FindReport({"2.7", "1.3"}, {"none", "1.0"}, 1), 3);
}

TEST_F(LogFile, LimitsBelowOneKeepOneReport) {
    // Only -1 means no limit. Zero and other negative values act like 1, so the report just added
    // is the one that stays.
    for (int32_t limit : {0, -2, -100}) {
        TLogFile log(path(), false);
        log.Add(report("AAAA"), -1);
        log.Add(report("BBBB"), -1);
        log.Add(report("CCCC"), limit);
        ASSERT_EQ(log.Count(), 1) << limit;
        EXPECT_EQ(log.GetValue("2.7", 0), "CCCC");
    }
    TLogFile unlimited(path(), false);
    for (int i = 0; i < 40; ++i)
        unlimited.Add(report("AAAA"), -1);
    EXPECT_EQ(unlimited.Count(), 40);
}

TEST_F(LogFile, ALogOpenedForReadingIsNeverSaved) {
    writeAll(path(), report("AAAA") + kPairs4);
    TLogFile log(path(), true);
    ASSERT_EQ(log.Count(), 1);
    // Adding in memory is allowed; it is Save that throws, and the file must keep its old bytes.
    log.Add(report("BBBB"), -1);
    EXPECT_THROW(log.Save(), std::exception);
    EXPECT_EQ(readAll(path()), report("AAAA") + kPairs4);
}

// ---- The dispatch's log stages

namespace {

TInstallSettings plainSettings() {
    TInstallSettings s;
    s.RequireModuleData = false;
    s.Hooks = false;
    s.Watchdog = false;
    return s;
}

// The notification handlers write to and read from these three variables, and SetUp resets them
// all, so a test sets what it needs in its own body.
std::vector<std::string> events;
bool clearExecuteWhenSaving = false;
std::function<void(bool&)> onLogError;

// Records only the two log actions. Clearing execute at the saving step is how a test forbids the
// write; at the saved step the flag arrives as input and tells whether the write took place.
void onAction(TMishapExceptionRecord&, TMishapActionType action, bool& execute) {
    if (action == atSavingLogFile) {
        events.push_back("saving");
        if (clearExecuteWhenSaving)
            execute = false;
    } else if (action == atSavedLogFile) {
        events.push_back(execute ? "saved" : "saved, not executed");
    }
}

void onError(TMishapExceptionRecord&, TMishapLogErrorCode error, bool& retry) {
    events.push_back(std::string("error ") + ErrorCodeName(error));
    // Without a callback the retry flag keeps the value the library passed in.
    if (onLogError)
        onLogError(retry);
}

class LogStages : public ::testing::Test {
protected:
    // The library is installed once for all tests of this class; what differs between tests is
    // reset in SetUp instead.
    static void SetUpTestSuite() { ASSERT_TRUE(MishapCoreInit(plainSettings())); }
    static void TearDownTestSuite() { MishapCoreDone(); }

    void SetUp() override {
        options = CurrentMishapLogOptions();
        // Has to come first: the options are shared by the tests, and a reset after the following
        // calls would undo them.
        options->SetToDefaultOptions();
        options->SetOutputPath(dir.path().toStdString());
        options->SetDialogStyle(0);
        options->SetCrashLimitAction(0);
        options->SetCallStackFlags(0);
        events.clear();
        clearExecuteWhenSaving = false;
        onLogError = nullptr;
        MishapLogProcedures() = {};
        MishapLogProcedures().ExceptionActionNotify = onAction;
        MishapLogProcedures().ExceptionErrorNotify = onError;
        ResetDispatchStages();
    }
    void TearDown() override {
        MishapLogProcedures() = {};
        ResetHandlingState();
        // One test points this variable at a place that cannot be created; left set, it would
        // affect later tests in the same process.
        unsetenv("XDG_DATA_HOME");
    }

    // The same exception from the same place each time.
    void raise() {
        // Empties the cache of recent exceptions, so that each call is handled as a new
        // occurrence. The message and address stay the same, which makes the reports repeats of
        // one error.
        RecentExceptions().Clear();
        TNotifyArguments a;
        a.Exception = std::make_exception_ptr(std::runtime_error("Repeated failure"));
        a.Address = 0x1234;
        ExceptNotify(a);
    }
    std::string logPath() const { return options->OutputLogFile(""); }

    QTemporaryDir dir;
    TMishapModuleOptionsEx* options = nullptr;
};

} // namespace

TEST_F(LogStages, ARepeatedErrorIsStoredOnceAndCounted) {
    options->SetLogOptions(options->LogOptions | loNoDuplicateErrors);
    raise();
    raise();
    raise();
    TLogFile log(logPath(), true);
    ASSERT_EQ(log.Count(), 1);
    // Three raises give one entry whose count was raised in place from 1 to 3.
    EXPECT_EQ(log.GetValue("2.8", 0), "3");
    EXPECT_EQ(log.GetValue("2.7", 0), BugIdentifier());

    // Without the option every repeat is stored.
    options->SetLogOptions(options->LogOptions & ~loNoDuplicateErrors);
    raise();
    // The merged entry remains and the fourth raise is added beside it, which makes two.
    EXPECT_EQ(TLogFile(logPath(), true).Count(), 2);
}

TEST_F(LogStages, ACountThatIsHiddenIsAddedAtTheFirstRepeat) {
    options->SetLogOptions(options->LogOptions | loNoDuplicateErrors);
    // Changes a copy and hands it back. Bit 13 lies in byte 1 (13 / 8) at position 5 (13 % 8); %
    // binds tighter than <<, so the mask clears 0x20 only.
    TShowOptions show = options->ShowOptions;
    show[13 / 8] &= static_cast<uint8_t>(~(1u << 13 % 8)); // item 2.8
    options->SetShowOptions(show);
    raise();
    ASSERT_EQ(TLogFile(logPath(), true).GetValue("2.8", 0), "");
    raise();
    TLogFile log(logPath(), true);
    ASSERT_EQ(log.Count(), 1);
    // The stored report has no count to raise. The missing value is taken as one occurrence, so
    // the repeat writes 2.
    EXPECT_EQ(log.GetValue("2.8", 0), "2") << log.Items(0);
}

TEST_F(LogStages, AChangedProgramVersionEmptiesTheLog) {
    writeAll(logPath(), report("AAAA", "0.9.1") + kPairs4 + report("BBBB", "0.9.2") + kPairs4);
    options->SetLogOptions(options->LogOptions | loDeleteLogAtVersionChange);
    raise();
    TLogFile log(logPath(), true);
    // Both older reports carry other versions and are gone; only the new one is left.
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(log.GetValue("2.6", 0), "Repeated failure.");
}

TEST_F(LogStages, AHandlerThatClearsExecuteKeepsTheFileUnwrittenAndHearsTheError) {
    clearExecuteWhenSaving = true;
    int retries = 0;
    // Asks for one retry: the first error makes 1 < 2 true, the second makes 2 < 2 false and ends
    // the attempts.
    onLogError = [&](bool& retry) { retry = ++retries < 2; };
    raise();
    EXPECT_FALSE(std::filesystem::exists(logPath()));
    // The saving event comes once although the write is tried twice, and the closing event arrives
    // even when nothing was written.
    EXPECT_EQ(events, (std::vector<std::string>{"saving", "error eeLogError", "error eeLogError",
                                                "saved, not executed"}));
}

TEST_F(LogStages, AFailedSaveIsRecordedAndARetrySavesTheReportOnce) {
    // The log's place is taken by a folder, and the per-user fallback cannot be made.
    const std::string blocker = dir.path().toStdString() + "/blocker";
    // An ordinary file, so the data folder named below it cannot be created.
    writeAll(blocker, "x");
    setenv("XDG_DATA_HOME", (blocker + "/data").c_str(), 1);
    // The path is taken before the folder is put in its place and kept, so that the handler and
    // the final check use the same name.
    const std::string log = logPath();
    std::filesystem::create_directory(log);
    std::string message;
    int errors = 0;
    // Reads the message while the error is current, then removes the empty folder so that the next
    // attempt can create the file. Up to two retries are allowed, but one must be enough.
    onLogError = [&](bool& retry) {
        message = GetLastMishapLogErrorMsg();
        std::filesystem::remove(log);
        retry = ++errors < 3; // the first retry saves
    };
    raise();
    EXPECT_EQ(message.rfind("[Log] Cannot create file", 0), 0u) << message;
    EXPECT_EQ(events, (std::vector<std::string>{"saving", "error eeLogError", "saved"}));
    TLogFile saved(log, true);
    // The retry repeats only the write. If it added the report again, the count would be 2.
    EXPECT_EQ(saved.Count(), 1);
}

TEST_F(LogStages, TheWholeLogIsSentWhenTheOptionsAskForIt) {
    writeAll(logPath(), report("AAAA") + kPairs4);
    // The record is filled by hand and passed straight to the stage functions, without going
    // through ExceptNotify.
    TMishapExceptionRecord record;
    record.ModuleOptions = options;
    record.LogText = report("BBBB");
    SaveReportToLog(record);
    EXPECT_EQ(TextToSend(record), record.LogText);
    options->SetSendFlags(options->SendFlags | sndSendEntireLog);
    // The stage runs again under the new flag. The text to send must then equal the file as it
    // stands, the older report AAAA included, and no longer just this record's text.
    SaveReportToLog(record);
    EXPECT_EQ(TextToSend(record), readAll(logPath()));
}

} // namespace log_file_test
