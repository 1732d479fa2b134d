/*
 * Drives the library's internal error path: short warnings that are kept as the last error, start
 * routines wrapped by CriticalError, and the full report built from an exception, a section and an
 * address. Debug output and message boxes go to recorders, and the program folder points at a
 * temporary directory, so each test can compare what was printed, asked and written. The settings
 * involved belong to the whole process. The fixture therefore sets them before a test and takes
 * them back afterwards, and answers to dialogs must be queued before the call that opens them.
 */
#include "classlib/data/database_error.h"
#include "classlib/format/errors.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/report_builder.h"
#include "faultlog/core/version.h"
#include "platform/debug_output.h"
#include "platform/process_info.h"
#include "platform/program_folder.h"
#include "platform/testing/test_support.h"

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace internal_errors_test {

using namespace faultlog;
using testing_support::DialogRecorder;

namespace {
// Collects debug output for as long as it lives. The installed sink captures this, so the object
// must stay where it was built until its destructor has put the earlier sink back.
class DebugLines {
public:
    DebugLines() {
        previous_ = platform::setDebugOutputSink(
            [this](std::string_view line) { lines.emplace_back(line); });
    }
    ~DebugLines() { platform::setDebugOutputSink(std::move(previous_)); }
    std::vector<std::string> lines;

private:
    platform::DebugOutputSink previous_;
};

// Pretends a debugger is there, and keeps the program's files in a folder of the test.
class InternalErrorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Without this override InternalError does nothing at all when the tests run outside a
        // debugger, as the test for silent cases further down shows.
        platform::setDebuggerPresentForTesting(true);
        platform::setProgramFolder(dir.path().toStdString());
        ClearLastMishapLogError();
    }
    // Handler, sources and the visible-errors flag would otherwise reach the next test.
    // CriticalErrorWithoutAHandlerRaises, for one, depends on finding no handler set.
    void TearDown() override {
        platform::setDebuggerPresentForTesting(std::nullopt);
        platform::setProgramFolder("");
        SetInternalErrorHandler(nullptr);
        SetInternalErrorSources({});
        SetVisibleSendErrors(false);
    }
    // The log sits in the program folder and is named after the executable, so /x/tests gives
    // tests.log. Without a slash rfind returns npos, npos + 1 wraps to 0, and the whole name is
    // used.
    std::string logFile() const {
        const std::string exe = platform::executablePath();
        return dir.path().toStdString() + "/" + exe.substr(exe.rfind('/') + 1) + ".log";
    }
    // Opened in binary so that the CR LF pairs can be compared as written. A file that cannot be
    // opened gives an empty string, not an error.
    std::string logText() const {
        std::ifstream in(logFile(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Members are destroyed in reverse order: the debug sink is restored first and the folder
    // removed last.
    QTemporaryDir dir;
    DialogRecorder dialogs;
    DebugLines debug;
};

void startRoutineThatRaises() {
    throw classlib::EConvertError("'abc' is not a valid integer value");
}
void startRoutineThatWorks() {}
// An int has no class derived from std::exception and no message, so the library must fall back on
// its general text.
void startRoutineThatThrowsAnything() {
    throw 42;
}
// Passes on the section alone. The report still has to name the exception's class and message, so
// these come from the exception being handled and not from an argument.
void internalErrorHandler(const std::string& section) {
    InternalError(section);
}
} // namespace

TEST_F(InternalErrorFixture, WarningsKeepTheLastErrorAndWriteADebugLine) {
    Warning(eeLogError, "Cannot write the log", 0x1234);
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeLogError);
    EXPECT_EQ(GetLastMishapLogErrorMsg(), "Cannot write the log");
    ASSERT_EQ(debug.lines.size(), 1u);
    // The address is padded to 16 hex digits, so 0x1234 is printed with twelve leading zeros.
    EXPECT_EQ(debug.lines[0], "[WARNING] - Code: eeLogError - Address: 0000000000001234 - Message: "
                              "\"Cannot write the log\"");
    EXPECT_TRUE(dialogs.requests().empty());

    // Sending failures show a box while the handler wants them seen.
    Warning(eeEmailSMTPError, "No server");
    EXPECT_TRUE(dialogs.requests().empty());
    SetVisibleSendErrors(true);
    Warning(eeWebTrakerError, "No tracker");
    Warning(eeLogError, "Not a sending error");
    // Of the two warnings given after the switch only the tracker one opens a box; eeLogError is
    // not a sending failure and stays silent even now.
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "No tracker");
    EXPECT_EQ(dialogs.requests()[0].caption, "Error.");
    EXPECT_EQ(dialogs.requests()[0].flags, 0x242010u);

    GeneralWarning(eeShowError, "Dialog");
    EXPECT_EQ(GetLastMishapLogErrorMsg(), "General 'Dialog' error.");
    // The section goes in square brackets before the exception's own text.
    WarningFromException(eeLogError, "Save",
                         std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_EQ(GetLastMishapLogErrorMsg(), "[Save] disk full");
    ClearLastMishapLogError();
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeNone);
    EXPECT_EQ(GetLastMishapLogErrorMsg(), "");
}

