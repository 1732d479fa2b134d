/*
 * Redirects calls inside the running process by overwriting routine entries, virtual table slots
 * and import slots, and keeps what is needed to undo it. Writes to patched memory go through
 * writeBytes, which learns the protection of the touched pages from the loader, or from
 * /proc/self/maps when no module holds them, lifts it for the copy and puts it back. An entry
 * patch first moves the displaced instructions into a nearby trampoline and only then writes the
 * jump, so the original stays callable. The undo records live in three lists under patchLock,
 * which PatchingDone empties. The instruction and relocation handling is for x86-64 ELF.
 */
#include "faultlog/core/code_patching.h"

#include "faultlog/core/memory_helpers.h"
#include "faultlog/core/paths.h"
#include "platform/file_bytes.h"
#include "platform/process_info.h"

#include <Zydis/Zydis.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace faultlog {
namespace {

// The masks built from this value rely on it being a power of two, as page sizes are.
uintptr_t pageSize() {
    static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// The process's mappings, read at most once for the writes of one hooking, which patches a slot
// in every module that imports the routine: each write puts back the protections it changed, so
// one reading serves them all. Read only when a write needs them.
struct MapsReading {
    // Stays empty when the file could not be read; `read` is set even then, so a failed reading is
    // not tried again.
    std::optional<std::string> text;
    bool read = false;
};
// Null outside a SharedMapsReading scope, where protectionsOf falls back to a reading of its own.
// Being per thread, it needs no lock.
thread_local MapsReading* sharedMaps = nullptr;

// Scopes may nest: the outermost one on the thread publishes its reading, and the destructor of an
// inner one finds a pointer that is not its own and leaves it alone. The pointer refers to a
// member of this object, hence no copying.
class SharedMapsReading {
public:
    SharedMapsReading() {
        if (!sharedMaps) // else an outer hooking shares its own
            sharedMaps = &own_;
    }
    ~SharedMapsReading() {
        if (sharedMaps == &own_)
            sharedMaps = nullptr;
    }
    SharedMapsReading(const SharedMapsReading&) = delete;
    SharedMapsReading& operator=(const SharedMapsReading&) = delete;

private:
    MapsReading own_;
};

// The protection of each page from `start` to `end` as the loader left it in the module that
// holds them: the flags of the loadable segment of each page, read-only within the module's
// range that is made read-only after relocation (rounded down at both ends, as the loader
// rounds it). Asking the loader costs no reading of the process's mappings, which takes about
// a millisecond at each hooking and at each thread start. Empty when the pages lie outside
// every module, or where a page lies in no segment or in two.
struct ModulePagesQuery {
    // Both bounds are page-aligned and `end` is exclusive. `pages` gets one PROT_ value per page
    // in address order; `found` alone does not mean that it is complete.
    uintptr_t start = 0;
    uintptr_t end = 0;
    std::vector<int> pages;
    bool found = false;
};

// Callback of dl_iterate_phdr, where 0 goes on to the next module and nonzero stops. The first
// pass over the headers finds whether this module holds `start` and where its relro range lies;
// the second works out each page.
int protectionInSegments(dl_phdr_info* info, size_t, void* data) {
    auto* query = static_cast<ModulePagesQuery*>(data);
    const uintptr_t mask = ~(pageSize() - 1);
    uintptr_t relroLow = 0, relroHigh = 0;
    bool holdsStart = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const uintptr_t low = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_GNU_RELRO) {
            relroLow = low & mask;
            // With 4 KB pages, a relro range from 0x3d70 to 0x4010 becomes 0x3000 to 0x4000: the
            // page at 0x4000 also holds data that stays writable.
            relroHigh = (low + ph.p_memsz) & mask;
        } else if (ph.p_type == PT_LOAD && query->start >= (low & mask) &&
                   query->start < low + ph.p_memsz) {
            holdsStart = true;
        }
    }
    if (!holdsStart)
        return 0;
    query->found = true;
    for (uintptr_t page = query->start; page < query->end; page += pageSize()) {
        int protection = -1;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            const uintptr_t low = info->dlpi_addr + ph.p_vaddr;
            if (ph.p_type != PT_LOAD || page < (low & mask) || page >= low + ph.p_memsz)
                continue;
            // Stopping early leaves `pages` short, which protectionsFromLoader takes as no answer,
            // so the mappings decide instead.
            if (protection >= 0)
                return 1; // two segments share the page
            protection = ((ph.p_flags & PF_R) ? PROT_READ : 0) |
                         ((ph.p_flags & PF_W) ? PROT_WRITE : 0) |
                         ((ph.p_flags & PF_X) ? PROT_EXEC : 0);
            // The segment's flags still say writable here. Taking them at their word would make
            // writeBytes skip mprotect, and its copy into a relocated GOT page would fault.
            if (page >= relroLow && page < relroHigh)
                protection = PROT_READ;
        }
        if (protection < 0)
            return 1;
        query->pages.push_back(protection);
    }
    // No later module can hold the same start, so the walk ends here.
    return 1;
}

