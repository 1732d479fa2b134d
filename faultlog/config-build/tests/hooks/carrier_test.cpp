// A program that carries the older build's module data: the library installs from it, publishes
// its options, and patches entries and imports of this process.
#include "faultlog/config-build/code_patching.h"
#include "faultlog/config-build/installation.h"
#include "faultlog/config-build/profile.h"
#include "faultlog/config-build/routine_names.h"
#include "faultlog/config-build/trace_log.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/reporter.h"
#include "faultlog/core/tests/mail_peers.h"
#include "platform/app_exception.h"
#include "platform/dialog_record.h"
#include "platform/process_info.h"
#include "platform/testing/test_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

// Kept whole and out of line, so that the carrier finds it where the symbol says.
#if defined(__clang__)
extern "C" __attribute__((noinline, optnone)) int kx_old_target(int x) {
#else
extern "C" __attribute__((noinline, noipa)) int kx_old_target(int x) {
#endif
    if (x < 0)
        throw std::invalid_argument("negative");
    return x * 2;
}

namespace {

// Run by a web server as a CGI script ("cgi"): a console program whose request fails. The
// report goes into a log in the temporary folder and the answer is this build's error page.
int runAsCgiScript() {
    static int appArgc = 1;
    static char name[] = "carrier";
    static char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);
    if (!faultlog_config::StartMishapLog())
        return 3;
    faultlog_config::TMishapModuleOptionsEx& options = faultlog_config::CurrentMishapLogOptions();
    options.OutputPath = faultlog::TempFolder() + "Carrier.mhf";
    options.EMailSendOptions = faultlog::esoNoSend;
    faultlog_config::ApplyOldOptions(options, *faultlog::CurrentMishapLogOptions());
    // Nobody catches it: the library answers the request and ends the program.
    throw std::runtime_error("The request <42> failed & stopped");
}

} // namespace

// Started again as the reporter of a fault of a test (the facts file on its command line), the
// program reports and ends instead of running the tests; started with "cgi" it is a CGI script.
extern "C" int __real_main(int argc, char** argv, char** envp);
extern "C" int __wrap_main(int argc, char** argv, char** envp) {
    if (argc == 2 && std::strcmp(argv[1], "cgi") == 0)
        return runAsCgiScript();
    const std::string facts = faultlog::ReporterFactsArgument(argc, argv);
    if (facts.empty())
        return __real_main(argc, argv, envp);
    static int appArgc = 1;
    static char name[] = "reporter";
    static char* appArgv[] = {name, nullptr};
    QApplication app(appArgc, appArgv);
    if (const char* record = std::getenv("KX_DIALOG_RECORD"))
        platform::RecordDialogsTo(QString::fromLocal8Bit(record));
    return faultlog_config::OldReporterMain(facts);
}

namespace carrier_test {
using namespace faultlog_config;

TEST(OlderCarrier, InstallsFromItsModuleDataAndStopsClean) {
    ASSERT_TRUE(StartMishapLog());
    EXPECT_TRUE(IsMishapLogInstalled());
    TMishapModuleOptionsEx& options = CurrentMishapLogOptions();
    EXPECT_EQ(options.SMTPHost, "mail.example.org");
    EXPECT_EQ(options.EMailSendOptions, faultlog::esoSMTPClient);
    EXPECT_EQ(options.GetCustomizedTexts(mtDialog_Caption), "Trouble.");
    ASSERT_EQ(options.ExceptionMessage.size(), 1u);
    const std::invalid_argument e("x");
    EXPECT_EQ(options.IndexOfFilter(faultlog::TObjectRef::Of(e)), 0);

    const uintptr_t own = platform::ownModuleBase();
    TMishapModuleOptions published("published", false);
    ASSERT_TRUE(LoadSharedOptions(own, published, MishapLogCurrentVersion));
    EXPECT_EQ(published.EMailAddresses, "support@example.org");
    std::string name, message;
    EXPECT_FALSE(TakeExceptFile(own, name, message)); // created with the flag 0

    StopMishapLog();
    EXPECT_FALSE(IsMishapLogInstalled());
    EXPECT_FALSE(LoadSharedOptions(own, published, MishapLogCurrentVersion));
    EXPECT_FALSE(platform::TSharedMemory::Exists(OldVirtualFileName(own, kExceptSuffix)));
}

std::string fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The trace log's entries without their dates, from its lines or its file.
std::vector<std::string> traceEntries(const std::vector<std::string>& lines) {
    std::vector<std::string> entries;
    for (const std::string& line : lines)
        entries.push_back(line.substr(line.find("  ") + 2));
    return entries;
}
std::vector<std::string> traceEntries(const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return traceEntries(lines);
}

// Whether entries start with the expected texts in this order (others may come between). An
// expected text without indentation matches at any depth: the entries of other threads move it.
bool inOrder(const std::vector<std::string>& entries, const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& entry : entries) {
        if (at == expected.size())
            break;
        const bool anyDepth = expected[at].empty() || expected[at][0] != ' ';
        const size_t from = anyDepth ? std::min(entry.find_first_not_of(' '), entry.size()) : 0;
        if (entry.compare(from, expected[at].size(), expected[at]) == 0)
            ++at;
    }
    return at == expected.size();
}

