// Sorting the store: the keys of the column are read once, in the order of its arrays; a row
// order is sorted by them and applied to the row records and their places in the arrays, which
// themselves stay where they are.
#include "classlib/format/errors.h"
#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "grid/engine/columns/columns.h"
#include "grid/engine/memory/cells.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <sys/mman.h>
#include <utility>

namespace grid {

namespace {

// A number as an unsigned key in the same order, so that keys compare as plain integers: a NaN
// comes first (the order stays a strict weak ordering), -0 and 0 are alike. Made without a
// branch on the value, which a processor could not foresee in a column of Booleans.
uint64_t numberKey(double value) {
    constexpr uint64_t sign = uint64_t(1) << 63;
    if (std::isnan(value))
        return 0;
    uint64_t bits = std::bit_cast<uint64_t>(value);
    bits &= uint64_t(0) - uint64_t((bits << 1) != 0);
    return bits ^ ((uint64_t(0) - (bits >> 63)) | sign);
}

// Three-way orders of the other keys (negative, zero, positive), as function objects so that
// the sort inlines them.
struct AddressOrder {
    int operator()(const std::array<int64_t, 4>& a, const std::array<int64_t, 4>& b) const {
        return a < b ? -1 : b < a ? 1 : 0;
    }
};

// Texts for the case-blind order: a text's ANSI bytes with A-Z made a-z (no other byte
// changes), one unit a byte, so that the units order as the bytes do. Each character is
// converted once a sort, however often it comes.
class CaseFolder {
public:
    void append(std::u16string_view text, std::u16string& out) {
        // Mostly one unit a character, looked up once a sort: written in place.
        const size_t start = out.size();
        out.resize(start + text.size());
        char16_t* to = out.data() + start;
        for (const char16_t c : text) {
            const char16_t folded =
                c < 0x80 ? static_cast<char16_t>(c + (static_cast<unsigned>(c - u'A') < 26u) * 32)
                         : singleOf(c);
            if (folded == kSeveral) {
                out.resize(start);
                appendEach(text, out);
                return;
            }
            *to++ = folded;
        }
    }

private:
    // A character of several bytes, or half of a pair.
    static constexpr char16_t kSeveral = 0xFFFF;

    void appendEach(std::u16string_view text, std::u16string& out) {
        const size_t start = out.size();
        for (const char16_t c : text) {
            if (c < 0x80) {
                out.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
            } else if (QChar::isSurrogate(c)) {
                // A pair converts as one character: the whole text at once.
                out.resize(start);
                appendBytes(platform::wideToAnsi(text), out);
                return;
            } else {
                appendBytes(bytesOf(c), out);
            }
        }
    }
    static void appendBytes(std::string_view bytes, std::u16string& out) {
        for (const char b : bytes) {
            const auto u = static_cast<unsigned char>(b);
            out.push_back(u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u - 'A' + 'a') : u);
        }
    }
    const std::string& bytesOf(char16_t c) {
        if (index_.empty())
            index_.assign(0x10000, -1);
        int32_t& at = index_[c];
        if (at < 0) {
            at = static_cast<int32_t>(converted_.size());
            converted_.push_back(platform::wideToAnsi(std::u16string_view(&c, 1)));
        }
        return converted_[static_cast<size_t>(at)];
    }
    // The unit of a character of one byte, kSeveral for any other.
    char16_t singleOf(char16_t c) {
        if (single_.empty())
            single_.assign(0x10000, 0);
        char16_t& unit = single_[c];
        if (unit == 0 && QChar::isSurrogate(c)) {
            unit = kSeveral;
        } else if (unit == 0) {
            const std::string& bytes = bytesOf(c);
            const auto u = bytes.size() == 1 ? static_cast<unsigned char>(bytes[0]) : 0;
            unit = u == 0                 ? kSeveral
                   : u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u - 'A' + 'a')
                                          : static_cast<char16_t>(u);
        }
        return unit;
    }

    std::vector<int32_t> index_;
    std::vector<std::string> converted_;
    std::vector<char16_t> single_;
};

// Three-way order of two texts by their units, four at a time where they are alike.
int compareUnits(std::u16string_view a, std::u16string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= n; i += 4) {
            uint64_t x, y;
            std::memcpy(&x, a.data() + i, sizeof x);
            std::memcpy(&y, b.data() + i, sizeof y);
            if (x != y) {
                const size_t k = i + static_cast<size_t>(std::countr_zero(x ^ y)) / 16;
                return a[k] < b[k] ? -1 : 1;
            }
        }
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

std::array<int64_t, 4> ParseIPAddress(const std::u16string& text) {
    // Digits make a number, a '.' ends one, anything else is skipped; an empty part reads 0 and
    // parts past the fourth are ignored.
    std::array<int64_t, 4> parts{};
    size_t place = 0;
    int64_t value = 0;
    constexpr int64_t limit = std::numeric_limits<int32_t>::max();
    for (size_t i = 0; i < text.size() && place < parts.size(); ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9')
            value = std::min<int64_t>(value * 10 + (c - u'0'), limit);
        if (c == u'.' || i + 1 == text.size()) {
            parts[place++] = value;
            value = 0;
        }
    }
    return parts;
}

void TCells::reverseRows() {
    std::reverse(slots_.begin(), slots_.end());
    reindex(0, slots_.size());
}

void TCells::permuteRows(const std::vector<int>& order) {
    // Gathered into the spare, which then takes the list's place.
    spareSlots_.resize(slots_.size());
    // The reads are random, so the element a few steps ahead is fetched early.
    constexpr size_t ahead = 16;
    const size_t n = order.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + ahead < n)
            __builtin_prefetch(&slots_[static_cast<size_t>(order[i + ahead])]);
        spareSlots_[i] = slots_[static_cast<size_t>(order[i])];
    }
    slots_.swap(spareSlots_);
    reindex(0, slots_.size());
}

namespace {

// Sorts the row numbers by keys read through the cells of one column, place by place in its
// arrays (rowOf gives each place's row). Equal keys keep the order of their rows.
template <class Key, class Read, class Order>
std::vector<int> orderByKeys(const std::vector<int>& rowOf, Read read, Order order,
                             bool descending) {
    std::vector<std::pair<Key, int>> keys;
    keys.reserve(rowOf.size());
    for (size_t slot = 0; slot < rowOf.size(); ++slot)
        keys.emplace_back(read(static_cast<int>(slot)), rowOf[slot]);
    if (descending)
        std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            const int c = order(b.first, a.first);
            return c != 0 ? c < 0 : a.second < b.second;
        });
    else
        std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            const int c = order(a.first, b.first);
            return c != 0 ? c < 0 : a.second < b.second;
        });
    std::vector<int> rows;
    rows.reserve(keys.size());
    for (const auto& k : keys)
        rows.push_back(k.second);
    return rows;
}

// A row while its column is sorted: the key, the row (which orders equal keys) and its place in
// the column arrays.
struct SortEntry {
    // Made without values: the sorts' buffers are written whole before they are read, and a
    // million entries cleared first cost as much as a pass of the sort.
    SortEntry() {}
    SortEntry(uint64_t k, uint32_t r, uint32_t s) : key(k), row(r), slot(s) {}
    uint64_t key;
    uint32_t row;
    uint32_t slot;
};

