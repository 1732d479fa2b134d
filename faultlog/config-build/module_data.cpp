/*
 * Builds, recognises and parses the older build's module data, and keeps the list of module
 * records filled from it. Registering a module collects its file facts and exported functions,
 * then looks for the data first in the section and then at the end of the file, and hands the
 * bytes to one parser for both forms. The parser fills the record's options and debug data, after
 * which options shared by the loaded module may override them. The version parsed last is kept in
 * a process-wide variable that this last step reads.
 */
#include "faultlog/config-build/module_data.h"

#include "faultlog/config-build/trace_log.h"
#include "faultlog/config-build/virtual_files.h"
#include "faultlog/core/module_data.h"
#include "faultlog/core/system_info.h"
#include "platform/elf_file.h"
#include "platform/process_info.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace faultlog_config {
namespace {
// The file of the loaded module at `handle`; empty when none is loaded there.
std::string loadedModulePath(uintptr_t handle) {
    // Only the exact load base matches; an address inside a module finds nothing.
    for (const auto& m : platform::loadedModules())
        if (m.Base == handle)
            return m.Path;
    return {};
}

// Reads the low byte first whatever the host's byte order: 10 AB 0F 00 gives 0x000FAB10.
uint32_t oldLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The debug data's length stands before it so that ParseOldModuleData can check it against what is
// left. With 100 bytes of options and 20 of debug data the payload is 100 + 4 + 20 = 124 bytes.
std::vector<uint8_t> oldPayload(std::span<const uint8_t> optionsStream,
                                std::span<const uint8_t> debugData) {
    faultlog::TByteWriter w;
    w.Bytes(optionsStream);
    w.U32(static_cast<uint32_t>(debugData.size()));
    w.Bytes(debugData);
    return w.Take();
}

// The last four bytes of a file, when it has them.
std::optional<uint32_t> fileTail(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<uint32_t> tail;
    struct stat st {};
    uint8_t bytes[4];
    // The size check keeps the offset from going negative, and a short read leaves the result
    // empty.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4 &&
        pread(fd, bytes, sizeof bytes, st.st_size - 4) == 4)
        tail = oldLe32(bytes);
    ::close(fd);
    return tail;
}

// Leaves the record's options alone. DebugData is reset and not set to an empty vector, so "no
// data" stays distinct from data of length 0.
void withoutModuleData(TMishapModuleInfo& r) {
    r.DataVersion = MishapLogCurrentVersion;
    r.HeaderBytes.fill(0);
    r.DebugData.reset();
}
} // namespace

std::atomic<uint16_t> LastMishapVersion{0};

// The first 4 + 2 + 8 = 14 bytes stay uncompressed at every version, since the parser needs the
// version word to know whether the rest must be inflated.
std::vector<uint8_t> BuildOldModuleData(uint16_t version, const std::array<uint8_t, 8>& header,
                                        std::span<const uint8_t> optionsStream,
                                        std::span<const uint8_t> debugData) {
    faultlog::TByteWriter w;
    w.U32(kOldModuleDataMagic);
    w.U16(version);
    w.Bytes(header.data(), header.size());
    const auto payload = oldPayload(optionsStream, debugData);
    w.Bytes(version >= 450 ? faultlog::Deflate(payload) : payload);
    return w.Take();
}

std::vector<uint8_t> BuildOldFileEndData(uint16_t version, const std::array<uint8_t, 8>& header,
                                         std::span<const uint8_t> optionsStream,
                                         std::span<const uint8_t> debugData) {
    faultlog::TModuleDataContent content;
    content.Magic = kOldModuleDataMagic;
    content.Version = version;
    content.HeaderBytes = header;
    content.OptionsStream.assign(optionsStream.begin(), optionsStream.end());
    content.DebugData.assign(debugData.begin(), debugData.end());
    return faultlog::BuildFileEndData(content);
}

bool IsMishapLogModule(const std::string& fileName) {
    InternalLog("IsMishapLogModule", {fileName}, 2);
    const auto data = faultlog::ReadModuleDataSection(fileName);
    const bool result = data && data->size() >= 4 && oldLe32(data->data()) == kOldModuleDataMagic;
    InternalLog("IsMishapLogModule=", {result}, -2);
    return result;
}

bool IsMishapLogModule_Old(const std::string& fileName) {
    InternalLog("IsMishapLogModule_Old", {fileName}, 2);
    const auto tail = fileTail(fileName);
    const bool result = tail && *tail == kOldModuleDataMagic;
    InternalLog("IsMishapLogModule_Old=", {result}, -2);
    return result;
}

bool CarriesModuleData(uintptr_t handle) {
    const std::string path = loadedModulePath(handle);
    return !path.empty() && (IsMishapLogModule(path) || IsMishapLogModule_Old(path));
}

