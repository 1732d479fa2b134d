#pragma once
// A one-pass renderer of short texts in a small HTML-like markup: <b>, <i>, <u>, <font color=
// name= size=>, <br> and <a href=>. The same call paints a text (draw on), measures it (draw off:
// the width and height of the result) and finds the link under a point (draw off: the result's
// Href). No wrapping, no clipping, no character entities; runs of different sizes on one line are
// aligned at their tops. Also the colour routines between web colour names, "#RRGGBB" texts and
// colour values.
#include "grid/controls/base/common.h"

#include <string>

namespace grid {

// Wide text output is always available.
constexpr bool IsUnicodeSupported = true;

struct THtmlInfo {
    // The link under the point (draw off), else empty.
    std::u16string Href;
    // The right-most x any text reached, in canvas coordinates (rectangle's left and indent
    // included).
    int Width = 0;
    // Height of the rendered text measured from the rectangle's top.
    int Height = 0;
};

enum class THtmlTag { htA, htB, htBr, htFont, htI, htU, htNone };
enum class TTagParameter { tpColor, tpName, tpHref, tpSize, tpNone };

// Renders `text` from the rectangle's top-left corner moved by `indent` (right and bottom are not
// used). The canvas font is the starting font and ends as the last unclosed tag left it; the
// brush ends solid. `point` (relative to the rectangle's corner) is only looked at when `draw` is
// false. Never throws: a "size" that is no integer is ignored.
THtmlInfo ProcessHTML(TCanvas& canvas, const TRect& rect, const std::u16string& text,
                      const TPoint& point, const TIndent& indent, bool draw);

// The "#RRGGBB" value of a web colour name (compared in lower case), else the text unchanged.
std::string GetHTMLColorName(const std::string& name);
// A web colour name or "#RRGGBB" as a colour value; clNone for what does not convert.
TColor GetColorFromHTML(const std::string& value);
// "#RRGGBB" of a colour (system colours resolved first).
std::string HTMLColorToString(TColor color);

} // namespace grid
