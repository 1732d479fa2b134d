/*
 * Holds three stores that a raise fills: the thread's own raise data, a ring of the process's last
 * raises, and one stack snapshot. The ring and the snapshot are shared by all threads, each behind
 * its own spin lock, while the raise data is thread-local and needs none. TakeStackSnapshot starts
 * from the raise position in the calling thread's data, so that must be set before it runs.
 * Readers get copies, which later raises can't change.
 */
#include "faultlog/core/raise_data.h"

#include "platform/process_info.h"

#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace faultlog {
namespace {

// A lock that never allocates and never sleeps in the kernel: the raise path may hold it.
class TSpinLock {
public:
    // Not recursive: a thread that locks twice spins forever. The acquire here pairs with the
    // release in unlock, so a holder sees all that the last one wrote.
    void lock() {
        while (flag_.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    void unlock() { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

thread_local TThreadRaiseData raiseData;

constexpr size_t kRaiseRing = 16;
TSpinLock raisesLock;
constinit TRaiseRecord raises[kRaiseRing];
// The slot written next, which is also the oldest once the ring is full: the 17th raise overwrites
// the first.
size_t raisesNext = 0;
std::atomic<uint64_t> raiseSerial{0};

TSpinLock snapshotLock;
// One for the whole process, so a newer raise replaces it. Only the first Size bytes of Buffer
// have meaning.
constinit struct {
    pid_t ThreadId = 0;
    uintptr_t Address = 0;
    const void* Object = nullptr;
    uint64_t Serial = 0;
    uintptr_t StackAddress = 0;
    uintptr_t FramePointer = 0;
    size_t Size = 0;
    uint8_t Buffer[kStackSnapshotSize] = {};
} snapshot;

void copyStack(void* out, const void* from, size_t size) {
#if defined(KX_ASAN)
    // The sanitizer guards the frames' padding; the kernel copies past it.
    iovec local{out, size};
    iovec remote{const_cast<void*>(from), size};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(size))
        std::memset(out, 0, size);
#else
    std::memcpy(out, from, size);
#endif
}

} // namespace

TThreadRaiseData& ThreadRaiseData() {
    return raiseData;
}

pid_t RaiseThreadId() {
    if (raiseData.ThreadId == 0) {
        static std::once_flag atFork;
        std::call_once(atFork, [] {
            // The child handler runs in the thread that forked, the only one the child has, so
            // resetting this one thread-local is enough.
            pthread_atfork(nullptr, nullptr, [] { raiseData.ThreadId = 0; });
        });
        raiseData.ThreadId = platform::CurrentThreadId();
    }
    return raiseData.ThreadId;
}

void ClearThreadRaiseContext() {
    raiseData.StackStart = 0;
    raiseData.RaisePosition = 0;
    raiseData.RaiseFramePointer = 0;
    raiseData.HasContext = false;
    raiseData.Context = {};
}

void NoteThreadStack(uintptr_t top) {
    const platform::TStackBounds bounds = platform::currentThreadStack();
    raiseData.StackLow = bounds.Low;
    // A given top counts only inside the mapping, above Low and at most High; otherwise the
    // mapping's end is used.
    raiseData.StackHigh = top && top > bounds.Low && top <= bounds.High ? top : bounds.High;
}

uintptr_t CallStartBefore(uintptr_t r) {
    uint8_t b[7];
    // Unreadable code still gives the usual five bytes back; below 5 the address stays as it is,
    // since the subtraction would wrap.
    if (r < 8 || !platform::readMemory(reinterpret_cast<const void*>(r - 7), b, sizeof b))
        return r >= 5 ? r - 5 : r;
    return CallStartOfCode(r, b);
}

uintptr_t CallStartOfCode(uintptr_t r, const uint8_t b[7]) {
    // b[6] is the byte just before the return address.
    if (b[2] == 0xE8)
        return r - 5; // call rel32
    // A byte from 0x40 to 0x4F before the opcode is a REX prefix and belongs to the call. The same
    // test follows for the shorter forms: 41 FF D4 ends with b[4] = 0x41, so the call starts at r
    // - 3, while a plain FF D0 starts at r - 2.
    if (b[1] == 0xFF && (b[2] == 0x15 || (b[2] & 0xF8) == 0x90))
        return b[0] >= 0x40 && b[0] <= 0x4F ? r - 7 : r - 6; // call [rip+disp32], [reg+disp32]
    if (b[4] == 0xFF && (b[5] & 0xF8) == 0x50)
        return b[3] >= 0x40 && b[3] <= 0x4F ? r - 4 : r - 3; // call [reg+disp8]
    if (b[5] == 0xFF && ((b[6] & 0xF8) == 0xD0 || (b[6] & 0xF8) == 0x10))
        return b[4] >= 0x40 && b[4] <= 0x4F ? r - 3 : r - 2; // call reg, call [reg]
    return r - 5;
}

uint64_t NoteRaise(TRaiseRecord record) {
    std::lock_guard lock(raisesLock);
    // Counted under the lock: no second locked instruction at every throw.
    record.Serial = raiseSerial.load(std::memory_order_relaxed) + 1;
    raiseSerial.store(record.Serial, std::memory_order_relaxed);
    raises[raisesNext] = record;
    raisesNext = (raisesNext + 1) % kRaiseRing;
    return record.Serial;
}

std::optional<TRaiseRecord> FindRaise(const void* object) {
    if (!object)
        return std::nullopt;
    std::lock_guard lock(raisesLock);
    for (size_t i = 1; i <= kRaiseRing; ++i) {
        // With raisesNext at 3 the search begins at (3 + 16 - 1) % 16 = 2, the newest. Newest
        // first matters because a later exception may reuse the address of a freed one.
        const TRaiseRecord& r = raises[(raisesNext + kRaiseRing - i) % kRaiseRing];
        if (r.Serial != 0 && r.Object == object)
            return r;
    }
    return std::nullopt;
}

// The serial counter goes on, so a number given before the clearing is not given again.
void ClearRaises() {
    std::lock_guard lock(raisesLock);
    for (auto& r : raises)
        r = {};
}

void TakeStackSnapshot(uintptr_t address, bool returnAddress, const void* object,
                       uint64_t serial) {
    TThreadRaiseData& t = raiseData;
    if (t.StackHigh == 0)
        NoteThreadStack();
    uintptr_t start = t.RaisePosition;
    uintptr_t framePointer = t.RaiseFramePointer;
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (start < t.StackLow || start >= t.StackHigh) {
        start = here;
        framePointer = 0; // not the frame the copy starts from
    }
    size_t size = 0;
    // Tested again because the fallback frame can lie outside the noted stack too, as on an
    // alternate signal stack; the snapshot then has no bytes. A deep stack is cut at its far end:
    // the frames nearest the raise are kept.
    if (start >= t.StackLow && start < t.StackHigh)
        size = std::min<size_t>(t.StackHigh - start, kStackSnapshotSize);
    std::lock_guard lock(snapshotLock);
    snapshot.ThreadId = RaiseThreadId();
    snapshot.Address = address && returnAddress ? CallStartBefore(address) : address;
    snapshot.Object = object;
    snapshot.Serial = serial;
    snapshot.StackAddress = start;
    snapshot.FramePointer = framePointer;
    snapshot.Size = size;
    if (size)
        copyStack(snapshot.Buffer, reinterpret_cast<const void*>(start), size);
}

TStackSnapshot CopyStackSnapshot() {
    TStackSnapshot copy;
    // Room for the largest snapshot, since Size may be read only under the lock.
    std::vector<uint8_t> bytes(kStackSnapshotSize);
    std::unique_lock lock(snapshotLock);
    copy.ThreadId = snapshot.ThreadId;
    copy.Address = snapshot.Address;
    copy.Object = snapshot.Object;
    copy.Serial = snapshot.Serial;
    copy.StackAddress = snapshot.StackAddress;
    copy.FramePointer = snapshot.FramePointer;
    std::memcpy(bytes.data(), snapshot.Buffer, snapshot.Size);
    const size_t size = snapshot.Size;
    // No allocation under the lock (a raise waits on it); the copy kept holds the bytes alone,
    // not the room of the largest snapshot.
    lock.unlock();
    copy.Bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    return copy;
}

void ClearStackSnapshot() {
    std::lock_guard lock(snapshotLock);
    snapshot.ThreadId = 0;
    snapshot.Address = 0;
    snapshot.Object = nullptr;
    snapshot.Serial = 0;
    snapshot.StackAddress = 0;
    snapshot.FramePointer = 0;
    // Buffer keeps its old bytes; a size of 0 is what stops them from being read.
    snapshot.Size = 0;
}

} // namespace faultlog
