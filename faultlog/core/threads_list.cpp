/*
 * Keeps track of the threads of the process from their creation to their end. PrepareThreadStart
 * adds an entry in the creating thread and returns a start record. ThreadStartWrapper takes that
 * record in the new thread, completes the entry, runs the real routine and removes the entry
 * afterwards, while ThreadCreated stores the handle or withdraws the entry when creation failed.
 * These last two can run in either order, so they find the entry by its id. The list is changed
 * under its Lock, and its modifying methods also rewrite a fixed mirror array that
 * ReadThreadMirror can read without locking.
 */
#include "faultlog/core/threads_list.h"

#include "faultlog/core/class_tests.h"
#include "faultlog/core/code_patching.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/fault_signals.h"
#include "faultlog/core/hook_trace.h"
#include "faultlog/core/raise_data.h"
#include "platform/process_info.h"
#include "platform/thread_capture.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <cxxabi.h>
#include <dirent.h>
#include <mutex>
#include <set>

namespace faultlog {

// Carries the real routine from the creating thread to the new one. It lives on the heap and has
// one owner at a time: ThreadStartWrapper deletes it when the thread runs, ThreadCreated when it
// could not be created.
struct TThreadStart {
    void* (*Routine)(void*);
    void* Argument;
    uint64_t EntryId;
};

namespace {

std::atomic<bool> listActive{false};
// Ids are counted up before use and so start at 1, which leaves 0 free to mean no start record.
std::atomic<uint64_t> entrySerial{0};
// A counter rather than a flag, so that scopes can be nested; being thread-local, it does not
// affect threads that others create meanwhile.
thread_local int ownCreations = 0;

constexpr int kOwnThreads = 32;
// A slot holding 0 is free. The table has a fixed size and atomic slots, so it needs neither a
// lock nor memory from the heap.
std::atomic<pid_t> ownThreads[kOwnThreads];

// The lock-free copy for fault handlers: a sequence count that is odd while it is rewritten.
std::atomic<uint32_t> mirrorSequence{0};
std::atomic<size_t> mirrorCount{0};
TThreadMirrorEntry mirror[kThreadMirrorSize];

// The system keeps one directory per thread here, named by its id. The test for a digit leaves out
// "." and "..".
std::set<pid_t> runningThreads() {
    std::set<pid_t> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9')
                tids.insert(static_cast<pid_t>(std::atoi(e->d_name)));
        closedir(dir);
    }
    return tids;
}

// The stack of the calling thread from `from` (its current position when 0) up, as far as the
// snapshot goes.
void copyCreatorStack(TThreadEntry& entry, uintptr_t from) {
    TThreadRaiseData& t = ThreadRaiseData();
    // A zero upper bound means that this thread's stack limits have not been found yet.
    if (t.StackHigh == 0)
        NoteThreadStack();
    const uintptr_t here = from ? from : reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // A position outside the noted stack, such as one on a separate signal stack, leaves the entry
    // without a snapshot.
    if (here < t.StackLow || here >= t.StackHigh)
        return;
    // Stacks grow downwards, so copying upwards from here takes the newest frames first and the
    // size limit cuts off the oldest ones.
    const size_t size = std::min<size_t>(t.StackHigh - here, kStackSnapshotSize);
    auto copy = std::make_shared<std::vector<uint8_t>>(size);
    // Shrinks the buffer to the bytes that could really be read.
    copy->resize(CopyOwnMemory(copy->data(), here, size));
    entry.ResumerStack = std::move(copy);
    entry.ResumerStackAddress = here;
}

// The thread object behind a start routine of Qt's: QThread::start hands the object itself.
QThread* threadObjectOf(void* (*routine)(void*), void* argument) {
    // The argument may be anything, so it is treated as a thread object only when the routine lies
    // in Qt's core library and the memory reads and class checks below succeed.
    const auto module = platform::moduleOfAddress(reinterpret_cast<const void*>(routine));
    if (!module || module->Path.find("libQt6Core") == std::string::npos || !argument)
        return nullptr;
    uintptr_t vtable = 0;
    const std::type_info* type = nullptr;
    if (!platform::readMemory(argument, &vtable, sizeof vtable) ||
        !platform::readMemory(reinterpret_cast<const void*>(vtable - sizeof(void*)), &type,
                              sizeof type) ||
        !IsValidClass(type))
        return nullptr;
    TObjectRef ref;
    ref.Object = argument;
    ref.Type = type;
    return IsAParentStr(ref, "QThread") ? static_cast<QThread*>(argument) : nullptr;
}

// The slot of run() in a QThread's virtual table.
struct TRunSlot : QThread {
    static int Index() {
        auto member = &TRunSlot::run;
        uintptr_t value = 0;
        static_assert(sizeof member >= sizeof value);
        std::memcpy(&value, &member, sizeof value);
        // A virtual member's pointer holds 1 + the slot's byte offset.
        return static_cast<int>((value - 1) / sizeof(void*));
    }
};

void runWrapper(QThread* self);

void* wrapRun(QThread* object) {
    // The first word of the object points to its virtual table. All objects of the class share
    // that table, so one patch redirects run() for each of them.
    void** table = *reinterpret_cast<void***>(object);
    try {
        return PatchVirtualSlot(table, TRunSlot::Index(), reinterpret_cast<void*>(&runWrapper));
    } catch (...) {
        return nullptr;
    }
}

// Stands in for run() in the patched tables. It looks up the original, calls it with the same
// object, and reports an exception that escapes from it.
void runWrapper(QThread* self) {
    void* original = nullptr;
    {
        // The lock covers only the lookup. Held during run() it would block every change of the
        // list for as long as the thread lives.
        std::shared_lock lock(ThreadsList().Lock);
        const int i = ThreadsList().FindByObject(self);
        if (i >= 0)
            original = ThreadsList().Items(static_cast<size_t>(i)).OriginalExecute;
    }
    if (!original)
        original = wrapRun(self); // the class's kept original
    if (!original)
        return;
    TraceHook("HookedRTLThreadProc", {THookTraceArg::Pointer(self)}, 2);
    try {
        reinterpret_cast<void (*)(QThread*)>(original)(self);
    } catch (abi::__forced_unwind&) {
        // The C library ends a thread by pthread_exit or cancellation with this special unwinding.
        // It must go on, because swallowing it aborts the process.
        throw;
    } catch (...) {
        // Reported once; the thread then ends as if run() had returned, and only it ends.
        const auto error = std::current_exception();
        ExceptionManager(error, RaiseSiteOf(error).Address, ekAutomatic);
    }
    TraceHook("HookedRTLThreadProc=", {THookTraceArg::Integer(0)}, -2);
}

// Copies the list into the mirror. The callers hold the list's Lock exclusively, which keeps two
// rewrites from mixing; the sequence count is raised once before and once after, so readers can
// tell when they overlapped with one.
void publishMirror(const std::vector<TThreadEntry>& items) {
    mirrorSequence.fetch_add(1, std::memory_order_acq_rel);
    size_t n = 0;
    for (const auto& e : items) {
        // Entries beyond the size of the mirror are left out, which means the ones added last.
        if (n == kThreadMirrorSize)
            break;
        TThreadMirrorEntry& m = mirror[n++];
        m.ThreadId = e.ThreadID;
        m.CreatorId = e.ResumerThreadID;
        m.StackTop = e.StackTop;
        m.Flags = static_cast<uint8_t>((e.Main ? tfMain : 0) |
                                       (e.Main || e.ThreadObject ? tfClassThread : 0));
        // Longer class names are cut to leave room for the terminating zero.
        const size_t length = std::min(e.ClassName.size(), sizeof m.ClassName - 1);
        std::memcpy(m.ClassName, e.ClassName.data(), length);
        m.ClassName[length] = 0;
    }
    mirrorCount.store(n, std::memory_order_release);
    mirrorSequence.fetch_add(1, std::memory_order_acq_rel);
}

void removeThread(pid_t thread) {
    if (!listActive)
        return;
    auto& list = ThreadsList();
    std::unique_lock lock(list.Lock);
    const int i = list.FindByThreadID(thread);
    // The main thread's entry is never removed this way, only by clearing or purging the list.
    if (i >= 0 && !list.Items(static_cast<size_t>(i)).Main)
        list.Delete(static_cast<size_t>(i));
}

} // namespace

