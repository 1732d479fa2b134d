// Starting the program again: this test program is itself the program that is started again.
#include "faultlog/core/paths.h"
#include "faultlog/core/restart.h"
#include "platform/process_info.h"

#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace restart_test {

using namespace faultlog;

TEST(Restart, CommandRepeatsTheProgramInItsStartFolder) {
    const TRestartCommand c = RestartCommand(false);
    EXPECT_EQ(c.Program, platform::executablePath());
    EXPECT_EQ(c.Arguments, platform::commandLine());
    EXPECT_EQ(c.Folder, StartFolder());
    EXPECT_FALSE(StartProgram({"/no/such/program", {"x"}, "/"}));
}

// The program started again finds this variable, reports where it runs and ends at its start:
// run whole (as under the sanitizers), it would otherwise run every test before this one again.
[[maybe_unused]] const bool restartedReport = [] {
    if (const char* report = std::getenv("KX_RESTARTED_REPORT_FD")) {
        const int fd = std::atoi(report);
        const std::string cwd = std::filesystem::current_path().string();
        [[maybe_unused]] const ssize_t n = write(fd, cwd.data(), cwd.size());
        _exit(0);
    }
    return false;
}();

TEST(Restart, TheProgramStartsAgainAndThisOneEndsWithOne) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    QTemporaryDir elsewhere;
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "no process for the program: " << std::strerror(errno);
    if (child == 0) {
        close(pipeFds[0]);
        setenv("KX_RESTARTED_REPORT_FD", std::to_string(pipeFds[1]).c_str(), 1);
        // It moves away; the program starts again where it first started.
        if (chdir(elsewhere.path().toLocal8Bit().constData()) != 0)
            _exit(3);
        RestartOrTerminate(true);
    }
    close(pipeFds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    pollfd p{pipeFds[0], POLLIN, 0};
    // The program started again, under the sanitizers on a busy machine a matter of minutes.
    ASSERT_EQ(poll(&p, 1, 600000), 1) << "the program did not start again";
    char buffer[4096];
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    close(pipeFds[0]);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), StartFolder());
}

} // namespace restart_test
