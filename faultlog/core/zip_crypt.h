#pragma once
// The zip format's traditional encryption of one entry's stored (already deflated) data.
#include <cstdint>
#include <string>
#include <vector>

namespace faultlog {

// The 12-byte encryption header (10 random bytes, then the two high bytes of `crc`, the check
// value an unzip tests the password against) followed by `data`, all enciphered under `password`.
std::vector<uint8_t> TraditionalEncrypt(const std::string& password, uint32_t crc,
                                        const std::vector<uint8_t>& data);

} // namespace faultlog
