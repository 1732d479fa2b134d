/*
 * Builds, finds and parses the data block that a module carries, either in an ELF section, where
 * the magic comes first, or at the end of the file, where length and magic come last. The two Read
 * functions return raw bytes, which ParseModuleData takes apart; its fileEnd argument must match
 * the place they came from. The normalized version picks the section layout: plain below 450, one
 * deflated block from 450, separate options and debug blocks from 500, two more bytes from 6000.
 * Lengths from the file are tested against the bytes left or a cap before they are used.
 */
#include "faultlog/core/module_data.h"

#include "faultlog/core/byte_stream.h"
#include "faultlog/core/cipher.h"
#include "faultlog/core/code_checks.h"
#include "faultlog/core/version.h"
#include "platform/elf_file.h"
#include "platform/process_info.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace faultlog {
namespace {
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Encrypts the magic, low byte first, under the password, so that CheckDebugDataPassword can later
// decrypt it and look for a known magic. EncryptBuffer takes no key: it works with the one set by
// SetCipherKey, which therefore has to come directly before it.
std::array<uint8_t, 4> encodeCheckValue(uint32_t magic, const std::string& password) {
    std::array<uint8_t, 4> bytes = {static_cast<uint8_t>(magic), static_cast<uint8_t>(magic >> 8),
                                    static_cast<uint8_t>(magic >> 16),
                                    static_cast<uint8_t>(magic >> 24)};
    SetCipherKey(password);
    EncryptBuffer(bytes.data(), bytes.data(), bytes.size());
    return bytes;
}

// Reads [offset, offset + length) of a file; false when it is not all there.
bool readFileRange(int fd, uint64_t offset, void* out, size_t length) {
    auto* p = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < length) {
        // pread may deliver less than asked, so the loop goes on from what has arrived. Zero means
        // that the file ended early and counts as failure, like an error.
        const ssize_t n = pread(fd, p + done, length - done, static_cast<off_t>(offset + done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

bool IsModuleDataMagic(uint32_t magic) {
    return magic == kModuleDataMagic || magic == kModuleDataOldMagic;
}

std::array<uint8_t, 8> HeaderBytesOfDate(TDateTime utc) {
    TByteWriter w;
    w.F64(utc);
    std::array<uint8_t, 8> bytes{};
    std::memcpy(bytes.data(), w.Data().data(), bytes.size());
    return bytes;
}

TDateTime DateOfHeaderBytes(const std::array<uint8_t, 8>& bytes) {
    TByteReader r(bytes);
    double v = 0;
    r.F64(v);
    return v;
}

// Inflates a whole zlib stream chunk by chunk and succeeds only when its end is reached; on
// failure the output is empty. Bytes after the end of the stream are ignored.
bool InflateCapped(std::span<const uint8_t> input, size_t limit, std::vector<uint8_t>& output) {
    output.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(std::min<size_t>(input.size(), UINT32_MAX));
    uint8_t chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        const size_t produced = sizeof chunk - z.avail_out;
        // Tested before the chunk is appended, so the output never exceeds the cap. With a limit
        // of 20000, a first chunk of 16384 fits and a second full one would make 32768, which is
        // refused.
        if (output.size() + produced > limit) {
            status = Z_MEM_ERROR;
            break;
        }
        output.insert(output.end(), chunk, chunk + produced);
        if (status == Z_OK && produced == 0 && z.avail_in == 0) {
            status = Z_BUF_ERROR; // cut short
            break;
        }
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) {
        output.clear();
        return false;
    }
    return true;
}

// Inflates a stream whose first four plain bytes give the length of the data after them. It
// succeeds only when the stream ends properly and held at least that many bytes; otherwise the
// output is empty.
bool InflateLengthPrefixed(std::span<const uint8_t> input, size_t limit,
                           std::vector<uint8_t>& output) {
    output.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(std::min<size_t>(input.size(), UINT32_MAX));
    // Inflates into [to, to + length); Z_STREAM_END, Z_OK when that is full, or an error.
    auto fill = [&z](uint8_t* to, size_t length) {
        int status = Z_OK;
        z.next_out = to;
        z.avail_out = static_cast<uInt>(length);
        while (status == Z_OK && z.avail_out > 0) {
            const uInt before = z.avail_out;
            status = inflate(&z, Z_NO_FLUSH);
            if (status == Z_OK && z.avail_out == before && z.avail_in == 0)
                status = Z_BUF_ERROR; // cut short
        }
        return status;
    };
    uint8_t prefix[4];
    int status = fill(prefix, sizeof prefix);
    // Tested by the room left and not by the status, because a stream may end right with the
    // prefix; that is valid when the length is 0.
    const bool hasLength = z.avail_out == 0;
    const size_t length = hasLength ? le32(prefix) : 0;
    size_t size = 0;
    if (status == Z_OK && length > limit) {
        status = Z_MEM_ERROR;
    } else if (status == Z_OK) {
        // Sized for the usual ratio, grown only when the data inflates further: a damaged
        // length alone claims no memory.
        size = std::min(length, std::max<size_t>(size_t{1} << 16, 8 * input.size()));
        output.resize(size);
        status = fill(output.data(), size);
        while (status == Z_OK && size < length) {
            const size_t done = size;
            size = std::min(length, 2 * size);
            output.resize(size);
            status = fill(output.data() + done, size - done);
        }
        // A stream that ends early leaves part of the last piece unfilled; taking that off makes
        // `size` the true count, which then fails the comparison with `length`.
        size -= z.avail_out;
        // What the stream holds after the data is read and left aside, up to the cap.
        size_t rest = 0;
        uint8_t chunk[4096];
        // Needed even when nothing follows the data: fill stops with Z_OK once its buffer is full,
        // and only reading on brings Z_STREAM_END, after zlib has verified the checksum.
        while (status == Z_OK && size + rest <= limit) {
            status = fill(chunk, sizeof chunk);
            rest += sizeof chunk - z.avail_out;
        }
        if (size + rest > limit)
            status = Z_MEM_ERROR;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END || !hasLength || size != length) {
        output.clear();
        return false;
    }
    return true;
}

std::vector<uint8_t> Deflate(std::span<const uint8_t> input) {
    // Goes in as the room available, the worst case for this input, and comes back from compress2
    // as the bytes really written, hence the resize below.
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

std::vector<uint8_t> BuildModuleData(const TModuleDataContent& c) {
    // The layout is chosen from a normalized copy while the version is written as given;
    // ParseModuleData normalizes what it reads and so arrives at the same layout.
    uint16_t layout = c.Version;
    NormalizeDataVersion(layout);
    TByteWriter w;
    w.U32(c.Magic);
    w.U16(c.Version);
    w.Bytes(c.HeaderBytes.data(), c.HeaderBytes.size());
    if (layout >= 6000) {
        w.U8(c.LeakSwitches);
        w.U8(c.LeakDefer);
    }
    TByteWriter payload;
    payload.Bytes(c.OptionsStream);
    payload.U32(static_cast<uint32_t>(c.DebugData.size()));
    payload.Bytes(c.DebugData);
    if (layout >= 500) {
        // Nine bytes for each symbol, 1 of id and 4 each of offset and size: three symbols give
        // 27. The length in front lets ParseModuleData skip the table.
        w.U32(static_cast<uint32_t>(c.Symbols.size() * 9));
        for (const auto& s : c.Symbols) {
            w.U8(s.Id);
            w.U32(s.Offset);
            w.U32(s.Size);
        }
        const auto options = Deflate(c.OptionsStream);
        w.U32(static_cast<uint32_t>(options.size()));
        w.Bytes(options);
        const auto check = encodeCheckValue(c.Magic, c.Password);
        w.Bytes(check.data(), check.size());
        // The plain length goes inside the deflated block, as InflateLengthPrefixed expects. No
        // compressed length is stored, because this block runs to the end of the section.
        TByteWriter debug;
        debug.U32(static_cast<uint32_t>(c.DebugData.size()));
        debug.Bytes(c.DebugData);
        w.Bytes(Deflate(debug.Data()));
    } else if (layout >= 450) {
        w.Bytes(Deflate(payload.Data()));
    } else {
        w.Bytes(payload.Data());
    }
    return w.Take();
}

// Nothing is deflated here, whatever the version, and there are no symbols, switch bytes or check
// value. The length counts neither itself nor the magic: 100 bytes of options and 50 of debug data
// give 2 + 8 + 100 + 4 + 50 = 164.
std::vector<uint8_t> BuildFileEndData(const TModuleDataContent& c) {
    TByteWriter data;
    data.U16(c.Version);
    data.Bytes(c.HeaderBytes.data(), c.HeaderBytes.size());
    data.Bytes(c.OptionsStream);
    data.U32(static_cast<uint32_t>(c.DebugData.size()));
    data.Bytes(c.DebugData);
    TByteWriter w;
    w.Bytes(data.Data());
    w.U32(static_cast<uint32_t>(data.Size()));
    w.U32(c.Magic);
    return w.Take();
}

std::optional<std::vector<uint8_t>> ReadModuleDataSection(const std::string& fileName) {
    const platform::TElfFile elf = platform::TElfFile::Open(fileName);
    if (!elf.Valid())
        return std::nullopt;
    return elf.Section(kModuleDataSection, kMaxModuleData);
}

// Works backwards from the last eight bytes, length and then magic, and returns the data in front
// of them without those eight.
std::optional<std::vector<uint8_t>> ReadFileEndData(const std::string& fileName) {
    const int fd = ::open(platform::openablePath(fileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    struct stat st {};
    uint8_t tail[8];
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 8 &&
        readFileRange(fd, static_cast<uint64_t>(st.st_size) - 8, tail, sizeof tail) &&
        IsModuleDataMagic(le32(tail + 4))) {
        const uint64_t length = le32(tail);
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        // The first test keeps the subtraction below from wrapping, the second bounds the
        // allocation. In a file of 1000 bytes a length of 164 puts the start at 1000 - 8 - 164 =
        // 828.
        if (length <= size - 8 && length <= kMaxModuleData) {
            std::vector<uint8_t> data(static_cast<size_t>(length));
            if (readFileRange(fd, size - 8 - length, data.data(), data.size()))
                result = std::move(data);
        }
    }
    ::close(fd);
    return result;
}

// A section of at least four bytes settles the answer either way; the end of the file is looked at
// only when there is no such section.
bool IsMishapLogModuleFile(const std::string& fileName) {
    if (const auto data = ReadModuleDataSection(fileName); data && data->size() >= 4)
        return IsModuleDataMagic(le32(data->data()));
    return ReadFileEndData(fileName).has_value();
}

std::optional<uint16_t> ModuleDataVersion(const std::string& fileName) {
    std::optional<uint16_t> version;
    if (const auto data = ReadModuleDataSection(fileName)) {
        // In a section the version follows the four bytes of magic; in file-end data it comes
        // first. Bytes 0x70 0x17 give 0x1770, which is 6000.
        if (data->size() >= 6 && IsModuleDataMagic(le32(data->data())))
            version = static_cast<uint16_t>((*data)[4] | (*data)[5] << 8);
    } else if (const auto end = ReadFileEndData(fileName); end && end->size() >= 2) {
        version = static_cast<uint16_t>((*end)[0] | (*end)[1] << 8);
    }
    if (version)
        NormalizeDataVersion(*version);
    return version;
}

std::optional<TModuleDataRead> ParseModuleData(std::span<const uint8_t> data, bool fileEnd,
                                               bool withDebugData) {
    TByteReader r(data);
    TModuleDataRead out;
    if (!fileEnd) {
        uint32_t magic = 0;
        if (!r.U32(magic) || !IsModuleDataMagic(magic))
            return std::nullopt;
    }
    if (!r.U16(out.Version))
        return std::nullopt;
    NormalizeDataVersion(out.Version);
    // A version above the library's own is refused, since its layout cannot be known here.
    if (out.Version > kMishapVersion)
        return std::nullopt;
    if (!r.Bytes(out.HeaderBytes.data(), out.HeaderBytes.size()))
        return std::nullopt;
    if (!fileEnd && out.Version >= 6000 && !r.Skip(2))
        return std::nullopt;

    std::vector<uint8_t> payload;
    if (!fileEnd && out.Version >= 500) {
        uint32_t length = 0;
        // `length` serves twice: first for the symbol table, which is skipped, then for the
        // deflated options. The last test must precede first(length), which is undefined beyond
        // the end of the span.
        if (!r.U32(length) || !r.Skip(length) || !r.U32(length) || length > r.Left())
            return std::nullopt;
        if (!InflateCapped(r.Rest().first(length), kMaxOptionsStream, out.OptionsStream))
            return std::nullopt;
        r.Skip(length);
        out.HasCheckValue = r.Bytes(out.CheckValue.data(), out.CheckValue.size());
        // The options and the check value can be had without inflating the debug data; a missing
        // check value matters only when that data is wanted.
        if (!withDebugData)
            return out;
        std::vector<uint8_t> debug;
        if (!out.HasCheckValue || !InflateLengthPrefixed(r.Rest(), kMaxDebugData, debug))
            return std::nullopt;
        out.DebugData = std::move(debug);
        return out;
    }
    // Older layouts: the options stream, then the debug length and data, in one block.
    if (!fileEnd && out.Version >= 450) {
        if (!InflateCapped(r.Rest(), kMaxOptionsStream + kMaxDebugData, payload))
            return std::nullopt;
        // OptionsStream receives the whole block here, debug length and data included, and
        // withDebugData has no influence.
        out.OptionsStream = std::move(payload);
    } else {
        const auto rest = r.Rest();
        out.OptionsStream.assign(rest.begin(), rest.end());
    }
    return out;
}

// Takes section data only, as it expects the magic first. Versions below 500 have no table and
// give an empty list.
std::vector<TModuleSymbol> ModuleDataSymbols(std::span<const uint8_t> data) {
    TByteReader r(data);
    uint32_t magic = 0;
    uint16_t version = 0;
    if (!r.U32(magic) || !IsModuleDataMagic(magic) || !r.U16(version))
        return {};
    NormalizeDataVersion(version);
    if (version < 500 || !r.Skip(8) || (version >= 6000 && !r.Skip(2)))
        return {};
    uint32_t length = 0;
    if (!r.U32(length) || length > r.Left())
        return {};
    TByteReader table(r.Rest().first(length));
    std::vector<TModuleSymbol> symbols;
    TModuleSymbol s;
    // Requiring nine bytes up front drops an incomplete last entry: a table of 20 bytes gives two
    // symbols.
    while (table.Left() >= 9 && table.U8(s.Id) && table.U32(s.Offset) && table.U32(s.Size))
        symbols.push_back(s);
    return symbols;
}

// Decrypts a copy, so the caller's value stays as it was, but the cipher key is left set to this
// password.
bool CheckDebugDataPassword(const std::array<uint8_t, 4>& checkValue, const std::string& password) {
    std::array<uint8_t, 4> plain = checkValue;
    SetCipherKey(password);
    DecryptBuffer(plain.data(), plain.data(), plain.size());
    return IsModuleDataMagic(le32(plain.data()));
}

} // namespace faultlog
