#pragma once
// Turns a logical font into a Qt font and measures it. Faces the programs name resolve to their
// metric-compatible Liberation faces, so text widths are the same on every machine. Sizes are in
// pixels, so measuring does not depend on any screen.
#include "classlib/canvas/graphics_objects.h"

#include <QChar>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace classlib {

constexpr uint8_t TMPF_FIXED_PITCH = 0x01; // set for variable-pitch fonts, as Windows has it
constexpr uint8_t TMPF_VECTOR = 0x02;
constexpr uint8_t TMPF_TRUETYPE = 0x04;

struct TTextMetric {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = FW_NORMAL;
    int32_t tmOverhang = 0;
    int32_t tmDigitizedAspectX = ScreenPixelsPerInch;
    int32_t tmDigitizedAspectY = ScreenPixelsPerInch;
    char16_t tmFirstChar = 0x20;
    char16_t tmLastChar = 0xFFFC;
    char16_t tmDefaultChar = 0x1F;
    char16_t tmBreakChar = 0x20;
    uint8_t tmItalic = 0;
    uint8_t tmUnderlined = 0;
    uint8_t tmStruckOut = 0;
    uint8_t tmPitchAndFamily = 0;
    uint8_t tmCharSet = ANSI_CHARSET;

    bool isFixedPitch() const { return (tmPitchAndFamily & TMPF_FIXED_PITCH) == 0; }
};

// The Qt family a face name resolves to ("Arial" -> "Liberation Sans" ...).
QString resolveFontFamily(const std::u16string& faceName, uint8_t pitchAndFamily = 0);

// A font ready for drawing and measuring. Used on the thread that resolved it. Drawn at whole
// pixels. A window's font (`em` 0) measures in whole hinted pixels, as Windows does. A page's
// font (`em` not 0) measures with the design's widths, at `em` pixels when it is above 0: a
// font of 10 points is 13 pixels on a screen of 96 dots an inch, but its text takes the line of
// 13.33 pixels, as on paper.
class ResolvedFont {
public:
    explicit ResolvedFont(const TLogFont& lf, double em = 0);
    // Measured at another size than it is drawn: texts are placed by their advances.
    bool Scaled() const { return measure_ != 1; }
    const QFont& font() const { return font_; }
    // An italic font's letter that no italic face shows (none holds it, nor any Qt falls back
    // to: Arabic on most desktops) is shown from the upright face it falls back to, slanted
    // by Slant as a face that has no italic is; such a letter is measured upright too.
    bool Upright(char16_t c) const;
    bool AnyUpright(std::u16string_view text) const;
    const QFont& uprightFont() const { return upright_; }
    static constexpr double Slant = 0.2126;
    const QFontMetrics& metrics() const { return metrics_; }
    const TTextMetric& textMetric() const { return tm_; }
    // The text's width, rounded once.
    int width(std::u16string_view text) const;
    // The text's width when it is at most `limit`, else limit + 1: the text is read only as far
    // as it must be (a cell may hold a megabyte of which a few words show).
    int widthUpTo(std::u16string_view text, int limit) const;
    // The unrounded advance of the character at `i`; a surrogate pair is one character, and
    // `units` tells how many UTF-16 units it took. Read from the advances kept of characters
    // measured before where it can be: texts are measured a megabyte at a time.
    //
    // Letters that join (Arabic and the other joining scripts) and characters that combine
    // (marks, clusters of the Indic scripts) take their shapes and advances from their
    // neighbours: they are measured as shaped together, a cluster at a time, from `i` to the
    // next place where no shape reaches across (`units` tells how far). A text is measured so
    // from its start, or from its end with advanceBefore, as Qt lays it out whole.
    double advanceAt(std::u16string_view text, size_t i, size_t& units) const {
        const char16_t c = text[i];
        if (i + 1 < text.size() && (shaping_[c] | shaping_[text[i + 1]]) != 0)
            return clusterAt(text, i, units);
        if (c < latin_.size()) {
            const double a = latin_[c];
            if (a >= 0) {
                units = 1;
                return a;
            }
        } else if (!QChar::isSurrogate(c) && !blocks_.empty()) {
            if (const double* block = blocks_[c >> 8].get(); block && block[c & 0xFF] >= 0) {
                units = 1;
                return block[c & 0xFF];
            }
        }
        return measureAt(text, i, units);
    }
    // The advance of the cluster that ends at `end` (exclusive): the one advanceAt measures
    // from where it starts; `units` tells how many units it took.
    double advanceBefore(std::u16string_view text, size_t end, size_t& units) const;
    // Advance of each UTF-16 unit (0 for the second half of a surrogate pair), in whole pixels
    // that add up to width().
    std::vector<int32_t> advances(std::u16string_view text) const;
    // Whether no shape reaches across the place between text[at - 1] and text[at].
    static bool ClusterBoundary(std::u16string_view text, size_t at);
    // The UTF-16 units of the character at `i`, and of the one that ends at `end`: 2 for a
    // surrogate pair, else 1.
    static size_t UnitsAt(std::u16string_view text, size_t i) {
        return QChar::isHighSurrogate(text[i]) && i + 1 < text.size() &&
                       QChar::isLowSurrogate(text[i + 1])
                   ? 2
                   : 1;
    }
    static size_t UnitsBefore(std::u16string_view text, size_t end) {
        return end >= 2 && QChar::isLowSurrogate(text[end - 1]) &&
                       QChar::isHighSurrogate(text[end - 2])
                   ? 2
                   : 1;
    }

private:
    // Of each character of the basic plane, how it takes part in shaping (0: it does not).
    static const uint8_t* shaping();
    static bool boundary(const uint8_t* kinds, std::u16string_view text, size_t at);
    double clusterAt(std::u16string_view text, size_t i, size_t& units) const;
    double shapedWidth(std::u16string_view cluster) const;
    double measureAt(std::u16string_view text, size_t i, size_t& units) const;
    double advance(char16_t c) const;
    // The text's advance in the font, or (upright) in the upright face.
    double advance(const QString& text, bool upright = false) const;

