// Replays fuzz inputs without libFuzzer: the seeds a target makes, then every file of the given
// folders (or files), each once. A crash or a sanitizer report ends the run; an input that takes
// more processor time or heap than fuzz_target.h allows ends it too, and so does one that stands
// still (waits on something that never comes) for the stall limit. Either way the input is named.
//
//   kx_fuzz_replay <target> [folder or file]...     replay
//   kx_fuzz_replay --list                           the targets
//   kx_fuzz_replay --seeds                          makes every target's seeds, as ./dev fuzz
//                                                   does first, and names those that fail
#include "fuzz_target.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sanitizer/common_interface_defs.h>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;

// An input that uses less than a hundredth of a processor over this many seconds on the clock
// stands still: it waits on something that never comes (a lock held for good). One that runs,
// however slowly a busy machine lets it, is bounded by its processor time instead.
constexpr unsigned kStallSeconds = 10;
constexpr double kStallShare = 0.01;
char currentInput[512];
volatile double cpuAtLastAlarm = 0;

double processCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void tellInput(const char* what) {
    (void)!write(2, what, strlen(what));
    (void)!write(2, currentInput, strnlen(currentInput, sizeof currentInput));
    (void)!write(2, "\n", 1);
}

void onAlarm(int) {
    const double cpu = processCpuSeconds();
    if (cpu - cpuAtLastAlarm >= kStallShare * kStallSeconds) {
        cpuAtLastAlarm = cpu;
        alarm(kStallSeconds);
        return;
    }
    tellInput("kx_fuzz_replay: input took too long (it stood still): ");
    _exit(3);
}

// A sanitizer report or an abort ends the process: the input that raised it follows.
void onSanitizerDeath() {
    tellInput("kx_fuzz_replay: the report above came from: ");
}

// g++ links AddressSanitizer's and UndefinedBehaviorSanitizer's runtimes as two libraries, each
// with a death callback of its own, and the plain call reaches the first: the second is asked
// by name (clang's single runtime has the one).
void onEverySanitizerDeath(void (*callback)()) {
    __sanitizer_set_death_callback(callback);
    if (void* ubsan = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD)) {
        using Setter = void (*)(void (*)());
        if (auto set = reinterpret_cast<Setter>(dlsym(ubsan, "__sanitizer_set_death_callback")))
            set(callback);
        dlclose(ubsan);
    }
}

void onAbort(int signal) {
    // A failed check of the standard library, or a passed limit, says only what happened; the
    // stack says where. Printed only by the first to report a death, as libFuzzer does: a
    // timer's handler that symbolises as well then leaves it alone instead of waiting on the
    // symboliser's lock.
    if (__sanitizer_acquire_crash_state())
        __sanitizer_print_stack_trace();
    tellInput("kx_fuzz_replay: aborted while reading: ");
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The costliest inputs of the run, told at its end: how close the corpus stands to the limits.
struct Costliest {
    kxfuzz::InputCost cpu, heap;
    std::string cpuInput, heapInput;
} costliest;

void runOne(const kxfuzz::Target& target, const std::string& name, kxfuzz::Input bytes) {
    std::snprintf(currentInput, sizeof currentInput, "%s", name.c_str());
    cpuAtLastAlarm = processCpuSeconds();
    alarm(kStallSeconds);
    kxfuzz::BeginInput();
    target.run(bytes);
    const kxfuzz::InputCost cost = kxfuzz::EndInput();
    alarm(0);
    if (cost.cpuSeconds > costliest.cpu.cpuSeconds) {
        costliest.cpu = cost;
        costliest.cpuInput = name;
    }
    if (cost.heapBytes > costliest.heap.heapBytes) {
        costliest.heap = cost;
        costliest.heapInput = name;
    }
}

kxfuzz::Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return kxfuzz::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int usage() {
    std::fprintf(stderr, "usage: kx_fuzz_replay <target> [folder or file]... | --list | --seeds\n");
    return 2;
}

int makeEverySeed() {
    std::vector<std::string> failed;
    size_t made = 0;
    for (const kxfuzz::Target& t : kxfuzz::Targets()) {
        try {
            made += t.seeds().size();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kx_fuzz_replay: the seeds of %s could not be made: %s\n", t.name,
                         e.what());
            failed.emplace_back(t.name);
        }
    }
    std::printf("%zu seeds of %zu targets made, %zu targets failed\n", made,
                kxfuzz::Targets().size(), failed.size());
    return failed.empty() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    kxfuzz::StartProcess(argc, argv);
    if (argc < 2)
        return usage();
    const std::string first = argv[1];
    if (first == "--list") {
        for (const kxfuzz::Target& t : kxfuzz::Targets())
            std::printf("%s\n", t.name);
        return 0;
    }
    if (first == "--seeds")
        return makeEverySeed();
    const kxfuzz::Target* target = kxfuzz::FindTarget(first);
    if (!target) {
        std::fprintf(stderr, "kx_fuzz_replay: no target '%s'\n", first.c_str());
        return usage();
    }
    std::signal(SIGALRM, onAlarm);
    std::signal(SIGABRT, onAbort);
    onEverySanitizerDeath(onSanitizerDeath);
    size_t seeds = 0;
    for (const kxfuzz::Seed& s : target->seeds()) {
        runOne(*target, "seed " + s.name, s.bytes);
        ++seeds;
    }
    size_t files = 0;
    for (int i = 2; i < argc; ++i) {
        std::vector<fs::path> paths;
        if (fs::is_directory(argv[i])) {
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(argv[i]))
                if (e.is_regular_file())
                    paths.push_back(e.path());
            std::sort(paths.begin(), paths.end());
        } else if (fs::exists(argv[i])) {
            paths.emplace_back(argv[i]);
        }
        // A target without a corpus of its own yet has its seeds only.
        for (const fs::path& p : paths) {
            runOne(*target, p.string(), readFile(p));
            ++files;
        }
    }
    // Leaks are found at exit, after every input.
    std::snprintf(currentInput, sizeof currentInput, "the whole run (leaks show at its end)");
    std::printf("%s: %zu seeds and %zu corpus files replayed; the slowest took %.2f s of processor "
                "time (%s), the largest held %.1f MB of heap (%s)\n",
                target->name, seeds, files, costliest.cpu.cpuSeconds, costliest.cpuInput.c_str(),
                double(costliest.heap.heapBytes) / (1 << 20), costliest.heapInput.c_str());
    return 0;
}
