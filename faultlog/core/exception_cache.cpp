/*
 * Keeps up to ten exception keys with their values in order of arrival, under one lock. The
 * storage is at file level, so all TExceptionCache objects share the same entries.
 */
#include "faultlog/core/exception_cache.h"

#include <array>
#include <mutex>

namespace faultlog {
namespace {
struct Entry {
    TExceptionCacheKey key;
    TExceptionCacheValues values;
};

std::mutex cacheLock;
std::array<Entry, TExceptionCache::kCapacity> cached;
size_t used = 0;
} // namespace

std::optional<TExceptionCacheValues> TExceptionCache::Find(const TExceptionCacheKey& key) const {
    std::lock_guard lock(cacheLock);
    for (size_t i = 0; i < used; ++i)
        if (cached[i].key == key)
            return cached[i].values;
    return std::nullopt;
}

// Existing keys are not looked for, so a key added twice is found with its older values until that
// entry drops out.
void TExceptionCache::Add(const TExceptionCacheKey& key, const TExceptionCacheValues& values) {
    std::lock_guard lock(cacheLock);
    if (used == kCapacity) {
        // Entries 1 to 9 move to 0 to 8, which frees the last place.
        for (size_t i = 1; i < kCapacity; ++i)
            cached[i - 1] = cached[i];
        --used;
    }
    cached[used++] = {key, values};
}

void TExceptionCache::Clear() {
    std::lock_guard lock(cacheLock);
    // Old entries stay in the array but lie beyond the count, so they are not read.
    used = 0;
}

size_t TExceptionCache::Count() const {
    std::lock_guard lock(cacheLock);
    return used;
}

TExceptionCache& RecentExceptions() {
    static TExceptionCache cache;
    return cache;
}

} // namespace faultlog
