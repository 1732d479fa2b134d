/*
 * Pins down the byte layout of the text log and the rules for adding, matching and sending
 * reports. A TLogFile parses its file when it is built, takes reports in memory with Add and
 * writes them with Save, so the tests save and then build a second object to see what survived.
 * Empty CR LF pairs mark the end of a report, and their number differs between a new report, one
 * read back and one written again. SaveOldReportToLog works on top of this and returns the text to
 * be sent.
 */
#include "faultlog/config-build/log_file.h"
#include "faultlog/config-build/options.h"
#include "faultlog/config-build/trace_log.h"
#include "faultlog/core/library_errors.h"
#include "platform/testing/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace log_file_test {
using namespace faultlog_config;

// The message comes last and gets no line end, so a test can append exactly the CR LF pairs it
// wants to check.
std::string report(const std::string& date, const std::string& message) {
    return "MishapLog 4.5.4\r\n\r\nException:\r\n----------\r\n  2.1 Date   : " + date +
           "\r\n  2.2 Address: 0040ABCD\r\n  2.3 Module : Carrier\r\n  2.4 Type   : "
           "EFault\r\n  2.5 Message: " +
           message;
}

// Reads without text translation, so CR LF pairs arrive unchanged. A file that cannot be opened
// gives the same empty string as an empty file.
std::string fileText(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

struct OldLog : ::testing::Test {
    QTemporaryDir dir;
    // Built from dir, so dir must stay declared above it. No file exists here until a test saves
    // one.
    std::string path = dir.filePath("Carrier.mhf").toStdString();
};

TEST_F(OldLog, NewReportsAreFollowedByFivePairsAndReadBackWithThree) {
    {
        TLogFile log(path);
        log.Add(report("one", "First."), 32);
        log.Save();
    }
    EXPECT_EQ(fileText(path), report("one", "First.") + "\r\n\r\n\r\n\r\n\r\n");
    // Parsing leaves three of the five pairs on the item; the other two belong to no report, so
    // the count is still 1.
    TLogFile log(path);
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(log.Items(0), report("one", "First.") + "\r\n\r\n\r\n");
    log.Add(report("two", "Second."), 32);
    log.Save();
    // The report carried over keeps four pairs, the new one has five.
    EXPECT_EQ(fileText(path), report("one", "First.") + "\r\n\r\n\r\n\r\n" +
                                  report("two", "Second.") + "\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(TLogFile(path).Count(), 2);
}

TEST(OldLogText, OnlyHeadersAtALineStartBeginAReport) {
    // Four headers, one valid report: the first follows other text on its line, the second starts
    // a line and is closed by four pairs, the third has an x in front, and the last starts a line
    // but has no pairs to end it.
    const std::string text = "noise MishapLog 1\r\n\r\n\r\n\r\n" + report("a", "A.") +
                             "\r\n\r\n\r\n\r\nxMishapLog 2\r\n\r\n\r\n\r\n" +
                             report("b", "unfinished");
    const auto items = TLogFile::ParseLogText(text);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], report("a", "A.") + "\r\n\r\n\r\n");
    EXPECT_TRUE(TLogFile::ParseLogText("").empty());
    EXPECT_TRUE(TLogFile::ParseLogText("\x01\xff MishapLog").empty());
}

TEST_F(OldLog, ALimitOfZeroOrBelowKeepsTheNewReport) {
    for (int32_t limit : {0, -5, 1}) {
        TLogFile log(path + std::to_string(limit));
        log.Add(report("1", "A."), 32);
        log.Add(report("2", "B."), 32);
        // The limit counts the report being added: two are held, the third comes with a limit of 1
        // or less, and only the third is left.
        log.Add(report("3", "C."), limit);
        ASSERT_EQ(log.Count(), 1) << limit;
        EXPECT_EQ(log.Items(0).substr(0, report("3", "C.").size()), report("3", "C."));
    }
    TLogFile log(path);
    // Reports 0 to 4 with a limit of 3: adding 3 drops 0 and adding 4 drops 1, so 2, 3 and 4
    // remain, the oldest in front.
    for (int i = 0; i < 5; ++i)
        log.Add(report(std::to_string(i), "M."), 3);
    ASSERT_EQ(log.Count(), 3);
    EXPECT_NE(log.Items(0).find("Date   : 2"), std::string::npos);
}

TEST_F(OldLog, DuplicatesDifferOnlyInTheirDate) {
    {
        TLogFile log(path);
        log.Add(report("Mon", "Same."), 32);
        log.Save();
    }
    EXPECT_TRUE(IsDuplicateOldReport(path, report("Tue", "Same.")));
    EXPECT_FALSE(IsDuplicateOldReport(path, report("Mon", "Other.")));
    // A report that lacks an item matches nothing.
    EXPECT_FALSE(IsDuplicateOldReport(path, "MishapLog 4.5.4\r\n\r\n  2.2 Address: 0040ABCD\r\n"));
    // A log that does not exist holds nothing to match; the answer is false, not an error.
    EXPECT_FALSE(
        IsDuplicateOldReport(dir.filePath("none.mhf").toStdString(), report("x", "Same.")));
}

