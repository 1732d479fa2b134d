#include "faultlog/core/fault_signals.h"

#include "faultlog/core/child_environment.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/pending_notes.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/raise_data.h"
#include "faultlog/core/restart.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/threads_list.h"
#include "faultlog/core/virtual_file.h"
#include "faultlog/core/window_facts.h"
#include "platform/process_info.h"
#include "platform/thread_capture.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace faultlog {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;
constexpr size_t kOtherThreadStack = 65536;
constexpr int kMaxOtherThreads = 64;

struct sigaction previous[sizeof kSignals / sizeof *kSignals];
std::atomic<bool> installed{false};
std::atomic<pid_t> reportingThread{0};
// Faults of other threads that wait for the one being reported: each is reported after it.
std::atomic<int> faultsWaiting{0};
// The highest serial of the errors that waited to be logged that the facts file holds.
std::atomic<uint32_t> pendingWritten{0};

// Everything the handler needs, prepared while allocation is still allowed.
char executable[PATH_MAX];
char tempFolder[PATH_MAX];
char restartFolder[PATH_MAX];
char restartBuffer[32768];
char parameters[8192];
size_t parametersLength = 0;
char* restartArgv[256];
bool restartReady = false;
// The environment of the reporter and of a restart (one fault is reported at a time).
char* childEnvironment[4096];
std::atomic<uint64_t> factsSerial{0};
long localOffsetSeconds = 0;

thread_local void* altStack = nullptr;

// The error being reported, as a fault of its report's making reads it: copied when noted, its
// blocks only named (the handling keeps them; the handler copies them without faulting).
struct TNotedError {
    std::atomic<bool> Set{false};
    pid_t Reporting[3] = {};
    pid_t ThreadId = 0;
    uint64_t Address = 0;
    uint64_t RaiseFramePointer = 0;
    bool Language = true;
    char Class[kMaxFactsName] = {};
    size_t ClassLength = 0;
    char Message[kMaxFactsMessage] = {};
    size_t MessageLength = 0;
    struct TBlock {
        TBlockRole Role;
        uint64_t Address;
        const uint8_t* Bytes;
        size_t Size;
    };
    TBlock Blocks[4] = {};
    size_t BlockCount = 0;
};
TNotedError notedError;

bool reportsNotedError(pid_t thread) {
    if (!notedError.Set.load())
        return false;
    for (pid_t t : notedError.Reporting)
        if (t && t == thread)
            return true;
    return false;
}

void writeNotedError(TFactsWriter& w) {
    const TNotedError& e = notedError;
    WriteErrorInHandRecord(w, e.ThreadId, e.Address, e.RaiseFramePointer, e.Language, e.Class,
                           e.ClassLength, e.Message, e.MessageLength);
    for (size_t i = 0; i < e.BlockCount; ++i) {
        const TNotedError::TBlock& b = e.Blocks[i];
        WriteCopiedBlockRecord(w, b.Role, e.ThreadId, b.Address, b.Bytes, b.Size);
    }
}

// ---- Async-signal-safe text helpers

size_t appendText(char* out, size_t at, size_t size, const char* text) {
    while (*text && at + 1 < size)
        out[at++] = *text++;
    out[at] = 0;
    return at;
}

size_t appendNumber(char* out, size_t at, size_t size, uint64_t value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (n > 0 && at + 1 < size)
        out[at++] = digits[--n];
    out[at] = 0;
    return at;
}

int signalIndex(int signal) {
    for (size_t i = 0; i < sizeof kSignals / sizeof *kSignals; ++i)
        if (kSignals[i] == signal)
            return static_cast<int>(i);
    return -1;
}

double nowLocalDays() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const double seconds =
        static_cast<double>(ts.tv_sec + localOffsetSeconds) + static_cast<double>(ts.tv_nsec) / 1e9;
    return kUnixEpochDays + seconds / 86400.0;
}

// ---- Reading small files without the allocator

