#pragma once
// Small checks of machine code and of module data versions. Every read of code is guarded by
// the readability test, so an address that points nowhere gives false.
#include <cstdint>

namespace faultlog {

// Module data written as 600, 601 or 602 means 6000, 6001 or 6002; other values stay.
void NormalizeDataVersion(uint16_t& version);

// The routine begins with "push rbx" (0x53).
bool StartsWithPushEbx(uintptr_t address);
// The routine sets up a frame: "push ebp; mov ebp, esp" (55 8B EC), or its 64-bit forms
// (55 48 89 E5, 55 48 8B EC), after an optional end-branch marker.
bool HasFramePrologue(uintptr_t address);
// The same test for the run time's zero-filling allocation routine.
bool AllocMemHasFramePrologue();

} // namespace faultlog