TEST_F(InternalErrorFixture, CriticalErrorWithoutAHandlerRaises) {
    // A routine that returns normally leaves no trace; an exception here would end the test as a
    // failure.
    CriticalError(startRoutineThatWorks, "MishapCore.Init");
    try {
        CriticalError(startRoutineThatRaises, "MishapCore.Init");
        FAIL() << "no error";
    } catch (const classlib::Exception& e) {
        EXPECT_STREQ(
            e.what(),
            "Critical error at: \"MishapCore.Init\"\r\nError: \"'abc' is not a valid integer "
            "value\".");
    }
    try {
        CriticalError(startRoutineThatThrowsAnything, "MishapCore.Done");
        FAIL() << "no error";
    } catch (const classlib::Exception& e) {
        EXPECT_STREQ(
            e.what(),
            "Critical error at: \"MishapCore.Done\"\r\nError: \"General internal error.\".");
    }
}

TEST_F(InternalErrorFixture, AStartRoutineThatRaisesWritesTheReportAndAsks) {
    SetInternalErrorHandler(internalErrorHandler);
    // The answer is queued first because the box is opened inside the CriticalError call.
    dialogs.queueResult(platform::IDNO);
    CriticalError(startRoutineThatRaises, "MishapCore.Init"); // swallowed

    // Exactly one box: after No there is neither a mail nor a second message.
    ASSERT_EQ(dialogs.requests().size(), 1u);
    const auto& box = dialogs.requests()[0];
    EXPECT_EQ(box.caption, "Probably internal bug");
    EXPECT_EQ(box.flags, 0x242014u);
    EXPECT_EQ(
        box.text,
        "Error: ''abc' is not a valid integer value'\r\n\r\nThis is an internal MishapLog bug.\r\n"
        "Do you want to send the bug information to MishapLog author?");
    ASSERT_EQ(debug.lines.size(), 1u);
    // rfind with position 0 tests for a prefix. The address that follows changes between builds,
    // so the comparison stops before it.
    EXPECT_EQ(debug.lines[0].rfind("[ERROR] - Section: MishapCore.Init (Address: ", 0), 0u)
        << debug.lines[0];

    const std::string report = logText();
    EXPECT_EQ(
        report.rfind(std::string("Version   : ") + kMishapVisibleVersion + "\r\nDate      : ", 0),
        0u)
        << report;
    // Fields whose value depends on the machine or the build are checked by label only; the others
    // are checked up to their line end.
    for (const char* line :
         {"\r\nOS        : ", "\r\nRAD       : g++ ", "\r\nSection   : MishapCore.Init (Address: ",
          "\r\nException : classlib::EConvertError\r\n",
          "\r\nMessage   : 'abc' is not a valid integer value\r\n", "\r\nCall Stack: "})
        EXPECT_NE(report.find(line), std::string::npos) << line;
}

TEST_F(InternalErrorFixture, YesMailsTheReportOrSaysWhereItIs) {
    std::vector<std::string> mailed;
    TInternalErrorSources sources;
    // Two lines are enough to show the layout: the second is indented by 12 spaces, the width of
    // "Call Stack: ", so the entries line up.
    sources.CallStack = [] { return std::string("00 first\r\n01 second\r\n"); };
    sources.MailClient = [&mailed](const std::string& to, const std::string& subject,
                                   const std::string& file) {
        mailed = {to, subject, file};
        return true;
    };
    SetInternalErrorSources(sources);
    dialogs.queueResult(platform::IDYES);
    const auto error = std::make_exception_ptr(std::runtime_error("stage failed"));
    InternalError("12", error, 0);
    EXPECT_EQ(mailed, (std::vector<std::string>{kMishapSupportAddress,
                                                std::string("MishapLog ") + kMishapVisibleVersion +
                                                    " critical bug.",
                                                logFile()}));
    EXPECT_NE(logText().find("Call Stack: 00 first\r\n            01 second\r\n"),
              std::string::npos);

    // Without a mail program the user learns where the file is.
    SetInternalErrorSources({});
    // Drops the question from the first half, so the count of two below covers this run only: the
    // question, then the notice.
    dialogs.clear();
    dialogs.queueResult(platform::IDYES);
    InternalError("12", error, 0);
    ASSERT_EQ(dialogs.requests().size(), 2u);
    EXPECT_EQ(dialogs.requests()[1].caption, "Information");
    EXPECT_EQ(dialogs.requests()[1].flags, 0x242030u);
    EXPECT_NE(dialogs.requests()[1].text.toStdString().find(logFile()), std::string::npos);
    EXPECT_NE(dialogs.requests()[1].text.toStdString().find(kMishapSupportAddress),
              std::string::npos);
}

