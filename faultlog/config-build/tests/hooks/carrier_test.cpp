// A program that carries the older build's module data: the library installs from it, publishes
// its options, and patches entries and imports of this process.
#include "faultlog/config-build/code_patching.h"
#include "faultlog/config-build/installation.h"
#include "faultlog/config-build/profile.h"
#include "faultlog/config-build/routine_names.h"
#include "faultlog/config-build/trace_log.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/reporter.h"
#include "faultlog/core/tests/mail_peers.h"
#include "platform/app_exception.h"
#include "platform/dialog_record.h"
#include "platform/process_info.h"
#include "platform/testing/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern "C" __attribute__((noinline, noipa)) int kx_old_target(int x) {
    if (x < 0)
        throw std::invalid_argument("negative");
    return x * 2;
}

// Started again as the reporter of a fault of a test (the facts file on its command line), the
// program reports and ends instead of running the tests.
extern "C" int __real_main(int argc, char** argv, char** envp);
extern "C" int __wrap_main(int argc, char** argv, char** envp) {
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

// A throw in a user command (a slot) reaches the core through the application's handler and is
// reported, logged and mailed in this build's form.
TEST(OlderCarrier, ASlotThrowIsReportedLoggedAndMailedInThisBuildsForm) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("mail"));
    mail_peers::TSmtpPythonPeer peer(dir.filePath("mail"));
    ASSERT_NE(peer.Port(), 0);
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
    // The dispatch's entries, nested: the handling runs on the handler thread.
    std::vector<std::string> entries;
    for (const std::string& line : TraceLogLines())
        entries.push_back(line.substr(line.find("  ") + 2));
    ResetTraceLogForTesting();
    const std::vector<std::string> expected = {
        "ExceptionManager",
        "  ExceptNotify(std::runtime_error, $",
        "    TExceptionThread.Execute",
        "      InternalExceptNotify(std::runtime_error, $",
        "      InternalExceptNotify=(False)",
        "    TExceptionThread.Execute",
        "  ExceptNotify=(False)",
        "ExceptionManager=(False)",
    };
    size_t at = 0;
    for (const std::string& entry : entries)
        if (at < expected.size() && entry.rfind(expected[at], 0) == 0)
            ++at;
    EXPECT_EQ(at, expected.size()) << ::testing::PrintToString(entries);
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
    EXPECT_EXIT(
        {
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
}

int* volatile nowhere = nullptr;

__attribute__((noinline)) int readNowhere() {
    return *nowhere;
}

// A fault the program cannot survive goes through the core's fault signals to the reporter
// process, which reports it in this build's form under the options the program published.
TEST(OlderCarrierDeathTest, AFaultIsLoggedByTheReporterInThisBuildsForm) {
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
