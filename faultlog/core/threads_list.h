#pragma once
// The threads of the process as the library knows them: the main thread, and every thread that
// started through the thread hooks, each with the thread that created it (its "resumer") and a
// copy of that creator's stack taken at the creation. Reports show every thread's stack and
// name the creator of the one that failed. Threads that end leave the list; the purge drops
// those that ended unseen (it looks at /proc/self/task). Thread objects of the class library
// are QThreads: their run() is wrapped through their class's virtual table.
#include "platform/thread_capture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <pthread.h>
#include <shared_mutex>
#include <string>
#include <sys/types.h>
#include <vector>

class QThread;

namespace faultlog {

struct TThreadEntry {
    uint64_t Id = 0;      // the list's own serial
    pid_t ThreadID = 0;   // known once the thread runs
    pthread_t Handle = 0; // known once created
    pid_t ResumerThreadID = 0;
    QThread* ThreadObject = nullptr;
    std::string ClassName; // of the thread object
    uintptr_t StackTop = 0;
    void* OriginalExecute = nullptr; // run() of the thread object's class before it was wrapped
    void* (*OriginalThreadProc)(void*) = nullptr;
    void* Parameter = nullptr;
    // The creator's stack at the creation, from ResumerStackAddress up, and the registers a walk
    // of it starts from (Rip: the return address of its call that created the thread; Rsp:
    // where its stack stood after that call; rbp, rbx and r12 to r15 as they were).
    std::shared_ptr<const std::vector<uint8_t>> ResumerStack;
    uintptr_t ResumerStackAddress = 0;
    std::optional<platform::TRegisters> ResumerRegisters;
    bool Started = false;
    bool Main = false;
};

class TMishapThreadsList {
public:
    // Searched from the last entry to the first; -1 when absent.
    int FindByThreadID(pid_t thread) const;
    int FindByHandle(pthread_t handle) const;
    int FindByObject(const QThread* object) const;
    int FindById(uint64_t id) const;

    size_t Count() const { return items_.size(); }
    TThreadEntry& Items(size_t index) { return items_.at(index); }
    const TThreadEntry& Items(size_t index) const { return items_.at(index); }

    void Add(TThreadEntry entry);
    void Delete(size_t index);
    void Clear();
    // Hands changed entries to the fault handlers' copy (call under the write lock).
    void Publish();
    // Drops entries whose thread no longer runs.
    void Purge();

    // Copies made under the read lock; they share nothing that the original frees.
    std::vector<TThreadEntry> Copy() const;

    mutable std::shared_mutex Lock;

private:
    std::vector<TThreadEntry> items_;
};

TMishapThreadsList& ThreadsList();
// Makes the main thread's entry (installation) and empties the list (shutdown).
void StartThreadsList(pid_t mainThread, uintptr_t mainStackTop);
void StopThreadsList();
bool ThreadsListActive();

// Threads of the library itself are neither listed nor wrapped; the creation of one is marked
// in the creating thread.
class TOwnThreadScope {
public:
    TOwnThreadScope();
    ~TOwnThreadScope();
    TOwnThreadScope(const TOwnThreadScope&) = delete;
    TOwnThreadScope& operator=(const TOwnThreadScope&) = delete;
};
bool CreatingOwnThread();
// The library's own running threads (the handler thread, the watchdog): never stopped.
void NoteOwnThread(pid_t thread, bool running);
bool IsOwnThread(pid_t thread);

// ---- The thread hooks' side

// What the wrapper needs; made by PrepareThreadStart, freed by the wrapper.
struct TThreadStart;
// Before the real creation: the entry (added to the list at once, so that the new thread finds
// it), with a copy of the creator's stack from the stack pointer of `creator` (its registers at
// the creating call; without them, from here) up. Null when the thread is not to be wrapped:
// the library is not installed, or it is one of the library's own threads.
TThreadStart* PrepareThreadStart(void* (*routine)(void*), void* argument,
                                 const platform::TRegisters* creator = nullptr);
// The entry's id, to be taken before the real creation (the new thread frees the start).
uint64_t ThreadStartId(const TThreadStart* start);
// After the real creation: notes the handle, or drops the entry (and the start) when the
// creation failed.
void ThreadCreated(TThreadStart* start, uint64_t id, pthread_t handle, bool created);
// The start routine handed to the real creation with the TThreadStart as its argument.
void* ThreadStartWrapper(void* start);
// The calling thread ends (pthread_exit): its entry goes.
void ThreadExiting();

// The registers-free facts a fault handler reads without locks: thread, creator, stack top,
// flags. Updated with the list.
struct TThreadMirrorEntry {
    pid_t ThreadId;
    pid_t CreatorId;
    uint64_t StackTop;
    uint8_t Flags;      // tfMain, tfClassThread
    char ClassName[64]; // of the thread object, cut to fit; zero-terminated
};
constexpr size_t kThreadMirrorSize = 256;
// Copies at most `capacity` entries; safe in a signal handler.
size_t ReadThreadMirror(TThreadMirrorEntry* out, size_t capacity);

} // namespace faultlog
