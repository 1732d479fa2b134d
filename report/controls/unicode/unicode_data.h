#pragma once
// The five character tables behind the Unicode functions: their embedded binary resources, the
// readers that check and unpack them, and the lazily loaded shared copies.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace unicode_data {

constexpr int kPropertyCount = 49;

// TYPE: per property a run of (first, last) code-point pairs inside `ranges`.
struct PropertyTable {
    std::vector<uint16_t> offsets; // n + 1 entries; 0xFFFF: the property has no ranges
    std::vector<uint32_t> ranges;
    // Index range [begin, end) of property i in `ranges`; empty when it has none.
    bool span(int property, uint32_t& begin, uint32_t& end) const;
};

// CASE: entries of three numbers in three sections (upper, lower, title), each sorted by code.
struct CaseTable {
    std::vector<uint32_t> entries;
    uint32_t upperCount = 0, lowerCount = 0, titleCount = 0;
};

// DECOMPOSE: `data` is everything after the header: n pairs (code, start), one closing start, then
// the values. Starts index `data`.
struct DecomposeTable {
    std::vector<uint32_t> data;
    uint32_t count = 0;
};

// COMBINE: entries (first, last, class).
struct CombineTable {
    std::vector<uint32_t> entries;
};

// NUMBERS: pairs (code, index of the numerator in `values`).
struct NumberTable {
    std::vector<uint32_t> pairs;
    std::vector<int16_t> values;
};

// The embedded resource of type UNICODE with this name ("TYPE", "CASE", "DECOMPOSE", "COMBINE",
// "NUMBERS"); empty for any other name.
std::span<const uint8_t> resource(std::string_view name);

// Readers: nothing when the bytes are damaged (short, counts beyond the size, offsets outside
// the data, unknown byte-order mark). A mark read as 0xFFFE swaps every number.
std::optional<PropertyTable> readPropertyTable(std::span<const uint8_t> bytes);
std::optional<CaseTable> readCaseTable(std::span<const uint8_t> bytes);
std::optional<DecomposeTable> readDecomposeTable(std::span<const uint8_t> bytes);
std::optional<CombineTable> readCombineTable(std::span<const uint8_t> bytes);
std::optional<NumberTable> readNumberTable(std::span<const uint8_t> bytes);

// Shared tables, loaded on first use under one lock; a damaged resource gives an empty table.
const PropertyTable& properties();
const CaseTable& cases();
const DecomposeTable& decompositions();
const CombineTable& combiningClasses();
const NumberTable& numbers();

} // namespace unicode_data
