// Module files as the exception library reads them for a report: the ELF reader (kind, sections,
// exported and local functions, symbols), the module data section, and the DWARF lines asked
// for the locations of the file's own functions.
#include "fuzz_target.h"

#include "faultlog/core/debug_sources.h"
#include "faultlog/core/module_data.h"
#include "platform/elf_file.h"


namespace elf_fuzz {
namespace {
using namespace faultlog;
constexpr uintptr_t kModule = 0x7F0000000000;

void run(kxfuzz::Input input) {
    const std::string file = kxfuzz::WriteWorkFile("module.so", input);
    const platform::TElfFile elf = platform::TElfFile::Open(file);
    std::vector<platform::TElfSymbol> functions;
    if (elf.Valid()) {
        elf.IsProgram();
        elf.CodeStart();
        elf.Section(".text", 1 << 20);
        elf.ExportedFunctions();
        functions = elf.Functions();
        elf.FindSymbol("main");
    }
    ReadModuleDataSection(file);
    TMHDebugInfoDwarf dwarf(kModule, file);
    if (!dwarf.InitializeSource() || !dwarf.IsValid())
        return;
    for (size_t i = 0; i < functions.size() && i < 32; ++i) {
        TMHLocationInfo info;
        dwarf.GetLocationInfo(kModule + functions[i].Offset + functions[i].Size / 2, info);
    }
}

kxfuzz::Seeds seeds() {
    return {{"debug-library.so", kxfuzz::ReadFile(std::string(KX_BINARY_DIR) + "/" KX_FUZZ_SEED_ELF)}};
}

const kxfuzz::Registration registration("elf", run, seeds);
} // namespace
} // namespace elf_fuzz
