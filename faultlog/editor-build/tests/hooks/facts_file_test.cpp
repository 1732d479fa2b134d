// The facts file between a crashing program and its reporter, with someone else in the shared
// temporary folder: names planted there before the crash are neither written through nor
// read, the reporter takes only the user's own facts files, refuses what is no facts file
// without a report or a log entry, and holds a hostile file's records to what a report needs.
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/options.h"
#include "faultlog/core/tests/file_bytes.h"
#include "hook_support.h"
#include "platform/testing/test_support.h"

#include <QDir>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace facts_file_test {

using namespace faultlog;
using namespace hook_tests;

namespace {

const std::string demo = std::string(KX_BINARY_DIR) + "/tests/faultdemo/kx_faultdemo";

class FactsFile : public ::testing::Test {
protected:
    FactsFile() { QDir().mkpath(dir.path() + "/tmp"); }
    std::string folder() const { return dir.path().toStdString(); }
    std::string temp() const { return folder() + "/tmp"; }
    std::string log() const { return ReadText(folder() + "/kx_faultdemo.mhf"); }
    std::string dialogs() const { return ReadText(folder() + "/dialogs.txt"); }
    std::map<std::string, std::string> environment() const {
        return {{"KX_FAULTDEMO_OUTPUT", folder()},
                {"KX_FAULTDEMO_DIALOG", "0"},
                {"KX_DIALOG_RECORD", folder() + "/dialogs.txt"},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"KX_FAULTDEMO_FREEZE", "60"},
                {"TMPDIR", temp()}};
    }
    QTemporaryDir dir;
};

// What the child plants in the temporary folder before the program starts in it: the name the
// facts file of its first fault would have had there, made from its process id.
char plantFolder[4096];
char plantTarget[4096];
bool plantLink = true;

void plantFactsName(pid_t self) {
    char name[4200];
    std::snprintf(name, sizeof name, "%s/mishap-%d-%d-1.facts", plantFolder, static_cast<int>(self),
                  static_cast<int>(self));
    if (plantLink) {
        if (symlink(plantTarget, name) != 0)
            _exit(126);
        return;
    }
    // A file anyone may read and write, holding facts of the planter's choice.
    const int in = open(plantTarget, O_RDONLY);
    const int out = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (in < 0 || out < 0 || fchmod(out, 0666) != 0)
        _exit(126);
    char buffer[4096];
    for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
        if (write(out, buffer, static_cast<size_t>(n)) != n)
            _exit(126);
    close(in);
    close(out);
}

// Facts of a signal in this process, whose options (the log in `folder`) the reporter takes.
TFaultFacts factsOfThisProcess(const QTemporaryDir& folder, const std::string& message = "") {
    TMishapModuleOptionsEx* options = ResetOptions(folder, 0);
    TFaultFacts f;
    f.Kind = message.empty() ? TFactsKind::Signal : TFactsKind::Exception;
    f.ProcessId = getpid();
    f.ThreadId = getpid();
    f.MainThreadId = getpid();
    f.ModuleHandle = options->ModuleHandle;
    f.Signal = message.empty() ? SIGSEGV : 0;
    f.SignalCode = message.empty() ? SEGV_MAPERR : 0; // a fault of the program, not a kill
    f.ExceptionAddress = 0x1000;
    f.ExceptionClass = message.empty() ? "" : "EPlanted";
    f.ExceptionMessage = message;
    return f;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

} // namespace