ssize_t readFile(const char* path, char* out, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t total = 0;
    while (static_cast<size_t>(total) < size) {
        const ssize_t n = read(fd, out + total, size - static_cast<size_t>(total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    close(fd);
    return total;
}

uint64_t parseHex(const char*& p, const char* end) {
    uint64_t v = 0;
    while (p < end) {
        const char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
            break;
        v = v * 16 + static_cast<uint64_t>(d);
        ++p;
    }
    return v;
}

struct TThreadList {
    pid_t Ids[kMaxOtherThreads + 1];
    int Count = 0;
};

// The threads of the process, from /proc/self/task.
void listThreads(TThreadList& list) {
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            const char* record = buffer + at;
            unsigned short length;
            std::memcpy(&length, record + 16, sizeof length); // d_reclen of linux_dirent64
            const char* name = record + 19;                   // d_name
            if (name[0] >= '0' && name[0] <= '9' && list.Count <= kMaxOtherThreads) {
                pid_t tid = 0;
                for (const char* c = name; *c >= '0' && *c <= '9'; ++c)
                    tid = tid * 10 + (*c - '0');
                list.Ids[list.Count++] = tid;
            }
            if (length == 0)
                break;
            at += length;
        }
    }
    close(fd);
}

// The command name of a thread or process: /proc's "comm" file in `folder` under its id, without
// its line end.
void commandName(const char* folder, pid_t id, char* out, size_t size) {
    char path[64];
    size_t at = appendText(path, 0, sizeof path, folder);
    at = appendNumber(path, at, sizeof path, static_cast<uint64_t>(id));
    appendText(path, at, sizeof path, "/comm");
    ssize_t n = readFile(path, out, size - 1);
    if (n < 0)
        n = 0;
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == 0))
        --n;
    out[n] = 0;
}

// The modules: file mappings at offset 0, from /proc/self/maps, streamed line by line.
void writeModules(TFactsWriter& w) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[8192];
    size_t used = 0;
    char current[PATH_MAX] = {};
    size_t currentLength = 0;
    uint64_t base = 0, end = 0;
    auto flush = [&] {
        if (currentLength) {
            w.Record(ftModule, 16 + TFactsWriter::StrSize(currentLength));
            w.U64(base);
            w.U64(end - base);
            w.Str(current, currentLength);
        }
        currentLength = 0;
    };
    auto line = [&](const char* p, const char* e) {
        const char* q = p;
        const uint64_t start = parseHex(q, e);
        if (q < e && *q == '-')
            ++q;
        const uint64_t stop = parseHex(q, e);
        // perms, offset, device, inode, path
        int field = 0;
        uint64_t offset = 0;
        while (q < e && field < 5) {
            while (q < e && *q == ' ')
                ++q;
            if (field == 1)
                offset = parseHex(q, e);
            if (field == 4)
                break;
            while (q < e && *q != ' ')
                ++q;
            ++field;
        }
        const char* path = q;
        const size_t length = static_cast<size_t>(e - path);
        if (length == 0 || *path != '/' || length >= sizeof current)
            return;
        if (currentLength == length && std::memcmp(current, path, length) == 0) {
            if (stop > end)
                end = stop;
            return;
        }
        if (offset != 0)
            return;
        flush();
        std::memcpy(current, path, length);
        currentLength = length;
        base = start;
        end = stop;
    };
    for (;;) {
        const ssize_t n = read(fd, buffer + used, sizeof buffer - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += static_cast<size_t>(n);
        size_t from = 0;
        for (size_t i = 0; i < used; ++i) {
            if (buffer[i] == '\n') {
                line(buffer + from, buffer + i);
                from = i + 1;
            }
        }
        std::memmove(buffer, buffer + from, used - from);
        used -= from;
        if (used == sizeof buffer) // a line longer than the buffer: dropped
            used = 0;
    }
    close(fd);
    flush();
}

