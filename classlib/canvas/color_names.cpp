/*
 * Converts colours to and from text through one table that pairs each constant's value with its
 * name. Writing looks the value up and falls back to "$" and hexadecimal digits; reading looks the
 * name up and falls back to integer parsing. The table is the only shared state and is not changed
 * once built, so the calls can come in any order.
 */
#include "classlib/canvas/color_names.h"

#include "classlib/format/number_format.h"

#include <cstdio>
#include <strings.h>

namespace classlib {

const std::vector<TColorIdent>& ColorIdents() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the names are string literals and need no freeing.
    static const std::vector<TColorIdent> idents = {
        {clBlack, "clBlack"},
        {clMaroon, "clMaroon"},
        {clGreen, "clGreen"},
        {clOlive, "clOlive"},
        {clNavy, "clNavy"},
        {clPurple, "clPurple"},
        {clTeal, "clTeal"},
        {clGray, "clGray"},
        {clSilver, "clSilver"},
        {clRed, "clRed"},
        {clLime, "clLime"},
        {clYellow, "clYellow"},
        {clBlue, "clBlue"},
        {clFuchsia, "clFuchsia"},
        {clAqua, "clAqua"},
        {clWhite, "clWhite"},
        {clMoneyGreen, "clMoneyGreen"},
        {clSkyBlue, "clSkyBlue"},
        {clCream, "clCream"},
        {clMedGray, "clMedGray"},
        {clActiveBorder, "clActiveBorder"},
        {clActiveCaption, "clActiveCaption"},
        {clAppWorkSpace, "clAppWorkSpace"},
        {clBackground, "clBackground"},
        {clBtnFace, "clBtnFace"},
        {clBtnHighlight, "clBtnHighlight"},
        {clBtnShadow, "clBtnShadow"},
        {clBtnText, "clBtnText"},
        {clCaptionText, "clCaptionText"},
        {clDefault, "clDefault"},
        {clGradientActiveCaption, "clGradientActiveCaption"},
        {clGradientInactiveCaption, "clGradientInactiveCaption"},
        {clGrayText, "clGrayText"},
        {clHighlight, "clHighlight"},
        {clHighlightText, "clHighlightText"},
        {clHotLight, "clHotLight"},
        {clInactiveBorder, "clInactiveBorder"},
        {clInactiveCaption, "clInactiveCaption"},
        {clInactiveCaptionText, "clInactiveCaptionText"},
        {clInfoBk, "clInfoBk"},
        {clInfoText, "clInfoText"},
        {clMenu, "clMenu"},
        {clMenuBar, "clMenuBar"},
        {clMenuHighlight, "clMenuHighlight"},
        {clMenuText, "clMenuText"},
        {clNone, "clNone"},
        {clScrollBar, "clScrollBar"},
        {cl3DDkShadow, "cl3DDkShadow"},
        {cl3DLight, "cl3DLight"},
        {clWindow, "clWindow"},
        {clWindowFrame, "clWindowFrame"},
        {clWindowText, "clWindowText"},
    };
    return idents;
}

bool ColorToIdent(TColor color, std::string& ident) {
    // Scanned in table order: if two constants had the same value, the earlier entry would give
    // the name. Without a match `ident` keeps what it held.
    for (const TColorIdent& c : ColorIdents())
        if (c.value == color) {
            ident = c.name;
            return true;
        }
    return false;
}

bool IdentToColor(std::string_view ident, TColor& color) {
    for (const TColorIdent& c : ColorIdents()) {
        const std::string_view name(c.name);
        // The lengths are compared first, so "clMenu" does not match "clMenuBar"; the count also
        // bounds the comparison, since a string_view need not end in a null.
        if (name.size() == ident.size() &&
            strncasecmp(name.data(), ident.data(), ident.size()) == 0) {
            color = c.value;
            return true;
        }
    }
    return false;
}

std::string ColorToString(TColor color) {
    std::string ident;
    if (ColorToIdent(color, ident))
        return ident;
    // "$", eight digits and the terminating null take 10 of the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "$%08X", static_cast<uint32_t>(color));
    return text;
}

TColor StringToColor(std::string_view text) {
    TColor color = 0;
    // Names go first because StrToInt raises on them; empty text matches no name and goes on to it
    // too.
    if (IdentToColor(text, color))
        return color;
    return StrToInt(text);
}

} // namespace classlib
