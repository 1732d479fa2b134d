#pragma once
// Check values of the exception library: CRC16 of a text (the bug identifier) and MD5.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace faultlog {

// CRC-16 of polynomial 0x1021, most significant bit first, start 0, no final XOR ("abc": 0x9DD6).
uint16_t CRC16(std::string_view text);

using TMD5Digest = std::array<uint8_t, 16>;
TMD5Digest MD5(const void* buffer, size_t count);

int MhHashStartCount();

} // namespace faultlog