std::vector<int> protectionsFromLoader(uintptr_t start, uintptr_t end) {
    ModulePagesQuery query;
    query.start = start;
    query.end = end;
    dl_iterate_phdr(protectionInSegments, &query);
    // A partial answer is dropped whole: a range from 0x5000 to 0x7000 with 4 KB pages needs
    // exactly two entries, since writeBytes indexes the result by page.
    if (!query.found || query.pages.size() != (end - start) / pageSize())
        return {};
    return std::move(query.pages);
}

// The same from one reading of the process's mappings (read whole, without a stream), for pages
// no module holds, such as trampolines; empty when a page is not mapped.
std::vector<int> protectionsOf(uintptr_t start, uintptr_t end) {
    // The loader is asked first because it needs no file reading; the text of the mappings is the
    // fallback.
    std::vector<int> fromLoader = protectionsFromLoader(start, end);
    if (!fromLoader.empty())
        return fromLoader;
    std::vector<int> pages;
    MapsReading own;
    // `own` serves this call alone, while a shared reading stays filled for later writes in the
    // same scope.
    MapsReading& reading = sharedMaps ? *sharedMaps : own;
    if (!reading.read) {
        reading.text = platform::readFileBytes("/proc/self/maps");
        reading.read = true;
    }
    const std::string* maps = reading.text ? &*reading.text : nullptr;
    if (!maps)
        return pages;
    for (uintptr_t page = start; page < end; page += pageSize()) {
        int protection = -1;
        for (size_t at = 0; at < maps->size() && protection < 0;) {
            size_t eol = maps->find('\n', at);
            if (eol == std::string::npos)
                eol = maps->size();
            const std::string line = maps->substr(at, eol - at);
            at = eol + 1;
            unsigned long lo = 0, hi = 0;
            char perms[5] = {};
            // The upper bound of a mapping is exclusive. For "7f00a000-7f00c000 r-xp" the page
            // 0x7f00b000 matches and yields PROT_READ | PROT_EXEC. The fourth letter, private or
            // shared, plays no part.
            if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) == 3 && page >= lo &&
                page < hi)
                protection = (perms[0] == 'r' ? PROT_READ : 0) |
                             (perms[1] == 'w' ? PROT_WRITE : 0) | (perms[2] == 'x' ? PROT_EXEC : 0);
        }
        if (protection < 0)
            return {};
        pages.push_back(protection);
    }
    return pages;
}

