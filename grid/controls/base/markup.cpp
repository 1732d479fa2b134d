/*
 * Walks the text once, character by character, collecting plain text in a run and tag parts in
 * their own buffers. A "<" puts the run out at the pen position in the current font; the tag that
 * follows then changes the canvas font, with a stack of saved styles to go back to. Painting,
 * measuring and link search share this path and move the pen alike, so their positions agree. The
 * colour routines turn names and hex texts into the colour values that the font tag needs.
 */
#include "grid/controls/base/markup.h"

#include "classlib/canvas/color_names.h"
#include "classlib/format/errors.h"
#include "classlib/format/number_format.h"
#include "grid/controls/base/color_names.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace grid {

using namespace classlib;

namespace {

std::u16string lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

THtmlTag tagOf(const std::u16string& name) {
    const std::u16string n = lower(name);
    if (n == u"a")
        return THtmlTag::htA;
    if (n == u"b")
        return THtmlTag::htB;
    if (n == u"br")
        return THtmlTag::htBr;
    if (n == u"font")
        return THtmlTag::htFont;
    if (n == u"i")
        return THtmlTag::htI;
    if (n == u"u")
        return THtmlTag::htU;
    // An unknown tag still saves a style when it opens, so its closing tag takes back that one and
    // not the style of a tag around it.
    return THtmlTag::htNone;
}

TTagParameter parameterOf(const std::u16string& name) {
    const std::u16string n = lower(name);
    if (n == u"color")
        return TTagParameter::tpColor;
    if (n == u"name")
        return TTagParameter::tpName;
    if (n == u"href")
        return TTagParameter::tpHref;
    if (n == u"size")
        return TTagParameter::tpSize;
    return TTagParameter::tpNone;
}

// One leading and one trailing double quote go, each only if present.
std::u16string unquote(std::u16string s) {
    if (!s.empty() && s.front() == u'"')
        s.erase(0, 1);
    if (!s.empty() && s.back() == u'"')
        s.pop_back();
    return s;
}

// A font state saved when a tag opens.
struct TStyle {
    std::u16string name;
    int size;
    TColor color;
    TFontStyles style;
};

class Renderer {
public:
    Renderer(TCanvas& canvas, const TRect& rect, const TPoint& point, const TIndent& indent,
             bool draw)
        : canvas_(canvas), rect_(rect), point_(point), indent_(indent), draw_(draw) {}

    ~Renderer() {
        // Whatever happened, the brush is solid again (the font stays as the tags left it).
        canvas_.Brush().SetStyle(TBrushStyle::bsSolid);
    }

    // Carries the pen through the text, then handles the tail, which no "<" has flushed.
    THtmlInfo run(const std::u16string& text) {
        x_ = rect_.Left + indent_.X;
        y_ = rect_.Top + indent_.Y;
        canvas_.Brush().SetStyle(TBrushStyle::bsClear);
        for (char16_t c : text) {
            if (!inTag_)
                outside(c);
            else
                inside(c);
        }
        if (!run_.empty() && draw_)
            output();
        x_ += GetTextWidth(canvas_, run_);
        result_.Width = std::max(result_.Width, x_);
        canvas_.Brush().SetStyle(TBrushStyle::bsSolid);
        styles_.clear();
        // After a text that ends with a tag the run is empty; the last tag's name is measured in
        // its place, so the last line still adds the height of some text in the current font.
        const std::u16string& measured = run_.empty() ? tagName_ : run_;
        result_.Height = GetTextHeight(canvas_, measured) + y_ - rect_.Top;
        return result_;
    }

private:
    void output() { canvas_.ExtTextOutW(x_, y_, 0, nullptr, run_); }

    // Must run before the tag is applied: the run belongs to the font that was set while it was
    // collected, and both its drawing and its width depend on that font.
    void flush() {
        if (draw_)
            output();
        x_ += GetTextWidth(canvas_, run_);
        result_.Width = std::max(result_.Width, x_);
        // The tallest run of the whole text so far; a line break does not reset it.
        lineHeight_ = std::max(lineHeight_, GetTextHeight(canvas_, run_));
        run_.clear();
    }

    void outside(char16_t c) {
        // Only inside() toggles the quote flag, so a quote left open in a tag turns the rest of
        // the text into plain text.
        if (c == u'<' && !inQuotes_) {
            inTag_ = true;
            tagName_.clear();
            flush();
        } else {
            run_ += c;
        }
    }

    // Each space or ">" applies the part that has just ended. In <font color="red" size=12> the
    // first space opens the font element and saves the style, the second sets the colour, and ">"
    // sets the size.
    void inside(char16_t c) {
        if (c == u'>') {
            // Ends the tag even inside quotes; the quote flag stays.
            const THtmlTag tag = tagOf(tagName_);
            // Comes before the flags are cleared, because apply() and what it calls read closing_
            // and inAttrValue_.
            apply(tag);
            closing_ = false;
            inAttrName_ = false;
            inAttrValue_ = false;
            inTag_ = false;
            // The ">" of the opening tag gets here too, but no text has moved the pen since
            // linkLeft_ was taken, so the span is empty and nothing matches. At the closing tag
            // the span is half open: a link from 40 to 75 includes 74 and not 75.
            if (!draw_ && tag == THtmlTag::htA) {
                linkRight_ = x_ - rect_.Left;
                linkBottom_ = y_ + lineHeight_ - rect_.Top;
                if (point_.X >= linkLeft_ && point_.Y >= linkTop_ && point_.X < linkRight_ &&
                    point_.Y < linkBottom_)
                    result_.Href = anchorHref_;
            }
        } else if (c == u' ' && !inQuotes_) {
            apply(tagOf(tagName_));
            attrName_.clear();
            attrValue_.clear();
            inAttrValue_ = false;
            inAttrName_ = true;
        } else if (c == u'=' && !inQuotes_) {
            inAttrValue_ = true;
            inAttrName_ = false;
            attrValue_.clear();
        } else if (c == u'/' && !inQuotes_) {
            // An href with slashes therefore needs quotes: a bare slash marks the tag as closing,
            // and attribute() then keeps no target.
            closing_ = true;
        } else {
            // The quote itself is stored with the value as well; unquote() takes it off later.
            if (c == u'"')
                inQuotes_ = !inQuotes_;
            if (inAttrValue_)
                attrValue_ += c;
            else if (inAttrName_)
                attrName_ += c;
            else
                tagName_ += c;
        }
    }

