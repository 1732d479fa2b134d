// Checks an enhanced metafile from outside before it is taken as a picture: every record the
// player reads must be as long as its fields say, counts and offsets must stay inside the record,
// object handles inside the handle table, and bitmaps must carry the pixels their source
// rectangles address. Playback defends itself as well; this check makes damage an error the user
// sees instead of a picture drawn in part.
#include "classlib/emf/metafile.h"
#include "classlib/graphics/byte_io.h"
#include "classlib/graphics/dib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace classlib {

namespace {

// The fixed part of each record type the player reads, type and size included.
uint32_t minimumSize(uint32_t type) {
    // record() compares a record's size with this value before it reads any field, so the fixed
    // fields need no length test of their own. Each value is 8 bytes for type and size plus the
    // fields behind them: EMR_SELECTOBJECT has one 32-bit handle, so 8 + 4 = 12. Points, strings,
    // bitmaps and other variable parts are not counted and get their own tests. A type the player
    // starts to read needs a case here, or only 8 bytes are asked of it.
    switch (type) {
    case EMR_SAVEDC:
    case EMR_SETMETARGN:
    case EMR_BEGINPATH:
    case EMR_ENDPATH:
    case EMR_CLOSEFIGURE:
    case EMR_FLATTENPATH:
    case EMR_WIDENPATH:
    case EMR_ABORTPATH:
        return 8;
    case EMR_SETMAPPERFLAGS:
    case EMR_SETMAPMODE:
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_RESTOREDC:
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SELECTPALETTE:
    case EMR_SETARCDIRECTION:
    case EMR_SETMITERLIMIT:
    case EMR_SELECTCLIPPATH:
    case EMR_GDICOMMENT:
    case EMR_SETICMMODE:
    case EMR_SETLAYOUT:
        return 12;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX:
    case EMR_OFFSETCLIPRGN:
    case EMR_MOVETOEX:
    case EMR_LINETO:
    case EMR_EXTSELECTCLIPRGN:
    case EMR_CREATEPALETTE:
        return 16;
    case EMR_EOF:
    case EMR_SETPIXELV:
        return 20;
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT:
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX:
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH:
    case EMR_CREATEBRUSHINDIRECT:
        return 24;
    // Cases are grouped by size, not by kind. For the poly records 28 is 8 + 16 for the bounds + 4
    // for the point count, which is where points() expects the first point.
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16:
    case EMR_CREATEPEN:
    case EMR_ANGLEARC:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN:
        return 28;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
    case EMR_ROUNDRECT:
    case EMR_SETWORLDTRANSFORM:
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case EMR_FILLRGN:
        return 32;
    case EMR_MODIFYWORLDTRANSFORM:
        return 36;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO:
    case EMR_FRAMERGN:
        return 40;
    case EMR_EXTCREATEPEN:
        return 52;
    case EMR_SETDIBITSTODEVICE:
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW:
        return 76;
    case EMR_STRETCHDIBITS:
        return 80;
    case EMR_BITBLT:
        return 100;
    case EMR_EXTCREATEFONTINDIRECTW:
        return 104;
    // Laid out like EMR_BITBLT up to byte 100; the 8 bytes more are the width and height of the
    // source.
    case EMR_STRETCHBLT:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT:
        return 108;
    default:
        return 8; // not read by the player: skipped
    }
}

// Walks the records of one metafile, stops at the first problem and reports where it lies.
// record() chooses the test by type and passes the work to the helper for that layout; an empty
// string from a helper means the record passed. The bytes and the header are only referred to, not
// copied, so both must outlive the object.
class Checker {
public:
    Checker(std::span<const uint8_t> emf, const EmfHeader& header) : emf_(emf), h_(header) {}

    std::optional<std::string> run();

private:
    // Returns the problem of one record, or an empty string.
    std::string record(const EmfRecord& rec);
    std::string points(ByteReader& r, const EmfRecord& rec, uint64_t each);
    std::string polyPoly(ByteReader& r, const EmfRecord& rec, uint64_t each);
    std::string handle(uint32_t index, bool creates) const;
    std::string region(const EmfRecord& rec, uint64_t offset, uint32_t cb, bool allowEmpty);
    std::string bitmap(const EmfRecord& rec, uint64_t fixed, uint32_t offBmi, uint32_t cbBmi,
                       uint32_t offBits, uint32_t cbBits, TDib* dib, bool* drawable);
    std::string text(const EmfRecord& rec);

