/*
 * Decides whether a PDF text can go out as bytes of a simple font, and otherwise lays it out as
 * positioned glyphs of composite fonts. Layout picks a font for each character, orders the text
 * visually, shapes it and hands out a CID for each glyph and text pair; Show turns the resulting
 * runs into text operators; Objects finally writes each font with the glyphs that were used. These
 * steps share the list of fonts, so a run is meaningful only to the object that laid it out.
 * Objects belongs after the last Layout, because a later Layout may add CIDs that objects already
 * written would lack.
 */
#include "report/output/pdf_text.h"

#include "platform/text_codec.h"
#include "report/core/report_types.h"
#include "report/output/pdf_filter.h"

#include <QByteArray>
#include <QChar>
#include <algorithm>
#include <cstdio>
#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

namespace report {

namespace {

// The mask keeps the result at exactly four digits, which fit the buffer with their ending null:
// 0x41 gives "0041".
std::string hex4(uint32_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

// A character past the basic plane becomes its two surrogates, eight digits in all, as a ToUnicode
// map expects: U+1F600 gives "D83DDE00".
std::string utf16Hex(std::u16string_view text) {
    std::string out;
    for (char16_t c : text)
        out += hex4(c);
    return out;
}

// Covers both control ranges and the delete character. Controls need no glyph, so the callers let
// them pass without asking the face for one.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Scripts the screen shapes or lays out right to left: Hebrew to Myanmar, and Arabic forms.
bool needsLayout(char32_t c) {
    return (c >= 0x0590 && c < 0x1100) || (c >= 0xFB1D && c < 0xFE00) ||
           (c >= 0xFE70 && c < 0xFF00);
}

// The character at i, its surrogates joined.
char32_t charAt(std::u16string_view text, size_t i, size_t& units) {
    // A surrogate without its partner, also one at the very end of the text, comes back as itself
    // with units at 1, so a caller that steps by units always moves on and never passes the end.
    units = 1;
    if (QChar::isHighSurrogate(text[i]) && i + 1 < text.size() &&
        QChar::isLowSurrogate(text[i + 1])) {
        units = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    return text[i];
}

// Each pair is a code and its UTF-16 text, both already in hex; the digits of the code must be as
// wide as those in codeSpace.
std::string cmapStream(std::string_view codeSpace,
                       const std::vector<std::pair<std::string, std::string>>& map) {
    std::string body = "/CIDInit /ProcSet findresource begin\r\n12 dict begin\r\nbegincmap\r\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def"
                       "\r\n/CMapName /Adobe-Identity-UCS def\r\n/CMapType 2 def\r\n"
                       "1 begincodespacerange\r\n";
    body.append(codeSpace);
    body += "\r\nendcodespacerange\r\n";
    // A bfchar section may hold at most 100 entries, so 250 pairs go out as sections of 100, 100
    // and 50. An empty map writes no section at all.
    for (size_t at = 0; at < map.size(); at += 100) {
        const size_t n = std::min<size_t>(100, map.size() - at);
        body += std::to_string(n) + " beginbfchar\r\n";
        for (size_t k = at; k < at + n; ++k)
            body += "<" + map[k].first + "> <" + map[k].second + ">\r\n";
        body += "endbfchar\r\n";
    }
    body += "endcmap\r\nCMapName currentdict /CMap defineresource pop\r\nend\r\nend";
    // The length counts the body alone, not the line break before "endstream". Any change to the
    // body must therefore come before this line.
    return "<< /Length " + std::to_string(body.size()) + " >>\r\nstream\r\n" + body +
           "\r\nendstream\r\n";
}

} // namespace

// The listed sets give a fixed code page, while the rest follow the desktop, so one and the same
// set can give different results on two machines.
int BkPDFCodePageOfCharSet(uint8_t charSet) {
    switch (charSet) {
    case 128:
        return 932;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        // The texts are bytes of the desktop's code page, which the screen reads them in.
        return platform::activeCodePage();
    }
}

// Callers read 0 as "no character". A result that is not exactly one unit, or that is a surrogate,
// also gives 0, so that hex4 can write any character returned without losing bits.
char32_t BkPDFCharOfByte(uint8_t byte, int codePage) {
    if (platform::isLeadByte(byte, codePage))
        return 0;
    const char b = static_cast<char>(byte);
    const std::u16string w = platform::ansiToWide(std::string_view(&b, 1), codePage);
    return w.size() == 1 && !QChar::isSurrogate(w[0]) ? w[0] : 0;
}

// One unsuitable byte is enough to send the whole text to the composite fonts. An empty text, or
// one wholly below 0x80, passes without the face being asked.
bool BkPDFSimpleFontHolds(const classlib::TFontFile& face, std::string_view bytes, int codePage) {
    // Probing two byte values tells the double-byte code pages from the single-byte ones. In a
    // code page that fails this test a byte from 0x80 up need not be a character by itself, so the
    // loop below refuses it without decoding it.
    const bool singleByte = codePage != platform::CP_UTF8 &&
                            !platform::isLeadByte(0x81, codePage) &&
                            !platform::isLeadByte(0xA1, codePage);
    for (char b : bytes) {
        const auto byte = static_cast<uint8_t>(b);
        if (byte < 0x80)
            continue;
        if (!singleByte)
            return false;
        const char32_t c = BkPDFCharOfByte(byte, codePage);
        if (c == 0) // shown as the replacement character, which the code page lacks
            return false;
        if (isControl(c))
            continue;
        if (needsLayout(c) || face.GlyphIndex(c) == 0)
            return false;
        // A reader draws a font not embedded by the glyph names of its encoding, and knows
        // Windows-1252's and the older "afii" ones, but not every newer one ("sigma1",
        // "mugreek"): such a letter goes into an embedded font.
        if (c >= 0x100 &&
            platform::wideToAnsi(std::u16string(1, char16_t(c)), platform::CP_WINDOWS_1252) ==
                "?" &&
            BkEncodingGlyphName(c).rfind("afii", 0) != 0)
            return false;
    }
    return true;
}

std::string BkPDFSimpleToUnicode(int codePage) {
    std::vector<std::pair<std::string, std::string>> map;
    // The counter is an int because a uint8_t would wrap from 0xFF to 0 and never end the loop. In
    // code page 1251, byte 0xC6 gives the pair "C6" and "0416"; bytes without a character and
    // controls get no entry.
    for (int b = 0x20; b <= 0xFF; ++b) {
        const char32_t c = BkPDFCharOfByte(static_cast<uint8_t>(b), codePage);
        if (c == 0 || isControl(c))
            continue;
        char code[4];
        std::snprintf(code, sizeof code, "%02X", b);
        map.emplace_back(code, hex4(c));
    }
    return cmapStream("<00> <FF>", map);
}

// ================================================================= composite fonts

struct TBkPDFCompositeFonts::Font {
    std::shared_ptr<const classlib::TFontFile> Face;
    hb_blob_t* Blob = nullptr;
    hb_face_t* HbFace = nullptr;
    hb_font_t* HbFont = nullptr;
    // CID - 1 -> the glyph and the text it reads as; the same glyph may read as two texts.
    std::vector<std::pair<uint32_t, std::u16string>> Cids;
    std::map<std::pair<uint32_t, std::u16string>, uint16_t> CidOf;

    // This body runs before the members are released, so Face still holds the bytes that the blob
    // points at while the HarfBuzz objects go.
    ~Font() {
        hb_font_destroy(HbFont);
        hb_face_destroy(HbFace);
        hb_blob_destroy(Blob);
    }
};

TBkPDFCompositeFonts::TBkPDFCompositeFonts() = default;
TBkPDFCompositeFonts::~TBkPDFCompositeFonts() = default;

// The number is padded to two digits and grows beyond that: 3 gives "C03" and 100 gives "C100".
// The page's font resources must use the same names as the Tf operators that Show writes.
std::string TBkPDFCompositeFonts::Tag(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "C%-2.2d", n);
    return buf;
}

// Faces are matched by pointer, not by content, so two separately loaded copies of a file would
// become two fonts. The index returned is stored in runs and used in tags, which is why entries
// must never be removed or reordered.
int TBkPDFCompositeFonts::fontOf(const std::shared_ptr<const classlib::TFontFile>& face) {
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i]->Face == face)
            return static_cast<int>(i);
    auto f = std::make_unique<Font>();
    f->Face = face;
    const std::vector<uint8_t>& data = face->Data();
    // The blob does not copy the bytes. They stay valid because the Font keeps its share of the
    // face for as long as the blob lives.
    f->Blob = hb_blob_create(reinterpret_cast<const char*>(data.data()),
                             static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY, nullptr,
                             nullptr);
    f->HbFace = hb_face_create(f->Blob, 0);
    f->HbFont = hb_font_create(f->HbFace);
    // Positions in the face's own units.
    hb_font_set_scale(f->HbFont, face->UnitsPerEm(), face->UnitsPerEm());
    fonts_.push_back(std::move(f));
    return static_cast<int>(fonts_.size()) - 1;
}

