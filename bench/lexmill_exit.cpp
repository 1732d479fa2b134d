// Lexmill's exit: from choosing Exit in its menu to the end of its process, with nothing
// leaked, as shipped (the leak catcher on) and with the catcher off in its module data (the same
// program otherwise), the two run in turn. The program (kx_lexmill_drill) writes the processor
// time it has taken so far just before it chooses Exit: the exit's is what the process takes in
// all (every thread) from there to its end. The goal: the catcher costs its exit at most 50 ms
// of processor time (catcher_cpu_ms, the difference of the medians).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct TExit {
    double Wall = -1; // seconds; negative when the run failed
    double Cpu = -1;
};

// The program's "!<microseconds>" line, read within a minute; -1 when none came.
long long readChoice(int fd) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.empty() || line.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        char c = 0;
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1 ||
            read(fd, &c, 1) != 1)
            return -1;
        line += c;
    }
    return line.size() > 2 && line[0] == '!' ? std::atoll(line.c_str() + 1) : -1;
}

TExit timeExit(const std::string& program) {
    TExit exit;
    int out[2];
    if (pipe(out) != 0)
        return exit;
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
        return exit;
    }
    const long long before = readChoice(out[0]);
    const auto start = std::chrono::steady_clock::now();
    if (before < 0)
        kill(child, SIGKILL);
    int status = 0;
    rusage used{};
    wait4(child, &status, 0, &used);
    const auto end = std::chrono::steady_clock::now();
    close(out[0]);
    if (before < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return exit;
    const long long total = (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000000LL +
                            used.ru_utime.tv_usec + used.ru_stime.tv_usec;
    exit.Wall = std::chrono::duration<double>(end - start).count();
    exit.Cpu = static_cast<double>(total - before) / 1e6;
    return exit;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_LexmillExit(benchmark::State& state) {
    const std::string folder = std::string(KX_BINARY_DIR) + "/tests/faultdemo/";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("KX_DRILL_EXIT", "1", 1);
    std::vector<double> offCpu, onCpu, offWall, onWall;
    for (auto _ : state) {
        const TExit off = timeExit(folder + "kx_lexmill_drill_catcher_off");
        const TExit on = timeExit(folder + "kx_lexmill_drill");
        if (off.Wall < 0 || on.Wall < 0) {
            state.SkipWithError("the program did not exit by its menu");
            return;
        }
        offCpu.push_back(off.Cpu);
        onCpu.push_back(on.Cpu);
        offWall.push_back(off.Wall);
        onWall.push_back(on.Wall);
        state.SetIterationTime(on.Cpu);
    }
    state.SetLabel("leak catcher on, in processor time; beside it off");
    state.counters["off_cpu_ms"] = median(offCpu) * 1000;
    state.counters["on_cpu_ms"] = median(onCpu) * 1000;
    state.counters["catcher_cpu_ms"] = (median(onCpu) - median(offCpu)) * 1000;
    state.counters["off_wall_ms"] = median(offWall) * 1000;
    state.counters["on_wall_ms"] = median(onWall) * 1000;
}

} // namespace

BENCHMARK(BM_LexmillExit)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();
BENCHMARK_MAIN();
