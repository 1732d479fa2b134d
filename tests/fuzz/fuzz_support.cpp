#include "fuzz_target.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

// The allocator's hooks (GCC ships no header for them).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace kxfuzz {
namespace {
std::vector<Target>& targetList() {
    static std::vector<Target> targets;
    return targets;
}

// The heap held by the process as the allocator's hooks see it, and, while an input runs, where
// it stood at the input's start and the most it reached since.
std::atomic<int64_t> heapHeld{0};
std::atomic<int64_t> heapAtStart{0};
std::atomic<int64_t> heapPeak{0};
std::atomic<bool> inputRunning{false};
std::atomic<bool> limitHit{false}; // from the moment a limit is found passed, before it is said
timer_t cpuTimer;
timespec cpuAtStart;
char heapMessage[160];
char cpuMessage[160];

void say(const char* text) {
    (void)!write(2, text, strlen(text));
}

// Says which limit was passed and aborts; the abort's handler (libFuzzer's, or the replay's)
// prints the stack, which then holds the allocation or the interrupted code. No stack is
// printed here: symbolising inside the allocator's hook, or in a signal handler, takes the
// symboliser's lock, and a timer's handler that symbolises too (libFuzzer's per-input alarm)
// then waits on it for good.
[[noreturn]] void overLimit(const char* what) {
    limitHit.store(true, std::memory_order_relaxed);
    say(what);
    std::abort();
}

void onMalloc(const volatile void* p, size_t size) {
    if (!p)
        return;
    const int64_t held = heapHeld.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
    if (!inputRunning.load(std::memory_order_relaxed))
        return;
    int64_t peak = heapPeak.load(std::memory_order_relaxed);
    while (held > peak && !heapPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
    if (held - heapAtStart.load(std::memory_order_relaxed) > int64_t(kInputHeapBytes) &&
        !limitHit.exchange(true))
        overLimit(heapMessage);
}

void onFree(const volatile void* p) {
    if (p)
        heapHeld.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

void onCpuLimit(int) {
    overLimit(cpuMessage);
}

void startInputLimits() {
    std::snprintf(heapMessage, sizeof heapMessage,
                  "kx_fuzz: the input held more than %zu MB of heap at once; its last "
                  "allocation is on the stack below\n",
                  kInputHeapBytes >> 20);
    std::snprintf(cpuMessage, sizeof cpuMessage,
                  "kx_fuzz: the input took more than %d s of processor time; where it stood is "
                  "on the stack below\n",
                  kInputCpuSeconds);
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    // The limit's signal goes to the thread that runs the inputs (this one): a signal of the
    // process goes to any thread that takes it, on a busy machine often another, which then
    // ended the process while this one went on with the run.
    cpuTimer = SignalTimer(CLOCK_PROCESS_CPUTIME_ID, SIGVTALRM, onCpuLimit, gettid());
}

double cpuSecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
}

} // namespace

timer_t SignalTimer(clockid_t clock, int signal, void (*handler)(int), pid_t thread) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigaction(signal, &action, nullptr);
    sigevent event = {};
    event.sigev_notify = thread ? SIGEV_THREAD_ID : SIGEV_SIGNAL;
    event.sigev_signo = signal;
    event._sigev_un._tid = thread;
    timer_t timer;
    if (timer_create(clock, &event, &timer) != 0) {
        say("kx_fuzz: no timer\n");
        std::exit(2);
    }
    return timer;
}

void BeginInput() {
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuAtStart);
    itimerspec limit = {};
    limit.it_value.tv_sec = kInputCpuSeconds;
    timer_settime(cpuTimer, 0, &limit, nullptr);
    const int64_t held = heapHeld.load(std::memory_order_relaxed);
    heapAtStart.store(held, std::memory_order_relaxed);
    heapPeak.store(held, std::memory_order_relaxed);
    inputRunning.store(true, std::memory_order_relaxed);
}

bool LimitPassed() {
    return limitHit.load(std::memory_order_relaxed);
}

InputCost EndInput() {
    // A limit passed on another thread (an allocation there): that thread is ending the process
    // and says where. This one goes no further meanwhile: no next input, and no end of the run
    // whose destructors would pull the objects from under that thread's report.
    while (LimitPassed())
        pause();
    inputRunning.store(false, std::memory_order_relaxed);
    const itimerspec off = {};
    timer_settime(cpuTimer, 0, &off, nullptr);
    InputCost cost;
    cost.cpuSeconds = cpuSecondsSince(cpuAtStart);
    cost.heapBytes = size_t(std::max<int64_t>(
        0, heapPeak.load(std::memory_order_relaxed) - heapAtStart.load(std::memory_order_relaxed)));
    return cost;
}

Registration::Registration(const char* name, void (*run)(Input), Seeds (*seeds)()) {
    targetList().push_back({name, run, seeds});
}

const std::vector<Target>& Targets() {
    return targetList();
}

const Target* FindTarget(std::string_view name) {
    for (const Target& t : targetList())
        if (name == t.name)
            return &t;
    return nullptr;
}

const std::string& WorkFolder() {
    // In memory where the system has a folder for it: the readers save what they read (settings,
    // logs) through files that are synced to disk, which would make the disk set the pace.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/kx-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/kx-fuzz-XXXXXX"));
    static const std::string path = dir.path().toStdString();
    return path;
}

std::string WriteWorkFile(const std::string& name, Input bytes) {
    const std::string path = WorkFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void StartProcess(int& argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KX_REGISTRY_USER", (WorkFolder() + "/user.registry").c_str(), 1);
    setenv("KX_REGISTRY_MACHINE", (WorkFolder() + "/machine.registry").c_str(), 1);
    // Kept to the end of the process, as the readers draw, measure text and make widgets; and
    // ended first when the process ends, before any static object. Qt makes some of its own
    // statics while the readers run (a hatched brush's pattern cache), and those go before an
    // application object kept in a static, whose end then reaches them. Objects of the main
    // thread's storage go before all static ones, at the end of main and at exit() alike.
    startInputLimits();
    thread_local std::unique_ptr<QApplication> app;
    app = std::make_unique<QApplication>(argc, argv);
    // Messages about damaged input are answered at once, as a user closing them would.
    platform::setDialogHandler([](const platform::DialogRequest&) { return platform::DialogAnswer{}; });
}

} // namespace kxfuzz