// Works in whole pages: look up the protections, open the pages that are not writable, copy, close
// them again. With 4 KB pages, 8 bytes at 0x1ffc give start 0x1000 and end 0x3000, so both pages
// that the write straddles are handled.
bool writeBytes(void* address, const void* source, size_t size, bool code) {
    if (!address || size == 0)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(pageSize() - 1);
    const uintptr_t end =
        (reinterpret_cast<uintptr_t>(address) + size + pageSize() - 1) & ~(pageSize() - 1);
    // While a code page is writable it cannot run: the writer must not live on it.
    const auto self = reinterpret_cast<uintptr_t>(&writeBytes);
    if (code && self >= start && self < end)
        return false;
    // Must come before the first mprotect, since these values are what gets restored. An empty
    // result means that some page has no known protection, and nothing has been touched yet.
    const std::vector<int> saved = protectionsOf(start, end);
    if (saved.empty())
        return false;
    bool ok = true;
    size_t i = 0;
    // Pages that are already writable are left alone, so a write to ordinary data costs no
    // mprotect. One refusal cancels the copy as a whole; no partial write is made.
    for (uintptr_t page = start; page < end; page += pageSize(), ++i)
        if (!(saved[i] & PROT_WRITE) &&
            mprotect(reinterpret_cast<void*>(page), pageSize(), PROT_READ | PROT_WRITE) != 0)
            ok = false;
    if (ok)
        std::memcpy(address, source, size);
    // Runs after a failure too, because some pages of the range may have been opened before
    // another was refused.
    i = 0;
    for (uintptr_t page = start; page < end; page += pageSize(), ++i)
        if (!(saved[i] & PROT_WRITE))
            mprotect(reinterpret_cast<void*>(page), pageSize(), saved[i]);
    if (ok && code)
        __builtin___clear_cache(static_cast<char*>(address), static_cast<char*>(address) + size);
    return ok;
}

// The displacement of a near jump, call or RIP-relative operand is a signed 32-bit number, so the
// reach is -2147483648 to 2147483647, both included.
bool fitsRel32(int64_t value) {
    return value >= INT32_MIN && value <= INT32_MAX;
}

// Encodes an indirect jump through the 8 bytes that directly follow the 6-byte instruction: its
// displacement is zero, counted from the instruction's end. It changes no register, so it can
// stand at a routine's entry or between moved instructions. `out` needs room for 14 bytes.
void absoluteJump(uint8_t* out, uintptr_t target) {
    out[0] = 0xFF;
    out[1] = 0x25;
    std::memset(out + 2, 0, 4);
    std::memcpy(out + 6, &target, 8);
}
constexpr size_t kAbsoluteJump = 14;

// `saved` holds the whole instructions that were displaced, which can be more bytes than the jump
// took. The record owns the trampoline's page until the patch is undone.
struct EntryPatch {
    uintptr_t address = 0;
    uint8_t* trampoline = nullptr;
    size_t trampolineSize = 0;
    std::vector<uint8_t> saved;
};

struct SlotPatch {
    void** table;
    int index;
    void* original;
};

// `newValue` is kept so that PatchingDone can tell whether the slot still holds what was written
// here.
struct ImportRecord {
    uintptr_t module;
    std::string symbol;
    void** slot;
    void* oldValue;
    void* newValue;
};

// Guards the three lists below and the writes that go with them. It is not recursive: code that
// holds it must not call a function that takes it, which is why TryHookDllProcedureEx calls
// ImportPatch without it.
std::mutex patchLock;
// Like the two lists after it, built at first use, so patching works even from a static
// initializer that runs before this file's own.
std::vector<EntryPatch>& entries() {
    static std::vector<EntryPatch> list;
    return list;
}
std::vector<SlotPatch>& slotPatches() {
    static std::vector<SlotPatch> list;
    return list;
}
std::vector<ImportRecord>& imports() {
    static std::vector<ImportRecord> list;
    return list;
}

// A page for a trampoline within 2 GB of `near`, so that relative operands still reach.
uint8_t* allocateNear(uintptr_t near) {
    const uintptr_t step = 1 << 20;
    // Tries addresses 1 MB apart, below and then above, moving outwards. For `near` 0x401234 the
    // base is 0x400000 and the first hints are 0x300000 and 0x500000. Stopping at 1899 MB leaves a
    // margin under 2 GB for operands whose targets lie on the far side of the routine.
    const uintptr_t base = near & ~(step - 1);
    for (uintptr_t k = 1; k < 1900; ++k) {
        for (int side = 0; side < 2; ++side) {
            const uintptr_t hint = side ? base + k * step : base - k * step;
            // The subtraction would wrap below address zero; the upper side is still tried.
            if (side == 0 && base < k * step)
                continue;
            void* p = mmap(reinterpret_cast<void*>(hint), pageSize(), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (p == MAP_FAILED)
                continue;
            // Kernels that do not know MAP_FIXED_NOREPLACE treat the address as a mere hint and
            // may place the page elsewhere, perhaps out of reach.
            if (reinterpret_cast<uintptr_t>(p) != hint) {
                munmap(p, pageSize());
                continue;
            }
            return static_cast<uint8_t*>(p);
        }
    }
    return nullptr;
}

// False for an invalid instruction and for one cut off by `length`. `operands` must have room for
// ZYDIS_MAX_OPERAND_COUNT entries, since hidden operands are filled in too.
bool decode(const uint8_t* bytes, size_t length, ZydisDecodedInstruction& ins,
            ZydisDecodedOperand* operands) {
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    return ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, bytes, length, &ins, operands));
}

