/*
 * Decodes enhanced-metafile bytes: the header, the chain of records, and the bitmap or string a
 * record carries. EnumEnhMetaFile() cuts the data by the size field of each record and hands out
 * views, which emfRecordDib() and emfRecordText() can take to follow the offsets inside. The views
 * point into the caller's bytes and are valid only as long as those are. readEmfHeader() settles
 * only whether a header is there and complete; emfHeaderProblem() judges its numbers and should be
 * asked before sizes from outside are used.
 */
#include "classlib/emf/emf_records.h"

#include "classlib/graphics/byte_io.h"
#include "classlib/graphics/dib.h"
#include "platform/text_codec.h"

namespace classlib {

namespace {

TRect readRectL(ByteReader& r) {
    TRect out;
    out.Left = r.i32();
    out.Top = r.i32();
    out.Right = r.i32();
    out.Bottom = r.i32();
    return out;
}

} // namespace

std::optional<EmfHeader> readEmfHeader(std::span<const uint8_t> emf) {
    ByteReader r(emf);
    if (r.u32() != EMR_HEADER)
        return std::nullopt;
    const uint32_t size = r.u32();
    // 88 bytes is the oldest form of the header; longer ones are accepted and their extra fields
    // left unread.
    if (size < 88 || size > emf.size() || size % 4)
        return std::nullopt;
    EmfHeader h;
    h.bounds = readRectL(r);
    h.frame = readRectL(r);
    if (r.u32() != ENHMETA_SIGNATURE)
        return std::nullopt;
    r.u32(); // version
    h.nBytes = r.u32();
    h.nRecords = r.u32();
    h.nHandles = r.u16();
    r.u16();
    const uint32_t nDescription = r.u32();
    const uint32_t offDescription = r.u32();
    h.nPalEntries = r.u32();
    h.device.cx = r.i32();
    h.device.cy = r.i32();
    h.millimeters.cx = r.i32();
    h.millimeters.cy = r.i32();
    if (!r.ok())
        return std::nullopt;
    // The offset is in bytes but the length in 16-bit characters, hence the factor 2: ten
    // characters at offset 88 end at 108. A description that does not fit inside the header is
    // left empty and does not make the header invalid.
    if (nDescription > 0 && offDescription >= 88 &&
        static_cast<uint64_t>(offDescription) + 2ull * nDescription <= size) {
        ByteReader d(emf.subspan(0, size), offDescription);
        for (uint32_t i = 0; i < nDescription; ++i)
            h.description.push_back(static_cast<char16_t>(d.u16()));
    }
    return h;
}

std::optional<std::string> emfHeaderProblem(const EmfHeader& h) {
    auto within = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
    if (!within(h.device.cx, 1, kEmfMaxDevicePixels) ||
        !within(h.device.cy, 1, kEmfMaxDevicePixels))
        return "reference device size out of range";
    if (!within(h.millimeters.cx, 1, kEmfMaxDeviceMM) ||
        !within(h.millimeters.cy, 1, kEmfMaxDeviceMM))
        return "reference device millimetres out of range";
    const TRect& f = h.frame;
    for (int32_t v : {f.Left, f.Top, f.Right, f.Bottom})
        if (!within(v, -kEmfMaxFrame, kEmfMaxFrame))
            return "frame out of range";
    // Corners in range can still be too far apart: Left = -6000000 and Right = 6000000 both pass
    // above, yet the width of 12000000 exceeds kEmfMaxFrame. A right edge before the left one
    // fails too.
    if (!within(int64_t(f.Right) - f.Left, 0, kEmfMaxFrame) ||
        !within(int64_t(f.Bottom) - f.Top, 0, kEmfMaxFrame))
        return "frame out of range";
    const TRect& b = h.bounds;
    for (int32_t v : {b.Left, b.Top, b.Right, b.Bottom})
        if (!within(v, -kEmfMaxCoord, kEmfMaxCoord))
            return "bounds out of range";
    return std::nullopt;
}

bool EnumEnhMetaFile(std::span<const uint8_t> emf,
                     const std::function<bool(const EmfRecord&)>& visit) {
    size_t pos = 0;
    while (pos + 8 <= emf.size()) {
        ByteReader r(emf, pos);
        EmfRecord rec;
        rec.type = r.u32();
        rec.size = r.u32();
        // A size below 8 would not even cover type and size, and 0 would keep the loop in place
        // for ever. `pos` never exceeds the data size, so the subtraction cannot wrap.
        if (rec.size < 8 || rec.size % 4 || rec.size > emf.size() - pos)
            return false;
        if (pos == 0 && rec.type != EMR_HEADER)
            return false;
        rec.bytes = emf.subspan(pos, rec.size);
        // True covers both a visitor that stopped and a reached EMR_EOF; a caller that must tell
        // them apart keeps its own flag, as Checker::run() does. Bytes after EMR_EOF are not
        // looked at.
        if (!visit(rec) || rec.type == EMR_EOF)
            return true;
        pos += rec.size;
    }
    return false; // the data ended before EMR_EOF
}

bool emfRecordDib(const EmfRecord& record, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                  uint32_t cbBits, TDib& dib, std::string* error, std::optional<uint32_t> scans) {
    const uint64_t size = record.bytes.size();
    if (cbBmi == 0 || uint64_t(offBmi) + cbBmi > size || uint64_t(offBits) + cbBits > size) {
        if (error)
            *error = "bitmap offsets run past the record";
        return false;
    }
    // A copy, because the height may be changed below and the record is a read-only view.
    std::vector<uint8_t> info(record.bytes.begin() + offBmi, record.bytes.begin() + offBmi + cbBmi);
    if (scans && info.size() >= 12) {
        // Only these lines are carried: the bitmap is that band.
        ByteReader r(info);
        const uint32_t headerSize = r.u32();
        // From 40 bytes on, the header has a 32-bit height at offset 8; the older 12-byte form has
        // 16-bit sizes and is left as it is.
        if (headerSize >= 40 && info.size() >= 12) {
            ByteReader hr(info, 8);
            const int32_t height = hr.i32();
            // Widened before negating, as -INT32_MIN does not fit 32 bits.
            const int64_t whole = height < 0 ? -int64_t(height) : height;
            if (*scans > 0 && *scans < whole) {
                // The sign gives the line order and must survive: with 20 scans a height of 100
                // becomes 20, and -100 becomes -20.
                const int32_t band = height < 0 ? -int32_t(*scans) : int32_t(*scans);
                // Stored low byte first, so -20 is written as EC FF FF FF.
                for (int i = 0; i < 4; ++i)
                    info[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(uint32_t(band) >> (8 * i));
            }
        }
    }
    return parseDib(info, record.bytes.subspan(offBits, cbBits), dib, error);
}

std::optional<std::u16string> emfRecordText(const EmfRecord& record) {
    if (record.type != EMR_EXTTEXTOUTW && record.type != EMR_EXTTEXTOUTA)
        return std::nullopt;
    // rclBounds, iGraphicsMode, exScale, eyScale, then EMRTEXT: reference point, nChars, offString
    ByteReader r(record.bytes, 8 + 16 + 12 + 8);
    const uint32_t nChars = r.u32();
    const uint32_t offString = r.u32();
    if (!r.ok())
        return std::nullopt;
    const uint64_t unit = record.type == EMR_EXTTEXTOUTW ? 2 : 1;
    if (offString < 76 || offString + unit * nChars > record.bytes.size())
        return std::nullopt;
    ByteReader s(record.bytes, offString);
    if (record.type == EMR_EXTTEXTOUTA) {
        auto raw = s.bytes(nChars);
        // In a multi-byte code page the result can have fewer characters than nChars, which counts
        // bytes here.
        return platform::ansiToWide(
            std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    }
    std::u16string text;
    text.reserve(nChars);
    for (uint32_t i = 0; i < nChars; ++i)
        text.push_back(static_cast<char16_t>(s.u16()));
    return text;
}

} // namespace classlib
