#pragma once
// Patching of the running process: code bytes, a routine's entry (with a callable trampoline of
// the original), a slot of a class's virtual table, and a module's imports (its GOT slots).
// Pages are made writable only for the write and get their protection back at once, so no
// page is ever writable and executable. Everything patched is undone by PatchingDone().
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace faultlog {

class EHookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EProcNull : public EHookError {
public:
    using EHookError::EHookError;
};
class EHookingError : public EHookError {
public:
    using EHookError::EHookError;
};

// Code: the page is made read-write, written, given back its protection, and the instruction
// cache is cleared. False when the range is not mapped or holds the writer itself.
bool WriteCodeBytes(void* address, const void* source, size_t size);
// Data (tables, GOT slots): the same without the cache.
bool WriteDataBytes(void* address, const void* source, size_t size);
// A jump from `at` to `target`: 5 bytes (E9 rel32) when the target lies within 2 GB, else 14
// (an absolute indirect jump). Returns the bytes written, 0 on failure.
size_t WriteJump(void* at, const void* target);
// The jump's length for that distance.
size_t JumpLength(const void* at, const void* target);

// Writes NewProc into slot `index` of the table and returns what it held; a slot that already
// holds NewProc gives the original kept for it (null when none). Null when the slot lies in no
// loaded module.
void* PatchVirtualSlot(void** table, int index, void* newProc);
bool RestoreVirtualSlot(void** table, int index);

// Patches the routine's entry with a jump to NewProc and returns the trampoline through which
// the original runs. Import stubs are followed on both sides; a routine patched already gives
// its trampoline again. EProcNull for a null routine, EHookingError when it cannot be patched.
void* HookProcedureEx(void* proc, void* newProc, const std::string& name);
// Puts back the original bytes of the entry patched at `address` (or with that trampoline).
bool UnhookProcedure(void* addressOrTrampoline);

// Writes NewProc into the module's GOT slots (lazy and eager relocations) of `symbol` that hold
// OldProc, an interposed routine of that name, or the module's own lazy-binding stub; with
// `restoring` the slots that hold OldProc get NewProc and no record is kept. Returns OldProc when
// a slot changed, else null; EHookingError (naming `displayName`) when nothing changed unless
// `silent`.
void* ImportPatch(uintptr_t module, const std::string& symbol, void* oldProc, bool restoring,
                  bool silent, const std::string& displayName, void* newProc);
// OldProc := the routine of the shared library `soname`; each loaded module whose file name (or
// its last part) is in the list gets its imports of it patched. True when any slot changed.
bool TryHookDllProcedureEx(const std::vector<std::string>& moduleNames, const std::string& soname,
                           const std::string& procName, void* newProc, void*& oldProc, bool silent);

// Undoes every import patch, virtual slot and entry patch (the entries last to first).
void PatchingDone();

} // namespace faultlog