// 0, or the reason of the write that failed (a full disk: the file did not take every byte).
int writeFacts(int fd, int signal, const siginfo_t* info, const void* context) {
    auto& core = Core();
    const pid_t self = platform::CurrentThreadId();
    platform::TRegisters regs;
    platform::RegistersOfContext(context, regs);
    // A signal sent by a process (kill, sigqueue, tgkill: si_code <= 0) carries its sender in
    // place of a fault address.
    const bool sent = !info || info->si_code <= 0;
    const uint64_t fault = sent ? 0 : reinterpret_cast<uint64_t>(info->si_addr);
    char sender[kMaxSenderName + 1] = {};
    if (sent && info && info->si_pid > 0)
        commandName("/proc/", info->si_pid, sender, sizeof sender);
    const size_t senderLength = strnlen(sender, kMaxSenderName);
    const TThreadRaiseData& t = ThreadRaiseData();

    TFactsWriter w(fd);
    w.Magic();
    w.Record(ftHeader, 41);
    w.U8(static_cast<uint8_t>(TFactsKind::Signal));
    w.U32(static_cast<uint32_t>(getpid()));
    w.U32(static_cast<uint32_t>(self));
    w.U32(static_cast<uint32_t>(core.MainThreadId));
    w.U64(core.Module);
    w.F64(core.StartTime);
    w.F64(nowLocalDays());
    w.U32(ExceptionCounter());

    const bool nearStack =
        signal == SIGSEGV && !sent &&
        ((t.StackLow && fault + 65536 >= t.StackLow && fault < t.StackLow + 4096) ||
         (fault + 65536 >= regs.Rsp && fault <= regs.Rsp + 4096));
    w.Record(ftSignal, 26 + TFactsWriter::StrSize(senderLength));
    w.I32(signal);
    w.I32(info ? info->si_code : 0);
    w.U64(fault);
    w.U8(!sent && platform::ContextFaultWasWrite(context));
    w.U8(nearStack);
    w.I32(sent && info ? info->si_pid : 0);
    w.U32(sent && info ? info->si_uid : 0);
    w.Str(sender, senderLength);

    w.Record(ftException, 9 + 4 + 4);
    w.U64(regs.Rip);
    w.U8(0);
    w.Str("", 0);
    w.Str("", 0);
    WriteRegistersRecord(w, self, regs);
    const bool notedError = reportsNotedError(self);
    if (notedError)
        writeNotedError(w);
    // The errors the program had taken and not logged: the reporter logs them. The one in hand
    // is reported as the error itself when the fault is of its report's making.
    pendingWritten = VisitPendingNotes(
        PendingReportedUpTo(), !notedError,
        [](const TPendingNote& n, const char* report, size_t length, void* context) {
            WritePendingRecord(*static_cast<TFactsWriter*>(context), static_cast<uint8_t>(n.Kind),
                               n.ThreadId, n.Time, n.Address, n.ClassName,
                               strnlen(n.ClassName, sizeof n.ClassName), n.Message,
                               strnlen(n.Message, sizeof n.Message), report, length);
        },
        &w);
    if (parametersLength) {
        w.Record(ftParameters, parametersLength);
        w.Bytes(parameters, parametersLength);
    }

    // This thread's stack: from the stack pointer (or the first readable page above it, when
    // the stack overflowed) up to its top.
    const uint64_t top = t.StackHigh ? t.StackHigh : regs.Rsp + kStackSnapshotSize;
    uint64_t anchor = regs.Rsp;
    for (int i = 0; i < 16 && anchor < top; ++i) {
        uint8_t probe;
        if (CopyOwnMemory(&probe, anchor, 1) == 1)
            break;
        anchor = (anchor / 4096 + 1) * 4096;
    }
    if (anchor < top) {
        const uint64_t end = std::min<uint64_t>(top, anchor + kStackSnapshotSize);
        WriteLiveBlockRecord(w, TBlockRole::Stack, self, anchor, end, anchor);
        // Too deep for the snapshot (a runaway recursion): the callers that led into it.
        if (t.StackHigh && end < top) {
            const uint64_t from = std::max<uint64_t>(end, top - kStackBaseSize);
            WriteLiveBlockRecord(w, TBlockRole::StackBase, self, from, top, from);
        }
    }
    if (regs.Rip)
        WriteLiveBlockRecord(w, TBlockRole::Code, self, regs.Rip - 128, regs.Rip + 256, regs.Rip);
    if (fault)
        WriteLiveBlockRecord(w, TBlockRole::Dump, self, fault, fault + 256, fault);

    // The threads, what the library knows of them, and the registers and stacks of the others.
    TThreadMirrorEntry known[kThreadMirrorSize];
    const size_t knownCount = ReadThreadMirror(known, kThreadMirrorSize);
    TThreadList threads;
    listThreads(threads);
    for (int i = 0; i < threads.Count; ++i) {
        const pid_t tid = threads.Ids[i];
        char name[64];
        commandName("/proc/self/task/", tid, name, sizeof name);
        pid_t creator = 0;
        uint64_t stackTop = 0;
        uint8_t flags = tid == core.MainThreadId ? tfMain | tfClassThread : 0;
        const char* className = "";
        for (size_t k = 0; k < knownCount; ++k)
            if (known[k].ThreadId == tid) {
                creator = known[k].CreatorId;
                stackTop = known[k].StackTop;
                flags |= known[k].Flags;
                className = known[k].ClassName;
            }
        errno = 0;
        int32_t priority = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (priority == -1 && errno != 0)
            priority = kUnknownPriority;
        if (tid == self)
            flags |= tfException;
        platform::TStoppedThread stopped;
        if (tid != self && !IsOwnThread(tid))
            stopped = platform::StopThread(tid, 100);
        if (stopped)
            flags |= tfStopped;
        const size_t nameLength = strnlen(name, sizeof name);
        const size_t classLength = strnlen(className, sizeof known[0].ClassName);
        w.Record(ftThread,
                 17 + TFactsWriter::StrSize(nameLength) + 4 + TFactsWriter::StrSize(classLength));
        w.U32(static_cast<uint32_t>(tid));
        w.U32(static_cast<uint32_t>(creator));
        w.U8(flags);
        w.U64(stackTop);
        w.Str(name, nameLength);
        w.I32(priority);
        w.Str(className, classLength);
        if (stopped) {
            WriteRegistersRecord(w, tid, stopped.Registers);
            const uint64_t sp = stopped.Registers.Rsp;
            uint64_t end = sp + kOtherThreadStack;
            if (stackTop > sp && stackTop < end)
                end = stackTop;
            if (sp)
                WriteLiveBlockRecord(w, TBlockRole::Stack, tid, sp, end, sp);
            platform::ReleaseThread(stopped);
        }
    }
    writeModules(w);

    int32_t main[4], focus[4];
    ReadKeptWindowRects(main, focus);
    TKeptWindowTexts texts;
    ReadKeptWindowTexts(texts);
    const char* windowTexts[] = {texts.FocusClass, texts.FocusText, texts.FormClass,
                                 texts.FormText};
    size_t textsSize = 0;
    for (const char* t : windowTexts)
        textsSize += TFactsWriter::StrSize(strnlen(t, kKeptWindowText));
    w.Record(ftWindows, 32 + textsSize);
    for (int32_t v : main)
        w.I32(v);
    for (int32_t v : focus)
        w.I32(v);
    for (const char* t : windowTexts)
        w.Str(t, strnlen(t, kKeptWindowText));
    w.Record(ftEnd, 0);
    w.Flush();
    return w.Error();
}

