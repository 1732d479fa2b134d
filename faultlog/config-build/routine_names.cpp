/*
 * Writes and searches a block of coded routine names, and patches a routine looked up by name. The
 * builder and the search must agree byte for byte: a four-byte length, then records whose numbers
 * go lowest byte first. The search walks the records in order and treats every length it reads as
 * unproven until checked against the bytes left. The two hook functions get their address from
 * MishapRoutineByName and hand it to HookProcedureEx.
 */
#include "faultlog/config-build/routine_names.h"

#include "faultlog/config-build/code_patching.h"
#include "faultlog/config-build/installation.h"

#include <dlfcn.h>

namespace faultlog_config {
namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The size test comes first because size() - 4 would wrap round on shorter data. The position
// moves on only when all four bytes were there.
bool getU32(std::span<const uint8_t> data, size_t& at, uint32_t& v) {
    if (data.size() < 4 || at > data.size() - 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(data[at + static_cast<size_t>(i)]) << (8 * i);
    at += 4;
    return true;
}

} // namespace

// A routine named "ab" takes 1 + 2 + 4 + 4 = 11 bytes, so a block with it alone starts with the
// length 11 and is 15 bytes long. No routines give four zero bytes.
std::vector<uint8_t> BuildRoutineNameBlock(const std::vector<TRoutineName>& routines) {
    std::vector<uint8_t> block(4, 0); // the records' length, known at the end
    for (const TRoutineName& r : routines) {
        const size_t length = std::min<size_t>(r.Name.size(), 255);
        block.push_back(static_cast<uint8_t>(length));
        for (size_t i = 0; i < length; ++i)
            block.push_back(static_cast<uint8_t>(r.Name[i] ^ 0x62));
        putU32(block, r.Offset);
        putU32(block, r.Size);
    }
    const uint32_t recordBytes = static_cast<uint32_t>(block.size() - 4);
    for (int i = 0; i < 4; ++i)
        block[size_t(i)] = static_cast<uint8_t>(recordBytes >> (8 * i));
    return block;
}

std::optional<uint32_t> FindRoutineOffset(std::span<const uint8_t> data, const std::string& name) {
    size_t at = 0;
    uint32_t length = 0;
    if (!getU32(data, at, length))
        return std::nullopt;
    // A length beyond the data is cut to what is there.
    const size_t end = at + std::min<size_t>(length, data.size() - at);
    while (at < end) {
        const size_t nameLength = data[at++];
        if (nameLength > end - at)
            return std::nullopt;
        bool same = nameLength == name.size();
        for (size_t i = 0; same && i < nameLength; ++i)
            same = static_cast<char>(data[at + i] ^ 0x62) == name[i];
        at += nameLength;
        uint32_t offset = 0, size = 0;
        // getU32 checks against the whole data only; the test for 8 bytes keeps the record inside
        // the block.
        if (end - at < 8 || !getU32(data, at, offset) || !getU32(data, at, size))
            return std::nullopt;
        if (same)
            return offset;
    }
    return std::nullopt;
}

void* HookRoutineByName(const std::string& name, void* replacement) {
    const uintptr_t address = MishapRoutineByName(name);
    if (!address)
        return nullptr;
    return HookProcedureEx(reinterpret_cast<void*>(address), replacement, name);
}

void* HookRoutineByNameEx(const std::string& qualifiedName, const std::string& moduleName,
                          const std::string& exportedName, void* replacement) {
    void* address = reinterpret_cast<void*>(MishapRoutineByName(qualifiedName));
    if (!address && !moduleName.empty() && !exportedName.empty()) {
        // Only a library that is loaded already counts.
        if (void* library = dlopen(moduleName.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            address = dlsym(library, exportedName.c_str());
            // Gives back the reference that dlopen added; the library stays loaded through its
            // earlier holders.
            dlclose(library);
        }
    }
    if (!address || !replacement)
        return address;
    return HookProcedureEx(address, replacement, qualifiedName);
}

} // namespace faultlog_config
