#pragma once
// The leak catcher and the library. The catcher (faultlog/editor-build, linked only into the
// programs that carry it) tracks the program's blocks and, once the program has ended, hands
// each leak to procedures that the library installs when it starts. By then the program's and
// the library's own static objects are gone, so those procedures only collect the leaks; the
// reporter process, started for them, makes the report, shows it, logs and sends it. A block
// written past its end and a block freed twice are reported while the program runs.
#include "faultlog/core/fault_facts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace faultlog {

class TMishapModuleOptions;
class TMishapStackList;

// Return addresses kept per block.
constexpr size_t kLeakStackDepth = 35;

// The catcher's switches (module data).
enum : uint8_t {
    lkActive = 0x01,        // the catcher tracks the program's blocks
    lkMergeChildren = 0x02, // the blocks an object's constructor allocated count as the object's
    lkKnownObjects = 0x04,  // objects the programs keep until they end are no leaks
    lkFreeLeaks = 0x08,     // free the leaked blocks at the end (kept, not acted on)
    lkCheckBlocks = 0x10,   // report a block written past its end and a block freed twice
};

// The switches of module data bytes: the byte after the header, from version 6000 on (600 to
// 602 count as 6000 to 6002); 0 for older, damaged or foreign data.
uint8_t LeakSwitchesOfModuleData(const std::vector<uint8_t>& data);
// Those of a module's file; 0 when it carries none.
uint8_t ReadLeakSwitches(const std::string& moduleFile);

// The procedures the catcher calls; any may be missing. OnLeaksStart reports a failure by
// throwing. The address of the block faults is the return address of the freeing call.
struct TLeakProcedures {
    void (*OnLeaksStart)() = nullptr;
    void (*OnLeakAdd)(const char* name, uint64_t size, uint32_t count,
                      const uintptr_t* stack) = nullptr; // kLeakStackDepth addresses
    void (*OnLeaksShow)() = nullptr;
    void (*OnLeaksDone)() = nullptr;
    void (*OnMemoryOverrun)(uintptr_t returnAddress) = nullptr;
    void (*OnMultipleFree)(uintptr_t returnAddress) = nullptr;
};

// What the catcher and the library share. Constant-initialised and never destroyed: it is read
// before the first and after the last static object of the program.
struct TLeakCatcherLink {
    bool Active = false; // set by the catcher when it tracks
    uint8_t Switches = 0;
    TLeakProcedures Procedures; // set by the library
};
extern TLeakCatcherLink LeakCatcherLink;

// While a thread holds one, the blocks it makes are the library's, not the program's: the
// catcher does not track them. A name look-up that a send gave up runs on past the program's
// end, holding such blocks.
extern __attribute__((tls_model("initial-exec"))) thread_local int LeakUntrackedDepth;
struct TUntrackedBlocks {
    TUntrackedBlocks() { ++LeakUntrackedDepth; }
    ~TUntrackedBlocks() { --LeakUntrackedDepth; }
    TUntrackedBlocks(const TUntrackedBlocks&) = delete;
    TUntrackedBlocks& operator=(const TUntrackedBlocks&) = delete;
};

// At the library's start: installs the procedures when the catcher is active, and notes what
// the report at the end needs (the module, the start time, the temporary folder).
void InstallLeakProcedures();
// At the library's stop, when the catcher is active: the running options are kept, and go into
// the options file when leaks are to be reported.
void SaveOptionsForLeakReport();
// The options file of a process's module in the private folder of its leak report.
std::string LeakOptionsFileName(const std::string& folder, uintptr_t moduleHandle,
                                pid_t processId);

// The leaks of the facts as one call stack: every address resolved; a leak keeps its entries
// that name a routine or more, and is dropped when the first of them has no line. The totals and
// the address count what was kept; the address is the first entry's when all leaks share it.
struct TLeakList {
    std::shared_ptr<TMishapStackList> Stack;
    uint64_t TotalSize = 0;
    uint64_t TotalCount = 0;
    uint64_t Address = 0;
};
TLeakList BuildLeakList(std::shared_ptr<const TFaultFacts> facts);
// "Memory Leak: Total size=... - Count=..." in the options' texts.
std::string LeakMessage(const TMishapModuleOptions& options, uint64_t totalSize,
                        uint64_t totalCount);

// The reporter's part: the leaks of the facts reported as one EMemoryLeak, in direct mode,
// with the options the program left in its options file. The answer is the reporter's exit
// code (the program has ended already: always go on).
int RunLeakReporter(const TFaultFacts& facts);

} // namespace faultlog
