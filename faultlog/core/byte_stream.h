#pragma once
// Little-endian byte streams for the library's data: a writer that grows a buffer, and a reader
// over bytes it does not own that never reads past their end. A read that finds too few bytes
// left takes nothing, leaves the target as it was, and the stream is then at its end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace faultlog {

class TByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F64(double v);
    void Bytes(const void* data, size_t count);
    void Bytes(std::span<const uint8_t> data) { Bytes(data.data(), data.size()); }

    const std::vector<uint8_t>& Data() const { return bytes_; }
    std::vector<uint8_t>&& Take() { return std::move(bytes_); }
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

class TByteReader {
public:
    TByteReader() = default;
    explicit TByteReader(std::span<const uint8_t> data) : data_(data) {}
    // The reader keeps no copy: it must not outlive a temporary.
    explicit TByteReader(std::vector<uint8_t>&&) = delete;

    bool U8(uint8_t& v);
    bool U16(uint16_t& v);
    bool U32(uint32_t& v);
    bool I32(int32_t& v);
    bool F64(double& v);
    bool Bool(bool& v);
    bool Bytes(void* out, size_t count);
    bool Skip(size_t count);

    size_t Position() const { return pos_; }
    size_t Left() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    // The bytes not read yet.
    std::span<const uint8_t> Rest() const { return data_.subspan(pos_); }

private:
    bool take(size_t count, const uint8_t*& at);

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

} // namespace faultlog