    QFont font_;
    QFontMetrics metrics_;
    QFontMetricsF metricsF_;
    QFont upright_;
    QFontMetrics uprightMetrics_;
    QFontMetricsF uprightMetricsF_;
    bool italic_ = false;
    mutable std::unordered_map<char16_t, bool> upright_cache_;
    bool page_ = false;
    double measure_ = 1; // measured size / drawn size
    TTextMetric tm_;
    mutable std::vector<double> latin_; // advances of U+0000..U+024F, -1 until measured
    // Advances of the rest of the basic plane, by blocks of 256 made when first needed.
    mutable std::vector<std::unique_ptr<double[]>> blocks_;
    // Widths of clusters shaped before: a text of a joining script repeats its words.
    struct ViewHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view v) const {
            return std::hash<std::u16string_view>()(v);
        }
    };
    mutable std::unordered_map<std::u16string, double, ViewHash, std::equal_to<>> clusters_;
    // In front of it, the widths of clusters of up to four units by their units packed into one
    // number, in a table of a few thousand places: a megabyte of Arabic is some 400,000 clusters.
    struct PackedWidth {
        uint64_t units = 0;
        double width = 0;
    };
    mutable std::unique_ptr<PackedWidth[]> packed_;
    const uint8_t* shaping_ = shaping();
};

// Cached per thread by logical font and measuring size (escapement does not matter for
// measuring).
std::shared_ptr<const ResolvedFont> resolveFont(const TLogFont& lf, double em = 0);
// The size in pixels of a font's whole points on a device of `pixelsPerInch`: the size the
// font was meant at, before its height was rounded to whole pixels. -1 for a cell height (a
// page's font measured at its drawn size).
double PointSizeInPixels(const TLogFont& lf, int pixelsPerInch);

QString toQString(std::u16string_view text);
std::u16string fromQString(const QString& text);

} // namespace classlib
