#pragma once
// The out-of-memory reserve: 5 MB of address space held with no access, given back while an
// exception is handled so that handling an out-of-memory failure finds room, and taken again
// afterwards.
#include <cstddef>

namespace faultlog {

constexpr size_t kMemoryReserveSize = 0x500000;

// Both do nothing when the reserve is already in that state.
void TakeMemoryReserve();
void ReleaseMemoryReserve();
bool MemoryReserveHeld();

} // namespace faultlog
