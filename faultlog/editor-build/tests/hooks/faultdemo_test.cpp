// The fault demonstration run as a child: an exception in a slot, faults reported by the
// reporter process, a restart, a freeze, and a damaged facts file; the full reports of a slot's
// exception (made in the process) and of a null pointer read (made by the reporter); the
// exception dialogs answered by the demonstration's own user, and the screenshot a send takes.
#include "faultlog/core/attachments.h"
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/smtp_client.h"
#include "faultlog/core/tests/mail_peers.h"
#include "faultlog/editor-build/tests/http_peer.h"
#include "faultlog/editor-build/xml_export.h"
#include "hook_support.h"
#include "platform/file_writer.h"
#include "platform/shared_memory.h"
#include "platform/testing/test_support.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <locale.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace faultlog;
using namespace hook_tests;

namespace {

const std::string demo = std::string(KX_BINARY_DIR) + "/tests/faultdemo/kx_faultdemo";

// The value of a numbered item of the report ("2.2").
std::string itemValue(const std::string& text, const std::string& number) {
    const auto at = text.find("\r\n  " + number + " ");
    if (at == std::string::npos)
        return {};
    const auto colon = text.find(": ", at);
    const auto end = text.find("\r\n", colon);
    return text.substr(colon + 2, end - colon - 2);
}

// The line of the demo's source that holds `what`.
int demoLine(const std::string& what, const std::string& file = "main.cpp") {
    std::ifstream in(std::string(KX_SOURCE_DIR) + "/tests/faultdemo/" + file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.find(what) != std::string::npos)
            return n;
    return 0;
}

// The cells of the table row that holds `what`.
std::vector<std::string> rowWith(const std::string& text, const std::string& what) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 2 || line[0] != '|' || line.find(what) == std::string::npos)
            continue;
        line.pop_back(); // the closing "|"
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(1));
        std::string cell;
        while (std::getline(parts, cell, '|'))
            cells.push_back(cell.substr(0, cell.find_last_not_of(' ') + 1));
        return cells;
    }
    return {};
}

// The mnemonic objdump shows at an address of the demo's file.
std::string objdumpMnemonic(uint64_t address) {
    char command[1024];
    std::snprintf(command, sizeof command,
                  "objdump -d -M intel --no-show-raw-insn --start-address=0x%llx "
                  "--stop-address=0x%llx %s",
                  static_cast<unsigned long long>(address),
                  static_cast<unsigned long long>(address + 16),
                  testing_support::shellQuoted(demo).c_str());
    FILE* pipe = popen(command, "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    if (pipe)
        pclose(pipe);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%llx:", static_cast<unsigned long long>(address));
    const auto at = out.find(prefix);
    if (at == std::string::npos)
        return {};
    std::istringstream rest(out.substr(at + std::strlen(prefix)));
    std::string mnemonic;
    rest >> mnemonic;
    return mnemonic;
}

// What every full report of the demo holds: the General groups, the tables, the listing with
// the exception's instruction as objdump shows it, the call stack naming the routine and line.
void expectFullReport(const std::string& text, int line) {
    for (const char* title :
         {"\r\nApplication:\r\n", "\r\nException:\r\n", "\r\nUser:\r\n", "\r\nComputer:\r\n",
          "\r\nOperating System:\r\n", "\r\nNetwork:\r\n", "\r\nCall Stack Information:\r\n",
          "\r\nModules Information:\r\n", "\r\nProcesses Information:\r\n",
          "\r\nAssembler Information:\r\n", "\r\nRegisters:\r\n"})
        EXPECT_NE(text.find(title), std::string::npos) << title << text;
    EXPECT_EQ(itemValue(text, "1.2"), "kx_faultdemo - (Fault demonstration)");
    EXPECT_EQ(itemValue(text, "1.3"), "1.0.0.0");

    const std::vector<std::string> frame = rowWith(text, "|runCase");
    ASSERT_EQ(frame.size(), 6u) << text;
    EXPECT_EQ(frame[1], "kx_faultdemo");
    EXPECT_EQ(frame[2], "main.cpp");
    EXPECT_EQ(frame[5].substr(0, frame[5].find('[')), std::to_string(line)) << frame[5];

    const std::vector<std::string> module =
        rowWith(text.substr(text.find("Modules Information:")), "|kx_faultdemo ");
    ASSERT_GE(module.size(), 7u) << text;
    const uint64_t base = std::stoull(module[0], nullptr, 16);
    const std::string address = itemValue(text, "2.2");
    const auto mark = text.find("<-- EXCEPTION");
    ASSERT_NE(mark, std::string::npos) << text;
    const auto start = text.rfind("\r\n", mark) + 2;
    const std::string listed = text.substr(start, mark - start);
    EXPECT_EQ(listed.substr(0, 16), address);
    std::istringstream instruction(listed.substr(16));
    std::string mnemonic;
    instruction >> mnemonic;
    EXPECT_EQ(mnemonic, objdumpMnemonic(std::stoull(address, nullptr, 16) - base)) << listed;
}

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
    KX_NEEDS_LINE_TABLES();
    const TChild c = RunProgram({demo, "throw-in-slot"}, environment("1"));
    EXPECT_EQ(c.ExitCode, 0);
    EXPECT_EQ(ReadText(folder() + "/dialogs.txt"), "Error occurred|Thrown in a slot\n");
    const std::string text = log();
    EXPECT_EQ(Count(text, "\r\n  2.6 Message       : Thrown in a slot.\r\n"), 1);
    expectFullReport(text, demoLine("\"Thrown in a slot\""));
    // The exception's address is the call that threw; a throw has no registers.
    EXPECT_NE(text.find("RIP: ????"), std::string::npos);
}

