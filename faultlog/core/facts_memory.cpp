/*
 * Answers reads at a reported process's addresses from the captured blocks first and the module
 * files second. runAt picks the source for one address and tells where its run ends;
 * ReadableLength, Read and ReadPrefix call it piece by piece, so a range may span several sources.
 * ReadableLength also counts bytes whose content is unknown, while the other two stop at them.
 * Opened files and the preferred block sit in mutable members that const methods change without a
 * lock. The block and module pointers point into the facts, which facts_ keeps alive.
 */
#include "faultlog/core/facts_memory.h"

#include "platform/elf_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace faultlog {

struct TFactsMemory::TImage {
    const TModuleFacts* Module = nullptr;
    platform::TElfFile File;
};

TFactsMemory::TFactsMemory(std::shared_ptr<const TFaultFacts> facts) : facts_(std::move(facts)) {
    // Empty blocks and blocks whose end would wrap around are left out, so runAt can add address
    // and size without overflow.
    for (const auto& b : facts_->Blocks)
        if (!b.Bytes.empty() && b.Address + b.Bytes.size() > b.Address)
            blocks_.push_back(&b);
    std::stable_sort(
        blocks_.begin(), blocks_.end(),
        [](const TMemoryBlock* a, const TMemoryBlock* b) { return a->Address < b->Address; });
    // Slot i belongs to module i, and stays null until imageOf first needs that module.
    images_.resize(facts_->Modules.size());
}

// Defined here because destroying images_ needs the complete TImage.
TFactsMemory::~TFactsMemory() = default;

const TFactsMemory::TImage* TFactsMemory::imageOf(uint64_t address) const {
    const auto& modules = facts_->Modules;
    for (size_t i = 0; i < modules.size(); ++i) {
        const TModuleFacts& m = modules[i];
        // Comparing the distance from Base with Size avoids forming Base + Size, which could
        // overflow.
        if (address < m.Base || address - m.Base >= m.Size)
            continue;
        // A failed open is kept too, so a missing file is not tried again for every address.
        if (!images_[i]) {
            images_[i] = std::make_unique<TImage>();
            images_[i]->Module = &m;
            images_[i]->File = platform::TElfFile::Open(m.Path);
        }
        return images_[i]->File.Valid() ? images_[i].get() : nullptr;
    }
    return nullptr;
}

// Handing back the earlier choice lets a caller restore it once its walk is over.
const TMemoryBlock* TFactsMemory::PreferBlock(const TMemoryBlock* block) const {
    return std::exchange(preferred_, block);
}

int TFactsMemory::rankOf(const TMemoryBlock* block) const {
    return block == preferred_ ? 0 : block->Role == TBlockRole::CreatorStack ? 2 : 1;
}

// Take a creator's copy at 0x1000 to 0x3000 and a stack taken at the fault at 0x2000 to 0x4000. At
// 0x1800 only the copy holds the address, but its run is cut to end at 0x2000, where the
// better-ranked stack takes over. Among blocks of equal rank the one that starts lowest wins,
// since only a strictly lower rank replaces the choice.
bool TFactsMemory::runAt(uint64_t address, uint64_t& end, bool& bytesKnown,
                         const TMemoryBlock*& block, const TImage*& image, size_t& segment) const {
    block = nullptr;
    image = nullptr;
    for (const TMemoryBlock* b : blocks_) {
        if (b->Address > address)
            break;
        if (address - b->Address < b->Bytes.size() && (!block || rankOf(b) < rankOf(block)))
            block = b;
    }
    if (block) {
        end = block->Address + block->Bytes.size();
        // A block of a higher rank further up takes over where it starts.
        for (const TMemoryBlock* b : blocks_)
            if (b->Address > address && b->Address < end && rankOf(b) < rankOf(block))
                end = b->Address;
        bytesKnown = true;
        return true;
    }
    image = imageOf(address);
    if (!image)
        return false;
    const uint64_t offset = address - image->Module->Base;
    const auto& segments = image->File.Segments();
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        if (!s.Readable || offset < s.Offset || offset - s.Offset >= s.MemorySize)
            continue;
        segment = i;
        end = image->Module->Base + s.Offset + s.MemorySize;
        // A captured block further up takes over where it starts.
        for (const TMemoryBlock* b : blocks_)
            if (b->Address > address) {
                end = std::min(end, b->Address);
                break;
            }
        bytesKnown = !s.Writable;
        return true;
    }
    image = nullptr;
    return false;
}

