// kx_leakdemo: loses the fault demonstration's memory and ends. Built in the sanitizer
// configuration, where the sanitizers' leak checker reports it at the end, for the side check of
// the leak catcher (tools/leak_side_check.sh).
#include "leak_sites.h"

#include <cstring>

namespace {
// Unoptimised code leaves the lost blocks' addresses in stack slots below main's frame, where
// the leak checker, which scans the stack, would take them for references: they are wiped.
__attribute__((noinline)) void wipeStackBelow() {
    volatile char slots[16384];
    std::memset(const_cast<char*>(slots), 0, sizeof slots);
}
} // namespace

int main() {
    faultdemo::LoseMemory();
    wipeStackBelow();
    return 0;
}