// The text is part of the key because a ToUnicode map gives each CID one text: a glyph that stands
// for two different texts needs two CIDs to be copied correctly. Glyphs that do not start their
// cluster come with an empty text and share one CID per glyph.
uint16_t TBkPDFCompositeFonts::cidOf(Font& font, uint32_t glyph, const std::u16string& text) {
    const auto key = std::make_pair(glyph, text);
    if (const auto it = font.CidOf.find(key); it != font.CidOf.end())
        return it->second;
    // CIDs are 16 bits wide. The check comes before the push, so the highest CID is 0xFFFE and the
    // cast below never cuts a number off.
    if (font.Cids.size() >= 0xFFFE)
        throw EBkError("Too many characters of one font for a PDF document");
    font.Cids.push_back(key);
    const auto cid = static_cast<uint16_t>(font.Cids.size());
    font.CidOf.emplace(key, cid);
    return cid;
}

// Works in three steps: a font for each UTF-16 unit, then pieces of one font and one direction in
// visual order, then shaping of each piece. An empty text or a null face gives no runs and
// registers no font.
std::vector<TBkPDFCompositeFonts::Run> TBkPDFCompositeFonts::Layout(
    std::u16string_view text, const std::shared_ptr<const classlib::TFontFile>& face,
    std::u16string_view faceName, bool bold, bool italic, bool rightToLeft) {
    std::vector<Run> runs;
    if (text.empty() || !face)
        return runs;
    // The font of each UTF-16 unit: the face where it holds the character, else the face the
    // screen falls back to; marks and controls stay with the letter before them.
    std::vector<int> fontAt(text.size(), -1);
    int previous = -1;
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        const char32_t c = charAt(text, i, units);
        int f = -1;
        // A mark stays in the font of the character before it only if that font has the mark,
        // since shaping can place a mark only on a base in the same piece. Otherwise it is looked
        // up like any other character.
        const bool mark = u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK;
        if (previous >= 0 &&
            (isControl(c) ||
             (mark && fonts_[static_cast<size_t>(previous)]->Face->GlyphIndex(c) != 0)))
            f = previous;
        else if (face->GlyphIndex(c) != 0 || isControl(c))
            f = fontOf(face);
        else if (auto other = classlib::TFontFile::ForCharacter(c, faceName, bold, italic))
            f = fontOf(other);
        else {
            // Drawn as the face's missing glyph, as on the screen: an italic's from its upright
            // face, slanted (an italic face's may be blank).
            const auto upright = italic ? classlib::TFontFile::ForName(faceName, bold) : nullptr;
            f = fontOf(upright ? upright : face);
            if (!isControl(c) && missing_.find(c) == std::u32string::npos)
                missing_ += c;
        }
        // Both halves of a surrogate pair get the same font, so the split by font below cannot cut
        // a character in two.
        for (size_t k = 0; k < units; ++k)
            fontAt[i + k] = f;
        previous = f;
        i += units;
    }

    // Visual order: the runs of one direction as the bidirectional algorithm orders them, in a
    // paragraph of the text's reading direction, as the canvas draws it.
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()),
                  static_cast<int32_t>(text.size()), rightToLeft ? UBIDI_RTL : UBIDI_LTR, nullptr,
                  &status);
    const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
    struct Piece {
        size_t start, length;
        bool rtl;
    };
    std::vector<Piece> pieces;
    if (U_SUCCESS(status) && count > 0) {
        for (int32_t r = 0; r < count; ++r) {
            int32_t start = 0, length = 0;
            const bool rtl = ubidi_getVisualRun(bidi, r, &start, &length) == UBIDI_RTL;
            // The bidirectional runs come from left to right, but a run is scanned in logical
            // order. In a right to left run the first part belongs at the right, so the parts are
            // reversed: units 0 to 5 in one font and 6 to 9 in another become {6, 4}, {0, 6}.
            std::vector<Piece> parts; // of one font each, in logical order
            for (size_t i = static_cast<size_t>(start); i < static_cast<size_t>(start + length);) {
                size_t j = i + 1;
                while (j < static_cast<size_t>(start + length) && fontAt[j] == fontAt[i])
                    ++j;
                parts.push_back({i, j - i, rtl});
                i = j;
            }
            if (rtl)
                std::reverse(parts.begin(), parts.end());
            pieces.insert(pieces.end(), parts.begin(), parts.end());
        }
    } else {
        // When the bidirectional algorithm fails, the text is still drawn, as a single left to
        // right piece in the font chosen for its first unit.
        pieces.push_back({0, text.size(), false});
    }
    ubidi_close(bidi);

    hb_buffer_t* buffer = hb_buffer_create();
    for (const Piece& p : pieces) {
        Font& font = *fonts_[static_cast<size_t>(fontAt[p.start])];
        hb_buffer_clear_contents(buffer);
        // The whole text is passed, with the piece as a range in it. HarfBuzz thus sees the
        // neighbouring letters, which decide joining forms at the piece's edges, and numbers the
        // clusters from the start of the text, as the code below and Show rely on.
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()),
                            static_cast<int>(text.size()), static_cast<unsigned>(p.start),
                            static_cast<int>(p.length));
        // The direction is set before the guess, which fills in only what is still unset, such as
        // the script. Left to the guess, the direction could contradict the one found above.
        hb_buffer_set_direction(buffer, p.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font.HbFont, buffer, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
        // Each cluster's text goes with the first of its glyphs in reading order.
        std::vector<size_t> clusters;
        for (unsigned g = 0; g < n; ++g)
            clusters.push_back(info[g].cluster);
        // Right to left shaping returns clusters in falling order and several glyphs may share
        // one, so they are sorted and made unique before their ends can be read off their
        // successors.
        std::sort(clusters.begin(), clusters.end());
        clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
        std::vector<std::u16string> textOf(n);
        std::vector<int> clusterOf(n, -1);
        std::vector<bool> given(clusters.size(), false);
        for (unsigned k = 0; k < n; ++k) {
            // Glyphs come out from left to right, so in a right to left piece reading order starts
            // at the last one.
            const unsigned g = p.rtl ? n - 1 - k : k;
            const size_t at = static_cast<size_t>(
                std::lower_bound(clusters.begin(), clusters.end(), info[g].cluster) -
                clusters.begin());
            if (given[at])
                continue;
            given[at] = true;
            clusterOf[g] = static_cast<int>(clusters[at]);
            // A cluster's text runs to the next cluster, or to the end of the piece. With a piece
            // at 4 of length 5 and clusters 4 and 6, the texts are units 4 to 5 and 6 to 8.
            const size_t end = at + 1 < clusters.size() ? clusters[at + 1] : p.start + p.length;
            textOf[g] = std::u16string(text.substr(clusters[at], end - clusters[at]));
            // The text ends up in the ToUnicode map, where half a surrogate pair would not be
            // valid UTF-16.
            platform::replaceLoneSurrogates(textOf[g]);
        }
        // Turns face units into thousandths of an em: with 2048 units, an advance of 1024 becomes
        // 500. The lower bound of 1 avoids a division by zero.
        const double scale = 1000.0 / std::max<int>(1, font.Face->UnitsPerEm());
        Run run;
        run.Font = fontAt[p.start];
        for (unsigned g = 0; g < n; ++g) {
            Glyph glyph;
            glyph.Cid = cidOf(font, info[g].codepoint, textOf[g]);
            glyph.Advance = pos[g].x_advance * scale;
            glyph.XOffset = pos[g].x_offset * scale;
            glyph.YOffset = pos[g].y_offset * scale;
            glyph.Cluster = clusterOf[g];
            run.Glyphs.push_back(glyph);
        }
        // Neighbouring pieces in the same font become one run, which saves Show a change of font.
        if (!runs.empty() && runs.back().Font == run.Font)
            runs.back().Glyphs.insert(runs.back().Glyphs.end(), run.Glyphs.begin(),
                                      run.Glyphs.end());
        else
            runs.push_back(std::move(run));
    }
    hb_buffer_destroy(buffer);
    return runs;
}

