#include "tests/sim/panel_wire.h"

#include "link/blowfish.h"
#include "link/checksum.h"

namespace sim {

namespace {
constexpr size_t kBlock = 4096;
const uint8_t* key(PanelModel m) {
    return reinterpret_cast<const uint8_t*>(CipherKey(m));
}
void putWord(std::vector<uint8_t>& out, uint16_t w) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
}
} // namespace

size_t ImageSize(PanelModel m) {
    return m == PanelModel::HX2 ? 8192 : 12288;
}
size_t BlockCount(PanelModel m) {
    return m == PanelModel::HX2 ? 2 : 3;
}
const char* CipherKey(PanelModel m) {
    return m == PanelModel::HX2 ? "kP4w9zLmQe" : "Hn2v8rTqXa";
}

void SealImageHX2(std::vector<uint8_t>& image) {
    if (image.size() < 4096)
        image.resize(4096);
    uint32_t crc = devlink::Crc32(image.data(), 4092);
    for (int i = 0; i < 4; ++i)
        image[4092 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

std::vector<uint8_t> EncodeReadTransfer(PanelModel m, const std::vector<uint8_t>& image) {
    std::vector<uint8_t> plain = image;
    plain.resize(ImageSize(m));
    std::vector<uint8_t> out;
    for (size_t b = 0; b < BlockCount(m); ++b) {
        std::vector<uint8_t> block(plain.begin() + b * kBlock, plain.begin() + (b + 1) * kBlock);
        const uint16_t plainCrc = devlink::Crc16(block.data(), kBlock);
        devlink::BlowfishEncipher(block.data(), kBlock, key(m), 10);
        out.insert(out.end(), block.begin(), block.end());
        putWord(out, m == PanelModel::HX2 ? devlink::Crc16(block.data(), kBlock) : plainCrc);
    }
    return out;
}

bool DecodeWrittenBlock(PanelModel m, const uint8_t* data, std::vector<uint8_t>& plain) {
    const uint16_t word = static_cast<uint16_t>(data[kBlock] | data[kBlock + 1] << 8);
    if (devlink::Crc16(data, kBlock) != word)
        return false;
    plain.assign(data, data + kBlock);
    devlink::BlowfishDecipher(plain.data(), kBlock, key(m), 10);
    return true;
}

} // namespace sim
