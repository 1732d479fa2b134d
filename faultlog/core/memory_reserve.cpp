/*
 * Guards one process-wide mapping with a mutex; its pointer doubles as the held flag, so two
 * threads cannot map or unmap it twice.
 */
#include "faultlog/core/memory_reserve.h"

#include <mutex>
#include <sys/mman.h>

namespace faultlog {
namespace {
std::mutex reserveLock;
void* reserve = nullptr;
} // namespace

void TakeMemoryReserve() {
    std::lock_guard lock(reserveLock);
    if (reserve)
        return;
    void* p = mmap(nullptr, kMemoryReserveSize, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // A failed mapping counts as not held, so a later call tries again.
    reserve = p == MAP_FAILED ? nullptr : p;
}

void ReleaseMemoryReserve() {
    std::lock_guard lock(reserveLock);
    if (!reserve)
        return;
    munmap(reserve, kMemoryReserveSize);
    reserve = nullptr;
}

bool MemoryReserveHeld() {
    std::lock_guard lock(reserveLock);
    return reserve != nullptr;
}

} // namespace faultlog