TEST_F(FaultDemo, AnErrorThatRepeatsIsLoggedOnceWithItsCount) {
    auto env = environment("0");
    env["KX_FAULTDEMO_LOGOPTIONS"] = std::to_string(0x30 | loNoDuplicateErrors);
    const TChild c = RunProgram({demo, "throw-twice"}, env);
    EXPECT_EQ(c.ExitCode, 0);
    TLogFile log(folder() + "/kx_faultdemo.mhf", true);
    ASSERT_EQ(log.Count(), 1) << log.GetText();
    EXPECT_EQ(log.GetValue("2.6", 0), "Thrown from the same place.");
    EXPECT_EQ(log.GetValue("2.8", 0), "2");
}

TEST_F(FaultDemo, TheReportGoesByMailWithTheLogAndItsXmlCopy) {
    const TChild c = RunProgram({demo, "throw-in-slot"}, environment("0"));
    ASSERT_EQ(c.ExitCode, 0);
    const std::string report = log();
    ASSERT_NE(report.find("Thrown in a slot"), std::string::npos);

    // The sending's files: the log copy in the send's folder and its XML copy beside it.
    TMishapModuleOptions options(folder() + "/kx_faultdemo-" + std::to_string(getpid()));
    options.SendFlags |= sndSendXmlLogCopy;
    const std::string sendFolder = folder() + "/send/";
    std::filesystem::create_directory(sendFolder);
    const TAttachmentFiles files(options, sendFolder);
    const std::string logCopy = files.LogCopyPath(), xmlCopy = files.XmlLogCopyPath();
    std::filesystem::copy_file(folder() + "/kx_faultdemo.mhf", logCopy,
                               std::filesystem::copy_options::overwrite_existing);
    ExportLogXML(options, sendFolder);
    QProcess lint;
    lint.start("xmllint", {"--noout", QString::fromStdString(xmlCopy)});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    const QString inbox = dir.path() + "/inbox";
    ASSERT_TRUE(QDir().mkpath(inbox));
    mail_peers::TSmtpPythonPeer smtp(inbox);
    ASSERT_NE(smtp.Port(), 0) << smtp.Why();
    const TMailTimings saved = MailTimings();
    MailTimings().ServerModePort = smtp.Port();
    const std::vector<std::string> attachments = {logCopy, xmlCopy};
    // Straight to the server, then to the recipient's exchanger, which the name server names.
    EXPECT_TRUE(SendBySMTP(false, "kim@example.test", "127.0.0.1", smtp.Port(), "", "",
                           "support@example.test", "Demo report", report, attachments))
        << GetLastMishapLogErrorMsg();
    {
        mail_peers::TScriptedDnsPeer dns([](const std::string& q) {
            return mail_peers::dnsReply(q, {mail_peers::mxAnswer(10, "127.0.0.1")});
        });
        MailTimings().DnsServers = platform::ParseDnsServers(dns.Address());
        EXPECT_TRUE(SendBySMTP(true, "kim@example.test", "", 0, "", "", "support@example.test",
                               "Demo report", report, attachments))
            << GetLastMishapLogErrorMsg();
        EXPECT_EQ(dns.Queries(), 1);
    }
    MailTimings() = saved;

    for (const char* message : {"1", "2"}) {
        const QString parts = dir.path() + "/parts" + message;
        ASSERT_TRUE(QDir().mkpath(parts));
        const std::string listing = mail_peers::runPython(mail_peers::testScript("mime_parts.py"),
                                                          {inbox + "/" + message + ".eml", parts});
        EXPECT_EQ(Count(listing, " 0\n"), 4) << listing; // no part with defects
        for (const std::string& file : attachments)
            EXPECT_EQ(ReadText(parts.toStdString() + "/" + ExtractFileName(file)), ReadText(file))
                << message << " " << file;
        EXPECT_EQ(ReadText(parts.toStdString() + "/part-1.txt").substr(0, 16), "MishapLog 6.1-kx");
    }
    std::filesystem::remove(logCopy);
    std::filesystem::remove(xmlCopy);
}