void* exitWithSeven(void*) {
    pthread_exit(reinterpret_cast<void*>(7));
}

// The hooks write their entries while the trace log is on: the throw, a thread's creation, run
// and end (returned or through pthread_exit), and the event loop's boundary.
TEST(OlderCarrier, TheHooksWriteTheirEntriesInTheTraceLog) {
    testing_support::DialogRecorder dialogs;
    ASSERT_TRUE(StartMishapLog());
    TMishapModuleOptionsEx& options = CurrentMishapLogOptions();
    options.ShowExceptionDialog = false;
    options.SaveLogFile = false;
    options.EMailSendOptions = faultlog::esoNoSend;
    ApplyOldOptions(options, *faultlog::CurrentMishapLogOptions());
    ResetTraceLogForTesting();
    ActivateInterlanLog();
    try {
        kx_old_target(-1);
    } catch (const std::invalid_argument&) {
    }
    const std::vector<std::string> thrown = traceEntries(TraceLogLines());
    ASSERT_EQ(thrown.size(), 1u) << ::testing::PrintToString(thrown);
    EXPECT_TRUE(std::regex_match(thrown[0], std::regex(R"(HookedRaise\(std::invalid_argument, \$[0-9A-F]{8,}, \$[0-9A-F]{8,}\))")))
        << thrown[0];

    ResetTraceLogForTesting();
    ActivateInterlanLog();
    std::thread([] {}).join();
    pthread_t ending;
    ASSERT_EQ(pthread_create(&ending, nullptr, exitWithSeven, nullptr), 0);
    void* value = nullptr;
    pthread_join(ending, &value);
    EXPECT_EQ(value, reinterpret_cast<void*>(7));
    std::vector<std::string> threads = traceEntries(TraceLogLines());
    ResetTraceLogForTesting();
    // The creator's entries and the new thread's interleave: each in its own order.
    EXPECT_TRUE(inOrder(threads, {"HookedCreateThread(nil, 0, $", "HookedCreateThread=($",
                                  "HookedCreateThread(nil, 0, $", "HookedCreateThread=($"}))
        << ::testing::PrintToString(threads);
    EXPECT_TRUE(inOrder(threads, {"HookedThreadProc($", "HookedThreadProc=(nil)"}))
        << ::testing::PrintToString(threads);
    EXPECT_TRUE(inOrder(threads, {"HookedThreadProc($", "HookedExitThread("}))
        << ::testing::PrintToString(threads);
    const auto exited = std::find_if(threads.begin(), threads.end(), [](const std::string& e) {
        return e.find("HookedExitThread(") != std::string::npos;
    });
    ASSERT_NE(exited, threads.end());
    EXPECT_TRUE(std::regex_match(*exited, std::regex(R"( *HookedExitThread\([0-9]+, \$00000007\))")))
        << *exited;

    ActivateInterlanLog();
    platform::RunGuarded([] { throw std::runtime_error("broken slot"); });
    const std::vector<std::string> slot = traceEntries(TraceLogLines());
    ResetTraceLogForTesting();
    StopMishapLog();
    // The application object and the exception, by their classes.
    EXPECT_TRUE(inOrder(slot, {"HookedRaise(std::runtime_error, $",
                               "Hooked_GUIHandleException(QApplication, std::runtime_error)",
                               "ExceptionManager"}))
        << ::testing::PrintToString(slot);
}