// A length of 0 is readable at any address.
bool TFactsMemory::IsReadable(uint64_t address, size_t length) const {
    return ReadableLength(address, length) == length;
}

size_t TFactsMemory::ReadableLength(uint64_t address, size_t length) const {
    size_t done = 0;
    while (done < length) {
        const uint64_t at = address + done;
        if (at < address)
            break; // past the end of the address space
        uint64_t end = 0;
        bool known = false;
        const TMemoryBlock* block;
        const TImage* image;
        size_t segment = 0;
        // A run that does not reach past `at` would add nothing and keep the loop from ending.
        if (!runAt(at, end, known, block, image, segment) || end <= at)
            break;
        done += static_cast<size_t>(std::min<uint64_t>(length - done, end - at));
    }
    return done;
}

// The pieces are copied as they are found, so after a false result `out` may already hold the
// first of them.
bool TFactsMemory::Read(uint64_t address, void* out, size_t length) const {
    auto* to = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < length) {
        const uint64_t at = address + done;
        if (at < address)
            return false;
        uint64_t end = 0;
        bool known = false;
        const TMemoryBlock* block;
        const TImage* image;
        size_t segment = 0;
        if (!runAt(at, end, known, block, image, segment) || !known || end <= at)
            return false;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, end - at));
        if (block) {
            std::memcpy(to + done, block->Bytes.data() + (at - block->Address), n);
        } else {
            const auto& s = image->File.Segments()[segment];
            const uint64_t inSegment = at - image->Module->Base - s.Offset;
            // The part the file holds, then the zeros the loader adds.
            const size_t fromFile =
                inSegment < s.FileSize
                    ? static_cast<size_t>(std::min<uint64_t>(n, s.FileSize - inSegment))
                    : 0;
            if (fromFile && !image->File.ReadAt(s.FileOffset + inSegment, to + done, fromFile))
                return false;
            std::memset(to + done + fromFile, 0, n - fromFile);
        }
        done += n;
    }
    return true;
}

size_t TFactsMemory::ReadPrefix(uint64_t address, void* out, size_t length) const {
    auto* to = static_cast<uint8_t*>(out);
    size_t done = 0;
    // In pieces that end where a source ends, so that a piece is either known or not.
    while (done < length) {
        const uint64_t at = address + done;
        if (at < address)
            break;
        uint64_t end = 0;
        bool known = false;
        const TMemoryBlock* block;
        const TImage* image;
        size_t segment = 0;
        if (!runAt(at, end, known, block, image, segment) || !known || end <= at)
            break;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, end - at));
        // Read finds the same run again, so what can still fail is reading the module's file; that
        // piece is then not counted.
        if (!Read(at, to + done, n))
            break;
        done += n;
    }
    return done;
}

uint64_t TFactsMemory::FollowJumpThunk(uint64_t address) const {
    // Room for the longest form: 4 bytes of marker, 1 of prefix and 6 of jump. Near the end of a
    // run fewer may be readable, and 6 are enough for a bare jump.
    uint8_t code[11];
    const size_t length = ReadableLength(address, sizeof code);
    if (length < 6 || !Read(address, code, length))
        return address;
    size_t at = 0;
    static const uint8_t endbr[] = {0xF3, 0x0F, 0x1E, 0xFA};
    if (length >= 4 && std::memcmp(code, endbr, 4) == 0)
        at = 4;
    if (at < length && code[at] == 0xF2) // bound prefix
        ++at;
    if (at + 6 > length || code[at] != 0xFF || code[at + 1] != 0x25)
        return address;
    int32_t displacement;
    std::memcpy(&displacement, code + at + 2, 4);
    // The displacement is signed and counts from the end of the jump. For a stub at 0x1000 with
    // marker and prefix, `at` is 5, and a displacement of 0x2FF5 gives the cell 0x1000 + 5 + 6 +
    // 0x2FF5 = 0x4000.
    const uint64_t cell = address + at + 6 + static_cast<int64_t>(displacement);
    uint64_t target = 0;
    // A cell in a writable segment can be read only if a captured block covers it; otherwise, or
    // when it holds 0, the stub's own address is returned.
    return Read(cell, &target, sizeof target) && target ? target : address;
}

} // namespace faultlog