// Before the program crashes, someone plants the name its facts file would have had: a link to
// a file of the user, or a file everyone may write that holds facts of their own. The crash is
// reported from its real facts; the link's target and the planted file stay as they were, and
// nothing of the report is left in the temporary folder.
TEST_F(FactsFile, ANamePlantedInTheTemporaryFolderIsNeitherWrittenNorRead) {
    const std::string victim = folder() + "/victim.txt";
    std::FILE* v = std::fopen(victim.c_str(), "wb");
    std::fputs("the user's own file", v);
    std::fclose(v);
    const std::string planted = folder() + "/planted.facts";
    ASSERT_TRUE(SaveFaultFacts(planted, factsOfThisProcess(dir, "Swapped in by someone else")));
    const std::string plantedBytes = ReadText(planted);
    std::snprintf(plantFolder, sizeof plantFolder, "%s", temp().c_str());

    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a planted link" : "a planted file");
        std::filesystem::remove(folder() + "/kx_faultdemo.mhf");
        for (const auto& name : entriesOf(temp()))
            std::filesystem::remove(temp() + "/" + name);
        plantLink = link;
        std::snprintf(plantTarget, sizeof plantTarget, "%s",
                      (link ? victim : planted).c_str());
        const TChild c = RunProgram({demo, "null"}, environment(), 30, plantFactsName);
        EXPECT_EQ(c.ExitCode, 1) << "signal " << c.Signal;
        const std::string text = log();
        EXPECT_EQ(Count(text, "MishapLog "), 1) << text;
        EXPECT_NE(text.find("2.5 Type          : platform::EAccessViolation"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("Swapped in"), std::string::npos);
        EXPECT_EQ(ReadText(victim), "the user's own file");
        const std::string plantedName = "mishap-" + std::to_string(c.Pid) + "-" +
                                        std::to_string(c.Pid) + "-1.facts";
        if (!link) {
            EXPECT_EQ(ReadText(temp() + "/" + plantedName), plantedBytes);
        }
        for (const std::string& name : entriesOf(temp()))
            EXPECT_TRUE(name == plantedName || name.rfind("mishap-", 0) != 0) << name;
    }
}

// Started as the reporter of a file that is not the user's own facts file, or not a facts file
// at all, the program says so and ends: no report, no dialog of the library, no log entry.
TEST_F(FactsFile, TheReporterRefusesWhatIsNotTheUsersOwnFactsFile) {
    const std::string good = folder() + "/good.facts";
    ASSERT_TRUE(SaveFaultFacts(good, factsOfThisProcess(dir)));
    const auto copyOf = [&](const char* name, mode_t mode) {
        const std::string path = folder() + "/" + name;
        std::filesystem::copy_file(good, path);
        chmod(path.c_str(), mode);
        return path;
    };
    const auto write = [&](const char* name, const std::string& bytes) {
        const std::string path = folder() + "/" + name;
        file_bytes::writeAll(path, bytes);
        return path;
    };
    struct Case {
        std::string path;
        const char* why;
    };
    std::vector<Case> cases = {
        {copyOf("shared.facts", 0666), "other users may change it"},
        {write("empty.facts", ""), "holds no facts"},
        {write("random.facts", std::string("\x7f" "ELF\x02\x01\x01 random \x00\xff bytes", 23)),
         "holds no facts"},
    };
    const std::string link = folder() + "/link.facts";
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    cases.push_back({link, "symbolic link"});
    if (geteuid() == 0) {
        const std::string foreign = copyOf("foreign.facts", 0644);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({foreign, "belongs to another user"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::remove(folder() + "/dialogs.txt");
        const TChild child = RunProgram({demo, "--mishap-facts", c.path}, environment());
        EXPECT_EQ(child.ExitCode, 1);
        const std::string said = dialogs();
        EXPECT_EQ(Count(said, "\n"), 1) << said;
        EXPECT_NE(said.find(c.path), std::string::npos) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(folder() + "/kx_faultdemo.mhf"));
    }
}

// A facts file with a 30 MB parameters record: the record is dropped and named, and the report
// and its log entry keep to the size of a real report.
TEST_F(FactsFile, AHostileRecordIsDroppedAndTheLogEntryStaysSmall) {
    TFaultFacts f = factsOfThisProcess(dir);
    const std::string file = folder() + "/hostile.facts";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteFaultFacts(fd, f));
    close(fd);
    // The file without its end record, then the record the writers never make, and the end.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 8);
    {
        const int more = open(file.c_str(), O_WRONLY | O_APPEND);
        TFactsWriter w(more);
        const std::string parameters(30u << 20, 'p');
        w.Record(ftParameters, parameters.size());
        w.Bytes(parameters.data(), parameters.size());
        w.Record(ftEnd, 0);
        ASSERT_TRUE(w.Flush());
        close(more);
    }
    const TChild c = RunProgram({demo, "--mishap-facts", file}, environment(), 60);
    EXPECT_EQ(c.ExitCode, 1);
    const std::string text = log();
    EXPECT_EQ(Count(text, "MishapLog "), 1);
    EXPECT_NE(text.find("2.5 Type          : platform::EAccessViolation"), std::string::npos);
    EXPECT_NE(text.find("Note         : Record 10 of the facts file is damaged."),
              std::string::npos)
        << text.substr(0, 4000);
    EXPECT_LT(text.size(), kMaxLogEntryBytes);
    EXPECT_EQ(text.find("ppppp"), std::string::npos);
}

} // namespace facts_file_test