// Run as a CGI script, a failed request of a program that carries this build is answered with
// status 500 and this build's own page: the report, line ends as "<br>" and blanks as
// "&nbsp;", titled with its text 2; no template, no button, no page marker.
TEST(OlderCarrier, AFailedCgiRequestIsAnsweredWithThisBuildsPage) {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", dir.path());
    env.insert("GATEWAY_INTERFACE", "CGI/1.1");
    env.insert("REQUEST_METHOD", "GET");
    env.insert("QUERY_STRING", "a=1");
    QProcess script;
    script.setProcessEnvironment(env);
    script.start(QString::fromStdString(platform::executablePath()), {"cgi"});
    ASSERT_TRUE(script.waitForFinished(60000));
    const std::string out = script.readAllStandardOutput().toStdString();
    // The web server takes the status from the header and the page after the empty line.
    const size_t body = out.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << out;
    const std::string header = out.substr(0, body + 2);
    const std::string page = out.substr(body + 4);
    EXPECT_EQ(header.rfind("Status: 500 Error\r\n", 0), 0u) << header;
    EXPECT_NE(header.find("Content-Length: " + std::to_string(page.size()) + "\r\n"),
              std::string::npos)
        << header;
    const std::string head = "<html><head><title>Trouble.</title></head><body><p><small>"
                             "<font face=\"Lucida Console,Courier\">MishapLog&nbsp;4.5.4<br><br>";
    EXPECT_EQ(page.rfind(head, 0), 0u) << page;
    const std::string tail = "</font></small></p></body></html>";
    ASSERT_GE(page.size(), tail.size());
    EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
    // The message, as the request made it, is text on the page: no markup of its own.
    EXPECT_NE(page.find(":&nbsp;The&nbsp;request&nbsp;&lt;42&gt;&nbsp;failed&nbsp;&amp;&nbsp;"
                        "stopped."),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("<42>"), std::string::npos);
    EXPECT_EQ(page.find("\r\n"), std::string::npos);
    EXPECT_EQ(page.find("MishapLog ID"), std::string::npos);
    EXPECT_EQ(page.find("type=button"), std::string::npos);
    // The report is in the log as well.
    EXPECT_NE(fileText(dir.filePath("Carrier.mhf")).find(": The request <42> failed & stopped."),
              std::string::npos);
}