// With `fileEnd` the data starts at the version word and the payload is taken as it is, whatever
// the version. The record's version, header bytes and debug data change only after every check has
// passed.
bool ParseOldModuleData(std::span<const uint8_t> data, bool fileEnd, TMishapModuleInfo& r) {
    faultlog::TByteReader header(data);
    uint32_t magic = 0;
    uint16_t version = 0;
    if ((!fileEnd && (!header.U32(magic) || magic != kOldModuleDataMagic)) || !header.U16(version))
        return false;
    std::array<uint8_t, 8> headerBytes{};
    if (!header.Bytes(headerBytes.data(), headerBytes.size()))
        return false;
    // Declared out here because `payload` may point into it until the end of the function.
    std::vector<uint8_t> inflated;
    std::span<const uint8_t> payload = header.Rest();
    if (!fileEnd && version >= 450) {
        // The cap bounds the memory a small compressed block can expand to.
        if (!faultlog::InflateCapped(payload, faultlog::kMaxOptionsStream + faultlog::kMaxDebugData,
                                     inflated))
            return false;
        payload = inflated;
    }
    LastMishapVersion = version;
    // A newer version than this build's is read in this build's layout.
    faultlog::TByteReader content(payload);
    // Created with sharing off, so that loading into it does not write the shared data.
    if (!r.Options)
        r.Options = std::make_unique<TMishapModuleOptions>(r.FileName, false);
    if (!r.Options->LoadFromStream(content, std::min(version, MishapLogCurrentVersion)))
        return false;
    uint32_t length = 0;
    // LoadFromStream has moved `content` to the length word. A length of 20 with 12 bytes left is
    // refused, and the options, already filled by then, go back to their defaults.
    if (!content.U32(length) || length > content.Left() || length > faultlog::kMaxDebugData) {
        r.Options->SetToDefaultOptions();
        return false;
    }
    const auto debug = content.Rest().first(length);
    r.DataVersion = version;
    r.HeaderBytes = headerBytes;
    r.DebugData = std::vector<uint8_t>(debug.begin(), debug.end());
    return true;
}

bool LoadDebugInformation(TMishapModuleInfo& r) {
    InternalLog("LoadDebugInformation", {r.FileName}, 2);
    bool result = false;
    try {
        // A section with the right magic settles the choice: if its content fails to parse, the
        // end of the file is not tried.
        if (IsMishapLogModule(r.FileName)) {
            if (const auto data = faultlog::ReadModuleDataSection(r.FileName))
                result = ParseOldModuleData(*data, false, r);
        } else if (IsMishapLogModule_Old(r.FileName)) {
            if (const auto data = faultlog::ReadFileEndData(r.FileName))
                result = ParseOldModuleData(*data, true, r);
        }
    } catch (...) {
        // Registration goes on with the module taken as carrying no data.
        result = false;
    }
    if (!result) {
        withoutModuleData(r);
    } else if (r.Handle != 0 && r.Handle != platform::ownModuleBase()) {
        // What the module's own copy of the library published overrides its module data.
        LoadSharedOptions(r.Handle, *r.Options,
                          std::min(LastMishapVersion.load(), MishapLogCurrentVersion));
    }
    InternalLog("LoadDebugInformation=", {result}, -2);
    return result;
}

// Adds a record without looking for an existing one with the same handle; ModuleByHandle deletes
// the old one first. The list owns the record, and the pointer stays good while other records are
// added, until this one is deleted.
TMishapModuleInfo* TMishapModulesList::RegisterModule(uintptr_t handle, const std::string& fileName,
                                                      bool light) {
    if (fileName.empty())
        return nullptr;
    auto r = std::make_unique<TMishapModuleInfo>();
    r->Handle = handle;
    r->FileName = fileName;
    struct stat st {};
    if (stat(fileName.c_str(), &st) == 0)
        r->FileSize = static_cast<uint32_t>(
            std::min<uint64_t>(static_cast<uint64_t>(st.st_size), UINT32_MAX));
    try {
        faultlog::GetFileVersionTexts(fileName, r->Description, r->Version);
    } catch (...) {
    }
    r->Options = std::make_unique<TMishapModuleOptions>(fileName, true);
    // A record's options are not the running options: they publish nothing.
    r->Options->SharedData = false;
    if (!light) {
        const platform::TElfFile elf = platform::TElfFile::Open(fileName);
        if (elf.Valid()) {
            r->ModuleKind = elf.IsProgram() ? mtProgram : mtLibrary;
            // Offsets become addresses in the process: base 0x400000 and offset 0x1200 give
            // 0x401200. A symbol of size 0 gets length 1, so no function covers an empty range.
            for (const auto& s : elf.ExportedFunctions())
                r->Functions.push_back(
                    {s.Name, handle + static_cast<uintptr_t>(s.Offset),
                     s.Size ? static_cast<uint32_t>(std::min<uint64_t>(s.Size, UINT32_MAX)) : 1u});
            std::sort(r->Functions.begin(), r->Functions.end(),
                      [](const auto& a, const auto& b) { return a.Address < b.Address; });
        }
    }
    if (light || !LoadDebugInformation(*r))
        withoutModuleData(*r);
    items_.push_back(std::move(r));
    return items_.back().get();
}

TMishapModuleInfo* TMishapModulesList::RegisterModule(uintptr_t handle, bool light) {
    return RegisterModule(handle, loadedModulePath(handle), light); // none for an empty name
}

TMishapModuleInfo* TMishapModulesList::Find(uintptr_t handle) const {
    for (const auto& r : items_)
        if (r->Handle == handle)
            return r.get();
    return nullptr;
}

// Pointers handed out earlier for this handle dangle afterwards.
void TMishapModulesList::Delete(uintptr_t handle) {
    std::erase_if(items_, [handle](const auto& r) { return r->Handle == handle; });
}

// A record of kind mtUnknown, as light registration leaves it, is replaced, so pointers to it must
// not be kept across this call. If the module is no longer loaded, its path is empty: the old
// record is gone and the result is null.
TMishapModuleInfo* TMishapModulesList::ModuleByHandle(uintptr_t handle) {
    if (TMishapModuleInfo* r = Find(handle); r && r->ModuleKind != mtUnknown)
        return r;
    Delete(handle);
    return RegisterModule(handle);
}

} // namespace faultlog_config