// Only advances count, since offsets shift a glyph without moving the pen. Multiply by the point
// size and divide by 1000 to get points.
double TBkPDFCompositeFonts::Width(const std::vector<Run>& runs) {
    double w = 0;
    for (const Run& r : runs)
        for (const Glyph& g : r.Glyphs)
            w += g.Advance;
    return w;
}

// The runs must come from this object's Layout, because their font numbers and CIDs index its
// lists. Places and Pieces go together: both are indexed by a glyph's cluster and must be equally
// long.
std::string TBkPDFCompositeFonts::Show(const std::vector<Run>& runs, long double x, long double y,
                                       long double pointSize, const ShowStyle& style) const {
    std::string out;
    const long double size = pointSize / 1000.0L;
    long double pen = x;
    // Kept across runs, so a piece that continues in another font is not sent back to its start.
    int piece = -1;
    for (const Run& run : runs) {
        const Font& font = *fonts_[static_cast<size_t>(run.Font)];
        const double scale = 1000.0 / std::max<int>(1, font.Face->UnitsPerEm());
        // Decided for each run, since a fallback face may have the style that the named face
        // lacks, or the reverse.
        const bool slant = style.Italic && !font.Face->Slanted();
        const bool stroke = style.Bold && !font.Face->Bold();
        out += "/" + Tag(run.Font) + " " + BkPDFNumber(pointSize) + " Tf\r\n";
        if (stroke)
            out += BkPDFSyntheticBoldStart(pointSize);
        bool open = false;
        for (const Glyph& g : run.Glyphs) {
            // A piece starts where the page put it.
            if (style.Places && style.Pieces && g.Cluster >= 0 &&
                static_cast<size_t>(g.Cluster) < style.Places->size() &&
                (*style.Pieces)[static_cast<size_t>(g.Cluster)] != piece) {
                piece = (*style.Pieces)[static_cast<size_t>(g.Cluster)];
                const long double place = x + (*style.Places)[static_cast<size_t>(g.Cluster)];
                // Numbers in a TJ array move the pen left, in thousandths of the size. At 10
                // points, with the pen at 110 and the place at 107, the result is 300, which moves
                // back 3 points. If no array is open, the text matrix written next takes the new
                // place instead.
                const long double adjust = std::llround((pen - place) / size * 100) / 100.0L;
                if (open && adjust != 0)
                    out += " " + BkPDFNumber(adjust) + " ";
                pen = place;
            }
            const uint32_t glyph = font.Cids[g.Cid - 1].first;
            const double width = font.Face->AdvanceUnits(glyph) * scale;
            if (g.XOffset != 0 || g.YOffset != 0) {
                // A mark placed off the pen: drawn on its own at its place.
                if (open)
                    out += "] TJ\r\n";
                open = false;
                // The text matrix is absolute, so this glyph leaves nothing behind for the next
                // one, which opens an array with a matrix of its own at the advanced pen.
                out += BkPDFTextMatrix(pen + g.XOffset * size, y + g.YOffset * size, slant) + " <" +
                       hex4(g.Cid) + "> Tj\r\n";
                pen += g.Advance * size;
                continue;
            }
            if (!open) {
                out += BkPDFTextMatrix(pen, y, slant) + " [";
                open = true;
            }
            out += "<" + hex4(g.Cid) + ">";
            // The face's width of the glyph, corrected to its advance as laid out.
            const long double adjust = std::llround((width - g.Advance) * 100) / 100.0L;
            if (adjust != 0)
                out += " " + BkPDFNumber(adjust) + " ";
            pen += g.Advance * size;
        }
        // The array must be closed before the operators that end the bold or change the font, as
        // neither may stand inside it.
        if (open)
            out += "] TJ\r\n";
        if (stroke)
            out += BkPDFSyntheticBoldEnd;
    }
    return out;
}

