// LZW data of stored pictures: damaged data is refused with ELZWError, and what decodes encodes
// and decodes back to the same bytes.
#include "fuzz_target.h"

#include "report/output/lzw.h"

#include <cstdlib>

namespace lzw_fuzz {
namespace {

void run(kxfuzz::Input input) {
    std::vector<uint8_t> plain;
    try {
        LZWDecode(input, plain);
    } catch (const ELZWError&) {
        plain.assign(input.begin(), input.end());
    }
    std::vector<uint8_t> packed, back;
    LZWEncode(plain, packed);
    LZWDecode(packed, back);
    if (back != plain)
        std::abort();
}

kxfuzz::Seeds seeds() {
    std::vector<uint8_t> packed;
    const std::string text = "TOBEORNOTTOBEORTOBEORNOT Z\xFCrich-Ost Z\xFCrich-Ost \x80\x80\x80\x80";
    LZWEncode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), packed);
    std::vector<uint8_t> runs(3000, 0);
    for (size_t i = 0; i < runs.size(); ++i)
        runs[i] = static_cast<uint8_t>(i % 251 < 200 ? 0 : i);
    std::vector<uint8_t> long_;
    LZWEncode(runs, long_);
    return {{"text.lzw", packed}, {"long.lzw", long_}};
}

const kxfuzz::Registration registration("lzw", run, seeds);
} // namespace
} // namespace lzw_fuzz
