/*
 * Packs bytes into LZW codes of 9 to 12 bits, highest bit first, and unpacks them again. The table
 * is not stored in the data: encoder and decoder each rebuild it, opening one string per code and
 * completing it with the first byte of the next, so their numbering, width changes and resets must
 * stay in step. The span functions append to the target and the string functions wrap them. A call
 * that completes overwrites the global statistics of its direction.
 */
#include "report/output/lzw.h"

#include "platform/clock.h"

#include <array>
#include <cstring>

TLZWStat LZWEncodeStat;
TLZWStat LZWDecodeStat;

namespace {

constexpr unsigned kClearCode = 256;
constexpr unsigned kEndCode = 257;
constexpr unsigned kFirstFreeCode = 258;
constexpr unsigned kTableSize = 4096;
constexpr unsigned kFirstWidth = 9;

// The width grows once the code that ends a width's range has been handed out.
unsigned widthAfterOpening(unsigned openedCode, unsigned width) {
    // The change comes one step early: after 511 is opened the next code takes 10 bits, though it
    // can be 511 at most. Opening 4095 leaves the width at 12.
    return (openedCode == 511 || openedCode == 1023 || openedCode == 2047) ? width + 1 : width;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    void put(unsigned code, unsigned width) {
        // At most 7 bits are left from the call before, so with a 12-bit code no more than 19 of
        // the 32 are in use.
        buffer_ = (buffer_ << width) | code;
        count_ += width;
        while (count_ > 7) {
            out_.push_back(static_cast<uint8_t>(buffer_ >> (count_ - 8)));
            count_ -= 8;
        }
        buffer_ &= (1u << count_) - 1;
    }

    // The last bits go to the top of one more byte.
    void flush() {
        if (count_ > 0)
            out_.push_back(static_cast<uint8_t>(buffer_ << (8 - count_)));
        buffer_ = 0;
        count_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t buffer_ = 0;
    unsigned count_ = 0;
};

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> in) : in_(in) {}

    unsigned get(unsigned width) {
        while (count_ < width) {
            // Input that stops inside a code, or before the end code, ends here; so does empty
            // input.
            if (pos_ >= in_.size())
                throw ELZWError("LZWDecode: End of stream");
            buffer_ = (buffer_ << 8) | in_[pos_++];
            count_ += 8;
        }
        const unsigned code = (buffer_ >> (count_ - width)) & ((1u << width) - 1);
        count_ -= width;
        buffer_ &= (1u << count_) - 1;
        return code;
    }

private:
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    uint32_t buffer_ = 0;
    unsigned count_ = 0;
};

// The encoder's table as a trie: (code of a string, next byte) -> code of the longer string.
// Every string's prefixes are in the table, so walking it finds the longest match directly.
class StringTable {
public:
    void clear() { slots_.fill(Slot{}); }

    // The string must not be in the table yet; encode adds just the strings its search has failed
    // to find.
    void add(unsigned prefix, uint8_t byte, unsigned code) {
        const uint32_t key = keyOf(prefix, byte);
        size_t i = hash(key);
        while (slots_[i].key != 0)
            i = (i + 1) & (kSlots - 1);
        slots_[i] = {key, static_cast<uint16_t>(code)};
    }

    int find(unsigned prefix, uint8_t byte) const {
        const uint32_t key = keyOf(prefix, byte);
        for (size_t i = hash(key);; i = (i + 1) & (kSlots - 1)) {
            if (slots_[i].key == key)
                return slots_[i].code;
            if (slots_[i].key == 0)
                return -1;
        }
    }

private:
    struct Slot {
        uint32_t key = 0; // 0: empty
        uint16_t code = 0;
    };
    static constexpr size_t kSlots = 8192; // at most 3838 strings: never more than half full

    // The added 1 keeps prefix 0 with byte 0 from giving key 0, the mark of an empty slot.
    static uint32_t keyOf(unsigned prefix, uint8_t byte) { return ((prefix << 8) | byte) + 1; }
    // The top 13 bits of the wrapped product give 0 to 8191, so the shift must change together
    // with kSlots.
    static size_t hash(uint32_t key) { return (key * 2654435761u) >> (32 - 13); }

    std::array<Slot, kSlots> slots_{};
};

// The decoder's table: each string as its prefix code and last byte.
struct Entry {
    uint16_t prefix = 0;
    // Known as soon as the string is opened, so decode can size the output before it walks the
    // prefixes from the last byte back.
    uint16_t length = 0;
    uint8_t first = 0;
    uint8_t last = 0;
};

