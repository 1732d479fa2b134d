#pragma once
// A compound document (the structured storage that spreadsheets of the second binary generation
// live in) holding one stream, written in 512-byte sectors: the header, the stream, the
// directory, the allocation table and, for a stream beyond about 7 MB, the table's own index.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// The largest stream this version of the container holds (its readers take sizes as signed).
constexpr uint64_t CompoundStreamLimit = 0x7FFFFFFF - 4096;

// Writes a document whose one stream `name` holds the parts one after the other, through
// `write`. A stream under 4096 bytes is padded with zeros to that size: below it, readers look
// for it in the small-stream store, which is not written. Raises std::length_error for a stream
// above CompoundStreamLimit, before anything is written.
void WriteCompoundFile(std::u16string_view name, const std::vector<std::string_view>& parts,
                       const std::function<void(std::string_view)>& write);

// A part of the stream that is not held in memory: its size, and what hands its bytes to the
// sink given (exactly that many).
struct TCompoundPart {
    uint64_t Size = 0;
    std::function<void(const std::function<void(std::string_view)>&)> Write;
};
void WriteCompoundFile(std::u16string_view name, const std::vector<TCompoundPart>& parts,
                       const std::function<void(std::string_view)>& write);

} // namespace report