namespace {
// Kept out of line so that it has a frame of its own; the test looks for its name in the call
// stack.
__attribute__((noinline)) std::string reportFromHere() {
    TInternalErrorSources sources;
    sources.Location = InternalErrorLocation;
    sources.CallStack = InternalErrorCallStack;
    SetInternalErrorSources(sources);
    return InternalErrorReport("7", std::make_exception_ptr(std::runtime_error("x")),
                               reinterpret_cast<uintptr_t>(&startRoutineThatWorks));
}
} // namespace

TEST_F(InternalErrorFixture, TheReportLocatesTheAddressAndListsTheCallStack) {
    KX_NEEDS_LINE_TABLES();
    const std::string report = reportFromHere();
    const auto address = reinterpret_cast<uintptr_t>(&startRoutineThatWorks);
    char expected[64];
    // The text takes 15 characters up to the dollar sign, 16 digits and 4 more, which is 35 plus
    // the terminator and fits the 64 bytes.
    std::snprintf(expected, sizeof expected, "\r\nAddress   : $%016llX - [",
                  static_cast<unsigned long long>(address));
    EXPECT_NE(report.find(expected), std::string::npos) << report;
    EXPECT_NE(report.find(" - internal_errors_test.cpp -  - startRoutineThatWorks - "),
              std::string::npos)
        << report;
    // Numbered entries; the routine that asked is among them.
    EXPECT_NE(report.find("\r\nCall Stack: 00 $"), std::string::npos) << report;
    EXPECT_NE(report.find(" - reportFromHere - "), std::string::npos) << report;
}

TEST_F(InternalErrorFixture, NothingHappensWithoutADebuggerOrForSilentExceptions) {
    // Run while the debugger override is still on, so the silence comes from EAbort itself and not
    // from a missing debugger.
    InternalError("1", std::make_exception_ptr(classlib::EAbort()), 0);
    platform::setDebuggerPresentForTesting(false);
    InternalError("1", std::make_exception_ptr(std::runtime_error("x")), 0);
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_TRUE(debug.lines.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(logFile())));
}

TEST_F(InternalErrorFixture, TheReportDumpsTheBytesAtTheAddress) {
    // Static storage gives readable bytes at a fixed address. Only five of the 32 are given, the
    // rest are zero, hence the $00 that ends the expected dump.
    static const uint8_t code[32] = {0x55, 0x48, 0x89, 0xE5, 0xAB};
    const std::string report = InternalErrorReport(
        "7", std::make_exception_ptr(std::logic_error("bad")), reinterpret_cast<uintptr_t>(code));
    EXPECT_NE(report.find("\r\nDump      :  $55 $48 $89 $E5 $AB $00"), std::string::npos) << report;
    EXPECT_NE(report.find("\r\nException : std::logic_error\r\n"), std::string::npos);
    // A null exception pointer and address 0 must still give a report, with the general message.
    EXPECT_NE(
        InternalErrorReport("7", nullptr, 0).find("\r\nMessage   : General internal error.\r\n"),
        std::string::npos);
}

TEST(ExceptionObjects, ThePointerNamesTheThrownObject) {
    const auto error = std::make_exception_ptr(classlib::EConvertError("x"));
    const TObjectRef ref = ExceptionObjectRef(error);
    EXPECT_EQ(ClassNameOf(ref), "classlib::EConvertError");
    // The reference holds a bare pointer into the exception object, which the exception_ptr named
    // error keeps alive during these checks.
    EXPECT_STREQ(static_cast<const classlib::EConvertError*>(ref.Object)->what(), "x");
    EXPECT_FALSE(IsValidObject(ExceptionObjectRef(nullptr)));
    EXPECT_EQ(ExceptionMessageOf(std::make_exception_ptr(3)), "General internal error.");
}

} // namespace internal_errors_test
