/*
 * Converts between a plain HX3 image and the bytes of its file. Encoding stamps the version,
 * appends the checksum and then enciphers the image part; decoding undoes this in reverse and
 * checks each stage.
 */
#include "editors/hx3/hx3_tcfg.h"

#include "link/blowfish.h"
#include "link/checksum.h"

#include <cstring>

namespace editors::hx3 {

namespace {

const uint8_t* key() {
    return reinterpret_cast<const uint8_t*>(kHx3Key);
}

uint32_t readU32(const uint8_t* p) {
    // Lowest byte first, so 01 02 00 00 reads as 513. The top byte is widened to unsigned before
    // the shift to keep it out of an int's sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}

void writeU32(uint8_t* p, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        p[b] = static_cast<uint8_t>(v >> (8 * b));
}

} // namespace

std::vector<uint8_t> EncodeTcfg(const ConfigImageHX3& plainImage) {
    std::vector<uint8_t> file(kTcfgSize);
    std::memcpy(file.data(), plainImage.data(), kImageSize);
    // The order matters: the checksum must cover the new version word and be taken before
    // enciphering. It lies behind the image and stays unenciphered.
    writeU32(file.data() + kVersionOffset, kFileVersion);
    writeU32(file.data() + kImageSize, devlink::Crc32(file.data(), kImageSize));
    devlink::BlowfishEncipher(file.data(), static_cast<int>(kImageSize), key(), kHx3KeyLength);
    return file;
}

TcfgStatus DecodeTcfg(const std::vector<uint8_t>& file, ConfigImageHX3& plainImage) {
    // The reader takes the first 12292 bytes; what a longer file holds behind them is not read.
    if (file.size() < kTcfgSize)
        return TcfgStatus::WrongData;
    // Work happens in a local copy, which is what leaves the caller's image alone on failure.
    ConfigImageHX3 image;
    std::memcpy(image.data(), file.data(), kImageSize);
    devlink::BlowfishDecipher(image.data(), static_cast<int>(kImageSize), key(), kHx3KeyLength);
    // Checked before the version, so that damaged data is not reported as an incompatible version.
    if (devlink::Crc32(image.data(), kImageSize) != readU32(file.data() + kImageSize))
        return TcfgStatus::WrongData;
    const uint32_t version = readU32(image.data() + kVersionOffset);
    if (version < kFileVersion || version > kLastCompatibleVersion)
        return TcfgStatus::Incompatible;
    plainImage = image;
    return TcfgStatus::Ok;
}

QString TcfgMessage(TcfgStatus status) {
    switch (status) {
    case TcfgStatus::Ok:
        return {};
    case TcfgStatus::WrongData:
        return QStringLiteral("Wrong configuration data");
    case TcfgStatus::Incompatible:
        return QStringLiteral("Configuration software is incompatible with configuration data.");
    }
    return {};
}

} // namespace editors::hx3
