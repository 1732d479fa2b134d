// Exceptions at the edges of a run, in the fault demonstration and in Lexmill as shipped, each
// with the edges drill on top (tests/faultdemo/edge_drill.cpp): every state a run can be in when
// an exception comes (running, a dialog showing, waiting its turn, a send under way on the
// handling's thread and on a thread of its own, quitting, the end's send, past the crash limit,
// inside a terminate, inside a fault's handler) meets every kind of exception (of the GUI
// thread, of another thread, a terminate, a crash), and storms of 1, 10 and 100 from one place
// and from as many places meet a dialog. In every run each exception is in the log, no report
// went twice, no folder of a send or of a fault's facts is left, no handling left the process's
// environment changed, and no more than one of the library's windows stood at once. What the
// user met is printed.
#include "faultlog/core/tests/mail_peers.h"
#include "hook_support.h"

#include <QDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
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
};

const char* const kStates[] = {"running",   "dialog",      "waiting",   "send-gui",
                               "send-thread", "quitting",  "end-send",  "crash-limit",
                               "terminate", "signal"};
const char* const kKinds[] = {"gui", "thread", "terminate", "crash"};

std::string programPath(TProgram p) {
    return std::string(KX_BINARY_DIR) + "/tests/faultdemo/" +
           (p == TProgram::Demo ? "kx_faultdemo" : "kx_lexmill_drill");
}

std::string describe(const TRun& r) {
    std::string text = std::string(r.Program == TProgram::Demo ? "demo" : "Lexmill") + ", " +
                       r.State + ", " + r.Kind;
    if (r.Kind == "gui" || r.Kind == "thread")
        text += " x" + std::to_string(r.Count) + (r.OnePlace ? " from one place" : " from as many");
    if (r.EndAnswer)
        text += ", ended with the dialog's button";
    return text;
}