TEST_F(FaultDemo, ANullPointerReadIsReportedInFullByTheReporter) {
    KX_NEEDS_LINE_TABLES();
    const TChild c = RunProgram({demo, "null"}, environment("0"));
    EXPECT_EQ(c.ExitCode, 1);
    const std::string text = log();
    expectFullReport(text, demoLine("*nowhere"));
    EXPECT_EQ(itemValue(text, "2.5"), "platform::EAccessViolation");
    EXPECT_EQ(itemValue(text, "2.6"), "Access violation at address " + itemValue(text, "2.2") +
                                          " in module 'kx_faultdemo'. Read of address "
                                          "0000000000000000.");
    EXPECT_NE(text.find("\r\nRIP: " + itemValue(text, "2.2") + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("|*Exception Thread: ID=" + std::to_string(c.Pid) + "; Priority="),
              std::string::npos);
}

// A crash while the temporary folder takes no file (read-only) or no more bytes (full, or
// full part-way through the facts): no report can be made. The error output says so, naming the
// folder and the reason of the call that failed, and so does the reporter's box; a full folder
// is never said to hold a file without facts.
TEST_F(FaultDemo, ACrashWithoutRoomForItsFactsSaysWhyNoReportWasMade) {
    testing_support::RefusingFolder readOnly(testing_support::RefusingFolder::ReadOnly);
    testing_support::FullDisk full;
    struct Case {
        const char* name;
        std::string folder;
        std::string reason;
        bool made;
        long long room; // bytes the full disk still takes
    };
    const Case cases[] = {
        {"read-only", readOnly.pathString() + "/", readOnly.reason(), readOnly.made(), 0},
        {"full", full.path().toStdString() + "/", platform::systemErrorText(ENOSPC),
         full.mounted(), 0},
        {"full after a few bytes", full.path().toStdString() + "/",
         platform::systemErrorText(ENOSPC), full.mounted(), 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.made) {
            std::printf("No %s folder can be made here: not tried.\n", c.name);
            continue;
        }
        full.fill(c.room);
        std::filesystem::remove(folder() + "/dialogs.txt");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment("1"))
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        env.insert("TMPDIR", QString::fromStdString(c.folder));
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(demo), {"null"});
        ASSERT_TRUE(p.waitForFinished(60000));
        const std::string errors = p.readAllStandardError().toStdString();
        // Nothing was reported: the fault took its course.
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_NE(errors.find("kx_faultdemo: the report of this error could not be made: its "
                              "facts could not be written into the temporary folder \"" +
                              c.folder + "\": " + c.reason + "\n"),
                  std::string::npos)
            << errors;
        EXPECT_EQ(errors.find("holds no facts"), std::string::npos) << errors;
        EXPECT_EQ(ReadText(folder() + "/dialogs.txt"),
                  "Error report|No report of this error could be made: its facts could not be "
                  "written into the temporary folder \"" +
                      c.folder + "\": " + c.reason + ".\n");
        EXPECT_EQ(ReadText(folder() + "/kx_faultdemo.mhf"), "");
        full.free();
    }
}

