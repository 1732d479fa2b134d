#pragma once
// The letters of a PDF text as the screen shows them. A text whose characters all lie in the
// desktop's single-byte code page and in the named face goes out as its bytes in a simple font
// (the code page's encoding and widths, a ToUnicode map). Any other text (a double-byte or UTF-8
// desktop's letters, letters the face lacks, scripts that join or run right to left) is laid out
// as the screen lays it out, in visual order and shaped, with the face the screen falls back to
// for each character, and drawn in composite fonts: one Type0 font per font file, its glyphs
// embedded as a subset, Identity-H, with a ToUnicode map, so that a reader copies the same letters.
#include "classlib/fonts/font_file.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// The code page a font's character set stands for; the default and ANSI sets are the desktop's.
int BkPDFCodePageOfCharSet(uint8_t charSet);

// The character one byte stands for in a code page; 0 for a lead byte or a byte it does not read.
char32_t BkPDFCharOfByte(uint8_t byte, int codePage);

// Whether a simple font of the face, encoded in the code page, draws the text's bytes as the
// screen shows them.
bool BkPDFSimpleFontHolds(const classlib::TFontFile& face, std::string_view bytes, int codePage);

// A ToUnicode character map of a simple font: each byte to its character in the code page.
std::string BkPDFSimpleToUnicode(int codePage);

// How composite runs are shown: the style asked for (a face without it gets it made: bold by
// stroking the letters' outlines as well, italic by slanting them, as the screen makes them),
// and where each cluster starts, in points from the text's start, by its first UTF-16 unit
// (none: each glyph follows the one before).
struct TBkPDFShowStyle {
    bool Bold = false;
    bool Italic = false;
    // For each UTF-16 unit: where the piece it belongs to starts (its left end), and which
    // piece that is. A piece's glyphs are laid out from there; a letter that joins its
    // neighbours or takes marks is one piece with them.
    const std::vector<long double>* Places = nullptr;
    const std::vector<int>* Pieces = nullptr;
};

class TBkPDFCompositeFonts {
public:
    struct Glyph {
        uint16_t Cid = 0;
        double Advance = 0; // per 1000 em, as laid out
        double XOffset = 0;
        double YOffset = 0;
        // The first UTF-16 unit of the text its cluster reads as; -1 for a glyph that does not
        // start its cluster.
        int Cluster = -1;
    };
    struct Run {
        int Font = 0;
        std::vector<Glyph> Glyphs;
    };

    TBkPDFCompositeFonts();
    ~TBkPDFCompositeFonts();
    TBkPDFCompositeFonts(const TBkPDFCompositeFonts&) = delete;
    TBkPDFCompositeFonts& operator=(const TBkPDFCompositeFonts&) = delete;

    // The text in visual order, in runs of one font each, in a paragraph read left to right
    // or (rightToLeft) right to left; the fonts and glyphs used are kept for the document's end.
    std::vector<Run> Layout(std::u16string_view text,
                            const std::shared_ptr<const classlib::TFontFile>& face,
                            std::u16string_view faceName, bool bold, bool italic,
                            bool rightToLeft = false);
    // The width of laid out runs, per 1000 em.
    static double Width(const std::vector<Run>& runs);
    using ShowStyle = TBkPDFShowStyle;
    // The text operators that draw the runs from (x, y) at the size, in points.
    std::string Show(const std::vector<Run>& runs, long double x, long double y,
                     long double pointSize, const ShowStyle& style = ShowStyle()) const;
    // The face a run's font is of.
    const std::shared_ptr<const classlib::TFontFile>& Face(int font) const;

    int Count() const { return static_cast<int>(fonts_.size()); }
    // The letters laid out so far that no installed face holds, each once, in the order met.
    const std::u32string& Missing() const { return missing_; }
    static std::string Tag(int n);
    // The objects of font n, numbered from `first` on: the Type0 font, its CID font, the
    // descriptor, the map of CIDs to glyphs, the ToUnicode map and the embedded subset, each as
    // the text between "N 0 obj" and "endobj".
    static constexpr int ObjectsPerFont = 6;
    std::vector<std::string> Objects(int n, int first) const;

private:
    struct Font;
    int fontOf(const std::shared_ptr<const classlib::TFontFile>& face);
    uint16_t cidOf(Font& font, uint32_t glyph, const std::u16string& text);

    std::vector<std::unique_ptr<Font>> fonts_;
    std::u32string missing_;
};

// The Debian package whose face draws the letter, for a user whose desktop has none.
std::string BkPDFPackageForLetter(char32_t c);

// How the screen slants the letters of a face that has no italic: the run of a letter's top
// to its height.
inline constexpr long double BkPDFSyntheticSlant = 0.2126L;
// How much wider the screen draws a stroke of a face that has no bold, per point of its size.
inline constexpr long double BkPDFSyntheticBoldStroke = 1.0L / 24;
// The text operators that start a text in a style its face lacks (after BT or a font change)
// and that end it: nothing when the face has the style.
std::string BkPDFSyntheticBoldStart(long double pointSize);
inline constexpr const char* BkPDFSyntheticBoldEnd = "0 Tr\r\n";
// The text matrix of a text at (x, y), its letters slanted when `slant`.
std::string BkPDFTextMatrix(long double x, long double y, bool slant);

} // namespace report
