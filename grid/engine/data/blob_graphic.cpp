/*
 * Turns the bytes of a blob field into a picture object that the caller owns. The content is
 * copied into a string, viewed as a byte span and loaded either from its start or from the first
 * JPEG marker. JPEG pictures are decoded at once, so a broken one throws here and not during
 * painting.
 */
#include "grid/engine/data/blob_graphic.h"

#include "classlib/data/field.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/graphic.h"

#include <string>

namespace grid {

namespace {

// The span borrows the string's memory, so the string has to outlive it; both readers keep it in a
// local.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

} // namespace

int64_t FindImageStart(std::span<const uint8_t> bytes) {
    // Written as i + 1 < size because size - 1 would wrap around for an empty span. The bytes 00
    // FF D8 give 1.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD8)
            return int64_t(i);
    }
    return -1;
}

std::unique_ptr<classlib::TGraphic> GetBlobGraphic(const classlib::TField& field) {
    const std::string content = field.AsString();
    // The length test comes first because the compared text occupies bytes 6 to 9.
    if (content.size() >= 10 && content.compare(6, 4, "JFIF") == 0) {
        auto jpeg = std::make_unique<classlib::TJPEGImage>();
        jpeg->LoadFromBytes(bytesOf(content));
        jpeg->image(); // decoding errors surface here, not at paint time
        return jpeg;
    }
    auto bitmap = std::make_unique<classlib::TBitmap>();
    bitmap->LoadFromBytes(bytesOf(content));
    return bitmap;
}

std::unique_ptr<classlib::TJPEGImage>
GetHeaderedBlobGraphic(const classlib::TField& field, classlib::TJPEGScale scale,
                       classlib::TJPEGPerformance performance) {
    const std::string content = field.AsString();
    const std::span<const uint8_t> bytes = bytesOf(content);
    const int64_t start = FindImageStart(bytes);
    if (start < 0)
        throw classlib::EInvalidGraphic("No JPEG image in the blob");
    auto jpeg = std::make_unique<classlib::TJPEGImage>();
    // Speed and scale are set before image() decodes, so that they apply to this decoding.
    jpeg->SetPerformance(performance);
    jpeg->SetScale(scale);
    jpeg->LoadFromBytes(bytes.subspan(size_t(start)));
    jpeg->image();
    return jpeg;
}

} // namespace grid
