#pragma once
// Font files as the PDF and RTF writers need them: the face that stands in for a requested name,
// its raw tables (as GetFontData returns them), outline text metrics, advance widths, and the
// installed families with their pitch and family codes. Faces are found through fontconfig, the
// same way Qt finds the faces it draws with, and read from their files; nothing depends on a
// screen. Everything here may be used from any thread.
#include "classlib/canvas/font_engine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace classlib {

class TCanvas;

// A table tag as GetFontData takes it: the four characters in memory order ('head' -> the bytes
// 'h', 'e', 'a', 'd' read as a little-endian number). 0 means the whole file.
constexpr uint32_t FontTableTag(std::string_view tag) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(i < tag.size() ? tag[i] : ' ')) << (8 * i);
    return v;
}
constexpr uint32_t GDI_ERROR = 0xFFFFFFFF;

// Family codes of the pitch-and-family byte (high nibble).
constexpr uint8_t FF_DONTCARE = 0x00;
constexpr uint8_t FF_ROMAN = 0x10;
constexpr uint8_t FF_SWISS = 0x20;
constexpr uint8_t FF_MODERN = 0x30;
constexpr uint8_t FF_SCRIPT = 0x40;
constexpr uint8_t FF_DECORATIVE = 0x50;

// The outline text metrics of a face at a requested height, in device units (pixels of the
// request), as GetOutlineTextMetrics answers them.
struct TOutlineTextMetric {
    TTextMetric otmTextMetrics;
    uint8_t otmPanose[10] = {};
    uint32_t otmfsSelection = 0;
    uint32_t otmfsType = 0;
    int32_t otmsCharSlopeRise = 1;
    int32_t otmsCharSlopeRun = 0;
    int32_t otmItalicAngle = 0; // tenths of a degree, negative for a forward slant
    uint32_t otmEMSquare = 0;   // font units per em
    int32_t otmAscent = 0;      // typographic ascender
    int32_t otmDescent = 0;     // typographic descender (negative)
    uint32_t otmLineGap = 0;
    uint32_t otmsCapEmHeight = 0;
    uint32_t otmsXHeight = 0;
    TRect otmrcFontBox; // left, top (ascending), right, bottom (descending), y up
    int32_t otmMacAscent = 0;
    int32_t otmMacDescent = 0;
    uint32_t otmMacLineGap = 0;
    uint32_t otmusMinimumPPEM = 0;
    TPoint otmptSubscriptSize, otmptSubscriptOffset;
    TPoint otmptSuperscriptSize, otmptSuperscriptOffset;
    uint32_t otmsStrikeoutSize = 0;
    int32_t otmsStrikeoutPosition = 0;
    int32_t otmsUnderscoreSize = 0;
    int32_t otmsUnderscorePosition = 0;
    std::u16string otmpFamilyName, otmpFaceName, otmpStyleName, otmpFullName;
};

// One face of an installed font file.
class TFontFile {
public:
    // The face drawn for a logical font (name, weight, italic), with the substitutions the
    // canvas makes ("Arial" -> "Liberation Sans"...); null when no font file is found at all.
    static std::shared_ptr<const TFontFile> ForLogFont(const TLogFont& lf);
    static std::shared_ptr<const TFontFile> ForName(std::u16string_view name, bool bold = false,
                                                    bool italic = false);
    // The face the screen falls back to for a character the named face lacks (as fontconfig
    // offers it for the family, weight and slant), among those with TrueType outlines, which a
    // PDF can embed; null when no such face holds the character.
    static std::shared_ptr<const TFontFile> ForCharacter(char32_t c, std::u16string_view name,
                                                         bool bold = false, bool italic = false);
    // The font file that fontconfig offers for a logical font when the reader refused it as no
    // sound font (cut, or tables outside the file or over each other); empty otherwise.
    static QString RefusedFileFor(const TLogFont& lf);
    static QString RefusedFileFor(std::u16string_view name, bool bold = false, bool italic = false);
    // A face read from a file (the first face of a collection unless `index` says otherwise);
    // null when the file is no sound TrueType or OpenType font.
    static std::shared_ptr<const TFontFile> FromFile(const QString& path, int index = 0);
    // From the bytes of a font file; null when they are no sound font.
    static std::shared_ptr<const TFontFile> FromData(std::vector<uint8_t> data, int index = 0);