// Copies the covered instructions to the trampoline, re-aiming what points outside them.
bool relocate(const uint8_t* code, size_t covered, uintptr_t from, uint8_t* tramp) {
    // The bytes are copied unchanged and then only operand fields are edited in place. No
    // instruction changes its length, so the one at `from + at` is found at `tramp + at`.
    std::memcpy(tramp, code, covered);
    // Layout of the trampoline: moved instructions, the 14-byte jump back, then one 14-byte stub
    // per short jump that leaves the block. With 7 bytes covered, the jump back is at 7 and the
    // first stub at 21.
    size_t stubAt = covered + kAbsoluteJump; // after the jump back
    for (size_t at = 0; at < covered;) {
        ZydisDecodedInstruction ins;
        ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
        if (!decode(code + at, covered - at, ins, ops))
            return false;
        // Relative operands count from the end of their instruction, so old and new ends are both
        // needed to keep the same target.
        const uintptr_t next = from + at + ins.length;
        const uintptr_t newNext = reinterpret_cast<uintptr_t>(tramp) + at + ins.length;
        if (ins.attributes & ZYDIS_ATTRIB_IS_RELATIVE) {
            for (int i = 0; i < 2; ++i) {
                const auto& imm = ins.raw.imm[i];
                if (!imm.is_relative)
                    continue;
                const uintptr_t target = next + static_cast<uintptr_t>(imm.value.s);
                // Jump and target move together, so the distance between them is unchanged.
                if (target >= from && target < from + covered)
                    continue;
                if (imm.size == 8) {
                    // A short jump out of the block goes through a long jump after it.
                    absoluteJump(tramp + stubAt, target);
                    // The 8-bit field stays and is aimed at the stub. For a 2-byte jump at offset
                    // 0 with 7 bytes covered, the stub is at 21 and the new distance is 19. The
                    // stub always lies ahead, so only the upper limit of 127 can be passed.
                    const int64_t rel =
                        static_cast<int64_t>(stubAt) - static_cast<int64_t>(at + ins.length);
                    if (rel > 127)
                        return false;
                    tramp[at + imm.offset] = static_cast<uint8_t>(static_cast<int8_t>(rel));
                    stubAt += kAbsoluteJump;
                } else if (imm.size == 32) {
                    // A target of 0x402000 seen from a new end of 0x301005 gives 0x100ffb. The
                    // subtraction is unsigned and the cast turns a wrapped result into the
                    // negative distance.
                    const int64_t rel = static_cast<int64_t>(target - newNext);
                    if (!fitsRel32(rel))
                        return false;
                    const int32_t v = static_cast<int32_t>(rel);
                    std::memcpy(tramp + at + imm.offset, &v, 4);
                } else {
                    return false;
                }
            }
        }
        for (int i = 0; i < ins.operand_count; ++i) {
            const auto& op = ops[i];
            if (op.type != ZYDIS_OPERAND_TYPE_MEMORY || op.mem.base != ZYDIS_REGISTER_RIP)
                continue;
            // RIP-relative data is reached from the end of the whole instruction, any immediate
            // after the displacement included, so the displacement is worked out anew like a
            // jump's.
            const uintptr_t target = next + static_cast<uintptr_t>(op.mem.disp.value);
            const int64_t rel = static_cast<int64_t>(target - newNext);
            if (!fitsRel32(rel) || ins.raw.disp.size != 32)
                return false;
            const int32_t v = static_cast<int32_t>(rel);
            std::memcpy(tramp + at + ins.raw.disp.offset, &v, 4);
        }
        at += ins.length;
    }
    // Execution goes on in the original routine at the first instruction that was not moved.
    absoluteJump(tramp + covered, from + covered);
    return true;
}

