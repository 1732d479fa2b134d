/*
 * Unpacks five binary character tables into vectors and keeps one shared copy of each. Each
 * accessor passes its reader to a LazyTable, which runs it on the first call and afterwards
 * answers without the lock. A reader checks the header, then the counts, then the offsets, and
 * gives up at the first failure, so a half-filled table never leaves it. Lookups elsewhere index
 * these vectors without bounds checks of their own, so they depend on the checks made here.
 */
#include "report/controls/unicode/unicode_data.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace unicode_data {
namespace {
#include "unicode_resources.inc"

// Reads 16- and 32-bit numbers in the host's order, swapped when the mark said so.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t remaining() const { return bytes_.size() - pos_; }
    // Copies through memcpy because the position need not be aligned for the type. On a short read
    // neither the value nor the position changes.
    bool u16(uint16_t& v) {
        if (remaining() < 2)
            return false;
        std::memcpy(&v, bytes_.data() + pos_, 2);
        pos_ += 2;
        // The shift happens in int, and the cast drops the extra high byte: 0x1234 becomes
        // 0x123412, then 0x3412.
        if (swap_)
            v = static_cast<uint16_t>(v << 8 | v >> 8);
        return true;
    }
    bool u32(uint32_t& v) {
        if (remaining() < 4)
            return false;
        std::memcpy(&v, bytes_.data() + pos_, 4);
        pos_ += 4;
        if (swap_)
            v = __builtin_bswap32(v);
        return true;
    }
    // The count is checked before the resize, so a damaged count cannot cause a huge allocation.
    // Dividing the remaining bytes avoids the overflow that multiplying the count could bring.
    bool words(std::vector<uint32_t>& out, size_t count) {
        if (count > remaining() / 4)
            return false;
        out.resize(count);
        for (auto& v : out)
            u32(v);
        return true;
    }
    // The next `size` bytes as a reader of their own, in the same byte order.
    Reader part(size_t size) const {
        // The size must not exceed remaining(), since subspan does not check it. This reader's own
        // position stays where it is.
        Reader r(bytes_.subspan(pos_, size));
        r.swap_ = swap_;
        return r;
    }
    // The mark and the count; the caller reads bytes 4..7 in its own shape.
    bool header(uint16_t& count) {
        // The mark is read while swap_ is still false, so it shows the raw order; the count after
        // it is already swapped if needed.
        uint16_t mark = 0;
        if (!u16(mark))
            return false;
        if (mark == 0xFFFE)
            swap_ = true;
        else if (mark != 0xFEFF)
            return false;
        return u16(count);
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool swap_ = false;
};

// One table, filled once under the shared lock and published only when complete.
std::mutex& loadLock() {
    // All tables share this one non-recursive mutex, so a load function must not call get() on
    // another table: it would deadlock.
    static std::mutex lock;
    return lock;
}

template <class Table> class LazyTable {
public:
    template <class Load> const Table& get(Load load) {
        // Acquire pairs with the release store below: a thread that sees the pointer also sees the
        // finished table behind it.
        if (const Table* t = ready_.load(std::memory_order_acquire))
            return *t;
        std::lock_guard guard(loadLock());
        // Another thread may have filled the table while this one waited. Relaxed order is enough
        // here because the mutex already orders the two threads.
        if (!ready_.load(std::memory_order_relaxed)) {
            // A failed load is stored as an empty table and published too, so it is not tried
            // again.
            owner_ = std::make_unique<Table>(load().value_or(Table{}));
            ready_.store(owner_.get(), std::memory_order_release);
        }
        return *owner_;
    }

private:
    std::atomic<const Table*> ready_{nullptr};
    std::unique_ptr<Table> owner_;
};

LazyTable<PropertyTable> propertyTable;
LazyTable<CaseTable> caseTable;
LazyTable<DecomposeTable> decomposeTable;
LazyTable<CombineTable> combineTable;
LazyTable<NumberTable> numberTable;
} // namespace

bool PropertyTable::span(int property, uint32_t& begin, uint32_t& end) const {
    // The last offset is the total and not a property, hence the + 1: with 50 offsets the highest
    // valid property is 48. An empty table refuses every number here.
    if (property < 0 || size_t(property) + 1 >= offsets.size() || offsets[property] == 0xFFFF)
        return false;
    begin = offsets[property];
    size_t next = size_t(property) + 1;
    // Properties without ranges are skipped to find the end: with offsets {0, 0xFFFF, 4}, property
    // 0 gets [0, 4).
    while (offsets[next] == 0xFFFF) // the last offset (the total) is never 0xFFFF
        ++next;
    end = offsets[next];
    return begin < end;
}

std::span<const uint8_t> resource(std::string_view name) {
    if (name == "TYPE")
        return kTypeResource;
    if (name == "CASE")
        return kCaseResource;
    if (name == "DECOMPOSE")
        return kDecomposeResource;
    if (name == "COMBINE")
        return kCombineResource;
    if (name == "NUMBERS")
        return kNumbersResource;
    return {};
}

