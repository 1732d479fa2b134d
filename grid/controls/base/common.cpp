/*
 * Measures text, drives hint windows, cleans and classifies typed numbers, splits name=value lines
 * and does small integer and rectangle work for the grid's controls. The routines stand alone,
 * calling none of each other and keeping no state. Number cleaning and classification read the
 * decimal separator from the format settings at each call, so their results follow a change of
 * those settings.
 */
#include "grid/controls/base/common.h"

#include "classlib/component/strings.h"
#include "classlib/controls/popup.h"
#include "classlib/format/errors.h"
#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "platform/text_codec.h"

#include <QWidget>

namespace grid {

using namespace classlib;

int GetTextWidth(TCanvas& canvas, const std::u16string& text) {
    return canvas.TextExtentW(text).cx;
}

int GetTextHeight(TCanvas& canvas, const std::u16string& text) {
    return canvas.TextExtentW(text).cy;
}

int GetMultilineTextWidth(TCanvas& canvas, const std::u16string& text) {
    // Measured as a zero-terminated text.
    const std::u16string whole = text.substr(0, text.find(u'\0'));
    // With DT_CALCRECT the call paints nothing and writes the extent it needs into r, so r may
    // start empty.
    TRect r;
    canvas.DrawTextW(whole, r, DT_CALCRECT);
    return r.Right - r.Left;
}

void ActivateHint(THintWindow* hintWindow, const TRect& rect, std::u16string text) {
    if (hintWindow)
        hintWindow->ActivateHint(rect, std::move(text));
}

TRect CalcHintRect(THintWindow* hintWindow, int maxWidth, const std::u16string& text) {
    if (!hintWindow)
        throw Exception("No hint window to measure the hint with");
    return hintWindow->CalcHintRect(maxWidth, text);
}

void DeactivateHint(THintWindow* hintWindow) {
    if (hintWindow)
        hintWindow->ReleaseHandle();
}

double GetValidNumber(const std::string& text, bool allowDecimals, bool allowSign, double lower,
                      double upper) {
    const char separator = FormatSettings().DecimalSeparator;
    std::string s = text;
    bool separatorSeen = false;
    size_t i = 0;
    // The index moves on only past a kept character; after an erase the next one has slid into the
    // same place. A sign behind dropped characters therefore still counts as leading: "a-5"
    // becomes "-5" when signs are allowed.
    while (i < s.size()) {
        const char c = s[i];
        bool keep;
        if (c == separator) {
            keep = allowDecimals && !separatorSeen;
            // Only the first separator can stay: with '.' as separator, "1.2.3" becomes "1.23".
            separatorSeen = true;
        } else if (c == '+' || c == '-') {
            keep = allowSign && i == 0;
        } else {
            keep = c == '\b' || (c >= '0' && c <= '9');
        }
        if (keep)
            ++i;
        else
            s.erase(i, 1);
    }
    if (s.empty() || s == "-" || s == "+")
        s.assign(1, '0');
    double value = StrToFloat(s);
    if (lower != 0 || upper != 0) {
        if (value > upper)
            value = upper;
        if (value < lower)
            value = lower;
    }
    return value;
}

TDataKind GetDataKind(const std::string& text) {
    const char separator = FormatSettings().DecimalSeparator;
    // Both kinds start as possible and characters strike them out: "-12" stays an integer, "1.5"
    // is a float, "1.2.3" and "1-2" are strings.
    bool integer = true, floating = true, separatorSeen = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool sign = c == '+' || c == '-';
        const bool digit = c >= '0' && c <= '9';
        if ((!sign && !digit && c != separator) || (sign && i > 0)) {
            integer = floating = false;
        } else if (c == separator) {
            integer = false;
            if (separatorSeen)
                floating = false;
            separatorSeen = true;
        }
    }
    if (integer)
        return TDataKind::dkInteger;
    return floating ? TDataKind::dkFloat : TDataKind::dkString;
}

std::string ValueFromIndex(const TStringList& strings, int index) {
    if (index < 0)
        return std::string();
    const std::string& line = strings.Strings(index);
    const size_t eq = line.find('=');
    // For "key=val" the name length is 3 and the value starts at 4; "key=" has nothing after
    // position 3 and gives "".
    const size_t nameLength = eq == std::string::npos ? 0 : eq;
    return nameLength + 1 >= line.size() ? std::string() : line.substr(nameLength + 1);
}

std::string ValueFromPair(const std::u16string& pair) {
    const size_t eq = pair.find(u'=');
    return platform::wideToAnsi(eq == std::u16string::npos ? pair : pair.substr(eq + 1));
}

void Exchange(int& a, int& b) {
    std::swap(a, b);
}

bool ParentFormActive(const QWidget* control) {
    const QWidget* form = control ? control->window() : nullptr;
    return form && form->isActiveWindow();
}

void ResizeRect(TRect& rect, int dLeft, int dTop, int dRight, int dBottom) {
    rect.Left += dLeft;
    rect.Top += dTop;
    rect.Right += dRight;
    rect.Bottom += dBottom;
}

void SetRange(int& value, int min, int max) {
    // The upper limit is tested last, so it wins if the limits cross: 7 with min 10 and max 5
    // becomes 10, then 5.
    if (value < min)
        value = min;
    if (value > max)
        value = max;
}

} // namespace grid