// Tells HookProcedureEx how many stubs relocate will append, so that the size is known before
// anything is written. An undecodable byte ends the count early; relocate refuses such a block
// anyway.
size_t shortJumpsOut(const uint8_t* code, size_t covered, uintptr_t from) {
    size_t count = 0;
    for (size_t at = 0; at < covered;) {
        ZydisDecodedInstruction ins;
        ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
        if (!decode(code + at, covered - at, ins, ops))
            return count;
        if ((ins.attributes & ZYDIS_ATTRIB_IS_RELATIVE) && ins.raw.imm[0].is_relative &&
            ins.raw.imm[0].size == 8) {
            const uintptr_t target =
                from + at + ins.length + static_cast<uintptr_t>(ins.raw.imm[0].value.s);
            if (target < from || target >= from + covered)
                ++count;
        }
        at += ins.length;
    }
    return count;
}

// `low` goes in as the search key, and findDynamic fills in the rest. `dynamic` stays null when no
// module matched or the match has no dynamic section.
struct ModuleDynamic {
    uintptr_t bias = 0;
    uintptr_t low = 0, high = 0;
    const ElfW(Dyn) * dynamic = nullptr;
};

int findDynamic(dl_phdr_info* info, size_t, void* data) {
    auto* want = static_cast<ModuleDynamic*>(data);
    uintptr_t low = UINTPTR_MAX, high = 0;
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD) {
            low = std::min<uintptr_t>(low, (info->dlpi_addr + ph.p_vaddr) & ~(pageSize() - 1));
            high = std::max<uintptr_t>(high, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
        } else if (ph.p_type == PT_DYNAMIC) {
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + ph.p_vaddr);
        }
    }
    // Modules are matched by the page of their lowest segment, not by the load bias: an executable
    // linked at a fixed address has bias 0 while its first segment may begin at 0x400000.
    if (low != want->low)
        return 0;
    want->bias = info->dlpi_addr;
    want->high = high;
    want->dynamic = dynamic;
    return 1;
}

std::string symbolNameOf(void* address) {
    Dl_info info{};
    // dladdr reports the nearest symbol at or below the address; without the exact comparison, an
    // address inside a routine would pass as that routine.
    if (!address || dladdr(address, &info) == 0 || !info.dli_sname || info.dli_saddr != address)
        return {};
    return info.dli_sname;
}

} // namespace

bool WriteCodeBytes(void* address, const void* source, size_t size) {
    return writeBytes(address, source, size, true);
}

bool WriteDataBytes(void* address, const void* source, size_t size) {
    return writeBytes(address, source, size, false);
}

// The distance counts from the end of the 5-byte form. WriteJump picks its encoding by this result
// and HookProcedureEx reserves room by it, so all three must agree.
size_t JumpLength(const void* at, const void* target) {
    const int64_t rel = static_cast<int64_t>(reinterpret_cast<uintptr_t>(target) -
                                             (reinterpret_cast<uintptr_t>(at) + 5));
    return fitsRel32(rel) ? 5 : kAbsoluteJump;
}

// The jump is assembled in a local buffer and written by one call, so the pages are opened once.
size_t WriteJump(void* at, const void* target) {
    uint8_t bytes[kAbsoluteJump];
    const size_t length = JumpLength(at, target);
    if (length == 5) {
        const int32_t rel = static_cast<int32_t>(reinterpret_cast<uintptr_t>(target) -
                                                 (reinterpret_cast<uintptr_t>(at) + 5));
        bytes[0] = 0xE9;
        std::memcpy(bytes + 1, &rel, 4);
    } else {
        absoluteJump(bytes, reinterpret_cast<uintptr_t>(target));
    }
    return WriteCodeBytes(at, bytes, length) ? length : 0;
}

// Null covers each way of failing; the original comes back only once the slot is known to hold
// newProc. The slot is read through readMemory, so an unreadable address ends in null.
void* PatchVirtualSlot(void** table, int index, void* newProc) {
    if (!table || index < 0)
        return nullptr;
    void** slot = table + index;
    if (!platform::moduleOfAddress(slot))
        return nullptr;
    std::lock_guard lock(patchLock);
    void* current = nullptr;
    if (!platform::readMemory(slot, &current, sizeof current))
        return nullptr;
    // Patching again would record newProc as its own original, and the true one would be lost when
    // the patch is undone.
    if (current == newProc) {
        for (const auto& s : slotPatches())
            if (s.table == table && s.index == index)
                return s.original;
        return nullptr;
    }
    if (!WriteDataBytes(slot, &newProc, sizeof newProc))
        return nullptr;
    slotPatches().push_back({table, index, current});
    return current;
}