// Unlike the other lookups, this one checks its index and throws std::out_of_range for a font that
// does not exist.
const std::shared_ptr<const classlib::TFontFile>& TBkPDFCompositeFonts::Face(int font) const {
    return fonts_.at(static_cast<size_t>(font))->Face;
}

// The order of the objects is fixed by the references between them: first + 1 is the CID font, + 2
// the descriptor, + 3 the glyph map, + 4 the ToUnicode map and + 5 the font file. Moving one means
// changing the offsets and ObjectsPerFont as well.
std::vector<std::string> TBkPDFCompositeFonts::Objects(int n, int first) const {
    const Font& font = *fonts_[static_cast<size_t>(n)];
    const classlib::TFontFile& face = *font.Face;
    const double scale = 1000.0 / std::max<int>(1, face.UnitsPerEm());

    // The subset: the glyphs used (and the missing glyph), without the layout tables, which
    // a reader does not need once the text is laid out.
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input)
        throw EBkError("Cannot embed the font \"" + face.PostScriptName() + "\"");
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (const auto& [glyph, text] : font.Cids)
        hb_set_add(glyphs, glyph);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "morx", "kern", "DSIG"})
        hb_set_add(drop, hb_tag_from_string(tag, 4));
    // The missing glyph keeps its outline: a letter no face holds shows as the face's box, as
    // on the screen, not as a blank.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(font.HbFace, input);
    hb_subset_input_destroy(input);
    std::string file;
    std::vector<uint32_t> newGlyph; // by CID
    // CID 0 maps to glyph 0, so that the index into this list is the CID itself.
    newGlyph.push_back(0);
    if (plan) {
        const hb_map_t* oldToNew = hb_subset_plan_old_to_new_glyph_mapping(plan);
        // Subsetting renumbers the glyphs, while the pages already hold CIDs. Only this table
        // changes, so text written by Show stays valid.
        for (const auto& [glyph, text] : font.Cids) {
            const hb_codepoint_t g = hb_map_get(oldToNew, glyph);
            newGlyph.push_back(g == HB_MAP_VALUE_INVALID ? 0 : g);
        }
        hb_face_t* subset = hb_subset_plan_execute_or_fail(plan);
        if (subset) {
            hb_blob_t* blob = hb_face_reference_blob(subset);
            unsigned length = 0;
            const char* bytes = hb_blob_get_data(blob, &length);
            file.assign(bytes ? bytes : "", bytes ? length : 0);
            hb_blob_destroy(blob);
            hb_face_destroy(subset);
        }
        hb_subset_plan_destroy(plan);
    }
    // Reached when either the plan or the subset failed. The table must be rebuilt with the
    // original numbers, since the new ones would pick wrong letters from the whole file.
    if (file.empty()) {
        // Whole, with its own glyph numbers.
        const std::vector<uint8_t>& data = face.Data();
        file.assign(reinterpret_cast<const char*>(data.data()), data.size());
        newGlyph.assign(1, 0);
        for (const auto& [glyph, text] : font.Cids)
            newGlyph.push_back(glyph);
    }

    // A subset is named with a tag of six capitals that tells it from other subsets.
    uint32_t hash = 2166136261u;
    for (uint32_t g : newGlyph)
        hash = (hash ^ g) * 16777619u;
    for (const auto& [glyph, text] : font.Cids)
        hash = (hash ^ glyph) * 16777619u;
    std::string tag;
    for (int i = 0; i < 6; ++i, hash /= 26)
        tag += static_cast<char>('A' + hash % 26);
    std::string name = face.PostScriptName();
    if (name.empty())
        name = "Font" + std::to_string(n);
    const std::string baseFont = tag + "+" + name;

    const classlib::TOutlineTextMetric otm = face.OutlineTextMetrics(-1000);
    const std::span<const uint8_t> head = face.Table("head");
    // Reads a big-endian signed 16-bit value and scales it to thousandths of an em: the bytes FF
    // 38 are -200, which at 2048 units per em becomes -98. A table too short for the value gives
    // 0.
    auto headValue = [&](size_t at) {
        const int v =
            at + 2 <= head.size()
                ? static_cast<int16_t>(static_cast<uint16_t>((head[at] << 8) | head[at + 1]))
                : 0;
        return std::to_string(static_cast<int>(std::lround(v * scale)));
    };

    std::vector<std::string> objects;
    const auto ref = [&](int k) { return std::to_string(first + k) + " 0 R"; };
    objects.push_back("<<\r\n/Type /Font\r\n/Subtype /Type0\r\n/BaseFont /" + baseFont +
                      "\r\n/Encoding /Identity-H\r\n/DescendantFonts [" + ref(1) +
                      "]\r\n/ToUnicode " + ref(4) + "\r\n>>\r\n");
    // The list starts at CID 1 and has one width per entry of Cids, in the same order. CID 0 is
    // not in it and takes the default width of 1000.
    std::string widths = "/W [ 1 [";
    for (const auto& [glyph, text] : font.Cids)
        widths +=
            " " + std::to_string(static_cast<int>(std::lround(face.AdvanceUnits(glyph) * scale)));
    widths += " ] ]";
    std::string map;
    // Two bytes per CID, high byte first, starting at CID 0, as CIDToGIDMap requires.
    for (uint32_t g : newGlyph) {
        map += static_cast<char>(g >> 8);
        map += static_cast<char>(g & 0xFF);
    }
    objects.push_back("<<\r\n/Type /Font\r\n/Subtype /CIDFontType2\r\n/BaseFont /" + baseFont +
                      "\r\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement "
                      "0 >>\r\n/FontDescriptor " +
                      ref(2) + "\r\n/DW 1000\r\n" + widths + "\r\n/CIDToGIDMap " + ref(3) +
                      "\r\n>>\r\n");
    objects.push_back(
        "<<\r\n/Type /FontDescriptor\r\n/FontName /" + baseFont + "\r\n/Flags 4\r\n/FontBBox [ " +
        headValue(36) + " " + headValue(38) + " " + headValue(40) + " " + headValue(42) +
        " ]\r\n/ItalicAngle " + BkFormatFixed(otm.otmItalicAngle / 10.0, 1) + "\r\n/Ascent " +
        std::to_string(otm.otmAscent) + "\r\n/Descent " + std::to_string(otm.otmDescent) +
        "\r\n/CapHeight " +
        std::to_string(otm.otmsCapEmHeight ? otm.otmsCapEmHeight : otm.otmAscent) +
        "\r\n/StemV 80\r\n/FontFile2 " + std::to_string(first + 5) + " 0 R\r\n>>\r\n");
    // The CID to glyph map, then the font file (compressed: a CJK face's subset still takes
    // room), as streams.
    objects.push_back("<< /Length " + std::to_string(map.size()) + " >>\r\nstream\r\n" + map +
                      "\r\nendstream\r\n");
    // CIDs with an empty text are left out: their cluster's text is already given by its first
    // glyph, and a reader would otherwise copy something twice.
    std::vector<std::pair<std::string, std::string>> toUnicode;
    for (size_t i = 0; i < font.Cids.size(); ++i)
        if (!font.Cids[i].second.empty())
            toUnicode.emplace_back(hex4(static_cast<uint32_t>(i + 1)),
                                   utf16Hex(font.Cids[i].second));
    objects.push_back(cmapStream("<0000> <FFFF>", toUnicode));
    const QByteArray packed =
        qCompress(QByteArray::fromRawData(file.data(), qsizetype(file.size())), 9);
    // qCompress puts four bytes of length before the zlib data, which FlateDecode would not
    // understand, so they are skipped. Length1 below is the size before compression.
    const std::string_view zlib(packed.constData() + 4, size_t(packed.size()) - 4);
    objects.push_back("<< /Length " + std::to_string(zlib.size()) + " /Length1 " +
                      std::to_string(file.size()) + " /Filter /FlateDecode >>\r\nstream\r\n" +
                      std::string(zlib) + "\r\nendstream\r\n");
    return objects;
}

