// Module data of the older build of the exception library, as Kanterix's copy finds it in a
// module: in the ".mhdata" section or appended to the module's file, the header, the zlib block
// from version 450 on, the options stream of the data's version and the debug data. The first
// byte picks the placement (section bytes, or a file whose end holds the block).
#include "fuzz_target.h"

#include "faultlog/config-build/module_data.h"

namespace old_module_data_fuzz {
namespace {
using namespace faultlog_config;

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const bool fileEnd = s.Byte() & 1;
    TMishapModuleInfo record;
    if (!fileEnd) {
        ParseOldModuleData(s.Rest(), false, record);
        return;
    }
    record.FileName = kxfuzz::WriteWorkFile("module.so", s.Rest());
    record.Options = std::make_unique<TMishapModuleOptions>(record.FileName, false);
    IsMishapLogModule(record.FileName);
    if (IsMishapLogModule_Old(record.FileName))
        LoadDebugInformation(record);
}

kxfuzz::Seeds seeds() {
    const std::array<uint8_t, 8> header = {1, 2, 3, 4, 5, 6, 7, 8};
    TMishapModuleOptions o("Kanterix", false);
    o.SMTPHost = "mail.example.org";
    o.EMailMessage = "Z\xFCrich-Ost \xC7"
                     "a fait 5\x80";
    const std::vector<uint8_t> debug = {9, 8, 7, 6};
    kxfuzz::Bytes section = BuildOldModuleData(454, header, o.StreamBytes(), debug);
    section.insert(section.begin(), 0);
    const kxfuzz::Bytes block = BuildOldFileEndData(454, header, o.StreamBytes(), debug);
    kxfuzz::Bytes end{1, 0x7F, 'E', 'L', 'F'};
    end.insert(end.end(), block.begin(), block.end());
    return {{"section-454", section}, {"file-end", end}};
}

const kxfuzz::Registration registration("old_module_data", run, seeds);
} // namespace
} // namespace old_module_data_fuzz
