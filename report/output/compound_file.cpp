/*
 * Lays out a one-stream compound document and hands it to the caller's sink strictly front to
 * back, never going back to patch anything. All sizes and sector numbers are therefore worked out
 * before the header goes out. Sectors are numbered from 0 after the header: stream, directory,
 * allocation table, then index. The table and index written last must describe exactly that order.
 * The overload for in-memory parts wraps them and calls the streaming one.
 */
#include "report/output/compound_file.h"

#include <algorithm>
#include <stdexcept>

namespace report {

namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kEntriesPerSector = kSector / 4;
// The header's fixed fields take 76 bytes, which leaves 436 of its 512 for 109 four-byte slots.
constexpr uint32_t kHeaderIndexSlots = 109;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kTableSector = 0xFFFFFFFD;
constexpr uint32_t kIndexSector = 0xFFFFFFFC;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;
constexpr uint64_t kSmallStreamLimit = 4096;

void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rounds up: 4096 bytes need 8 sectors of 512, 4097 need 9.
uint32_t ceilDiv(uint64_t a, uint64_t b) {
    return static_cast<uint32_t>((a + b - 1) / b);
}

// One 128-byte directory entry.
std::string entry(std::u16string_view name, uint8_t type, uint32_t child, uint32_t start,
                  uint64_t size) {
    // The name is cut to 31 units so that its 64-byte field keeps room for a terminating zero. The
    // length stored is in bytes and counts that zero: "Root Entry" gives (10 + 1) * 2 = 22.
    std::string e;
    for (char16_t c : name.substr(0, 31))
        put16(e, static_cast<uint16_t>(c));
    e.resize(64, '\0');
    put16(e, name.empty() ? 0 : static_cast<uint16_t>((std::min<size_t>(name.size(), 31) + 1) * 2));
    e += static_cast<char>(type);
    e += static_cast<char>(1); // black: a tree of one node
    put32(e, kNoEntry);        // left
    put32(e, kNoEntry);        // right
    put32(e, child);
    e.append(16 + 4 + 8 + 8, '\0'); // class id, state bits, creation and change times
    put32(e, start);
    put32(e, static_cast<uint32_t>(size));
    put32(e, static_cast<uint32_t>(size >> 32));
    return e;
}

} // namespace

void WriteCompoundFile(std::u16string_view name, const std::vector<std::string_view>& parts,
                       const std::function<void(std::string_view)>& write) {
    std::vector<TCompoundPart> pieces;
    // Each lambda holds a view, not a copy, so the caller's bytes must stay alive until the call
    // returns.
    for (std::string_view p : parts)
        pieces.push_back({p.size(), [p](const auto& sink) { sink(p); }});
    WriteCompoundFile(name, pieces, write);
}

