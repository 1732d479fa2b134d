// Reads a Windows metafile with a placeable header and writes the enhanced records that draw the
// same: the picture box becomes the frame, the 16-bit records their 32-bit kin, the object table
// the handle table. Every size, count and object index is checked against the file; damage ends
// the reading with what and where.
#include "classlib/emf/wmf_records.h"

#include "classlib/canvas/graphics_objects.h"
#include "classlib/graphics/byte_io.h"
#include "classlib/graphics/dib.h"
#include "platform/text_codec.h"

#include <QChar>
#include <algorithm>
#include <cstdio>

namespace classlib {

// Only the layout is read here: a missing key or a short header gives nullopt, while the checksum
// is handed back unchecked, so a caller who cares must compare it with wmfPlaceableChecksum, as
// run() does.
std::optional<WmfPlaceable> readWmfPlaceable(std::span<const uint8_t> wmf) {
    ByteReader r(wmf);
    if (r.u32() != WMF_PLACEABLE_KEY)
        return std::nullopt;
    r.u16(); // handle, always 0
    WmfPlaceable p;
    p.left = r.i16();
    p.top = r.i16();
    p.right = r.i16();
    p.bottom = r.i16();
    p.inch = r.u16();
    r.u32(); // reserved
    p.checksum = r.u16();
    // One test after all the fields stands for the reads above, so no field may be used before it.
    if (!r.ok())
        return std::nullopt;
    return p;
}

// XOR of the ten little-endian words ahead of the checksum field, bytes 0 to 19. The stored
// checksum at byte 20 stays out of the sum, so a header can be compared with its own field. A
// shorter span is summed up to its last whole word.
uint16_t wmfPlaceableChecksum(std::span<const uint8_t> header) {
    uint16_t sum = 0;
    for (size_t i = 0; i + 1 < 20 && i + 1 < header.size(); i += 2)
        sum ^= static_cast<uint16_t>(header[i] | (header[i + 1] << 8));
    return sum;
}

namespace {

// The length of a BITMAPINFO at the start of a packed bitmap: header, masks, colour table.
std::optional<size_t> dibInfoLength(std::span<const uint8_t> dib) {
    // The result is where the pixel bits start, since a packed bitmap has nothing else between
    // header and bits. An 8-bit picture with a 40-byte header and no colour count gives 40 + 256 *
    // 4 = 1064; a 4-bit one with a 12-byte header gives 12 + 16 * 3 = 60.
    ByteReader r(dib);
    const uint32_t headerSize = r.u32();
    uint32_t bitCount = 0, compression = 0, used = 0;
    size_t entry = 4;
    if (headerSize == 12) {
        // The old core header has 16-bit width and height, then planes. Its colours are three
        // bytes each and it has no compression or colour count, so those stay 0.
        r.skip(6);
        bitCount = r.u16();
        entry = 3;
    } else if (headerSize >= 40) {
        // Width, height and planes are passed over to reach the bit count at offset 14. The later
        // skip jumps image size and resolution to the colour count at offset 32.
        r.skip(10);
        bitCount = r.u16();
        compression = r.u32();
        r.skip(12);
        used = r.u32();
    } else {
        return std::nullopt;
    }
    if (!r.ok())
        return std::nullopt;
    // 64 bits, because a 32-bit colour count times four could wrap and slip past the size test
    // below.
    uint64_t length = headerSize;
    // Only the plain 40-byte header has its three colour masks behind it; longer headers hold them
    // inside their own size.
    if (headerSize == 40 && compression == BI_BITFIELDS)
        length += 12;
    // A count of 0 means a full table for pictures of up to 8 bits and no table for deeper ones. A
    // deeper picture may still state a count, and those entries are then stepped over as well.
    uint64_t colors = used;
    if (colors == 0 && bitCount <= 8)
        colors = uint64_t(1) << bitCount;
    if (colors > 256 && bitCount <= 8)
        return std::nullopt;
    length += colors * entry;
    if (length > dib.size())
        return std::nullopt;
    return static_cast<size_t>(length);
}

// What occupies a place of the metafile's object table. Region and Other have no enhanced object
// behind them, but must hold their place, because later records name objects by number alone.
enum class Slot { Free, Pen, Brush, Font, Region, Other };

// Converts one metafile. run() checks the headers and walks the records, record() translates each
// into out_, and the enhanced header is built last, since it needs the final size and record
// count. The slot table, regions and origins change as records pass, so records must be handled in
// file order and an instance serves one conversion.
class Converter {
public:
    explicit Converter(std::span<const uint8_t> wmf) : wmf_(wmf) {}
    std::optional<std::vector<uint8_t>> run(std::string* error);

private:
    // Always returns false, so a check can end with `return fail(...)`. The position is put in
    // front once recordIndex_ is 0 or more, that is, once the record loop has begun; it uses
    // function_ and recordOffset_, which the loop sets before any check.
    bool fail(const std::string& what) {
        char where[96];
        if (recordIndex_ >= 0)
            std::snprintf(where, sizeof where, "record %d (function 0x%04X) at offset %zu: ",
                          recordIndex_, function_, recordOffset_);
        else
            where[0] = 0;
        error_ = where + what;
        return false;
    }
    bool record(ByteReader& p, size_t paramBytes);

    // ---- enhanced records ----
    size_t begin(uint32_t type) {
        // Opens a record with a size of 0 and returns its offset; end() must get that same offset
        // to fill the size in. Records cannot nest, as the outer size would swallow the inner
        // record.
        const size_t start = out_.size();
        out_.u32(type);
        out_.u32(0);
        return start;
    }
    void end(size_t start) {
        // Padding comes before the size is taken, because the size of an enhanced record includes
        // its padding. As each record ends on a multiple of 4, the next starts on one, so aligning
        // the whole buffer also aligns the record.
        out_.padTo4();
        out_.putU32At(start + 4, static_cast<uint32_t>(out_.size() - start));
        // The count ends up in the header, so records have to be closed here and not written to
        // out_ by hand.
        ++records_;
    }
    void put(uint32_t type) { end(begin(type)); }
    void put(uint32_t type, std::initializer_list<int32_t> values) {
        const size_t s = begin(type);
        for (int32_t v : values)
            out_.i32(v);
        end(s);
    }
    void emitRect(uint32_t type, int l, int t, int r, int b) { put(type, {l, t, r, b}); }
    void emitPoints16(uint32_t type, const std::vector<int16_t>& xy);
    void emitText(int x, int y, uint32_t options, const TRect* rect, const std::u16string& text,
                  const std::vector<int32_t>& dx);
    void emitBitmapRecord(uint32_t type, std::span<const uint8_t> fixed,
                          std::span<const uint8_t> info, std::span<const uint8_t> bits,
                          size_t offsetOfOffsets, std::span<const uint8_t> tail = {});

