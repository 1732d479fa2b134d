/*
 * Finds the font file behind a logical font through fontconfig, parses its sfnt tables, and
 * answers glyph, width, name and metric queries from the raw bytes. Loading goes from a family
 * name to a path and face index, then through parse, which checks the table directory before a
 * face is handed out; later queries rely on those checks. Lookups are kept in static maps behind
 * mutexes, failures included, so a repeated request does not read the file again. The family
 * listing takes a shorter path that reads only a few tables per file. The canvas functions at the
 * end build on the same faces.
 */
#include "classlib/fonts/font_file.h"

#include "classlib/canvas/canvas.h"
#include "platform/text_codec.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <map>
#include <mutex>
#include <tuple>

namespace classlib {

namespace {

// Big-endian reads inside a span; anything past the end reads as 0.
struct BE {
    // A view only: it does not own the bytes, so the vector behind the span must outlive it. A
    // missing value and a stored 0 look the same here, so callers use has() first where the
    // difference matters.
    std::span<const uint8_t> d;
    uint8_t u8(size_t at) const { return at < d.size() ? d[at] : 0; }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>((u8(at) << 8) | u8(at + 1)); }
    int16_t i16(size_t at) const { return static_cast<int16_t>(u16(at)); }
    uint32_t u32(size_t at) const {
        return (static_cast<uint32_t>(u16(at)) << 16) | static_cast<uint32_t>(u16(at + 2));
    }
    // Compares by subtraction because at + n could wrap for offsets taken from a file. With 100
    // bytes, has(96, 4) holds, while has(101, 0) fails on the first test.
    bool has(size_t at, size_t n) const { return at <= d.size() && n <= d.size() - at; }
};

// Packs the tag with its first character in the top byte, the order in which a big-endian read of
// the file yields it, so the two compare as plain integers. Short tags are padded with spaces, as
// the format does: "cvt" becomes "cvt ".
uint32_t tagOf(std::string_view tag) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<uint8_t>(i < tag.size() ? tag[i] : ' ');
    return v;
}

constexpr size_t kMaxTables = 512;
constexpr size_t kMaxFontBytes = 64u << 20; // no font file we draw with is larger

// Rounds to the nearest pixel with halves going away from zero, so 2.5 gives 3 and -2.5 gives -3.
// Ascents and descents of equal size therefore stay symmetric.
int32_t scaled(double v, double scale) {
    return static_cast<int32_t>(std::lround(v * scale));
}

// The FF_ family of a face from its PANOSE numbers and IBM family class.
uint8_t familyCode(std::span<const uint8_t> os2, bool fixed) {
    BE t{os2};
    // The ten PANOSE bytes end at offset 42. A shorter table gives no classification, and only the
    // pitch is left to decide by.
    if (!t.has(0, 42))
        return fixed ? FF_MODERN : FF_DONTCARE;
    const uint8_t kind = t.u8(32), serif = t.u8(33), proportion = t.u8(35);
    // Kind 2 is Latin text, the only kind here whose serif and proportion digits are consulted. A
    // serif digit of 0 or 1 says nothing about the style, so such a face drops through to the IBM
    // class below.
    if (kind == 2) {
        if (proportion == 9 || fixed)
            return FF_MODERN;
        if (serif >= 11 && serif <= 15)
            return FF_SWISS;
        if (serif >= 2 && serif <= 10)
            return FF_ROMAN;
    } else if (kind == 3) {
        return FF_SCRIPT;
    } else if (kind == 4 || kind == 5) {
        return FF_DECORATIVE;
    }
    if (fixed)
        return FF_MODERN;
    // The class is the high byte of the field and the subclass in the low byte is ignored: 0x0805
    // gives 8, a sans serif. The shift keeps the sign, so a value with its top bit set becomes
    // negative and takes the default.
    switch (t.i16(30) >> 8) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
        return FF_ROMAN;
    case 8:
        return FF_SWISS;
    case 9:
    case 12:
        return FF_DECORATIVE;
    case 10:
        return FF_SCRIPT;
    default:
        return FF_DONTCARE;
    }
}

// Returns an empty vector for a file that cannot be opened or is over the limit. The size is
// tested before reading, so an oversized file is never loaded into memory.
std::vector<uint8_t> readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > static_cast<qint64>(kMaxFontBytes))
        return {};
    const QByteArray all = f.readAll();
    return std::vector<uint8_t>(all.begin(), all.end());
}

// fontconfig: the file and face index of the best match for a family, weight and slant.
std::optional<std::pair<QString, int>> matchFile(const QString& family, bool bold, bool italic) {
    static std::mutex m; // FcFontMatch is thread-safe; the lock keeps configuration loading single
    std::lock_guard lock(m);
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before the match: the first applies the configured aliases and
    // rules, the second fills in the properties that are still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return std::nullopt;
    // The string returned through this pointer belongs to the match pattern. It is copied into a
    // QString before the pattern is destroyed.
    FcChar8* file = nullptr;
    int index = 0;
    std::optional<std::pair<QString, int>> out;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        // A pattern without an index leaves the 0 set above, which means the first or only face of
        // the file.
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out = std::make_pair(QString::fromUtf8(reinterpret_cast<const char*>(file)), index);
    }
    FcPatternDestroy(match);
    return out;
}

} // namespace

