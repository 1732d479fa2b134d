/*
 * Decodes configuration transfers received from two panel models and enciphers blocks for writing,
 * working in place on the caller's buffer. A decoder checks and deciphers block by block and
 * closes the two-byte gaps left by the check words, so that the plain image ends up contiguous.
 * The two models differ in order: HX2 checks a block before deciphering it, HX3 deciphers first.
 * The functions keep no state between calls, so the caller must keep the order of the blocks.
 */
#include "link/protocol/device_codec.h"

#include "link/blowfish.h"
#include "link/checksum.h"

#include <cstring>

namespace devlink {

namespace {
const uint8_t* keyBytes(const char* key) {
    return reinterpret_cast<const uint8_t*>(key);
}
void decipher(uint8_t* block, const char* key) {
    devlink::BlowfishDecipher(block, static_cast<int>(kBlockSize), keyBytes(key), kKeyLength);
}
// The nine characters fill h[0..8] and `last` takes h[9]. For block 1, HX2 passes '1' and HX3
// passes the byte 0x02.
std::array<uint8_t, kHeaderLength> header(uint8_t last) {
    std::array<uint8_t, kHeaderLength> h{};
    std::memcpy(h.data(), "\n\rCFGDATA", 9);
    h[9] = last;
    return h;
}
} // namespace

std::array<uint8_t, kHeaderLength> WriteHeaderHX2(int block) {
    return header(static_cast<uint8_t>('0' + block));
}

std::array<uint8_t, kHeaderLength> WriteHeaderHX3(int block) {
    return header(static_cast<uint8_t>(0x01 + block));
}

ReceiveStatus DecodeReceivedHX2(uint8_t* d, size_t size) {
    if (size < kTransferHX2)
        return ReceiveStatus::InvalidData;
    if (devlink::Crc16(d, kBlockSize) != LoadWord(d + 4096))
        return ReceiveStatus::InvalidData;
    decipher(d, kKeyHX2);
    // The last four bytes of the first plain block are a little-endian Crc32 of the 4092 bytes
    // before them, so this check has to follow the deciphering.
    const uint32_t stored = static_cast<uint32_t>(d[4092]) | static_cast<uint32_t>(d[4093]) << 8 |
                            static_cast<uint32_t>(d[4094]) << 16 |
                            static_cast<uint32_t>(d[4095]) << 24;
    if (devlink::Crc32(d, 4092) != stored)
        return ReceiveStatus::InvalidData;
    if (devlink::Crc16(d + 4098, kBlockSize) != LoadWord(d + 8194))
        return ReceiveStatus::InvalidData;
    decipher(d + 4098, kKeyHX2);
    // The first check word at 4096 has been used by now and may be overwritten. The ranges overlap
    // by all but two bytes, hence memmove.
    std::memmove(d + 4096, d + 4098, kBlockSize);
    return ReceiveStatus::Ok;
}

ReceiveStatus DecodeReceivedHX3(uint8_t* d, size_t size) {
    if (size < kTransferHX3)
        return ReceiveStatus::InvalidData;
    decipher(d, kKeyHX3);
    if (devlink::Crc16(d, kBlockSize) != LoadWord(d + 4096))
        return ReceiveStatus::InvalidData;
    // Each later block moves down over the check words before it; its own word stays in place
    // until the check, as the block lands just before it.
    for (size_t b = 1; b < 3; ++b) {
        // For b = 2 the block arrives at 8196 and moves to 8192, while its word stays at 12292,
        // past the moved block's end at 12288.
        uint8_t* received = d + b * (kBlockSize + 2);
        uint8_t* target = d + b * kBlockSize;
        decipher(received, kKeyHX3);
        std::memmove(target, received, kBlockSize);
        if (devlink::Crc16(target, kBlockSize) != LoadWord(received + kBlockSize))
            return ReceiveStatus::InvalidData;
    }
    int32_t version = 0;
    // The version text is the last 8 bytes of the image, and the size passed keeps the reader
    // inside them when no other character ends the number.
    if (!ReadDecimal(d + kVersionOffsetHX3, kImageSizeHX3 - kVersionOffsetHX3, version) ||
        version < kOldestVersionHX3 || version > kNewestVersionHX3)
        return ReceiveStatus::IncompatibleVersion;
    return ReceiveStatus::Ok;
}

bool ReadDecimal(const uint8_t* t, size_t size, int32_t& value) {
    size_t i = 0;
    while (i < size && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < size && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    int64_t v = 0;
    size_t digits = 0;
    for (; i < size && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
        v = v * 10 + (t[i] - '0');
        // Stopping here keeps v far from overflow however many digits follow. The bound is one
        // above INT32_MAX so that -2147483648 still passes; the same digits without a minus fail
        // the check after the sign is applied.
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (digits == 0)
        return false;
    v = negative ? -v : v;
    if (v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

uint16_t EncipherBlock(uint8_t* block, const char* key) {
    devlink::BlowfishEncipher(block, static_cast<int>(kBlockSize), keyBytes(key), kKeyLength);
    return devlink::Crc16(block, kBlockSize);
}

bool EncipherBlockHX2(uint8_t* s, size_t size, int block) {
    if (size < kImageSizeHX2 + 2 || block < 1 || block > 2)
        return false;
    // Block 2 starts at 4096 and its word goes to 8192, which is why the storage needs two bytes
    // more than the image.
    uint8_t* start = s + (block - 1) * kBlockSize;
    StoreWord(start + kBlockSize, EncipherBlock(start, kKeyHX2));
    return true;
}

} // namespace devlink