// Large sort arrays freed by one sort, kept for the next: a fresh one costs a page fault and the
// system's clearing of every page it touches, as much as a pass of the sort (a re-sort after a
// sort by another column takes them again).
struct MappedBlock {
    void* map = nullptr;
    size_t mapped = 0;
    void* data = nullptr;
    size_t bytes = 0;
};
thread_local std::vector<MappedBlock> freeBlocks;

MappedBlock takeBlock(size_t bytes) {
    for (size_t i = 0; i < freeBlocks.size(); ++i)
        if (freeBlocks[i].bytes >= bytes) {
            const MappedBlock b = freeBlocks[i];
            freeBlocks.erase(freeBlocks.begin() + static_cast<std::ptrdiff_t>(i));
            return b;
        }
    constexpr size_t huge = size_t(2) << 20;
    MappedBlock b;
    b.mapped = bytes + huge;
    void* p = mmap(nullptr, b.mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return {};
    b.map = p;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~uintptr_t(huge - 1);
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    b.data = reinterpret_cast<void*>(aligned);
    b.bytes = bytes;
    return b;
}

void giveBlock(const MappedBlock& b) {
    // Four at most, of 64 MB together (what the sorts of a million rows take).
    constexpr size_t kKept = 4;
    constexpr size_t kKeptBytes = size_t(64) << 20;
    size_t kept = b.mapped;
    for (const MappedBlock& k : freeBlocks)
        kept += k.mapped;
    while (!freeBlocks.empty() && (freeBlocks.size() == kKept || kept > kKeptBytes)) {
        kept -= freeBlocks.front().mapped;
        munmap(freeBlocks.front().map, freeBlocks.front().mapped);
        freeBlocks.erase(freeBlocks.begin());
    }
    if (kept > kKeptBytes)
        munmap(b.map, b.mapped);
    else
        freeBlocks.push_back(b);
}

// A sort's array, made without values (its elements are written whole before they are read,
// and a million elements cleared first cost as much as a pass of the sort). A large one lies on
// huge pages where the system gives them: a million entries otherwise cost some eight thousand
// page faults, as much as the sort itself, and the scattering passes miss the address cache less.
template <class T> class HugeBuffer {
public:
    explicit HugeBuffer(size_t n) : size_(n) {
        constexpr size_t huge = size_t(2) << 20;
        const size_t bytes = n * sizeof(T);
        if (bytes >= 2 * huge) {
            block_ = takeBlock(bytes);
            if (block_.map) {
                data_ = static_cast<T*>(block_.data);
                return;
            }
        }
        owned_ = std::unique_ptr<T[]>(new T[n]);
        data_ = owned_.get();
    }
    ~HugeBuffer() {
        if (block_.map)
            giveBlock(block_);
    }
    HugeBuffer(const HugeBuffer&) = delete;
    HugeBuffer& operator=(const HugeBuffer&) = delete;
    HugeBuffer(HugeBuffer&& other) noexcept
        : size_(other.size_), block_(std::exchange(other.block_, MappedBlock{})),
          owned_(std::move(other.owned_)), data_(std::exchange(other.data_, nullptr)) {}

    T* data() const { return data_; }
    size_t size() const { return size_; }
    T& operator[](size_t i) const { return data_[i]; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }

private:
    size_t size_;
    MappedBlock block_;
    std::unique_ptr<T[]> owned_;
    T* data_ = nullptr;
};

using EntryBuffer = HugeBuffer<SortEntry>;
// The keys of a column by place.
using KeyBuffer = HugeBuffer<uint64_t>;

// The most runs of rows in order that a sort merges; rows in more are sorted whole.
constexpr size_t kMostRuns = 64;

// Radix sort, least significant digit first: each pass is stable, so after the passes over the
// row numbers (only needed when the places do not come in row order) and then over the keys,
// entries are in key order and equal keys in row order. A pass whose digit is the same in
// every entry moves nothing and is left out. `spare` holds as many entries as `entries`.
void radixSort(SortEntry* entries, SortEntry* spare, size_t n, bool inRowOrder) {
    constexpr int bits = 11;
    constexpr uint32_t buckets = 1u << bits;
    constexpr int keyPasses = (64 + bits - 1) / bits;
    if (n < 2)
        return;
    const int rowPasses = inRowOrder ? 0 : (std::bit_width(n - 1) + bits - 1) / bits;
    const int passes = rowPasses + keyPasses;
    std::vector<std::array<uint32_t, buckets>> counts(static_cast<size_t>(passes));
    for (auto& c : counts)
        c.fill(0);
    auto digit = [&](const SortEntry& e, int pass) -> uint32_t {
        return pass < rowPasses
                   ? (e.row >> (pass * bits)) & (buckets - 1)
                   : static_cast<uint32_t>(e.key >> ((pass - rowPasses) * bits)) & (buckets - 1);
    };
    for (size_t i = 0; i < n; ++i)
        for (int pass = 0; pass < passes; ++pass)
            ++counts[static_cast<size_t>(pass)][digit(entries[i], pass)];
    SortEntry* from = entries;
    SortEntry* to = spare;
    for (int pass = 0; pass < passes; ++pass) {
        auto& count = counts[static_cast<size_t>(pass)];
        if (count[digit(from[0], pass)] == n)
            continue;
        uint32_t start = 0;
        for (uint32_t& c : count)
            start += std::exchange(c, start);
        for (size_t i = 0; i < n; ++i)
            to[count[digit(from[i], pass)]++] = from[i];
        std::swap(from, to);
    }
    if (from != entries)
        std::copy(from, from + n, entries);
}

void radixSort(EntryBuffer& entries, bool inRowOrder) {
    EntryBuffer spare(entries.size());
    radixSort(entries.data(), spare.data(), entries.size(), inRowOrder);
}

// Entries of the rows in their order (`places`: each row's place), with the keys of their places:
// equal keys then stay in row order through every stable pass, and no pass over the row numbers is
// needed. The places of rows ordered by another column are read out of order: a few rows ahead
// are fetched early.
EntryBuffer entriesInRowOrder(const std::vector<int>& places, const KeyBuffer& keys) {
    EntryBuffer entries(places.size());
    constexpr size_t ahead = 16;
    const size_t n = places.size();
    for (size_t row = 0; row < n; ++row) {
        if (row + ahead < n)
            __builtin_prefetch(&keys[static_cast<size_t>(places[row + ahead])]);
        const size_t slot = static_cast<size_t>(places[row]);
        entries[row] = {keys[slot], static_cast<uint32_t>(row), static_cast<uint32_t>(slot)};
    }
    return entries;
}

// Two adjacent ascending runs, from[lo, mid) and from[mid, hi), merged into to[lo, hi) without
// a branch on the keys (which a processor cannot foresee): the least from the front and the
// greatest from the back in the same steps, two chains of work that the processor overlaps.
// `less` orders two elements; equal ones: the first run's go first. A run used up at one end is
// read at its last element there, which is not taken.
template <class T, class Less>
void mergeAdjacent(const T* from, T* to, ptrdiff_t lo, ptrdiff_t mid, ptrdiff_t hi, Less less) {
    ptrdiff_t a = lo, b = mid, o = lo;
    ptrdiff_t ra = mid - 1, rb = hi - 1, ro = hi - 1;
    // The element taken is chosen by a mask: the compiler would make a branch of a choice.
    auto pick = [](ptrdiff_t yes, ptrdiff_t no, bool which) {
        return no ^ ((yes ^ no) & -static_cast<ptrdiff_t>(which));
    };
    for (ptrdiff_t i = (hi - lo) / 2; i > 0; --i) {
        const bool second = (a == mid) | ((b != hi) & less(from[b - (b == hi)], from[a]));
        to[o++] = from[pick(b, a, second)];
        b += second;
        a += !second;
        const bool first = (rb < mid) | ((ra >= lo) & less(from[rb], from[ra + (ra < lo)]));
        to[ro--] = from[pick(ra, rb, first)];
        ra -= first;
        rb -= !first;
    }
    if ((hi - lo) & 1)
        to[o] = from[a <= ra ? a : b];
}

// A run at least this many times another is lopsided: the short one's elements find their places
// in the long one rather than both being merged element by element.
constexpr size_t kLopsided = 32;

// Two adjacent ascending runs, one of them many times the other (a column in order but for its
// last rows): each element of the short run finds its place in the long one by halving, and the
// stretches of the long run between go over whole. Equal elements: the first run's go first.
template <class T, class Less>
void mergeLopsided(const T* from, T* to, ptrdiff_t lo, ptrdiff_t mid, ptrdiff_t hi, Less less) {
    T* out = to + lo;
    if (mid - lo <= hi - mid) {
        const T* b = from + mid;
        for (const T* a = from + lo; a != from + mid; ++a) {
            const T* at = std::lower_bound(b, from + hi, *a, less);
            out = std::copy(b, at, out);
            b = at;
            *out++ = *a;
        }
        std::copy(b, from + hi, out);
    } else {
        const T* a = from + lo;
        for (const T* b = from + mid; b != from + hi; ++b) {
            const T* at = std::upper_bound(a, from + mid, *b, less);
            out = std::copy(a, at, out);
            a = at;
            *out++ = *b;
        }
        std::copy(a, from + mid, out);
    }
}

// Elements (`data`, `n` of them) that stand in a few ascending runs (`starts`: where each
// begins), merged two by two until one run is left; `spare` holds as many. Returns the one that
// holds the result.
template <class T, class Less>
T* mergeRunsByTwo(T* data, T* spare, size_t n, std::vector<size_t> starts, Less less) {
    T* from = data;
    T* to = spare;
    while (starts.size() > 1) {
        std::vector<size_t> merged;
        for (size_t r = 0; r < starts.size(); r += 2) {
            const auto lo = static_cast<ptrdiff_t>(starts[r]);
            const auto mid = static_cast<ptrdiff_t>(r + 1 < starts.size() ? starts[r + 1] : n);
            const auto hi = static_cast<ptrdiff_t>(r + 2 < starts.size() ? starts[r + 2] : n);
            merged.push_back(starts[r]);
            if (mid == hi)
                std::copy(from + lo, from + hi, to + lo);
            else if (std::min(mid - lo, hi - mid) * static_cast<ptrdiff_t>(kLopsided) <=
                     std::max(mid - lo, hi - mid))
                mergeLopsided(from, to, lo, mid, hi, less);
            else
                mergeAdjacent(from, to, lo, mid, hi, less);
        }
        starts.swap(merged);
        std::swap(from, to);
    }
    return from;
}

// A number held as a text, read as the cell reads it (StrToFloat), without the conversion to
// 8-bit text and the exception of a cell's read: false for a text that is not plain ASCII or not
// a number (the cell's read then says why).
bool numberOfText(std::u16string_view text, double& value,
                  const classlib::TFormatSettings& settings) {
    constexpr size_t kMost = 64;
    if (text.empty() || text.size() > kMost)
        return false;
    // Whole numbers of up to 15 digits, the most common, are exact as they are.
    size_t i = text[0] == u'-' || text[0] == u'+' ? 1 : 0;
    if (i < text.size() && text.size() - i <= 15) {
        int64_t whole = 0;
        size_t k = i;
        while (k < text.size() && text[k] >= u'0' && text[k] <= u'9')
            whole = whole * 10 + (text[k++] - u'0');
        if (k == text.size()) {
            value = static_cast<double>(text[0] == u'-' ? -whole : whole);
            return true;
        }
        // Decimals ("1234.56"), up to 15 digits in all: the digits as a whole number divided
        // by a power of ten, both exact, make the nearest double, as the text's own reading does.
        const char16_t mark = static_cast<unsigned char>(settings.DecimalSeparator);
        if (k > i && k + 1 < text.size() && text[k] == mark) {
            size_t m = k + 1;
            while (m < text.size() && text[m] >= u'0' && text[m] <= u'9')
                whole = whole * 10 + (text[m++] - u'0');
            if (m == text.size()) {
                static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
                const double magnitude = static_cast<double>(whole) / kTens[m - k - 1];
                value = text[0] == u'-' ? -magnitude : magnitude;
                return true;
            }
        }
    }
    char ascii[kMost];
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] >= 0x80)
            return false;
        ascii[k] = static_cast<char>(text[k]);
    }
    return classlib::TryStrToFloat(std::string_view(ascii, text.size()), value, settings);
}

