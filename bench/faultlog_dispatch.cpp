// The exception library's cost in one run:
//  - handled throws, shallow and deep, with the library not installed and installed (its raise
//    hook then notes every throw and copies the stack), each beside the same throws in a
//    program without the library (bench_throw_plain): the goal is vs_plain <= 1.2;
//  - the same throws in Lexmill as shipped (kx_lexmill_drill: its options, the library's hooks
//    and the leak catcher), beside the program without the library: the goal is
//    vs_plain <= 1.1;
//  - from a null pointer read in kx_faultdemo to the reporter process's report in the log file,
//    with no dialog.
#include "faultlog/core/dispatch.h"
#include "faultlog/core/installation.h"
#include "handled_throws.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

// The number a command prints; 0 when it cannot be run.
double printedNumber(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    double ns = 0;
    if (std::fscanf(pipe, "%lf", &ns) != 1)
        ns = 0;
    return pclose(pipe) == 0 ? ns : 0;
}

// The time of one throw in the program without the library. Quoted: the build may lie in a
// folder whose name holds spaces.
double plainNanoseconds(int depth) {
    return printedNumber("'" + std::string(KX_BINARY_DIR) + "/bench/bench_throw_plain' --ns " +
                         std::to_string(depth));
}

// The same in Lexmill as shipped, once its main window is up.
double lexmillNanoseconds(int depth) {
    return printedNumber("QT_QPA_PLATFORM=offscreen KX_DRILL_THROWS=" + std::to_string(depth) +
                         " '" + std::string(KX_BINARY_DIR) +
                         "/tests/faultdemo/kx_lexmill_drill' 2>/dev/null");
}

// The least of `rounds` measures on either side, made in turn, so that a busy moment of the
// machine does not fall on one side only; false when a side cannot be measured.
template <class TPlain, class TOther>
bool leastInTurn(int rounds, TPlain measurePlain, TOther measureOther, double& plain,
                 double& other) {
    for (int round = 0; round < rounds; ++round) {
        const double p = measurePlain();
        const double o = measureOther();
        if (p <= 0 || o <= 0)
            return false;
        plain = round == 0 ? p : std::min(plain, p);
        other = round == 0 ? o : std::min(other, o);
    }
    return true;
}

bool setInstalled(bool installed) {
    if (installed && !faultlog::IsMishapLogInstalled())
        faultlog::MishapCoreInit();
    if (!installed && faultlog::IsMishapLogInstalled())
        faultlog::MishapCoreDone();
    return faultlog::IsMishapLogInstalled() == installed;
}

// Args: depth, installed. The ratio takes the least of three measures on either side.
void BM_HandledThrow(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    if (!setInstalled(state.range(1) != 0)) {
        state.SkipWithError("the library could not be put in that state");
        return;
    }
    handled_throws::throwLoop(state, depth);
    double plain = 0, carried = 0;
    if (!leastInTurn(
            3, [depth] { return plainNanoseconds(depth); },
            [depth] { return handled_throws::nanosecondsPerThrow(depth); }, plain, carried)) {
        state.SkipWithError("bench_throw_plain cannot be run");
        return;
    }
    state.counters["plain_ns"] = plain;
    state.counters["carried_ns"] = carried;
    state.counters["vs_plain"] = carried / plain;
}

// Arg: depth. The least of seven measures on either side, made in turn.
void BM_HandledThrowAsLexmillShips(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    double plain = 0, lexmill = 0;
    for (auto _ : state) {
        if (!leastInTurn(
                7, [depth] { return plainNanoseconds(depth); },
                [depth] { return lexmillNanoseconds(depth); }, plain, lexmill)) {
            state.SkipWithError("bench_throw_plain or kx_lexmill_drill cannot be run");
            return;
        }
    }
    state.counters["plain_ns"] = plain;
    state.counters["lexmill_ns"] = lexmill;
    state.counters["vs_plain"] = lexmill / plain;
}

void BM_NullReadToReport(benchmark::State& state) {
    const std::string demo = std::string(KX_BINARY_DIR) + "/tests/faultdemo/kx_faultdemo";
    QTemporaryDir dir;
    const std::string log = dir.path().toStdString() + "/kx_faultdemo.mhf";
    setenv("KX_FAULTDEMO_OUTPUT", dir.path().toLocal8Bit().constData(), 1);
    setenv("KX_FAULTDEMO_DIALOG", "0", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (auto _ : state) {
        std::filesystem::remove(log);
        char what[] = "null";
        char* argv[] = {const_cast<char*>(demo.c_str()), what, nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, demo.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("kx_faultdemo cannot be started");
            return;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!std::filesystem::exists(log)) {
            state.SkipWithError("no report was written");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_HandledThrow)
    ->ArgNames({"depth", "installed"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({handled_throws::kDeep, 0})
    ->Args({handled_throws::kDeep, 1});
BENCHMARK(BM_HandledThrowAsLexmillShips)
    ->ArgName("depth")
    ->Arg(0)
    ->Arg(handled_throws::kDeep)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NullReadToReport)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_MAIN();