// Says on the standard error, where a program started from a terminal is read, that no report
// is made and why: the program then ends without a word otherwise. `what` and `detail` (may be
// null) end the line.
void sayNoReport(const char* what, const char* detail) {
    char line[PATH_MAX + 256];
    const char* name = std::strrchr(executable, '/');
    size_t at = appendText(line, 0, sizeof line, name ? name + 1 : executable);
    at = appendText(line, at, sizeof line, ": the report of this error could not be made: ");
    at = appendText(line, at, sizeof line, what);
    if (detail)
        at = appendText(line, at, sizeof line, detail);
    at = appendText(line, at, sizeof line, "\n");
    ssize_t written;
    do {
        written = write(STDERR_FILENO, line, at);
    } while (written < 0 && errno == EINTR);
}

// The exit code of a reporter that could not be started (and said so).
constexpr int kReporterNotStarted = 127;

// Runs the program as the reporter with these arguments after its name; its answer.
int runReporter(char* const* arguments) {
    char* argv[8] = {executable};
    for (int i = 0; i + 2 < static_cast<int>(std::size(argv)) && arguments[i]; ++i) {
        argv[i + 1] = arguments[i];
        argv[i + 2] = nullptr;
    }
    char** environment = ChildEnvironment(childEnvironment, std::size(childEnvironment));
    const pid_t child = vfork();
    if (child < 0) {
        sayNoReport("no process for its reporter: ", strerrordesc_np(errno));
        return roTerminate;
    }
    if (child == 0) {
        // The running program's own file, which the kernel keeps while it runs: the path it
        // was started from may be gone (the package removed meanwhile) or hold another
        // version, which would misread these facts.
        execve("/proc/self/exe", argv, environment);
        if (errno == ENOENT) // no /proc
            execve(executable, argv, environment);
        const int error = errno;
        sayNoReport("its reporter could not be started: ", strerrordesc_np(error));
        _exit(kReporterNotStarted);
    }
    int status = 0;
    pid_t done;
    do {
        done = waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != child) {
        sayNoReport("its reporter was lost", nullptr);
        return roTerminate;
    }
    if (WIFSIGNALED(status)) {
        char number[16];
        appendNumber(number, 0, sizeof number, static_cast<uint64_t>(WTERMSIG(status)));
        sayNoReport("its reporter ended by signal ", number);
        return roTerminate;
    }
    const int code = WEXITSTATUS(status);
    if (code != roGoOn && code != roTerminate && code != roRestart &&
        code != kReporterNotStarted) {
        char number[16];
        appendNumber(number, 0, sizeof number, static_cast<uint64_t>(code));
        sayNoReport("its reporter ended with status ", number);
    }
    return code == roGoOn || code == roRestart ? code : roTerminate;
}

