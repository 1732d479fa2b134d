/*
 * Turns bytes into base64 text and back, three bytes to four characters at a time. The encoder
 * reads the alphabet directly and the decoder a reverse table computed from it at compile time, so
 * the two cannot disagree. One bad character empties the whole result, even after earlier groups
 * were decoded.
 */
#include "faultlog/core/base64.h"

#include "faultlog/core/unit_starts.h"

#include <array>
#include <cstdint>

namespace faultlog {

namespace {
int base64Starts = 0;
const TUnitStarts base64Unit(base64Starts);

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 marks a byte outside the alphabet. "=" is one of them, so padding met where a digit is due
// fails like a bad character.
constexpr std::array<int8_t, 256> makeValues() {
    std::array<int8_t, 256> v{};
    v.fill(-1);
    for (int i = 0; i < 64; ++i)
        v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return v;
}
constexpr auto kValues = makeValues();
} // namespace

int MhBase64StartCount() {
    return base64Starts;
}

size_t Base64EncodedSize(size_t count) {
    return (count + 2) / 3 * 4;
}

std::string EncodeBase64Buffer(const void* buffer, size_t count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    std::string out;
    out.reserve(Base64EncodedSize(count));
    size_t i = 0;
    for (; count - i >= 3; i += 3) {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left, and absent ones count as zero bits: 0x4D alone gives the digits
    // 19 and 16, so "TQ==".
    if (i < count) {
        const uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < count ? uint32_t(in[i + 1]) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < count ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string EncodeBase64(std::string_view text) {
    return EncodeBase64Buffer(text.data(), text.size());
}

std::string DecodeBase64(std::string_view text) {
    const size_t n = text.size();
    if (n == 0 || n % 4 != 0)
        return {};
    // At most two "=" count as padding; a third stays among the digits and is refused there, as in
    // "A===".
    const size_t padding = text[n - 1] != '=' ? 0 : text[n - 2] != '=' ? 1 : 2;
    std::string out;
    out.reserve(n / 4 * 3);
    for (size_t g = 0; g < n; g += 4) {
        const bool last = g + 4 == n;
        const size_t digits = last ? 4 - padding : 4;
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            // A padded place adds a zero digit, so the group's first byte still ends up at bit 16.
            int d = 0;
            if (k < digits) {
                d = kValues[static_cast<unsigned char>(text[g + k])];
                if (d < 0)
                    return {};
            }
            v = v << 6 | static_cast<uint32_t>(d);
        }
        out += static_cast<char>(v >> 16);
        if (digits > 2)
            out += static_cast<char>(v >> 8);
        if (digits > 3)
            out += static_cast<char>(v);
    }
    return out;
}

} // namespace faultlog