void WriteCompoundFile(std::u16string_view name, const std::vector<TCompoundPart>& parts,
                       const std::function<void(std::string_view)>& write) {
    uint64_t dataSize = 0;
    for (const TCompoundPart& p : parts)
        dataSize += p.Size;
    const uint64_t streamSize = std::max(dataSize, kSmallStreamLimit);
    if (streamSize > CompoundStreamLimit)
        throw std::length_error("The document is too large for its container");
    const uint32_t streamSectors = ceilDiv(streamSize, kSector);
    const uint32_t directorySector = streamSectors;
    // The table covers every sector, its own and its index's among them.
    uint32_t tableSectors = 0, indexSectors = 0;
    // Table and index sectors need table entries themselves, so the counts are repeated until they
    // settle. A stream of 127 sectors first needs 1 table sector for 128 entries; that sector
    // makes it 129, so 2 are needed, and 130 entries still fit in 2.
    for (;;) {
        const uint32_t needed =
            ceilDiv(streamSectors + 1ull + tableSectors + indexSectors, kEntriesPerSector);
        const uint32_t index = needed > kHeaderIndexSlots
                                   ? ceilDiv(needed - kHeaderIndexSlots, kEntriesPerSector - 1)
                                   : 0;
        if (needed == tableSectors && index == indexSectors)
            break;
        tableSectors = needed;
        indexSectors = index;
    }
    const uint32_t firstTable = directorySector + 1;
    const uint32_t firstIndex = firstTable + tableSectors;

    std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0'); // class id
    put16(header, 0x003E);   // minor version
    put16(header, 0x0003);   // major version: 512-byte sectors
    put16(header, 0xFFFE);   // little-endian
    put16(header, 9);        // sector size 2^9
    put16(header, 6);        // small sector size 2^6
    header.append(6, '\0');
    put32(header, 0); // directory sectors (not counted in this version)
    put32(header, tableSectors);
    put32(header, directorySector);
    put32(header, 0);
    put32(header, static_cast<uint32_t>(kSmallStreamLimit));
    put32(header, kEndOfChain); // no small-stream table
    put32(header, 0);
    put32(header, indexSectors ? firstIndex : kEndOfChain);
    put32(header, indexSectors);
    for (uint32_t i = 0; i < kHeaderIndexSlots; ++i)
        put32(header, i < tableSectors ? firstTable + i : kFreeSector);
    // From here on output has reached the sink, so an exception from a part leaves an incomplete
    // document there.
    write(header);

    for (const TCompoundPart& p : parts) {
        uint64_t written = 0;
        p.Write([&](std::string_view bytes) {
            written += bytes.size();
            write(bytes);
        });
        // A part that gave other than it said would shift every sector after it.
        if (written != p.Size)
            throw std::logic_error("A part of the document changed its size while written");
    }
    // Covers both the fill to 4096 bytes and the rest of the last sector: 100 bytes get 3996
    // zeros, 5000 bytes get 120.
    const uint64_t padding = static_cast<uint64_t>(streamSectors) * kSector - dataSize;
    const std::string zeros(kSector, '\0');
    for (uint64_t left = padding; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kSector));
        write(std::string_view(zeros.data(), n));
        left -= n;
    }

    // The root's child is entry 1, the stream, which starts at sector 0. Two unused entries bring
    // the directory to 4 * 128 = 512 bytes, the single sector reserved for it.
    std::string directory = entry(u"Root Entry", 5, 1, kEndOfChain, 0);
    directory += entry(name, 2, kNoEntry, 0, streamSize);
    for (int i = 0; i < 2; ++i)
        directory += entry(u"", 0, kNoEntry, 0, 0);
    write(directory);

    std::string table;
    table.reserve(static_cast<size_t>(tableSectors) * kSector);
    // Each entry holds the number of the sector that follows it in the chain: 8 stream sectors
    // give 1 to 7 and then the end mark.
    for (uint32_t s = 0; s + 1 < streamSectors; ++s)
        put32(table, s + 1);
    put32(table, kEndOfChain); // the stream's last sector
    put32(table, kEndOfChain); // the directory
    for (uint32_t i = 0; i < tableSectors; ++i)
        put32(table, kTableSector);
    for (uint32_t i = 0; i < indexSectors; ++i)
        put32(table, kIndexSector);
    while (table.size() < static_cast<size_t>(tableSectors) * kSector)
        put32(table, kFreeSector);
    write(table);

    // The table sectors the header has no slot for, 127 to an index sector and the next one's
    // number last.
    for (uint32_t i = 0; i < indexSectors; ++i) {
        std::string index;
        for (uint32_t k = 0; k < kEntriesPerSector - 1; ++k) {
            // The first index sector lists table sectors 109 to 235, the second starts at 236.
            const uint32_t t = kHeaderIndexSlots + i * (kEntriesPerSector - 1) + k;
            put32(index, t < tableSectors ? firstTable + t : kFreeSector);
        }
        put32(index, i + 1 < indexSectors ? firstIndex + i + 1 : kEndOfChain);
        write(index);
    }
}

} // namespace report
