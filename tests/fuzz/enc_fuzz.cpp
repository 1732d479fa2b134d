// Firmware files (.enc) as an update loads them: a file is sent only when it is a run of whole
// records, and then every record goes out with its length in front.
#include "fuzz_target.h"

#include "editors/common/firmware.h"

#include <cstdlib>

namespace enc_fuzz {
namespace {
using namespace editors::common;

void run(kxfuzz::Input input) {
    const std::vector<uint8_t> file(input.begin(), input.end());
    for (LengthOrder order : {LengthOrder::HighFirst, LengthOrder::LowFirst}) {
        const bool whole = RecordsAreWhole(file, order);
        const auto records = WireRecords(file, order);
        if (whole != (records && !records->empty()))
            std::abort();
        if (!records)
            continue;
        size_t total = 0;
        for (const std::vector<uint8_t>& r : *records)
            total += r.size();
        if (total != file.size())
            std::abort();
    }
}

kxfuzz::Seeds seeds() {
    kxfuzz::Bytes file;
    for (uint16_t length : {16, 3, 64}) {
        file.push_back(static_cast<uint8_t>(length >> 8));
        file.push_back(static_cast<uint8_t>(length));
        for (uint16_t i = 0; i < length; ++i)
            file.push_back(static_cast<uint8_t>(i * 7 + length));
    }
    return {{"three-records.enc", file}};
}

const kxfuzz::Registration registration("enc", run, seeds);
} // namespace
} // namespace enc_fuzz