std::optional<PropertyTable> readPropertyTable(std::span<const uint8_t> bytes) {
    Reader r(bytes);
    uint16_t n = 0;
    uint32_t size = 0;
    if (!r.header(n) || !r.u32(size) || size > r.remaining())
        return std::nullopt;
    // Reading from a part keeps offsets and ranges inside the declared size, even when more bytes
    // follow.
    Reader body = r.part(size);
    PropertyTable t;
    t.offsets.resize(size_t(n) + 1);
    for (auto& o : t.offsets)
        if (!body.u16(o))
            return std::nullopt;
    uint16_t pad = 0;
    // An even n gives an odd number of 16-bit offsets, so two filler bytes bring the ranges back
    // to a multiple of four: 49 offsets take 98 bytes, padded to 100.
    if (n % 2 == 0 && !body.u16(pad))
        return std::nullopt;
    uint32_t total = t.offsets[n];
    if (total == 0xFFFF || total % 2 != 0 || !body.words(t.ranges, total))
        return std::nullopt;
    uint32_t previous = 0;
    for (size_t i = 0; i < n; ++i) {
        uint16_t o = t.offsets[i];
        if (o == 0xFFFF)
            continue;
        // Even, non-falling offsets within the total mean that every span starts on a pair and
        // stays inside `ranges`.
        if (o % 2 != 0 || o < previous || o > total)
            return std::nullopt;
        previous = o;
    }
    return t;
}

std::optional<CaseTable> readCaseTable(std::span<const uint8_t> bytes) {
    Reader r(bytes);
    uint16_t n = 0, upper = 0, lower = 0;
    if (!r.header(n) || !r.u16(upper) || !r.u16(lower) || uint32_t(upper) + lower > n)
        return std::nullopt;
    CaseTable t;
    if (!r.words(t.entries, size_t(n) * 3))
        return std::nullopt;
    // Only two section sizes are stored; the title section is the rest. With n = 10, upper = 4 and
    // lower = 5, one title entry remains.
    t.upperCount = upper;
    t.lowerCount = lower;
    t.titleCount = n - upper - lower;
    return t;
}

std::optional<DecomposeTable> readDecomposeTable(std::span<const uint8_t> bytes) {
    Reader r(bytes);
    uint16_t n = 0;
    uint32_t size = 0;
    if (!r.header(n) || !r.u32(size) || size > r.remaining() || size % 4 != 0)
        return std::nullopt;
    DecomposeTable t;
    t.count = n;
    size_t words = size / 4;
    if (words < 2 * size_t(n) + 1 || !r.words(t.data, words))
        return std::nullopt;
    // Every entry needs at least its closing 0, inside the data.
    size_t previous = 2 * size_t(n) + 1;
    // Walks the n starts and then the closing one. With n = 2 these are data[1], data[3] and
    // data[4], and no start may lie below 5, where the values begin.
    for (size_t k = 0; k <= n; ++k) {
        size_t start = t.data[k < n ? 2 * k + 1 : 2 * size_t(n)];
        if (start < previous || start > words)
            return std::nullopt;
        if (k > 0 && start == previous)
            return std::nullopt;
        previous = start;
    }
    return t;
}

std::optional<CombineTable> readCombineTable(std::span<const uint8_t> bytes) {
    Reader r(bytes);
    uint16_t n = 0;
    uint32_t size = 0;
    if (!r.header(n) || !r.u32(size))
        return std::nullopt;
    CombineTable t;
    // The length comes from n alone, three numbers per entry; reading the size field moves the
    // reader past it.
    if (!r.words(t.entries, size_t(n) * 3))
        return std::nullopt;
    return t;
}

std::optional<NumberTable> readNumberTable(std::span<const uint8_t> bytes) {
    Reader r(bytes);
    uint16_t n = 0;
    uint32_t size = 0;
    // Here n counts single 32-bit numbers, not pairs, so it must be even.
    if (!r.header(n) || !r.u32(size) || size > r.remaining() || n % 2 != 0 ||
        size < 4 * uint32_t(n))
        return std::nullopt;
    NumberTable t;
    if (!r.words(t.pairs, n))
        return std::nullopt;
    // What the pairs leave of the size holds 16-bit values: n = 4 and size = 24 give 16 bytes of
    // pairs and four values.
    t.values.resize((size - 4 * uint32_t(n)) / 2);
    for (auto& v : t.values) {
        uint16_t raw = 0;
        r.u16(raw);
        v = static_cast<int16_t>(raw);
    }
    // The denominator follows the numerator, so index + 1 must exist too. Widening first keeps an
    // index of 0xFFFFFFFF from wrapping to 0.
    for (size_t k = 1; k < t.pairs.size(); k += 2)
        if (size_t(t.pairs[k]) + 1 >= t.values.size())
            return std::nullopt;
    return t;
}

const PropertyTable& properties() {
    return propertyTable.get([] { return readPropertyTable(resource("TYPE")); });
}
const CaseTable& cases() {
    return caseTable.get([] { return readCaseTable(resource("CASE")); });
}
const DecomposeTable& decompositions() {
    return decomposeTable.get([] { return readDecomposeTable(resource("DECOMPOSE")); });
}
const CombineTable& combiningClasses() {
    return combineTable.get([] { return readCombineTable(resource("COMBINE")); });
}
const NumberTable& numbers() {
    return numberTable.get([] { return readNumberTable(resource("NUMBERS")); });
}

} // namespace unicode_data