bool RestoreVirtualSlot(void** table, int index) {
    std::lock_guard lock(patchLock);
    auto& list = slotPatches();
    for (auto it = list.begin(); it != list.end(); ++it) {
        // The lookup compares the pair as it was passed to PatchVirtualSlot: the same slot named
        // as `table + 1` with index 0 instead of `table` with index 1 is not found.
        if (it->table != table || it->index != index)
            continue;
        WriteDataBytes(table + index, &it->original, sizeof it->original);
        list.erase(it);
        return true;
    }
    return false;
}

void* HookProcedureEx(void* procPointer, void* newProcPointer, const std::string& name) {
    // Following the stubs puts the patch on the routine itself, so callers that come through other
    // stubs are caught as well.
    uintptr_t proc = FollowJumpThunk(reinterpret_cast<uintptr_t>(procPointer));
    const uintptr_t newProc = FollowJumpThunk(reinterpret_cast<uintptr_t>(newProcPointer));
    if (proc == 0)
        throw EProcNull("Cannot hook a null procedure (\"" + name + "\").");
    std::lock_guard lock(patchLock);
    // The existing trampoline is returned and the new newProc is not installed; replacing a hook
    // takes UnhookProcedure first.
    for (const auto& e : entries())
        if (e.address == proc)
            return e.trampoline;
    const std::string failure = "Cannot hook the procedure \"" + name + "\".";
    const size_t need = JumpLength(reinterpret_cast<void*>(proc), reinterpret_cast<void*>(newProc));
    // Large enough for the worst case: at most 14 bytes are needed and an x86 instruction has at
    // most 15, so the covered length cannot pass 13 + 15 = 28. The routine must be readable for
    // the full 64 bytes.
    uint8_t code[64];
    if (!platform::readMemory(reinterpret_cast<void*>(proc), code, sizeof code))
        throw EHookingError(failure);
    size_t covered = 0;
    // Only whole instructions can be moved: with 5 bytes needed and lengths 1, 3 and 4, the block
    // becomes 8 bytes. A byte that does not decode counts as one just to end the loop; relocate
    // then fails on it and the hooking is refused.
    while (covered < need) {
        ZydisDecodedInstruction ins;
        ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
        covered += decode(code + covered, sizeof code - covered, ins, ops) ? ins.length : 1;
    }
    // One jump back plus one stub per short jump out: 7 covered bytes with one such jump take 7 +
    // 14 * 2 = 35.
    const size_t size = covered + kAbsoluteJump * (1 + shortJumpsOut(code, covered, proc));
    uint8_t* tramp = allocateNear(proc);
    if (!tramp)
        throw EHookingError(failure);
    // The trampoline is finished and made executable before the entry is touched, so a failure
    // here leaves the routine as it was and only the page has to be released.
    if (size > pageSize() || !relocate(code, covered, proc, tramp) ||
        mprotect(tramp, pageSize(), PROT_READ | PROT_EXEC) != 0) {
        munmap(tramp, pageSize());
        throw EHookingError(failure);
    }
    __builtin___clear_cache(reinterpret_cast<char*>(tramp), reinterpret_cast<char*>(tramp) + size);
    if (WriteJump(reinterpret_cast<void*>(proc), reinterpret_cast<void*>(newProc)) == 0) {
        munmap(tramp, pageSize());
        throw EHookingError(failure);
    }
    // The jump may be shorter than the covered block. With 8 covered and 5 written, the last 3 old
    // bytes stay in place but are skipped, because the trampoline returns behind them.
    entries().push_back({proc, tramp, size, std::vector<uint8_t>(code, code + covered)});
    return tramp;
}

