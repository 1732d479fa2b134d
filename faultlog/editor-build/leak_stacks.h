#pragma once
// What the leak report knows of the process once it has ended: which memory can be read (one
// look at the process's mappings), which words are return addresses (the call forms of the
// stack scan, read through the modules' files), the routines that hold code addresses (the
// modules' symbols), constructors, allocation helpers, and the objects among the blocks (a
// first word that points into a class's virtual table).
#include "faultlog/core/facts_memory.h"
#include "faultlog/core/leak_procedures.h"
#include "faultlog/editor-build/leak_blocks.h"
#include "platform/elf_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace faultlog {

// The process's mappings as /proc/self/maps showed them at one moment, with a small cache of the
// pages asked about last.
class TLeakMemoryMap {
public:
    // False when the mappings cannot be read.
    bool Load();
    // Parses the text of /proc/self/maps (tests give their own).
    void Parse(const std::string& text);
    bool IsReadable(uintptr_t address, size_t length) const;
    // Readable and not writable (where virtual tables lie once the program runs).
    bool IsReadOnly(uintptr_t address, size_t length) const;

private:
    struct TRegion {
        uintptr_t Start = 0;
        uintptr_t End = 0;
        bool Readable = false;
        bool Writable = false;
    };
    const TRegion* regionOf(uintptr_t address) const;
    bool covered(uintptr_t address, size_t length, bool readOnly) const;

    std::vector<TRegion> regions_; // by address
    static constexpr size_t kCacheSize = 64;
    mutable std::array<uintptr_t, kCacheSize> cachedPage_{};
    mutable std::array<const TRegion*, kCacheSize> cachedRegion_{};
};

// The class of an object whose first word is a virtual-table pointer: the type record behind the
// table, or null when the block holds data.
const std::type_info* LeakObjectType(const void* block, size_t size, const TLeakMemoryMap& map);

// Code of the process's modules, read through their files.
class TLeakCode {
public:
    explicit TLeakCode(std::shared_ptr<const TFaultFacts> modules);

    // The start of the call instruction that returns to `returnAddress`; 0 when none is there.
    uintptr_t CallBefore(uintptr_t returnAddress);
    // The start of the routine that holds a code address; 0 when no symbol covers it.
    uintptr_t RoutineStart(uintptr_t address);
    // The class whose constructor holds the address; empty when it is no constructor.
    const std::string& ConstructorClass(uintptr_t address);
    // Operator new or an allocator's allocate.
    bool IsAllocationHelper(uintptr_t address);
    // The demangled name of the routine that holds the address; empty when none is known.
    const std::string& RoutineName(uintptr_t address);

    // The entries that return to a call, moved back to that call, the rest squeezed out.
    TLeakStack Clean(const TLeakStack& stack);
    // Shifts the stack so that its first entry outside allocation helpers (and, for an object,
    // outside constructors) comes first; false (unchanged) when there is none.
    bool CutAtCreation(TLeakStack& stack, bool object);

private:
    struct TRoutine {
        uintptr_t Start = 0;
        std::string Name; // demangled
        std::string ConstructorClass;
        bool AllocationHelper = false;
    };
    struct TModuleSymbols {
        bool Loaded = false;
        std::vector<uint64_t> Starts; // offsets from the base, sorted
        std::vector<uint64_t> Ends;
        std::vector<platform::TElfSymbol> Symbols; // by start, names mangled
    };
    const TRoutine& routineOf(uintptr_t address);

    TFactsMemory memory_;
    std::vector<TModuleSymbols> symbols_; // per module of the facts
    std::unordered_map<uintptr_t, uintptr_t> calls_;
    std::unordered_map<uintptr_t, uintptr_t> routineStarts_;
    std::unordered_map<uintptr_t, TRoutine> routines_;
    TRoutine none_;
};

// Parsing demangled routine names: the class of a constructor ("ns::T<int>::T(int)" gives
// "ns::T<int>"), or empty; whether the routine is operator new or an allocator's allocate.
std::string ConstructorClassOfName(const std::string& demangled);
bool IsAllocationHelperName(const std::string& demangled);

} // namespace faultlog
