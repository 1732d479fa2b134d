// Module data as the exception library finds it in a module: the section form and the older
// form at the end of the file, the symbol table, the debug block and the options stream in the
// layout of the data's own version. The first byte picks the placement.
#include "fuzz_target.h"

#include "faultlog/core/byte_stream.h"
#include "faultlog/core/module_data.h"
#include "faultlog/core/options.h"

namespace module_data_fuzz {
namespace {
using namespace faultlog;

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const bool fileEnd = s.Byte() & 1;
    const kxfuzz::Input data = s.Rest();
    if (fileEnd) {
        const std::string file = kxfuzz::WriteWorkFile("module.so", data);
        IsMishapLogModuleFile(file);
        ModuleDataVersion(file);
        if (const auto block = ReadFileEndData(file))
            ParseModuleData(*block, true, true);
        return;
    }
    ModuleDataSymbols(data);
    const auto read = ParseModuleData(data, false, true);
    if (!read)
        return;
    TMishapModuleOptions o("");
    TByteReader r(read->OptionsStream);
    o.LoadFromStream(r, read->Version);
}

kxfuzz::Seeds seeds() {
    TModuleDataContent c;
    c.OptionsStream = TMishapModuleOptions("").StreamBytes();
    c.DebugData = std::vector<uint8_t>(300, 0xAB);
    c.Symbols = {{1, 0x1000, 0x40}, {2, 0x2000, 8}};
    kxfuzz::Bytes section = BuildModuleData(c);
    section.insert(section.begin(), 0);
    kxfuzz::Bytes end = BuildFileEndData(c);
    end.insert(end.begin(), {1, 0x7F, 'E', 'L', 'F'});
    return {{"section", section}, {"file-end", end}};
}

const kxfuzz::Registration registration("module_data", run, seeds);
} // namespace
} // namespace module_data_fuzz
