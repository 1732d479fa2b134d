#pragma once
// One code location as the call stacks and the listing show it: how much is known of it, the
// module, the source unit, class, routine and line.
#include <cstdint>
#include <string>

namespace faultlog {

struct TMishapModuleInfo;

enum TMishapDebugDetail : uint8_t {
    ddNone = 0,             // not even the module
    ddModule = 1,           // the module only
    ddProcedure = 2,        // a routine without unit
    ddUnitAndProcedure = 3, // unit and routine, no line
    ddSourceCode = 4,       // the line too
};

struct TMishapDebugInfo {
    uint8_t Detail = ddNone;
    TMishapModuleInfo* Module = nullptr;
    uint64_t ThreadID = 0;
    uint8_t Running = 0;
    uint8_t Role = 0;
    uint8_t IsLeak = 0;
    std::string LeakType;
    uint64_t LeakSize = 0;
    uint32_t LeakCount = 0;
    uintptr_t Address = 0;
    std::string UnitName;
    std::string ClassName;
    std::string ProcName;
    int32_t Line = 0;
    int32_t LineOffset = 0;
    std::string ThreadName;
    // Found in the library's own code, which is shown as its module alone.
    bool OwnCode = false;
};

} // namespace faultlog