namespace facts_file_test {
namespace {

// Starts the demo (the program file given) on a case with its error output in `errors`;
// `removeProgram`: the program's file goes as it starts, as a package removed while its program
// runs takes it.
pid_t startDemo(const std::string& program, const char* what,
                const std::map<std::string, std::string>& environment, const std::string& errors,
                bool removeProgram) {
    const int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0)
            _exit(126);
        if (removeProgram && unlink(program.c_str()) != 0)
            _exit(126);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(what), nullptr};
        fexecve(fd, argv, environ);
        _exit(127);
    }
    close(fd);
    return child;
}

int exitCodeOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The package is removed while its program runs, then the program crashes: its reporter is the
// running program's own file (not the one its path now names, or nothing), and the report names
// the program's routines, read from that file.
TEST_F(FactsFile, AProgramWhoseFileWasRemovedIsStillReported) {
    KX_NEEDS_LINE_TABLES();
    const std::string program = folder() + "/Büro Süd/kx_faultdemo";
    std::filesystem::create_directories(folder() + "/Büro Süd");
    std::filesystem::copy_file(demo, program);
    const pid_t child = startDemo(program, "null", environment(), folder() + "/errors", true);
    ASSERT_GT(child, 0);
    EXPECT_EQ(exitCodeOf(child), 1);
    EXPECT_FALSE(std::filesystem::exists(program));
    const std::string text = log();
    EXPECT_NE(text.find("Call Stack Information:"), std::string::npos) << text;
    const auto frame = text.find("|runCase");
    ASSERT_NE(frame, std::string::npos) << text;
    EXPECT_NE(text.substr(text.rfind("\r\n", frame), frame - text.rfind("\r\n", frame))
                  .find("|main.cpp"),
              std::string::npos)
        << text;
    EXPECT_EQ(ReadText(folder() + "/errors").find("could not be made"), std::string::npos);
}

// A reporter that ends without an answer (killed, or crashed itself): the program says on its
// error output that no report was made and why, and ends.
TEST_F(FactsFile, AReporterThatEndsWithoutAnAnswerIsSaid) {
    // The reporter's box waits for a click that does not come.
    auto env = environment();
    env.erase("KX_DIALOG_RECORD");
    env["KX_FAULTDEMO_DIALOG"] = "1";
    const pid_t child = startDemo(demo, "null", env, folder() + "/errors", false);
    ASSERT_GT(child, 0);
    pid_t reporter = 0;
    for (int i = 0; i < 1500 && !reporter; ++i) {
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            const std::string stat = ReadText(e.path().string() + "/stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos ||
                std::atoi(stat.c_str() + close + 4) != static_cast<int>(child))
                continue;
            if (ReadText(e.path().string() + "/cmdline").find("--mishap-facts") !=
                std::string::npos)
                reporter = std::atoi(e.path().filename().c_str());
        }
        if (!reporter)
            usleep(20000);
    }
    ASSERT_NE(reporter, 0) << "no reporter came";
    kill(reporter, SIGKILL);
    EXPECT_EQ(exitCodeOf(child), 1);
    const std::string errors = ReadText(folder() + "/errors");
    EXPECT_NE(errors.find("kx_faultdemo: the report of this error could not be made: its "
                          "reporter ended by signal 9\n"),
              std::string::npos)
        << errors;
}

} // namespace facts_file_test