int runReporter(const char* factsFile) {
    char option[sizeof kReporterOption];
    std::memcpy(option, kReporterOption, sizeof option);
    char* arguments[] = {option, const_cast<char*>(factsFile), nullptr};
    return runReporter(arguments);
}

// No facts file could be made in the temporary folder, or it did not take the facts: said on
// the standard error and, where the reporter can show one, in a box; the fault then takes its
// course.
void sayNoFacts(int error) {
    char what[PATH_MAX + 96];
    size_t at = appendText(what, 0, sizeof what,
                           "its facts could not be written into the "
                           "temporary folder \"");
    at = appendText(what, at, sizeof what, tempFolder);
    appendText(what, at, sizeof what, "\": ");
    sayNoReport(what, strerrordesc_np(error));
    char option[sizeof kNoReportOption];
    std::memcpy(option, kNoReportOption, sizeof option);
    char number[16];
    appendNumber(number, 0, sizeof number, static_cast<uint64_t>(error));
    char* arguments[] = {option, tempFolder, number, nullptr};
    runReporter(arguments);
}

// The application object is being made: an abort now is Qt's own start-up failure (no display,
// no platform plugin), which Qt has told on the standard error already. Both reads are of
// plain variables.
bool qtStartingUp() {
    return QCoreApplication::instance() && QCoreApplication::startingUp();
}