    std::span<const uint8_t> emf_;
    const EmfHeader& h_;
};

std::optional<std::string> Checker::run() {
    size_t offset = 0;
    uint32_t index = 0;
    std::string problem;
    bool sawEof = false;
    const bool walked = EnumEnhMetaFile(emf_, [&](const EmfRecord& rec) {
        // Overwritten for each record, so after the walk it tells whether the last one visited was
        // EMR_EOF.
        sawEof = rec.type == EMR_EOF;
        // The leading header was already judged by checkEnhMetaFile() and is passed over. A header
        // at any later place does go to record(), which refuses it.
        if (index > 0 || rec.type != EMR_HEADER)
            problem = record(rec);
        if (!problem.empty()) {
            char where[96];
            std::snprintf(where, sizeof where, "record %u (type %u) at offset %zu: ", index,
                          rec.type, offset);
            problem = where + problem;
            return false;
        }
        // Both advance only past a record that passed, so a message names the start of the failing
        // one. After a header of 108 bytes, damage in the next record is reported as record 1 at
        // offset 108.
        ++index;
        offset += rec.size;
        return true;
    });
    if (!problem.empty())
        return problem;
    if (!walked || !sawEof) {
        char where[96];
        std::snprintf(where, sizeof where, "record %u at offset %zu: ", index, offset);
        return std::string(where) +
               (walked ? "no end record" : "size runs past the data or is not a multiple of 4");
    }
    return std::nullopt;
}

std::string Checker::handle(uint32_t index, bool creates) const {
    // Stock objects carry the top bit and their number below it: 0x80000007 is number 7,
    // BLACK_PEN. They can be selected but not created, so a create record with that bit falls
    // through to the table test, where the index exceeds every 16-bit nHandles.
    if (!creates && (index & ENHMETA_STOCK_OBJECT))
        return (index & ~ENHMETA_STOCK_OBJECT) <= 19 ? "" : "unknown stock object";
    // Entry 0 of the table stands for the metafile itself, so with nHandles = 3 only 1 and 2 are
    // accepted.
    if (index == 0 || index >= h_.nHandles)
        return "object handle " + std::to_string(index) + " outside the handle table (" +
               std::to_string(h_.nHandles) + ")";
    return {};
}

// Expects the reader just behind type and size. `each` is the bytes per point: 8 for two 32-bit
// coordinates, 4 for two 16-bit ones, and one more for the type byte of the PolyDraw records,
// giving 9 and 5.
std::string Checker::points(ByteReader& r, const EmfRecord& rec, uint64_t each) {
    r.skip(16);
    const uint32_t count = r.u32();
    // `each` is 64 bits wide, so a count near 2^32 cannot wrap round to a small size. Three points
    // of EMR_POLYGON need 28 + 8 * 3 = 52 bytes.
    if (28 + each * count > rec.size)
        return "point count " + std::to_string(count) + " runs past the record";
    return {};
}

std::string Checker::polyPoly(ByteReader& r, const EmfRecord& rec, uint64_t each) {
    r.skip(16);
    const uint32_t polys = r.u32();
    const uint32_t total = r.u32();
    // The array of counts, 4 bytes per polygon, comes before the points. Two polygons of 3 and 4
    // points in 16-bit form need 32 + 8 + 28 = 68 bytes. This test must stay ahead of the loop
    // below, as it limits `polys` to counts the record really holds.
    if (32 + 4ull * polys + each * total > rec.size)
        return "polygon or point count runs past the record";
    uint64_t sum = 0;
    for (uint32_t i = 0; i < polys; ++i)
        sum += r.u32();
    // The size test covered `total` points only; polygon counts adding up to more would lead a
    // reader past them. The sum is kept in 64 bits so that it cannot wrap into a match.
    if (sum != total)
        return "polygon point counts do not add up to the point count";
    return {};
}

std::string Checker::region(const EmfRecord& rec, uint64_t offset, uint32_t cb, bool allowEmpty) {
    // Empty data is accepted only with RGN_COPY, where it means that the clip region is reset.
    if (cb == 0)
        return allowEmpty ? "" : "empty region data";
    // The 32 bytes are the region header. Asking for them here also keeps `cb - 32` below from
    // wrapping.
    if (offset + cb > rec.size || cb < 32)
        return "region data size runs past the record";
    ByteReader r(rec.bytes, offset);
    const uint32_t headerSize = r.u32();
    r.u32(); // type
    const uint32_t count = r.u32();
    // Dividing the space avoids a 32-bit overflow of count * 16. With cb = 64 there is room for
    // (64 - 32) / 16 = 2 rectangles.
    if (headerSize != 32 || count > (cb - 32) / 16)
        return "region rectangle count runs past its data";
    return {};
}

// `fixed` is the length of the record's fixed fields, which neither the bitmap header nor the bits
// may overlap. An empty result does not mean there is a bitmap: `dib` may be used only when
// `drawable` came back true.
std::string Checker::bitmap(const EmfRecord& rec, uint64_t fixed, uint32_t offBmi, uint32_t cbBmi,
                            uint32_t offBits, uint32_t cbBits, TDib* dib, bool* drawable) {
    *drawable = false;
    if (cbBmi == 0)
        return {}; // no source bitmap: a pattern or colour operation
    // The sums are made in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass. subspan()
    // does not check its arguments, so this must come first. With no bits, offBits may be below
    // the fixed part, for instance 0.
    if (offBmi < fixed || uint64_t(offBmi) + cbBmi > rec.size ||
        uint64_t(offBits) + cbBits > rec.size || (cbBits > 0 && offBits < fixed))
        return "bitmap offsets run past the record";
    // Only a reason that contains "compressed" is forgiven below, and likewise for
    // EMR_SETDIBITSTODEVICE. The wording of parseDib()'s message therefore decides between a
    // skipped record and a refused file.
    std::string why;
    if (!parseDib(rec.bytes.subspan(offBmi, cbBmi), rec.bytes.subspan(offBits, cbBits), *dib,
                  &why)) {
        // A compression the player does not draw is no damage; the record is skipped.
        if (why.find("compressed") != std::string::npos)
            return {};
        return "bitmap: " + why;
    }
    *drawable = true;
    return {};
}

std::string Checker::text(const EmfRecord& rec) {
    // Skips type and size, bounds, graphics mode with two scales, and the reference point, to
    // reach the character count at byte 44.
    ByteReader r(rec.bytes, 8 + 16 + 12 + 8);
    const uint32_t nChars = r.u32();
    const uint32_t offString = r.u32();
    const uint32_t options = r.u32();
    r.skip(16);
    const uint32_t offDx = r.u32();
    const uint64_t unit = rec.type == EMR_EXTTEXTOUTW ? 2 : 1;
    // Without characters neither offset is followed, so their values do not matter.
    if (nChars == 0)
        return {};
    // Offsets count from the start of the record. Five characters of EMR_EXTTEXTOUTW at offset 76
    // end at 76 + 2 * 5 = 86.
    if (offString < 76 || offString + unit * nChars > rec.size)
        return "string of " + std::to_string(nChars) + " characters runs past the record";
    // With ETO_PDY each character has a horizontal and a vertical distance, otherwise one 32-bit
    // value. An offDx of 0 means that no spacing is given.
    const uint64_t dxEach = (options & ETO_PDY) ? 8 : 4;
    if (offDx != 0 && (offDx < 76 || offDx + dxEach * nChars > rec.size))
        return "character spacing runs past the record";
    return {};
}

std::string Checker::record(const EmfRecord& rec) {
    if (rec.type == EMR_HEADER)
        return "a second header";
    // Has to precede every read below, which takes the fixed fields as present.
    if (rec.size < minimumSize(rec.type))
        return "record too short for its type";
    ByteReader r(rec.bytes, 8);
    switch (rec.type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
        return points(r, rec, 8);
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
        return points(r, rec, 4);
    case EMR_POLYDRAW:
        return points(r, rec, 9);
    case EMR_POLYDRAW16:
        return points(r, rec, 5);
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
        return polyPoly(r, rec, 8);
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
        return polyPoly(r, rec, 4);
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
        return handle(r.u32(), false);
    case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_EXTCREATEFONTINDIRECTW:
    case EMR_CREATEPALETTE:
        return handle(r.u32(), true);
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        if (auto p = handle(r.u32(), true); !p.empty())
            return p;
        r.u32(); // usage
        // Declarators are evaluated from left to right, so the reads follow the order of the
        // fields; the same holds for the other lists of this kind.
        const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
        TDib dib;
        bool drawable;
        return bitmap(rec, 32, offBmi, cbBmi, offBits, cbBits, &dib, &drawable);
    }
    case EMR_EXTCREATEPEN: {
        if (auto p = handle(r.u32(), true); !p.empty())
            return p;
        const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
        // Passes over five 32-bit pen and brush fields to the number of style entries, which ends
        // the 52 fixed bytes.
        r.skip(20);
        const uint32_t entries = r.u32();
        if (52 + 4ull * entries > rec.size)
            return "pen style entries run past the record";
        TDib dib;
        bool drawable;
        return bitmap(rec, 52, offBmi, cbBmi, offBits, cbBits, &dib, &drawable);
    }
    case EMR_GDICOMMENT: {
        const uint32_t n = r.u32();
        return 12ull + n > rec.size ? "comment size runs past the record" : "";
    }
    case EMR_EXTSELECTCLIPRGN: {
        const uint32_t cb = r.u32();
        const uint32_t mode = r.u32();
        if (mode < RGN_AND || mode > RGN_COPY)
            return "unknown region mode";
        return region(rec, 16, cb, mode == RGN_COPY);
    }
    case EMR_FILLRGN:
    case EMR_FRAMERGN: {
        r.skip(16);
        const uint32_t cb = r.u32();
        if (auto p = handle(r.u32(), false); !p.empty())
            return p;
        // EMR_FRAMERGN has the width and height of the frame, 8 bytes, between the brush handle
        // and the region data.
        return region(rec, rec.type == EMR_FILLRGN ? 32 : 40, cb, false);
    }
    case EMR_INVERTRGN:
    case EMR_PAINTRGN: {
        r.skip(16);
        return region(rec, 28, r.u32(), false);
    }
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW:
        return text(rec);
    case EMR_STRETCHDIBITS: {
        r.skip(16 + 8);
        // Held in 64 bits so that adding a position and an extent, each up to 2^31 - 1, cannot
        // overflow.
        const int64_t xSrc = r.i32(), ySrc = r.i32(), cxSrc = r.i32(), cySrc = r.i32();
        const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
        TDib dib;
        bool drawable;
        if (auto p = bitmap(rec, 80, offBmi, cbBmi, offBits, cbBits, &dib, &drawable); !p.empty())
            return p;
        if (drawable) {
            // A negative extent mirrors the picture, so the edges are sorted first: xSrc = 10 with
            // cxSrc = -10 covers 0 to 10. On a bitmap 20 wide, xSrc = 15 with cxSrc = 10 reaches
            // 25 and is refused.
            const int64_t x0 = std::min(xSrc, xSrc + cxSrc), x1 = std::max(xSrc, xSrc + cxSrc);
            const int64_t y0 = std::min(ySrc, ySrc + cySrc), y1 = std::max(ySrc, ySrc + cySrc);
            if (x0 < 0 || y0 < 0 || x1 > dib.width() || y1 > dib.height())
                return "source rectangle outside the bitmap the record carries";
        }
        return {};
    }
    case EMR_SETDIBITSTODEVICE: {
        r.skip(16 + 8 + 16);
        const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
        r.u32(); // usage
        r.u32(); // first scan line
        const uint32_t scans = r.u32();
        if (cbBmi == 0)
            return {};
        TDib dib;
        std::string why;
        // emfRecordDib() tests offsets against the end of the record only, so overlap with the 76
        // fixed bytes is ruled out here.
        if (offBmi < 76 || (cbBits > 0 && offBits < 76))
            return "bitmap offsets run past the record";
        // `scans` is passed on because the bits may hold just a band of the lines the bitmap
        // header announces.
        if (!emfRecordDib(rec, offBmi, cbBmi, offBits, cbBits, dib, &why, scans)) {
            if (why.find("compressed") != std::string::npos)
                return {};
            return "bitmap: " + why;
        }
        return {};
    }
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
        // Refuses infinities as well as NaN.
        for (int i = 0; i < 6; ++i)
            if (!std::isfinite(r.f32()))
                return "world transform is not a number";
        return {};
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT: {
        // These 76 bytes lead to byte 84, where the four bitmap fields begin in both types; the
        // source extents of EMR_STRETCHBLT come after them.
        r.skip(16 + 16 + 4 + 8 + 24 + 4 + 4);
        const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
        TDib dib;
        bool drawable;
        return bitmap(rec, rec.type == EMR_BITBLT ? 100 : 108, offBmi, cbBmi, offBits, cbBits, &dib,
                      &drawable);
    }
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT: {
        r.skip(16 + 16 + 4 + 8 + 24 + 4 + 4);
        const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
        TDib dib;
        bool drawable;
        return bitmap(rec, 108, offBmi, cbBmi, offBits, cbBits, &dib, &drawable);
    }
    default:
        return {};
    }
}

} // namespace

std::optional<std::string> checkEnhMetaFile(std::span<const uint8_t> emf) {
    auto header = readEmfHeader(emf);
    if (!header)
        return std::string("no enhanced-metafile header");
    if (auto problem = emfHeaderProblem(*header))
        return "header: " + *problem;
    // The Checker keeps a reference to the local header, which lives until run() has returned. The
    // header goes first because its handle count bounds the handles of all later records.
    return Checker(emf, *header).run();
}

} // namespace classlib