    // ---- objects ----
    std::optional<uint16_t> newSlot(Slot kind);
    bool checkIndex(uint16_t index);
    void selectRegion(const std::vector<TRect>& rects);
    // A bitmap of a record: BITMAPINFO and bits split, and checked.
    bool splitDib(std::span<const uint8_t> dib, std::span<const uint8_t>& info,
                  std::span<const uint8_t>& bits, TDib& parsed, bool& drawable,
                  std::optional<uint32_t> scans = std::nullopt);

    std::span<const uint8_t> wmf_;
    ByteWriter out_;
    uint32_t records_ = 0;
    std::string error_;
    int recordIndex_ = -1;
    uint16_t function_ = 0;
    size_t recordOffset_ = 0;
    std::vector<Slot> slots_;
    // Runs parallel to slots_: entry i holds the rectangles if slot i is a region and is empty
    // otherwise. Region records produce no output when created, only when they are used.
    std::vector<std::vector<TRect>> regions_;
    // Origins kept for the offsetting records.
    TPoint windowOrg_, viewportOrg_;
    // One pair of window and viewport origin for each open META_SAVEDC of the file, the oldest
    // first.
    std::vector<std::pair<TPoint, TPoint>> savedOrigins_;
};

void Converter::emitPoints16(uint32_t type, const std::vector<int16_t>& xy) {
    // The limits start inverted so that the first point sets all four: (3,4) and (1,9) give the
    // bounds 1, 4, 3, 9. An empty list would write them inverted, so the caller leaves out records
    // without points.
    int16_t l = INT16_MAX, t = INT16_MAX, r = INT16_MIN, b = INT16_MIN;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        l = std::min(l, xy[i]);
        r = std::max(r, xy[i]);
        t = std::min(t, xy[i + 1]);
        b = std::max(b, xy[i + 1]);
    }
    const size_t s = begin(type);
    out_.i32(l);
    out_.i32(t);
    out_.i32(r);
    out_.i32(b);
    // The count is of points, while xy holds x and y in turn, two entries a point.
    out_.u32(static_cast<uint32_t>(xy.size() / 2));
    for (int16_t v : xy)
        out_.u16(static_cast<uint16_t>(v));
    end(s);
}

// Writes one wide text record. The advances go in only if `dx` has one entry for each UTF-16 unit
// of the text; any other length writes offset 0 and no advances.
void Converter::emitText(int x, int y, uint32_t options, const TRect* rect,
                         const std::u16string& text, const std::vector<int32_t>& dx) {
    const size_t s = begin(EMR_EXTTEXTOUTW);
    out_.i32(0); // bounds: not known here
    out_.i32(0);
    out_.i32(-1);
    out_.i32(-1);
    out_.u32(GM_COMPATIBLE);
    out_.f32(1);
    out_.f32(1);
    out_.i32(x);
    out_.i32(y);
    out_.u32(static_cast<uint32_t>(text.size()));
    // The fixed part ends at byte 76: type and size 8, bounds 16, mode 4, scales 8, reference
    // point 8, count, string offset and options 12, rectangle 16, advance offset 4. A field added
    // or removed above moves this number.
    const uint32_t offString = 76;
    // Rounded up to 4 bytes, matching the padTo4 after the string: three characters take 6 bytes,
    // padded to 8, so the advances start at 76 + 8 = 84.
    const uint32_t stringBytes = static_cast<uint32_t>((text.size() * 2 + 3) / 4 * 4);
    out_.u32(offString);
    out_.u32(options);
    const TRect r = rect ? *rect : TRect();
    out_.i32(r.Left);
    out_.i32(r.Top);
    out_.i32(r.Right);
    out_.i32(r.Bottom);
    out_.u32(dx.size() == text.size() ? offString + stringBytes : 0);
    for (char16_t c : text)
        out_.u16(c);
    out_.padTo4();
    if (dx.size() == text.size())
        for (int32_t d : dx)
            out_.i32(d);
    end(s);
}

// A bitmap record: the fixed fields (their four offset fields at `offsetOfOffsets` filled in
// here), then `tail` fields, then BITMAPINFO and bits.
void Converter::emitBitmapRecord(uint32_t type, std::span<const uint8_t> fixed,
                                 std::span<const uint8_t> info, std::span<const uint8_t> bits,
                                 size_t offsetOfOffsets, std::span<const uint8_t> tail) {
    // Offsets in the record count from its own start, type and size included. So `offsetOfOffsets`
    // is 8 more than the position of the four fields within `fixed`, and the caller must leave 16
    // bytes there for bitmap header offset, header size, bits offset and bits size.
    const size_t s = begin(type);
    out_.raw(fixed);
    out_.raw(tail);
    const uint32_t offBmi = static_cast<uint32_t>(out_.size() - s);
    out_.raw(info);
    out_.padTo4();
    const uint32_t offBits = static_cast<uint32_t>(out_.size() - s);
    out_.raw(bits);
    out_.putU32At(s + offsetOfOffsets, offBmi);
    out_.putU32At(s + offsetOfOffsets + 4, static_cast<uint32_t>(info.size()));
    out_.putU32At(s + offsetOfOffsets + 8, offBits);
    out_.putU32At(s + offsetOfOffsets + 12, static_cast<uint32_t>(bits.size()));
    end(s);
}

// The choice of place has to follow Windows' own, as the file never states the number an object
// gets; it is implied by the order of creations and deletions. Enhanced handles are this number
// plus 1, since handle 0 is the metafile itself. A full table ends the conversion.
std::optional<uint16_t> Converter::newSlot(Slot kind) {
    // Each new object takes the lowest free place of the table.
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i] == Slot::Free) {
            slots_[i] = kind;
            regions_[i].clear();
            return static_cast<uint16_t>(i);
        }
    fail("object table of " + std::to_string(slots_.size()) + " places is full");
    return std::nullopt;
}