// Texts are sorted by their units three at a time, most significant first: the entries are
// ordered by the first three units, each run that ties there by the next three, and so on, until
// a run holds one entry or texts that end there. A key holds three units, the first highest (a
// unit past the text's end reads 0), and in its lowest two bits how many of the three the text
// has: a text ending there comes before a longer one that continues with zeros, and a run whose
// texts end within the three is a run of equal texts. Equal texts keep the order of their rows.
constexpr size_t kKeyUnits = 3;

uint64_t textKey(std::u16string_view text, size_t depth) {
    uint64_t key = 0;
    for (size_t i = depth; i < depth + kKeyUnits; ++i)
        key = key << 16 | (i < text.size() ? text[i] : 0);
    const size_t present = text.size() > depth ? std::min(text.size() - depth, kKeyUnits) : 0;
    return key << 2 | present;
}

// Sorts the entries by their texts (views by place), ascending or descending, equal texts in the
// order of their rows. The entries come in row order with the keys of their first units.
void sortByTextUnits(EntryBuffer& entries, const std::vector<std::u16string_view>& text,
                     bool descending) {
    const size_t n = entries.size();
    auto keyAt = [&](const SortEntry& e, size_t depth) {
        const uint64_t key = textKey(text[e.slot], depth);
        return descending ? ~key : key;
    };
    auto continues = [&](uint64_t key) { return ((descending ? ~key : key) & 3) == kKeyUnits; };
    // Few entries are put in order by their texts from `depth` on, directly.
    auto byText = [&](SortEntry* first, SortEntry* last, size_t depth) {
        std::sort(first, last, [&](const SortEntry& a, const SortEntry& b) {
            const std::u16string_view x = text[a.slot], y = text[b.slot];
            const int c =
                x.substr(std::min(depth, x.size())).compare(y.substr(std::min(depth, y.size())));
            return c != 0 ? (descending ? c > 0 : c < 0) : a.row < b.row;
        });
    };
    constexpr size_t kFew = 24;
    constexpr size_t kMany = 2048;
    EntryBuffer spare(n);
    // Ranges still tied on their first `depth` units; `whole`: the range was one tie already at
    // the units before (its texts may share a long beginning).
    struct Range {
        size_t first, last, depth;
        bool whole;
    };
    std::vector<Range> ties;
    auto tiesIn = [&](size_t first, size_t last, size_t depth) {
        for (size_t i = first; i < last;) {
            size_t j = i + 1;
            while (j < last && entries[j].key == entries[i].key)
                ++j;
            if (j - i > 1 && continues(entries[i].key))
                ties.push_back({i, j, depth + kKeyUnits, i == first && j == last});
            i = j;
        }
    };
    // The units from `depth` on that all texts of the entries share.
    auto sharedUnits = [&](const SortEntry* first, const SortEntry* last, size_t depth) {
        const std::u16string_view base = text[first->slot].substr(depth);
        size_t shared = base.size();
        for (const SortEntry* e = first + 1; e != last && shared > 0; ++e) {
            const std::u16string_view other = text[e->slot].substr(depth);
            const size_t most = std::min(shared, other.size());
            shared = static_cast<size_t>(
                std::mismatch(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(most),
                              other.begin())
                    .first -
                base.begin());
        }
        return shared;
    };
    radixSort(entries.data(), spare.data(), n, true);
    tiesIn(0, n, 0);
    while (!ties.empty()) {
        Range r = ties.back();
        ties.pop_back();
        SortEntry* first = entries.data() + r.first;
        SortEntry* last = entries.data() + r.last;
        const size_t count = r.last - r.first;
        if (count <= kFew) {
            byText(first, last, r.depth);
            continue;
        }
        // Codes behind one prefix, or many copies of one long text: the shared units are passed
        // over at once rather than a key's worth at a time.
        if (r.whole)
            r.depth += sharedUnits(first, last, r.depth);
        // The run's texts are read in its order: what is read a few entries ahead is fetched
        // early.
        constexpr size_t ahead = 8;
        for (size_t i = 0; i < count; ++i) {
            if (i + ahead < count)
                __builtin_prefetch(text[first[i + ahead].slot].data() + r.depth);
            first[i].key = keyAt(first[i], r.depth);
        }
        // Tied again, the entries stay in their row order.
        const bool tied =
            std::all_of(first + 1, last, [&](const SortEntry& e) { return e.key == first->key; });
        if (!tied && count > kMany)
            radixSort(first, spare.data(), count, true);
        else if (!tied)
            std::sort(first, last, [](const SortEntry& a, const SortEntry& b) {
                return a.key != b.key ? a.key < b.key : a.row < b.row;
            });
        tiesIn(r.first, r.last, r.depth);
    }
}

