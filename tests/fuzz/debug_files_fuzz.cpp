// Debug files a module's build left beside it, found as the call stacks find them: the linker's
// map (.map), TD32 symbols (.tds) and JDBG data (.jdbg) beside the module's path, then asked for
// the locations of a few code addresses. The first byte picks the kind of file.
#include "fuzz_target.h"

#include "faultlog/core/debug_sources.h"

namespace debug_files_fuzz {
namespace {
using namespace faultlog;
constexpr uintptr_t kModule = 0x400000;

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint8_t kind = s.Byte() % 3;
    static const char* const names[] = {"module.map", "module.tds", "module.jdbg"};
    const std::string dir = kxfuzz::WorkFolder();
    for (const char* n : names)
        std::remove((dir + "/" + n).c_str());
    kxfuzz::WriteWorkFile(names[kind], s.Rest());
    std::unique_ptr<TMHDebugInfoSource> source =
        CreateDebugInfoSource(kModule, dir + "/module.so");
    if (!source)
        return;
    for (uint64_t r : std::initializer_list<uint64_t>{0x0, 0x10, 0x100, 0x104, 0x110, 0x118, 0x200,
                                                      0x1FFF, 0xFFFFFFF0}) {
        TMHLocationInfo info;
        source->GetLocationInfo(kModule + 0x1000 + r, info);
    }
}

kxfuzz::Seeds seeds() {
    const std::string map = R"(
 Start         Length     Name                   Class
 0001:00401000 000002000H .text                  CODE

Detailed map of segments

 0001:00000000 00000100 C=CODE     S=.text    G=(none)   M=System   ACBP=A9
 0001:00000100 00000200 C=CODE     S=.text    G=(none)   M=Zones    ACBP=A9

  Address         Publics by Value

 0001:00000000       System.Move
 0001:00000110       Zones.TZoneForm.SaveClick

Line numbers for Zones(Zones.pas) segment .text

    20 0001:00000100    21 0001:00000104    30 0001:00000110    31 0001:00000118
)";
    kxfuzz::Bytes mapSeed{0};
    mapSeed.insert(mapSeed.end(), map.begin(), map.end());
    kxfuzz::Bytes td32{1, 'F', 'B', '0', '9', 8, 0, 0, 0, 0, 0, 0, 0};
    kxfuzz::Bytes jdbg{2, 'J', 'D', 'B', 'G', 1};
    jdbg.resize(48, 0);
    return {{"linker.map", mapSeed}, {"td32-header", td32}, {"jdbg-header", jdbg}};
}

const kxfuzz::Registration registration("debug_files", run, seeds);
} // namespace
} // namespace debug_files_fuzz