    void apply(THtmlTag tag) {
        if (inAttrValue_)
            attribute(tag, parameterOf(attrName_), attrValue_);
        else
            element(tag);
    }

    void element(THtmlTag tag) {
        // A break neither saves nor restores a style, and it is tested before closing_, so </br>
        // breaks the line too.
        if (tag == THtmlTag::htBr) {
            y_ += lineHeight_;
            x_ = rect_.Left + indent_.X;
            return;
        }
        TFont& font = canvas_.Font();
        // The tag's name plays no part here: any closing tag other than br restores the newest
        // saved style. After <b><i> a </b> takes off the italics and leaves the bold. With nothing
        // saved it does nothing.
        if (closing_) {
            if (!styles_.empty()) {
                const TStyle& top = styles_.back();
                font.SetColor(top.color);
                font.SetNameW(top.name);
                font.SetSize(top.size);
                font.SetStyle(top.style);
                styles_.pop_back();
            }
            return;
        }
        // Saved before anything changes. For a font tag the attributes arrive later, so the saved
        // style is the one from before them all.
        styles_.push_back(TStyle{font.NameW(), font.Size(), font.Color(), font.Style()});
        switch (tag) {
        case THtmlTag::htA:
            font.SetStyle(font.Style() | fsUnderline);
            font.SetColor(clBlue);
            linkLeft_ = x_ - rect_.Left;
            linkTop_ = y_ - rect_.Top;
            // A link reports its own target, whatever other tags stand inside it.
            anchorHref_.clear();
            break;
        case THtmlTag::htB:
            font.SetStyle(font.Style() | fsBold);
            break;
        case THtmlTag::htI:
            font.SetStyle(font.Style() | fsItalic);
            break;
        case THtmlTag::htU:
            font.SetStyle(font.Style() | fsUnderline);
            break;
        default:
            break;
        }
    }

    void attribute(THtmlTag tag, TTagParameter parameter, const std::u16string& raw) {
        const std::u16string value = unquote(raw);
        if (tag == THtmlTag::htA && parameter == TTagParameter::tpHref && !closing_)
            anchorHref_ = value;
        if (tag != THtmlTag::htFont)
            return;
        TFont& font = canvas_.Font();
        switch (parameter) {
        case TTagParameter::tpColor:
            font.SetColor(GetColorFromHTML(platform::wideToAnsi(value)));
            break;
        case TTagParameter::tpName:
            font.SetNameW(value);
            break;
        case TTagParameter::tpSize: {
            // A size that is no integer is left out rather than breaking the painting.
            int32_t size = 0;
            if (TryStrToInt(platform::wideToAnsi(value), size))
                font.SetSize(size);
            break;
        }
        default:
            break;
        }
    }

    TCanvas& canvas_;
    const TRect rect_;
    const TPoint point_;
    const TIndent indent_;
    const bool draw_;
    THtmlInfo result_;
    int x_ = 0;
    int y_ = 0;
    int lineHeight_ = 0;
    int linkLeft_ = 0, linkTop_ = 0, linkRight_ = 0, linkBottom_ = 0;
    // tagName_ keeps its text after ">" until the next "<"; run() relies on that for the height.
    std::u16string run_, tagName_, attrName_, attrValue_, anchorHref_;
    bool inTag_ = false, inQuotes_ = false, closing_ = false, inAttrName_ = false,
         inAttrValue_ = false;
    std::vector<TStyle> styles_;
};

} // namespace

THtmlInfo ProcessHTML(TCanvas& canvas, const TRect& rect, const std::u16string& text,
                      const TPoint& point, const TIndent& indent, bool draw) {
    Renderer renderer(canvas, rect, point, indent, draw);
    return renderer.run(text);
}

std::string GetHTMLColorName(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Names and values take turns in the table, hence the step of two. The key is in lower case,
    // so only names stored in lower case can match.
    for (size_t i = 0; i + 1 < WebColorNames.size(); i += 2)
        if (WebColorNames[i] == key)
            return std::string(WebColorNames[i + 1]);
    return name;
}

TColor GetColorFromHTML(const std::string& value) {
    const std::string s = GetHTMLColorName(value);
    // "#RRGGBB" read as the number $00RRGGBB, then red and blue change places.
    TColor rgb;
    try {
        // The first character is dropped without being looked at, so "#FF8000" becomes
        // "$00FF8000".
        rgb = StringToColor("$00" + (s.empty() ? std::string() : s.substr(1)));
    } catch (const EConvertError&) {
        return clNone;
    }
    const auto c = static_cast<uint32_t>(rgb);
    // Bytes 0 and 2 swap while the others stay: $00FF8000 becomes $000080FF, with red in the
    // lowest byte as TColor wants it.
    return static_cast<TColor>((c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu));
}

std::string HTMLColorToString(TColor color) {
    const COLORREF c = ColorToRGB(color);
    // Just enough for "#", six digits and the closing null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

} // namespace grid
