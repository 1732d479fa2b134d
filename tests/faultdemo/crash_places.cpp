// kx_crashplaces <place>: a program built like Lexmill (full debug information for its own code,
// the exception library's own debug data embedded) that fails at one of five places, for the
// test of what its crash reports tell. The places:
//   null       a Qt slot reads through a null pointer
//   throw      a worker thread throws; the program goes on
//   slot       a Qt slot throws; the program goes on
//   timer      a timer's routine throws; the program goes on
//   abort      a library call aborts
//   recursion  a slot recurses until the stack overflows
//   freeze     a slot keeps the main thread busy until the watchdog reports it
// Before failing, each place writes what really stands on its stack to KX_CRASH_TRUTH (when
// given): the program's load address, the lines of its marked statements ("mark <name> <line>"),
// the return addresses into the program below the failing routine ("frame <offset>") and every
// return address below it ("stack <module file name> <offset>"), found by the run time's
// unwinder. So do the routine that starts the worker thread, for its callers ("creator <module
// file name> <offset>"), and the helper thread's run(), for its own ("watcher <module file
// name> <offset>"). KX_CRASH_OUTPUT names the folder of the log file.
#include "faultlog/core/dispatch.h"
#include "faultlog/core/options.h"
#include "faultlog/editor-build/tests/hooks/reporter_dialogs.h"
#include "platform/dialog_record.h"
#include "platform/widgets/application.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

FILE* truthFile() {
    static FILE* file = [] {
        const char* path = std::getenv("KX_CRASH_TRUTH");
        return path ? std::fopen(path, "w") : nullptr;
    }();
    return file;
}

void mark(const char* name, int line) {
    if (FILE* f = truthFile()) {
        std::fprintf(f, "mark %s %d\n", name, line);
        std::fflush(f);
    }
}

// Each return address as "<kind> <module file name> <offset>"; with a program base, those into
// the program also as "frame <offset>" first.
void writeFrames(FILE* f, void* const* frames, int count, const char* kind, uintptr_t program) {
    for (int i = 0; i < count; ++i) {
        Dl_info info{};
        if (!dladdr(frames[i], &info) || !info.dli_fname)
            continue;
        const auto base = reinterpret_cast<uintptr_t>(info.dli_fbase);
        const auto offset = reinterpret_cast<uintptr_t>(frames[i]) - base;
        if (program && base == program)
            std::fprintf(f, "frame %lx\n", static_cast<unsigned long>(offset));
        const char* file = std::strrchr(info.dli_fname, '/');
        std::fprintf(f, "%s %s %lx\n", kind, file ? file + 1 : info.dli_fname,
                     static_cast<unsigned long>(offset));
    }
    std::fflush(f);
}

// The caller's callers, and those that lie in the program as offsets from its load address.
__attribute__((noinline)) void noteStack() {
    FILE* f = truthFile();
    if (!f)
        return;
    void* frames[256];
    const int count = backtrace(frames, 256);
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&noteStack), &self);
    const auto base = reinterpret_cast<uintptr_t>(self.dli_fbase);
    std::fprintf(f, "base %lx\n", static_cast<unsigned long>(base));
    // 0 is in this routine, 1 in the failing one.
    writeFrames(f, frames + 2, count - 2, "stack", base);
}

// The callers of the caller, every one, as `kind` lines.
__attribute__((noinline)) void noteCallers(const char* kind) {
    FILE* f = truthFile();
    if (!f)
        return;
    void* frames[256];
    const int count = backtrace(frames, 256);
    // 0 is in this routine, 1 in the one that notes its callers.
    writeFrames(f, frames + 2, count - 2, kind, 0);
}

// Marks the line that follows.
#define KX_MARK_NEXT(name) mark(name, __LINE__ + 1)
#define KX_MARK_NEXT_IF(when, name) ((when) ? mark(name, __LINE__ + 1) : void())

// ---- The places

struct TRecord {
    int Value = 0;
};
TRecord* volatile missing = nullptr;

__attribute__((noinline)) int readValue(const TRecord* record) {
    noteStack();
    KX_MARK_NEXT("null-read");
    return record->Value;
}

__attribute__((noinline)) void parseChunk(const std::string& chunk) {
    noteStack();
    if (chunk.size() < 64) {
        KX_MARK_NEXT("throw");
        throw std::runtime_error("Chunk too short: " + chunk);
    }
}

// Called by a timer, straight from the event loop.
__attribute__((noinline)) void timerJob() {
    KX_MARK_NEXT("timer-call");
    parseChunk("xyz");
    std::puts("timer done");
}

__attribute__((noinline)) void workerJob() {
    KX_MARK_NEXT("worker-call");
    parseChunk("abc");
    std::puts("worker done");
}

__attribute__((noinline)) void checkInvariant(int value) {
    noteStack();
    if (value != 42) {
        KX_MARK_NEXT("abort");
        qFatal("Invariant broken: %d", value);
    }
}

volatile int depthSeen = 0;
volatile int depthLimit = 1 << 30; // far beyond any stack

__attribute__((noinline)) int descend(int depth) {
    volatile char pad[512];
    pad[depth % 512] = static_cast<char>(depth);
    depthSeen = depth;
    if (depth >= depthLimit)
        return 0;
    if (depth == 0)
        noteStack();
    KX_MARK_NEXT_IF(depth == 0, "recurse");
    const int below = descend(depth + 1);
    return below + pad[(depth * 7) % 512];
}

