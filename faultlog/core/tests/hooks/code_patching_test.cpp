// Patching of this process: routine entries (twice, a short jump and a RIP-relative first
// instruction, a far replacement), a virtual slot, GOT slots of a test library and of this
// program, and the full restore.
#include "faultlog/core/code_patching.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace faultlog;

// Routines with known first bytes.
asm(R"(
    .text
    .globl kx_short_jump_entry
    .type kx_short_jump_entry, @function
kx_short_jump_entry:
    jmp 1f
    nop; nop; nop; nop; nop; nop; nop; nop
1:  mov $7, %eax
    ret
    .globl kx_rip_first
    .type kx_rip_first, @function
kx_rip_first:
    mov kx_rip_value(%rip), %eax
    add $1, %eax
    ret
    .globl kx_plain
    .type kx_plain, @function
kx_plain:
    push %rbx
    mov $5, %eax
    add %edi, %eax
    pop %rbx
    ret
    .data
kx_rip_value: .long 41
    .text
)");

// The first three are the assembler routines above, which return 7, 42 and 5 plus the argument.
// The last belongs to the test library.
extern "C" int kx_short_jump_entry();
extern "C" int kx_rip_first();
extern "C" int kx_plain(int);
extern "C" ssize_t kx_target_write(int fd, const void* data, size_t size);

// Outside an anonymous namespace, so that the compiler cannot know every class of it and must
// call through the table.
struct KxShape {
    // The order of declaration fixes the slots: Sides is slot 0 and Corners slot 1, the one the
    // tests patch.
    virtual int Sides() const;
    virtual int Corners() const;
    virtual ~KxShape();
};
int KxShape::Sides() const {
    return 3;
}
int KxShape::Corners() const {
    return 3;
}
KxShape::~KxShape() = default;
// Kept out of line so that the caller's knowledge of the object's class cannot turn this into a
// direct call, which would bypass a patched slot.
__attribute__((noinline)) int kxCallCorners(const KxShape* s) {
    return s->Corners();
}

namespace {
using Shape = KxShape;
// A virtual call passes the object as its first argument, so a free function taking a pointer to
// it can fill the slot.
int squareCorners(const Shape*) {
    return 4;
}
int callCorners(const Shape* s) {
    return kxCallCorners(s);
}

// Trampolines to the unpatched code. Each must be set from the result of the hooking call before
// the hooked routine is called, since the replacements call through them.
int (*shortOriginal)() = nullptr;
int (*ripOriginal)() = nullptr;
int (*plainOriginal)(int) = nullptr;
int shortReplacement() {
    return 100 + shortOriginal();
}
int ripReplacement() {
    return 1000 + ripOriginal();
}
int plainReplacement(int x) {
    return 10 * plainOriginal(x);
}

int writes = 0;
// Counts the call and reports full success without writing, so callers see the same result as from
// a real write to /dev/null.
ssize_t countingWrite(int, const void*, size_t size) {
    ++writes;
    return static_cast<ssize_t>(size);
}

// The protection of the mapping that holds `p`, as the kernel lists it ("r-xp").
std::string protectionAt(const void* p) {
    const auto address = reinterpret_cast<uintptr_t>(p);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long low = 0, high = 0;
        // Four permission letters and the closing zero, matching the %4s below.
        char perms[5] = {};
        // The end address of a mapping is exclusive, so a pointer equal to it belongs to the next
        // one.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &low, &high, perms) == 3 && address >= low &&
            address < high)
            return perms;
    }
    return "";
}

std::vector<uint8_t> bytesAt(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    // Returns a copy, which still shows the old bytes after the code has been patched.
    return {b, b + n};
}

ssize_t writeThroughOwnImport(int fd, const void* data, size_t size) {
    // Reading the address through a volatile pointer keeps a reference to the imported write in
    // the program, whatever the optimiser does with the call below.
    auto* volatile w = &::write;
    (void)w;
    return ::write(fd, data, size);
}
} // namespace

