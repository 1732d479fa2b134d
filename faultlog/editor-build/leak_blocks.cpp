#include "faultlog/editor-build/leak_blocks.h"

#include "platform/process_info.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace faultlog {
namespace {

// Everything here is constant-initialised and trivially destroyed: operator new runs before
// the first static object of the program is made and after the last is gone.

std::atomic<bool> tracking{false};
std::atomic<bool> everTracked{false};

// ---- The lock

// The address of this thread-local marker tells the threads apart without a system call.
__attribute__((tls_model("initial-exec"))) thread_local char threadMarker;

std::atomic<const void*> lockOwner{nullptr};
int lockDepth = 0; // changed only by the owner

bool tryTakeLock(const void* self) {
    const void* none = nullptr;
    return lockOwner.compare_exchange_strong(none, self, std::memory_order_acquire,
                                             std::memory_order_relaxed);
}

// ---- The index of live blocks: open addressing, linear probing, removal by backward shift.
// Its table comes from the C library's allocator, which the catcher never tracks.

uintptr_t* indexSlots = nullptr;
size_t indexCapacity = 0; // a power of two, or 0
size_t indexCount = 0;

size_t slotOf(uintptr_t key, size_t capacity) {
    return static_cast<size_t>((key >> 4) * 0x9E3779B97F4A7C15ull) & (capacity - 1);
}

bool growIndex() {
    const size_t capacity = indexCapacity ? indexCapacity * 2 : 4096;
    auto* table = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
    if (!table)
        return false;
    for (size_t i = 0; i < indexCapacity; ++i) {
        const uintptr_t key = indexSlots[i];
        if (!key)
            continue;
        size_t s = slotOf(key, capacity);
        while (table[s])
            s = (s + 1) & (capacity - 1);
        table[s] = key;
    }
    std::free(indexSlots);
    indexSlots = table;
    indexCapacity = capacity;
    return true;
}

bool indexInsert(uintptr_t key) {
    if ((indexCount + 1) * 2 > indexCapacity && !growIndex())
        return false;
    size_t s = slotOf(key, indexCapacity);
    while (indexSlots[s]) {
        if (indexSlots[s] == key)
            return true;
        s = (s + 1) & (indexCapacity - 1);
    }
    indexSlots[s] = key;
    ++indexCount;
    return true;
}

bool indexFind(uintptr_t key, size_t& slot) {
    if (!indexCapacity)
        return false;
    for (size_t s = slotOf(key, indexCapacity);; s = (s + 1) & (indexCapacity - 1)) {
        if (!indexSlots[s])
            return false;
        if (indexSlots[s] == key) {
            slot = s;
            return true;
        }
    }
}

bool indexRemove(uintptr_t key) {
    size_t hole = 0;
    if (!indexFind(key, hole))
        return false;
    indexSlots[hole] = 0;
    --indexCount;
    // Moves back the entries of the run after the hole that may no longer be reached.
    const size_t mask = indexCapacity - 1;
    for (size_t s = (hole + 1) & mask; indexSlots[s]; s = (s + 1) & mask) {
        const size_t home = slotOf(indexSlots[s], indexCapacity);
        const bool reachable = hole <= s ? (home > hole && home <= s) : (home > hole || home <= s);
        if (reachable)
            continue;
        indexSlots[hole] = indexSlots[s];
        indexSlots[s] = 0;
        hole = s;
    }
    return true;
}

// ---- The list

TLeakBlockHeader* firstBlock = nullptr;
TLeakBlockHeader* lastBlock = nullptr;
const void* reportingThread = nullptr;

// The thread that makes the report at the end, while it does.
bool inReportThread() {
    return reportingThread == &threadMarker;
}

void appendBlock(TLeakBlockHeader* h) {
    h->Prev = lastBlock;
    h->Next = nullptr;
    if (lastBlock)
        lastBlock->Next = h;
    else
        firstBlock = h;
    lastBlock = h;
}

void unlinkBlock(TLeakBlockHeader* h) {
    if (h->Prev)
        h->Prev->Next = h->Next;
    else
        firstBlock = h->Next;
    if (h->Next)
        h->Next->Prev = h->Prev;
    else
        lastBlock = h->Prev;
    h->Prev = h->Next = nullptr;
}

// ---- The previous allocator

void* previousGetMem(size_t size, size_t alignment) {
    if (alignment <= 16)
        return std::malloc(size ? size : 1);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
}

// ---- The stacks at allocation

struct TThreadStack {
    uintptr_t Low = 0;
    uintptr_t High = 0;
    bool Known = false;
    bool Asking = false;
};
__attribute__((tls_model("initial-exec"))) thread_local TThreadStack threadStack;

// The bounds of this thread's stack, asked once per thread (the C library may allocate while it
// answers, but through malloc, never through operator new).
const TThreadStack& currentStack() {
    TThreadStack& s = threadStack;
    if (!s.Known && !s.Asking) {
        s.Asking = true;
        const platform::TStackBounds bounds = platform::currentThreadStack();
        s.Low = bounds.Low;
        s.High = bounds.High;
        s.Known = true;
        s.Asking = false;
    }
    return s;
}

// Where the C library's heap begins (the process's first break): it grows up from there.
std::atomic<uintptr_t> heapStart{0};

// The first break as the kernel tells it (the 47th field of the process's status line); the
// break now when it cannot be read. Runs before tracking starts: nothing here allocates.
uintptr_t firstBreak() {
    char text[1024];
    ssize_t n = -1;
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        n = read(fd, text, sizeof text - 1);
        close(fd);
    }
    const uintptr_t now = reinterpret_cast<uintptr_t>(sbrk(0));
    if (n <= 0)
        return now;
    text[n] = 0;
    // The name in brackets may hold spaces; the fields after it start with the third.
    const char* at = std::strrchr(text, ')');
    for (int field = 2; at && field < 47; ++field)
        at = std::strchr(at + 1, ' ');
    if (!at)
        return now;
    const uintptr_t start = std::strtoull(at + 1, nullptr, 10);
    return start && start <= now ? start : now;
}

