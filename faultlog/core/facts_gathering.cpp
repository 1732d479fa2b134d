/*
 * Fills a TFaultFacts from the running process, out of /proc, the thread list and the memory of
 * other threads. AddProcessHeader has to run before AddThreadsModulesWindows, which compares each
 * thread id with MainThreadId; AddOtherThreadStacks comes after that, as it walks the Threads
 * listed there and chooses by their flags. Copied memory goes into Blocks, tagged with a role and
 * a thread id, while registers and flags stay in the thread's own entry. A thread may end while
 * this runs, so a failed read leaves an empty name, kUnknownPriority or a missing stack, and the
 * gathering goes on.
 */
#include "faultlog/core/facts_gathering.h"

#include "faultlog/core/core_state.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/window_facts.h"
#include "platform/process_info.h"
#include "platform/thread_capture.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace faultlog {
namespace {

// A thread that has ended since it was listed has no comm file to open, and the name stays empty.
std::string threadName(pid_t tid) {
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::vector<pid_t> processThreads() {
    std::vector<pid_t> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9')
                tids.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
        closedir(dir);
    }
    // readdir promises no order, so the ids are sorted to list the threads by rising id.
    std::sort(tids.begin(), tids.end());
    return tids;
}

const TThreadEntry* entryOf(const std::vector<TThreadEntry>& threads, pid_t tid) {
    for (const auto& e : threads)
        if (e.ThreadID == tid)
            return &e;
    return nullptr;
}

// The block carries the id of the created thread, not that of the creator whose stack the bytes
// come from.
void addCreatorStack(TFaultFacts& f, const TThreadEntry& e) {
    if (!e.ResumerStack || e.ResumerStack->empty())
        return;
    TMemoryBlock b;
    b.Role = TBlockRole::CreatorStack;
    b.ThreadId = e.ThreadID;
    b.Address = e.ResumerStackAddress;
    b.Bytes = *e.ResumerStack;
    f.Blocks.push_back(std::move(b));
}

} // namespace

void AddProcessHeader(TFaultFacts& f, uintptr_t moduleHandle) {
    auto& core = Core();
    f.ProcessId = getpid();
    // On Linux the first thread's id equals the process id, which stands in when the core holds
    // none.
    f.MainThreadId = core.MainThreadId ? core.MainThreadId : getpid();
    f.ModuleHandle = moduleHandle;
    f.StartTime = core.StartTime;
    f.Parameters = GetCommandParameters();
}

int32_t ThreadPriority(pid_t thread) {
    // -1 is a valid nice value too, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    return nice == -1 && errno != 0 ? kUnknownPriority : nice;
}

int32_t ThreadPriorityOf(pid_t process, pid_t thread) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) +
                       "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command name's closing parenthesis: nice is the 17th.
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size())
        return kUnknownPriority;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 0; i < 17 && fields >> field; ++i)
        if (i == 16)
            return static_cast<int32_t>(std::strtol(field.c_str(), nullptr, 10));
    return kUnknownPriority;
}

void AddLiveBlock(TFaultFacts& f, TBlockRole role, pid_t tid, uint64_t from, uint64_t to,
                  uint64_t anchor) {
    ReadableRunAround(anchor, from, to);
    if (to <= from)
        return;
    TMemoryBlock b;
    b.Role = role;
    b.ThreadId = tid;
    b.Address = from;
    b.Bytes.resize(static_cast<size_t>(std::min<uint64_t>(to - from, kMaxFactsBlock)));
    // The copy may yield fewer bytes than asked for, so the block shrinks to what was really read;
    // TFactsMemory passes over a block left empty.
    b.Bytes.resize(CopyOwnMemory(b.Bytes.data(), from, b.Bytes.size()));
    f.Blocks.push_back(std::move(b));
}

void AddThreadsModulesWindows(TFaultFacts& f, const std::vector<TThreadEntry>& threads,
                              pid_t exceptionThread) {
    for (pid_t tid : processThreads()) {
        TThreadFacts t;
        t.ThreadId = tid;
        t.Name = threadName(tid);
        t.Priority = ThreadPriority(tid);
        const TThreadEntry* e = entryOf(threads, tid);
        if (e) {
            t.CreatorId = e->ResumerThreadID;
            t.StackTop = e->StackTop;
            t.ClassName = e->ClassName;
            addCreatorStack(f, *e);
            if (e->ResumerStack && !e->ResumerStack->empty())
                t.CreatorRegisters = e->ResumerRegisters;
        }
        // The main thread counts as a class thread even without a list entry, so
        // AddOtherThreadStacks takes its stack under 0x04.
        if (tid == f.MainThreadId)
            t.Flags |= tfMain | tfClassThread;
        if (e && e->ThreadObject)
            t.Flags |= tfClassThread;
        if (tid == exceptionThread)
            t.Flags |= tfException;
        f.Threads.push_back(std::move(t));
    }
    for (const auto& m : platform::loadedModules())
        f.Modules.push_back({m.Base, m.Size, m.Path});
    f.Windows = WindowFactsNow();
}

bool CaptureThread(pid_t thread, uint64_t stackTop, size_t maxStack, platform::TRegisters& regs,
                   TMemoryBlock& stack, int waitMs) {
    // Nothing is allocated while the thread is stopped: it may hold the allocator's lock.
    std::vector<uint8_t> buffer(maxStack);
    platform::TStoppedThread stopped = platform::StopThread(thread, waitMs);
    if (!stopped)
        return false;
    uint64_t from = stopped.Registers.Rsp;
    uint64_t to = from + maxStack;
    // With Rsp 0x7000 and maxStack 0x10000 the copy would end at 0x17000; a stackTop of 0x9000
    // cuts it to 0x2000 bytes. A top of 0 or outside that range changes nothing.
    if (stackTop > from && stackTop < to)
        to = stackTop;
    size_t copied = 0;
    if (stopped.Registers.Rip && from) {
        ReadableRunAround(from, from, to);
        copied = CopyOwnMemory(buffer.data(), from, static_cast<size_t>(to - from));
    }
    regs = stopped.Registers;
    platform::ReleaseThread(stopped);
    // Tested only after the release, so that a thread without usable registers runs on as well.
    if (!regs.Rip || !regs.Rsp)
        return false;
    buffer.resize(copied);
    stack.Role = TBlockRole::Stack;
    stack.ThreadId = thread;
    stack.Address = from;
    stack.Bytes = std::move(buffer);
    return true;
}

void AddOtherThreadStacks(TFaultFacts& f, uint8_t flags, const std::vector<pid_t>& skip) {
    const pid_t self = platform::CurrentThreadId();
    for (TThreadFacts& t : f.Threads) {
        if (t.ThreadId == self || IsOwnThread(t.ThreadId) ||
            std::find(skip.begin(), skip.end(), t.ThreadId) != skip.end())
            continue;
        const bool classThread = (t.Flags & tfClassThread) != 0;
        if (!(classThread ? flags & 0x04 : flags & 0x08))
            continue;
        platform::TRegisters regs;
        TMemoryBlock stack;
        // A thread that cannot be captured stays in the list, without tfStopped and without a
        // stack block.
        if (!CaptureThread(t.ThreadId, t.StackTop, kOtherStackSize, regs, stack))
            continue;
        t.Registers = regs;
        t.Flags |= tfStopped;
        f.Blocks.push_back(std::move(stack));
    }
}

} // namespace faultlog