TEST(CodePatching, EntriesPatchedOnceAndRelocated) {
    // Taken before any patching, to prove later that unhooking restores the entry byte for byte.
    const auto shortBytes = bytesAt(reinterpret_cast<void*>(&kx_short_jump_entry), 16);
    const auto ripBytes = bytesAt(reinterpret_cast<void*>(&kx_rip_first), 16);
    auto* t1 = HookProcedureEx(reinterpret_cast<void*>(&kx_short_jump_entry),
                               reinterpret_cast<void*>(&shortReplacement), "short");
    shortOriginal = reinterpret_cast<int (*)()>(t1);
    // The replacement adds 100 to the original's 7. The original starts with a two-byte relative
    // jump, which must still reach its target when run from the trampoline.
    EXPECT_EQ(kx_short_jump_entry(), 107);
    // Hooking it again patches nothing and gives the same trampoline.
    EXPECT_EQ(HookProcedureEx(reinterpret_cast<void*>(&kx_short_jump_entry),
                              reinterpret_cast<void*>(&shortReplacement), "short"),
              t1);
    EXPECT_EQ(kx_short_jump_entry(), 107);

    ripOriginal = reinterpret_cast<int (*)()>(HookProcedureEx(
        reinterpret_cast<void*>(&kx_rip_first), reinterpret_cast<void*>(&ripReplacement), "rip"));
    // The load yields 41, the original adds 1 and the replacement 1000. Its address is relative to
    // the instruction, so the moved copy needs an adjusted offset to read the same value.
    EXPECT_EQ(kx_rip_first(), 1042);

    // A hook can be removed by its trampoline, as here, or by the address of the routine, as for
    // the second one below.
    EXPECT_TRUE(UnhookProcedure(t1));
    EXPECT_EQ(bytesAt(reinterpret_cast<void*>(&kx_short_jump_entry), 16), shortBytes);
    EXPECT_EQ(kx_short_jump_entry(), 7);
    // The first removal ended the hook, so there is nothing left to undo.
    EXPECT_FALSE(UnhookProcedure(t1));
    EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(&kx_rip_first)));
    EXPECT_EQ(bytesAt(reinterpret_cast<void*>(&kx_rip_first), 16), ripBytes);
    EXPECT_EQ(kx_rip_first(), 42);

    EXPECT_THROW(HookProcedureEx(nullptr, reinterpret_cast<void*>(&ripReplacement), "none"),
                 EProcNull);
}

TEST(CodePatching, FarReplacementUsesAnAbsoluteJump) {
    // A replacement more than 2 GB away: "mov eax, 99; ret".
    const uintptr_t far =
        (reinterpret_cast<uintptr_t>(&kx_plain) + (uintptr_t{64} << 30)) & ~uintptr_t{0xFFFF};
    // The address is 64 GB above the routine, beyond the 2 GB reach of a 32-bit relative jump.
    // MAP_FIXED_NOREPLACE makes the call fail when something is already mapped there, instead of
    // replacing it.
    void* page = mmap(reinterpret_cast<void*>(far), 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    const uint8_t code[] = {0xB8, 99, 0, 0, 0, 0xC3};
    std::memcpy(page, code, sizeof code);
    // The code is copied in while the page is writable; only then does it become executable and
    // lose the write permission.
    ASSERT_EQ(mprotect(page, 4096, PROT_READ | PROT_EXEC), 0);
    // An indirect jump through the next bytes takes 6 bytes, and the 64-bit address stored behind
    // it 8 more.
    EXPECT_EQ(JumpLength(reinterpret_cast<void*>(&kx_plain), page), 14u);
    const auto before = bytesAt(reinterpret_cast<void*>(&kx_plain), 16);
    auto* t = reinterpret_cast<int (*)(int)>(
        HookProcedureEx(reinterpret_cast<void*>(&kx_plain), page, "plain"));
    EXPECT_EQ(kx_plain(1), 99);
    // The trampoline still runs the original while the entry is patched: 5 + 1.
    EXPECT_EQ(t(1), 6);
    EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(&kx_plain)));
    EXPECT_EQ(bytesAt(reinterpret_cast<void*>(&kx_plain), 16), before);
    // A near one: 5 bytes.
    plainOriginal = reinterpret_cast<int (*)(int)>(HookProcedureEx(
        reinterpret_cast<void*>(&kx_plain), reinterpret_cast<void*>(&plainReplacement), "plain"));
    // The original gives 5 + 2 and the replacement multiplies that by 10.
    EXPECT_EQ(kx_plain(2), 70);
    EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(&kx_plain)));
    // Unmapped only after the hook into this page is gone; a patched entry would otherwise jump
    // into unmapped memory.
    munmap(page, 4096);
}

TEST(CodePatching, VirtualSlot) {
    Shape s;
    // The first word of an object with virtual functions points to its class's table, so patching
    // the table affects every object of the class.
    void** table = *reinterpret_cast<void***>(&s);
    EXPECT_EQ(callCorners(&s), 3);
    // The table lies where the loader made it read-only once relocated, and stays so.
    EXPECT_EQ(protectionAt(table + 1), "r--p");
    void* original = PatchVirtualSlot(table, 1, reinterpret_cast<void*>(&squareCorners));
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(callCorners(&s), 4);
    // The slot had to be made writable for the change, and the protection must be back afterwards.
    EXPECT_EQ(protectionAt(table + 1), "r--p");
    // Patching again returns the routine from before the first patch, not the replacement now in
    // the slot, so the way back is not lost.
    EXPECT_EQ(PatchVirtualSlot(table, 1, reinterpret_cast<void*>(&squareCorners)), original);
    EXPECT_TRUE(RestoreVirtualSlot(table, 1));
    EXPECT_FALSE(RestoreVirtualSlot(table, 1));
    EXPECT_EQ(callCorners(&s), 3);
    void* heap[2] = {nullptr, nullptr};
    EXPECT_EQ(PatchVirtualSlot(heap, 0, reinterpret_cast<void*>(&squareCorners)), nullptr);
}