// The words of both stacks that may be code, the raw stack's first.
struct TTakenStacks {
    uintptr_t Words[2 * kLeakStackDepth];
    size_t Raw = 0;
    size_t Frame = 0;
};

void takeStacks(TTakenStacks& taken, void* const* frame) {
    const TThreadStack& stack = currentStack();
    const auto fp = reinterpret_cast<uintptr_t>(frame);
    // A frame outside the thread's stack (an alternate signal stack) gives no stacks.
    if (!frame || fp < stack.Low || fp >= stack.High)
        return;
    TLeakWordFilter filter;
    filter.StackLow = stack.Low;
    filter.StackHigh = stack.High;
    filter.HeapLow = heapStart.load(std::memory_order_relaxed);
    filter.HeapHigh = filter.HeapLow ? reinterpret_cast<uintptr_t>(sbrk(0)) : 0;
    const uintptr_t from = fp + sizeof(void*);
    const size_t words = std::min<size_t>(kLeakStackDepth, (stack.High - from) / sizeof(uintptr_t));
    taken.Raw = KeepCodeWords(reinterpret_cast<const uintptr_t*>(from), words, filter, taken.Words);
    uintptr_t chain[kLeakStackDepth];
    const size_t links = LeakFrameChain(fp, stack.Low, stack.High, chain, kLeakStackDepth);
    taken.Frame = KeepCodeWords(chain, links, filter, taken.Words + taken.Raw);
}

const uintptr_t* stackWordsOf(const TLeakBlockHeader* h) {
    return reinterpret_cast<const uintptr_t*>(h) - (h->RawWords + h->FrameWords);
}

bool footerIntact(const TLeakBlockHeader* h) {
    uint32_t footer = 0;
    std::memcpy(&footer, reinterpret_cast<const char*>(h) + kLeakHeaderSize + h->Size,
                sizeof footer);
    return footer == kLeakMagic;
}

uintptr_t returnAddressOf(void* const* frame) {
    return frame ? reinterpret_cast<uintptr_t>(frame[1]) : 0;
}

} // namespace

bool LeakTracking() {
    return tracking.load(std::memory_order_relaxed);
}

void SetLeakTracking(bool on) {
    if (on) {
        uintptr_t none = 0;
        if (!heapStart.load())
            heapStart.compare_exchange_strong(none, firstBreak());
        everTracked = true;
    }
    tracking = on;
}

