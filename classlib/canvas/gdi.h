/*
 * Supplies the colour, rectangle and flag vocabulary that drawing code is written in. A TColor
 * holds either a plain colour number or a system colour index marked by its top byte; ColorToRGB
 * turns the second kind into the first by way of GetSysColor, and toQColor does so before it reads
 * the channels. Rectangles are kept as corners that may be inverted, and the conversions to and
 * from QRect account for Qt's inclusive right and bottom edges. The flag groups are bare numbers
 * with no type of their own, so nothing stops a value of one group from being passed where another
 * is meant.
 */
#pragma once
// The small value types and numbers of Windows drawing: colours as 0x00BBGGRR, rectangles whose
// right and bottom edges are exclusive, and the flag values the drawing calls take.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <cstdint>

namespace classlib {

// ---- colours ---------------------------------------------------------------------------------
using TColor = int32_t;
using COLORREF = uint32_t;

constexpr TColor clBlack = 0x000000;
// Red sits in the low byte: 0x000080 is a dark red and clNavy, 0x800000, a dark blue. A number
// written in web order, red first, would swap the two.
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A4;
// This and clDefault are markers, not colours, but they are positive, so ColorToRGB passes them on
// and toQColor keeps only the low 24 bits: clNone turns white and clDefault black. Test for them
// before converting.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colour indexes (GetSysColor) and the colours that name them.
enum SysColorIndex : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    // Index 25 has no name, yet the table behind GetSysColor keeps an entry for it, so that 26 and
    // the indexes after it land on their own colours.
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
};

