/*
 * Enciphers bytes with three running keys that the password sets up and each plain byte then
 * changes, the header going through the same keys before the data so that its random bytes alter
 * the cipher of all that follows.
 */
#include "faultlog/core/zip_crypt.h"

#include <random>
#include <zlib.h>

namespace faultlog {

namespace {
class Keys {
public:
    explicit Keys(const std::string& password) {
        for (unsigned char c : password)
            update(c);
    }

    uint8_t encode(uint8_t plain) {
        const uint32_t t = (k2_ & 0xFFFF) | 2;
        const auto mask = static_cast<uint8_t>((t * (t ^ 1)) >> 8);
        // The mask is taken before this update because a reader learns the plain byte only after
        // removing the mask.
        update(plain);
        return plain ^ mask;
    }

private:
    void update(uint8_t c) {
        k0_ = crc(k0_, c);
        k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
        k2_ = crc(k2_, static_cast<uint8_t>(k1_ >> 24));
    }
    static uint32_t crc(uint32_t reg, uint8_t b) {
        static const z_crc_t* table = get_crc_table();
        return table[(reg ^ b) & 0xFF] ^ (reg >> 8);
    }

    uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};
} // namespace

std::vector<uint8_t> TraditionalEncrypt(const std::string& password, uint32_t crc,
                                        const std::vector<uint8_t>& data) {
    std::random_device random;
    std::vector<uint8_t> out;
    out.reserve(12 + data.size());
    Keys keys(password);
    for (int i = 0; i < 10; ++i)
        out.push_back(keys.encode(static_cast<uint8_t>(random())));
    // A crc of 0xAABBCCDD gives 0xBB here and 0xAA next.
    out.push_back(keys.encode(static_cast<uint8_t>(crc >> 16)));
    out.push_back(keys.encode(static_cast<uint8_t>(crc >> 24)));
    for (uint8_t b : data)
        out.push_back(keys.encode(b));
    return out;
}

} // namespace faultlog
