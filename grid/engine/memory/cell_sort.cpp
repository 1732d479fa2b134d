// Sorting the store: the keys of the column are read once, in the order of its arrays; a row
// order is sorted by them and applied to the row records and their places in the arrays, which
// themselves stay where they are.
#include "classlib/format/errors.h"
#include "grid/engine/columns/columns.h"
#include "grid/engine/memory/cells.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace grid {

namespace {

// A number as an unsigned key in the same order, so that keys compare as plain integers: a NaN
// comes first (the order stays a strict weak ordering), -0 and 0 are alike.
uint64_t numberKey(double value) {
    constexpr uint64_t sign = uint64_t(1) << 63;
    if (std::isnan(value))
        return 0;
    const uint64_t bits = std::bit_cast<uint64_t>(value == 0 ? 0.0 : value);
    return (bits & sign) ? ~bits : bits | sign;
}

// Three-way orders of the other keys (negative, zero, positive), as function objects so that
// the sort inlines them.
struct TextOrder {
    template <class Text> int operator()(const Text& a, const Text& b) const {
        return a.compare(b);
    }
};

struct AddressOrder {
    int operator()(const std::array<int64_t, 4>& a, const std::array<int64_t, 4>& b) const {
        return a < b ? -1 : b < a ? 1 : 0;
    }
};

// The ANSI text with A-Z folded to a-z (no other character changes).
std::string foldedAnsi(const std::u16string& text) {
    std::string bytes = platform::wideToAnsi(text);
    for (char& c : bytes)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return bytes;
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

// The same for numbers: their keys sort as integers, ties by row.
template <class Read>
std::vector<int> orderByNumbers(const std::vector<int>& rowOf, Read read, bool descending) {
    std::vector<std::pair<uint64_t, int>> keys;
    keys.reserve(rowOf.size());
    for (size_t slot = 0; slot < rowOf.size(); ++slot) {
        const uint64_t key = numberKey(read(static_cast<int>(slot)));
        keys.emplace_back(descending ? ~key : key, rowOf[slot]);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<int> rows;
    rows.reserve(keys.size());
    for (const auto& k : keys)
        rows.push_back(k.second);
    return rows;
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
    std::vector<int> order;
    try {
        switch (sortType) {
        case TSortType::stAlphabetic:
            order = orderByKeys<std::u16string>(
                rowOf, [&](int p) { return at(p)->GetAsString(); }, TextOrder{}, descending);
            break;
        case TSortType::stCaseInsensitive:
            order = orderByKeys<std::string>(
                rowOf, [&](int p) { return foldedAnsi(at(p)->GetAsString()); }, TextOrder{},
                descending);
            break;
        case TSortType::stBoolean:
            order = orderByNumbers(
                rowOf, [&](int p) { return at(p)->GetAsBoolean() ? 1.0 : 0.0; }, descending);
            break;
        case TSortType::stNumeric:
            order = orderByNumbers(
                rowOf, [&](int p) { return at(p)->GetAsFloat(); }, descending);
            break;
        case TSortType::stDate:
            order = orderByNumbers(
                rowOf, [&](int p) { return at(p)->GetAsDateTime(); }, descending);
            break;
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
    sortKind_ = sortKind;
    sortedColumn_ = ACol;
    sorted_ = true;
}

} // namespace grid