volatile bool busy = true;

__attribute__((noinline)) void pollDevice() {
    noteStack();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    for (bool first = true; busy && std::chrono::steady_clock::now() < until; first = false) {
        KX_MARK_NEXT_IF(first, "freeze");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// ---- The way to them: a queue of jobs, a template step and lambdas, as programs have them

// Each call is followed by more work, so that it stays a call (not a jump) and its caller keeps
// its frame.
volatile int stepsDone = 0;

template <class F> __attribute__((noinline)) void withinStep(const char* name, F&& work) {
    work();
    stepsDone = stepsDone + static_cast<int>(std::strlen(name));
}

class TJobs {
public:
    void Add(std::function<void()> job) { jobs_.push_back(std::move(job)); }
    __attribute__((noinline)) void RunAll() {
        for (auto& job : jobs_) {
            job();
            stepsDone = stepsDone + 1;
        }
    }

private:
    std::vector<std::function<void()>> jobs_;
};

// Set when the worker thread ends (after its exception's report, which ends only that thread).
std::atomic<bool> workerEnded{false};
struct TWorkerEnd {
    ~TWorkerEnd() { workerEnded = true; }
};

__attribute__((noinline)) void startWorker() {
    noteCallers("creator");
    KX_MARK_NEXT("worker-create");
    std::thread([] {
        static thread_local TWorkerEnd end;
        static_cast<void>(&end);
        withinStep("worker", [] { workerJob(); });
        stepsDone = stepsDone + 1;
    }).detach();
}

// The slots: members of a window's helper, connected by pointer.
class TPlaces : public QObject {
public:
    explicit TPlaces(std::string place) : place_(std::move(place)) {}

    void run() {
        TJobs jobs;
        jobs.Add([this] { withinStep(place_.c_str(), [this] { failHere(); }); });
        jobs.RunAll();
        std::puts("place left");
    }

private:
    __attribute__((noinline)) void failHere() {
        if (place_ == "null") {
            KX_MARK_NEXT("null-call");
            std::printf("%d\n", readValue(missing));
        } else if (place_ == "throw") {
            KX_MARK_NEXT("thread-start");
            startWorker();
        } else if (place_ == "slot") {
            KX_MARK_NEXT("slot-call");
            parseChunk("def");
        } else if (place_ == "timer") {
            QTimer::singleShot(0, timerJob);
        } else if (place_ == "abort") {
            KX_MARK_NEXT("abort-call");
            checkInvariant(41);
        } else if (place_ == "recursion") {
            KX_MARK_NEXT("recursion-call");
            std::printf("%d\n", descend(0));
        } else if (place_ == "freeze") {
            KX_MARK_NEXT("freeze-call");
            pollDevice();
        }
        stepsDone = stepsDone + 1;
    }

    std::string place_;
};

// The reporter process records its dialogs as this one does.
const bool reporterDialogsRecorded = hook_tests::RecordReporterDialogsOnRequest();

// A helper thread started deep in the program's start-up, as a platform's plug-in starts its
// event reader: the report's copy of its creator's stack lies over where the main thread's
// frames stand when it fails, with what stood there at the start.
class TWatcher : public QThread {
protected:
    void run() override {
        noteCallers("watcher");
        exec();
        stepsDone = stepsDone + 1; // a call, not a jump: run() keeps its frame
    }
};

__attribute__((noinline)) void startWatcher(TWatcher& watcher, int depth) {
    volatile char pad[512];
    pad[depth % 512] = static_cast<char>(depth);
    if (depth > 0)
        startWatcher(watcher, depth - 1);
    else
        watcher.start();
    stepsDone = stepsDone + pad[(depth * 3) % 512];
}

void useOutputFolder() {
    if (!faultlog::IsMishapLogInstalled())
        return;
    if (const char* folder = std::getenv("KX_CRASH_OUTPUT"))
        faultlog::CurrentMishapLogOptions()->SetOutputPath(folder);
}

} // namespace

int main(int argc, char** argv) {
    const std::string place = argc > 1 ? argv[1] : "";
    platform::widgets::Application application(argc, argv);
    QApplication::setApplicationName("kx_crashplaces");
    if (const char* file = std::getenv("KX_DIALOG_RECORD"))
        platform::RecordDialogsTo(QString::fromLocal8Bit(file));
    useOutputFolder();
    // The watchdog watches a program with a main window.
    QWidget window;
    window.setWindowTitle("kx_crashplaces");
    window.resize(320, 200);
    window.show();
    TWatcher watcher;
    watcher.setObjectName("watcher");
    startWatcher(watcher, 16);
    TPlaces places(place);
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, &places, &TPlaces::run);
    // The watchdog learns of the main window from its first answered probe: the freeze waits
    // for that.
    start.start(place == "freeze" ? 500 : 0);
    // The thread's report comes while the main thread goes on: the program waits for the
    // thread's end. The freeze's report comes after the main thread thaws.
    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, [&place] {
        if (place != "throw" || workerEnded)
            QApplication::quit();
    });
    QTimer::singleShot(place == "freeze" ? 4000 : 1000, &application, [&quit] { quit.start(50); });
    const int result = application.exec();
    watcher.quit();
    watcher.wait();
    return result;
}
