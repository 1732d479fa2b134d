/*
 * Redirects procedures of the running process in two ways and remembers both so that they can be
 * undone. An entry patch is made by the faultlog core and is known by its trampoline; an import
 * patch swaps the pointer that a module's jump stubs go through. The hooking calls add to shared
 * lists under a mutex, and MhHookDone empties them and reverts what they hold.
 */
#include "faultlog/config-build/code_patching.h"

#include "platform/elf_file.h"
#include "platform/process_info.h"

#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace faultlog_config {
namespace {
struct EntryPatch {
    void* proc;
    void* newProc;
    void* trampoline;
    std::string name;
};

// Holds no slot addresses: undoing scans the module again with the two procedures swapped.
struct ImportRecord {
    uintptr_t module;
    void* oldProc;
    void* newProc;
};

struct PatchLists {
    std::mutex lock;
    std::vector<EntryPatch> entries;
    std::vector<ImportRecord> imports;
};

// Built on the first call, so a hook set during static initialization already finds the lists.
PatchLists& patchLists() {
    static PatchLists lists;
    return lists;
}

// The scan can meet the jump's byte pair inside other instructions or data, so a computed slot may
// be any address and is checked before it is used.
bool slotIsModuleData(uintptr_t slot) {
    return platform::moduleOfAddress(reinterpret_cast<const void*>(slot)).has_value() &&
           platform::isReadable(reinterpret_cast<const void*>(slot), sizeof(void*));
}

// Rewrites the slots of the module's jump stubs that hold `from`; how many changed.
int patchStubSlots(uintptr_t module, void* from, void* to) {
    const auto loaded = platform::moduleOfAddress(reinterpret_cast<const void*>(module));
    // The handle must be the module's load base; an address further inside it changes nothing.
    if (!loaded || loaded->Base != module)
        return 0;
    const platform::TElfFile elf = platform::TElfFile::Open(loaded->Path);
    if (!elf.Valid())
        return 0;
    int changed = 0;
    for (const platform::TElfSegment& segment : elf.Segments()) {
        if (!segment.Executable || segment.MemorySize < 6)
            continue;
        const uintptr_t start = module + segment.Offset;
        std::vector<uint8_t> code(segment.MemorySize);
        if (!platform::readMemory(reinterpret_cast<const void*>(start), code.data(), code.size()))
            continue;
        // Tries every byte offset, since instructions have no fixed length; the bound keeps all
        // six bytes of a jump inside the copy.
        for (size_t i = 0; i + 6 <= code.size(); ++i) {
            if (code[i] != 0xFF || code[i + 1] != 0x25)
                continue;
            // Signed, as a slot may lie before the code. With i = 0x20 and a displacement of 0x100
            // the slot is start + 0x126.
            int32_t displacement = 0;
            std::memcpy(&displacement, &code[i + 2], 4);
            // The jump's slot is addressed from the next instruction.
            const uintptr_t slot = start + i + 6 + static_cast<intptr_t>(displacement);
            void* held = nullptr;
            if (!slotIsModuleData(slot) ||
                !platform::readMemory(reinterpret_cast<const void*>(slot), &held, sizeof held) ||
                held != from)
                continue;
            // Only successful writes count; callers take zero to mean that nothing was hooked.
            if (faultlog::WriteDataBytes(reinterpret_cast<void*>(slot), &to, sizeof to))
                ++changed;
        }
    }
    return changed;
}

void* routineOfLibrary(const std::string& libraryName, const std::string& procName) {
    // RTLD_NOLOAD finds a library only if it is already in the process. The handle still adds a
    // reference, which dlclose gives back.
    void* library = dlopen(libraryName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    void* proc = dlsym(library, procName.c_str());
    dlclose(library);
    return proc;
}
} // namespace

void* HookProcedureEx(void* proc, void* newProc, const std::string& name) {
    void* trampoline = faultlog::HookProcedureEx(proc, newProc, name);
    PatchLists& lists = patchLists();
    std::lock_guard guard(lists.lock);
    bool known = false;
    // Hooking an entry again can return a trampoline already listed; a second record would make
    // MhHookDone unhook it twice.
    for (const EntryPatch& e : lists.entries)
        known = known || e.trampoline == trampoline;
    if (!known)
        lists.entries.push_back({proc, newProc, trampoline, name});
    return trampoline;
}

// False for a trampoline that isn't listed, when the core raises EHookError, or when it returns a
// different trampoline.
bool ReHook_ProcedureByCaller(void* trampoline) {
    PatchLists& lists = patchLists();
    std::lock_guard guard(lists.lock);
    for (const EntryPatch& e : lists.entries) {
        if (e.trampoline != trampoline)
            continue;
        // The core gives the same trampoline for an entry that is still patched.
        try {
            return faultlog::HookProcedureEx(e.proc, e.newProc, e.name) == trampoline;
        } catch (const EHookError&) {
            return false;
        }
    }
    return false;
}

void* ImportPatch(uintptr_t module, void* oldProc, void* newProc, const std::string& name,
                  bool silent, bool restoring) {
    // Raised even when silent is set, which covers only the case of no slot changed.
    if (!oldProc)
        throw EProcNull("Cannot hook a null procedure (\"" + name + "\").");
    if (patchStubSlots(module, oldProc, newProc) == 0) {
        if (silent)
            return nullptr;
        throw EHookingError("Cannot hook the procedure \"" + name + "\".");
    }
    // A restoring call leaves no record, so MhHookDone won't revert it.
    if (!restoring) {
        PatchLists& lists = patchLists();
        std::lock_guard guard(lists.lock);
        lists.imports.push_back({module, oldProc, newProc});
    }
    return oldProc;
}

uintptr_t LoadedModuleHandle(const std::string& name) {
    for (const platform::TLoadedModule& m : platform::loadedModules()) {
        const size_t slash = m.Path.rfind('/');
        if (m.Path == name || (slash != std::string::npos && m.Path.substr(slash + 1) == name))
            return m.Base;
    }
    return 0;
}

// A library that isn't loaded or lacks the routine gives a null oldProc, which ImportPatch raises
// as EProcNull.
void* HookDllProcedureEx(const std::string& moduleName, const std::string& libraryName,
                         const std::string& procName, void* newProc) {
    void* oldProc = routineOfLibrary(libraryName, procName);
    return ImportPatch(LoadedModuleHandle(moduleName), oldProc, newProc,
                       libraryName + "." + procName, false);
}

bool TryHookDllProcedureEx(const std::vector<std::string>& moduleNames,
                           const std::string& libraryName, const std::string& procName,
                           void* newProc, void*& oldProc, bool silent) {
    oldProc = routineOfLibrary(libraryName, procName);
    bool any = false;
    // Names of modules that aren't loaded are skipped. ImportPatch stands left of the || so that
    // it still runs for later modules after one has succeeded.
    for (const std::string& name : moduleNames)
        if (const uintptr_t module = LoadedModuleHandle(name))
            any =
                ImportPatch(module, oldProc, newProc, libraryName + "." + procName, silent) || any;
    return any;
}

void MhHookDone() {
    PatchLists& lists = patchLists();
    std::vector<EntryPatch> entries;
    std::vector<ImportRecord> imports;
    {
        // Taking the lists over in one step lets the unhooking run without the lock, and a second
        // call finds them empty.
        std::lock_guard guard(lists.lock);
        entries.swap(lists.entries);
        imports.swap(lists.imports);
    }
    // Newest first, so that later patches come off before the earlier ones.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        faultlog::UnhookProcedure(e->trampoline);
    for (const ImportRecord& r : imports)
        patchStubSlots(r.module, r.newProc, r.oldProc);
}

} // namespace faultlog_config