// ---- The list

int TMishapThreadsList::FindByThreadID(pid_t thread) const {
    // Searching from the end finds the newest entry first, which matters because the system can
    // give an ended thread's id or handle to a new one.
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i].ThreadID == thread)
            return static_cast<int>(i);
    return -1;
}

int TMishapThreadsList::FindByHandle(pthread_t handle) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i].Handle == handle)
            return static_cast<int>(i);
    return -1;
}

int TMishapThreadsList::FindByObject(const QThread* object) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i].ThreadObject == object)
            return static_cast<int>(i);
    return -1;
}

int TMishapThreadsList::FindById(uint64_t id) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i].Id == id)
            return static_cast<int>(i);
    return -1;
}

void TMishapThreadsList::Add(TThreadEntry entry) {
    items_.push_back(std::move(entry));
    publishMirror(items_);
}

void TMishapThreadsList::Delete(size_t index) {
    if (index < items_.size())
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    // An index past the end removes nothing and merely publishes the list again.
    publishMirror(items_);
}

// Needed after changing an entry in place through Items, since the mirror does not notice that by
// itself.
void TMishapThreadsList::Publish() {
    publishMirror(items_);
}

void TMishapThreadsList::Clear() {
    items_.clear();
    publishMirror(items_);
}

void TMishapThreadsList::Purge() {
    const std::set<pid_t> running = runningThreads();
    // The lock is taken here and is not recursive, so a caller must not already hold it.
    std::unique_lock lock(Lock);
    // Going backwards, an erased entry shifts only those already looked at.
    for (size_t i = items_.size(); i-- > 0;) {
        const auto& e = items_[i];
        // An id of 0 belongs to a thread that was prepared but has not reached its wrapper yet, so
        // it must stay.
        if (e.ThreadID != 0 && !running.count(e.ThreadID))
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    publishMirror(items_);
}

std::vector<TThreadEntry> TMishapThreadsList::Copy() const {
    std::shared_lock lock(Lock);
    return items_;
}

TMishapThreadsList& ThreadsList() {
    static TMishapThreadsList list;
    return list;
}

void StartThreadsList(pid_t mainThread, uintptr_t mainStackTop) {
    auto& list = ThreadsList();
    std::unique_lock lock(list.Lock);
    list.Clear();
    TThreadEntry main;
    main.Id = ++entrySerial;
    main.ThreadID = mainThread;
    // The handle is that of the calling thread, so the call has to come from the main thread
    // itself.
    main.Handle = pthread_self();
    main.StackTop = mainStackTop;
    main.Main = true;
    main.Started = true;
    list.Add(std::move(main));
    // Set last, when the main entry is in place, because the hooks begin to add entries as soon as
    // this is true.
    listActive = true;
}

void StopThreadsList() {
    // Cleared before the list is emptied, so that hooks arriving from now on add nothing.
    listActive = false;
    auto& list = ThreadsList();
    std::unique_lock lock(list.Lock);
    list.Clear();
}

bool ThreadsListActive() {
    return listActive.load();
}

// ---- The library's own threads

TOwnThreadScope::TOwnThreadScope() {
    ++ownCreations;
}

TOwnThreadScope::~TOwnThreadScope() {
    --ownCreations;
}

bool CreatingOwnThread() {
    return ownCreations > 0;
}

void NoteOwnThread(pid_t thread, bool running) {
    for (auto& slot : ownThreads) {
        // Noting swaps a free slot for the id, and forgetting swaps the id for 0. The expected
        // value is set anew for each slot because a failed exchange overwrites it. When all 32
        // slots are taken, the thread is not noted.
        pid_t expected = running ? 0 : thread;
        if (slot.compare_exchange_strong(expected, running ? thread : 0))
            return;
    }
}

bool IsOwnThread(pid_t thread) {
    // Id 0 is ruled out first, as it would match every free slot.
    return thread != 0 && std::any_of(std::begin(ownThreads), std::end(ownThreads),
                                      [thread](const auto& s) { return s.load() == thread; });
}

// ---- The hooks' side

TThreadStart* PrepareThreadStart(void* (*routine)(void*), void* argument,
                                 const platform::TRegisters* creator) {
    // A null result tells the caller to start the thread unwrapped and unlisted.
    if (!listActive || CreatingOwnThread() || !routine)
        return nullptr;
    auto& list = ThreadsList();
    // Comes before the lock further down, because Purge takes the same lock itself.
    list.Purge();
    TThreadEntry entry;
    entry.Id = ++entrySerial;
    entry.ResumerThreadID = platform::CurrentThreadId();
    entry.Parameter = argument;
    entry.OriginalThreadProc = routine;
    // The creator's stack is copied now, while the calls that led to the creation are still on it.
    copyCreatorStack(entry, creator ? creator->Rsp : 0);
    // The walk of the copy starts from the registers where the copy starts.
    if (creator && entry.ResumerStack && entry.ResumerStackAddress == creator->Rsp)
        entry.ResumerRegisters = *creator;
    if (QThread* object = threadObjectOf(routine, argument)) {
        entry.ThreadObject = object;
        entry.ClassName = DemangledName(typeid(*object));
        // Patching is done before the thread exists, so its first call of run() already reaches
        // the wrapper.
        entry.OriginalExecute = wrapRun(object);
    }
    auto* start = new TThreadStart{routine, argument, entry.Id};
    std::unique_lock lock(list.Lock);
    list.Add(std::move(entry));
    return start;
}

// To be read before the thread is created, since the new thread deletes the record at once;
// ThreadCreated takes the id separately for the same reason.
uint64_t ThreadStartId(const TThreadStart* start) {
    return start ? start->EntryId : 0;
}

void ThreadCreated(TThreadStart* start, uint64_t id, pthread_t handle, bool created) {
    if (!start)
        return;
    if (!created)
        delete start; // the wrapper never runs
    auto& list = ThreadsList();
    std::unique_lock lock(list.Lock);
    const int i = list.FindById(id);
    // A short thread may have ended and removed its entry before its creator gets here.
    if (i < 0)
        return;
    if (created) {
        TThreadEntry& e = list.Items(static_cast<size_t>(i));
        // The wrapper fills the handle too if it comes first, so whichever is later leaves it
        // alone.
        if (e.Handle == 0)
            e.Handle = handle;
    } else {
        list.Delete(static_cast<size_t>(i));
    }
}

void* ThreadStartWrapper(void* argument) {
    auto* start = static_cast<TThreadStart*>(argument);
    // Everything is copied out and the record freed before the routine starts, because the routine
    // may never return here.
    void* (*routine)(void*) = start->Routine;
    void* parameter = start->Argument;
    const uint64_t id = start->EntryId;
    delete start;

    const pid_t self = platform::CurrentThreadId();
    // Must run before the entry is filled in, which takes its stack top from the limits noted
    // here.
    NoteThreadStack();
    PrepareThreadSignalStack();
    {
        auto& list = ThreadsList();
        std::unique_lock lock(list.Lock);
        const int i = list.FindById(id);
        if (i >= 0) {
            TThreadEntry& e = list.Items(static_cast<size_t>(i));
            e.ThreadID = self;
            e.StackTop = ThreadRaiseData().StackHigh;
            if (e.Handle == 0)
                e.Handle = pthread_self();
            list.Publish();
        }
    }
    // A destructor does the cleaning up so that it also happens when the thread is ended by forced
    // unwinding and not only on a normal return.
    struct TEnd {
        pid_t Self;
        ~TEnd() {
            removeThread(Self);
            ReleaseThreadSignalStack();
        }
    } end{self};
    TraceHook("HookedThreadProc", {THookTraceArg::Pointer(reinterpret_cast<void*>(routine))}, 2);
    // This value is returned when the routine ended with an exception and gave no result of its
    // own.
    void* result = reinterpret_cast<void*>(-1);
    try {
        result = routine(parameter);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        // Reported once and swallowed: only this thread ends.
        const auto error = std::current_exception();
        ExceptionManager(error, RaiseSiteOf(error).Address, ekAutomatic);
    }
    TraceHook("HookedThreadProc=", {THookTraceArg::Pointer(result)}, -2);
    return result;
}

void ThreadExiting() {
    removeThread(platform::CurrentThreadId());
}

size_t ReadThreadMirror(TThreadMirrorEntry* out, size_t capacity) {
    // The number of attempts is limited because a fault handler may have interrupted the very
    // thread that is rewriting the mirror. That thread cannot finish until the handler returns, so
    // waiting for it would never end.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uint32_t before = mirrorSequence.load(std::memory_order_acquire);
        // An odd count means that a rewrite is under way.
        if (before & 1)
            continue;
        const size_t n = std::min(capacity, mirrorCount.load(std::memory_order_acquire));
        std::memcpy(out, mirror, n * sizeof *out);
        // An unchanged count shows that no rewrite touched the data during the copy; otherwise the
        // copy may be mixed and is made again. After four failures the result is 0 entries.
        if (mirrorSequence.load(std::memory_order_acquire) == before)
            return n;
    }
    return 0;
}

} // namespace faultlog
