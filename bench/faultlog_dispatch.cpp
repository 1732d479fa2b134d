// The exception library's cost in one run:
//  - a throw/catch loop of handled exceptions, with the library not installed and installed
//    (its raise hook then notes every throw and copies the stack);
//  - from a null pointer read in kx_faultdemo to the reporter process's report in the log file,
//    with no dialog.
#include "faultlog/core/dispatch.h"
#include "faultlog/core/installation.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

__attribute__((noinline)) void raise(int i) {
    throw std::runtime_error(i % 2 ? "odd" : "even");
}

void throwAndCatch(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        try {
            raise(++i);
        } catch (const std::exception& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}

void BM_ThrowCatchNotInstalled(benchmark::State& state) {
    if (faultlog::IsMishapLogInstalled())
        faultlog::MishapCoreDone();
    throwAndCatch(state);
}

void BM_ThrowCatchInstalled(benchmark::State& state) {
    if (!faultlog::IsMishapLogInstalled())
        faultlog::MishapCoreInit();
    if (!faultlog::IsMishapLogInstalled()) {
        state.SkipWithError("the library did not install");
        return;
    }
    throwAndCatch(state);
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

BENCHMARK(BM_ThrowCatchNotInstalled);
BENCHMARK(BM_ThrowCatchInstalled);
BENCHMARK(BM_NullReadToReport)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_MAIN();