    const QString& FilePath() const { return path_; }
    std::u16string FamilyName() const;
    // The PostScript name (name 6) in printable ASCII; empty when the face has none.
    std::string PostScriptName() const;
    std::u16string FullName() const;
    std::u16string StyleName() const;
    bool Bold() const;
    bool Italic() const;
    // Whether the face's own design slants: italic or oblique.
    bool Slanted() const;
    bool FixedPitch() const;
    // The pitch-and-family byte of LOGFONT: FIXED_PITCH or VARIABLE_PITCH in the low bits, the
    // FF_ family from the face's classification in the high nibble (Arial 0x22, Courier New
    // 0x31, Times New Roman 0x12).
    uint8_t PitchAndFamily() const;

    // The face as one font file (a face of a collection is taken out on its own); what
    // GetFontData answers for table 0.
    const std::vector<uint8_t>& Data() const { return data_; }
    // One table by its four-character tag; empty when the face has none.
    std::span<const uint8_t> Table(std::string_view tag) const;
    uint16_t UnitsPerEm() const { return unitsPerEm_; }

    // The glyph of a character (0, the missing glyph, when the face has none).
    uint32_t GlyphIndex(char32_t c) const;
    // Advance width of a glyph / character in font units, and per 1000 em.
    int AdvanceUnits(uint32_t glyph) const;
    double AdvanceWidth1000(char32_t c) const;

    // Metrics at a request height: negative = character height, positive = cell height (as
    // lfHeight), 0 = 12 pixels.
    TOutlineTextMetric OutlineTextMetrics(int32_t requestHeight) const;
    // Pixels per em for a request height.
    double EmPixels(int32_t requestHeight) const;

private:
    TFontFile() = default;
    bool parse(int index);
    void readCmap();

    QString path_;
    std::vector<uint8_t> data_;
    struct TableEntry {
        uint32_t tag;
        uint32_t offset;
        uint32_t length;
    };
    std::vector<TableEntry> tables_;
    uint16_t unitsPerEm_ = 1000;
    uint16_t numberOfHMetrics_ = 0;
    uint16_t numGlyphs_ = 0;
    // The chosen character map subtable (format 0, 4 or 12) inside data_.
    std::span<const uint8_t> cmap_;
    int cmapFormat_ = -1;
    bool symbolCmap_ = false;
};

// The installed font families (one entry per family), sorted without regard to case.
struct TFontFamilyInfo {
    std::u16string Name;
    uint8_t PitchAndFamily = 0; // as TFontFile::PitchAndFamily
    uint8_t CharSet = ANSI_CHARSET;
    bool TrueType = true;
};
std::vector<TFontFamilyInfo> EnumFontFamilies();

// GDI-style calls on the font selected into a canvas.
// Copies `size` bytes from `offset` of a table (0: the whole file) into `buffer`; a null buffer
// or size 0 asks for the size. GDI_ERROR when the face has no such table or the offset is past it.
uint32_t GetFontData(TCanvas& canvas, uint32_t table, uint32_t offset, void* buffer, uint32_t size);
std::optional<TOutlineTextMetric> GetOutlineTextMetrics(TCanvas& canvas);
// Advances of the characters first..last in pixels of the selected font; characters are code
// points of the active code page when `ansi` (GetCharWidth32A), else UTF-16 units.
bool GetCharWidth32(TCanvas& canvas, uint32_t first, uint32_t last, int32_t* widths,
                    bool ansi = true);

} // namespace classlib