TEST(CodePatching, GotSlotsOfALibraryAndOfThisProgram) {
    const std::string library = std::string(KX_BINARY_DIR) + "/faultlog/core/libkx_patch_target.so";
    // /dev/null reports every write as complete, so the results look the same with and without the
    // hook and only the counter shows which routine ran.
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    writes = 0;
    EXPECT_EQ(kx_target_write(fd, "abc", 3), 3);
    void* old = nullptr;
    ASSERT_TRUE(TryHookDllProcedureEx({"libkx_patch_target.so"}, "libc.so.6", "write",
                                      reinterpret_cast<void*>(&countingWrite), old, false));
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(kx_target_write(fd, "abcd", 4), 4);
    // Only the second call counts, as the first came before the hook.
    EXPECT_EQ(writes, 1);
    // An import the library does not use.
    void* unused = nullptr;
    // The last argument chooses how a failure is reported: true returns false, while false throws
    // EHookingError, as the next check shows.
    EXPECT_FALSE(TryHookDllProcedureEx({"libkx_patch_target.so"}, "libc.so.6", "fork",
                                       reinterpret_cast<void*>(&countingWrite), unused, true));
    EXPECT_THROW(TryHookDllProcedureEx({"libkx_patch_target.so"}, "libc.so.6", "fork",
                                       reinterpret_cast<void*>(&countingWrite), unused, false),
                 EHookingError);

    // This program's own import of write.
    char self[4096] = {};
    // readlink adds no closing zero, so one byte less than the buffer is offered and the zeros it
    // was filled with end the path.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    ASSERT_TRUE(TryHookDllProcedureEx({self}, "libc.so.6", "write",
                                      reinterpret_cast<void*>(&countingWrite), old, false));
    EXPECT_EQ(writeThroughOwnImport(fd, "x", 1), 1);
    // The counter goes on from 1, so this call from the program itself reached the replacement
    // too.
    EXPECT_EQ(writes, 2);

    // Everything goes back at stop.
    PatchingDone();
    EXPECT_EQ(kx_target_write(fd, "abc", 3), 3);
    EXPECT_EQ(writeThroughOwnImport(fd, "x", 1), 1);
    // Still 2: both calls after the restore went to the real write.
    EXPECT_EQ(writes, 2);
    close(fd);
}

// Leaves two entry hooks and a virtual slot in place together, then expects one PatchingDone to
// undo them all without separate unhooking.
TEST(CodePatching, FullRestoreAtStop) {
    Shape s;
    void** table = *reinterpret_cast<void***>(&s);
    const auto ripBytes = bytesAt(reinterpret_cast<void*>(&kx_rip_first), 16);
    const auto plainBytes = bytesAt(reinterpret_cast<void*>(&kx_plain), 16);
    ripOriginal = reinterpret_cast<int (*)()>(HookProcedureEx(
        reinterpret_cast<void*>(&kx_rip_first), reinterpret_cast<void*>(&ripReplacement), "rip"));
    plainOriginal = reinterpret_cast<int (*)(int)>(HookProcedureEx(
        reinterpret_cast<void*>(&kx_plain), reinterpret_cast<void*>(&plainReplacement), "plain"));
    PatchVirtualSlot(table, 1, reinterpret_cast<void*>(&squareCorners));
    // Patching must leave the code page executable and not writable, as it was loaded.
    EXPECT_EQ(protectionAt(reinterpret_cast<void*>(&kx_plain)), "r-xp");
    EXPECT_EQ(kx_rip_first(), 1042);
    EXPECT_EQ(callCorners(&s), 4);
    PatchingDone();
    // The bytes are compared before the routines are called, so an incomplete restore shows up as
    // a difference first.
    EXPECT_EQ(bytesAt(reinterpret_cast<void*>(&kx_rip_first), 16), ripBytes);
    EXPECT_EQ(bytesAt(reinterpret_cast<void*>(&kx_plain), 16), plainBytes);
    EXPECT_EQ(kx_rip_first(), 42);
    EXPECT_EQ(kx_plain(1), 6);
    EXPECT_EQ(callCorners(&s), 3);
}
