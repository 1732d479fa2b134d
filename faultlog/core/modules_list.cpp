/*
 * Resolves a load base to its file and fills a record with that file's facts, exports, options and
 * debug data. RegisterModule builds the record and passes it to ReadModuleData, which needs
 * Handle, FileName and Options set beforehand; a failed read leaves the values readFailed sets.
 * ModuleByHandle is the usual way in and registers on demand. The debug-data switch is an atomic
 * and the password callback sits behind a mutex, while the list of records takes no lock of its
 * own.
 */
#include "faultlog/core/modules_list.h"

#include "faultlog/core/code_checks.h"
#include "faultlog/core/debug_sources.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/text_helpers.h"
#include "faultlog/core/version.h"
#include "platform/elf_file.h"
#include "platform/process_info.h"

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>

namespace faultlog {
namespace {
std::atomic<bool> debugDataOff{false};
std::mutex passwordLock;
// A function-local static is built on first use, so a callback can be set while other files'
// globals are still being constructed. Touch it only with passwordLock held.
TPasswordRequest& passwordSlot() {
    static TPasswordRequest request;
    return request;
}

// Matches the exact load base; an address inside a module does not count. The result is a copy, so
// it outlives the loader list it came from.
std::optional<platform::TLoadedModule> loadedModule(uintptr_t handle) {
    if (handle == 0)
        return std::nullopt;
    for (auto& m : platform::loadedModules())
        if (m.Base == handle)
            return m;
    return std::nullopt;
}

uintptr_t mainProgramHandle() {
    for (const auto& m : platform::loadedModules())
        if (m.MainProgram)
            return m.Base;
    return 0;
}

// Always returns false so that callers can return it directly. Options are left alone here;
// ReadModuleData protects them by parsing into a scratch object.
bool readFailed(TMishapModuleInfo& r) {
    r.DataVersion = kMishapVersion;
    r.HeaderBytes = {};
    r.DebugData.reset();
    return false;
}

std::string requestPassword(const TMishapModuleInfo& r) {
    TPasswordRequest request;
    {
        // The callback is copied under the lock and called outside it, so it may call
        // SetPasswordRequest itself without deadlocking, and replacing it meanwhile does not
        // destroy the copy in use.
        std::lock_guard lock(passwordLock);
        request = passwordSlot();
    }
    std::string password;
    // A callback that answers false may already have written something, which must not be taken
    // for a password.
    if (request && !request(r, password))
        password.clear();
    return password;
}
} // namespace

void SetDebugDataSwitchedOff(bool off) {
    debugDataOff = off;
}

bool DebugDataSwitchedOff() {
    return debugDataOff.load();
}

void SetPasswordRequest(TPasswordRequest request) {
    std::lock_guard lock(passwordLock);
    passwordSlot() = std::move(request);
}

std::string ModuleFileName(uintptr_t handle) {
    const auto m = loadedModule(handle);
    return m ? LongFileName(m->Path) : std::string();
}

bool IsMishapLogModule(uintptr_t handle) {
    const std::string name = ModuleFileName(handle);
    return !name.empty() && IsMishapLogModuleFile(name);
}

std::optional<uint16_t> DataVersionOf(uintptr_t handle) {
    const std::string name = ModuleFileName(handle);
    if (name.empty())
        return std::nullopt;
    return ModuleDataVersion(name);
}

bool IsCompatibleVersion(uintptr_t handle) {
    const auto version = DataVersionOf(handle);
    return version && *version >= kMishapVersion;
}

void* RoutineOfModule(uintptr_t handle, const std::string& name) {
    if (handle == 0 || handle == RunningModuleHandle() || !IsCompatibleVersion(handle))
        return nullptr;
    const auto module = loadedModule(handle);
    if (!module)
        return nullptr;
    // A null name stands for the main program, and RTLD_NOLOAD gives a handle only for a library
    // already in the process, so asking never loads one.
    void* library =
        dlopen(module->MainProgram ? nullptr : module->Path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    void* routine = dlsym(library, name.c_str());
    // Gives back only the reference dlopen added. The routine's address stays usable as long as
    // somebody else keeps the module loaded.
    dlclose(library);
    // Only a routine of that module itself, not one the search found elsewhere.
    Dl_info info{};
    if (!routine || dladdr(routine, &info) == 0 ||
        reinterpret_cast<uintptr_t>(info.dli_fbase) != handle)
        return nullptr;
    return routine;
}

uintptr_t SymbolAddress(uint8_t id) {
    const uintptr_t base = RunningModuleHandle();
    const auto data = ReadModuleDataSection(ModuleFileName(base));
    if (!data || data->size() < 6)
        return 0;
    // Little-endian version word behind the four magic bytes: 0x70 0x17 gives 0x1770, which is
    // 6000. The size check above covers these six bytes.
    uint16_t version = static_cast<uint16_t>((*data)[4] | (*data)[5] << 8);
    NormalizeDataVersion(version);
    LastMishapVersion = version;
    for (const auto& s : ModuleDataSymbols(*data))
        if (s.Id == id)
            return base + s.Offset;
    return 0;
}

bool ReadModuleData(TMishapModuleInfo& r) {
    try {
        const bool withDebug = !DebugDataSwitchedOff();
        bool fileEnd = false;
        std::optional<TModuleDataRead> read;
        // The file end is tried only when there is no section. A section that does not parse fails
        // the read and is not replaced by the older placement.
        if (auto section = ReadModuleDataSection(r.FileName)) {
            read = ParseModuleData(*section, false, withDebug);
        } else if (auto end = ReadFileEndData(r.FileName)) {
            fileEnd = true;
            read = ParseModuleData(*end, true, withDebug);
        } else {
            return readFailed(r);
        }
        if (!read)
            return readFailed(r);
        LastMishapVersion = read->Version;

        // Into a scratch copy first, so that a failure later leaves the record's defaults.
        TMishapModuleOptions scratch("");
        // The reader is used again below: in the older layouts the debug length starts where
        // LoadFromStream stops, so the options must be read first.
        TByteReader reader(read->OptionsStream);
        scratch.LoadFromStream(reader, read->Version);
        std::optional<std::vector<uint8_t>> debug = std::move(read->DebugData);
        if ((fileEnd || read->Version < 500) && withDebug) {
            uint32_t length = 0;
            // A length of 12 with 10 bytes left fails the whole read, and the options already
            // parsed into the scratch object are dropped with it.
            if (!reader.U32(length) || length > reader.Left() || length > kMaxDebugData)
                return readFailed(r);
            const auto bytes = reader.Rest().first(length);
            debug = std::vector<uint8_t>(bytes.begin(), bytes.end());
        }
        // Without a check value nobody is asked and PasswordValid keeps its default of true. A
        // wrong password does not fail the read, so users of DebugData must look at PasswordValid.
        if (withDebug && read->HasCheckValue) {
            r.Password = requestPassword(r);
            r.PasswordValid = CheckDebugDataPassword(read->CheckValue, r.Password);
        }
        r.Options->Assign(&scratch);
        r.DataVersion = read->Version;
        r.HeaderBytes = read->HeaderBytes;
        r.DebugData = withDebug ? std::move(debug) : std::nullopt;
        // Another module's options as its owner published them.
        if (r.Handle != RunningModuleHandle())
            r.Options->LoadSharedData();
        return true;
    } catch (...) {
        return readFailed(r);
    }
}

void AddExportedFunctions(TMishapModuleInfo& r, const platform::TElfFile& elf) {
    for (const auto& s : elf.ExportedFunctions()) {
        // Sizes are clamped to 32 bits. A symbol without a size gets 1 below the start of the code
        // and otherwise 0, to be measured later: with code from 0x1000, offset 0x200 gets 1 and
        // 0x1800 gets 0.
        const uint32_t length = s.Size
                                    ? static_cast<uint32_t>(std::min<uint64_t>(s.Size, UINT32_MAX))
                                    : (s.Offset < elf.CodeStart() ? 1u : 0u);
        r.Functions.push_back({s.Name, r.Handle + static_cast<uintptr_t>(s.Offset), length});
    }
}

TMishapModuleInfo* TMishapModulesList::RegisterModule(uintptr_t handle, const std::string& fileName,
                                                      bool load) {
    try {
        auto r = std::make_unique<TMishapModuleInfo>();
        r->Handle = handle;
        r->FileName = fileName;
        r->FileTime = FileTime(fileName);
        struct stat st {};
        if (stat(fileName.c_str(), &st) == 0)
            r->FileSize = static_cast<uint32_t>(
                std::min<uint64_t>(static_cast<uint64_t>(st.st_size), UINT32_MAX));
        GetFileVersionTexts(fileName, r->Description, r->Version);
        if (load && !DebugDataSwitchedOff()) {
            const platform::TElfFile elf = platform::TElfFile::Open(fileName);
            if (elf.Valid()) {
                r->ModuleKind = elf.IsProgram() ? mkProgram : mkLibrary;
                // The main program's exports are not listed. Handle 0 is tested separately because
                // mainProgramHandle also returns 0 when it finds no main program.
                if (handle == 0 || handle != mainProgramHandle())
                    AddExportedFunctions(*r, elf);
            }
        }
        // A record's options never stand for the running options (those are the core's), so
        // they publish nothing: a record of the running module made again would otherwise put
        // its defaults over what the program set.
        r->Options = std::make_unique<TMishapModuleOptionsEx>("");
        r->Options->DisableSharedDataWrite();
        r->Options->ModuleName = fileName;
        // The module's options belong to it even when its file is found under another name.
        r->Options->ModuleHandle = handle;
        if (!load || !ReadModuleData(*r)) {
            readFailed(*r);
            // Without module data the module's own debug files may still name its code.
            if (load && !DebugDataSwitchedOff())
                CreateDebugInfoSource(*r);
        }
        // Adding the record is the last step, so a failure before it leaves the list unchanged.
        // The list owns the record, and its address survives growth and sorting until the record
        // is deleted.
        items_.push_back(std::move(r));
        return items_.back().get();
    } catch (...) {
        return nullptr;
    }
}

TMishapModuleInfo* TMishapModulesList::RegisterModule(uintptr_t handle) {
    const std::string name = ModuleFileName(handle);
    return name.empty() ? nullptr : RegisterModule(handle, name, true);
}

TMishapModuleInfo* TMishapModulesList::Find(uintptr_t handle) const {
    for (const auto& r : items_)
        if (r->Handle == handle)
            return r.get();
    return nullptr;
}

void TMishapModulesList::Delete(uintptr_t handle) {
    std::erase_if(items_, [handle](const auto& r) { return r->Handle == handle; });
}

// Stable, so records sharing a handle keep their order of registration and Find still returns the
// earliest.
void TMishapModulesList::SortByHandle() {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const auto& a, const auto& b) { return a->Handle < b->Handle; });
}

TMishapModuleInfo* TMishapModulesList::ModuleByHandle(uintptr_t handle) {
    if (handle == 0)
        return nullptr;
    TMishapModuleInfo* r = Find(handle);
    // An unknown kind marks a record made without load, with debug data switched off, or from a
    // file that is no valid ELF. It is deleted and made again, so pointers to the old record
    // become invalid.
    if (r && r->ModuleKind == mkUnknown && !DebugDataSwitchedOff()) {
        Delete(handle);
        r = nullptr;
    }
    return r ? r : RegisterModule(handle);
}

TMishapModuleInfo* TMishapModulesList::ModuleByAddress(uintptr_t address) {
    const auto module = platform::moduleOfAddress(reinterpret_cast<const void*>(address));
    return module ? ModuleByHandle(module->Base) : nullptr;
}

// Any difference in time counts, so a file replaced by an older one loses its record too. Pointers
// to dropped records become invalid; ModuleByHandle makes a new record when next asked.
void TMishapModulesList::DropStaleRecords() {
    std::erase_if(items_, [](const auto& r) { return FileTime(r->FileName) != r->FileTime; });
}

} // namespace faultlog
