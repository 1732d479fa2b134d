#pragma once
// The recent-exception cache: what was decided about the last ten exceptions, so that the same
// exception seen again (at another catch point, say) is not analysed or reported twice. Keys are
// the exception's class, its address and a third value the caller chooses (a frame or record);
// each entry remembers a byte, a 32-bit value and two more bytes. Safe between threads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <typeinfo>

namespace faultlog {

struct TExceptionCacheValues {
    uint8_t Byte1 = 0;
    uint32_t Value = 0;
    uint8_t Byte2 = 0;
    uint8_t Byte3 = 0;

    bool operator==(const TExceptionCacheValues&) const = default;
};

struct TExceptionCacheKey {
    const std::type_info* Class = nullptr;
    uintptr_t Address = 0;
    uintptr_t Frame = 0;

    bool operator==(const TExceptionCacheKey&) const = default;
};

class TExceptionCache {
public:
    static constexpr size_t kCapacity = 10;

    std::optional<TExceptionCacheValues> Find(const TExceptionCacheKey& key) const;
    // A full cache drops its oldest entry; the new one goes last.
    void Add(const TExceptionCacheKey& key, const TExceptionCacheValues& values);
    void Clear();
    size_t Count() const;
};

// The process's cache.
TExceptionCache& RecentExceptions();

} // namespace faultlog
