// Base64 texts of the exception library (mail parts, enciphered names): a damaged text decodes
// to nothing, and any bytes encode and decode back.
#include "fuzz_target.h"

#include "faultlog/core/base64.h"

#include <cstdlib>

namespace base64_fuzz {
namespace {

void run(kxfuzz::Input input) {
    const std::string text = kxfuzz::ToString(input);
    const std::string decoded = faultlog::DecodeBase64(text);
    if (decoded.size() > text.size() / 4 * 3)
        std::abort();
    const std::string encoded = faultlog::EncodeBase64(text);
    if (encoded.size() != faultlog::Base64EncodedSize(text.size()) ||
        faultlog::DecodeBase64(encoded) != text)
        std::abort();
}

kxfuzz::Seeds seeds() {
    return {{"name", kxfuzz::ToBytes(faultlog::EncodeBase64("Z\xFCrich-Ost"))},
            {"padded", kxfuzz::ToBytes(faultlog::EncodeBase64("\xC7" "a fait 5\x80"))}};
}

const kxfuzz::Registration registration("base64", run, seeds);
} // namespace
} // namespace base64_fuzz
