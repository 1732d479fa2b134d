/*
 * Takes its bytes through the platform layer and dereferences no foreign address itself, so an
 * unreadable one ends in false or, for FollowJumpThunk, in the address it was given.
 */
#include "faultlog/core/memory_helpers.h"

#include "platform/process_info.h"

#include <cstring>

namespace faultlog {

bool IsReadableMemory(const void* address, size_t length) {
    return address && platform::isReadable(address, length);
}

uintptr_t FollowJumpThunk(uintptr_t address) {
    // Eleven bytes hold the longest stub: 4 of end-branch marker, 1 of prefix and 6 of jump.
    uint8_t code[11];
    if (!platform::readMemory(reinterpret_cast<const void*>(address), code, sizeof code))
        return address;
    size_t at = 0;
    static const uint8_t endbr64[] = {0xF3, 0x0F, 0x1E, 0xFA};
    if (std::memcmp(code, endbr64, sizeof endbr64) == 0)
        at = 4;
    if (code[at] == 0xF2) // bound prefix of the branch-tracking stubs
        ++at;
    if (at + 6 > sizeof code || code[at] != 0xFF || code[at + 1] != 0x25)
        return address;
    int32_t displacement;
    std::memcpy(&displacement, code + at + 2, sizeof displacement);
    // The displacement counts from the end of the jump: for a stub at 0x1000 with a marker (at =
    // 4), 0x2FF6 gives 0x1000 + 4 + 6 + 0x2FF6 = 0x4000.
    const uintptr_t cell = address + at + 6 + static_cast<intptr_t>(displacement);
    uintptr_t target;
    if (!platform::readMemory(reinterpret_cast<const void*>(cell), &target, sizeof target))
        return address;
    return target;
}

uintptr_t StackTop() {
    return platform::currentThreadStack().High;
}

uintptr_t CurrentStackPosition() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

bool THModuleStream::ReadChecked(void* out, size_t count) {
    const uint8_t* at = base_ + position_;
    if (!platform::readMemory(at, out, count))
        return false;
    position_ += count;
    return true;
}

} // namespace faultlog