// ---- loading ----------------------------------------------------------------------------------
std::shared_ptr<const TFontFile> TFontFile::FromData(std::vector<uint8_t> data, int index) {
    // Data over the limit is refused before it is stored. A null result means that or a failed
    // parse; the caller gets no half-read face.
    if (data.size() > kMaxFontBytes)
        return nullptr;
    auto f = std::shared_ptr<TFontFile>(new TFontFile());
    f->data_ = std::move(data);
    if (!f->parse(index))
        return nullptr;
    return f;
}

std::shared_ptr<const TFontFile> TFontFile::FromFile(const QString& path, int index) {
    auto f = std::shared_ptr<TFontFile>(new TFontFile());
    f->data_ = readFile(path);
    f->path_ = path;
    if (f->data_.empty() || !f->parse(index))
        return nullptr;
    return f;
}

std::shared_ptr<const TFontFile> TFontFile::ForName(std::u16string_view name, bool bold,
                                                    bool italic) {
    TLogFont lf;
    lf.lfFaceName = std::u16string(name);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? 1 : 0;
    return ForLogFont(lf);
}

namespace {
// At most one of the two is set. Both are empty when fontconfig offered no file at all, which is
// how a caller can tell "nothing found" from "found but unreadable".
struct MatchedFace {
    std::shared_ptr<const TFontFile> face;
    QString refused; // the file fontconfig offered when the reader refused it
};

// Turns a logical font into a cached face. The key is the resolved family plus two flags; the
// height is left out because a face is kept in design units and scaled only when metrics are asked
// for.
MatchedFace matchedFace(const TLogFont& lf) {
    const QString family = resolveFontFamily(lf.lfFaceName, lf.lfPitchAndFamily);
    // Weights are folded into two classes, so 500 asks for the regular face and 700 for the bold
    // one, and all weights on one side share a cache entry.
    const bool bold = lf.lfWeight >= 600;
    const bool italic = lf.lfItalic != 0;
    static std::mutex m;
    static std::map<std::tuple<QString, bool, bool>, MatchedFace> cache;
    {
        std::lock_guard lock(m);
        auto it = cache.find({family, bold, italic});
        if (it != cache.end())
            return it->second;
    }
    MatchedFace matched;
    if (auto where = matchFile(family, bold, italic)) {
        matched.face = TFontFile::FromFile(where->first, where->second);
        if (!matched.face)
            matched.refused = where->first;
    }
    // The lock is not held while the file is read, so two threads that miss together may both load
    // the same face. emplace then keeps the first entry, and the second caller still gets its own
    // valid copy.
    std::lock_guard lock(m);
    cache.emplace(std::make_tuple(family, bold, italic), matched);
    return matched;
}
} // namespace

std::shared_ptr<const TFontFile> TFontFile::ForLogFont(const TLogFont& lf) {
    return matchedFace(lf).face;
}

// Shares the cache with ForLogFont, so asking why a face came back null costs no second match or
// read.
QString TFontFile::RefusedFileFor(const TLogFont& lf) {
    return matchedFace(lf).refused;
}

QString TFontFile::RefusedFileFor(std::u16string_view name, bool bold, bool italic) {
    TLogFont lf;
    lf.lfFaceName = std::u16string(name);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? 1 : 0;
    return RefusedFileFor(lf);
}

