#pragma once
// Call stacks: the code locations that tell what a thread was doing, each resolved to module,
// unit, class, routine and line. A report's stacks are walked frame by frame with the modules'
// call-frame rules (stack_unwind.h) as far as those lead, and on from the next return address
// whose rules lead to the outermost frame; only what no walk reaches is scanned for values that
// point just behind a call instruction (which may be left over from earlier calls; frame
// pointers are not followed). Everything is read from the facts of the reported process (its
// captured stacks and its modules' files), so a value on the stack is followed only where those
// facts hold bytes.
#include "faultlog/core/debug_location.h"
#include "faultlog/core/facts_memory.h"
#include "faultlog/core/modules_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace faultlog {

class TMishapModuleOptions;

// The module records of the reported process, registered from its files on first use, and the
// resolution of its addresses.
class TLocationResolver {
public:
    explicit TLocationResolver(std::shared_ptr<const TFaultFacts> facts);
    TLocationResolver(const TLocationResolver&) = delete;
    TLocationResolver& operator=(const TLocationResolver&) = delete;

    const TFactsMemory& Memory() const { return memory_; }
    const TFaultFacts& Facts() const { return memory_.Facts(); }

    // The record of the module that holds the address; null when none does.
    TMishapModuleInfo* ModuleByAddress(uint64_t address);

    // Resolves one address: the module's own debug data, then its debug-information sources
    // (map, TD32, JDBG, DWARF), then its exported routines.
    void FillDebugInfo(uint64_t address, uint64_t threadId, TMishapDebugInfo& entry, uint8_t role,
                       uint8_t running);

private:
    TFactsMemory memory_;
    TMishapModulesList modules_;
    std::vector<bool> registered_; // per module of the facts
};

// Entries in list order; the list keeps the module records its entries point to.
class TMishapStackList {
public:
    explicit TMishapStackList(std::shared_ptr<TLocationResolver> resolver = nullptr)
        : Resolver(std::move(resolver)) {}

    size_t Count() const { return items_.size(); }
    TMishapDebugInfo& Items(size_t index) { return *items_.at(index); }
    const TMishapDebugInfo& Items(size_t index) const { return *items_.at(index); }
    void Add(std::unique_ptr<TMishapDebugInfo> entry) { items_.push_back(std::move(entry)); }
    void Delete(size_t index) { items_.erase(items_.begin() + static_cast<long>(index)); }

    std::shared_ptr<TLocationResolver> Resolver;

private:
    std::vector<std::unique_ptr<TMishapDebugInfo>> items_;
};

// Points a list made with another resolver at this one: its entries take this resolver's module
// records (a list handed over to a handling whose facts are its own copy).
void RebindCallStack(TMishapStackList& list, std::shared_ptr<TLocationResolver> resolver);

// Shown: Detail 4 always, 2 with CallStackFlags 0x01, 3 with 0x02; 0 and 1 never.
bool IsShownEntry(uint8_t detail, uint8_t callStackFlags);

// What one scan may add and what it counted.
struct TStackScanParameters {
    uint8_t KindMask = 31;   // a bit per detail level that may enter the list
    int32_t MaxCount = -1;   // no limit
    int32_t FirstIndex = -1; // keep from the first candidate on
    bool AddCallTargets = true;
    bool UseDebugInfo = true;
    uint8_t Running = 1;
    uint64_t ThreadID = 0;
    int32_t Candidates = 0;
    int32_t Kept = 0;
};

// Slots of 8 bytes, a window of this many bytes above the stack pointer, readability probed in
// runs, and a cap on the entries.
constexpr uint64_t kStackScanWindow = 102400;
constexpr uint64_t kReadabilityRun = 400;
constexpr size_t kMaxStackEntries = 1024;

// Resolves one address and appends it when the parameters let it in.
void AddStackEntry(TMishapStackList& list, uint64_t address, uint8_t role,
                   TStackScanParameters& parameters);
// Appends the exception address (when not 0, as the entry of role 1) and every return address
// found between the stack pointer and the stack top, then cleans the new entries up.
void ScanStackForCalls(TMishapStackList& list, uint64_t firstAddress, uint64_t stackPointer,
                       uint64_t stackTop, TStackScanParameters& parameters);
// A new list with that scan.
std::unique_ptr<TMishapStackList> BuildCallStack(std::shared_ptr<TLocationResolver> resolver,
                                                 uint64_t firstAddress, uint64_t stackPointer,
                                                 uint64_t stackTop,
                                                 TStackScanParameters parameters);
// Hides doubles and the stale return addresses between a routine and its call target, from
// entry `from` on.
void CleanCallStack(TMishapStackList& list, size_t from);

// The start of the call instruction that ends right before `returnAddress`, when the 7 bytes
// before it hold one of the recognised call forms (the rules of the stack scan); 0 otherwise.
// For a direct call, `target` receives its target.
uint64_t CallBeforeReturnAddress(const TFactsMemory& memory, uint64_t returnAddress,
                                 uint64_t& target);

// The whole stack of a report: the exception thread (from the exception address), its
// creator's stack copy, then every other thread the options show (class-library threads with
// CallStackFlags 0x04, the others with 0x08), each with its creator's copy.
std::unique_ptr<TMishapStackList> BuildReportCallStack(std::shared_ptr<TLocationResolver> resolver,
                                                       uint8_t callStackFlags);

// The library's own source files (generated by the build): locations in them are reduced to
// their module, except while the library reports an internal error of its own.
bool IsOwnSourceUnit(const std::string& unitName);
void SetReportingInternalError(bool reporting);

} // namespace faultlog
