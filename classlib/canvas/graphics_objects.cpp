/*
 * Holds the drawing attributes of pens, brushes and fonts and converts them to and from the
 * logical records that metafiles carry. Setters such as SetWidth compare first and notify only on
 * a difference, while Assign and the setLog methods notify every time, once, after the fields are
 * in place, so a listener does not see a half-copied object. A font keeps its values in a TLogFont
 * and works out size, style and pitch from it on request. Start-up code registers the colour and
 * character set names for streaming.
 */
#include "classlib/canvas/graphics_objects.h"

#include "classlib/canvas/color_names.h"
#include "classlib/component/filer.h"
#include "platform/text_codec.h"

#include <cstdlib>

namespace classlib {

namespace {

// Colours and character sets are written by their names in streams ("clWindowText",
// "DEFAULT_CHARSET"), as the class library writes them.
const bool identsRegistered = [] {
    // Runs while static objects are initialised, so ColorIdents and RegisterIntegerConsts must
    // work without relying on globals of other source files being ready. The type names passed
    // have to match the "idents:" class infos: TColor for Color, TFontCharset for Charset.
    std::vector<std::pair<std::string, int64_t>> colors;
    for (const TColorIdent& c : ColorIdents())
        colors.emplace_back(c.name, c.value);
    RegisterIntegerConsts("TColor", std::move(colors));
    RegisterIntegerConsts("TFontCharset", {{"ANSI_CHARSET", 0},
                                           {"DEFAULT_CHARSET", 1},
                                           {"SYMBOL_CHARSET", 2},
                                           {"MAC_CHARSET", 77},
                                           {"SHIFTJIS_CHARSET", 128},
                                           {"HANGEUL_CHARSET", 129},
                                           {"JOHAB_CHARSET", 130},
                                           {"GB2312_CHARSET", 134},
                                           {"CHINESEBIG5_CHARSET", 136},
                                           {"GREEK_CHARSET", 161},
                                           {"TURKISH_CHARSET", 162},
                                           {"VIETNAMESE_CHARSET", 163},
                                           {"HEBREW_CHARSET", 177},
                                           {"ARABIC_CHARSET", 178},
                                           {"BALTIC_CHARSET", 186},
                                           {"RUSSIAN_CHARSET", 204},
                                           {"THAI_CHARSET", 222},
                                           {"EASTEUROPE_CHARSET", 238},
                                           {"OEM_CHARSET", 255}});
    return true;
}();

} // namespace

// ---- pen ------------------------------------------------------------------------------------
void TPen::SetColor(TColor c) {
    if (c != color_) {
        color_ = c;
        Changed();
    }
}

void TPen::SetWidth(int w) {
    // Clamped before the comparison, so -3 on a pen of width 0 changes nothing and sends no
    // notification.
    if (w < 0)
        w = 0;
    if (w != width_) {
        width_ = w;
        Changed();
    }
}

void TPen::SetStyle(TPenStyle s) {
    if (s != style_) {
        style_ = s;
        Changed();
    }
}

void TPen::SetMode(TPenMode m) {
    if (m != mode_) {
        mode_ = m;
        Changed();
    }
}

// OnChange is not copied: each pen keeps its own listener, which is told even if the values were
// equal.
void TPen::Assign(const TPen& other) {
    color_ = other.color_;
    width_ = other.width_;
    style_ = other.style_;
    mode_ = other.mode_;
    Changed();
}

TLogPen TPen::logPen() const {
    // The cast relies on TPenStyle listing its styles in the order of the PS_ constants: psClear
    // is 5 like PS_NULL, psInsideFrame 6 like PS_INSIDEFRAME. A new enumerator in between would
    // shift the recorded styles.
    return TLogPen{static_cast<uint32_t>(style_), width_, ColorToRGB(color_) & 0xFFFFFF};
}

void TPen::setLogPen(const TLogPen& lp) {
    // A style above 6 becomes solid, so the cast cannot leave the enumeration. The record holds no
    // pen mode, and mode_ keeps its value.
    style_ =
        lp.lopnStyle <= PS_INSIDEFRAME ? static_cast<TPenStyle>(lp.lopnStyle) : TPenStyle::psSolid;
    width_ = lp.lopnWidth < 0 ? 0 : lp.lopnWidth;
    color_ = static_cast<TColor>(lp.lopnColor & 0xFFFFFF);
    Changed();
}

// ---- brush ----------------------------------------------------------------------------------
void TBrush::SetColor(TColor c) {
    // An equal colour is skipped only if the brush is not clear: white set on a clear white brush
    // must still make it solid. For a clear brush of a given colour, set the colour first and the
    // style after it.
    if (c == color_ && style_ != TBrushStyle::bsClear)
        return;
    color_ = c;
    if (style_ == TBrushStyle::bsClear)
        style_ = TBrushStyle::bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle s) {
    if (s != style_) {
        style_ = s;
        Changed();
    }
}

void TBrush::Assign(const TBrush& other) {
    color_ = other.color_;
    style_ = other.style_;
    Changed();
}

TLogBrush TBrush::logBrush() const {
    TLogBrush lb;
    lb.lbColor = ColorToRGB(color_) & 0xFFFFFF;
    switch (style_) {
    case TBrushStyle::bsSolid:
        lb.lbStyle = BS_SOLID;
        break;
    case TBrushStyle::bsClear:
        lb.lbStyle = BS_NULL;
        break;
    default:
        lb.lbStyle = BS_HATCHED;
        // Hatches count from bsHorizontal: bsHorizontal (2) gives 0 and bsDiagCross (7) gives 5.
        lb.lbHatch =
            static_cast<uint32_t>(style_) - static_cast<uint32_t>(TBrushStyle::bsHorizontal);
        break;
    }
    return lb;
}

void TBrush::setLogBrush(const TLogBrush& lb) {
    color_ = static_cast<TColor>(lb.lbColor & 0xFFFFFF);
    // The reverse of logBrush. A hatch above 5 would run past bsDiagCross, so it ends up solid, as
    // an unknown style does.
    if (lb.lbStyle == BS_NULL)
        style_ = TBrushStyle::bsClear;
    else if (lb.lbStyle == BS_HATCHED && lb.lbHatch <= 5)
        style_ =
            static_cast<TBrushStyle>(static_cast<uint32_t>(TBrushStyle::bsHorizontal) + lb.lbHatch);
    else
        style_ = TBrushStyle::bsSolid;
    Changed();
}

// ---- font -----------------------------------------------------------------------------------
TFont::TFont() {
    log_.lfFaceName = u"MS Sans Serif";
    // Eight points as a character height, hence the minus sign. ppi_ can be used here because
    // member initialisers run before the constructor body.
    log_.lfHeight = -MulDiv(8, ppi_, 72);
}

std::string TFont::Name() const {
    return platform::wideToAnsi(log_.lfFaceName);
}

void TFont::SetName(const std::string& name) {
    SetNameW(platform::ansiToWide(name));
}

void TFont::SetNameW(const std::u16string& name) {
    // Cut before the comparison, so a long name whose first 31 units are already set counts as
    // unchanged. An empty name is ignored and the old one stays.
    std::u16string n = name.substr(0, 31);
    if (n.empty() || n == log_.lfFaceName)
        return;
    log_.lfFaceName = n;
    Changed();
}

int TFont::Size() const {
    // The inverse of SetSize: at 96 pixels per inch 9 points are kept as height -12, and -(-12 *
    // 72 / 96) gives 9 again. A positive cell height reads as a negative size.
    return -MulDiv(log_.lfHeight, 72, ppi_);
}

void TFont::SetSize(int points) {
    SetHeight(-MulDiv(points, ppi_, 72));
}

void TFont::SetHeight(int height) {
    if (height != log_.lfHeight) {
        log_.lfHeight = height;
        Changed();
    }
}

TFontStyles TFont::Style() const {
    TFontStyles s = 0;
    if (log_.lfWeight >= FW_BOLD)
        s |= fsBold;
    if (log_.lfItalic)
        s |= fsItalic;
    if (log_.lfUnderline)
        s |= fsUnderline;
    if (log_.lfStrikeOut)
        s |= fsStrikeOut;
    return s;
}

void TFont::SetStyle(TFontStyles s) {
    // An equal set returns early and so keeps a weight such as 900. Any real change writes exactly
    // 700 or 400: adding italic to a bold font of weight 900 also brings it down to 700.
    if (s == Style())
        return;
    log_.lfWeight = (s & fsBold) ? FW_BOLD : FW_NORMAL;
    log_.lfItalic = (s & fsItalic) ? 1 : 0;
    log_.lfUnderline = (s & fsUnderline) ? 1 : 0;
    log_.lfStrikeOut = (s & fsStrikeOut) ? 1 : 0;
    Changed();
}

void TFont::SetColor(TColor c) {
    if (c != color_) {
        color_ = c;
        Changed();
    }
}

void TFont::SetCharset(uint8_t c) {
    if (c != log_.lfCharSet) {
        log_.lfCharSet = c;
        Changed();
    }
}

TFontPitch TFont::Pitch() const {
    switch (log_.lfPitchAndFamily & 3) {
    case FIXED_PITCH:
        return TFontPitch::fpFixed;
    case VARIABLE_PITCH:
        return TFontPitch::fpVariable;
    default:
        return TFontPitch::fpDefault;
    }
}

void TFont::SetPitch(TFontPitch p) {
    uint8_t bits = p == TFontPitch::fpFixed      ? FIXED_PITCH
                   : p == TFontPitch::fpVariable ? VARIABLE_PITCH
                                                 : DEFAULT_PITCH;
    if (bits != (log_.lfPitchAndFamily & 3)) {
        // Only the two low bits hold the pitch; the rest is kept. 0x22 set to fpFixed becomes
        // 0x21.
        log_.lfPitchAndFamily = static_cast<uint8_t>((log_.lfPitchAndFamily & ~3) | bits);
        Changed();
    }
}

void TFont::SetEscapement(int tenthsOfDegree) {
    if (tenthsOfDegree != log_.lfEscapement) {
        log_.lfEscapement = tenthsOfDegree;
        Changed();
    }
}

void TFont::SetOrientation(int tenthsOfDegree) {
    if (tenthsOfDegree != log_.lfOrientation) {
        log_.lfOrientation = tenthsOfDegree;
        Changed();
    }
}

void TFont::SetPixelsPerInch(int ppi) {
    // The height stays and nobody is notified, so the size reads differently afterwards: height
    // -12 is 9 points at 96 but 6 at 144. Call this before SetSize. Zero and negative values are
    // refused because Size divides by ppi_.
    if (ppi > 0)
        ppi_ = ppi;
}

void TFont::Assign(const TFont& other) {
    log_ = other.log_;
    color_ = other.color_;
    // ppi_ remains this font's own, so the copied height is worked out anew: 9 points are -12 at
    // 96 pixels per inch and become -24 at 192.
    if (ppi_ != other.ppi_)
        log_.lfHeight = -MulDiv(other.Size(), ppi_, 72);
    Changed();
}

void TFont::setLogFont(const TLogFont& lf) {
    log_ = lf;
    log_.lfFaceName = log_.lfFaceName.substr(0, 31);
    Changed();
}

} // namespace classlib
