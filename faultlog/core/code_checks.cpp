/*
 * Recognises how a routine begins from bytes copied out by guarded reads, and rewrites short data
 * versions in their long form.
 */
#include "faultlog/core/code_checks.h"

#include "faultlog/core/memory_helpers.h"
#include "platform/process_info.h"

#include <cstdlib>
#include <cstring>

namespace faultlog {

void NormalizeDataVersion(uint16_t& version) {
    // 601 leaves 1 and becomes 6001, which is outside the range, so a second call changes nothing.
    if (version >= 600 && version <= 602)
        version = static_cast<uint16_t>(version % 600 + 6000);
}

bool StartsWithPushEbx(uintptr_t address) {
    uint8_t b;
    return platform::readMemory(reinterpret_cast<const void*>(address), &b, 1) && b == 0x53;
}

bool HasFramePrologue(uintptr_t address) {
    uint8_t code[8] = {};
    const size_t n = platform::readableLength(reinterpret_cast<const void*>(address), sizeof code);
    if (n < 3 || !platform::readMemory(reinterpret_cast<const void*>(address), code, n))
        return false;
    size_t at = 0;
    static const uint8_t endbr64[] = {0xF3, 0x0F, 0x1E, 0xFA};
    // Seven bytes are the marker's 4 plus the shortest prologue's 3.
    if (n >= 7 && std::memcmp(code, endbr64, sizeof endbr64) == 0)
        at = 4;
    const uint8_t* p = code + at;
    const size_t left = n - at;
    if (left >= 3 && p[0] == 0x55 && p[1] == 0x8B && p[2] == 0xEC)
        return true;
    return left >= 4 && p[0] == 0x55 && p[1] == 0x48 &&
           ((p[2] == 0x89 && p[3] == 0xE5) || (p[2] == 0x8B && p[3] == 0xEC));
}

bool AllocMemHasFramePrologue() {
    // The address taken may be that of a jump to the routine, whose own first bytes are wanted.
    return HasFramePrologue(FollowJumpThunk(reinterpret_cast<uintptr_t>(&std::calloc)));
}

} // namespace faultlog
