#pragma once
// The older build's two patching primitives on the core's: an entry patch whose trampoline runs
// the original while the entry stays patched (the core relocates the original's first
// instructions), so re-patching after an exception is only a check; and an import patch that
// finds a module's jump stubs (FF 25, an indirect jump through a slot) in its code and rewrites
// the slots that hold the old routine. Everything is undone, silently, by MhHookDone.
#include "faultlog/core/code_patching.h"

#include <cstdint>
#include <string>
#include <vector>

namespace faultlog_config {

using faultlog::EHookError;
using faultlog::EHookingError;
using faultlog::EProcNull;

// Patches the routine's entry with a jump to NewProc; the trampoline runs the original.
// EProcNull for a null routine, EHookingError when it cannot be patched.
void* HookProcedureEx(void* proc, void* newProc, const std::string& name);
// After a call through the trampoline ended by an exception: the patch is in place (it was never
// taken away); true when it is.
bool ReHook_ProcedureByCaller(void* trampoline);

// Writes NewProc into each slot that a jump stub of the module's code goes through and that
// holds OldProc. Returns OldProc when a slot changed; else null when `silent`, EHookingError
// otherwise. EProcNull for a null OldProc. With `restoring` no record is kept.
void* ImportPatch(uintptr_t module, void* oldProc, void* newProc, const std::string& name,
                  bool silent, bool restoring = false);
// OldProc := the routine of the shared library; the import patch of one loaded module, not
// silent.
void* HookDllProcedureEx(const std::string& moduleName, const std::string& libraryName,
                         const std::string& procName, void* newProc);
// The same for every listed module that is loaded; OldProc is set at once. True when any slot
// changed.
bool TryHookDllProcedureEx(const std::vector<std::string>& moduleNames,
                           const std::string& libraryName, const std::string& procName,
                           void* newProc, void*& oldProc, bool silent);

// The handle of a loaded module by its file name or its last part; 0 when none is loaded.
uintptr_t LoadedModuleHandle(const std::string& name);

// Undoes every entry and import patch made here; nothing it meets raises.
void MhHookDone();

} // namespace faultlog_config