void onFault(int signal, siginfo_t* info, void* context) {
    // Nothing to report: the program never ran.
    if (signal == SIGABRT && qtStartingUp())
        _exit(1);
    const int savedErrno = errno;
    const pid_t self = platform::CurrentThreadId();
    const int index = signalIndex(signal);
    pid_t expected = 0;
    if (!reportingThread.compare_exchange_strong(expected, self)) {
        bool turn = false;
        if (expected != self) {
            // Another thread reports already: this fault is reported after it (its user may
            // take a while to answer).
            ++faultsWaiting;
            for (int i = 0; i < 6000 && !turn; ++i) {
                expected = 0;
                turn = reportingThread.compare_exchange_strong(expected, self);
                if (!turn) {
                    timespec pause{0, 100000000};
                    nanosleep(&pause, nullptr);
                }
            }
            --faultsWaiting;
        }
        if (!turn) {
            // A fault inside the handler, or waited in vain: the fault takes its course.
            if (index >= 0)
                sigaction(signal, &previous[index], nullptr);
            errno = savedErrno;
            return;
        }
    }
    // The program ends unless the reporter says go on: what comes meanwhile is logged without
    // asking, and no window of the library is made.
    BeginLastWords();
    // The facts go into a folder of their own: the temporary folder is shared, and a name
    // planted there must not take a crash's facts nor have them written over another file.
    char path[PATH_MAX];
    int fd = -1;
    errno = 0;
    if (MakeProcessFolder(tempFolder, path, sizeof path)) {
        size_t at = appendText(path, strnlen(path, sizeof path), sizeof path, "mishap-");
        at = appendNumber(path, at, sizeof path, static_cast<uint64_t>(getpid()));
        at = appendText(path, at, sizeof path, "-");
        at = appendNumber(path, at, sizeof path, static_cast<uint64_t>(self));
        at = appendText(path, at, sizeof path, "-");
        at = appendNumber(path, at, sizeof path, ++factsSerial);
        appendText(path, at, sizeof path, ".facts");
        fd = CreatePrivateFile(path);
        if (fd < 0) {
            const int error = errno;
            RemovePrivateFile(path);
            errno = error;
        }
    }
    int answer = roGoOn;
    if (fd < 0) {
        sayNoFacts(errno ? errno : EIO);
    } else {
        // The reason said is that of the call that failed, kept at once.
        int error = writeFacts(fd, signal, info, context);
        if (close(fd) != 0 && error == 0 && errno != EINTR)
            error = errno;
        if (error == 0) {
            // What the facts hold is the reporter's to log, not this process's any more.
            MarkPendingReported(pendingWritten.load());
            answer = runReporter(path);
        } else {
            sayNoFacts(error);
        }
        RemovePrivateFile(path);
    }
    if (answer == roRestart || answer == roTerminate) {
        // What came meanwhile and is being logged here is, before the program ends.
        for (int i = 0; i < 100 && UnreportedPendingCount() > 0; ++i) {
            timespec pause{0, 100000000};
            nanosleep(&pause, nullptr);
        }
        // A fault of another thread waits to be reported: it ends the program. Its reporter
        // reads the options this one's removed.
        if (faultsWaiting.load() > 0) {
            RepublishSharedOptions();
            reportingThread = 0;
            for (;;)
                pause();
        }
        RemoveLiveSendFolders();
    }
    if (answer == roRestart) {
        RestartFromHandler();
        _exit(1);
    }
    if (answer == roTerminate)
        _exit(1);
    // Go on: the fault takes the course it would have taken without the library. The options
    // the reporter removed are shared again.
    RepublishSharedOptions();
    EndLastWords();
    if (index >= 0)
        sigaction(signal, &previous[index], nullptr);
    reportingThread = 0;
    errno = savedErrno;
    if (info && info->si_code <= 0)
        raise(signal); // sent, not raised by an instruction: send it again
}

} // namespace

void NoteRestartCommand() {
    const TRestartCommand command = RestartCommand(false);
    size_t at = 0;
    int argc = 0;
    for (const auto& a : command.Arguments) {
        if (argc + 1 >= static_cast<int>(sizeof restartArgv / sizeof *restartArgv) ||
            at + a.size() + 1 > sizeof restartBuffer)
            break;
        std::memcpy(restartBuffer + at, a.c_str(), a.size() + 1);
        restartArgv[argc++] = restartBuffer + at;
        at += a.size() + 1;
    }
    restartArgv[argc] = nullptr;
    std::strncpy(restartFolder, command.Folder.c_str(), sizeof restartFolder - 1);
    restartReady = argc > 0;
}

bool RestartFromHandler() {
    if (!restartReady || !executable[0])
        return false;
    char** environment = ChildEnvironment(childEnvironment, std::size(childEnvironment));
    const pid_t child = vfork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (restartFolder[0] && chdir(restartFolder) != 0) {
            // Starting elsewhere beats not starting.
        }
        execve(executable, restartArgv, environment);
        _exit(127);
    }
    return true;
}