TEST_F(FaultDemo, FaultsAreReportedByTheReporterProcessAndEndTheProgram) {
    struct Case {
        const char* what;
        std::vector<const char*> lines;
        std::vector<const char*> absent = {};
    };
    const Case cases[] = {
        {"null",
         {"2.5 Type          : platform::EAccessViolation",
          "in module 'kx_faultdemo'. Read of address 0000000000000000", "; [Main]"}},
        {"divide",
         {"2.5 Type          : platform::EDivByZero", "2.6 Message       : Division by zero."}},
        {"abort",
         {"2.5 Type          : platform::EExternalException", "External exception SIGABRT"}},
        // Sent by another process: said so, with no address read or written.
        {"killed",
         {"2.5 Type          : platform::EExternalException", "External exception SIGSEGV",
          ", sent by process ", " (kill).\r\n"},
         {"of address"}},
        {"uncaught",
         {"2.5 Type          : std::runtime_error", "2.6 Message       : Nobody catches this."}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder() + "/kx_faultdemo.mhf");
        const TChild child = RunProgram({demo, c.what}, environment("0"));
        EXPECT_EQ(child.ExitCode, 1) << c.what << " signal " << child.Signal;
        const std::string text = log();
        EXPECT_EQ(Count(text, "MishapLog "), 1) << c.what << "\n" << text;
        for (const char* line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << c.what << ": " << line << "\n" << text;
        for (const char* line : c.absent)
            EXPECT_EQ(text.find(line), std::string::npos) << c.what << ": " << line << "\n" << text;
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
    EXPECT_GE(Count(text, "2.5 Type          : faultlog::EFrozenApplication"), 1) << text;
    EXPECT_NE(text.find("2.6 Message       : The application seems to be frozen."),
              std::string::npos);
    EXPECT_NE(text.find("|*Exception Thread: ID=" + std::to_string(c.Pid) + ";"), std::string::npos)
        << text;
    EXPECT_NE(text.find("; [Main]"), std::string::npos) << text;
}

// The names of this user's shared memory objects that belong to a process: its options.
static std::vector<std::string> sharedObjectsOf(pid_t pid) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%08X", static_cast<unsigned>(pid));
    std::vector<std::string> names;
    for (const std::string& name : platform::TSharedMemory::OwnNames())
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    return names;
}

// The options a program shares through a named object of shared memory go with it: its
// reporter removes them once it has read them (a crashed program never does), a program that
// goes on after a report shares them again, and those of a program killed outright go at the
// next start of a program of the same user.
TEST_F(FaultDemo, SharedOptionsDoNotOutliveTheirProgram) {
    const TChild crashed = RunProgram({demo, "null"}, environment("0"));
    EXPECT_EQ(crashed.ExitCode, 1);
    // The reporter took the options: the log is where the program's options put it.
    EXPECT_NE(log().find("platform::EAccessViolation"), std::string::npos);
    EXPECT_EQ(sharedObjectsOf(crashed.Pid), std::vector<std::string>{});

    auto env = environment("0");
    env["KX_FAULTDEMO_FREEZE"] = "1";
    // Frozen long enough that on a busy machine the reporter reports, and the program shares
    // its options again, before the program ends (a second after the thaw).
    env["KX_FAULTDEMO_FROZEN"] = "8";
    const pid_t frozen = fork();
    if (frozen == 0) {
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        execl(demo.c_str(), demo.c_str(), "freeze", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(frozen, 0);
    // Reported while it is still frozen; then it shares its options again.
    bool reported = false, sharedAgain = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sharedAgain && std::chrono::steady_clock::now() < giveUp &&
           waitpid(frozen, nullptr, WNOHANG) == 0) {
        reported = reported || log().find("EFrozenApplication") != std::string::npos;
        sharedAgain = reported && !sharedObjectsOf(frozen).empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(reported);
    EXPECT_TRUE(sharedAgain);
    // Killed: nothing of it runs that could remove them; the next start does (or that of any
    // other program of this user that carries the library).
    kill(frozen, SIGKILL);
    waitpid(frozen, nullptr, 0);
    const TChild next = RunProgram({demo, "throw-in-slot"}, environment("0"));
    EXPECT_EQ(next.ExitCode, 0);
    EXPECT_EQ(sharedObjectsOf(frozen), std::vector<std::string>{});
}

// The main thread waits while the library reports and sends, here without a progress window to
// a mail server that greets late: that is no freeze, however short the limit.
TEST_F(FaultDemo, TheLibrarysOwnWorkOnTheMainThreadIsNoFreeze) {
    mail_peers::TScriptedSmtpPeer smtp({{2500, "220 peer\r\n"}}, [](const std::string& line, int) {
        return mail_peers::acceptingReply(line);
    });
    auto env = environment("0");
    env["KX_FAULTDEMO_FREEZE"] = "1";
    env["KX_FAULTDEMO_SMTP"] = std::to_string(smtp.Port());
    env["KX_FAULTDEMO_PROGRESS"] = "0";
    const TChild c = RunProgram({demo, "throw-in-slot"}, env, 60);
    EXPECT_EQ(c.ExitCode, 0);
    EXPECT_EQ(smtp.Data().size(), 1u); // the report, and no other
    const std::string text = log();
    EXPECT_EQ(Count(text, "2.5 Type          : "), 1) << text;
    EXPECT_EQ(Count(text, "EFrozenApplication"), 0) << text;
    EXPECT_EQ(ReadText(folder() + "/dialogs.txt"),
              "Information.|The message was sent successfully.\n");
}

// A report the mail server does not take, with the leak catcher on as Lexmill ships it and the
// default send flags (no box for a send that went): the sender lives to say that the send
// failed, and why; no second report is made. A crash is sent by the reporter process, a slot's
// exception by the program itself.

// The system's reason as the program under test says it: in the desktop's language.
std::string desktopReason(int error) {
    const locale_t desktop = newlocale(LC_MESSAGES_MASK, "", locale_t(0));
    const std::string reason = desktop ? strerror_l(error, desktop) : std::strerror(error);
    if (desktop)
        freelocale(desktop);
    return reason;
}

TEST_F(FaultDemo, AFailedSendIsSaidWithItsReason) {
    const auto refusing = [](const std::string&, int) { return std::string(); };
    const auto hangingUp = [](const std::string& line, int) {
        return line == "DATA" ? "354 Go ahead\r\n" + std::string(mail_peers::TScriptedSmtpPeer::kHangUp)
                              : mail_peers::acceptingReply(line);
    };
    mail_peers::TScriptedSmtpPeer refuses({{0, "554 5.7.1 No reports here\r\n"}}, refusing);
    mail_peers::TScriptedSmtpPeer hangsUp({{0, "220 peer\r\n"}}, hangingUp);
    uint16_t nobody = 0;
    ::close(mail_peers::loopbackSocket(SOCK_STREAM, nobody)); // bound once, never listened on
    const struct {
        const char* What;
        const char* Case;
        uint16_t Port;
        std::vector<std::string> Reasons; // one of them
        int ExitCode;
    } cases[] = {
        {"a crash, the server refuses", "null", refuses.Port(),
         {"[SMTP] 554 5.7.1 No reports here"}, 1},
        {"a crash, no server", "null", nobody,
         {"[SMTP] Connection error: \"" + desktopReason(ECONNREFUSED) + "\""}, 1},
        {"a crash, the server hangs up in DATA", "null", hangsUp.Port(),
         {"[SMTP] Connection closed by the server.", "[SMTP] Error into \"send\""}, 1},
        {"a slot's exception, the server refuses", "throw-in-slot", refuses.Port(),
         {"[SMTP] 554 5.7.1 No reports here"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::filesystem::remove_all(folder() + "/tmp");
        std::filesystem::remove(folder() + "/kx_faultdemo.mhf");
        std::filesystem::remove(folder() + "/dialogs.txt");
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/tmp"));
        auto env = environment("1");
        env["KX_FAULTDEMO_SMTP"] = std::to_string(c.Port);
        env["KX_FAULTDEMO_SENDFLAGS"] = std::to_string(TMishapModuleOptions("").SendFlags);
        env["TMPDIR"] = folder() + "/tmp";
        const TChild child = RunProgram({demo, c.Case}, env, 60);
        EXPECT_EQ(child.ExitCode, c.ExitCode) << "signal " << child.Signal;
        EXPECT_EQ(Count(log(), "MishapLog "), 1) << log();
        std::istringstream dialogs(ReadText(folder() + "/dialogs.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(dialogs, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), 2u) << ReadText(folder() + "/dialogs.txt");
        EXPECT_EQ(lines[0].rfind("Error occurred|", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1].rfind("Error.|Sorry, sending the message didn't work.", 0), 0u)
            << lines[1];
        EXPECT_TRUE(std::any_of(c.Reasons.begin(), c.Reasons.end(), [&](const std::string& r) {
            return lines[1].find(r) != std::string::npos;
        })) << lines[1];
        EXPECT_NE(lines[1].find("Destination: 127.0.0.1:" + std::to_string(c.Port)),
                  std::string::npos)
            << lines[1];
        // Nothing of the report or its send is left in the temporary folder.
        for (const auto& e : std::filesystem::directory_iterator(folder() + "/tmp"))
            EXPECT_NE(e.path().filename().string().rfind("mishap-", 0), 0u) << e.path();
    }
}

// A slot throws, and the report writer faults while it reports that exception. The fault's
// report (made by the reporter) is the slot's exception's, with its message and the stack of
// its raise, and its note names the writer's fault. The program ends, as after any fault.
TEST_F(FaultDemo, AFaultOfTheReportWriterKeepsTheErrorItReported) {
    KX_NEEDS_LINE_TABLES();
    const TChild c = RunProgram({demo, "writer-fault"}, environment("0"));
    EXPECT_EQ(c.ExitCode, 1) << "signal " << c.Signal;
    const std::string text = log();
    EXPECT_EQ(Count(text, "MishapLog "), 1) << text;
    EXPECT_EQ(itemValue(text, "2.5"), "std::runtime_error") << text;
    EXPECT_EQ(itemValue(text, "2.6"), "Thrown before the report writer faults.");
    const std::vector<std::string> frame = rowWith(text, "|throwBeforeTheWriterFaults");
    ASSERT_EQ(frame.size(), 6u) << text;
    EXPECT_EQ(frame[2], "main.cpp");
    EXPECT_EQ(frame[5].substr(0, frame[5].find('[')),
              std::to_string(demoLine("\"Thrown before the report writer faults\"")));
    EXPECT_FALSE(rowWith(text, "|runCase").empty()) << text;
    EXPECT_EQ(itemValue(text, "2.10").rfind("While this error was reported, the report failed: "
                                            "Access violation at address ",
                                            0),
              0u)
        << text;
}

// Programs killed while their reporter ran left their facts folders behind. A program that
// sends nothing (Lexmill) never makes a send folder: the reporter of its next report sweeps the
// user's dead folders, and leaves those of programs still running (this one's) and folders it
// did not make (one named as a killed program's, without the lock its maker held).
TEST_F(FaultDemo, TheNextReportSweepsTheFoldersOfKilledReports) {
    const std::string temp = folder() + "/tmp/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(temp)));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t gone = fork();
    if (gone == 0) {
        char out[PATH_MAX] = {};
        MakeProcessFolder(temp.c_str(), out, sizeof out);
        (void)!write(ends[1], out, std::strlen(out) + 1);
        _exit(0);
    }
    ASSERT_GT(gone, 0);
    close(ends[1]);
    char made[PATH_MAX] = {};
    ASSERT_GT(read(ends[0], made, sizeof made - 1), 1);
    close(ends[0]);
    waitpid(gone, nullptr, 0);
    const std::string dead(made, std::strlen(made) - 1);
    const std::string older = temp + "mishap-fedcba9876543210";
    const std::string named = temp + "mishap-" + std::to_string(gone) + "-0123456789abcdef";
    for (const std::string& f : {older, named})
        ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
    char own[PATH_MAX] = {};
    ASSERT_TRUE(MakeProcessFolder(temp.c_str(), own, sizeof own));
    const std::string running(own, std::strlen(own) - 1);
    const std::string deadFacts = "/mishap-" + std::to_string(gone) + "-" + std::to_string(gone);
    std::ofstream(dead + deadFacts + "-1.facts") << "facts";
    std::ofstream(older + deadFacts + "-2.facts") << "facts";
    std::ofstream(named + deadFacts + "-3.facts") << "facts";
    std::ofstream(running + "/mishap-" + std::to_string(getpid()) + "-leaks.facts") << "facts";
    auto env = environment("0");
    env["TMPDIR"] = temp;
    const TChild c = RunProgram({demo, "null"}, env);
    EXPECT_EQ(c.ExitCode, 1);
    EXPECT_EQ(Count(log(), "MishapLog "), 1);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(older));
    EXPECT_TRUE(std::filesystem::exists(named));
    EXPECT_TRUE(std::filesystem::exists(running));
    RemovePrivateFolder(running);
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
    f.Signal = SIGSEGV;
    f.SignalCode = SEGV_MAPERR;
    f.ExceptionAddress = 0x1000;
    f.Blocks.push_back({TBlockRole::Stack, getpid(), 0x7000, std::vector<uint8_t>(4096, 1)});
    const std::string file = folder() + "/cut.facts";
    ASSERT_TRUE(SaveFaultFacts(file, f));
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1000);
    const TChild c = RunProgram({demo, "--mishap-facts", file}, environment("0"));
    EXPECT_EQ(c.ExitCode, 1);
    const std::string text = log();
    EXPECT_NE(text.find("2.5 Type          : platform::EAccessViolation"), std::string::npos)
        << text;
    EXPECT_NE(text.find("2.10 Note         : The facts file is cut"), std::string::npos) << text;
}

TEST_F(FaultDemo, LeaksAtTheEndAndBlockFaultsAreReportedAndTheProgramEndsNormally) {
    KX_NEEDS_LINE_TABLES();
    const TChild leak = RunProgram({demo, "leak"}, environment("1"));
    EXPECT_EQ(leak.ExitCode, 0);
    // The reporter shows the finished report once the program has ended.
    EXPECT_EQ(ReadText(folder() + "/dialogs.txt"),
              "Error occurred|Memory Leak: Total size=5248 - Count=12\n");
    const std::string text = log();
    EXPECT_EQ(itemValue(text, "2.5"), "faultlog::EMemoryLeak");
    // One row per creation point, the object with the buffers its constructor made.
    for (const auto& [title, what] : std::vector<std::pair<std::string, std::string>>{
             {"Type=Data; Total size=4096; Count=1", "new char[4096]"},
             {"Type=Data; Total size=1000; Count=10", "new char[100]"},
             {"Type=faultdemo::TLostList; Total size=152; Count=1", "new TLostList"}}) {
        const auto at = text.find("|+Memory Leak: " + title);
        ASSERT_NE(at, std::string::npos) << title << "\n" << text;
        const std::vector<std::string> row = rowWith(text.substr(at + 1), "|LoseMemory");
        ASSERT_EQ(row.size(), 6u) << title;
        EXPECT_EQ(row[2], "leak_sites.cpp");
        EXPECT_EQ(row[5].substr(0, row[5].find('[')),
                  std::to_string(demoLine(what, "leak_sites.cpp")))
            << title;
    }

    for (const auto& [what, type] : std::vector<std::pair<const char*, const char*>>{
             {"overrun", "faultlog::EMemoryOverrun"}, {"double-free", "faultlog::EMultiFree"}}) {
        std::filesystem::remove(folder() + "/kx_faultdemo.mhf");
        const TChild c = RunProgram({demo, what}, environment("1"));
        EXPECT_EQ(c.ExitCode, 0) << what << " signal " << c.Signal;
        const std::string report = log();
        EXPECT_EQ(Count(report, "MishapLog "), 1) << what << "\n" << report;
        EXPECT_EQ(itemValue(report, "2.5"), type) << what;
    }
}

namespace {

// The dialogs the demonstration's user met, in order.
std::vector<std::string> dialogsMet(const std::string& folder) {
    std::vector<std::string> lines;
    std::istringstream log(ReadText(folder + "/dialogs.log"));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

void expectPicture(const std::string& file) {
    QImage image(QString::fromStdString(file));
    EXPECT_FALSE(image.isNull()) << file;
    EXPECT_GT(image.width(), 300) << file;
}

// pngcheck's verdict on a file: its exit code and what it printed.
std::pair<int, std::string> pngcheck(const std::string& file) {
    FILE* pipe = popen(("pngcheck -v '" + file + "' 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace

TEST_F(FaultDemo, ASlotsExceptionOpensTheDetailedDialogWithEveryTab) {
    auto env = environment("3");
    env["KX_FAULTDEMO_DRIVE"] = folder();
    const TChild c = RunProgram({demo, "throw-in-slot"}, env);
    EXPECT_EQ(c.ExitCode, 0);
    EXPECT_EQ(dialogsMet(folder()), std::vector<std::string>{"MH_DIALOG"});
    for (const char* picture :
         {"MH_DIALOG-1", "MH_DIALOG-details", "MH_DIALOG-tab0", "MH_DIALOG-tab1", "MH_DIALOG-tab2",
          "MH_DIALOG-tab3", "MH_DIALOG-tab4", "MH_DIALOG-tab5"})
        expectPicture(folder() + "/" + picture + ".png");
    // OK was pressed: the report is in the log, no message box was needed.
    EXPECT_EQ(Count(log(), "2.6 Message       : Thrown in a slot."), 1);
    EXPECT_EQ(ReadText(folder() + "/dialogs.txt"), "");
}

TEST_F(FaultDemo, TheClassicDialogsLinkLeadsToTheDetailedDialogWithoutDetails) {
    auto env = environment("2");
    env["KX_FAULTDEMO_DRIVE"] = folder();
    env["KX_FAULTDEMO_CHOICE"] = "link";
    const TChild c = RunProgram({demo, "throw-in-slot"}, env);
    EXPECT_EQ(c.ExitCode, 0);
    EXPECT_EQ(dialogsMet(folder()),
              (std::vector<std::string>{"MH_MS_DIALOG", "link", "MH_DIALOG", "no Details button"}));
    expectPicture(folder() + "/MH_MS_DIALOG.png");
    expectPicture(folder() + "/MH_DIALOG-tab0.png");
}

TEST_F(FaultDemo, TerminatingInTheReportersDialogEndsTheProgram) {
    auto env = environment("3");
    env["KX_FAULTDEMO_DRIVE"] = folder();
    env["KX_FAULTDEMO_CHOICE"] = "terminate";
    env["KX_FAULTDEMO_TERMINATE"] = "1";
    env["KX_FAULTDEMO_TERMINATE_FROM"] = "0";
    const TChild c = RunProgram({demo, "null"}, env);
    EXPECT_EQ(c.ExitCode, 1);
    EXPECT_EQ(dialogsMet(folder()), (std::vector<std::string>{"MH_DIALOG", "terminate"}));
    expectPicture(folder() + "/MH_DIALOG-1.png");
    EXPECT_NE(log().find("platform::EAccessViolation"), std::string::npos);
}

TEST_F(FaultDemo, TheScreenshotOfASentReportPassesPngcheck) {
    auto env = environment("0");
    env["KX_FAULTDEMO_SEND"] = "3";
    const TChild c = RunProgram({demo, "throw-in-slot"}, env);
    EXPECT_EQ(c.ExitCode, 0);
    const std::string shot = folder() + "/Screenshot.png";
    const auto [status, out] = pngcheck(shot);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("chunk PLTE"), std::string::npos) << out;
    EXPECT_NE(out.find("256 palette entries"), std::string::npos) << out;
    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    // The program's window (320 x 200) lies inside: the capture spans its whole monitor.
    EXPECT_GE(image.width(), 320);
    EXPECT_GE(image.height(), 200);
}

// OK in the detailed dialog with its send box ticked: the report is logged, and one archive
// with the log copy and the screenshot goes by mail and by upload; the outcome box follows.
TEST_F(FaultDemo, ASentReportArrivesWholeByMailAndByUpload) {
    const QString inbox = dir.path() + "/inbox";
    ASSERT_TRUE(QDir().mkpath(inbox));
    mail_peers::TSmtpPythonPeer smtp(inbox);
    ASSERT_NE(smtp.Port(), 0) << smtp.Why();
    http_peer::THttpPeer web(
        [](const http_peer::TRequest&, int) { return http_peer::THttpPeer::Answer("200 OK", ""); });
    auto env = environment("3");
    env["KX_FAULTDEMO_DRIVE"] = folder();
    env["KX_FAULTDEMO_SMTP"] = std::to_string(smtp.Port());
    env["KX_FAULTDEMO_UPLOAD"] = std::to_string(web.Port());
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/tmp"));
    env["TMPDIR"] = folder() + "/tmp";
    const TChild c = RunProgram({demo, "throw-in-slot"}, env, 60);
    EXPECT_EQ(c.ExitCode, 0);
    EXPECT_EQ(Count(log(), "2.6 Message       : Thrown in a slot."), 1);
    EXPECT_EQ(ReadText(folder() + "/dialogs.txt"),
              "Information.|The message was sent successfully.\n");

    // The archive as mailed and as uploaded.
    const std::string parts = folder() + "/parts";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(parts)));
    const std::string listing = mail_peers::runPython(
        mail_peers::testScript("mime_parts.py"), {inbox + "/1.eml", QString::fromStdString(parts)});
    EXPECT_NE(listing.find(" BugReport.zip 0\n"), std::string::npos) << listing;
    const std::string mailed = parts + "/BugReport.zip";
    ASSERT_EQ(web.Requests().size(), 1u);
    const std::string body = web.Requests()[0].Body;
    const size_t start = body.find("application/octet-stream\r\n\r\n");
    ASSERT_NE(start, std::string::npos);
    const size_t from = start + 28;
    const std::string uploaded = folder() + "/uploaded.zip";
    std::ofstream(uploaded, std::ios::binary)
        << body.substr(from, body.rfind("\r\n--", body.size() - 3) - from);
    EXPECT_EQ(ReadText(uploaded), ReadText(mailed));
    for (const std::string& zip : {mailed, uploaded}) {
        QProcess unzip;
        unzip.start("unzip", {"-t", QString::fromStdString(zip)});
        ASSERT_TRUE(unzip.waitForFinished(30000));
        EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    }
    const std::string entries = folder() + "/entries";
    QProcess unzip;
    unzip.start("unzip",
                {"-o", "-d", QString::fromStdString(entries), QString::fromStdString(mailed)});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    // The log copy holds the report that went into the log; the screenshot is a picture.
    const std::string logCopy = ReadText(entries + "/kx_faultdemo.mhf");
    EXPECT_NE(logCopy.find("2.6 Message       : Thrown in a slot."), std::string::npos);
    EXPECT_EQ(itemValue(logCopy, "2.2"), itemValue(log(), "2.2"));
    expectPicture(entries + "/Screenshot.png");
}

namespace {

std::vector<std::string> sendFoldersLeft(const std::string& temp) {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(temp))
        if (e.path().filename().string().rfind("mishap-", 0) == 0)
            left.push_back(e.path().filename().string());
    return left;
}

} // namespace

// A report sent on a thread of its own (its mail server greets late) while the program ends,
// with the real message boxes: the end waits for the send with its progress window and tells
// the outcome in a box; Cancel in that window ends the send there; a send that shows no window
// ends with the program, which says so. The program ends normally each time, and the send's
// folder goes.
TEST_F(FaultDemo, AThreadedSendOutlivesTheProgramsEnd) {
    const struct {
        const char* What;
        int Greeting; // ms
        const char* Flags;
        const char* End;
        size_t Mails;
        const char* Box;
    } cases[] = {
        {"the end waits for the send", 2500, "0xD3", "", 1,
         "box Information.|The message was sent successfully."},
        {"the user cancels the send at the end", 6000, "0xD3", "cancel", 0,
         "box Error.|Sorry, sending the message didn't work.\n\nThe send was cancelled."},
        {"a send without a window ends with the program", 20000, "0xD2", "", 0,
         "box Error.|Sorry, sending the message didn't work.\n\nThe program ended before the "
         "report was sent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string drive = folder() + "/drive-" + c.Flags + c.End;
        const std::string temp = drive + "/tmp";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(temp)));
        mail_peers::TScriptedSmtpPeer peer(
            {{c.Greeting, "220 peer\r\n"}},
            [](const std::string& line, int) { return mail_peers::acceptingReply(line); });
        auto env = environment("2");
        env.erase("KX_DIALOG_RECORD");
        env["KX_FAULTDEMO_DRIVE"] = drive;
        env["KX_FAULTDEMO_CHOICE"] = "send";
        env["KX_FAULTDEMO_END"] = c.End;
        env["KX_FAULTDEMO_SMTP"] = std::to_string(peer.Port());
        env["KX_FAULTDEMO_SENDFLAGS"] = c.Flags;
        env["TMPDIR"] = temp;
        const TChild child = RunProgram({demo, "throw-in-slot"}, env, 90);
        EXPECT_EQ(child.Signal, 0);
        EXPECT_EQ(child.ExitCode, 0);
        EXPECT_EQ(peer.Data().size(), c.Mails);
        const std::string met = ReadText(drive + "/dialogs.log");
        const size_t end = met.find("end\n");
        EXPECT_NE(end, std::string::npos) << met;
        EXPECT_NE(met.find(c.Box, end == std::string::npos ? 0 : end), std::string::npos) << met;
        EXPECT_EQ(Count(met, "box "), 1) << met;
        EXPECT_TRUE(sendFoldersLeft(temp).empty());
    }
}

// A dialog that the user did not answer, because it was closed with its close button or the
// program ended while it waited, sends nothing, in each dialog style; answered, it sends. The
// program asked to end while the dialog waits (a Quit action, the last window closed, the
// session's end) ends the dialog unanswered, and then ends.
TEST_F(FaultDemo, ADialogEndedByACloseOrTheProgramsEndSendsNothing) {
    mail_peers::TScriptedSmtpPeer peer(
        {{0, "220 peer\r\n"}},
        [](const std::string& line, int) { return mail_peers::acceptingReply(line); });
    const struct {
        const char* What;
        const char* Style;
        const char* Choice;
        const char* Box;
        size_t Mails;
    } cases[] = {
        {"the message box, the program ends", "1", "ok", "quit", 0},
        {"the classic dialog, closed", "2", "close", "ok", 0},
        {"the classic dialog, the program ends", "2", "quit", "ok", 0},
        {"the detailed dialog, closed", "3", "close", "ok", 0},
        {"the detailed dialog, the program ends", "3", "quit", "ok", 0},
        {"the message box, the program asked to end", "1", "ok", "quit-asked", 0},
        {"the classic dialog, the program asked to end", "2", "quit-asked", "ok", 0},
        {"the detailed dialog, the program asked to end", "3", "quit-asked", "ok", 0},
        {"the message box, answered", "1", "ok", "ok", 1},
        {"the classic dialog, Send", "2", "send", "ok", 1},
        {"the detailed dialog, OK with its send box ticked", "3", "ok", "ok", 1},
    };
    size_t mails = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string drive = folder() + "/drive-" + c.Style + c.Choice + c.Box;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(drive)));
        auto env = environment(c.Style);
        env.erase("KX_DIALOG_RECORD");
        env["KX_FAULTDEMO_DRIVE"] = drive;
        env["KX_FAULTDEMO_CHOICE"] = c.Choice;
        env["KX_FAULTDEMO_BOX"] = c.Box;
        env["KX_FAULTDEMO_SMTP"] = std::to_string(peer.Port());
        const TChild child = RunProgram({demo, "throw-in-slot"}, env, 60);
        EXPECT_EQ(child.ExitCode, 0) << "signal " << child.Signal;
        mails += c.Mails;
        const std::string met = ReadText(drive + "/dialogs.log");
        EXPECT_EQ(peer.Data().size(), mails) << met;
        // Not answered: no send began, not even one cancelled at once.
        if (c.Mails == 0) {
            EXPECT_EQ(met.find(faultlog::kSendDialogName), std::string::npos) << met;
        }
        // Asked to end, the program did, without the dialog answered.
        if (std::strstr(c.What, "asked")) {
            EXPECT_NE(met.find("quit asked"), std::string::npos) << met;
            EXPECT_EQ(met.find("still there"), std::string::npos) << met;
        }
    }
}