// Mode 2 fills and strokes the letters, so the line width sets how much bolder they look: 12
// points give a width of 0.5. BkPDFSyntheticBoldEnd must follow, or later text is stroked too.
std::string BkPDFSyntheticBoldStart(long double pointSize) {
    return "2 Tr " + BkPDFNumber(pointSize * BkPDFSyntheticBoldStroke) + " w\r\n";
}

// The slant moves a point to the right by 0.2126 of its height above the baseline, so the baseline
// and the start of the text stay put. The factor is written out here and must agree with
// BkPDFSyntheticSlant.
std::string BkPDFTextMatrix(long double x, long double y, bool slant) {
    return std::string(slant ? " 1 0 0.2126 1 " : " 1 0 0 1 ") + BkPDFNumber(x) + " " +
           BkPDFNumber(y) + " Tm";
}

// The first matching range decides, and a letter in none of them gets the general package, so the
// result is never empty: U+0E01 gives the Thai package and U+0A05 falls through to the last line.
std::string BkPDFPackageForLetter(char32_t c) {
    auto in = [c](char32_t from, char32_t to) { return c >= from && c <= to; };
    if (in(0x20000, 0x3FFFF))
        return "fonts-hanazono"; // the Han letters past the basic plane
    if (in(0x1100, 0x11FF) || in(0x2E80, 0x9FFF) || in(0xA960, 0xA97F) || in(0xAC00, 0xD7FF) ||
        in(0xF900, 0xFAFF) || in(0xFE30, 0xFE4F) || in(0xFF00, 0xFFEF))
        return "fonts-wqy-microhei";
    if (in(0x0E00, 0x0E7F))
        return "fonts-tlwg-garuda-ttf";
    if (in(0x0900, 0x097F))
        return "fonts-lohit-deva";
    if (in(0x2190, 0x2BFF) || in(0x1F000, 0x1FAFF))
        return "fonts-symbola"; // arrows, symbols and pictographs
    if (c < 0x0900 || in(0x1E00, 0x218F) || in(0xFB00, 0xFDFF) || in(0xFE70, 0xFEFF))
        return "fonts-dejavu-core";
    return "fonts-noto-core";
}

} // namespace report
