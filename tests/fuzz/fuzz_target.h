#pragma once
// A fuzz target: one reader of outside input, fed whole inputs as the program would read them.
// Each target file registers its run function and the seeds it makes with the project's own
// writers. The same files are linked with a replay main (every corpus file once, under the
// sanitizers, by CTest) or with libFuzzer (./dev fuzz).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace kxfuzz {

using Bytes = std::vector<uint8_t>;
using Input = std::span<const uint8_t>;

struct Seed {
    std::string name;
    Bytes bytes;
};
using Seeds = std::vector<Seed>;

struct Target {
    const char* name;
    void (*run)(Input);
    Seeds (*seeds)();
};

// Registers a target at start-up; the object of a target file lives in its own namespace.
struct Registration {
    Registration(const char* name, void (*run)(Input), Seeds (*seeds)());
};
const std::vector<Target>& Targets();
const Target* FindTarget(std::string_view name);

// The process-wide start both mains make before the first input: Qt on the offscreen platform
// with an application object, registry files in a private temporary folder.
void StartProcess(int& argc, char** argv);
// A private folder for the run's files, made on first use and removed at exit.
const std::string& WorkFolder();
// Writes the bytes to a file of that name in the work folder and returns its path.
std::string WriteWorkFile(const std::string& name, Input bytes);
// The whole file; empty when it cannot be read.
Bytes ReadFile(const std::string& path);
// The default configuration files the build makes from the editors' own defaults.
inline const std::string kHx2DefaultConfig =
    std::string(KX_BINARY_DIR) + "/" KX_FUZZ_DEFAULT_CONFIG "/HX1v3_Default.tcfg";
inline const std::string kHx3DefaultConfig =
    std::string(KX_BINARY_DIR) + "/" KX_FUZZ_DEFAULT_CONFIG "/HX3_Default.tcfg";
// Those files (first byte 0: HX2, 1: HX3) and the HX3 one as a plain image (first byte 3), for
// the readers of .tcfg files.
Seeds TcfgSeeds();

// What one input may cost: the heap it holds at once beyond what the process held before it,
// and the processor time it takes (all threads). A reader bounds what an input may expand to;
// one whose bound is gone costs far more than any input of a corpus's size does with it. Past
// either limit the input's run stops with a message and a stack, and aborts: the replay then
// names the input, libFuzzer keeps it as a crash. The costliest input of the corpora takes 2.2 s
// of processor time under the sanitizers on a quiet machine and 3 s on a busy one (where a
// processor's time stretches too): the limit stands well above that.
constexpr size_t kInputHeapBytes = size_t{160} << 20;
constexpr int kInputCpuSeconds = 10;
// Each input runs between these two. EndInput gives what the input cost.
struct InputCost {
    double cpuSeconds = 0;
    size_t heapBytes = 0; // the most held at once
};
void BeginInput();
InputCost EndInput();
// Whether an input has passed one of the limits (the process is on its way out; the message
// may still be being written).
bool LimitPassed();
// A timer on `clock` that raises `signal`, handled by `handler`; disarmed (timer_settime arms
// it). The signal goes to the process (any of its threads), or with `thread` (a thread's id) to
// that thread. Ends the process when the system has none.
timer_t SignalTimer(clockid_t clock, int signal, void (*handler)(int), pid_t thread = 0);

inline Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
inline std::string ToString(Input input) {
    return std::string(reinterpret_cast<const char*>(input.data()), input.size());
}

// Takes leading bytes of an input as settings of a run; the rest is the reader's data.
class Splitter {
public:
    explicit Splitter(Input input) : input_(input) {}
    uint8_t Byte() {
        if (input_.empty())
            return 0;
        const uint8_t b = input_[0];
        input_ = input_.subspan(1);
        return b;
    }
    uint16_t Word() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    Input Rest() const { return input_; }

private:
    Input input_;
};

} // namespace kxfuzz