// Matches the address after stubs were followed, so an import stub once given to HookProcedureEx
// may not be recognised, while its trampoline is. The trampoline is gone afterwards: pointers to
// it must no longer be called.
bool UnhookProcedure(void* addressOrTrampoline) {
    const auto key = reinterpret_cast<uintptr_t>(addressOrTrampoline);
    std::lock_guard lock(patchLock);
    bool found = false;
    auto& list = entries();
    for (auto it = list.begin(); it != list.end();) {
        if (it->address != key && reinterpret_cast<uintptr_t>(it->trampoline) != key) {
            ++it;
            continue;
        }
        // The entry is restored before the page is released, so new calls already reach the
        // original when the trampoline disappears.
        WriteCodeBytes(reinterpret_cast<void*>(it->address), it->saved.data(), it->saved.size());
        munmap(it->trampoline, pageSize());
        it = list.erase(it);
        found = true;
    }
    return found;
}

// `module` is the address of the module's lowest mapped page. The dynamic section leads to the
// symbols, strings and relocations; each relocation that names `symbol` leads to a slot, which is
// rewritten if its present value qualifies.
void* ImportPatch(uintptr_t module, const std::string& symbol, void* oldProc, bool restoring,
                  bool silent, const std::string& displayName, void* newProc) {
    ModuleDynamic m;
    m.low = module;
    dl_iterate_phdr(findDynamic, &m);
    if (!m.dynamic) {
        if (silent)
            return nullptr;
        throw EHookingError("Cannot hook the procedure \"" + displayName + "\".");
    }
    // The loader may have turned these entries into absolute addresses or left them relative to
    // the module. A value below the bias is taken as relative: 0x3c8 with bias 0x7f0000000000
    // becomes 0x7f00000003c8.
    auto pointer = [&m](uintptr_t v) { return v < m.bias ? v + m.bias : v; };
    const ElfW(Sym)* symtab = nullptr;
    const char* strtab = nullptr;
    size_t strsz = 0;
    std::vector<std::pair<const ElfW(Rela)*, size_t>> tables;
    uintptr_t jmprel = 0, pltrelsz = 0, rela = 0, relasz = 0;
    bool relaKind = true;
    // The entries come in no fixed order, so they are gathered first and the tables are put
    // together after the loop.
    for (const ElfW(Dyn)* d = m.dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB:
            symtab = reinterpret_cast<const ElfW(Sym)*>(pointer(d->d_un.d_ptr));
            break;
        case DT_STRTAB:
            strtab = reinterpret_cast<const char*>(pointer(d->d_un.d_ptr));
            break;
        case DT_STRSZ:
            strsz = d->d_un.d_val;
            break;
        case DT_JMPREL:
            jmprel = pointer(d->d_un.d_ptr);
            break;
        case DT_PLTRELSZ:
            pltrelsz = d->d_un.d_val;
            break;
        case DT_PLTREL:
            relaKind = d->d_un.d_val == DT_RELA;
            break;
        case DT_RELA:
            rela = pointer(d->d_un.d_ptr);
            break;
        case DT_RELASZ:
            relasz = d->d_un.d_val;
            break;
        default:
            break;
        }
    }
    // DT_PLTREL says which record format the PLT table uses; one without addends has a different
    // record size and cannot be walked as Rela.
    if (jmprel && relaKind)
        tables.emplace_back(reinterpret_cast<const ElfW(Rela)*>(jmprel),
                            pltrelsz / sizeof(ElfW(Rela)));
    if (rela)
        tables.emplace_back(reinterpret_cast<const ElfW(Rela)*>(rela), relasz / sizeof(ElfW(Rela)));
    void* result = nullptr;
    if (symtab && strtab) {
        std::lock_guard lock(patchLock);
        for (const auto& [table, count] : tables) {
            for (size_t i = 0; i < count; ++i) {
                const auto type = ELF64_R_TYPE(table[i].r_info);
                // These two types fill GOT slots with a symbol's plain address, for lazy and eager
                // binding; other relocations are not touched.
                if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT)
                    continue;
                const ElfW(Sym)& s = symtab[ELF64_R_SYM(table[i].r_info)];
                // Most names differ at their first bytes: no length of each is taken.
                if (s.st_name >= strsz || std::strcmp(symbol.c_str(), strtab + s.st_name) != 0)
                    continue;
                auto** slot = reinterpret_cast<void**>(m.bias + table[i].r_offset);
                void* value = nullptr;
                if (!platform::readMemory(slot, &value, sizeof value))
                    continue;
                const auto v = reinterpret_cast<uintptr_t>(value);
                // Until its first call, a lazily bound slot points back into the module's own PLT.
                // Without this case, imports not yet called would be missed. Once replaced, the
                // slot no longer leads to the resolver, so binding does not overwrite it.
                const bool lazyStub = v >= m.low && v < m.high;
                const bool matches =
                    restoring ? value == oldProc
                              : value == oldProc || lazyStub || symbolNameOf(value) == symbol;
                // Skipping slots that already hold newProc prevents a second record whose old
                // value would be the hook itself.
                if (!matches || value == newProc)
                    continue;
                if (!WriteDataBytes(slot, &newProc, sizeof newProc))
                    continue;
                // When restoring, oldProc is the hook to remove and newProc the routine to put
                // back. The record of the earlier patch remains, but PatchingDone sees that the
                // slot no longer holds the hook and leaves it alone.
                if (!restoring)
                    imports().push_back({module, symbol, slot, value, newProc});
                // With a null oldProc, the caller gets what the last changed slot held, which can
                // be a lazy-binding stub.
                result = oldProc ? oldProc : value;
            }
        }
    }
    // Slots that already held newProc do not count as changed, so repeating a patch without
    // `silent` throws.
    if (!result && !silent)
        throw EHookingError("Cannot hook the procedure \"" + displayName + "\".");
    return result;
}