bool sendState(const std::string& state) {
    return state == "send-gui" || state == "send-thread" || state == "end-send";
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
    if (r.State == "dialog" || r.State == "quitting")
        add("Setup exception of the GUI thread");
    else if (r.State == "waiting") {
        add("Setup exception of a thread");
        add("Setup exception of the GUI thread");
    } else if (sendState(r.State))
        add("Setup exception whose report is sent");
    else if (r.State == "crash-limit") {
        add("Setup exception before the crash limit");
        add("Setup exception that reaches the crash limit");
    } else if (r.State == "terminate")
        add("Ends in terminate");
    else if (r.State == "signal")
        add(kCrash);
    if (r.Kind == "terminate")
        add("Ends in terminate");
    else if (r.Kind == "crash")
        add(kCrash);
    else if (r.OnePlace)
        add("Thrown from one place", r.Count);
    else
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

class RunEdges : public ::testing::Test {
protected:
    void run(const TRun& r, int seconds = 240);
    QTemporaryDir dir;
    int serial = 0;
};

void RunEdges::run(const TRun& r, int seconds) {
    SCOPED_TRACE(describe(r));
    const std::string folder = dir.path().toStdString() + "/run" + std::to_string(++serial);
    const std::string notes = folder + "/notes";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/tmp")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/Protokolle Zürich")));
    // The server holds the report under way until everything has come.
    const auto stormCame = [&notes] { return ReadText(notes).find("\nstorm\n") != std::string::npos; };
    mail_peers::TScriptedSmtpPeer smtp({{0, "220 peer\r\n"}}, [&](const std::string& line, int) {
        if (line.rfind("MAIL FROM", 0) == 0)
            for (int i = 0; i < 1800 && !stormCame(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return mail_peers::acceptingReply(line);
    });
    std::map<std::string, std::string> env = {
        {"KX_EDGE_STATE", r.State},
        {"KX_EDGE_KIND", r.Kind},
        {"KX_EDGE_COUNT", std::to_string(r.Count)},
        {"KX_EDGE_PLACES", r.OnePlace ? "one" : "many"},
        {"KX_EDGE_NOTES", notes},
        {"KX_EDGE_OUTPUT", folder + "/Protokolle Zürich"},
        {"KX_EDGE_BOUND", std::to_string(seconds - 20)},
        {"KX_EDGE_ANSWER", r.EndAnswer ? "end" : "ok"},
        {"TMPDIR", folder + "/tmp"},
        {"XDG_DATA_HOME", folder + "/data"},
        {"QT_QPA_PLATFORM", "offscreen"}};
    if (sendState(r.State))
        env["KX_EDGE_SMTP"] = std::to_string(smtp.Port());
    std::vector<std::string> arguments = {programPath(r.Program)};
    if (r.Program == TProgram::Demo)
        arguments.push_back("edges");
    const auto began = std::chrono::steady_clock::now();
    const TChild child = RunProgram(arguments, env, seconds);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const std::string log =
        ReadText(folder + "/Protokolle Zürich/" +
                 (r.Program == TProgram::Demo ? "kx_faultdemo.mhf" : "kx_lexmill_drill.mhf"));

    // Lexmill restarts at its crash limit (ten errors a minute, the drill's two in that state)
    // and by its dialog's button (from its fourth error on); the new start ends at once.
    const bool storm = r.Kind == "gui" || r.Kind == "thread";
    const int errors = r.Count + (r.State == "waiting" ? 2 : r.State == "running" ? 0 : 1);
    const bool restartExpected =
        r.Program == TProgram::Lexmill && storm &&
        (r.State == "crash-limit" ||
         (r.State == "dialog" && (errors >= 10 || (r.EndAnswer && errors >= 4))));
    for (int i = 0; i < 150 && restartExpected &&
                    ReadText(notes).find("\nrestarted\n") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string met = ReadText(notes);
    const bool restarted = met.find("\nrestarted\n") != std::string::npos;
    // What the user met: the library's windows, in the program and in a fault's reporter.
    int windows = 0, reporterWindows = 0;
    for (const std::string& line : lines(met)) {
        if (line.rfind("dialog ", 0) == 0 || line.rfind("box ", 0) == 0)
            ++windows;
        if (line.rfind("reporter dialog ", 0) == 0 || line.rfind("reporter box ", 0) == 0)
            ++reporterWindows;
    }
    std::printf("%s: %d windows, %d of a reporter,%s exit %d, %.1f s\n", describe(r).c_str(),
                windows, reporterWindows, restarted ? " restarted," : "", child.ExitCode, took);
    std::fflush(stdout);

    EXPECT_NE(child.ExitCode, -1) << "did not end within " << seconds << " s\n" << met;
    EXPECT_EQ(child.Signal, 0) << met;
    // It ends as a terminate, a fault or the crash limit end a program (Lexmill's limit and its
    // dialog's button restart it), else normally.
    const bool ends = r.Kind == "terminate" || r.Kind == "crash" || r.State == "crash-limit" ||
                      r.State == "terminate" || r.State == "signal";
    EXPECT_EQ(child.ExitCode, ends || restartExpected ? 1 : 0) << met;
    EXPECT_EQ(restarted, restartExpected) << met;
    EXPECT_EQ(met.find("gave up"), std::string::npos) << met;
    // Every exception is in the log.
    for (const TLogged& l : expectedInLog(r))
        EXPECT_GE(timesInLog(log, l.Message), l.Times) << l.Message << "\n" << met;
    // No report sent twice: the one sent is the send state's own; the others are logged only.
    EXPECT_LE(smtp.Data().size(), 1u);
    if (sendState(r.State) && (r.Kind == "gui" || r.Kind == "thread")) {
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
}

} // namespace

// Every state meets every kind, in both programs.
class RunStates : public RunEdges, public ::testing::WithParamInterface<std::tuple<TProgram, const char*>> {};

TEST_P(RunStates, EveryExceptionIsLoggedAndNothingIsLeft) {
    const auto [program, state] = GetParam();
    for (const char* kind : kKinds) {
        run({program, state, kind});
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, RunStates,
                         ::testing::Combine(::testing::Values(TProgram::Demo, TProgram::Lexmill),
                                            ::testing::ValuesIn(kStates)),
                         [](const auto& info) {
                             std::string name =
                                 std::string(std::get<0>(info.param) == TProgram::Demo ? "Demo"
                                                                                       : "Lexmill") +
                                 "_" + std::get<1>(info.param);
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

} // namespace run_edges_test