void NoteErrorInHand(const TFaultFacts& error, std::initializer_list<pid_t> reportingThreads) {
    TNotedError& e = notedError;
    e.Set = false;
    size_t i = 0;
    for (pid_t t : reportingThreads)
        if (i < std::size(e.Reporting))
            e.Reporting[i++] = t;
    while (i < std::size(e.Reporting))
        e.Reporting[i++] = 0;
    e.ThreadId = error.ThreadId;
    e.Address = error.ExceptionAddress;
    e.RaiseFramePointer = error.RaiseFramePointer;
    e.Language = error.Language;
    e.ClassLength = std::min(error.ExceptionClass.size(), sizeof e.Class);
    std::memcpy(e.Class, error.ExceptionClass.data(), e.ClassLength);
    e.MessageLength = std::min(error.ExceptionMessage.size(), sizeof e.Message);
    std::memcpy(e.Message, error.ExceptionMessage.data(), e.MessageLength);
    e.BlockCount = 0;
    for (const TMemoryBlock& b : error.Blocks) {
        if (b.ThreadId != error.ThreadId || e.BlockCount == std::size(e.Blocks))
            continue;
        if (b.Role == TBlockRole::Stack || b.Role == TBlockRole::Code)
            e.Blocks[e.BlockCount++] = {b.Role == TBlockRole::Stack ? TBlockRole::ErrorStack
                                                                     : TBlockRole::ErrorCode,
                                        b.Address, b.Bytes.data(), b.Bytes.size()};
    }
    e.Set = true;
}

void ClearErrorInHand() {
    notedError.Set = false;
}

std::string NewFactsFileName() {
    const std::string folder = NewPrivateFolder();
    if (folder.empty())
        return {};
    return folder + "mishap-" + std::to_string(getpid()) + "-" +
           std::to_string(platform::CurrentThreadId()) + "-" + std::to_string(++factsSerial) +
           ".facts";
}

int RunReporterProcess(const std::string& factsFile) {
    if (!executable[0]) {
        const std::string exe = platform::executablePath();
        std::strncpy(executable, exe.c_str(), sizeof executable - 1);
    }
    return runReporter(factsFile.c_str());
}

void PrepareThreadSignalStack() {
    if (altStack || !installed)
        return;
    void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return;
    stack_t s{};
    s.ss_sp = stack;
    s.ss_size = kAltStackSize;
    if (sigaltstack(&s, nullptr) != 0) {
        munmap(stack, kAltStackSize);
        return;
    }
    altStack = stack;
}

void ReleaseThreadSignalStack() {
    if (!altStack)
        return;
    stack_t s{};
    s.ss_flags = SS_DISABLE;
    sigaltstack(&s, nullptr);
    munmap(altStack, kAltStackSize);
    altStack = nullptr;
}

bool InstallFaultSignals() {
    if (installed)
        return true;
    const std::string exe = platform::executablePath();
    std::strncpy(executable, exe.c_str(), sizeof executable - 1);
    const std::string temp = TempFolder();
    std::strncpy(tempFolder, temp.c_str(), sizeof tempFolder - 1);
    NoteRestartCommand();
    const std::string commandParameters = GetCommandParameters();
    parametersLength = std::min(commandParameters.size(), sizeof parameters);
    std::memcpy(parameters, commandParameters.data(), parametersLength);
    localOffsetSeconds = static_cast<long>(LocalOffsetMinutesAt(NowLocal())) * 60;
    platform::InstallThreadCapture();
    installed = true;
    PrepareThreadSignalStack();
    for (size_t i = 0; i < sizeof kSignals / sizeof *kSignals; ++i) {
        struct sigaction action {};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[i], &action, &previous[i]);
    }
    return true;
}

void RemoveFaultSignals() {
    if (!installed)
        return;
    for (size_t i = 0; i < sizeof kSignals / sizeof *kSignals; ++i)
        sigaction(kSignals[i], &previous[i], nullptr);
    installed = false;
}

bool FaultSignalsInstalled() {
    return installed.load();
}

pid_t FaultReportingThread() {
    return reportingThread.load();
}

bool FaultBeingReported() {
    return reportingThread.load() != 0;
}

} // namespace faultlog