void encode(std::span<const uint8_t> src, std::vector<uint8_t>& out) {
    BitWriter writer(out);
    StringTable table;
    unsigned width = kFirstWidth;
    unsigned next = kFirstFreeCode;
    auto reset = [&] {
        writer.put(kClearCode, width);
        width = kFirstWidth;
        next = kFirstFreeCode;
        table.clear();
    };
    reset();

    const size_t n = src.size();
    size_t pos = 0;
    unsigned opened = 0; // the string opened by the last step, completed by this step's first byte
    while (pos < n) {
        const uint8_t first = src[pos];
        // With the table full the pending string is dropped. After a reset nothing is pending, as
        // next - 1 is 257, so the first step adds nothing.
        if (next >= kTableSize)
            reset();
        else if (next - 1 >= kFirstFreeCode)
            table.add(opened, first, next - 1);

        // The pending string is added before this search and may be matched at once: "aaa" gives
        // 256, 97, 258, 257, where 258 is "aa", completed in the same step.
        unsigned code = first;
        size_t length = 1;
        while (pos + length < n) {
            const int longer = table.find(code, src[pos + length]);
            if (longer < 0)
                break;
            code = static_cast<unsigned>(longer);
            ++length;
        }
        pos += length;
        writer.put(code, width);

        opened = code;
        width = widthAfterOpening(next, width);
        ++next;
    }
    // Empty input still gives the clear and end codes, 18 bits in three bytes: 80 40 40 in
    // hexadecimal.
    writer.put(kEndCode, width);
    writer.flush();
}

void decode(std::span<const uint8_t> src, std::vector<uint8_t>& out) {
    std::array<Entry, kTableSize> table;
    for (unsigned b = 0; b < 256; ++b)
        table[b] = {0, 1, static_cast<uint8_t>(b), static_cast<uint8_t>(b)};
    BitReader reader(src);
    unsigned width = kFirstWidth;
    unsigned next = kFirstFreeCode;

    for (unsigned code = reader.get(width); code != kEndCode; code = reader.get(width)) {
        if (code == kClearCode) {
            width = kFirstWidth;
            next = kFirstFreeCode;
            continue;
        }
        // This also keeps entries from before a clear code out of reach, since the table itself is
        // not wiped.
        if (code >= next)
            throw ELZWError("LZWDecode: code>=idxCodeTable");
        // A full table needs a clear code before any further string; anything else would open a
        // string past the table's end.
        if (next >= kTableSize)
            throw ELZWError("LZWDecode: code table overflow");
        // Complete the string opened by the last step; when `code` is that very string its first
        // byte is already known, so it completes itself.
        if (next - 1 >= kFirstFreeCode)
            table[next - 1].last = table[code].first;

        // The reference stays valid below, because code is less than next and the new entry goes
        // to another place.
        const Entry& e = table[code];
        const size_t at = out.size();
        out.resize(at + e.length);
        unsigned p = code;
        for (size_t i = e.length; i-- > 0;) {
            out[at + i] = table[p].last;
            p = table[p].prefix;
        }

        table[next] = {static_cast<uint16_t>(code), static_cast<uint16_t>(e.length + 1), e.first,
                       0};
        width = widthAfterOpening(next, width);
        ++next;
    }
}

class StatTimer {
public:
    StatTimer(TLZWStat& stat, size_t sourceSize)
        : stat_(stat), sourceSize_(sourceSize), start_(platform::timeGetTime()) {}

    void done(size_t targetSize) {
        const uint32_t ms = platform::elapsedSince(start_, platform::timeGetTime());
        // A fraction of a day: 43200000 ms give 0.5. Throughput is in source bytes per second, 0
        // when no millisecond has passed.
        stat_.ElapsedTime = ms / 86400000.0;
        stat_.Throughput = ms == 0 ? 0.0 : sourceSize_ / (ms / 1000.0);
        stat_.SizeRatio = sourceSize_ == 0 ? static_cast<double>(targetSize)
                                           : static_cast<double>(targetSize) / sourceSize_;
    }

private:
    TLZWStat& stat_;
    size_t sourceSize_;
    uint32_t start_;
};

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string textOf(const std::vector<uint8_t>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace

void LZWEncode(std::span<const uint8_t> source, std::vector<uint8_t>& target) {
    StatTimer timer(LZWEncodeStat, source.size());
    // A buffer of its own lets the source be a view of the target, which changes after encoding
    // has finished.
    std::vector<uint8_t> out;
    out.reserve(source.size() / 2 + 16);
    encode(source, out);
    target.insert(target.end(), out.begin(), out.end());
    timer.done(out.size());
}

void LZWDecode(std::span<const uint8_t> source, std::vector<uint8_t>& target) {
    StatTimer timer(LZWDecodeStat, source.size());
    const size_t before = target.size();
    // Writes straight into the target, which may move as it grows, so the source must not point
    // into it. If decoding throws, the bytes unpacked so far stay there and the statistics keep
    // their old values.
    decode(source, target);
    timer.done(target.size() - before);
}

std::string LZWEncode(const std::string& text) {
    std::vector<uint8_t> out;
    LZWEncode(bytesOf(text), out);
    return textOf(out);
}

std::string LZWDecode(const std::string& text) {
    std::vector<uint8_t> out;
    LZWDecode(bytesOf(text), out);
    return textOf(out);
}