void LockLeakList() {
    const void* self = &threadMarker;
    if (lockOwner.load(std::memory_order_relaxed) == self) {
        ++lockDepth;
        return;
    }
    while (!tryTakeLock(self)) {
        for (int i = 0; i < 64 && lockOwner.load(std::memory_order_relaxed); ++i)
            __builtin_ia32_pause();
        if (tryTakeLock(self))
            break;
        sched_yield();
        if (tryTakeLock(self))
            break;
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    lockDepth = 1;
}

void UnlockLeakList() {
    if (--lockDepth == 0)
        lockOwner.store(nullptr, std::memory_order_release);
}

void* LeakGetMem(size_t size, size_t alignment, void* const* frame) {
    if (!tracking.load(std::memory_order_relaxed) || LeakUntrackedDepth > 0)
        return previousGetMem(size, alignment);
    TTakenStacks taken;
    takeStacks(taken, frame);
    const size_t stackBytes = (taken.Raw + taken.Frame) * sizeof(uintptr_t);
    // The stacks and the header end where the program's bytes begin, at their alignment.
    const size_t unit = alignment > 16 ? alignment : 16;
    const size_t lead = (stackBytes + kLeakHeaderSize + unit - 1) & ~(unit - 1);
    if (size > SIZE_MAX - lead - kLeakFooterSize)
        return nullptr;
    void* base = previousGetMem(lead + size + kLeakFooterSize, alignment);
    if (!base)
        return nullptr;
    char* data = static_cast<char*>(base) + lead;
    TLeakBlockHeader* h = LeakHeaderOf(data);
    h->State = lbLive;
    h->RawWords = static_cast<uint8_t>(taken.Raw);
    h->FrameWords = static_cast<uint8_t>(taken.Frame);
    std::memset(h->Unused1, 0, sizeof h->Unused1);
    h->Size = size;
    h->Allocation = base;
    h->Unused2 = 0;
    h->Magic = kLeakMagic;
    std::memcpy(reinterpret_cast<char*>(h) - stackBytes, taken.Words, stackBytes);
    std::memcpy(data + size, &kLeakMagic, sizeof kLeakMagic);
    std::memset(data + size + sizeof kLeakMagic, 0, kLeakFooterSize - sizeof kLeakMagic);
    LockLeakList();
    const bool indexed = indexInsert(reinterpret_cast<uintptr_t>(data));
    if (indexed)
        appendBlock(h);
    UnlockLeakList();
    if (indexed)
        return data;
    // No room to note it: the block stays the previous allocator's own.
    std::free(base);
    return previousGetMem(size, alignment);
}

void LeakFreeMem(void* data, void* const* frame) {
    if (!data)
        return;
    if (!everTracked.load(std::memory_order_relaxed)) {
        std::free(data);
        return;
    }
    TLeakBlockHeader* h = nullptr;
    bool keep = false;
    bool overrun = false;
    LockLeakList();
    if (indexRemove(reinterpret_cast<uintptr_t>(data))) {
        h = LeakHeaderOf(data);
        overrun = !footerIntact(h);
        h->State = lbFreed;
        // The report's own thread: the block stays listed (as freed) until the report ends.
        keep = inReportThread();
        if (!keep)
            unlinkBlock(h);
    }
    UnlockLeakList();
    const bool check = (LeakCatcherLink.Switches & lkCheckBlocks) != 0;
    if (h) {
        if (keep)
            return;
        if (overrun && check) {
            // Reported as the older catcher raised it: the block is not given back.
            if (auto report = LeakCatcherLink.Procedures.OnMemoryOverrun)
                report(returnAddressOf(frame));
            return;
        }
        std::free(h->Allocation);
        return;
    }
    // The report's own blocks were never tracked: none of them is one of ours freed again, and
    // looking costs a system call per block (the report frees the modules' symbol tables).
    if (inReportThread()) {
        std::free(data);
        return;
    }
    if (IsFreedLeakBlock(data)) {
        // Freed before: reported with the switch, and dropped either way.
        if (check)
            if (auto report = LeakCatcherLink.Procedures.OnMultipleFree)
                report(returnAddressOf(frame));
        return;
    }
    std::free(data);
}

TLeakStack LeakRawStack(const TLeakBlockHeader* h) {
    TLeakStack stack{};
    std::copy_n(stackWordsOf(h), h->RawWords, stack.begin());
    return stack;
}

TLeakStack LeakFrameStack(const TLeakBlockHeader* h) {
    TLeakStack stack{};
    std::copy_n(stackWordsOf(h) + h->RawWords, h->FrameWords, stack.begin());
    return stack;
}

bool IsFreedLeakBlock(const void* data) {
    const auto p = reinterpret_cast<uintptr_t>(data);
    if (p < kLeakHeaderSize || p % 16 != 0)
        return false;
    // A header within the pointer's own page is read in place (the page is mapped, or the
    // program freed a pointer to nothing); only one that begins on the page before is read
    // through the system call that cannot fault, which the program's earliest blocks (made by
    // the libraries' start, before tracking) would otherwise each cost when they go.
    TLeakBlockHeader h;
    static const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (p % pageSize >= kLeakHeaderSize)
        std::memcpy(&h, LeakHeaderOf(data), sizeof h);
    else if (!platform::readMemory(LeakHeaderOf(data), &h, sizeof h))
        return false;
    const auto header = p - kLeakHeaderSize;
    const auto allocation = reinterpret_cast<uintptr_t>(h.Allocation);
    return h.Magic == kLeakMagic && h.State == lbFreed && allocation <= header &&
           header - allocation < (uintptr_t{1} << 32);
}

TLeakBlockHeader* FirstLeakBlock() {
    return firstBlock;
}

void BeginLeakReport() {
    LockLeakList();
    reportingThread = &threadMarker;
}

void EndLeakReport() {
    reportingThread = nullptr;
    // What the report's thread freed meanwhile goes back now.
    for (TLeakBlockHeader* h = firstBlock; h;) {
        TLeakBlockHeader* next = h->Next;
        if (h->State == lbFreed) {
            unlinkBlock(h);
            std::free(h->Allocation);
        }
        h = next;
    }
    UnlockLeakList();
}

void ProtectLeakListAtFork() {
    pthread_atfork(LockLeakList, UnlockLeakList, UnlockLeakList);
}

} // namespace faultlog
