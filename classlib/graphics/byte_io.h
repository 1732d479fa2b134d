/*
 * Gives bitmap code a growing output buffer and a cursor over input bytes, both assembling numbers
 * byte by byte so the host's byte order does not matter. The writer owns its buffer; the reader
 * only views the caller's memory, which must outlive it. A reader's failure mark is never cleared,
 * so a caller can read a run of fields and test ok() once at the end.
 */
#pragma once
// Little-endian reading and writing of the binary structures of bitmaps and metafiles. Reads are
// checked against the length: a read past the end yields zero and marks the reader failed.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace classlib {

class ByteWriter {
public:
    std::vector<uint8_t>& bytes() { return buf_; }
    size_t size() const { return buf_.size(); }
    void u8(uint8_t v) { buf_.push_back(v); }
    // Low byte first: 0x1234 is stored as 34 12.
    void u16(uint16_t v) {
        buf_.push_back(static_cast<uint8_t>(v));
        buf_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void raw(std::span<const uint8_t> data) { buf_.insert(buf_.end(), data.begin(), data.end()); }
    void zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }
    // Counts from the start of the buffer: 5 bytes grow to 8, and 8 stay 8.
    void padTo4() {
        while (buf_.size() % 4)
            buf_.push_back(0);
    }
    // Overwrites bytes already written; offset + 4 must not exceed size(), as nothing is checked
    // or appended here.
    void putU32At(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            buf_[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }

private:
    std::vector<uint8_t> buf_;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data, size_t pos = 0) : d_(data), pos_(pos) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t remaining() const { return pos_ <= d_.size() ? d_.size() - pos_ : 0; }
    void seek(size_t pos) {
        // Moving exactly to the end is allowed. Going beyond it fails and leaves the position
        // alone.
        if (pos > d_.size())
            ok_ = false;
        else
            pos_ = pos;
    }
    void skip(size_t n) { seek(pos_ + n); }
    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    uint16_t u16() { return static_cast<uint16_t>(take(2)); }
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() {
        uint32_t u = u32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    std::span<const uint8_t> bytes(size_t n) {
        // A failed request returns an empty span and does not move, unlike the number reads.
        if (n > remaining()) {
            ok_ = false;
            return {};
        }
        auto s = d_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

private:
    uint64_t take(int n) {
        if (static_cast<size_t>(n) > remaining()) {
            ok_ = false;
            // Jumping to the end makes the number reads that follow fail too, instead of picking
            // up stray bytes.
            pos_ = d_.size();
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint64_t>(d_[pos_ + static_cast<size_t>(i)]) << (8 * i);
        pos_ += static_cast<size_t>(n);
        return v;
    }

    std::span<const uint8_t> d_;
    size_t pos_;
    bool ok_ = true;
};

} // namespace classlib
