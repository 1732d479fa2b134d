// Exceptions at the edges of a run, in the fault demonstration and in Lexmill as shipped, each
// with the edges drill on top (tests/faultdemo/edge_drill.cpp): every state a run can be in when
// an exception comes (running, a dialog showing, waiting its turn, a send under way on the
// handling's thread and on a thread of its own with another exception waiting behind it,
// quitting, the end's send, past the crash limit, the crash limit's end logging what was kept,
// inside a terminate, inside a fault's handler) meets every way a run ends and every kind of
// exception (of the GUI thread, of another thread, a terminate and a crash on either, the crash
// limit, each signal a session sends), and storms of 1, 10 and 100 from one place and from as
// many places meet a dialog. In every run each exception is in the program's own log exactly
// once (no other log is written), no report went twice, no folder of a send or of a fault's
// facts is left, no handling left the process's environment changed, no more than one of the
// library's windows stood at once, none asked after the event loop had ended, and the main
// window answered every ping within a second. Two Lexmill log into one log at once, each past
// its crash limit; a log folder that takes no report is said. What the user met is printed.
#include "faultlog/core/tests/mail_peers.h"
#include "hook_support.h"

#include "faultlog/core/session_signals.h"
#include "platform/testing/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <tuple>
#include <vector>

namespace run_edges_test {

using namespace hook_tests;

namespace {

enum class TProgram { Demo, Lexmill };

struct TRun {
    TProgram Program;
    std::string State;
    std::string Kind;
    int Count = 2;
    bool OnePlace = false;
    bool EndAnswer = false; // the user ends the storm with the dialog's own button
    int Batch = 20;         // the errors the crash-batch state keeps for the crash limit's end
};

const char* const kStates[] = {"running",     "dialog",      "waiting",  "send-gui",
                               "send-thread", "quitting",    "end-send", "crash-limit",
                               "crash-batch", "terminate",   "signal"};
// The kind of a session's signal: "sigterm" for SIGTERM.
std::string signalKind(int signal) {
    std::string name = sigabbrev_np(signal);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "sig" + name;
}

int signalOfKind(const std::string& kind) {
    for (const int signal : faultlog::SessionEndSignals())
        if (signalKind(signal) == kind)
            return signal;
    return 0;
}

// What comes, and how the run ends: exceptions of the GUI thread and of other threads, a
// terminate and a crash on either, the crash limit, and every signal the library takes as a
// session's.
std::vector<std::string> kinds() {
    std::vector<std::string> k = {"gui",          "thread", "terminate", "terminate-thread",
                                  "crash",        "crash-thread", "limit"};
    for (const int signal : faultlog::SessionEndSignals())
        k.push_back(signalKind(signal));
    return k;
}

std::string programPath(TProgram p) {
    return std::string(KX_BINARY_DIR) + "/tests/faultdemo/" +
           (p == TProgram::Demo ? "kx_faultdemo" : "kx_lexmill_drill");
}

std::string logName(TProgram p) {
    return p == TProgram::Demo ? "kx_faultdemo.mhf" : "kx_lexmill_drill.mhf";
}

bool storm(const TRun& r) {
    return r.Kind == "gui" || r.Kind == "thread";
}

std::string describe(const TRun& r) {
    std::string text = std::string(r.Program == TProgram::Demo ? "demo" : "Lexmill") + ", " +
                       r.State + ", " + r.Kind;
    if (storm(r))
        text += " x" + std::to_string(r.Count) + (r.OnePlace ? " from one place" : " from as many");
    if (r.EndAnswer)
        text += ", ended with the dialog's button";
    return text;
}

bool sendState(const std::string& state) {
    return state == "send-gui" || state == "send-thread" || state == "end-send";
}

bool limitState(const std::string& state) {
    return state == "crash-limit" || state == "crash-batch";
}

// A message of the log as the report's item 2.6 holds it, and how often it must be there.
struct TLogged {
    std::string Message;
    int Times;
};
// A fault the library reports by its reporter: in its own report, or in the note of the error
// its report was made for when it came while that one was reported.
const std::string kCrash = "Read of address 0000000000000000";

std::vector<TLogged> expectedInLog(const TRun& r) {
    std::vector<TLogged> e;
    const auto add = [&e](const std::string& message, int times = 1) {
        for (TLogged& l : e)
            if (l.Message == message) {
                l.Times += times;
                return;
            }
        e.push_back({message, times});
    };
    if (r.State == "dialog" || r.State == "quitting") {
        add("Setup exception of the GUI thread");
    } else if (r.State == "waiting") {
        add("Setup exception of a thread");
        add("Setup exception of the GUI thread");
    } else if (sendState(r.State)) {
        add("Setup exception whose report is sent");
        if (r.State != "end-send")
            add("Setup exception that waits behind the send");
    } else if (r.State == "crash-limit") {
        add("Setup exception before the crash limit");
        add("Setup exception that reaches the crash limit");
    } else if (r.State == "crash-batch") {
        add("Setup exception before the crash limit");
        add("Kept for the crash limit's batch", r.Batch);
    } else if (r.State == "terminate") {
        add("Ends in terminate");
    } else if (r.State == "signal") {
        add(kCrash);
    }
    if (r.Kind == "terminate" || r.Kind == "terminate-thread")
        add("Ends in terminate");
    else if (r.Kind == "crash" || r.Kind == "crash-thread")
        add(kCrash);
    else if (r.Kind == "limit")
        for (int i = 1; i <= 2; ++i)
            add("Thrown from place #" + std::to_string(i));
    else if (storm(r) && r.OnePlace)
        add("Thrown from one place", r.Count);
    else if (storm(r))
        for (int i = 1; i <= r.Count; ++i)
            add("Thrown from place #" + std::to_string(i % 100));
    return e;
}

int timesInLog(const std::string& log, const std::string& message) {
    if (message == kCrash)
        return Count(log, message);
    return Count(log, "  2.6 Message       : " + message + ".\r\n");
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// ---- A program of its own process group (a signal of the drill's goes to it and its
// reporter), without core files (SIGQUIT's), with the ping's socket.

struct TStarted {
    pid_t Pid = 0;
};

TStarted start(const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment, int pingFd) {
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        if (pingFd >= 0)
            fcntl(pingFd, F_SETFD, 0);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return {child};
}

// Waits at most `seconds`; a program still running then is killed with its group.
TChild finish(const TStarted& started, int seconds) {
    TChild result;
    result.Pid = started.Pid;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(started.Pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-started.Pid, SIGKILL);
            waitpid(started.Pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
    return result;
}

bool timedOut(const TChild& c) {
    return c.ExitCode == -1 && c.Signal == 0;
}

// ---- The window manager's ping: a byte through the program's GUI thread and back, ten times a
// second from the moment its main window shows, until the program closes its end (its main
// window went, or its GUI thread is about to end). A round trip counts without the time its two
// threads waited for a processor meanwhile (a busy machine), which the kernel tells.

long long waitedForProcessorNs(const std::string& schedstat) {
    std::ifstream in(schedstat);
    long long running = 0, waiting = 0;
    in >> running >> waiting;
    return waiting;
}

class TPinger {
public:
    TPinger(int fd, pid_t program) : fd_(fd), program_(program) {
        thread_ = std::thread([this] { run(); });
    }
    ~TPinger() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    double Slowest() const { return slowest_; }
    double SlowestAt() const { return slowestAt_; }
    int Answered() const { return answered_; }

private:
    void run() {
        using clock = std::chrono::steady_clock;
        const std::string theirs = "/proc/" + std::to_string(program_) + "/task/" +
                                   std::to_string(program_) + "/schedstat";
        const std::string ours = "/proc/self/task/" + std::to_string(gettid()) + "/schedstat";
        // From the moment the main window is up.
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            const int n = poll(&p, 1, 100);
            if (stop_)
                return;
            char ready;
            if (n < 0 || (n > 0 && recv(fd_, &ready, 1, 0) != 1))
                return;
            if (n > 0)
                break;
        }
        const auto began = clock::now();
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const long long theirsBefore = waitedForProcessorNs(theirs);
            const long long oursBefore = waitedForProcessorNs(ours);
            const auto sent = clock::now();
            const char byte = 'p';
            if (send(fd_, &byte, 1, MSG_NOSIGNAL) != 1)
                return;
            for (;;) {
                pollfd p{fd_, POLLIN, 0};
                const int n = poll(&p, 1, 100);
                if (stop_)
                    return;
                if (n == 0)
                    continue;
                char reply;
                if (n < 0 || recv(fd_, &reply, 1, 0) != 1)
                    return; // closed: nothing is asked of it any more
                break;
            }
            const double took = std::chrono::duration<double>(clock::now() - sent).count() -
                                (waitedForProcessorNs(theirs) - theirsBefore) / 1e9 -
                                (waitedForProcessorNs(ours) - oursBefore) / 1e9;
            ++answered_;
            if (took > slowest_) {
                slowest_ = took;
                slowestAt_ = std::chrono::duration<double>(sent - began).count();
            }
        }
    }
    int fd_;
    pid_t program_;
    std::atomic<bool> stop_{false};
    std::atomic<double> slowest_{0};
    std::atomic<double> slowestAt_{0};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

// The logs of these programs beside them: where one goes that the module's built-in options
// name, not the program's own.
std::vector<std::string> strayLogs(const std::string& data) {
    std::vector<std::string> found;
    for (const TProgram p : {TProgram::Demo, TProgram::Lexmill}) {
        const std::string beside = std::string(KX_BINARY_DIR) + "/tests/faultdemo/" + logName(p);
        if (QFile::exists(QString::fromStdString(beside))) {
            found.push_back(beside);
            QFile::remove(QString::fromStdString(beside)); // so that it fails once
        }
    }
    QDirIterator it(QString::fromStdString(data), {"*.mhf"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.push_back(it.next().toStdString());
    return found;
}

class RunEdges : public ::testing::Test {
protected:
    struct TRunResult {
        TChild Child;
        std::string Notes;
        std::string Log;
        std::string Folder;
    };
    // One run, checked; the log's folder is the run's own unless `logFolder` is given.
    TRunResult run(const TRun& r, int seconds = 240, const std::string& logFolder = {});
    std::string newFolder() {
        const std::string folder =
            dir.path().toStdString() + "/run" + std::to_string(++serial) + " Zürich–Süd";
        QDir().mkpath(QString::fromStdString(folder + "/tmp"));
        return folder;
    }
    std::map<std::string, std::string> environment(const TRun& r, const std::string& folder,
                                                   const std::string& logFolder, int seconds) {
        return {{"KX_EDGE_STATE", r.State},
                {"KX_EDGE_KIND", r.Kind},
                {"KX_EDGE_COUNT", std::to_string(r.Count)},
                {"KX_EDGE_PLACES", r.OnePlace ? "one" : "many"},
                {"KX_EDGE_NOTES", folder + "/notes"},
                {"KX_EDGE_OUTPUT", logFolder},
                {"KX_EDGE_BOUND", std::to_string(seconds - 20)},
                {"KX_EDGE_ANSWER", r.EndAnswer ? "end" : "ok"},
                {"KX_EDGE_BATCH", std::to_string(r.Batch)},
                {"TMPDIR", folder + "/tmp"},
                {"XDG_DATA_HOME", folder + "/data"},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    std::vector<std::string> arguments(TProgram p) {
        std::vector<std::string> a = {programPath(p)};
        if (p == TProgram::Demo)
            a.push_back("edges");
        return a;
    }
    QTemporaryDir dir;
    std::atomic<int> serial{0};
};

RunEdges::TRunResult RunEdges::run(const TRun& r, int seconds, const std::string& logFolder) {
    SCOPED_TRACE(describe(r));
    TRunResult result;
    const std::string folder = newFolder();
    result.Folder = folder;
    const std::string notes = folder + "/notes";
    const std::string logs = logFolder.empty() ? folder + "/Protokolle Zürich" : logFolder;
    QDir().mkpath(QString::fromStdString(logs));
    // The server holds the report under way until everything has come.
    const auto stormCame = [&notes] { return ReadText(notes).find("\nstorm\n") != std::string::npos; };
    mail_peers::TScriptedSmtpPeer smtp({{0, "220 peer\r\n"}}, [&](const std::string& line, int) {
        if (line.rfind("MAIL FROM", 0) == 0)
            for (int i = 0; i < 1800 && !stormCame(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return mail_peers::acceptingReply(line);
    });
    std::map<std::string, std::string> env = environment(r, folder, logs, seconds);
    if (sendState(r.State))
        env["KX_EDGE_SMTP"] = std::to_string(smtp.Port());
    int ping[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ping), 0);
    env["KX_EDGE_PING"] = std::to_string(ping[1]);
    const auto began = std::chrono::steady_clock::now();
    const TStarted started = start(arguments(r.Program), env, ping[1]);
    close(ping[1]);
    TPinger pinger(ping[0], started.Pid);
    const TChild child = finish(started, seconds);
    pinger.Stop();
    close(ping[0]);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const std::string log = ReadText(logs + "/" + logName(r.Program));

    // Lexmill restarts at its crash limit (ten errors a minute as shipped, two in the drill's
    // states and ways of the limit) and by its dialog's button (from its fourth error on); the
    // new start ends at once. A session's signal never restarts it, nor a crash (its reporter
    // answers), nor an end the limit did not take part in.
    const int signal = signalOfKind(r.Kind);
    const int errors = r.Count + (r.State == "waiting" ? 2 : r.State == "running" ? 0 : 1);
    const bool limitEnds =
        r.Kind == "limit" && r.State != "quitting" && r.State != "end-send" &&
        r.State != "terminate" && r.State != "signal";
    const bool restartExpected =
        r.Program == TProgram::Lexmill && !signal &&
        ((limitState(r.State) && r.Kind != "crash" && r.Kind != "crash-thread") || limitEnds ||
         ((r.State == "dialog" || r.State == "running") && storm(r) &&
          (errors >= 10 || (r.EndAnswer && errors >= 4))));
    for (int i = 0; i < 150 && restartExpected &&
                    ReadText(notes).find("\nrestarted\n") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string met = ReadText(notes);
    const bool restarted = met.find("\nrestarted\n") != std::string::npos;
    // Nothing of the program is left running (a fault's reporter, whose program ended under it).
    bool leftRunning = false;
    for (int i = 0; i < 50 && kill(-started.Pid, 0) == 0; ++i) {
        leftRunning = i == 49;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (leftRunning)
        kill(-started.Pid, SIGKILL);
    EXPECT_FALSE(leftRunning) << "a process of the program was left running\n" << met;
    // What the user met: the library's windows, in the program and in a fault's reporter.
    int windows = 0, reporterWindows = 0;
    for (const std::string& line : lines(met)) {
        if (line.rfind("dialog ", 0) == 0 || line.rfind("box ", 0) == 0)
            ++windows;
        if (line.rfind("reporter dialog ", 0) == 0 || line.rfind("reporter box ", 0) == 0)
            ++reporterWindows;
    }
    // The exceptions in the log of those expected (a crash counted once).
    int expected = 0, logged = 0;
    for (const TLogged& l : expectedInLog(r)) {
        expected += l.Times;
        logged += l.Message == kCrash ? std::min(timesInLog(log, l.Message), l.Times)
                                      : timesInLog(log, l.Message);
    }
    std::printf("%s: logged %d of %d, %d windows, %d of a reporter,%s %s %d, %.1f s, %d pings, "
                "slowest %.2f s at %.1f s\n",
                describe(r).c_str(), logged, expected, windows, reporterWindows,
                restarted ? " restarted," : "", child.Signal ? "signal" : "exit",
                child.Signal ? child.Signal : child.ExitCode, took, pinger.Answered(),
                pinger.Slowest(), pinger.SlowestAt());
    std::fflush(stdout);

    EXPECT_FALSE(timedOut(child)) << "did not end within " << seconds << " s\n" << met;
    // It ends by the session's signal that came; as a terminate, a fault or the crash limit end
    // a program (Lexmill's limit and its dialog's button restart it); else normally.
    const bool ends = r.Kind == "terminate" || r.Kind == "terminate-thread" || r.Kind == "crash" ||
                      r.Kind == "crash-thread" || limitState(r.State) || r.State == "terminate" ||
                      r.State == "signal" || limitEnds;
    if (signal) {
        EXPECT_EQ(child.Signal, signal) << met;
    } else {
        EXPECT_EQ(child.Signal, 0) << met;
        EXPECT_EQ(child.ExitCode, ends || restartExpected ? 1 : 0) << met;
    }
    EXPECT_EQ(restarted, restartExpected) << met;
    EXPECT_EQ(met.find("gave up"), std::string::npos) << met;
    // Every exception is in the program's own log, once; no other log was written.
    for (const TLogged& l : expectedInLog(r)) {
        if (l.Message == kCrash)
            EXPECT_GE(timesInLog(log, l.Message), l.Times) << l.Message << "\n" << met;
        else
            EXPECT_EQ(timesInLog(log, l.Message), l.Times) << l.Message << "\n" << met;
    }
    const std::vector<std::string> stray = strayLogs(folder + "/data");
    EXPECT_TRUE(stray.empty()) << stray.front();
    // No report sent twice: the one sent is the send state's own; the others are logged only.
    EXPECT_LE(smtp.Data().size(), 1u);
    if (sendState(r.State) && storm(r)) {
        EXPECT_EQ(smtp.Data().size(), 1u) << met;
    }
    // Nothing of a send or of a fault's facts is left.
    const QStringList left = QDir(QString::fromStdString(folder + "/tmp"))
                                 .entryList({"mishap-*"}, QDir::AllEntries | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    // The process's environment after each handling is as before it.
    EXPECT_EQ(met.find("environment changed"), std::string::npos) << met;
    // One window of the library at a time.
    EXPECT_EQ(met.find("at once"), std::string::npos) << met;
    // Once the event loop has ended, no error asks the user.
    const size_t end = met.find("\nend\n");
    if (end != std::string::npos) {
        for (const std::string& line : lines(met.substr(end))) {
            EXPECT_TRUE(line.rfind("reporter ", 0) == 0 ||
                        line.find("Error occurred") == std::string::npos)
                << line << "\n" << met;
        }
    }
    // The crash limit's end shows how far its logging is.
    if (r.State == "crash-batch") {
        EXPECT_NE(met.find("\nprogress "), std::string::npos) << met;
    }
    // The main window answers the window manager within a second throughout.
    EXPECT_LT(pinger.Slowest(), 1.0) << "at " << pinger.SlowestAt() << " s\n" << met;
    result.Child = child;
    result.Notes = met;
    result.Log = log;
    return result;
}

} // namespace

// Every state meets every way a run ends and every kind of exception, in both programs: a case
// each, so that CTest runs them side by side.
class RunStates
    : public RunEdges,
      public ::testing::WithParamInterface<std::tuple<TProgram, const char*, std::string>> {};

TEST_P(RunStates, EveryExceptionIsLoggedAndNothingIsLeft) {
    const auto [program, state, kind] = GetParam();
    run({program, state, kind});
}

INSTANTIATE_TEST_SUITE_P(Runs, RunStates,
                         ::testing::Combine(::testing::Values(TProgram::Demo, TProgram::Lexmill),
                                            ::testing::ValuesIn(kStates),
                                            ::testing::ValuesIn(kinds())),
                         [](const auto& info) {
                             std::string name =
                                 std::string(std::get<0>(info.param) == TProgram::Demo ? "Demo"
                                                                                       : "Lexmill") +
                                 "_" + std::get<1>(info.param) + "_" + std::get<2>(info.param);
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// Storms meet a dialog: 1, 10 and 100 exceptions of the GUI thread, 1 and 10 of threads of
// their own (each report of a hundred threads lists them all: minutes a storm), from one place
// and from as many places; each storm a case of its own (a storm of a hundred takes minutes on
// a busy machine).
struct TStormCase {
    TProgram Program;
    int Count;
    const char* Kind;
    bool OnePlace;
    bool EndAnswer = false;
};

class Storms : public RunEdges, public ::testing::WithParamInterface<TStormCase> {};

TEST_P(Storms, EveryExceptionIsLoggedAndTheUserCanEndThem) {
    const TStormCase c = GetParam();
    run({c.Program, "dialog", c.Kind, c.Count, c.OnePlace, c.EndAnswer}, 600);
}

std::vector<TStormCase> stormCases() {
    std::vector<TStormCase> cases;
    for (const TProgram program : {TProgram::Demo, TProgram::Lexmill})
        for (const auto& [count, kind] : std::vector<std::pair<int, const char*>>{
                 {1, "gui"}, {10, "gui"}, {100, "gui"}, {1, "thread"}, {10, "thread"}})
            for (const bool onePlace : {true, false})
                cases.push_back({program, count, kind, onePlace});
    // The user who ends the storm with the dialog's own button (Lexmill's, from its fourth
    // error on; the demonstration's boxes have none).
    cases.push_back({TProgram::Lexmill, 100, "gui", true, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, Storms, ::testing::ValuesIn(stormCases()), [](const auto& info) {
    const TStormCase& c = info.param;
    return std::string(c.Program == TProgram::Demo ? "Demo" : "Lexmill") + "_" +
           std::to_string(c.Count) + "_" + c.Kind + (c.OnePlace ? "_from_one_place" : "_from_many") +
           (c.EndAnswer ? "_ended_by_the_user" : "");
});


// Two Lexmill of one user log into one log at once: one logs its crash limit's end (a hundred
// errors kept meanwhile), the other throws a hundred errors of its own then and ends past its own
// limit, logging them. Every report of both is in the log, once.
TEST_F(RunEdges, TwoLexmillLogIntoOneLogAndLoseNothing) {
    const std::string logs = newFolder() + "/Protokolle Zürich";
    TRun first{TProgram::Lexmill, "crash-batch", "gui", 2, true};
    first.Batch = 100;
    const TRun second{TProgram::Lexmill, "running", "gui", 100, false};
    std::atomic<int> firstRun{0};
    std::thread batch([&] {
        run(first, 600, logs);
        firstRun = 1;
    });
    // The second comes once the first logs its end.
    const std::string firstNotes = dir.path().toStdString() + "/run2 Zürich–Süd/notes";
    for (int i = 0; i < 3000 && ReadText(firstNotes).find("\nprogress ") == std::string::npos &&
                    firstRun == 0;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(firstRun, 0) << "the first ended before the second began";
    run(second, 600, logs);
    batch.join();
    // Each checked its own reports in the log; together they are all there.
    const std::string log = ReadText(logs + "/" + logName(TProgram::Lexmill));
    EXPECT_EQ(timesInLog(log, "Kept for the crash limit's batch"), 100);
    int places = 0;
    for (int i = 0; i < 100; ++i)
        places += timesInLog(log, "Thrown from place #" + std::to_string(i));
    EXPECT_EQ(places, 100);
}

// A log folder that takes no report: read-only, or on a full disk. The report goes into the
// library's folder of the user, and a box says where and why; where that one takes none either
// (the same full disk), the box says that the report could not be kept, and why.
class LogFolders : public RunEdges, public ::testing::WithParamInterface<TProgram> {
protected:
    struct TSaid {
        std::string Notes;
        std::string Fallback; // the log in the user's folder
    };
    TSaid runInto(const std::string& logFolder, const std::string& data) {
        const TRun r{GetParam(), "running", "gui", 1, true};
        SCOPED_TRACE(describe(r));
        const std::string folder = newFolder();
        std::map<std::string, std::string> env = environment(r, folder, logFolder, 120);
        env["XDG_DATA_HOME"] = data;
        const TChild child = finish(start(arguments(r.Program), env, -1), 120);
        EXPECT_EQ(child.ExitCode, 0);
        const std::string program = r.Program == TProgram::Demo ? "kx_faultdemo" : "kx_lexmill_drill";
        return {ReadText(folder + "/notes"),
                data + "/MishapLog/" + program + "/" + logName(r.Program)};
    }
    std::string said(const std::string& notes) {
        for (const std::string& line : lines(notes))
            if (line.rfind("box Error report|", 0) == 0)
                return line.substr(std::strlen("box Error report|"));
        return {};
    }
};

TEST_P(LogFolders, AFolderThatTakesNoReportIsSaid) {
    testing_support::RefusingFolder readOnly(testing_support::RefusingFolder::ReadOnly);
    testing_support::FullDisk full;
    const std::string log = logName(GetParam());
    const std::string data = dir.path().toStdString() + "/Daten Süd";
    struct Case {
        const char* Name;
        std::string Folder;
        std::string Data;
        std::string Reason;
        bool Made;
        bool Kept; // in the user's folder
    };
    const Case cases[] = {
        {"read-only", readOnly.pathString(), data, readOnly.reason(), readOnly.made(), true},
        {"full", full.path().toStdString(), data, platform::systemErrorText(ENOSPC),
         full.mounted(), true},
        {"full, the user's folder too", full.path().toStdString(),
         full.path().toStdString() + "/Daten", platform::systemErrorText(ENOSPC), full.mounted(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Made) {
            std::printf("No %s folder can be made here: not tried.\n", c.Name);
            continue;
        }
        QDir().mkpath(QString::fromStdString(c.Data));
        full.fill();
        const TSaid s = runInto(c.Folder, c.Data);
        const std::string text = said(s.Notes);
        std::printf("%s: %s\n", c.Name, text.c_str());
        if (c.Kept) {
            EXPECT_EQ(text, "The error report was kept in \"" + s.Fallback + "\": the log file \"" +
                                c.Folder + "/" + log + "\" could not be written (" + c.Reason +
                                ").")
                << s.Notes;
            EXPECT_EQ(timesInLog(ReadText(s.Fallback), "Thrown from one place"), 1);
        } else {
            EXPECT_EQ(text, "The error report could not be kept: the log file \"" + c.Folder +
                                "/" + log + "\" could not be written (" + c.Reason + ").")
                << s.Notes;
        }
        // Said once, where it was met.
        EXPECT_EQ(Count(s.Notes, "box Error report|"), 1) << s.Notes;
        full.free();
        QDir(QString::fromStdString(data)).removeRecursively();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, LogFolders, ::testing::Values(TProgram::Demo, TProgram::Lexmill),
                         [](const auto& info) {
                             return std::string(info.param == TProgram::Demo ? "Demo" : "Lexmill");
                         });

} // namespace run_edges_test
