#pragma once
// Routines by name in the older build's debug data: from data version 405 on it starts with the
// routine-name block, a uint32 byte length, then records of a coded name (a length byte and
// that many bytes, each XOR 0x62), a uint32 offset from the module's base and a uint32 size.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace faultlog_config {

struct TRoutineName {
    std::string Name; // at most 255 bytes are kept
    uint32_t Offset = 0;
    uint32_t Size = 0;
};

// The block as the build step writes it.
std::vector<uint8_t> BuildRoutineNameBlock(const std::vector<TRoutineName>& routines);

// The offset of the first routine whose name equals `name` exactly. Records are read until the
// block (or the data) ends; a record cut short ends the search.
std::optional<uint32_t> FindRoutineOffset(std::span<const uint8_t> debugData,
                                          const std::string& name);

// In the running module: the routine's address, or 0 when the module carries no such name (or
// no module data of a version that has the block).
uintptr_t MishapRoutineByName(const std::string& name);
// Patches the routine found by name with the replacement (the entry patch); the trampoline, or
// null when the name is not found.
void* HookRoutineByName(const std::string& name, void* replacement);
// The routine by its name in the debug data, else by its exported name in the loaded shared
// library `moduleName`. With a replacement and an address: the trampoline of the patch; without
// a replacement: the address. Null when neither finds it.
void* HookRoutineByNameEx(const std::string& qualifiedName, const std::string& moduleName,
                          const std::string& exportedName, void* replacement);

} // namespace faultlog_config
