#pragma once
// Module data of the older build and the module records built from it. The data sits in the
// module's ".mhdata" section or at the end of its file, always with the magic 0x000FAB10 (the
// newer builds' 0x100FAB10 is not this build's). Header: magic (4), version word (2), eight header
// bytes (8); then, from version 450 on, one zlib block of the rest; before 450 the rest as it is.
// The rest: the options stream, a uint32 length and that many bytes of debug data.
#include "faultlog/config-build/options.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace faultlog_config {

inline constexpr uint32_t kOldModuleDataMagic = 0x000FAB10;

// The version word of the module data read last.
extern std::atomic<uint16_t> LastMishapVersion;

struct TMishapFunctionInfo {
    std::string Name;
    uintptr_t Address = 0;
    uint32_t Length = 0;
};

struct TMishapModuleInfo {
    uintptr_t Handle = 0;
    std::string FileName;
    std::string Description;
    std::string Version;
    uint32_t FileSize = 0;
    std::vector<TMishapFunctionInfo> Functions;
    uint8_t ModuleKind = mtUnknown;
    uint16_t DataVersion = 0;
    std::array<uint8_t, 8> HeaderBytes{};
    std::unique_ptr<TMishapModuleOptions> Options;
    std::optional<std::vector<uint8_t>> DebugData;
};

// What the build step writes: section bytes, or the bytes to append to a module's file.
std::vector<uint8_t> BuildOldModuleData(uint16_t version, const std::array<uint8_t, 8>& header,
                                        std::span<const uint8_t> optionsStream,
                                        std::span<const uint8_t> debugData);
std::vector<uint8_t> BuildOldFileEndData(uint16_t version, const std::array<uint8_t, 8>& header,
                                         std::span<const uint8_t> optionsStream,
                                         std::span<const uint8_t> debugData);

// The module file has a ".mhdata" section that starts with this build's magic.
bool IsMishapLogModule(const std::string& fileName);
// The module file ends with this build's magic (the appended data block).
bool IsMishapLogModule_Old(const std::string& fileName);

// Whether the loaded module at `handle` carries module data in either form; false for a handle
// that is not loaded.
bool CarriesModuleData(uintptr_t handle);

// Reads the record's module data into its options, version, header bytes and debug data.
// Data that cannot be read (a cut header, a bad zlib block, a cut options stream, a file that
// cannot be opened) is not read: false, and the record keeps default options.
bool LoadDebugInformation(TMishapModuleInfo& record);

// Parses section bytes (or, with `fileEnd`, the appended block without its magic and length)
// into `record`; what LoadDebugInformation uses.
bool ParseOldModuleData(std::span<const uint8_t> data, bool fileEnd, TMishapModuleInfo& record);

// The module records of the process in this build.
class TMishapModulesList {
public:
    // A record for the module; `light` (while the list is refreshed) reads no exports and no
    // module data. Null for a module without a file name.
    TMishapModuleInfo* RegisterModule(uintptr_t handle, const std::string& fileName, bool light);
    TMishapModuleInfo* RegisterModule(uintptr_t handle, bool light = false);
    // The record of the handle; one registered lightly is made again in full.
    TMishapModuleInfo* ModuleByHandle(uintptr_t handle);
    TMishapModuleInfo* Find(uintptr_t handle) const;
    void Delete(uintptr_t handle);

    size_t Count() const { return items_.size(); }
    TMishapModuleInfo& Items(size_t index) const { return *items_.at(index); }

private:
    std::vector<std::unique_ptr<TMishapModuleInfo>> items_;
};

} // namespace faultlog_config