// Tells only that the number lies inside the table. The place may be free or hold another kind, so
// callers look at slots_ as well.
bool Converter::checkIndex(uint16_t index) {
    if (index >= slots_.size())
        return fail("object index " + std::to_string(index) + " outside the object table (" +
                    std::to_string(slots_.size()) + ")");
    return true;
}

// A clip region of the file's own units: collected as a path, which the player maps.
void Converter::selectRegion(const std::vector<TRect>& rects) {
    // The rectangles between the two path records are collected and not painted. RGN_COPY then
    // replaces the clip instead of narrowing the one in force.
    put(EMR_BEGINPATH);
    for (const TRect& r : rects)
        emitRect(EMR_RECTANGLE, r.Left, r.Top, r.Right, r.Bottom);
    put(EMR_ENDPATH);
    put(EMR_SELECTCLIPPATH, {RGN_COPY});
}

// Has three outcomes: false for damage, with the error set; true with `drawable` false for a
// compressed bitmap the parser does not decode; true with `drawable` true otherwise. `info` and
// `bits` are views into `dib`, so they last no longer than the file's bytes.
bool Converter::splitDib(std::span<const uint8_t> dib, std::span<const uint8_t>& info,
                         std::span<const uint8_t>& bits, TDib& parsed, bool& drawable,
                         std::optional<uint32_t> scans) {
    drawable = false;
    const std::optional<size_t> length = dibInfoLength(dib);
    if (!length)
        return fail("bitmap header or colour table runs past the record");
    info = dib.first(*length);
    bits = dib.subspan(*length);
    // The height is changed in this copy only, for the parser's check. `info` still points at the
    // original header, whose full height goes into the output.
    std::vector<uint8_t> head(info.begin(), info.end());
    if (scans && head.size() >= 12 && head[0] >= 40) {
        // Only these scan lines are carried.
        ByteReader hr(head, 8);
        const int32_t height = hr.i32();
        const int64_t whole = height < 0 ? -int64_t(height) : height;
        if (*scans > 0 && *scans < whole) {
            // The sign is kept because a negative height means rows stored top down. A header of
            // -100 with 20 scans is checked as -20, so the bits need to hold 20 rows and not 100.
            // A scan count of 0, or one not below the height, leaves the height as it is.
            const int32_t band = height < 0 ? -int32_t(*scans) : int32_t(*scans);
            for (int i = 0; i < 4; ++i)
                head[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(uint32_t(band) >> (8 * i));
        }
    }
    std::string why;
    if (!parseDib(head, bits, parsed, &why)) {
        // Depends on the wording of parseDib's message: a change there would turn skipped pictures
        // into refused files.
        if (why.find("compressed") != std::string::npos)
            return true; // kept, not drawn
        return fail("bitmap: " + why);
    }
    drawable = true;
    return true;
}

std::optional<std::vector<uint8_t>> Converter::run(std::string* error) {
    // Refusals go through here so that the caller's string receives error_; on success that string
    // is left untouched.
    auto refuse = [&]() -> std::optional<std::vector<uint8_t>> {
        if (error)
            *error = error_;
        return std::nullopt;
    };
    const std::optional<WmfPlaceable> place = readWmfPlaceable(wmf_);
    if (!place) {
        error_ = "no placeable header";
        return refuse();
    }
    // Taking the first kWmfPlaceableSize bytes needs them to be there, which the successful read
    // above has shown.
    if (place->checksum != wmfPlaceableChecksum(wmf_.first(kWmfPlaceableSize))) {
        error_ = "placeable header checksum does not match";
        return refuse();
    }
    // Widened to 64 bits so neither the difference nor the product with 2540 below can overflow.
    // Boxes with right not beyond left, or bottom not beyond top, are refused, not turned round.
    const int64_t w = int64_t(place->right) - place->left;
    const int64_t h = int64_t(place->bottom) - place->top;
    if (place->inch == 0 || w <= 0 || h <= 0) {
        error_ = "picture box or units per inch out of range";
        return refuse();
    }
    // The box in 0.01 mm.
    const int64_t frameW = w * 2540 / place->inch, frameH = h * 2540 / place->inch;
    if (frameW < 1 || frameH < 1 || frameW > kEmfMaxFrame || frameH > kEmfMaxFrame) {
        error_ = "picture box out of range";
        return refuse();
    }

    ByteReader hr(wmf_, kWmfPlaceableSize);
    const uint16_t type = hr.u16();
    const uint16_t headerWords = hr.u16();
    hr.u16(); // version
    const uint32_t sizeWords = hr.u32();
    const uint16_t objects = hr.u16();
    hr.u32(); // largest record
    hr.u16();
    if (!hr.ok() || (type != 1 && type != 2) || headerWords != 9) {
        error_ = "no Windows metafile header after the placeable header";
        return refuse();
    }
    // The header gives its size in 16-bit words, itself included but not the placeable header.
    // From here on `end` and not the length of the data bounds the reading, so bytes after it are
    // ignored.
    const uint64_t end = kWmfPlaceableSize + 2ull * sizeWords;
    if (end > wmf_.size() || sizeWords < 9) {
        error_ = "cut short (" + std::to_string(wmf_.size()) + " of " + std::to_string(end) +
                 " bytes)";
        return refuse();
    }
    // The table has the fixed size the header declares and never grows, so both vectors can be
    // indexed after one checkIndex.
    slots_.assign(objects, Slot::Free);
    regions_.assign(objects, {});

    // The file's box fills the frame; the file's own window and viewport records follow.
    put(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    put(EMR_SETWINDOWORGEX, {place->left, place->top});
    put(EMR_SETWINDOWEXTEX, {static_cast<int32_t>(w), static_cast<int32_t>(h)});
    put(EMR_SETVIEWPORTORGEX, {0, 0});
    put(EMR_SETVIEWPORTEXTEX, {static_cast<int32_t>(w), static_cast<int32_t>(h)});
    // Must match the origin just written, or a later META_OFFSETWINDOWORG would start from the
    // wrong point.
    windowOrg_ = TPoint(place->left, place->top);

    size_t pos = kWmfPlaceableSize + kWmfHeaderSize;
    recordIndex_ = 0;
    bool sawEof = false;
    // Six bytes are the smallest record, a 32-bit size and a function number. Leaving the loop
    // without the end record counts as damage, even if the data stops exactly on a record border.
    while (pos + 6 <= end) {
        ByteReader r(wmf_.first(static_cast<size_t>(end)), pos);
        const uint32_t words = r.u32();
        function_ = r.u16();
        recordOffset_ = pos;
        // Sizes are in words and include these three. A smaller size would make the parameter
        // length below wrap, and a size of 0 would never move `pos` on.
        if (words < 3 || 2ull * words > end - pos) {
            fail("record size runs past the data");
            return refuse();
        }
        if (function_ == META_EOF) {
            sawEof = true;
            break;
        }
        // The reader covers just this record's parameters, so a handler cannot read into the next
        // record.
        ByteReader params(wmf_.subspan(pos + 6, 2ull * words - 6));
        if (!record(params, 2ull * words - 6))
            return refuse();
        pos += 2ull * words;
        ++recordIndex_;
    }
    if (!sawEof) {
        fail("no end record");
        return refuse();
    }

    // No palette entries, their offset 16, and the record's own size again at its end: 8 + 12 = 20
    // bytes.
    put(EMR_EOF, {0, 16, 20});
    ByteWriter head;
    head.u32(EMR_HEADER);
    // The header has the long form of 108 bytes, up to and including the device size in
    // micrometres. The same number is used in the total size below, and the fields written must
    // add up to it.
    head.u32(108);
    head.i32(0);
    head.i32(0);
    // Bounds are inclusive device pixels, hence w - 1 and h - 1, while the frame that follows is
    // in 0.01 mm.
    head.i32(static_cast<int32_t>(w - 1));
    head.i32(static_cast<int32_t>(h - 1));
    head.i32(0);
    head.i32(0);
    head.i32(static_cast<int32_t>(frameW));
    head.i32(static_cast<int32_t>(frameH));
    head.u32(ENHMETA_SIGNATURE);
    head.u32(0x10000);
    head.u32(static_cast<uint32_t>(108 + out_.size()));
    // One more than end() counted, because the header itself is written outside begin() and end().
    head.u32(records_ + 1);
    // One more than the file's objects, for the reserved handle 0. The field has 16 bits, so a
    // table of 65535 objects is held at 65535 and not wrapped to 0.
    head.u16(static_cast<uint16_t>(std::min<size_t>(size_t(objects) + 1, 0xFFFF)));
    head.u16(0);
    head.u32(0);
    head.u32(0);
    head.u32(0);
    // A device of exactly `inch` pixels an inch: one unit of the box is one device pixel.
    head.i32(place->inch * 10);
    head.i32(place->inch * 10);
    head.i32(254);
    head.i32(254);
    head.u32(0);
    head.u32(0);
    head.u32(0);
    head.i32(254000);
    head.i32(254000);
    std::vector<uint8_t> bytes = std::move(head.bytes());
    bytes.insert(bytes.end(), out_.bytes().begin(), out_.bytes().end());
    return bytes;
}

// Translates one record. `p` covers its parameters and `n` is their length in bytes. True means go
// on, also for records that are skipped; false means error_ is set and the conversion ends.
bool Converter::record(ByteReader& p, size_t n) {
    // Fixed parameter words of each function we read.
    auto need = [&](size_t bytes) {
        return n >= bytes || fail("record too short for its function");
    };
    switch (function_) {
    case META_SETBKMODE:
    case META_SETMAPMODE:
    case META_SETROP2:
    case META_SETPOLYFILLMODE:
    case META_SETSTRETCHBLTMODE:
    case META_SETTEXTALIGN: {
        if (!need(2))
            return false;
        // Only the first word counts; longer forms of these records carry more, which is left
        // unread.
        const uint32_t v = p.u16();
        const uint32_t type = function_ == META_SETBKMODE         ? EMR_SETBKMODE
                              : function_ == META_SETMAPMODE      ? EMR_SETMAPMODE
                              : function_ == META_SETROP2         ? EMR_SETROP2
                              : function_ == META_SETPOLYFILLMODE ? EMR_SETPOLYFILLMODE
                              : function_ == META_SETSTRETCHBLTMODE ? EMR_SETSTRETCHBLTMODE
                                                                    : EMR_SETTEXTALIGN;
        put(type, {static_cast<int32_t>(v)});
        return true;
    }
    case META_SETBKCOLOR:
    case META_SETTEXTCOLOR:
        if (!need(4))
            return false;
        // The mask drops the top byte of the colour, which can mark it as a palette entry, and
        // leaves plain red, green and blue.
        put(function_ == META_SETBKCOLOR ? EMR_SETBKCOLOR : EMR_SETTEXTCOLOR,
             {static_cast<int32_t>(p.u32() & 0xFFFFFF)});
        return true;
    case META_SETWINDOWORG:
    case META_SETWINDOWEXT:
    case META_SETVIEWPORTORG:
    case META_SETVIEWPORTEXT:
    case META_OFFSETWINDOWORG:
    case META_OFFSETVIEWPORTORG:
    case META_MOVETO:
    case META_LINETO:
    case META_OFFSETCLIPRGN: {
        if (!need(4))
            return false;
        // Most of these records store their parameters last first, so y comes before x. Separate
        // declarators are evaluated left to right; the reads must not be moved into the arguments
        // of a call, where the order is not fixed.
        const int32_t y = p.i16(), x = p.i16();
        switch (function_) {
        case META_SETWINDOWORG:
            windowOrg_ = TPoint(x, y);
            put(EMR_SETWINDOWORGEX, {x, y});
            break;
        case META_SETVIEWPORTORG:
            viewportOrg_ = TPoint(x, y);
            put(EMR_SETVIEWPORTORGEX, {x, y});
            break;
        case META_OFFSETWINDOWORG:
            // There is no enhanced record for moving an origin by an amount, so the sum is kept
            // here and sent as an absolute origin: (10,20) moved by (5,-5) is written as (15,15).
            windowOrg_ = TPoint(windowOrg_.X + x, windowOrg_.Y + y);
            put(EMR_SETWINDOWORGEX, {windowOrg_.X, windowOrg_.Y});
            break;
        case META_OFFSETVIEWPORTORG:
            viewportOrg_ = TPoint(viewportOrg_.X + x, viewportOrg_.Y + y);
            put(EMR_SETVIEWPORTORGEX, {viewportOrg_.X, viewportOrg_.Y});
            break;
        case META_SETWINDOWEXT:
            put(EMR_SETWINDOWEXTEX, {x, y});
            break;
        case META_SETVIEWPORTEXT:
            put(EMR_SETVIEWPORTEXTEX, {x, y});
            break;
        case META_MOVETO:
            put(EMR_MOVETOEX, {x, y});
            break;
        case META_LINETO:
            put(EMR_LINETO, {x, y});
            break;
        default:
            put(EMR_OFFSETCLIPRGN, {x, y});
            break;
        }
        return true;
    }
    case META_SCALEWINDOWEXT:
    case META_SCALEVIEWPORTEXT: {
        if (!need(8))
            return false;
        // Read in reverse order, then written with x before y and each numerator before its
        // denominator.
        const int32_t yDenom = p.i16(), yNum = p.i16(), xDenom = p.i16(), xNum = p.i16();
        put(function_ == META_SCALEWINDOWEXT ? EMR_SCALEWINDOWEXTEX : EMR_SCALEVIEWPORTEXTEX,
             {xNum, xDenom, yNum, yDenom});
        return true;
    }
    case META_SAVEDC:
        // The origins are saved along with the device context because the player restores its own,
        // and the copies here have to follow.
        savedOrigins_.emplace_back(windowOrg_, viewportOrg_);
        put(EMR_SAVEDC);
        return true;
    case META_RESTOREDC: {
        if (!need(2))
            return false;
        const int16_t which = p.i16();
        const int64_t depth = static_cast<int64_t>(savedOrigins_.size());
        // Negative values count back from the newest save, positive ones name a level from 1. With
        // three saved, -1 gives 3 + -1 + 1 = 3, the newest, and 1 gives the oldest.
        const int64_t level = which < 0 ? depth + which + 1 : which;
        if (level >= 1 && level <= depth) {
            std::tie(windowOrg_, viewportOrg_) = savedOrigins_[static_cast<size_t>(level - 1)];
            // Restoring a level also drops it and those saved after it, as GDI does. A level
            // outside the stack leaves the origins alone.
            savedOrigins_.resize(static_cast<size_t>(level - 1));
        }
        put(EMR_RESTOREDC, {which});
        return true;
    }
    case META_RECTANGLE:
    case META_ELLIPSE:
    case META_INTERSECTCLIPRECT:
    case META_EXCLUDECLIPRECT: {
        if (!need(8))
            return false;
        // Stored bottom, right, top, left; emitRect() takes them the usual way round.
        const int32_t b = p.i16(), r = p.i16(), t = p.i16(), l = p.i16();
        const uint32_t type = function_ == META_RECTANGLE         ? EMR_RECTANGLE
                              : function_ == META_ELLIPSE         ? EMR_ELLIPSE
                              : function_ == META_INTERSECTCLIPRECT ? EMR_INTERSECTCLIPRECT
                                                                    : EMR_EXCLUDECLIPRECT;
        emitRect(type, l, t, r, b);
        return true;
    }
    case META_ROUNDRECT: {
        if (!need(12))
            return false;
        // The corner's height and width come ahead of the reversed box.
        const int32_t h = p.i16(), w = p.i16(), b = p.i16(), r = p.i16(), t = p.i16(),
                      l = p.i16();
        put(EMR_ROUNDRECT, {l, t, r, b, w, h});
        return true;
    }
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        if (!need(16))
            return false;
        // The end point comes first, then the start point, then the box, each of them reversed.
        const int32_t ye = p.i16(), xe = p.i16(), ys = p.i16(), xs = p.i16(), b = p.i16(),
                      r = p.i16(), t = p.i16(), l = p.i16();
        put(function_ == META_ARC ? EMR_ARC : function_ == META_PIE ? EMR_PIE : EMR_CHORD,
             {l, t, r, b, xs, ys, xe, ye});
        return true;
    }
    case META_SETPIXEL: {
        if (!need(8))
            return false;
        const uint32_t color = p.u32();
        const int32_t y = p.i16(), x = p.i16();
        put(EMR_SETPIXELV, {x, y, static_cast<int32_t>(color & 0xFFFFFF)});
        return true;
    }
    case META_POLYGON:
    case META_POLYLINE: {
        if (!need(2))
            return false;
        const int16_t count = p.i16();
        // The test for a negative count has to come first, as a negative value would turn huge in
        // the unsigned product. Five points need 2 + 20 bytes.
        if (count < 0 || 2 + 4ull * count > n)
            return fail("point count " + std::to_string(count) + " runs past the record");
        std::vector<int16_t> xy(2 * static_cast<size_t>(count));
        // Point lists are not reversed: x comes before y, the order the 16-bit enhanced records
        // want too.
        for (int16_t& v : xy)
            v = p.i16();
        // A count of 0 is valid but draws nothing, and emitPoints16() needs at least one point.
        if (count > 0)
            emitPoints16(function_ == META_POLYGON ? EMR_POLYGON16 : EMR_POLYLINE16, xy);
        return true;
    }
    case META_POLYPOLYGON: {
        if (!need(2))
            return false;
        const uint16_t polys = p.u16();
        if (2 + 2ull * polys > n)
            return fail("polygon count runs past the record");
        std::vector<uint16_t> counts(polys);
        // Added up in 64 bits and checked before anything is written, so a bad count leaves no
        // half record behind. Two polygons of 3 and 4 points need 2 + 4 + 28 = 34 bytes.
        uint64_t total = 0;
        for (uint16_t& c : counts) {
            c = p.u16();
            total += c;
        }
        if (2 + 2ull * polys + 4 * total > n)
            return fail("point counts run past the record");
        const size_t s = begin(EMR_POLYPOLYGON16);
        // An empty rectangle, right and bottom below left and top, stands for bounds that were not
        // worked out.
        out_.i32(0);
        out_.i32(0);
        out_.i32(-1);
        out_.i32(-1);
        out_.u32(polys);
        out_.u32(static_cast<uint32_t>(total));
        for (uint16_t c : counts)
            out_.u32(c);
        // Coordinates are copied as raw 16-bit patterns, which keeps negative values intact.
        for (uint64_t i = 0; i < 2 * total; ++i)
            out_.u16(p.u16());
        end(s);
        return true;
    }
    case META_TEXTOUT: {
        if (!need(2))
            return false;
        const int16_t length = p.i16();
        // Strings are padded to a whole word: 5 characters occupy 6 bytes, so the position after
        // them is found past the padding. Only `length` bytes go into the text.
        const uint64_t padded = (uint64_t(std::max<int16_t>(length, 0)) + 1) / 2 * 2;
        if (length < 0 || 2 + padded + 4 > n)
            return fail("string runs past the record");
        auto raw = p.bytes(static_cast<size_t>(padded));
        const int32_t y = p.i16(), x = p.i16();
        const std::string ansi(reinterpret_cast<const char*>(raw.data()),
                               static_cast<size_t>(length));
        emitText(x, y, 0, nullptr, platform::ansiToWide(ansi), {});
        return true;
    }
    case META_EXTTEXTOUT: {
        if (!need(8))
            return false;
        const int32_t y = p.i16(), x = p.i16();
        const int16_t length = p.i16();
        const uint16_t options = p.u16();
        std::optional<TRect> rect;
        size_t used = 8;
        // The rectangle is there only if one of these two flags is set. Missing it would shift the
        // string by 8 bytes. Unlike most rectangles in this format it is stored left, top, right,
        // bottom.
        if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
            if (!need(16))
                return false;
            TRect r;
            r.Left = p.i16();
            r.Top = p.i16();
            r.Right = p.i16();
            r.Bottom = p.i16();
            rect = r;
            used += 8;
        }
        const uint64_t padded = (uint64_t(std::max<int16_t>(length, 0)) + 1) / 2 * 2;
        if (length < 0 || used + padded > n)
            return fail("string runs past the record");
        auto raw = p.bytes(static_cast<size_t>(padded));
        used += padded;
        const std::string ansi(reinterpret_cast<const char*>(raw.data()),
                               static_cast<size_t>(length));
        const std::u16string text = platform::ansiToWide(ansi);
        std::vector<int32_t> dx;
        // The advances are optional. If the rest of the record is too short for all of them, the
        // text goes out without any, and the font's own widths apply.
        if (n >= used + 2ull * length && length > 0) {
            std::vector<int32_t> byteDx;
            for (int i = 0; i < length; ++i)
                byteDx.push_back(p.i16());
            // The file has one advance for each byte, the output needs one for each UTF-16 unit.
            // Equal counts can be used as they are.
            if (text.size() == size_t(length)) {
                dx = std::move(byteDx);
            } else {
                // A character of several bytes takes the advances of all its bytes.
                size_t at = 0;
                // Each character is turned back into the code page to learn how many bytes it had.
                // Advances 7, 6, 6 for a one-byte and a two-byte character become 7 and 12.
                for (size_t i = 0; i < text.size() && at <= byteDx.size();) {
                    const size_t units =
                        QChar::isHighSurrogate(text[i]) && i + 1 < text.size() ? 2 : 1;
                    const size_t bytes =
                        platform::wideToAnsi(std::u16string_view(text).substr(i, units)).size();
                    int32_t advance = 0;
                    for (size_t b = at; b < at + bytes && b < byteDx.size(); ++b)
                        advance += byteDx[b];
                    dx.push_back(advance);
                    // A surrogate pair puts its whole advance on the first unit and 0 on the
                    // second, keeping `dx` as long as the text.
                    for (size_t k = 1; k < units; ++k)
                        dx.push_back(0);
                    at += bytes;
                    i += units;
                }
                // If the characters do not add up to the bytes of the string, the pairing is
                // unsure, and no advances are better than shifted ones.
                if (dx.size() != text.size() || at != byteDx.size())
                    dx.clear();
            }
        }
        // Only these three options are passed on; other bits are dropped.
        emitText(x, y, options & (ETO_OPAQUE | ETO_CLIPPED | ETO_RTLREADING),
                 rect ? &*rect : nullptr, text, dx);
        return true;
    }
    case META_CREATEPENINDIRECT: {
        if (!need(10))
            return false;
        const uint16_t style = p.u16();
        const int16_t width = p.i16();
        // The width is stored as a point, of which only x is used.
        p.i16();
        const uint32_t color = p.u32();
        auto slot = newSlot(Slot::Pen);
        if (!slot)
            return false;
        // The low byte is the line style; the bits above it, for caps and joins, are not part of a
        // simple pen.
        put(EMR_CREATEPEN, {*slot + 1, style & 0xFF, width, 0, static_cast<int32_t>(color & 0xFFFFFF)});
        return true;
    }
    case META_CREATEBRUSHINDIRECT: {
        if (!need(8))
            return false;
        const uint16_t style = p.u16();
        const uint32_t color = p.u32();
        const uint16_t hatch = p.u16();
        auto slot = newSlot(Slot::Brush);
        if (!slot)
            return false;
        put(EMR_CREATEBRUSHINDIRECT,
             {*slot + 1, style, static_cast<int32_t>(color & 0xFFFFFF), hatch});
        return true;
    }
    case META_CREATEFONTINDIRECT: {
        if (!need(18))
            return false;
        const int16_t height = p.i16(), width = p.i16(), esc = p.i16(), orient = p.i16(),
                      weight = p.i16();
        uint8_t flags[8];
        for (uint8_t& f : flags)
            f = p.u8();
        std::string face;
        // The name ends at a zero byte, at the end of the record or after 31 characters, whichever
        // comes first, so a name without a terminator is accepted.
        for (size_t i = 18; i < n && face.size() < 31; ++i) {
            const uint8_t c = p.u8();
            if (c == 0)
                break;
            face.push_back(static_cast<char>(c));
        }
        auto slot = newSlot(Slot::Font);
        if (!slot)
            return false;
        const std::u16string wide = platform::ansiToWide(face);
        const size_t s = begin(EMR_EXTCREATEFONTINDIRECTW);
        out_.u32(*slot + 1u);
        out_.i32(height);
        out_.i32(width);
        out_.i32(esc);
        out_.i32(orient);
        out_.i32(weight);
        for (uint8_t f : flags)
            out_.u8(f);
        // The name field has 32 units and the last is always 0, so the name stays terminated.
        for (size_t i = 0; i < 32; ++i)
            out_.u16(i < wide.size() && i < 31 ? wide[i] : 0);
        // The font structure takes 92 bytes: five 32-bit fields, eight bytes and 64 bytes of name.
        // The record holds an extended one of 320, and the rest is left at zero.
        out_.zeros(320 - 92);
        end(s);
        return true;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        if (!need(4))
            return false;
        p.u16(); // style
        const uint16_t usage = p.u16();
        auto slot = newSlot(Slot::Brush);
        if (!slot)
            return false;
        std::span<const uint8_t> info, bits;
        TDib dib;
        bool drawable;
        if (!splitDib(p.bytes(n - 4), info, bits, dib, drawable))
            return false;
        // The place must still be filled with a real brush, because later select and delete
        // records will use this number.
        if (!drawable) { // a pattern we cannot read: its place holds a grey brush
            put(EMR_CREATEBRUSHINDIRECT, {*slot + 1, static_cast<int32_t>(BS_SOLID), 0x808080, 0});
            return true;
        }
        ByteWriter fixed;
        fixed.u32(*slot + 1u);
        fixed.u32(usage);
        fixed.zeros(16);
        // The four offset fields start at 16: type and size 8, handle 4, usage 4.
        emitBitmapRecord(EMR_CREATEDIBPATTERNBRUSHPT, fixed.bytes(), info, bits, 16);
        return true;
    }
    case META_CREATEPATTERNBRUSH: {
        auto slot = newSlot(Slot::Brush);
        if (!slot)
            return false;
        // The pattern here is a device bitmap, which is not translated; the grey brush keeps the
        // numbering and gives later selections something to select.
        put(EMR_CREATEBRUSHINDIRECT, {*slot + 1, static_cast<int32_t>(BS_SOLID), 0x808080, 0});
        return true;
    }
    case META_CREATEPALETTE:
        // Nothing is written for a palette, but its place is taken, or the numbers of all later
        // objects would be off by one.
        return newSlot(Slot::Other).has_value();
    case META_CREATEREGION: {
        // Region header: chain, type, count, size, scan count, largest scan, box; then scans of
        // a count of x coordinates, top, bottom, the left and right pairs and the count again.
        if (!need(22))
            return false;
        p.skip(10);
        const int16_t scans = p.i16();
        p.skip(10);
        if (scans < 0)
            return fail("region scan count out of range");
        std::vector<TRect> rects;
        for (int16_t i = 0; i < scans; ++i) {
            const uint16_t count = p.u16();
            const int16_t top = p.i16(), bottom = p.i16();
            // Left and right come in pairs, so the count must be even. The extra 2 bytes are the
            // repeated count that closes the scan. A count of 4 yields two rectangles of the same
            // top and bottom.
            if (!p.ok() || count % 2 || 2ull * count + 2 > p.remaining())
                return fail("region scan runs past the record");
            for (uint16_t k = 0; k < count / 2; ++k) {
                const int16_t left = p.i16(), right = p.i16();
                rects.emplace_back(left, top, right, bottom);
            }
            p.u16(); // the count again
        }
        if (!p.ok())
            return fail("region runs past the record");
        auto slot = newSlot(Slot::Region);
        if (!slot)
            return false;
        regions_[*slot] = std::move(rects);
        return true;
    }
    case META_SELECTOBJECT:
    case META_DELETEOBJECT:
    case META_SELECTCLIPREGION:
    case META_PAINTREGION:
    case META_INVERTREGION: {
        if (!need(2))
            return false;
        const uint16_t index = p.u16();
        if (!checkIndex(index))
            return false;
        const Slot kind = slots_[index];
        if (function_ == META_DELETEOBJECT) {
            // Only these kinds exist as objects in the output. For a region or palette just the
            // place is freed, ready for the next creation.
            if (kind == Slot::Pen || kind == Slot::Brush || kind == Slot::Font)
                put(EMR_DELETEOBJECT, {index + 1});
            slots_[index] = Slot::Free;
            regions_[index].clear();
        } else if (kind == Slot::Region && function_ == META_PAINTREGION) {
            // The fill uses the brush in force. Saving and restoring around it brings back the
            // file's pen, which is not tracked here. The pair is balanced and bypasses
            // savedOrigins_, so the file's own save levels keep their numbers.
            put(EMR_SAVEDC);
            put(EMR_SELECTOBJECT, {static_cast<int32_t>(ENHMETA_STOCK_OBJECT | NULL_PEN)});
            // With a null pen GDI's Rectangle fills one pixel less at the right and bottom; the
            // added 1 makes up for it.
            for (const TRect& r : regions_[index])
                emitRect(EMR_RECTANGLE, r.Left, r.Top, r.Right + 1, r.Bottom + 1);
            put(EMR_RESTOREDC, {-1});
        } else if (kind == Slot::Region && function_ != META_INVERTREGION) {
            selectRegion(regions_[index]);
        } else if (function_ == META_SELECTOBJECT &&
                   (kind == Slot::Pen || kind == Slot::Brush || kind == Slot::Font)) {
            put(EMR_SELECTOBJECT, {index + 1});
        }
        return true;
    }
    case META_FILLREGION: {
        if (!need(4))
            return false;
        const uint16_t region = p.u16(), brush = p.u16();
        if (!checkIndex(region) || !checkIndex(brush))
            return false;
        // Numbers inside the table that name the wrong kind of object are passed over, not treated
        // as damage.
        if (slots_[region] != Slot::Region || slots_[brush] != Slot::Brush)
            return true;
        put(EMR_SAVEDC);
        put(EMR_SELECTOBJECT, {brush + 1});
        put(EMR_SELECTOBJECT, {static_cast<int32_t>(ENHMETA_STOCK_OBJECT | NULL_PEN)});
        for (const TRect& r : regions_[region])
            emitRect(EMR_RECTANGLE, r.Left, r.Top, r.Right + 1, r.Bottom + 1);
        put(EMR_RESTOREDC, {-1});
        return true;
    }
    case META_PATBLT: {
        if (!need(12))
            return false;
        const uint32_t rop = p.u32();
        const int32_t h = p.i16(), w = p.i16(), y = p.i16(), x = p.i16();
        ByteWriter f;
        // The first four numbers are the empty bounds, then the target box with its size instead
        // of its far corner.
        for (int v : {0, 0, -1, -1, x, y, w, h})
            f.i32(v);
        f.u32(rop);
        // Source origin 8, transform 24, background colour and usage 8, the four bitmap offsets
        // 16. Zero offsets mean the operation has no source bitmap.
        f.zeros(8 + 24 + 8 + 16);
        const size_t s = begin(EMR_BITBLT);
        out_.raw(f.bytes());
        end(s);
        return true;
    }
    case META_DIBBITBLT:
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB:
    case META_SETDIBTODEV: {
        // Which fields, and whether a bitmap follows (a record with no more than its fixed
        // words carries none).
        const bool stretch = function_ == META_DIBSTRETCHBLT;
        // No bitmap: a reserved word after the operation, the source fields kept.
        const size_t fixedWithout = stretch ? 22 : 18;
        const bool withBitmap = function_ == META_STRETCHDIB || function_ == META_SETDIBTODEV ||
                                n > fixedWithout;
        if (!withBitmap) {
            if (!need(fixedWithout))
                return false;
            const uint32_t rop = p.u32();
            p.u16();
            p.skip(stretch ? 8 : 4);
            // Without a bitmap the source size has no meaning, so the stretching form also becomes
            // a plain EMR_BITBLT.
            const int32_t h = p.i16(), w = p.i16(), y = p.i16(), x = p.i16();
            ByteWriter f;
            for (int v : {0, 0, -1, -1, x, y, w, h})
                f.i32(v);
            f.u32(rop);
            f.zeros(8 + 24 + 8 + 16);
            const size_t s = begin(EMR_BITBLT);
            out_.raw(f.bytes());
            end(s);
            return true;
        }
        size_t fixedSize = 0;
        uint32_t rop = SRCCOPY, usage = DIB_RGB_COLORS, scans = 0, startScan = 0;
        int32_t srcH = 0, srcW = 0, ySrc = 0, xSrc = 0, dstH = 0, dstW = 0, yDst = 0, xDst = 0;
        if (function_ == META_DIBBITBLT) {
            fixedSize = 16;
            if (!need(fixedSize))
                return false;
            rop = p.u32();
            // The comma operator fixes the order of the reads, as the separate declarators do
            // elsewhere.
            ySrc = p.i16(), xSrc = p.i16(), dstH = p.i16(), dstW = p.i16();
            yDst = p.i16(), xDst = p.i16();
            srcH = dstH, srcW = dstW;
        } else if (stretch) {
            fixedSize = 20;
            if (!need(fixedSize))
                return false;
            rop = p.u32();
            srcH = p.i16(), srcW = p.i16(), ySrc = p.i16(), xSrc = p.i16();
            dstH = p.i16(), dstW = p.i16(), yDst = p.i16(), xDst = p.i16();
        } else if (function_ == META_STRETCHDIB) {
            fixedSize = 22;
            if (!need(fixedSize))
                return false;
            rop = p.u32();
            usage = p.u16();
            srcH = p.i16(), srcW = p.i16(), ySrc = p.i16(), xSrc = p.i16();
            dstH = p.i16(), dstW = p.i16(), yDst = p.i16(), xDst = p.i16();
        } else {
            fixedSize = 18;
            if (!need(fixedSize))
                return false;
            // This form has no raster operation. It gives the colour usage, how many scan lines
            // the record carries and which is the first.
            usage = p.u16();
            scans = p.u16();
            startScan = p.u16();
            ySrc = p.i16(), xSrc = p.i16(), srcH = p.i16(), srcW = p.i16();
            yDst = p.i16(), xDst = p.i16();
        }
        std::span<const uint8_t> info, bits;
        TDib dib;
        bool drawable;
        // The scan count is passed for META_SETDIBTODEV alone, as its header may describe a taller
        // picture than the bits hold.
        if (!splitDib(p.bytes(n - fixedSize), info, bits, dib, drawable,
                      function_ == META_SETDIBTODEV ? std::optional<uint32_t>(scans)
                                                    : std::nullopt))
            return false;
        // A compressed picture is left out, and the conversion goes on with the next record.
        if (!drawable)
            return true;
        if (function_ == META_STRETCHDIB) {
            // A negative size mirrors the picture, so the ends are put in order before the test: x
            // 10 with width -10 covers 0 to 10. The edges of the bitmap themselves are allowed.
            const int64_t x0 = std::min<int64_t>(xSrc, int64_t(xSrc) + srcW);
            const int64_t x1 = std::max<int64_t>(xSrc, int64_t(xSrc) + srcW);
            const int64_t y0 = std::min<int64_t>(ySrc, int64_t(ySrc) + srcH);
            const int64_t y1 = std::max<int64_t>(ySrc, int64_t(ySrc) + srcH);
            if (x0 < 0 || y0 < 0 || x1 > dib.width() || y1 > dib.height())
                return fail("source rectangle outside the bitmap the record carries");
        }
        ByteWriter f;
        if (function_ == META_STRETCHDIB) {
            for (int v : {0, 0, -1, -1, xDst, yDst, xSrc, ySrc, srcW, srcH})
                f.i32(v);
            // Room for the offsets at 48: type and size 8, then ten 32-bit fields.
            f.zeros(16);
            f.u32(usage);
            f.u32(rop);
            f.i32(dstW);
            f.i32(dstH);
            emitBitmapRecord(EMR_STRETCHDIBITS, f.bytes(), info, bits, 48);
        } else if (function_ == META_SETDIBTODEV) {
            for (int v : {0, 0, -1, -1, xDst, yDst, xSrc, ySrc, srcW, srcH})
                f.i32(v);
            f.zeros(16);
            f.u32(usage);
            f.u32(startScan);
            f.u32(scans);
            emitBitmapRecord(EMR_SETDIBITSTODEVICE, f.bytes(), info, bits, 48);
        } else {
            for (int v : {0, 0, -1, -1, xDst, yDst, dstW, dstH})
                f.i32(v);
            f.u32(rop);
            f.i32(xSrc);
            f.i32(ySrc);
            // The identity transform from source units to pixels.
            for (float v : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f})
                f.f32(v);
            f.u32(0);
            f.u32(usage);
            // The offsets lie at 84 here: 8 for type and size, 36 for bounds, target and
            // operation, 8 for the source origin, 24 for the transform, 8 for background colour
            // and usage.
            f.zeros(16);
            ByteWriter tail;
            if (stretch) {
                // EMR_STRETCHBLT differs from EMR_BITBLT in having the source size after the
                // offset fields, so it cannot be part of `f`.
                tail.i32(srcW);
                tail.i32(srcH);
            }
            emitBitmapRecord(stretch ? EMR_STRETCHBLT : EMR_BITBLT, f.bytes(), info, bits, 84,
                             tail.bytes());
        }
        return true;
    }
    default:
        return true; // palettes, escapes, flood fills and the device-bitmap records: skipped
    }
}

} // namespace

// Each call gets a fresh Converter, so nothing carries over between files. The returned bytes are
// a copy of their own and do not refer to `wmf`. On refusal the result is nullopt, and `error`,
// which may be null, gets the reason.
std::optional<std::vector<uint8_t>> wmfToEmf(std::span<const uint8_t> wmf, std::string* error) {
    return Converter(wmf).run(error);
}

} // namespace classlib
