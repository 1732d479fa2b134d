#pragma once
// The leak catcher's blocks. While the catcher tracks, every block the program allocates with
// operator new gets a header before the program's bytes and a footer after them, and stays in
// one list (and in an index of the program's pointers) until it is freed. The header keeps the
// older layout's fields and magic values, widened to 64-bit pointers; the stacks at allocation
// lie in front of it, only the words of them that may be return addresses: a full copy of both
// made every block some 600 bytes larger, and the pages that took cost every start. The
// C library's allocator (malloc, posix_memalign, free) is the previous allocator below it.
#include "faultlog/core/leak_procedures.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace faultlog {

constexpr uint32_t kLeakMagic = 0x100FAB10;

using TLeakStack = std::array<uintptr_t, kLeakStackDepth>;

// States of a block.
enum : uint8_t { lbLive = 0, lbFreed = 1 };

struct TLeakBlockHeader {
    TLeakBlockHeader* Prev; // the previous live block (null for the first)
    TLeakBlockHeader* Next; // the next live block (null for the last)
    uint8_t State;
    // How many words of each stack lie in front of the header: first the words of the stack
    // above the allocation function's frame (its return address first, as far as the stack's
    // top), then the return addresses along the frame-pointer chain.
    uint8_t RawWords;
    uint8_t FrameWords;
    uint8_t Unused1[5];
    uint64_t Size; // what the program asked for
    void* Allocation; // what the previous allocator gave (the stacks and header lie further in)
    uint32_t Unused2;
    uint32_t Magic; // kLeakMagic; right before the program's bytes
};
constexpr size_t kLeakHeaderSize = sizeof(TLeakBlockHeader);
// After the program's bytes: kLeakMagic in the first four.
constexpr size_t kLeakFooterSize = 8;
static_assert(kLeakHeaderSize % 16 == 0, "the header keeps the program's bytes 16-aligned");
static_assert(kLeakFooterSize % 8 == 0, "the footer is a multiple of 8");
static_assert(offsetof(TLeakBlockHeader, Magic) + sizeof(uint32_t) == kLeakHeaderSize,
              "the magic lies right before the program's bytes");

inline TLeakBlockHeader* LeakHeaderOf(const void* data) {
    return reinterpret_cast<TLeakBlockHeader*>(
        const_cast<char*>(static_cast<const char*>(data) - kLeakHeaderSize));
}
inline void* LeakDataOf(TLeakBlockHeader* header) {
    return reinterpret_cast<char*>(header) + kLeakHeaderSize;
}

// The stacks of a block as they were taken, in their order, the rest zero. Words that cannot be
// return addresses (small values, addresses in the thread's stack or in the C library's heap)
// were left out when the block was made; the report passes over such words either way.
TLeakStack LeakRawStack(const TLeakBlockHeader* header);
TLeakStack LeakFrameStack(const TLeakBlockHeader* header);

// What may be a return address, from what the catcher knows cheaply at an allocation.
struct TLeakWordFilter {
    uintptr_t StackLow = 0, StackHigh = 0; // the thread's stack
    uintptr_t HeapLow = 0, HeapHigh = 0;   // the C library's heap
    bool MayBeCode(uintptr_t word) const {
        // Outside a range: its offset from the start, taken unsigned, reaches past its size.
        return (word >= kLowestCode) & (word - StackLow >= StackHigh - StackLow) &
               (word - HeapLow >= HeapHigh - HeapLow);
    }
    // No module is loaded below it.
    static constexpr uintptr_t kLowestCode = 0x10000;
};
// Copies to `out` (room for `count` words) the words that may be code, in their order; how many.
size_t KeepCodeWords(const uintptr_t* words, size_t count, const TLeakWordFilter& filter,
                     uintptr_t* out);

// The return addresses along the frame-pointer chain from `frame`, at most `max` of them, into
// `out`; how many. Only frames of the thread's stack [low, high) are read, each above the one
// before it and aligned: code built without frame pointers leaves any value in the link, and a
// link near the top of the address space must not wrap round past the bound.
inline size_t LeakFrameChain(uintptr_t frame, uintptr_t low, uintptr_t high, uintptr_t* out,
                             size_t max) {
    constexpr uintptr_t kFrameBytes = 2 * sizeof(uintptr_t);
    size_t links = 0;
    for (uintptr_t at = frame; links < max;) {
        if (at < low || at >= high || high - at < kFrameBytes || at % sizeof(uintptr_t) != 0)
            break;
        const auto* f = reinterpret_cast<const uintptr_t*>(at);
        out[links++] = f[1];
        if (f[0] <= at)
            break;
        at = f[0];
    }
    return links;
}

// Allocation as operator new needs it: `frame` is the frame of the allocation function that the
// program called. Null when the previous allocator has no memory. Not tracking, the block is
// the previous allocator's own.
void* LeakGetMem(size_t size, size_t alignment, void* const* frame);
// Release: a live block of the catcher's is taken out of the list and given back; its faults
// (footer written over, freed before) are reported with switch 0x10; a freed block is never
// given back twice; any other pointer goes to the previous allocator untouched.
void LeakFreeMem(void* data, void* const* frame);

// A pointer that is not a live block, whose header says it was one and was freed. Its memory is
// read only where it can be read, so that a foreign pointer near a page start does not fault.
bool IsFreedLeakBlock(const void* data);

bool LeakTracking();
void SetLeakTracking(bool tracking);

// The list lock: an atomic owner (spins, yields, then sleeps). The thread that holds it may
// take it again (the report frees and allocates while it holds the list).
void LockLeakList();
void UnlockLeakList();
// The first live block; the list holds still while the lock is held.
TLeakBlockHeader* FirstLeakBlock();

// While the report walks the list, blocks that its own thread frees stay in the list as freed
// and are given back when it ends.
void BeginLeakReport();
void EndLeakReport();

// Keeps a fork from inheriting a held lock.
void ProtectLeakListAtFork();

} // namespace faultlog