bool TryHookDllProcedureEx(const std::vector<std::string>& moduleNames, const std::string& soname,
                           const std::string& procName, void* newProc, void*& oldProc,
                           bool silent) {
    oldProc = nullptr;
    // RTLD_NOLOAD finds the library only if it is already loaded, and dlclose gives back the
    // reference this took. Otherwise oldProc stays null and ImportPatch goes by stub or symbol
    // name.
    if (void* library = dlopen(soname.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        oldProc = dlsym(library, procName.c_str());
        dlclose(library);
    }
    bool any = false;
    // Must outlive the loop, so that the modules patched in it share one reading of the mappings.
    const SharedMapsReading maps;
    for (const auto& m : platform::loadedModules()) {
        // "/usr/lib/libfoo.so.1" is matched by that full path or by "libfoo.so.1" alone.
        const bool listed =
            std::any_of(moduleNames.begin(), moduleNames.end(), [&m](const auto& n) {
                return n == m.Path || n == ExtractFileName(m.Path);
            });
        // Without `silent`, a listed module in which no slot changes ends the loop by an
        // exception; modules patched before it stay patched until PatchingDone.
        if (listed &&
            ImportPatch(m.Base, procName, oldProc, false, silent, soname + "." + procName, newProc))
            any = true;
    }
    return any;
}

// The lists are taken over under the lock and the writing is done outside it. As they are left
// empty, a second call finds nothing to undo. Trampolines handed out by HookProcedureEx are
// invalid afterwards.
void PatchingDone() {
    std::vector<ImportRecord> restore;
    std::vector<SlotPatch> slotList;
    std::vector<EntryPatch> entryList;
    {
        std::lock_guard lock(patchLock);
        restore.swap(imports());
        slotList.swap(slotPatches());
        entryList.swap(entries());
    }
    // Each slot gets back what it held, unless someone else has written it since.
    for (const auto& r : restore) {
        void* value = nullptr;
        if (platform::readMemory(r.slot, &value, sizeof value) && value == r.newValue)
            WriteDataBytes(r.slot, &r.oldValue, sizeof r.oldValue);
    }
    for (const auto& s : slotList)
        WriteDataBytes(s.table + s.index, &s.original, sizeof s.original);
    // When two patched blocks overlap, the later record's saved bytes contain part of the earlier
    // jump. Going backwards writes those first and the true originals last.
    for (auto it = entryList.rbegin(); it != entryList.rend(); ++it) {
        WriteCodeBytes(reinterpret_cast<void*>(it->address), it->saved.data(), it->saved.size());
        munmap(it->trampoline, pageSize());
    }
}

} // namespace faultlog
