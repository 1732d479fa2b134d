#pragma once
// The library's own debug data, carried in a module's module data: per source unit the code
// range it covers and a run of bit-packed line records that map code offsets to lines and
// routine names. Layout (little-endian), V being the module's data version:
//   [404 < V < 500: uint32 N and N bytes of routine records, skipped]
//   uint32 unit count; per unit: coded name, int32 first line, uint32 start offset, uint32 code
//   size, uint32 length of its line records, then the records.
// A code offset O stands for CodeAddress(module, O). Coded names: a length byte (from V 502 on,
// 0x80 set means "." and another coded name follow), then the bytes: XOR 0x62 before V 500,
// enciphered under the module's debug-data password after.
// Everything is read within its bounds: damaged data gives "not found".
#include "faultlog/core/debug_location.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace faultlog {

struct TMishapModuleInfo;
class TMishapModulesList;

// Reads code bytes for the prologue test (a live process's memory by default).
using TCodeReader = std::function<bool(uintptr_t address, void* out, size_t length)>;

// Looks the address up in the debug data of the module record; fills Detail 4, Address,
// UnitName, ClassName, ProcName, Line and LineOffset.
bool GetDebugDataLocation(const TMishapModuleInfo& module, uintptr_t address,
                          TMishapDebugInfo& entry, const TCodeReader& readCode = {});
// The same for the module of the list that holds the address.
bool GetDebugDataLocation(TMishapModulesList& modules, uintptr_t address, TMishapDebugInfo& entry);

// A coded name at `position` of the data; moves `position` past it. False when it runs past
// the end.
bool ReadDebugName(const TMishapModuleInfo& module, std::span<const uint8_t> data, size_t& position,
                   std::string& name);

// The routine of the module's exported-routine list whose extent holds the address (lengths
// measured on first use); `index` is where the search ended.
bool FindExportByAddress(uintptr_t address, TMishapModuleInfo& module, size_t& index,
                         const TCodeReader& readCode = {});
// An exported (possibly mangled) name as unit, class and routine: the parameter list goes, the
// last part is the routine, the one before it the class; Detail 2.
bool ExportNameToLocation(const std::string& name, TMishapDebugInfo& entry);
// Bytes from `address` to the end of the first return instruction, walking whole instructions;
// 1 when no return comes within `limit` bytes or the code cannot be read.
uint32_t GetRoutineLength(uintptr_t address, uint32_t limit = 0x7FFFFFFF,
                          const TCodeReader& readCode = {});

// Demangles an Itanium name (a plain name stays) and drops its parameter list.
std::string DemangledRoutineName(const std::string& name);
// Splits "ns::Class::Method" at its top-level "::" (template arguments kept whole).
void SplitQualifiedRoutine(const std::string& name, std::string& className, std::string& routine);

} // namespace faultlog
