/*
 * Splits numbers into bytes and joins them again with shifts, so the layout does not depend on the
 * machine's byte order. Wider writes are built from narrower ones, while the reads all come down
 * to take, which alone checks the bound and moves the position.
 */
#include "faultlog/core/byte_stream.h"

#include <cstring>

namespace faultlog {

void TByteWriter::U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

void TByteWriter::U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
}

void TByteWriter::F64(double v) {
    uint64_t bits;
    // Copies the bit pattern; a cast would convert the value and lose its fraction.
    std::memcpy(&bits, &v, sizeof bits);
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
}

void TByteWriter::Bytes(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}

bool TByteReader::take(size_t count, const uint8_t*& at) {
    // Comparing with what is left avoids a sum of position and count that could wrap for a huge
    // count.
    if (count > Left()) {
        // Going to the end makes later reads fail too: after a U32 with 3 bytes left, a U8 gets
        // nothing.
        pos_ = data_.size();
        return false;
    }
    at = data_.data() + pos_;
    pos_ += count;
    return true;
}

bool TByteReader::U8(uint8_t& v) {
    const uint8_t* p;
    if (!take(1, p))
        return false;
    v = p[0];
    return true;
}

bool TByteReader::U16(uint16_t& v) {
    const uint8_t* p;
    if (!take(2, p))
        return false;
    v = static_cast<uint16_t>(p[0] | p[1] << 8);
    return true;
}

bool TByteReader::U32(uint32_t& v) {
    const uint8_t* p;
    if (!take(4, p))
        return false;
    v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return true;
}

bool TByteReader::I32(int32_t& v) {
    uint32_t u;
    if (!U32(u))
        return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool TByteReader::F64(double& v) {
    const uint8_t* p;
    if (!take(8, p))
        return false;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool TByteReader::Bool(bool& v) {
    uint8_t b;
    if (!U8(b))
        return false;
    v = b != 0;
    return true;
}

bool TByteReader::Bytes(void* out, size_t count) {
    const uint8_t* p;
    if (!take(count, p))
        return false;
    // A count of 0 succeeds even at the end, where both pointers may be null, which memcpy does
    // not allow.
    if (count)
        std::memcpy(out, p, count);
    return true;
}

bool TByteReader::Skip(size_t count) {
    const uint8_t* p;
    return take(count, p);
}

} // namespace faultlog
