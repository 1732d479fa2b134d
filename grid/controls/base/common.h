#pragma once
// The bottom of the grid library: the enumerations, sets and small records that its controls,
// columns, painters and exports share, and free routines for measuring UTF-16 text, hint windows,
// cleaning typed numbers, classifying texts, splitting name=value texts and small geometry.
#include "classlib/canvas/canvas.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

namespace classlib {
class THintWindow;
class TStringList;
} // namespace classlib

namespace grid {

using classlib::TCanvas;
using classlib::TColor;
using classlib::TPoint;
using classlib::TRect;

enum class TVerticalAlignment { taAlignTop, taAlignBottom, taVerticalCenter };
// How a column's text that does not fit is shortened or wrapped.
enum class TWrapKind { wkNone, wkEllipsis, wkPathEllipsis, wkWordWrap };
// Which part of a name=value item line a list shows.
enum class TItemsDisplayMode { dmDefault, dmNameList, dmValueList, dmIndentList };
// Who paints an item: the library, its background only, the library then the owner's event, or
// the owner's event alone.
enum class TDrawingOptions { doNormal, doBackgroundOnly, doCustom, doCustomOnly };
enum class TEncodingKind { ekAnsi, ekUnicode, ekUnicodeBigEndian };
enum class TUniEncoding { enUnspecified, enISO_8859_1, enUTF_16, enUTF_8 };
// First day of the week of the date popups (automatic: the user's locale).
enum class TStartDayOfWeek { dwAutomatic, dwMonday, dwSunday };
enum class TAddPosition { apFirst, apLast };
enum class TButtonEdge { beClient, beLeft, beRight };
enum class TDataKind { dkString, dkFloat, dkInteger };
enum class TDirection { diLeftToRight, diRightToLeft };
enum class TFillPaintStyle { fsSolid, fsHorzGradient, fsVertGradient, fsGlass };
enum class TMouseAction { maMouseDown, maMouseMove, maMouseUp };
enum class TPrintUnit { puCentimeter, puMillimeter, puInch, puPixel };
enum class TOrientation { orHorizontal, orVertical };

// Degrees, -90..90.
using TTextAngle = int;

// Sets, as bit flags.
using TButtonState = uint8_t;
constexpr TButtonState btHover = 1u << 0; // the mouse is over the button
constexpr TButtonState btDown = 1u << 1;  // the button is pressed
using TVlItemState = uint8_t;
constexpr TVlItemState isSelected = 1u << 0;
constexpr TVlItemState isFocused = 1u << 1;
using TTreeItemState = uint8_t;
constexpr TTreeItemState tisAdded = 1u << 0;

// A horizontal and a vertical offset.
struct TIndent {
    int32_t X = 0;
    int32_t Y = 0;
    friend constexpr bool operator==(const TIndent&, const TIndent&) = default;
};
constexpr TIndent Indent(int x, int y) {
    return TIndent{x, y};
}

// A link of a markup cell was clicked.
using TVlHtmlClickEvent = std::function<void(QObject* Sender, const std::u16string& Href)>;

// Text always reaches the platform as UTF-16.
constexpr bool UnicodeSupported = true;

// ---- text measuring ---------------------------------------------------------------------------
// Width and height of the text in the canvas font.
int GetTextWidth(TCanvas& canvas, const std::u16string& text);
int GetTextHeight(TCanvas& canvas, const std::u16string& text);
// Width of the widest line (lines end at line breaks; the text ends at a NUL character).
int GetMultilineTextWidth(TCanvas& canvas, const std::u16string& text);

// ---- hint windows -----------------------------------------------------------------------------
// Shows the hint in `rect` (screen coordinates); nothing without a window.
void ActivateHint(classlib::THintWindow* hintWindow, const TRect& rect, std::u16string text);
// The rectangle the hint needs; the window must be given (a clear error otherwise).
TRect CalcHintRect(classlib::THintWindow* hintWindow, int maxWidth, const std::u16string& text);
// Hides the window; the object stays.
void DeactivateHint(classlib::THintWindow* hintWindow);

// ---- numbers and kinds ------------------------------------------------------------------------
// Cleans a typed number (keeps digits, one decimal separator when decimals are allowed, a
// leading sign when signs are allowed) and converts it; a text left empty or a lone sign is 0.
// Text that still does not convert raises the conversion error. Limits apply when either is not
// 0: above the upper limit gives the upper, then below the lower gives the lower.
double GetValidNumber(const std::string& text, bool allowDecimals, bool allowSign, double lower,
                      double upper);
TDataKind GetDataKind(const std::string& text);

// ---- name=value texts -------------------------------------------------------------------------
// The value part of line `index` (from just after its name and '='; a line without '=' loses its
// first character); a negative index gives "". Other indexes out of range raise the list error.
std::string ValueFromIndex(const classlib::TStringList& strings, int index);
// The text after the first '=' (the whole text without one), in the ANSI code page.
std::string ValueFromPair(const std::u16string& pair);

// ---- small routines ---------------------------------------------------------------------------
void Exchange(int& a, int& b);
// Whether the control's window is the active one.
bool ParentFormActive(const QWidget* control);
void ResizeRect(TRect& rect, int dLeft, int dTop, int dRight, int dBottom);
void SetRange(int& value, int min, int max);
// -1 in either coordinate stands for no point.
constexpr bool IsPointNil(const TPoint& p) {
    return p.X == -1 || p.Y == -1;
}

} // namespace grid
