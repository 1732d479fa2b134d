// Sorting the store: the keys of the column are read once, a row order is sorted by them and
// then applied to the row list and every column at once.
#include "classlib/format/errors.h"
#include "grid/engine/columns/columns.h"
#include "grid/engine/memory/cells.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace grid {

namespace {

// Numbers order as doubles; a NaN comes first, so the order stays a strict weak ordering. A
// function object, so that the sort inlines it.
struct NumberLess {
    bool operator()(double a, double b) const { return a < b || (std::isnan(a) && !std::isnan(b)); }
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
    std::reverse(rows_.begin(), rows_.end());
    for (auto& column : columns_)
        column->eachArray([](auto& v) { std::reverse(v.begin(), v.end()); });
}

void TCells::permuteRows(const std::vector<int>& order) {
    // Each array is gathered into a spare one of its type, which it then replaces; the spares
    // stay for the next sort, as new memory costs more than the moves.
    auto apply = [&](auto& v) {
        auto& spare = std::get<std::remove_reference_t<decltype(v)>>(spares_);
        spare.resize(v.size());
        // The reads are random, so the element a few steps ahead is fetched early.
        constexpr size_t ahead = 16;
        const size_t n = order.size();
        for (size_t i = 0; i < n; ++i) {
            if (i + ahead < n)
                __builtin_prefetch(&v[static_cast<size_t>(order[i + ahead])]);
            spare[i] = std::move(v[static_cast<size_t>(order[i])]);
        }
        v.swap(spare);
    };
    apply(rows_);
    for (auto& column : columns_)
        column->eachArray(apply);
}

namespace {

// Sorts the row numbers by keys read through the cells of one column.
template <class Key, class Read, class Less>
std::vector<int> orderByKeys(int rowCount, Read read, Less less, bool descending) {
    std::vector<std::pair<Key, int>> keys;
    keys.reserve(static_cast<size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r)
        keys.emplace_back(read(r), r);
    if (descending)
        std::sort(keys.begin(), keys.end(),
                  [&](const auto& a, const auto& b) { return less(b.first, a.first); });
    else
        std::sort(keys.begin(), keys.end(),
                  [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    std::vector<int> order;
    order.reserve(keys.size());
    for (const auto& k : keys)
        order.push_back(k.second);
    return order;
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
    auto cellOf = [&](std::array<std::unique_ptr<TCell>, kCellKindCount>& views, int row) {
        const TCellKind kind = column.kinds[static_cast<size_t>(row)];
        auto& view = views[static_cast<size_t>(kind)];
        if (!view)
            view = newCell(kind);
        view->Bind(&column, row);
        return view.get();
    };
    const bool descending = sortKind == TSortKind::skDescending;
    const int n = RowCount();
    std::vector<int> order;
    try {
        switch (sortType) {
        case TSortType::stAlphabetic:
            order = orderByKeys<std::u16string>(
                n, [&](int r) { return cellOf(first, r)->GetAsString(); },
                [](const std::u16string& a, const std::u16string& b) { return a < b; }, descending);
            break;
        case TSortType::stCaseInsensitive:
            order = orderByKeys<std::string>(
                n, [&](int r) { return foldedAnsi(cellOf(first, r)->GetAsString()); },
                [](const std::string& a, const std::string& b) { return a < b; }, descending);
            break;
        case TSortType::stBoolean:
            order = orderByKeys<bool>(
                n, [&](int r) { return cellOf(first, r)->GetAsBoolean(); },
                [](bool a, bool b) { return !a && b; }, descending);
            break;
        case TSortType::stNumeric:
            order = orderByKeys<double>(
                n, [&](int r) { return cellOf(first, r)->GetAsFloat(); }, NumberLess{}, descending);
            break;
        case TSortType::stDate:
            order = orderByKeys<double>(
                n, [&](int r) { return cellOf(first, r)->GetAsDateTime(); }, NumberLess{},
                descending);
            break;
        case TSortType::stIP:
            order = orderByKeys<std::array<int64_t, 4>>(
                n, [&](int r) { return ParseIPAddress(cellOf(first, r)->GetAsString()); },
                [](const auto& a, const auto& b) { return a < b; }, descending);
            break;
        case TSortType::stCustom:
            order = mergeOrder(n, [&](int a, int b) {
                int compare = 0;
                DoCellCompare(cellOf(first, a), cellOf(second, b), compare);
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
