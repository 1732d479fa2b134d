/*
 * Builds a palette PNG in memory, chunk by chunk. EncodePalettePng writes the header and palette
 * chunks, then feeds the rows one by one to TIdatStream, which compresses them and appends a chunk
 * to the same output whenever its buffer fills. Finish must follow the last row, as it drains
 * deflate and writes the partly filled buffer. A deflate failure makes the whole result empty.
 */
#include "faultlog/core/png_writer.h"

#include <zlib.h>

namespace faultlog {
namespace {

// Entry n is n after eight shift steps with the reflected polynomial, built once on the first
// call: entry 1 is 0x77073096.
const std::array<uint32_t, 256>& pngCrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void putChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    putBigEndian(out, static_cast<uint32_t>(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size)
        out.insert(out.end(), data, data + size);
    // The CRC covers type and data but not the length: the empty IEND chunk gives 0xAE426082.
    putBigEndian(out, PngCrc(out.data() + typeAt, 4 + size));
}

// Feeds deflate and writes every full output buffer as an IDAT chunk.
class TIdatStream {
public:
    explicit TIdatStream(std::vector<uint8_t>& out) : out_(out), buffer_(kPngChunkSize) {
        ok_ = deflateInit(&z_, 9) == Z_OK;
        resetOutput();
    }
    ~TIdatStream() {
        if (ok_)
            deflateEnd(&z_);
    }
    // A copy would end the same deflate state twice.
    TIdatStream(const TIdatStream&) = delete;
    TIdatStream& operator=(const TIdatStream&) = delete;

    bool Ok() const { return ok_; }

    // Returns with all input taken unless deflate fails, so `data` need only live through the
    // call.
    void Feed(const uint8_t* data, size_t size) {
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(size);
        while (ok_ && z_.avail_in > 0) {
            if (deflate(&z_, Z_NO_FLUSH) == Z_STREAM_ERROR)
                ok_ = false;
            if (z_.avail_out == 0)
                flushFull();
        }
    }

    void Finish() {
        int status = Z_OK;
        while (ok_ && status != Z_STREAM_END) {
            status = deflate(&z_, Z_FINISH);
            if (status == Z_STREAM_ERROR)
                ok_ = false;
            if (z_.avail_out == 0)
                flushFull();
        }
        const size_t filled = buffer_.size() - z_.avail_out;
        // `filled` is 0 when the stream ended exactly at a full buffer; no empty chunk is written
        // then.
        if (ok_ && filled > 0)
            putChunk(out_, "IDAT", buffer_.data(), filled);
    }

private:
    void resetOutput() {
        z_.next_out = buffer_.data();
        z_.avail_out = static_cast<uInt>(buffer_.size());
    }
    void flushFull() {
        putChunk(out_, "IDAT", buffer_.data(), buffer_.size());
        resetOutput();
    }

    std::vector<uint8_t>& out_;
    std::vector<uint8_t> buffer_;
    z_stream z_{};
    bool ok_ = false;
};

} // namespace

// Works on the raw register: PngCrc inverts it before and after, which a caller joining several
// runs does itself.
uint32_t PngCrcUpdate(uint32_t crc, const uint8_t* data, size_t size) {
    const auto& table = pngCrcTable();
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t PngCrc(const uint8_t* data, size_t size) {
    return PngCrcUpdate(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> EncodePalettePng(const TPaletteImage& image) {
    // An image 5 wide and 3 high with stride 8 needs at least 24 bytes in Pixels. The product is
    // taken in size_t, as int could overflow.
    if (image.Width <= 0 || image.Height <= 0 || image.Stride < image.Width ||
        image.Pixels.size() < static_cast<size_t>(image.Stride) * static_cast<size_t>(image.Height))
        return {};
    std::vector<uint8_t> out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

    std::vector<uint8_t> header;
    putBigEndian(header, static_cast<uint32_t>(image.Width));
    putBigEndian(header, static_cast<uint32_t>(image.Height));
    header.insert(header.end(),
                  {8, 3, 0, 0, 0}); // depth 8, palette, deflate, no filter, no interlace
    putChunk(out, "IHDR", header.data(), header.size());

    std::vector<uint8_t> palette;
    palette.reserve(768);
    for (const TPaletteColor& c : image.Palette)
        palette.insert(palette.end(), {c.Red, c.Green, c.Blue});
    putChunk(out, "PLTE", palette.data(), palette.size());

    TIdatStream stream(out);
    if (!stream.Ok())
        return {};
    static const uint8_t noFilter = 0;
    for (int y = 0; y < image.Height; ++y) {
        // Each row starts with its filter byte, 0 for none. The 5 by 3 image feeds 3 times 6
        // bytes; the 3 padding bytes of each row are left out.
        stream.Feed(&noFilter, 1);
        stream.Feed(image.Pixels.data() +
                        static_cast<size_t>(y) * static_cast<size_t>(image.Stride),
                    static_cast<size_t>(image.Width));
    }
    stream.Finish();
    if (!stream.Ok())
        return {};
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace faultlog