// A merge sort that stays within its ranges whatever the comparison answers (a program's
// handler need not be consistent).
template <class InOrder> std::vector<int> mergeOrder(int rowCount, InOrder inOrder) {
    std::vector<int> order(static_cast<size_t>(rowCount));
    for (int i = 0; i < rowCount; ++i)
        order[static_cast<size_t>(i)] = i;
    std::vector<int> buffer(order.size());
    const size_t n = order.size();
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = inOrder(order[i], order[j]) ? order[i++] : order[j++];
            while (i < mid)
                buffer[k++] = order[i++];
            while (j < hi)
                buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
    return order;
}

} // namespace

void TCells::SortColumn(int ACol, TSortType sortType, TSortKind sortKind, bool force) {
    if (ACol == sortedColumn_ && sorted_ && sortKind != sortKind_ && !force) {
        sortKind_ = sortKind;
        reverseRows();
        return;
    }
    if (ACol < 0 || ACol >= ColumnCount())
        ListIndexError(ACol);
    TCellColumn& column = *columns_[static_cast<size_t>(ACol)];
    // Keys are read through views of their own: the position of the last GetCell stays.
    std::array<std::unique_ptr<TCell>, kCellKindCount> first;
    std::array<std::unique_ptr<TCell>, kCellKindCount> second;
    const int n = RowCount();
    const std::vector<int>& rowOf = rowOfSlot_;
    auto bind = [&](std::array<std::unique_ptr<TCell>, kCellKindCount>& views, int slot, int row) {
        const TCellKind kind = column.kinds[static_cast<size_t>(slot)];
        auto& view = views[static_cast<size_t>(kind)];
        if (!view)
            view = newCell(kind);
        view->Bind(&column, slot, row);
        return view.get();
    };
    auto at = [&](int slot) { return bind(first, slot, rowOf[static_cast<size_t>(slot)]); };
    const bool descending = sortKind == TSortKind::skDescending;
    // The places in spareSlots_ become the new order; the store is sorted by the column. Each
    // place is told its row in a pass of its own: a pass that writes all over the array does
    // best with nothing else to do.
    // The store is now sorted by the column.
    auto markSorted = [&] {
        sortKind_ = sortKind;
        sortedColumn_ = ACol;
        sorted_ = true;
    };
    auto commit = [&] {
        slots_.swap(spareSlots_);
        reindex(0, slots_.size());
        markSorted();
    };
    // The sorted entries (`count` of them) become the new order of the places.
    auto place = [&](const SortEntry* entries, size_t count) {
        spareSlots_.resize(count);
        for (size_t i = 0; i < count; ++i)
            spareSlots_[i] = static_cast<int>(entries[i].slot);
        commit();
    };
    // Keys of a few values (Booleans, a handful of states): each row goes straight to its place
    // among the rows of its value, counted first (equal keys in row order). False, with nothing
    // moved, when the keys (by row) take more values.
    auto byFewKeys = [&](std::span<const uint64_t> keys) {
        // Up to 1024 values, found through a small open table.
        constexpr size_t kFew = 1024;
        constexpr size_t kTable = 4096;
        std::vector<uint64_t> tableKey(kTable);
        std::vector<uint16_t> tableBucket(kTable, uint16_t(0xFFFF));
        std::vector<uint64_t> values;
        const size_t count = keys.size();
        HugeBuffer<uint16_t> bucket(count);
        auto enter = [&](uint64_t k) -> int {
            size_t h = static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 52);
            while (tableBucket[h] != 0xFFFF && tableKey[h] != k)
                h = (h + 1) & (kTable - 1);
            if (tableBucket[h] == 0xFFFF) {
                if (values.size() == kFew)
                    return -1;
                tableKey[h] = k;
                tableBucket[h] = static_cast<uint16_t>(values.size());
                values.push_back(k);
            }
            return tableBucket[h];
        };
        // While there are a handful of values (Booleans, states), each key is compared with all
        // of them at once, without a branch on which it is (a processor cannot foresee that).
        constexpr size_t kHandful = 8;
        std::array<uint64_t, kHandful> handful{};
        size_t at = 0;
        for (; at < count; ++at) {
            const uint64_t k = keys[at];
            unsigned match = 0;
            for (size_t b = 0; b < kHandful; ++b)
                match |= unsigned(b < values.size() && handful[b] == k) << b;
            if (match != 0) {
                bucket[at] = static_cast<uint16_t>(std::countr_zero(match));
                continue;
            }
            if (values.size() == kHandful)
                break;
            handful[values.size()] = k;
            bucket[at] = static_cast<uint16_t>(enter(k));
        }
        uint64_t last = 0;
        uint16_t lastBucket = 0;
        for (bool first = true; at < count; ++at, first = false) {
            const uint64_t k = keys[at];
            if (first || k != last) {
                const int b = enter(k);
                if (b < 0)
                    return false;
                last = k;
                lastBucket = static_cast<uint16_t>(b);
            }
            bucket[at] = lastBucket;
        }
        // The rows of each value in the first and in the second half of the rows, counted in
        // four interleaved tables each: a count is not kept waiting on the one before it.
        const size_t valueCount = values.size();
        const size_t half = count / 2;
        std::vector<size_t> counted(8 * valueCount);
        // Where the value changes from one row to the next: the rows of one value may stand in
        // long stretches.
        size_t stretches = 1;
        for (size_t r = 1; r < count; ++r)
            stretches += bucket[r] != bucket[r - 1];
        for (size_t r = 0; r < half; ++r)
            ++counted[(r & 3) * valueCount + bucket[r]];
        for (size_t r = half; r < count; ++r)
            ++counted[(4 + (r & 3)) * valueCount + bucket[r]];
        std::vector<uint16_t> byValue(valueCount);
        for (size_t b = 0; b < valueCount; ++b)
            byValue[b] = static_cast<uint16_t>(b);
        std::sort(byValue.begin(), byValue.end(),
                  [&](uint16_t a, uint16_t b) { return values[a] < values[b]; });
        // Where the next row of each value goes, from each half.
        std::vector<size_t> first(valueCount), second(valueCount);
        size_t next = 0;
        for (const uint16_t b : byValue) {
            size_t inFirst = 0, inSecond = 0;
            for (size_t t = 0; t < 4; ++t) {
                inFirst += counted[t * valueCount + b];
                inSecond += counted[(4 + t) * valueCount + b];
            }
            first[b] = next;
            second[b] = next + inFirst;
            next += inFirst + inSecond;
        }
        spareSlots_.resize(slots_.size());
        int* order = spareSlots_.data();
        if (stretches * 16 < count) {
            // Long stretches of rows of one value (as a sort by another column leaves a column
            // sorted before): each stretch goes to its place in one piece.
            for (size_t r = 0; r < count;) {
                const uint16_t b = bucket[r];
                size_t end = r + 1;
                while (end < count && bucket[end] == b)
                    ++end;
                std::copy(slots_.begin() + static_cast<ptrdiff_t>(r),
                          slots_.begin() + static_cast<ptrdiff_t>(end), order + first[b]);
                first[b] += end - r;
                r = end;
            }
        } else {
            // Each row straight to its place among the rows of its value, the two halves side
            // by side (two chains of work the processor overlaps).
            auto put = [&](size_t row, std::vector<size_t>& to) {
                order[to[bucket[row]]++] = slots_[row];
            };
            for (size_t r = 0; r < half; ++r) {
                put(r, first);
                put(half + r, second);
            }
            if (count % 2 != 0)
                put(count - 1, second);
        }
        commit();
        return true;
    };
    // One key in at least half the rows (a column mostly left at its default): those rows keep
    // their order between the rows of smaller and of greater keys, which alone are sorted.
    // False, with nothing moved, when no key is that common. `keys` by row.
    auto aroundCommonKey = [&](std::span<const uint64_t> keys) {
        // A look at a few rows first: a key in half of them is in a quarter of the rows spread
        // out, mostly, and when none is the keys need not all be counted.
        constexpr size_t kLooks = 64;
        if (keys.size() >= 4 * kLooks) {
            std::array<uint64_t, kLooks> seen;
            // Spread by the golden ratio, so that no period in the rows lines up with them.
            for (size_t i = 0; i < kLooks; ++i)
                seen[i] = keys[static_cast<size_t>(
                    (static_cast<unsigned __int128>(i * 0x9E3779B97F4A7C15ull) * keys.size()) >>
                    64)];
            std::sort(seen.begin(), seen.end());
            size_t most = 0;
            for (size_t i = 0, j = 0; i < kLooks; i = j) {
                while (j < kLooks && seen[j] == seen[i])
                    ++j;
                most = std::max(most, j - i);
            }
            if (most * 4 < kLooks)
                return false;
        }
        uint64_t common = 0;
        size_t votes = 0;
        for (const uint64_t k : keys) {
            if (votes == 0)
                common = k;
            votes += k == common ? 1 : size_t(-1);
        }
        size_t equal = 0, smaller = 0;
        for (const uint64_t k : keys) {
            equal += k == common;
            smaller += k < common;
        }
        const size_t n = keys.size();
        if (equal * 2 < n)
            return false;
        EntryBuffer below(smaller), above(n - equal - smaller);
        spareSlots_.resize(slots_.size());
        size_t b = 0, a = 0, e = smaller;
        for (size_t row = 0; row < n; ++row) {
            const int slot = slots_[row];
            const uint64_t k = keys[row];
            if (k == common)
                spareSlots_[e++] = slot;
            else if (k < common)
                below[b++] = {k, static_cast<uint32_t>(row), static_cast<uint32_t>(slot)};
            else
                above[a++] = {k, static_cast<uint32_t>(row), static_cast<uint32_t>(slot)};
        }
        radixSort(below, true);
        radixSort(above, true);
        for (size_t i = 0; i < below.size(); ++i)
            spareSlots_[i] = static_cast<int>(below[i].slot);
        for (size_t i = 0; i < above.size(); ++i)
            spareSlots_[smaller + equal + i] = static_cast<int>(above[i].slot);
        commit();
        return true;
    };
    // Keys already in the order asked, row by row (a column filled in order): nothing moves.
    // Keys in the reverse order (`reversed`): the rows are turned round, each run of equal keys
    // kept in its order, in place (a new array of places is written into memory not touched yet
    // on a first sort, whose page faults cost several times the turn itself). `compare` gives
    // the three-way order of two rows' keys.
    auto turnRound = [&](auto compare, bool reversed) {
        const size_t count = slots_.size();
        if (reversed) {
            // Each run of equal keys turned round first, so that turning all round puts it back.
            for (size_t first = 0; first < count;) {
                size_t end = first + 1;
                while (end < count && compare(first, end) == 0)
                    ++end;
                if (end - first > 1)
                    std::reverse(slots_.begin() + static_cast<std::ptrdiff_t>(first),
                                 slots_.begin() + static_cast<std::ptrdiff_t>(end));
                first = end;
            }
            std::reverse(slots_.begin(), slots_.end());
            reindex(0, count);
        }
        markSorted();
    };
    // Keys (by row) in order, rising or falling, but for a few stretches of rows: the rows in
    // order go over in their order (falling ones turned round, runs of equal keys kept in their
    // order), the others are sorted by key and put between them. Rows are looked at in blocks,
    // each of which rises, falls or does neither; false, with nothing moved, when the blocks that
    // do neither hold more than a sixteenth of the rows (found in the first sixteenth of a column
    // in no order) or the rows in order do not make one run.
    auto inOrderButStretches = [&](const uint64_t* keys, size_t count) {
        const size_t block = std::clamp<size_t>(count / 256, 32, 4096);
        const size_t blocks = (count + block - 1) / block;
        const size_t most = count / 16;
        // Per block: 1 where a key falls, 2 where one rises (counting from the row before it).
        std::vector<uint8_t> turns(blocks);
        size_t notRising = 0, notFalling = 0;
        for (size_t b = 0; b < blocks; ++b) {
            const size_t first = b * block, end = std::min(count, first + block);
            size_t falls = 0, rises = 0;
            for (size_t r = std::max<size_t>(first, 1); r < end; ++r) {
                falls += keys[r] < keys[r - 1];
                rises += keys[r - 1] < keys[r];
            }
            turns[b] = static_cast<uint8_t>((falls != 0) | (rises != 0) << 1);
            notRising += falls != 0 ? end - first : 0;
            notFalling += rises != 0 ? end - first : 0;
            if (notRising > most && notFalling > most)
                return false;
        }
        const bool rising = notRising <= most;
        const uint8_t against = rising ? 1 : 2;
        // The stretches of rows in order, and the rows out of it.
        std::vector<std::pair<size_t, size_t>> stretches;
        std::vector<uint32_t> few;
        for (size_t b = 0; b < blocks; ++b) {
            const size_t first = b * block, end = std::min(count, first + block);
            if (turns[b] & against) {
                for (size_t r = first; r < end; ++r)
                    few.push_back(static_cast<uint32_t>(r));
            } else if (!stretches.empty() && stretches.back().second == first) {
                stretches.back().second = end;
            } else {
                stretches.emplace_back(first, end);
            }
        }
        if (few.empty() || stretches.empty())
            return false;
        for (size_t s = 1; s < stretches.size(); ++s) {
            const uint64_t before = keys[stretches[s - 1].second - 1];
            const uint64_t after = keys[stretches[s].first];
            if (rising ? after < before : before < after)
                return false;
        }
        std::stable_sort(few.begin(), few.end(),
                         [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        spareSlots_.resize(count);
        int* order = spareSlots_.data();
        size_t out = 0, next = 0;
        // Whether the next of the few goes before row r: a smaller key, or an equal one in an
        // earlier row.
        auto goesBefore = [&](size_t r) {
            const uint32_t f = few[next];
            return keys[f] < keys[r] || (keys[f] == keys[r] && f < r);
        };
        if (rising) {
            for (auto [from, end] : stretches) {
                while (from < end) {
                    // The rows in order up to where the next of the few goes, in one piece.
                    size_t to = end;
                    if (next < few.size()) {
                        size_t lo = from, hi = end;
                        while (lo < hi) {
                            const size_t mid = lo + (hi - lo) / 2;
                            if (goesBefore(mid))
                                hi = mid;
                            else
                                lo = mid + 1;
                        }
                        to = lo;
                    }
                    std::copy(slots_.begin() + static_cast<ptrdiff_t>(from),
                              slots_.begin() + static_cast<ptrdiff_t>(to), order + out);
                    out += to - from;
                    from = to;
                    if (from < end)
                        order[out++] = slots_[few[next++]];
                }
            }
        } else {
            // From the last row back, a run of equal keys at a time (it may go on over a stretch
            // of rows out of order), each put in its rows' order.
            std::vector<std::pair<size_t, size_t>> tie;
            size_t s = stretches.size(), end = stretches.back().second;
            while (s > 0) {
                const uint64_t key = keys[end - 1];
                tie.clear();
                for (;;) {
                    size_t first = end - 1;
                    while (first > stretches[s - 1].first && keys[first - 1] == key)
                        --first;
                    tie.emplace_back(first, end);
                    const bool atStart = first == stretches[s - 1].first;
                    if (atStart && s > 1 && keys[stretches[s - 2].second - 1] == key) {
                        --s;
                        end = stretches[s - 1].second;
                        continue;
                    }
                    if (atStart) {
                        --s;
                        end = s > 0 ? stretches[s - 1].second : 0;
                    } else {
                        end = first;
                    }
                    break;
                }
                for (auto it = tie.rbegin(); it != tie.rend(); ++it) {
                    for (size_t r = it->first; r < it->second; ++r) {
                        while (next < few.size() && goesBefore(r))
                            order[out++] = slots_[few[next++]];
                        order[out++] = slots_[r];
                    }
                }
            }
        }
        while (next < few.size())
            order[out++] = slots_[few[next++]];
        commit();
        return true;
    };
    // Numbers: a cell whose value is its stored number (`plain` kinds) is read straight from the
    // array, a number held as a text (`textNumbers`) from its text, any other through its class.
    // Each place's key is read once.
    auto sortByNumbers = [&](auto read, auto plain, bool textNumbers) {
        // The arrays and choices held in locals: the compiler would read them again after each
        // key written.
        const TCellKind* kinds = column.kinds.data();
        const double* numbers = column.hasNumbers ? column.numbers.data() : nullptr;
        const std::u16string* texts =
            textNumbers && column.hasTexts ? column.texts.data() : nullptr;
        const uint64_t flip = descending ? ~uint64_t(0) : 0;
        const classlib::TFormatSettings& settings = classlib::FormatSettings();
        // Read in the order of the arrays, each key goes to its row: what follows reads the
        // keys in row order.
        const size_t count = slots_.size();
        KeyBuffer keyStore(count);
        uint64_t* keys = keyStore.data();
        // The bits that differ between keys, for the runs' merge.
        uint64_t anyBits = 0, allBits = ~uint64_t(0);
        const int* rowOfPlace = rowOf.data();
        for (size_t at = 0; at < count; ++at) {
            const TCellKind kind = kinds[at];
            double value = 0;
            if (numbers && plain(kind))
                value = numbers[at];
            else if (!(texts && kind == TCellKind::ckString &&
                       numberOfText(texts[at], value, settings)))
                value = read(static_cast<int>(at));
            const uint64_t key = numberKey(value) ^ flip;
            if (at + kTellAhead < count)
                __builtin_prefetch(&keys[static_cast<size_t>(rowOfPlace[at + kTellAhead])], 1);
            keys[static_cast<size_t>(rowOfPlace[at])] = key;
            anyBits |= key;
            allBits &= key;
        }
        const std::span<const uint64_t> byRow(keys, count);
        // Each row's entry: its key, its row and its place.
        auto keyEntries = [&] {
            EntryBuffer entries(count);
            for (size_t r = 0; r < count; ++r)
                entries[r] = {keys[r], static_cast<uint32_t>(r), static_cast<uint32_t>(slots_[r])};
            return entries;
        };
        // Keys all alike stay where they are; keys of a few values are counted into place.
        if (anyBits != allBits && byFewKeys(byRow))
            return;
        // Where the keys fall and rise, row by row, without a branch on the keys; the first of
        // each are kept (where an ascending or a descending run starts). Given up in a block
        // where both are found too often.
        std::array<size_t, kMostRuns + 1> fall{}, rise{};
        size_t falls = 0, rises = 0;
        constexpr size_t kBlock = 4096;
        for (size_t from = 1; from < count; from += kBlock) {
            const size_t to = std::min(count, from + kBlock);
            for (size_t r = from; r < to; ++r) {
                fall[std::min(falls, kMostRuns)] = r;
                rise[std::min(rises, kMostRuns)] = r;
                falls += keys[r] < keys[r - 1];
                rises += keys[r - 1] < keys[r];
            }
            if (falls >= kMostRuns && rises >= kMostRuns)
                break;
        }
        if (falls == 0 || rises == 0) {
            turnRound(
                [&](size_t a, size_t b) { return keys[a] < keys[b] ? -1 : keys[b] < keys[a]; },
                falls != 0);
            return;
        }
        // A few ascending runs, or a few descending ones (a column in order but for its last
        // rows, sorted the other way): the descending ones are each turned round in place, runs
        // of equal keys kept in their order, and then all merged.
        std::vector<size_t> runs;
        const bool turned = falls >= kMostRuns && rises < kMostRuns;
        if (falls < kMostRuns || turned) {
            const auto& starts = turned ? rise : fall;
            runs.push_back(0);
            runs.insert(runs.end(), starts.begin(),
                        starts.begin() + static_cast<ptrdiff_t>(turned ? rises : falls));
        }
        // The runs' bounds, each run from its first row to the row after its last.
        auto eachRun = [&](auto visit) {
            for (size_t k = 0; k < runs.size(); ++k)
                visit(runs[k], k + 1 < runs.size() ? runs[k + 1] : count);
        };
        // In descending runs turned round (`data`), the stretches of equal keys (`same`) were
        // turned with them: each is set back in its rows' order.
        auto untieRuns = [&](auto* data, auto same) {
            eachRun([&](size_t first, size_t last) {
                for (size_t tie = first; tie != last;) {
                    size_t end = tie + 1;
                    while (end != last && same(data[end], data[tie]))
                        ++end;
                    std::reverse(data + tie, data + end);
                    tie = end;
                }
            });
        };
        // Keys in order but for a few stretches of rows (rows added at the top or the end of a
        // sorted column, a block in its middle changed since): the rows in order go over as they
        // stand, the others are sorted and put between them where their keys fall.
        if (runs.empty() && inOrderButStretches(keys, count))
            return;
        // One key in most rows: those stay where they are whatever runs the rest stand in.
        if (aroundCommonKey(byRow))
            return;
        // Two runs, one a handful beside the other (a column in order but for its last rows):
        // the long run's places go over in its order (turned round where it descends), the short
        // run's rows in between where their keys fall; no key is copied.
        if (runs.size() == 2 &&
            std::min(runs[1], count - runs[1]) * kLopsided <= std::max(runs[1], count - runs[1])) {
            const bool shortFirst = runs[1] < count - runs[1];
            const size_t longFrom = shortFirst ? runs[1] : 0;
            const size_t longTo = shortFirst ? count : runs[1];
            std::vector<uint32_t> few;
            for (size_t r = shortFirst ? 0 : runs[1]; r < (shortFirst ? runs[1] : count); ++r)
                few.push_back(static_cast<uint32_t>(r));
            std::stable_sort(few.begin(), few.end(),
                             [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
            spareSlots_.resize(count);
            int* order = spareSlots_.data();
            size_t out = 0, next = 0;
            // Equal keys keep their rows' order: the short run's go before the long run's only
            // when its rows come first.
            auto before = [&](size_t r) {
                while (next < few.size() &&
                       (shortFirst ? keys[few[next]] <= keys[r] : keys[few[next]] < keys[r]))
                    order[out++] = slots_[few[next++]];
            };
            if (!turned) {
                for (size_t r = longFrom; r < longTo; ++r) {
                    before(r);
                    order[out++] = slots_[r];
                }
            } else {
                for (size_t last = longTo; last > longFrom;) {
                    size_t first = last - 1;
                    while (first > longFrom && keys[first - 1] == keys[last - 1])
                        --first;
                    before(first);
                    for (size_t r = first; r < last; ++r)
                        order[out++] = slots_[r];
                    last = first;
                }
            }
            while (next < few.size())
                order[out++] = slots_[few[next++]];
            commit();
            return;
        }
        if (!runs.empty()) {
            // Where the bits that differ and a place's number fit in 64 bits (integers, mostly),
            // each row is merged as one number of both; otherwise as an entry of key and place.
            const int low = std::countr_zero(anyBits ^ allBits);
            const int width = std::bit_width(anyBits ^ allBits) - low;
            const int rowBits = std::bit_width(count - 1);
            if (width + rowBits <= 64) {
                spareSlots_.resize(count);
                int* order = spareSlots_.data();
                const uint64_t mask = (uint64_t(1) << width) - 1;
                auto pack = [&](size_t r) { return ((keys[r] >> low) & mask) << rowBits | r; };
                if (!turned) {
                    for (size_t r = 0; r < count; ++r)
                        keys[r] = pack(r);
                } else {
                    // Packed and turned round in one pass, from both ends of each run.
                    eachRun([&](size_t first, size_t last) {
                        for (size_t i = first, j = last - 1; i < j; ++i, --j) {
                            const uint64_t front = pack(i);
                            keys[i] = pack(j);
                            keys[j] = front;
                        }
                        if ((last - first) % 2 != 0)
                            keys[first + (last - first) / 2] = pack(first + (last - first) / 2);
                    });
                    untieRuns(keys,
                              [&](uint64_t a, uint64_t b) { return a >> rowBits == b >> rowBits; });
                }
                KeyBuffer spare(count);
                const uint64_t* merged =
                    mergeRunsByTwo(keys, spare.data(), count, runs, std::less<uint64_t>());
                const uint64_t rowMask = (uint64_t(1) << rowBits) - 1;
                for (size_t i = 0; i < count; ++i)
                    order[i] = slots_[static_cast<size_t>(merged[i] & rowMask)];
                commit();
            } else {
                EntryBuffer entries(count);
                // Each row's entry, in a turned run at its place from the run's other end.
                eachRun([&](size_t first, size_t last) {
                    for (size_t r = first; r < last; ++r)
                        entries[turned ? first + last - 1 - r : r] = {
                            keys[r], static_cast<uint32_t>(r), static_cast<uint32_t>(slots_[r])};
                });
                if (turned)
                    untieRuns(entries.data(), [](const SortEntry& a, const SortEntry& b) {
                        return a.key == b.key;
                    });
                EntryBuffer spare(count);
                const SortEntry* merged = mergeRunsByTwo(
                    entries.data(), spare.data(), count, runs,
                    [](const SortEntry& a, const SortEntry& b) { return a.key < b.key; });
                place(merged, count);
            }
            return;
        }
        EntryBuffer entries = keyEntries();
        radixSort(entries, true);
        place(entries.data(), count);
    };
    // Texts (views by place) all alike, in the order asked or its reverse by row, or in a few
    // ascending runs (merged): sorted, true. False, with nothing moved, for any other order
    // (found at the first rows that tell, mostly). Past the first rows, the texts are copied in
    // row order into one buffer, read in the order of the arrays: the look at every row and the
    // merge then read them in order.
    auto textsByRows = [&](const std::vector<std::u16string_view>& text) {
        bool alike = true;
        for (size_t p = 1; p < text.size() && alike; ++p)
            alike = text[p] == text[0];
        if (alike) {
            markSorted();
            return true;
        }
        const size_t count = slots_.size();
        const int* slotOf = slots_.data();
        bool up = true, down = true, fewRuns = true;
        std::vector<size_t> runs{0};
        // Looks at the rows from `first` to `last` (excluded); false once neither order nor a
        // few runs are left.
        auto look = [&](size_t first, size_t last, auto compare) {
            for (size_t r = first; r < last && (up || down || fewRuns); ++r) {
                const int c = compare(r - 1, r);
                if (c < 0) {
                    down = false;
                } else if (c > 0) {
                    up = false;
                    if (fewRuns && runs.size() == kMostRuns)
                        fewRuns = false;
                    else if (fewRuns)
                        runs.push_back(r);
                }
            }
            return up || down || fewRuns;
        };
        constexpr size_t kFirst = 4096;
        constexpr size_t kAhead = 16;
        if (!look(1, std::min(count, kFirst), [&](size_t a, size_t b) {
                if (b + kAhead < count)
                    __builtin_prefetch(text[static_cast<size_t>(slotOf[b + kAhead])].data());
                const int c = compareUnits(text[static_cast<size_t>(slotOf[a])],
                                           text[static_cast<size_t>(slotOf[b])]);
                return descending ? -c : c;
            }))
            return false;
        // Where each row's text starts in the buffer, then the texts copied to their rows.
        HugeBuffer<size_t> start(count + 1);
        start[0] = 0;
        for (size_t r = 0; r < count; ++r) {
            if (r + kAhead < count)
                __builtin_prefetch(&text[static_cast<size_t>(slotOf[r + kAhead])]);
            start[r + 1] = start[r] + text[static_cast<size_t>(slotOf[r])].size();
        }
        HugeBuffer<char16_t> pool(std::max<size_t>(start[count], 1));
        // Each place's row and its start are read out of order: fetched early, in two steps.
        for (size_t p = 0; p < count; ++p) {
            if (p + 2 * kAhead < count)
                __builtin_prefetch(&start[static_cast<size_t>(rowOf[p + 2 * kAhead])]);
            if (p + kAhead < count)
                __builtin_prefetch(pool.data() + start[static_cast<size_t>(rowOf[p + kAhead])], 1);
            std::copy(text[p].begin(), text[p].end(),
                      pool.data() + start[static_cast<size_t>(rowOf[p])]);
        }
        auto rowText = [&](size_t row) {
            return std::u16string_view(pool.data() + start[row], start[row + 1] - start[row]);
        };
        auto compare = [&](size_t a, size_t b) {
            const int c = compareUnits(rowText(a), rowText(b));
            return descending ? -c : c;
        };
        if (!look(std::min(count, kFirst), count, compare))
            return false;
        if (up || down) {
            turnRound(compare, !up);
            return true;
        }
        // Merged by the keys of their first units, the rest of their texts where those tie.
        EntryBuffer entries(count), spare(count);
        for (size_t r = 0; r < count; ++r) {
            const uint64_t key = textKey(rowText(r), 0);
            entries[r] = {descending ? ~key : key, static_cast<uint32_t>(r),
                          static_cast<uint32_t>(slotOf[r])};
        }
        const SortEntry* merged = mergeRunsByTwo(
            entries.data(), spare.data(), count, runs, [&](const SortEntry& a, const SortEntry& b) {
                if (a.key != b.key)
                    return a.key < b.key;
                if (((descending ? ~a.key : a.key) & 3) != kKeyUnits)
                    return false;
                const int c = compareUnits(rowText(a.row).substr(kKeyUnits),
                                           rowText(b.row).substr(kKeyUnits));
                return descending ? c > 0 : c < 0;
            });
        place(merged, count);
        return true;
    };
    // The entries of a text sort: in row order, keyed by the first units of their texts.
    auto textEntries = [&](const std::vector<std::u16string_view>& text) {
        KeyBuffer keys(text.size());
        for (size_t at = 0; at < text.size(); ++at) {
            const uint64_t key = textKey(text[at], 0);
            keys[at] = descending ? ~key : key;
        }
        return entriesInRowOrder(slots_, keys);
    };
    // Texts: by their units, a few at a time (sortByTextUnits); a cell that holds no text is read
    // through its class once.
    auto sortByTexts = [&](auto read) {
        std::vector<std::u16string> converted;
        const bool stored = column.hasTexts;
        std::vector<std::u16string_view> text(static_cast<size_t>(n));
        for (int p = 0; p < n; ++p) {
            const size_t place = static_cast<size_t>(p);
            if (stored && column.kinds[place] == TCellKind::ckString) {
                text[place] = column.texts[place];
            } else {
                if (converted.empty())
                    converted.resize(static_cast<size_t>(n));
                converted[place] = read(p);
                text[place] = converted[place];
            }
        }
        if (textsByRows(text))
            return;
        EntryBuffer entries = textEntries(text);
        sortByTextUnits(entries, text, descending);
        place(entries.data(), entries.size());
    };
    // Case-blind texts: their folded bytes (CaseFolder) all in one buffer, then sorted by their
    // units as texts are.
    auto sortByFoldedTexts = [&] {
        CaseFolder folder;
        std::u16string pool;
        std::vector<std::pair<size_t, size_t>> spans(static_cast<size_t>(n));
        const bool stored = column.hasTexts;
        if (stored) {
            size_t units = 0;
            for (const std::u16string& t : column.texts)
                units += t.size();
            pool.reserve(units);
        }
        for (int p = 0; p < n; ++p) {
            const size_t place = static_cast<size_t>(p);
            const size_t start = pool.size();
            if (stored && column.kinds[place] == TCellKind::ckString)
                folder.append(column.texts[place], pool);
            else
                folder.append(at(p)->GetAsString(), pool);
            spans[place] = {start, pool.size() - start};
        }
        std::vector<std::u16string_view> text(static_cast<size_t>(n));
        const std::u16string_view all(pool);
        for (size_t place = 0; place < spans.size(); ++place)
            text[place] = all.substr(spans[place].first, spans[place].second);
        if (textsByRows(text))
            return;
        EntryBuffer entries = textEntries(text);
        sortByTextUnits(entries, text, descending);
        place(entries.data(), entries.size());
    };
    std::vector<int> order;
    try {
        switch (sortType) {
        case TSortType::stAlphabetic:
            sortByTexts([&](int p) { return at(p)->GetAsString(); });
            return;
        case TSortType::stCaseInsensitive:
            sortByFoldedTexts();
            return;
        case TSortType::stBoolean:
            sortByNumbers([&](int p) { return at(p)->GetAsBoolean() ? 1.0 : 0.0; },
                          [](TCellKind k) { return k == TCellKind::ckBoolean; }, false);
            return;
        case TSortType::stNumeric:
            sortByNumbers([&](int p) { return at(p)->GetAsFloat(); },
                          [](TCellKind k) {
                              return k == TCellKind::ckInteger || k == TCellKind::ckFloat ||
                                     k == TCellKind::ckDateTime;
                          },
                          true);
            return;
        case TSortType::stDate:
            sortByNumbers(
                [&](int p) { return at(p)->GetAsDateTime(); },
                [](TCellKind k) { return k == TCellKind::ckFloat || k == TCellKind::ckDateTime; },
                false);
            return;
        case TSortType::stIP:
            order = orderByKeys<std::array<int64_t, 4>>(
                rowOf, [&](int p) { return ParseIPAddress(at(p)->GetAsString()); }, AddressOrder{},
                descending);
            break;
        case TSortType::stCustom:
            order = mergeOrder(n, [&](int a, int b) {
                int compare = 0;
                DoCellCompare(bind(first, slots_[static_cast<size_t>(a)], a),
                              bind(second, slots_[static_cast<size_t>(b)], b), compare);
                return descending ? compare >= 0 : compare <= 0;
            });
            break;
        }
    } catch (...) {
        // Nothing was moved; the store no longer claims an order.
        sorted_ = false;
        throw;
    }
    permuteRows(order);
    markSorted();
}

} // namespace grid
