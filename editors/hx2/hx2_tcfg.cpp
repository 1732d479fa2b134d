/*
 * Turns a built HX2 image into the bytes of its file and back, with one Blowfish key for both
 * directions, and hands out a decoded image only when its checksum matches.
 */
#include "editors/hx2/hx2_tcfg.h"

#include "link/blowfish.h"

#include <cstring>

namespace editors::hx2 {

namespace {

const uint8_t* key() {
    return reinterpret_cast<const uint8_t*>(kHx2Key);
}

} // namespace

std::vector<uint8_t> EncodeTcfg(const ConfigImageHX2& plainImage) {
    // The zero fill also supplies the trailer: 8196 - 8192 leaves four bytes that nothing later
    // writes.
    std::vector<uint8_t> file(kTcfgSize, 0);
    std::memcpy(file.data(), plainImage.data(), kImageSize);
    devlink::BlowfishEncipher(file.data(), static_cast<int>(kImageSize), key(), kHx2KeyLength);
    return file;
}

bool DecodeTcfg(const std::vector<uint8_t>& file, ConfigImageHX2& plainImage) {
    if (file.size() < kImageSize)
        return false;
    ConfigImageHX2 image;
    std::memcpy(image.data(), file.data(), kImageSize);
    devlink::BlowfishDecipher(image.data(), static_cast<int>(kImageSize), key(), kHx2KeyLength);
    if (!CrcMatches(image.data()))
        return false;
    plainImage = image;
    return true;
}

} // namespace editors::hx2