// Picks a fallback face for one character: fontconfig sorts the fonts by closeness to the wanted
// style, and the first TrueType one that the reader accepts and that really maps the character
// wins.
std::shared_ptr<const TFontFile> TFontFile::ForCharacter(char32_t c, std::u16string_view name,
                                                         bool bold, bool italic) {
    const QString family = resolveFontFamily(std::u16string(name));
    static std::mutex m;
    static std::map<std::tuple<char32_t, QString, bool, bool>, std::shared_ptr<const TFontFile>>
        chosen;
    // A large face (a CJK one takes megabytes) is read once for all its characters.
    static std::map<std::pair<QString, int>, std::shared_ptr<const TFontFile>> read;
    // Held for the whole search, since both maps are read and written along the way. Other threads
    // asking for a character wait while a file is being loaded.
    std::lock_guard lock(m);
    const auto key = std::make_tuple(c, family, bold, italic);
    if (const auto it = chosen.find(key); it != chosen.end())
        return it->second;
    FcPattern* pattern = FcPatternCreate();
    const QByteArray utf8 = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, static_cast<FcChar32>(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    // The pattern holds its own reference to the set, so ours can be dropped at once.
    FcCharSetDestroy(wanted);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off. With trimming, fonts that add no new characters to the ones
    // before them would be left out of the list.
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    std::shared_ptr<const TFontFile> face;
    for (int i = 0; fonts && i < fonts->nfont && !face; ++i) {
        FcPattern* f = fonts->fonts[i];
        FcCharSet* has = nullptr;
        FcChar8* format = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        // The order of these tests matters: each value must have been fetched before the next test
        // uses it. The font set owns the strings and the character set, so they are good only
        // until it is destroyed below.
        if (FcPatternGetCharSet(f, FC_CHARSET, 0, &has) != FcResultMatch ||
            !FcCharSetHasChar(has, static_cast<FcChar32>(c)) ||
            FcPatternGetString(f, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            std::string_view(reinterpret_cast<const char*>(format)) != "TrueType" ||
            FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        FcPatternGetInteger(f, FC_INDEX, 0, &index);
        const auto where =
            std::make_pair(QString::fromUtf8(reinterpret_cast<const char*>(file)), index);
        auto it = read.find(where);
        // A file the reader refuses is stored as null, so it is not read again for the next
        // character that reaches it.
        if (it == read.end())
            it = read.emplace(where, FromFile(where.first, where.second)).first;
        // The character set from fontconfig is not enough: the subtable chosen in readCmap may
        // lack the character, and glyph 0 is the missing-glyph shape. The face must also carry
        // outlines in a glyf table.
        if (it->second && it->second->GlyphIndex(c) != 0 && !it->second->Table("glyf").empty())
            face = it->second;
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    // A null result is stored too, so a character no font can show is searched for once per family
    // and style.
    chosen.emplace(key, face);
    return face;
}

// Checks the file and fills in the face, in a fixed order: locate the directory, check each
// table's range, cut a collection down to one face, then read the header values and the character
// map. False means the object must not be used.
bool TFontFile::parse(int index) {
    BE f{data_};
    if (!f.has(0, 12))
        return false;
    size_t dir = 0;
    const bool collection = f.u32(0) == tagOf("ttcf");
    if (collection) {
        const uint32_t count = f.u32(8);
        // The product is formed in 64 bits so that a huge count cannot wrap and pass the range
        // check.
        if (index < 0 || static_cast<uint32_t>(index) >= count || !f.has(12, 4ull * count))
            return false;
        // The offsets follow a 12-byte collection header, so face 1 has its offset at byte 16.
        dir = f.u32(12 + 4 * static_cast<size_t>(index));
    } else if (index != 0) {
        return false;
    }
    // An offset beyond the end of the file reads as version 0 here and is refused, so it needs no
    // test of its own.
    const uint32_t version = f.u32(dir);
    if (version != 0x00010000 && version != tagOf("true") && version != tagOf("OTTO"))
        return false;
    const size_t n = f.u16(dir + 4);
    if (n == 0 || n > kMaxTables || !f.has(dir + 12, 16 * n))
        return false;
    std::vector<TableEntry> entries;
    for (size_t i = 0; i < n; ++i) {
        // A directory entry is 16 bytes: tag, checksum, offset, length. The checksum at e + 4 is
        // not verified.
        const size_t e = dir + 12 + 16 * i;
        TableEntry t{f.u32(e), f.u32(e + 8), f.u32(e + 12)};
        // Offsets count from the start of the file, even inside a collection. Once this holds for
        // an entry, Table can cut its span without checking again.
        if (!f.has(t.offset, t.length))
            return false;
        entries.push_back(t);
    }
    if (collection) {
        // One face on its own: its tables behind a directory of their own. Entries that name the
        // same bytes share one copy. The tables of a sound face do not overlap, so they never
        // add up to more than the file; a directory that would copy more is damaged (hundreds
        // of entries over the whole file would otherwise copy it hundreds of times).
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> copies; // (offset, length) -> new offset
        size_t copied = 0;
        for (const TableEntry& t : entries) {
            // The 0 is a placeholder; the new offset is known only when the bytes are appended
            // below. A range already in the map is not counted twice.
            if (!copies.emplace(std::make_pair(t.offset, t.length), 0).second)
                continue;
            copied += t.length;
            if (copied > data_.size())
                return false;
        }
        std::vector<uint8_t> out(12 + 16 * n, 0);
        // Each table can need up to 3 bytes of padding, so this reserves enough to append them all
        // without reallocating.
        out.reserve(out.size() + copied + 3 * copies.size());
        auto put16 = [&](size_t at, uint16_t v) {
            out[at] = static_cast<uint8_t>(v >> 8);
            out[at + 1] = static_cast<uint8_t>(v);
        };
        auto put32 = [&](size_t at, uint32_t v) {
            put16(at, static_cast<uint16_t>(v >> 16));
            put16(at + 2, static_cast<uint16_t>(v));
        };
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(dir), 12, out.begin());
        // Walks the ranges in order of their old offset and records where each lands. Tables start
        // on 4-byte boundaries: the directory size is a multiple of 4, and a table of 54 bytes is
        // followed by 2 zeros.
        for (auto& [range, at] : copies) {
            at = static_cast<uint32_t>(out.size());
            out.insert(out.end(), data_.begin() + range.first,
                       data_.begin() + range.first + range.second);
            while (out.size() % 4)
                out.push_back(0);
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t e = dir + 12 + 16 * i;
            const size_t o = 12 + 16 * i;
            // Tag and checksum are carried over as they are; only the offset and length are
            // written anew.
            std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(e), 8,
                        out.begin() + static_cast<std::ptrdiff_t>(o));
            const uint32_t at = copies.at({entries[i].offset, entries[i].length});
            put32(o + 8, at);
            put32(o + 12, entries[i].length);
            // The in-memory entry must move along with the bytes, because data_ is replaced just
            // below and the old offset would point into the wrong place.
            entries[i].offset = at;
        }
        data_ = std::move(out);
    }
    // Has to be set before the lines below, since Table searches tables_. Spans taken from here on
    // point into data_, which parse does not change again.
    tables_ = std::move(entries);

    BE head{Table("head")}, hhea{Table("hhea")}, maxp{Table("maxp")};
    if (!head.has(0, 54) || !hhea.has(0, 36))
        return false;
    unitsPerEm_ = head.u16(18);
    // The range the format allows. It also keeps 0 out of the divisions by unitsPerEm_ in the
    // width and metric methods.
    if (unitsPerEm_ < 16 || unitsPerEm_ > 16384)
        return false;
    numberOfHMetrics_ = hhea.u16(34);
    // Without a usable maxp table the count of full metrics stands in for the glyph count, so
    // GlyphIndex rejects glyphs beyond it.
    numGlyphs_ = maxp.has(0, 6) ? maxp.u16(4) : numberOfHMetrics_;
    // Each full metric takes 4 bytes. The zero test matters to AdvanceUnits, which subtracts 1
    // from this count.
    if (numberOfHMetrics_ == 0 || Table("hmtx").size() < 4u * numberOfHMetrics_)
        return false;
    readCmap();
    return true;
}

// Chooses one character map and keeps a span of it for GlyphIndex. It must run after a collection
// has been rebuilt, because the span points into data_.
void TFontFile::readCmap() {
    BE c{Table("cmap")};
    const size_t count = c.u16(2);
    // The preferred subtables, best first: full Unicode, BMP Unicode, symbol.
    struct Choice {
        uint16_t platform, encoding;
        bool symbol;
    };
    const Choice order[] = {{3, 10, false}, {0, 6, false}, {0, 4, false},
                            {3, 1, false},  {0, 3, false}, {0, 1, false},
                            {0, 0, false},  {3, 0, true},  {1, 0, false}};
    // The outer loop runs over preferences and the inner one over the file's records, so the best
    // kind wins wherever it stands in the table. A record with an unsupported format or a bad
    // length is passed over, and a less preferred one may still be taken.
    for (const Choice& want : order) {
        for (size_t i = 0; i < count; ++i) {
            const size_t r = 4 + 8 * i;
            if (!c.has(r, 8) || c.u16(r) != want.platform || c.u16(r + 2) != want.encoding)
                continue;
            const size_t off = c.u32(r + 4);
            const int format = c.u16(off);
            // Formats 0 and 4 store a 16-bit length at offset 2, while format 12 stores a 32-bit
            // one at offset 4.
            size_t length = 0;
            if (format == 0 || format == 4)
                length = c.u16(off + 2);
            else if (format == 12)
                length = c.u32(off + 4);
            else
                continue;
            if (length < 8 || !c.has(off, length))
                continue;
            cmap_ = c.d.subspan(off, length);
            cmapFormat_ = format;
            symbolCmap_ = want.symbol;
            return;
        }
    }
}

// ---- tables and glyphs --------------------------------------------------------------------------
std::span<const uint8_t> TFontFile::Table(std::string_view tag) const {
    const uint32_t want = tagOf(tag);
    for (const TableEntry& t : tables_)
        if (t.tag == want)
            return std::span<const uint8_t>(data_).subspan(t.offset, t.length);
    return {};
}

// Maps a character to a glyph through the subtable readCmap chose. Glyph 0 covers each failure: no
// mapping, a damaged subtable, or a glyph number the face does not have.
uint32_t TFontFile::GlyphIndex(char32_t ch) const {
    BE c{cmap_};
    uint32_t code = static_cast<uint32_t>(ch);
    // The letter A, 0x41, is looked up as 0xF041. Codes of 0x100 and above are taken as they are,
    // so a caller may also pass the private-area value directly.
    if (symbolCmap_ && code < 0x100)
        code += 0xF000; // symbol fonts keep their characters in the private area
    uint32_t glyph = 0;
    switch (cmapFormat_) {
    case 0:
        glyph = code < 256 ? c.u8(6 + code) : 0;
        break;
    case 4: {
        if (code > 0xFFFF)
            return 0;
        const size_t segs = c.u16(6) / 2;
        // Four parallel arrays of 16-bit words follow a 14-byte header, with one padding word
        // after the end codes; hence the extra 2 for starts.
        const size_t ends = 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                     ranges = deltas + 2 * segs;
        if (!c.has(ranges, 2 * segs))
            return 0;
        size_t lo = 0, hi = segs;
        while (lo < hi) { // first segment whose end is >= code
            const size_t mid = (lo + hi) / 2;
            if (c.u16(ends + 2 * mid) < code)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The search looked at end codes only, so the segment found may begin after the character.
        // That is a gap between segments, and the character is unmapped.
        if (lo >= segs || c.u16(starts + 2 * lo) > code)
            return 0;
        const uint16_t delta = c.u16(deltas + 2 * lo);
        const uint16_t range = c.u16(ranges + 2 * lo);
        if (range == 0) {
            // The sum is meant to wrap at 16 bits, which lets a delta act as negative: code 0x41
            // with delta 0xFFE3 gives 0x10024, cut to glyph 0x24.
            glyph = static_cast<uint16_t>(code + delta);
        } else {
            // The range offset counts bytes from its own word in the array, not from the start of
            // the subtable, so that word's position is added first, then 2 bytes for each
            // character past the segment's start.
            const size_t at = ranges + 2 * lo + range + 2 * (code - c.u16(starts + 2 * lo));
            if (!c.has(at, 2))
                return 0;
            const uint16_t g = c.u16(at);
            // A stored 0 means no glyph and must stay 0; adding the delta would turn it into some
            // unrelated glyph.
            glyph = g == 0 ? 0 : static_cast<uint16_t>(g + delta);
        }
        break;
    }
    case 12: {
        const uint32_t groups = c.u32(12);
        if (!c.has(16, 12ull * groups))
            return 0;
        size_t lo = 0, hi = groups;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (c.u32(16 + 12 * mid + 4) < code)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Glyphs run in step with the codes of a group. For a group from 0x20 that starts at glyph
        // 3, character 0x41 gives 3 + 0x21 = 36.
        if (lo < groups && c.u32(16 + 12 * lo) <= code)
            glyph = c.u32(16 + 12 * lo + 8) + (code - c.u32(16 + 12 * lo));
        break;
    }
    default:
        break;
    }
    return glyph < numGlyphs_ ? glyph : 0;
}

int TFontFile::AdvanceUnits(uint32_t glyph) const {
    BE h{Table("hmtx")};
    // Glyphs past the last full metric share its advance, as in fixed-pitch fonts that store just
    // one. With 3 metrics, glyph 10 uses record 2, at byte 8.
    const uint32_t i = std::min<uint32_t>(glyph, numberOfHMetrics_ - 1u);
    return h.u16(4 * static_cast<size_t>(i));
}

// The width in thousandths of the em: 1139 units of 2048 give about 556.2. An unmapped character
// gets the width of glyph 0.
double TFontFile::AdvanceWidth1000(char32_t c) const {
    return AdvanceUnits(GlyphIndex(c)) * 1000.0 / unitsPerEm_;
}

// ---- names and classification ---------------------------------------------------------------
namespace {

// Looks for one name by preference: US English on the Windows platform ends the search at once,
// else the first non-empty Unicode record counts, else the first Macintosh one. Empty when the
// table has none of them.
std::u16string nameString(std::span<const uint8_t> table, uint16_t nameId) {
    BE n{table};
    const size_t count = n.u16(2);
    const size_t strings = n.u16(4);
    std::u16string mac;
    std::u16string other;
    for (size_t i = 0; i < count; ++i) {
        const size_t r = 6 + 12 * i;
        if (!n.has(r, 12) || n.u16(r + 6) != nameId)
            continue;
        const uint16_t platform = n.u16(r), language = n.u16(r + 4);
        const size_t length = n.u16(r + 8), at = strings + n.u16(r + 10);
        if (!n.has(at, length))
            continue;
        if (platform == 3 || platform == 0) {
            std::u16string s;
            // Stops before an odd trailing byte, which cannot form a 16-bit unit.
            for (size_t k = 0; k + 1 < length; k += 2)
                s.push_back(static_cast<char16_t>(n.u16(at + k)));
            if (platform == 3 && language == 0x409)
                return s;
            if (other.empty())
                other = s;
        } else if (platform == 1 && mac.empty()) {
            for (size_t k = 0; k < length; ++k)
                mac.push_back(static_cast<char16_t>(n.u8(at + k)));
        }
    }
    return !other.empty() ? other : mac;
}

} // namespace

// Keeps only printable ASCII without spaces or the characters that delimit PostScript tokens, so
// the result can stand as a single name: "Some Face (Bold)" becomes "SomeFaceBold". It may be
// empty.
std::string TFontFile::PostScriptName() const {
    std::string out;
    for (char16_t c : nameString(Table("name"), 6))
        if (c > 0x20 && c < 0x7F && c != '/' && c != '(' && c != ')' && c != '[' && c != ']' &&
            c != '<' && c != '>' && c != '{' && c != '}' && c != '%')
            out += static_cast<char>(c);
    return out;
}

std::u16string TFontFile::FamilyName() const {
    std::u16string s = nameString(Table("name"), 16); // typographic family
    return s.empty() ? nameString(Table("name"), 1) : s;
}

std::u16string TFontFile::FullName() const {
    return nameString(Table("name"), 4);
}

std::u16string TFontFile::StyleName() const {
    // Name 17 pairs with the typographic family and may hold a finer style than name 2, the older
    // four-style one used when 17 is absent.
    std::u16string s = nameString(Table("name"), 17);
    return s.empty() ? nameString(Table("name"), 2) : s;
}

bool TFontFile::Bold() const {
    BE os2{Table("OS/2")};
    // Offset 62 holds the selection flags, so 64 bytes are needed. Either the bold bit or a weight
    // class of 600 and up is enough; the style bits in head are asked only when the OS/2 table is
    // missing or short.
    if (os2.has(0, 64))
        return (os2.u16(62) & 0x20) != 0 || os2.u16(4) >= 600;
    return (BE{Table("head")}.u16(44) & 1) != 0;
}

bool TFontFile::Italic() const {
    BE os2{Table("OS/2")};
    if (os2.has(0, 64))
        return (os2.u16(62) & 0x01) != 0;
    return (BE{Table("head")}.u16(44) & 2) != 0;
}

// Wider than Italic: it also accepts faces marked oblique without the italic bit. The final call
// matters when OS/2 is unusable, because Italic then falls back to head.
bool TFontFile::Slanted() const {
    // fsSelection: bit 0 italic, bit 9 oblique.
    BE os2{Table("OS/2")};
    if (os2.has(0, 64) && (os2.u16(62) & 0x0201) != 0)
        return true;
    return Italic();
}

bool TFontFile::FixedPitch() const {
    BE post{Table("post")};
    BE os2{Table("OS/2")};
    // Either source suffices: the fixed-pitch field of post, or PANOSE proportion 9, monospaced.
    return (post.has(0, 16) && post.u32(12) != 0) || (os2.has(0, 42) && os2.u8(35) == 9);
}

uint8_t TFontFile::PitchAndFamily() const {
    const bool fixed = FixedPitch();
    // The family sits in the high four bits and the pitch in the low ones, so the two combine
    // without overlap: a proportional sans serif gives 0x20 | 0x02 = 0x22.
    return static_cast<uint8_t>(familyCode(Table("OS/2"), fixed) |
                                (fixed ? FIXED_PITCH : VARIABLE_PITCH));
}

// ---- metrics --------------------------------------------------------------------------------
double TFontFile::EmPixels(int32_t requestHeight) const {
    if (requestHeight < 0)
        return -static_cast<double>(requestHeight);
    if (requestHeight == 0)
        return 12;
    BE os2{Table("OS/2")};
    BE hhea{Table("hhea")};
    // The hhea descent is stored as a negative number, so subtracting it adds its size, while the
    // OS/2 pair is unsigned.
    double cell = os2.has(0, 78) ? os2.u16(74) + os2.u16(76) : hhea.i16(4) - hhea.i16(6);
    if (cell <= 0)
        cell = unitsPerEm_;
    return requestHeight * static_cast<double>(unitsPerEm_) / cell;
}

TOutlineTextMetric TFontFile::OutlineTextMetrics(int32_t requestHeight) const {
    TOutlineTextMetric m;
    BE head{Table("head")}, hhea{Table("hhea")}, os2{Table("OS/2")}, post{Table("post")};
    // Pixels per design unit, applied to nearly all lengths below. For a request of -16 and 2048
    // units per em, an ascent of 1854 becomes 14 and a descent of 434 becomes 3.
    const double s = EmPixels(requestHeight) / unitsPerEm_;
    // 78 bytes reach to the end of the Windows descent. With a shorter table the hhea values or
    // fixed defaults are used instead, so ascent and descent come from the same source.
    const bool hasOs2 = os2.has(0, 78);
    const double winAscent = hasOs2 ? os2.u16(74) : hhea.i16(4);
    const double winDescent = hasOs2 ? os2.u16(76) : -hhea.i16(6);

    TTextMetric& tm = m.otmTextMetrics;
    tm.tmAscent = scaled(winAscent, s);
    tm.tmDescent = scaled(winDescent, s);
    // Added up from the rounded parts, not scaled from their sum, so that height equals ascent
    // plus descent exactly. In the example above that is 17, which leaves an internal leading of
    // 17 - 16 = 1.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max(0, tm.tmHeight - scaled(unitsPerEm_, s));
    const double hheaLine = hhea.i16(4) - hhea.i16(6) + hhea.i16(8);
    tm.tmExternalLeading = std::max(0, scaled(hheaLine - (winAscent + winDescent), s));
    tm.tmAveCharWidth = scaled(hasOs2 ? os2.i16(2) : AdvanceUnits(GlyphIndex(U'x')), s);
    tm.tmMaxCharWidth = scaled(hhea.u16(10), s);
    tm.tmWeight = hasOs2 ? os2.u16(4) : (Bold() ? FW_BOLD : FW_NORMAL);
    tm.tmItalic = Italic() ? 1 : 0;
    tm.tmFirstChar = hasOs2 ? static_cast<char16_t>(os2.u16(64)) : 0x20;
    tm.tmLastChar = hasOs2 ? static_cast<char16_t>(os2.u16(66)) : 0xFFFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    // TEXTMETRIC's pitch bit is set for variable pitch.
    tm.tmPitchAndFamily = static_cast<uint8_t>((PitchAndFamily() & 0xF0) | TMPF_TRUETYPE |
                                               TMPF_VECTOR | (FixedPitch() ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = symbolCmap_ ? SYMBOL_CHARSET : ANSI_CHARSET;

    if (os2.has(0, 42))
        for (int i = 0; i < 10; ++i)
            m.otmPanose[i] = os2.u8(32 + static_cast<size_t>(i));
    m.otmfsSelection = hasOs2 ? os2.u16(62) : 0;
    m.otmfsType = hasOs2 ? os2.u16(8) : 0;
    m.otmsCharSlopeRise = hhea.i16(18);
    m.otmsCharSlopeRun = hhea.i16(20);
    // The file stores degrees as signed 16.16 fixed point and the result is in tenths of a degree:
    // 0xFFF40000 is -12 degrees and gives -120.
    m.otmItalicAngle =
        static_cast<int32_t>(std::lround(static_cast<int32_t>(post.u32(4)) / 65536.0 * 10));
    m.otmEMSquare = unitsPerEm_;
    // Unlike tmDescent, the descent here keeps the sign of the file, normally negative for a depth
    // below the baseline.
    m.otmAscent = scaled(hasOs2 ? os2.i16(68) : hhea.i16(4), s);
    m.otmDescent = scaled(hasOs2 ? os2.i16(70) : hhea.i16(6), s);
    m.otmLineGap = static_cast<uint32_t>(std::max(0, scaled(hasOs2 ? os2.i16(72) : 0, s)));
    // The x-height and cap height exist only from table version 2 on. Otherwise both fields keep
    // their initial values.
    if (os2.has(0, 90) && os2.u16(0) >= 2) {
        m.otmsXHeight = static_cast<uint32_t>(std::max(0, scaled(os2.i16(86), s)));
        m.otmsCapEmHeight = static_cast<uint32_t>(std::max(0, scaled(os2.i16(88), s)));
    }
    // The y axis points up in font units, so the top is the larger value, yMax at 42, and the
    // bottom is yMin at 38.
    m.otmrcFontBox = TRect(scaled(head.i16(36), s), scaled(head.i16(42), s),
                           scaled(head.i16(40), s), scaled(head.i16(38), s));
    m.otmMacAscent = scaled(hhea.i16(4), s);
    m.otmMacDescent = scaled(hhea.i16(6), s);
    m.otmMacLineGap = static_cast<uint32_t>(std::max(0, scaled(hhea.i16(8), s)));
    m.otmusMinimumPPEM = head.u16(46);
    if (hasOs2) {
        m.otmptSubscriptSize = TPoint(scaled(os2.i16(10), s), scaled(os2.i16(12), s));
        m.otmptSubscriptOffset = TPoint(scaled(os2.i16(14), s), scaled(os2.i16(16), s));
        m.otmptSuperscriptSize = TPoint(scaled(os2.i16(18), s), scaled(os2.i16(20), s));
        m.otmptSuperscriptOffset = TPoint(scaled(os2.i16(22), s), scaled(os2.i16(24), s));
        m.otmsStrikeoutSize = static_cast<uint32_t>(std::max(0, scaled(os2.i16(26), s)));
        m.otmsStrikeoutPosition = scaled(os2.i16(28), s);
    }
    m.otmsUnderscorePosition = scaled(post.i16(8), s);
    m.otmsUnderscoreSize = scaled(post.i16(10), s);
    m.otmpFamilyName = FamilyName();
    m.otmpFaceName = FullName();
    m.otmpStyleName = StyleName();
    m.otmpFullName = FullName();
    return m;
}

// ---- families ---------------------------------------------------------------------------------
namespace {

// The pitch-and-family byte of one face, read from its directory, OS/2 and post tables only.
std::optional<uint8_t> pitchAndFamilyOfFile(const QString& path, int index) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto readAt = [&](qint64 at, qint64 n) {
        QByteArray b;
        if (at >= 0 && f.seek(at))
            b = f.read(n);
        return std::vector<uint8_t>(b.begin(), b.end());
    };
    // Enough for the collection header and the offsets up to the wanted face: index 2 needs 24
    // bytes, with its offset at byte 20. For a plain font only the first 4 bytes are used, and the
    // directory starts at 0.
    std::vector<uint8_t> top = readAt(0, 12 + 4 * (index + 1));
    BE t{top};
    qint64 dir = 0;
    if (t.u32(0) == tagOf("ttcf")) {
        if (static_cast<uint32_t>(index) >= t.u32(8))
            return std::nullopt;
        dir = t.u32(12 + 4 * static_cast<size_t>(index));
    }
    std::vector<uint8_t> head = readAt(dir, 12);
    const size_t n = BE{head}.u16(4);
    if (n == 0 || n > kMaxTables)
        return std::nullopt;
    std::vector<uint8_t> entries = readAt(dir + 12, static_cast<qint64>(16 * n));
    BE e{entries};
    std::vector<uint8_t> os2, post;
    // A short read ends the loop at the last complete entry instead of failing the face.
    for (size_t i = 0; i < n && e.has(16 * i, 16); ++i) {
        const uint32_t tag = e.u32(16 * i);
        // The fields used below end at byte 42 of OS/2 and byte 16 of post, so 256 bytes are
        // ample, and a damaged length cannot cause a large read.
        const uint32_t at = e.u32(16 * i + 8), len = std::min<uint32_t>(e.u32(16 * i + 12), 256);
        if (tag == tagOf("OS/2"))
            os2 = readAt(at, len);
        else if (tag == tagOf("post"))
            post = readAt(at, len);
    }
    const bool fixed =
        (BE{post}.has(0, 16) && BE{post}.u32(12) != 0) || (BE{os2}.has(0, 42) && os2[35] == 9);
    return static_cast<uint8_t>(familyCode(os2, fixed) | (fixed ? FIXED_PITCH : VARIABLE_PITCH));
}

} // namespace

// Builds one entry per family, sorted by name without regard to case. The lock is held during the
// first scan, so a second caller waits for the list instead of scanning too. Each caller gets its
// own copy.
std::vector<TFontFamilyInfo> EnumFontFamilies() {
    // The installed fonts do not change while the program runs; read them once.
    static std::mutex m;
    static std::optional<std::vector<TFontFamilyInfo>> known;
    std::lock_guard lock(m);
    if (known)
        return *known;
    std::map<QString, TFontFamilyInfo> byKey; // case-folded family -> info of its best face
    std::map<QString, int> rank;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* fields =
        FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_FONTFORMAT, nullptr);
    FcFontSet* set = FcFontList(nullptr, all, fields);
    FcObjectSetDestroy(fields);
    FcPatternDestroy(all);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8 *family = nullptr, *file = nullptr, *format = nullptr;
        int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        if (FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch ||
            FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        FcPatternGetString(p, FC_FONTFORMAT, 0, &format);
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(family));
        const QString key = name.toCaseFolded();
        // The upright regular face speaks for its family.
        const int score =
            std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
        if (rank.count(key) && rank[key] <= score)
            continue;
        const QString path = QString::fromUtf8(reinterpret_cast<const char*>(file));
        const QString kind =
            format ? QString::fromUtf8(reinterpret_cast<const char*>(format)) : QString();
        TFontFamilyInfo info;
        info.Name = fromQString(name);
        info.TrueType = kind == QLatin1String("TrueType") || kind == QLatin1String("CFF");
        // Files are opened only for faces that beat the current best of their family. One that
        // cannot be read counts as variable pitch with no known family.
        info.PitchAndFamily = pitchAndFamilyOfFile(path, index).value_or(VARIABLE_PITCH);
        rank[key] = score;
        byKey[key] = std::move(info);
    }
    if (set)
        FcFontSetDestroy(set);
    std::vector<TFontFamilyInfo> out;
    for (auto& [key, info] : byKey)
        out.push_back(std::move(info));
    std::sort(out.begin(), out.end(), [](const TFontFamilyInfo& a, const TFontFamilyInfo& b) {
        return toQString(a.Name).compare(toQString(b.Name), Qt::CaseInsensitive) < 0;
    });
    known = out;
    return out;
}

// ---- canvas calls -------------------------------------------------------------------------------
uint32_t GetFontData(TCanvas& canvas, uint32_t table, uint32_t offset, void* buffer,
                     uint32_t size) {
    auto face = TFontFile::ForLogFont(canvas.Font().logFont());
    if (!face)
        return GDI_ERROR;
    std::span<const uint8_t> data = face->Data();
    if (table != 0) {
        char tag[4];
        // The tag arrives with its first character in the lowest byte, the reverse of tagOf:
        // 0x64616568 is "head". Hence it is unpacked here and not compared as a number.
        for (int i = 0; i < 4; ++i)
            tag[i] = static_cast<char>((table >> (8 * i)) & 0xFF);
        data = face->Table(std::string_view(tag, 4));
        if (data.empty())
            return GDI_ERROR;
    }
    // An offset equal to the size is allowed and yields 0 bytes; one past it is an error. The test
    // also keeps the subtraction below from wrapping.
    if (offset > data.size())
        return GDI_ERROR;
    const size_t available = data.size() - offset;
    if (!buffer || size == 0)
        return static_cast<uint32_t>(available);
    const size_t n = std::min<size_t>(available, size);
    std::copy_n(data.begin() + offset, n, static_cast<uint8_t*>(buffer));
    return static_cast<uint32_t>(n);
}

std::optional<TOutlineTextMetric> GetOutlineTextMetrics(TCanvas& canvas) {
    auto face = TFontFile::ForLogFont(canvas.Font().logFont());
    if (!face)
        return std::nullopt;
    // The height goes in with its sign, which EmPixels needs to tell an em height from a cell
    // height.
    return face->OutlineTextMetrics(canvas.Font().Height());
}

// Fills one width per code from first to last inclusive, so widths must have room for last - first
// + 1 values; codes 0x41 to 0x43 fill entries 0 to 2. A bad range is refused before anything is
// written.
bool GetCharWidth32(TCanvas& canvas, uint32_t first, uint32_t last, int32_t* widths, bool ansi) {
    if (last < first || last - first > 0xFFFF || !widths || (ansi && last > 0xFF) || last > 0xFFFF)
        return false;
    // Widths come from the font the canvas has resolved, not from the hmtx table of a TFontFile.
    auto font = canvas.resolvedFont();
    for (uint32_t c = first; c <= last; ++c) {
        std::u16string ch;
        if (ansi) {
            // In ansi mode the code is a single byte that is converted to wide text first;
            // otherwise it is taken as a UTF-16 unit. The limits checked above make both casts
            // lossless in bits.
            const char byte = static_cast<char>(c);
            ch = platform::ansiToWide(std::string_view(&byte, 1));
        } else {
            ch = std::u16string(1, static_cast<char16_t>(c));
        }
        widths[c - first] = font->width(ch);
    }
    return true;
}

} // namespace classlib