// The top byte makes the number negative as an int32, and that sign is what ColorToRGB tests to
// tell an index from a colour.
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
// Only the low byte comes back out in ColorToRGB, so the index must lie within 0 to 255.
constexpr TColor sysColor(int index) {
    return clSystemColor | index;
}
constexpr TColor clScrollBar = sysColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = sysColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = sysColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = sysColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = sysColor(COLOR_MENU);
constexpr TColor clWindow = sysColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = sysColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = sysColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = sysColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = sysColor(COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = sysColor(COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = sysColor(COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = sysColor(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = sysColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = sysColor(COLOR_HIGHLIGHTTEXT);
// Resolve such a value before reading its channels: clBtnFace is 0xFF00000F, whose low byte is the
// index 15, while the resolved colour has red 212. Several names, clMenu among them, resolve to
// this same colour but differ as TColor.
constexpr TColor clBtnFace = sysColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = sysColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = sysColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = sysColor(COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = sysColor(COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = sysColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = sysColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = sysColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = sysColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = sysColor(COLOR_INFOBK);
constexpr TColor clHotLight = sysColor(COLOR_HOTLIGHT);
constexpr TColor clGradientActiveCaption = sysColor(COLOR_GRADIENTACTIVECAPTION);
constexpr TColor clGradientInactiveCaption = sysColor(COLOR_GRADIENTINACTIVECAPTION);
constexpr TColor clMenuHighlight = sysColor(COLOR_MENUHILIGHT);
constexpr TColor clMenuBar = sysColor(COLOR_MENUBAR);

// Components are cut to eight bits, not clamped: 256 becomes 0. RGB(58, 110, 165) gives 0xA56E3A.
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

// The fixed classic scheme: the same colours on every machine, so drawings are reproducible.
COLORREF GetSysColor(int index);
// System colours resolved; everything else passed on as it is.
COLORREF ColorToRGB(TColor color);
QColor toQColor(TColor color);
// Alpha is dropped and the top byte is 0, so the result is never a system colour: clBtnFace sent
// through toQColor and back is the fixed number 0xC8D0D4.
TColor fromQColor(const QColor& color);

// ---- geometry -------------------------------------------------------------------------------
struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    constexpr TPoint() = default;
    constexpr TPoint(int32_t x, int32_t y) : X(x), Y(y) {}
    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
    QPoint toQPoint() const { return QPoint(X, Y); }
};

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
    friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

// Right and bottom are exclusive: (0, 0, 10, 10) covers pixels 0 to 9.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    constexpr TRect() = default;
    constexpr TRect(int32_t l, int32_t t, int32_t r, int32_t b)
        : Left(l), Top(t), Right(r), Bottom(b) {}
    // Saturated: the corners of a rectangle read from a file may lie further apart than int32.
    constexpr int32_t Width() const { return span(Left, Right); }
    constexpr int32_t Height() const { return span(Top, Bottom); }
    // One collapsed or inverted side is enough, whatever the other measures. Width and Height turn
    // negative when inverted, so ask this before using them as sizes.
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // Compares corners, not coverage: two empty rectangles at different places are unequal.
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
    // The pixels the rectangle covers (empty when inverted).
    QRect toQRect() const { return IsEmpty() ? QRect() : QRect(Left, Top, Width(), Height()); }
    // A rectangle reaching the end of int (text placed there) keeps it as its exclusive end.
    static TRect fromQRect(const QRect& r) {
        // QRect's right() is the last pixel covered, 9 for ten pixels from 0, so one is added for
        // the exclusive edge; at INT32_MAX that addition would overflow.
        auto after = [](int32_t edge) { return edge == INT32_MAX ? edge : edge + 1; };
        return r.isEmpty() ? TRect() : TRect(r.left(), r.top(), after(r.right()), after(r.bottom()));
    }

private:
    static constexpr int32_t span(int32_t from, int32_t to) {
        // Widened before subtracting: from -2000000000 to 2000000000 is 4000000000, which int32
        // cannot hold and the next line cuts to 2147483647.
        const int64_t d = static_cast<int64_t>(to) - from;
        return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<int32_t>(d);
    }
};

constexpr TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    return TRect(l, t, r, b);
}
// a + b held within int32: coordinates and sizes read from a file may lie anywhere.
constexpr int32_t AddClamped(int32_t a, int64_t b) {
    const int64_t sum = a + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}
// Takes a size where Rect takes corners: Bounds(10, 10, 20, 20) equals Rect(10, 10, 30, 30). A
// negative size gives an inverted, hence empty, rectangle.
constexpr TRect Bounds(int32_t l, int32_t t, int32_t w, int32_t h) {
    return TRect(l, t, AddClamped(l, w), AddClamped(t, h));
}
constexpr TPoint Point(int32_t x, int32_t y) {
    return TPoint(x, y);
}
// Touching edges do not intersect: (0, 0, 10, 10) and (10, 0, 20, 10) give false and an all-zero
// dst. The result is worked out before dst is written, so dst may be a or b itself.
bool IntersectRect(TRect& dst, const TRect& a, const TRect& b);
// The smallest rectangle around both, gaps included; an empty one is ignored instead of stretching
// the result to its corners. False only when both are empty.
bool UnionRect(TRect& dst, const TRect& a, const TRect& b);
void OffsetRect(TRect& r, int dx, int dy);
// Each side moves, so the width changes by twice dx. A negative amount can invert: (0, 0, 10, 10)
// by -6 becomes (6, 6, 4, 4).
void InflateRect(TRect& r, int dx, int dy);
bool PtInRect(const TRect& r, const TPoint& p);

// (a * b) / c rounded to nearest, as the programs scale sizes; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// ---- text output ----------------------------------------------------------------------------
// SetTextAlign
constexpr uint32_t TA_NOUPDATECP = 0;
constexpr uint32_t TA_UPDATECP = 1;
constexpr uint32_t TA_LEFT = 0;
constexpr uint32_t TA_RIGHT = 2;
// Contains the bit of TA_RIGHT, as TA_BASELINE contains that of TA_BOTTOM. Mask with TA_HORZMASK
// or TA_VERTMASK and compare for equality; testing the single bit would take centred text for
// right-aligned.
constexpr uint32_t TA_CENTER = 6;
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_BOTTOM = 8;
constexpr uint32_t TA_BASELINE = 24;
constexpr uint32_t TA_RTLREADING = 256;
constexpr uint32_t TA_HORZMASK = 6;
constexpr uint32_t TA_VERTMASK = 24;

// ExtTextOut options
constexpr uint32_t ETO_OPAQUE = 0x2;
constexpr uint32_t ETO_CLIPPED = 0x4;
constexpr uint32_t ETO_GLYPH_INDEX = 0x10;
constexpr uint32_t ETO_RTLREADING = 0x80;
constexpr uint32_t ETO_IGNORELANGUAGE = 0x1000;
constexpr uint32_t ETO_PDY = 0x2000;

// SetBkMode
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// DrawText
constexpr uint32_t DT_TOP = 0x0;
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_BOTTOM = 0x8;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_EXPANDTABS = 0x40;
// In the Windows API this flag makes bits 8 to 15 carry the tab width, the same bits as DT_NOCLIP
// through DT_END_ELLIPSIS.
constexpr uint32_t DT_TABSTOP = 0x80;
constexpr uint32_t DT_NOCLIP = 0x100;
constexpr uint32_t DT_EXTERNALLEADING = 0x200;
constexpr uint32_t DT_CALCRECT = 0x400;
constexpr uint32_t DT_NOPREFIX = 0x800;
constexpr uint32_t DT_INTERNAL = 0x1000;
constexpr uint32_t DT_EDITCONTROL = 0x2000;
constexpr uint32_t DT_PATH_ELLIPSIS = 0x4000;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;
constexpr uint32_t DT_MODIFYSTRING = 0x10000;
constexpr uint32_t DT_RTLREADING = 0x20000;
constexpr uint32_t DT_WORD_ELLIPSIS = 0x40000;
constexpr uint32_t DT_HIDEPREFIX = 0x100000;
constexpr uint32_t DT_PREFIXONLY = 0x200000;

// ---- regions --------------------------------------------------------------------------------
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int RGN_ERROR = 0; // ERROR
// An empty region is a valid result, distinct from RGN_ERROR, which is 0.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// ---- mapping modes (metafile playback) -------------------------------------------------------
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;
constexpr int AD_COUNTERCLOCKWISE = 1;
constexpr int AD_CLOCKWISE = 2;

// ---- stretching -----------------------------------------------------------------------------
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr uint32_t SRCCOPY = 0x00CC0020;
// Bits 16 to 23 are a truth table in which the source is 0xCC and the destination 0xAA: or-ing
// them gives 0xEE here, and-ing gives the 0x88 of SRCAND, and exclusive or the 0x66 of SRCINVERT.
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t DIB_RGB_COLORS = 0;

// ---- device caps ----------------------------------------------------------------------------
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
// Values reported for TECHNOLOGY, unrelated to the DrawText flags despite the shared prefix:
// DT_RASPRINTER and DT_RIGHT are both 2.
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int DT_METAFILE = 5;

// Screens are measured at a fixed 96 pixels per inch, so layouts do not depend on the monitor.
constexpr int ScreenPixelsPerInch = 96;

} // namespace classlib
