/*
 * Builds and takes apart the bytes of a panel configuration, with checksums and Blowfish from
 * devlink. The model fixes the image size, the number of 4096-byte blocks and the ten-byte key
 * that encoders and decoders share. The encoders work on copies, so the caller's image stays
 * plain. No state is kept between calls.
 */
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
    // Only a short image is resized; in a full 8192-byte image the bytes from 4096 on lie outside
    // this checksum.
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
        // Must come before the enciphering, which overwrites block in place. With its check word a
        // block takes 4098 bytes, so an HX2 transfer is 8196 bytes long.
        const uint16_t plainCrc = devlink::Crc16(block.data(), kBlock);
        devlink::BlowfishEncipher(block.data(), kBlock, key(m), 10);
        out.insert(out.end(), block.begin(), block.end());
        putWord(out, m == PanelModel::HX2 ? devlink::Crc16(block.data(), kBlock) : plainCrc);
    }
    return out;
}

std::vector<uint8_t> EncodeTcfg(PanelModel m, const std::vector<uint8_t>& image) {
    std::vector<uint8_t> out = image;
    out.resize(ImageSize(m));
    const uint32_t crc = devlink::Crc32(out.data(), out.size());
    devlink::BlowfishEncipher(out.data(), out.size(), key(m), 10);
    for (int i = 0; i < 4; ++i)
        out.push_back(m == PanelModel::HX2 ? 0 : static_cast<uint8_t>(crc >> (8 * i)));
    return out;
}

bool DecodeTcfg(PanelModel m, const std::vector<uint8_t>& file, std::vector<uint8_t>& image,
                std::string& why) {
    const size_t size = ImageSize(m);
    if (file.size() != size + 4) {
        why = "holds " + std::to_string(file.size()) + " bytes, not " + std::to_string(size + 4);
        return false;
    }
    image.assign(file.begin(), file.begin() + static_cast<long>(size));
    devlink::BlowfishDecipher(image.data(), size, key(m), 10);
    // HX2 checks the word inside the deciphered image and ignores the file's last four bytes; HX3
    // checks those last four against all 12288 image bytes.
    const size_t covered = m == PanelModel::HX2 ? 4092 : size;
    const uint8_t* word = m == PanelModel::HX2 ? image.data() + 4092 : file.data() + size;
    const uint32_t stored = static_cast<uint32_t>(word[0] | word[1] << 8 | word[2] << 16) |
                            static_cast<uint32_t>(word[3]) << 24;
    if (devlink::Crc32(image.data(), covered) != stored) {
        why = "its check word does not match the image";
        return false;
    }
    return true;
}

bool DecodeWrittenBlock(PanelModel m, const uint8_t* data, std::vector<uint8_t>& plain) {
    const uint16_t word = static_cast<uint16_t>(data[kBlock] | data[kBlock + 1] << 8);
    // The check covers the ciphertext for both models and comes before plain is touched, so a
    // refused block leaves the caller's buffer as it was. data must hold 4098 readable bytes.
    if (devlink::Crc16(data, kBlock) != word)
        return false;
    plain.assign(data, data + kBlock);
    devlink::BlowfishDecipher(plain.data(), kBlock, key(m), 10);
    return true;
}

} // namespace sim
