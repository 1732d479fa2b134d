// Options streams of both builds of the exception library, in the layout of the version word
// that leads the input (as module data names it): read within their bytes, and a stream that
// reads is written and read back the same.
#include "fuzz_target.h"

#include "faultlog/config-build/options.h"
#include "faultlog/core/byte_stream.h"
#include "faultlog/core/options.h"
#include "faultlog/core/version.h"

#include <cstdlib>

namespace options_fuzz {
namespace {

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const uint16_t version = s.Word();
    const kxfuzz::Input stream = s.Rest();
    {
        faultlog::TMishapModuleOptions o("");
        faultlog::TByteReader r(stream);
        o.LoadFromStream(r, version);
        const std::vector<uint8_t> saved = o.StreamBytes();
        faultlog::TMishapModuleOptions back("");
        faultlog::TByteReader again(saved);
        back.LoadFromStream(again, faultlog::kMishapVersion);
        if (back.StreamBytes() != saved)
            std::abort();
    }
    faultlog_config::TMishapModuleOptions old("", false);
    faultlog::TByteReader r(stream);
    old.LoadFromStream(r, version);
}

kxfuzz::Seeds seeds() {
    const auto withVersion = [](uint16_t version, std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), {static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8)});
        return bytes;
    };
    faultlog::TMishapModuleOptions o("");
    o.SMTPFrom = "Z\xFCrich-Ost <alarm@example.org>";
    faultlog_config::TMishapModuleOptions old("", false);
    old.SMTPHost = "mail.example.org";
    faultlog::TByteWriter w;
    old.SaveToStream(w);
    return {{"current", withVersion(faultlog::kMishapVersion, o.StreamBytes())},
            {"older-build", withVersion(454, w.Data())}};
}

const kxfuzz::Registration registration("options", run, seeds);
} // namespace
} // namespace options_fuzz