// A throw in a user command (a slot) reaches the core through the application's handler and is
// reported, logged and mailed in this build's form.
TEST(OlderCarrier, ASlotThrowIsReportedLoggedAndMailedInThisBuildsForm) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("mail"));
    mail_peers::TSmtpPythonPeer peer(dir.filePath("mail"));
    ASSERT_NE(peer.Port(), 0) << peer.Why();
    testing_support::DialogRecorder dialogs;
    ASSERT_TRUE(StartMishapLog());
    TMishapModuleOptionsEx& options = CurrentMishapLogOptions();
    options.ShowExceptionDialog = false;
    options.OutputPath = dir.filePath("Carrier.mhf").toStdString();
    options.SMTPHost = "127.0.0.1";
    options.SMTPPort = peer.Port();
    options.SMTPFrom = "carrier@example.org";
    options.AppendLogs = true;
    options.EMailMessage = "The report follows.\r\n.A line that starts with a dot";
    options.SMTPShowDialog = true; // the progress shows while the handler thread sends
    ApplyOldOptions(options, *faultlog::CurrentMishapLogOptions());

    ResetTraceLogForTesting();
    ActivateInterlanLog();
    platform::RunGuarded([] { throw std::runtime_error("broken slot"); });
    // The dispatch's entries in their order: the handling runs on the handler thread. (Its
    // depth is not theirs alone: the hooks' entries of the threads it starts deepen it.)
    const std::vector<std::string> entries = traceEntries(TraceLogLines());
    ResetTraceLogForTesting();
    EXPECT_TRUE(inOrder(entries, {"ExceptionManager", "  ExceptNotify(std::runtime_error, $",
                                  "TExceptionThread.Execute",
                                  "InternalExceptNotify(std::runtime_error, $",
                                  "InternalExceptNotify=(False)", "TExceptionThread.Execute",
                                  "ExceptNotify=(False)", "ExceptionManager=(False)"}))
        << ::testing::PrintToString(entries);
    // A filter with a message shows that message alone.
    platform::RunGuarded([] { kx_old_target(-1); });
    StopMishapLog();

    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "Check the input.");
    const std::string log = fileText(dir.filePath("Carrier.mhf"));
    EXPECT_EQ(log.rfind("MishapLog 4.5.4\r\n\r\nApplication:\r\n", 0), 0u) << log;
    EXPECT_NE(log.find(": std::runtime_error\r\n"), std::string::npos);
    EXPECT_NE(log.find(": broken slot.\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nCall Stack Information:\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nModules Information:\r\n"), std::string::npos);
    // The registers the raise hook took, not a row of unknowns.
    EXPECT_NE(log.find("RIP: "), std::string::npos);
    EXPECT_EQ(log.find("RIP: ????"), std::string::npos);
    ASSERT_GE(log.size(), 10u);
    EXPECT_EQ(log.substr(log.size() - 10), "\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(log.find("invalid_argument"), std::string::npos);

    const std::string mail = fileText(dir.filePath("mail/1.eml"));
    EXPECT_NE(mail.find("\r\nX-Library: MishapLog 4.5.4\r\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("From: <carrier@example.org>\r\n"), std::string::npos);
    EXPECT_EQ(mail.find("Message-ID:"), std::string::npos);
    EXPECT_NE(mail.find("\r\n.A line that starts with a dot\r\n"), std::string::npos);
    EXPECT_NE(mail.find("MishapLog 4.5.4"), std::string::npos);
    EXPECT_FALSE(QFile::exists(dir.filePath("mail/2.eml")));
}

// The texts the raising module noted in its "EXCEPT" file name the exception in the report, and
// are taken once: the next report has the object's own.
TEST(OlderCarrier, TheNotedTextsOfTheRaisingModuleStandInOnce) {
    QTemporaryDir dir;
    testing_support::DialogRecorder dialogs;
    ASSERT_TRUE(StartMishapLog());
    TMishapModuleOptionsEx& options = CurrentMishapLogOptions();
    options.ShowExceptionDialog = false;
    options.OutputPath = dir.filePath("Noted.mhf").toStdString();
    options.AppendLogs = true;
    options.EMailSendOptions = faultlog::esoNoSend;
    ApplyOldOptions(options, *faultlog::CurrentMishapLogOptions());
    WriteExceptFile(platform::ownModuleBase(), "EScriptError", "Line 3: no such name\r\n");
    platform::RunGuarded([] { throw std::runtime_error("first"); });
    platform::RunGuarded([] { throw std::logic_error("second"); });
    StopMishapLog();

    const std::string log = fileText(dir.filePath("Noted.mhf"));
    const size_t second = log.find("MishapLog 4.5.4", 1);
    ASSERT_NE(second, std::string::npos) << log;
    const std::string first = log.substr(0, second);
    EXPECT_NE(first.find(": EScriptError\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find(": Line 3: no such name.\r\n"), std::string::npos);
    EXPECT_EQ(first.find("runtime_error"), std::string::npos);
    EXPECT_NE(log.find(": std::logic_error\r\n", second), std::string::npos);
    EXPECT_NE(log.find(": second.\r\n", second), std::string::npos);
}

__attribute__((noinline)) void throwNobodyCatches() {
    throw std::runtime_error("nobody catches this");
}

void endsInTerminate() noexcept {
    throwNobodyCatches();
}

// An exception that nobody catches ends in the core's terminate path and is reported there in
// this build's form before the program ends.
TEST(OlderCarrierDeathTest, AnUncaughtExceptionIsLoggedBeforeTheProgramEnds) {
    QTemporaryDir dir;
    const std::string log = dir.filePath("Ends.mhf").toStdString();
    const std::string trace = dir.filePath("carrier.log").toStdString();
    EXPECT_EXIT(
        {
            // The trace log on and saved after every entry, as "DEBUG SAVE" asks.
            StartTraceLog({"carrier", "debug-save"}, dir.filePath("carrier").toStdString());
            StartMishapLog();
            TMishapModuleOptionsEx& options = CurrentMishapLogOptions();
            options.ShowExceptionDialog = false;
            options.OutputPath = log;
            ApplyOldOptions(options, *faultlog::CurrentMishapLogOptions());
            endsInTerminate();
        },
        [](int status) { return WIFEXITED(status); }, "");
    const std::string text = fileText(QString::fromStdString(log));
    EXPECT_EQ(text.rfind("MishapLog 4.5.4\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(": nobody catches this.\r\n"), std::string::npos);
    // The hand-over of an exception nobody catches, around the dispatch's own entries.
    const std::vector<std::string> entries = traceEntries(fileText(QString::fromStdString(trace)));
    EXPECT_TRUE(inOrder(entries, {"HookedRaise(std::runtime_error, $",
                                  "GoNotify(std::runtime_error, $", "  ExceptionManager",
                                  "    ExceptNotify(std::runtime_error, $"}))
        << ::testing::PrintToString(entries);
}

int* volatile nowhere = nullptr;

__attribute__((noinline)) int readNowhere() {
    return *nowhere;
}

// A fault the program cannot survive goes through the core's fault signals to the reporter
// process, which reports it in this build's form under the options the program published.
TEST(OlderCarrierDeathTest, AFaultIsLoggedByTheReporterInThisBuildsForm) {
    KX_NEEDS_LINE_TABLES();
    QTemporaryDir dir;
    const std::string log = dir.filePath("Fault.mhf").toStdString();
    const QByteArray record = dir.filePath("dialogs.txt").toLocal8Bit();
    EXPECT_EXIT(
        {
            setenv("KX_DIALOG_RECORD", record.constData(), 1); // nobody at the screen
            StartMishapLog();
            TMishapModuleOptionsEx& options = CurrentMishapLogOptions();
            options.ShowExceptionDialog = false;
            options.OutputPath = log;
            options.EMailSendOptions = faultlog::esoNoSend;
            options.StoreSharedData();
            ApplyOldOptions(options, *faultlog::CurrentMishapLogOptions());
            std::exit(readNowhere());
        },
        [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }, "");
    const std::string text = fileText(QString::fromStdString(log));
    EXPECT_EQ(text.rfind("MishapLog 4.5.4\r\n\r\nApplication:\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("Access violation"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nCall Stack Information:\r\n"), std::string::npos);
    EXPECT_NE(text.find("readNowhere"), std::string::npos);
}

using Target = int (*)(int);
Target original = nullptr;
int replacementCalls = 0;

int replacement(int x) {
    ++replacementCalls;
    return original(x) + 1;
}

TEST(OlderPatching, PatchedEntryWorksAfterAnExceptionAndIsRestoredAtStop) {
    volatile Target target = kx_old_target;
    original = reinterpret_cast<Target>(HookProcedureEx(
        reinterpret_cast<void*>(target), reinterpret_cast<void*>(&replacement), "kx_old_target"));
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(target(3), 7);
    EXPECT_THROW(target(-1), std::invalid_argument);
    // The entry stayed patched while the original ran and raised.
    EXPECT_TRUE(ReHook_ProcedureByCaller(reinterpret_cast<void*>(original)));
    EXPECT_EQ(target(4), 9);
    EXPECT_EQ(replacementCalls, 3);
    MhHookDone();
    EXPECT_EQ(target(4), 8);
    EXPECT_EQ(replacementCalls, 3);
    EXPECT_FALSE(ReHook_ProcedureByCaller(reinterpret_cast<void*>(original)));
}

TEST(OlderPatching, RoutinesAreFoundAndPatchedByTheirNames) {
    EXPECT_EQ(MishapRoutineByName("kx_old_target"), 0u); // not installed
    ASSERT_TRUE(StartMishapLog());
    EXPECT_EQ(MishapRoutineByName("kx_old_target"), reinterpret_cast<uintptr_t>(&kx_old_target));
    EXPECT_EQ(MishapRoutineByName("kx_old_targe"), 0u);
    EXPECT_EQ(HookRoutineByName("no_such_routine", reinterpret_cast<void*>(&replacement)), nullptr);
    // Not in the module's names: the export of a loaded library.
    EXPECT_EQ(HookRoutineByNameEx("Libc.getppid", "libc.so.6", "getppid", nullptr),
              dlsym(RTLD_DEFAULT, "getppid"));
    EXPECT_EQ(HookRoutineByNameEx("Nothing", "not-loaded.so", "getppid", nullptr), nullptr);

    replacementCalls = 0;
    volatile Target target = kx_old_target;
    original = reinterpret_cast<Target>(
        HookRoutineByName("kx_old_target", reinterpret_cast<void*>(&replacement)));
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(target(5), 11);
    EXPECT_EQ(replacementCalls, 1);
    MhHookDone();
    EXPECT_EQ(target(5), 10);
    StopMishapLog();
}

pid_t fakeParent() {
    return 4242;
}

TEST(OlderPatching, ImportSlotsBehindJumpStubsAreRewrittenAndRestored) {
    const pid_t parent = getppid(); // binds the slot
    void* old = nullptr;
    const std::string program = platform::executablePath();
    ASSERT_TRUE(TryHookDllProcedureEx({"not-loaded.so", program}, "libc.so.6", "getppid",
                                      reinterpret_cast<void*>(&fakeParent), old, false));
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(getppid(), 4242);
    // Nothing holds the old routine any more: a second patch changes nothing.
    EXPECT_THROW(
        HookDllProcedureEx(program, "libc.so.6", "getppid", reinterpret_cast<void*>(&fakeParent)),
        EHookingError);
    EXPECT_EQ(ImportPatch(platform::ownModuleBase(), old, nullptr, "again", true), nullptr);
    EXPECT_THROW(ImportPatch(platform::ownModuleBase(), nullptr, nullptr, "null", true), EProcNull);
    MhHookDone();
    EXPECT_EQ(getppid(), parent);
}

} // namespace carrier_test
