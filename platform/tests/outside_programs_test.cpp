// The tests' runner of outside programs: what a program printed and how it ended, a program
// stopped by what it costs (standing still, or past its processor time) saying so, and a start
// the system refuses for want of processes tried again until it is taken.
#include "platform/testing/outside_programs.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace outside_programs_test {

using testing_support::ProgramOptions;
using testing_support::ProgramRun;
using testing_support::RunProgram;

TEST(OutsidePrograms, OutputExitCodeInputFolderAndEnvironmentAreThoseOfTheRun) {
    ProgramOptions options;
    options.Input = "typed\n";
    options.Folder = "/";
    options.Environment = {"KX_OUTSIDE_SET=Zürich", "HOME"};
    const ProgramRun run = RunProgram(
        "sh", {"-c", "read line; echo \"$line $PWD $KX_OUTSIDE_SET ${HOME-none}\"; echo said >&2; "
                     "exit 3"},
        options);
    EXPECT_TRUE(run.Found && run.Ended);
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_EQ(run.Out, "typed / Zürich none\n");
    EXPECT_EQ(run.Err, "said\n");
    EXPECT_EQ(run.Why, "");

    const ProgramRun missing = RunProgram("kx-no-such-program", {});
    EXPECT_FALSE(missing.Found);
    EXPECT_EQ(missing.Why, "kx-no-such-program is not installed");
}

TEST(OutsidePrograms, AProgramIsStoppedByWhatItCostsAndSaysSo) {
    ProgramOptions still;
    still.StallSeconds = 2;
    const ProgramRun waiting = RunProgram("sh", {"-c", "sleep 600 & wait"}, still);
    EXPECT_FALSE(waiting.Ended);
    EXPECT_NE(waiting.Why.find("without using the processor"), std::string::npos) << waiting.Why;
    EXPECT_LT(waiting.Seconds, 300);

    ProgramOptions busy;
    busy.CpuSeconds = 1;
    const ProgramRun spinning = RunProgram("sh", {"-c", "while :; do :; done"}, busy);
    EXPECT_FALSE(spinning.Ended);
    EXPECT_NE(spinning.Why.find("s of processor time"), std::string::npos) << spinning.Why;
    EXPECT_GE(spinning.CpuSeconds, 1);

    const ProgramRun killed = RunProgram("sh", {"-c", "kill -KILL $$"});
    EXPECT_EQ(killed.ExitCode, -1);
    EXPECT_EQ(killed.Why, "it ended by SIGKILL");
}

// A busy machine out of process slots for a moment: the runner's own process may start no more
// (a limit of no processes for its user, as root another user's), and gets them back a second
// later; the start is taken then.
TEST(OutsidePrograms, AStartRefusedForWantOfProcessesIsTriedAgain) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        rlimit limit{};
        getrlimit(RLIMIT_NPROC, &limit);
        const rlim_t most = limit.rlim_max;
        // Made before the limit, which counts threads too.
        std::thread freed([most] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            rlimit back{most, most};
            setrlimit(RLIMIT_NPROC, &back);
        });
        limit.rlim_cur = 0;
        if (setrlimit(RLIMIT_NPROC, &limit) != 0)
            _exit(11);
        const ProgramRun run = RunProgram("/bin/sh", {"-c", "exit 0"});
        freed.join();
        _exit(run.Ended && run.ExitCode == 0 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10, 11: the test could not limit its processes; 12: "
                                         "the start was not taken once processes were free";
}

} // namespace outside_programs_test
