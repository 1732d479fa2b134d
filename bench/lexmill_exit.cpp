// Lexmill's exit: from choosing Exit in its menu to the end of its process, with nothing
// leaked, as shipped (the leak catcher on) and with the catcher off in its module data (the same
// program otherwise). The goal: the catcher costs at most 100 ms. The program (kx_lexmill_drill)
// writes a byte to its standard output just before it chooses Exit; each run is timed from that
// byte to the process's end.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Seconds from the chosen Exit to the process's end; negative when the run failed.
double timeExit(const std::string& program) {
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    pollfd p{out[0], POLLIN, 0};
    char chosen = 0;
    const bool ready = poll(&p, 1, 60000) == 1 && read(out[0], &chosen, 1) == 1;
    const auto start = std::chrono::steady_clock::now();
    if (!ready)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    close(out[0]);
    if (!ready || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

void BM_LexmillExit(benchmark::State& state) {
    const bool catcher = state.range(0) != 0;
    const std::string program = std::string(KX_BINARY_DIR) + "/tests/faultdemo/" +
                                (catcher ? "kx_lexmill_drill" : "kx_lexmill_drill_catcher_off");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("KX_DRILL_EXIT", "1", 1);
    state.SetLabel(catcher ? "leak catcher on" : "leak catcher off");
    for (auto _ : state) {
        const double seconds = timeExit(program);
        if (seconds < 0) {
            state.SkipWithError("the program did not exit by its menu");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(BM_LexmillExit)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();
BENCHMARK_MAIN();
