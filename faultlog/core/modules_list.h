#pragma once
// The modules of the process as the library knows them: one record per registered module with
// its file facts, exported routines, options and debug data, read from its module data.
// Registration never throws: module data that cannot be read leaves the record with this
// build's version, no debug data and default options.
#include "faultlog/core/date_time.h"
#include "faultlog/core/module_data.h"
#include "faultlog/core/virtual_file.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class TElfFile;
}

namespace faultlog {

struct TMishapFunction {
    std::string Name;
    uintptr_t Address = 0;
    uint32_t Length = 0; // 0 until measured
};
using TMishapFunctionsList = std::vector<TMishapFunction>;

// Debug data that other readers found for a module without module data.
struct TOtherDebugData;

// ModuleKind values.
enum : uint8_t { mkUnknown = 0, mkProgram = 1, mkPackage = 2, mkLibrary = 3 };

struct TMishapModuleInfo {
    uintptr_t Handle = 0; // the module's load base
    std::string FileName;
    std::string Description;
    std::string Version;
    uint32_t FileSize = 0;
    TMishapFunctionsList Functions;
    uint8_t ModuleKind = mkUnknown;
    uint16_t DataVersion = 0;
    std::array<uint8_t, 8> HeaderBytes{};
    std::unique_ptr<TMishapModuleOptionsEx> Options;
    std::optional<std::vector<uint8_t>> DebugData;
    std::shared_ptr<TOtherDebugData> OtherDebugData;
    TDateTime FileTime = 0;
    std::string Password;
    bool PasswordValid = true;
};

// The module's exported routines from its file, as registration lists them (each with its
// length when the file knows it).
void AddExportedFunctions(TMishapModuleInfo& module, const platform::TElfFile& file);

// While set, registration reads no exports, no debug data and no password (the installation
// sets it).
void SetDebugDataSwitchedOff(bool off);
bool DebugDataSwitchedOff();

// Asks for the password of a module's debug data; false when nobody gave one. The events of the
// library answer it once they exist; until then the password stays empty.
using TPasswordRequest =
    std::function<bool(const TMishapModuleInfo& module, std::string& password)>;
void SetPasswordRequest(TPasswordRequest request);

// The file name of a loaded module (empty for a handle that is no module).
std::string ModuleFileName(uintptr_t handle);
// The module carries module data (section or file end).
bool IsMishapLogModule(uintptr_t handle);
// It carries module data of this build's version or later.
bool IsCompatibleVersion(uintptr_t handle);
// The version word of its module data.
std::optional<uint16_t> DataVersionOf(uintptr_t handle);
// The routine of that name in another loaded module of a compatible version; null for the
// running module or any other.
void* RoutineOfModule(uintptr_t handle, const std::string& name);
// The address of a routine by its symbol id, from the running module's symbol table.
uintptr_t SymbolAddress(uint8_t id);

class TMishapModulesList {
public:
    TMishapModulesList() = default;
    TMishapModulesList(const TMishapModulesList&) = delete;
    TMishapModulesList& operator=(const TMishapModulesList&) = delete;

    // Adds a record for the module `handle` whose file is `fileName`; `load` reads its exports,
    // kind and module data.
    TMishapModuleInfo* RegisterModule(uintptr_t handle, const std::string& fileName, bool load);
    // Finds the loaded module's file first; nothing for a handle that is no module.
    TMishapModuleInfo* RegisterModule(uintptr_t handle);

    // The record of a handle, registered on demand; a record made without examining the module
    // is made again (unless debug data is switched off).
    TMishapModuleInfo* ModuleByHandle(uintptr_t handle);
    // The record of the module that holds the address.
    TMishapModuleInfo* ModuleByAddress(uintptr_t address);
    // Without registering.
    TMishapModuleInfo* Find(uintptr_t handle) const;

    // Deletes records whose file changed since they were read.
    void DropStaleRecords();
    void Delete(uintptr_t handle);
    void SortByHandle();

    size_t Count() const { return items_.size(); }
    TMishapModuleInfo& Items(size_t index) const { return *items_.at(index); }

private:
    std::vector<std::unique_ptr<TMishapModuleInfo>> items_;
};

// Reads the module data of a record: options, header bytes, version, password, debug data.
// False (and the record as without data) when there is none or it cannot be read.
bool ReadModuleData(TMishapModuleInfo& record);

} // namespace faultlog
