#pragma once
// Turns a logical font into a Qt font and measures it. Faces the programs name resolve to their
// metric-compatible Liberation faces, so text widths are the same on every machine. Sizes are in
// pixels, so measuring does not depend on any screen.
#include "classlib/canvas/graphics_objects.h"

#include <QFont>
#include <QFontMetrics>
#include <memory>
#include <string_view>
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

// A font ready for drawing and measuring. Used on the thread that resolved it.
class ResolvedFont {
public:
    explicit ResolvedFont(const TLogFont& lf);
    const QFont& font() const { return font_; }
    const QFontMetrics& metrics() const { return metrics_; }
    const TTextMetric& textMetric() const { return tm_; }
    int width(std::u16string_view text) const;
    // Advance of each UTF-16 unit (0 for the second half of a surrogate pair).
    std::vector<int32_t> advances(std::u16string_view text) const;

private:
    int advance(char16_t c) const;

    QFont font_;
    QFontMetrics metrics_;
    TTextMetric tm_;
    mutable std::vector<int32_t> latin_; // advances of U+0000..U+024F, -1 until measured
};

// Cached per thread by logical font (escapement does not matter for measuring).
std::shared_ptr<const ResolvedFont> resolveFont(const TLogFont& lf);

QString toQString(std::u16string_view text);
std::u16string fromQString(const QString& text);

} // namespace classlib
