// The programs as shipped, which carry the library, honour none of the switches that the test
// programs read from their environment: the only variables of ours they know are the registry
// files' places and the debug output's target. Nor does the loader map, at their start, the
// libraries they open at their first use.
#include "file_bytes.h"
#include "platform/elf_file.h"

#include <cctype>
#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace shipped_programs_test {

bool nameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The names "KX_..." that end a text of a program's file (where the texts it passes to getenv
// lie).
std::set<std::string> variableNames(const std::string& bytes) {
    std::set<std::string> names;
    for (size_t at = bytes.find("KX_"); at != std::string::npos; at = bytes.find("KX_", at + 1)) {
        size_t end = at + 3;
        while (end < bytes.size() && nameCharacter(bytes[end]))
            ++end;
        const bool word = end > at + 3 && std::isupper(static_cast<unsigned char>(bytes[at + 3]));
        if (word && end < bytes.size() && bytes[end] == '\0' &&
            (at == 0 || !nameCharacter(bytes[at - 1])))
            names.insert(bytes.substr(at, end - at));
    }
    return names;
}

TEST(ShippedPrograms, KnowNoSwitchOfTheTestPrograms) {
    const std::set<std::string> known = {"KX_REGISTRY_USER", "KX_REGISTRY_MACHINE",
                                         "KX_DEBUG_OUTPUT"};
    for (const char* program : {"/lexmill/Lexmill", "/app/Kanterix"}) {
        const std::string bytes = file_bytes::readAll(std::string(KX_BINARY_DIR) + program);
        ASSERT_FALSE(bytes.empty()) << program;
        for (const std::string& name : variableNames(bytes))
            EXPECT_TRUE(known.count(name)) << program << " reads " << name;
    }
}

// The text at `at` of a string table; empty when it lies outside.
std::string tableText(const std::vector<uint8_t>& table, uint64_t at) {
    if (at >= table.size())
        return {};
    const char* start = reinterpret_cast<const char*>(table.data()) + at;
    return std::string(start, strnlen(start, table.size() - at));
}

struct TDynamicNames {
    std::set<std::string> Needed;  // the libraries the loader maps at the start
    std::set<std::string> Exported; // what the program defines for the libraries it loads
};

TDynamicNames dynamicNames(const std::string& path) {
    TDynamicNames names;
    const platform::TElfFile elf = platform::TElfFile::Open(path);
    const auto dynamic = elf.Section(".dynamic", 1 << 20);
    const auto strings = elf.Section(".dynstr", 1 << 24);
    const auto symbols = elf.Section(".dynsym", 1 << 24);
    if (!dynamic || !strings || !symbols)
        return names;
    for (size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic->size(); at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        std::memcpy(&entry, dynamic->data() + at, sizeof entry);
        if (entry.d_tag == DT_NEEDED)
            names.Needed.insert(tableText(*strings, entry.d_un.d_val));
    }
    for (size_t at = 0; at + sizeof(Elf64_Sym) <= symbols->size(); at += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol;
        std::memcpy(&symbol, symbols->data() + at, sizeof symbol);
        if (symbol.st_shndx != SHN_UNDEF)
            names.Exported.insert(tableText(*strings, symbol.st_name));
    }
    return names;
}

TEST(ShippedPrograms, LeaveTheLibrariesTheyOpenAtFirstUseToThatUse) {
    std::set<std::string> onDemand = {"libxml2.so.2", "libjpeg.so.62", "libresolv.so.2",
                                      "libdw.so.1",   "libelf.so.1",   "libZydis.so.4.0",
                                      "libminizip.so.1", "libcurl.so.4"};
#if defined(KX_ASAN)
    onDemand.erase("libjpeg.so.62"); // linked under the sanitizers (classlib/CMakeLists.txt)
#endif
    // The calls they define for themselves: exported, one would stand in for the library's own
    // routine in every other library that calls it (libdw's calls into libelf among them).
    const std::vector<std::string> callPrefixes = {"xml", "jpeg_", "ns_",  "dwarf_", "elf_",
                                                   "gelf_", "Zydis", "zip", "curl_"};
    for (const char* program : {"/lexmill/Lexmill", "/app/Kanterix"}) {
        const TDynamicNames names = dynamicNames(std::string(KX_BINARY_DIR) + program);
        ASSERT_FALSE(names.Needed.empty()) << program;
        ASSERT_FALSE(names.Exported.empty()) << program;
        for (const std::string& library : names.Needed)
            EXPECT_FALSE(onDemand.count(library)) << program << " needs " << library;
        // Kanterix prints; Lexmill asks print support only for a report's printer fact.
        if (std::string(program) == "/lexmill/Lexmill") {
            EXPECT_FALSE(names.Needed.count("libQt6PrintSupport.so.6"));
        }
        for (const std::string& symbol : names.Exported)
            for (const std::string& prefix : callPrefixes)
                EXPECT_NE(symbol.rfind(prefix, 0), 0u) << program << " names " << symbol;
    }
}

} // namespace shipped_programs_test
