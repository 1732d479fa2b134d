#pragma once
// The memory of a reported process as its facts know it: the captured blocks (stacks, the code
// around the exception, the dump) at their original addresses, and the loadable segments of its
// modules as their files hold them. Reports read memory only through this view, never the
// memory of the process that builds them, so the reporter process and the process itself build
// the same report. Bytes of a module's writable segments are not known (the run changed them):
// such ranges count as readable, as they were mapped, but cannot be read. Where captured blocks
// overlap (a thread creator's copy of its stack lies over the stack it has at the fault), a block
// taken at the fault comes before such a copy, which holds what stood there earlier; the block a
// walk reads (PreferBlock) comes before both.
#include "faultlog/core/fault_facts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace faultlog {

class TFactsMemory {
public:
    explicit TFactsMemory(std::shared_ptr<const TFaultFacts> facts);
    ~TFactsMemory();
    TFactsMemory(const TFactsMemory&) = delete;
    TFactsMemory& operator=(const TFactsMemory&) = delete;

    const TFaultFacts& Facts() const { return *facts_; }
    const std::shared_ptr<const TFaultFacts>& SharedFacts() const { return facts_; }

    // Every byte of the range was captured or lies in a readable segment of a module.
    bool IsReadable(uint64_t address, size_t length) const;
    // Copies the range; false unless every byte of it is known.
    bool Read(uint64_t address, void* out, size_t length) const;
    // Copies the known bytes from `address` on, at most `length`; how many it copied.
    size_t ReadPrefix(uint64_t address, void* out, size_t length) const;
    // How many bytes from `address` on count as readable, at most `length`.
    size_t ReadableLength(uint64_t address, size_t length) const;
    // The block whose bytes come first while one stack is walked; null for none. Returns the
    // one preferred before.
    const TMemoryBlock* PreferBlock(const TMemoryBlock* block) const;

    // The routine an import stub (a PLT entry: an optional end-branch marker and bound prefix,
    // then "jmp *cell(%rip)") jumps to, when its cell can be read; else the address itself.
    uint64_t FollowJumpThunk(uint64_t address) const;

private:
    struct TImage;
    // The run of known bytes that holds `address`: where it starts and ends, and whether its
    // bytes can be read. False when no source holds the address.
    bool runAt(uint64_t address, uint64_t& end, bool& bytesKnown, const TMemoryBlock*& block,
               const TImage*& image, size_t& segment) const;
    const TImage* imageOf(uint64_t address) const;
    // 0 for the preferred block, 1 for one taken at the fault, 2 for a creator's copy.
    int rankOf(const TMemoryBlock* block) const;

    std::shared_ptr<const TFaultFacts> facts_;
    std::vector<const TMemoryBlock*> blocks_;             // by address
    mutable std::vector<std::unique_ptr<TImage>> images_; // one per module, opened on first use
    mutable const TMemoryBlock* preferred_ = nullptr;
};

} // namespace faultlog