TEST_F(OldLog, SavingAddsTheRequestAndSendsTheWholeLogWhenAsked) {
    TMishapModuleOptions options("Carrier", false);
    options.LogOptions = loAppendReproduceText;
    std::string sent = SaveOldReportToLog(options, path, report("1", "A."), false, "Click twice.");
    const std::string extended =
        report("1", "A.") + "\r\nRequest:\r\n" + std::string(40, '-') + "\r\nClick twice.";
    EXPECT_EQ(sent, extended);
    EXPECT_EQ(fileText(path), extended + "\r\n\r\n\r\n\r\n\r\n");

    options.SendEntireLog = true;
    sent = SaveOldReportToLog(options, path, report("2", "B."), false, "");
    EXPECT_EQ(sent, fileText(path));
    // A duplicate is neither stored nor extended.
    EXPECT_EQ(SaveOldReportToLog(options, path, report("3", "B."), true, "again"),
              report("3", "B."));
    // The first two calls stored a report. The third had the duplicate flag set and got back its
    // report alone, although SendEntireLog was still on.
    EXPECT_EQ(TLogFile(path).Count(), 2);
}

TEST_F(OldLog, AnUnwritableLogIsTheLibrarysLogError) {
    TMishapModuleOptions options("Carrier", false);
    // The code outlives the call that set it, so an older one could pass for the result of this
    // test.
    faultlog::ClearLastMishapLogError();
    const std::string bad = dir.filePath("missing/folder/x.mhf").toStdString();
    // A failed write does not cost the report: it comes back unchanged, ready to be sent, and the
    // failure shows in the last error code instead of an exception.
    EXPECT_EQ(SaveOldReportToLog(options, bad, report("1", "A."), false, ""), report("1", "A."));
    EXPECT_EQ(faultlog::GetLastMishapLogErrorCode(), faultlog::eeLogError);
    faultlog::ClearLastMishapLogError();
}

// On a full disk the log and the trace log keep what they held; the log's error says why.
TEST(OldLogFiles, AFullDiskKeepsTheirBytes) {
    testing_support::FullDisk disk;
    const std::string log = disk.file("Carrier.mhf").toStdString();
    const std::string trace = disk.file("Kanterix.log").toStdString();
    {
        TLogFile file(log);
        file.Add(report("1", "A."), 10);
        file.Save();
    }
    ResetTraceLogForTesting();
    StartTraceLog({trace, "debug"}, trace);
    InternalLog("Zürich");
    SaveLog();
    const std::string logBefore = fileText(log);
    const std::string traceBefore = fileText(trace);
    // fileText also returns an empty string for a file it cannot open, so without this check the
    // comparison at the end could pass with no trace log at all.
    ASSERT_FALSE(traceBefore.empty());
    disk.fill();
    TLogFile file(log);
    file.Add(report("2", "B."), 10);
    try {
        file.Save();
        ADD_FAILURE() << "a full disk took the log";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write file \"" + log + "\": No space left on device.");
    }
    InternalLog("Bern");
    // Unlike Save above, this must not throw on the full disk; an exception here would fail the
    // test.
    SaveLog();
    ResetTraceLogForTesting();
    EXPECT_EQ(fileText(log), logBefore);
    EXPECT_EQ(fileText(trace), traceBefore);
    // The listing must hold these two names alone, so a partly written extra file left behind by
    // either save would show.
    EXPECT_EQ(disk.entries(), (QStringList{"Carrier.mhf", "Kanterix.log"}));
}

// With no OutputPath the log lies beside the module, its extension replaced by .mhf. The path
// /var/log/app is taken as a folder and gets the module's name added, while /var/log/all.mhf is
// taken as the log file itself.
TEST(OldLogPath, FromTheOptionsOrBesideTheModule) {
    TMishapModuleOptions options("Carrier", false);
    EXPECT_EQ(OldOutputLogFile(options, "/opt/app/Carrier.bin"), "/opt/app/Carrier.mhf");
    options.OutputPath = "/var/log/app";
    EXPECT_EQ(OldOutputLogFile(options, "/opt/app/Carrier"), "/var/log/app/Carrier.mhf");
    options.OutputPath = "/var/log/all.mhf";
    EXPECT_EQ(OldOutputLogFile(options, "/opt/app/Carrier"), "/var/log/all.mhf");
}

} // namespace log_file_test
