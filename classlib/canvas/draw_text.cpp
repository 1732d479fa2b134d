// Formatted text in a rectangle: line breaking, tabs, "&" prefixes, ellipses and alignment. Each
// line is put out as a clipped text run, so metafiles record it as ordinary text.
#include "classlib/canvas/canvas.h"
#include "platform/text_codec.h"

#include <algorithm>

namespace classlib {

namespace {

struct Line {
    std::u16string text;
    int underline = -1; // index of the prefixed character, -1 when none
};

constexpr char16_t kEllipsis[] = u"...";

class Formatter {
public:
    Formatter(const ResolvedFont& font, uint32_t flags, int maxWidth)
        : font_(font), flags_(flags), maxWidth_(maxWidth) {
        tabWidth_ = 8 * std::max(1, font.textMetric().tmAveCharWidth);
        if (flags & DT_TABSTOP)
            tabWidth_ = static_cast<int>((flags >> 8) & 0xFF) *
                        std::max(1, font.textMetric().tmAveCharWidth);
        if (tabWidth_ <= 0)
            tabWidth_ = 8 * std::max(1, font.textMetric().tmAveCharWidth);
    }

    // Width of a line, tabs expanded when asked.
    int width(std::u16string_view s) const {
        if (!(flags_ & DT_EXPANDTABS) || s.find(u'\t') == std::u16string_view::npos)
            return font_.width(s);
        int x = 0;
        size_t start = 0;
        while (true) {
            size_t tab = s.find(u'\t', start);
            x += font_.width(
                s.substr(start, tab == std::u16string_view::npos ? s.npos : tab - start));
            if (tab == std::u16string_view::npos)
                return x;
            x = (x / tabWidth_ + 1) * tabWidth_;
            start = tab + 1;
        }
    }

    int tabWidth() const { return tabWidth_; }

    // Splits a paragraph into lines no wider than the rectangle.
    void wrap(const Line& para, std::vector<Line>& out) const {
        const std::u16string& s = para.text;
        if (!(flags_ & DT_WORDBREAK) || (flags_ & DT_SINGLELINE) || width(s) <= maxWidth_) {
            out.push_back(para);
            return;
        }
        const bool keepLongWords = flags_ & (DT_WORD_ELLIPSIS | DT_END_ELLIPSIS | DT_PATH_ELLIPSIS);
        size_t pos = 0;
        while (pos < s.size()) {
            // The longest run of whole words from pos that fits.
            size_t end = pos;
            size_t i = pos;
            while (i < s.size()) {
                size_t wordEnd = i;
                while (wordEnd < s.size() && s[wordEnd] == u' ')
                    ++wordEnd;
                while (wordEnd < s.size() && s[wordEnd] != u' ')
                    ++wordEnd;
                if (width(std::u16string_view(s).substr(pos, wordEnd - pos)) > maxWidth_)
                    break;
                end = wordEnd;
                i = wordEnd;
            }
            if (end == pos) {
                // A word wider than the rectangle: cut it (or keep it whole for an ellipsis).
                size_t wordEnd = pos;
                while (wordEnd < s.size() && s[wordEnd] == u' ')
                    ++wordEnd;
                while (wordEnd < s.size() && s[wordEnd] != u' ')
                    ++wordEnd;
                if (keepLongWords) {
                    end = std::max(wordEnd, pos + 1);
                } else {
                    end = pos + 1;
                    while (end < wordEnd &&
                           width(std::u16string_view(s).substr(pos, end + 1 - pos)) <= maxWidth_)
                        ++end;
                }
            }
            Line line;
            line.text = s.substr(pos, end - pos);
            while (!line.text.empty() && line.text.back() == u' ')
                line.text.pop_back();
            if (para.underline >= 0 && static_cast<size_t>(para.underline) >= pos &&
                static_cast<size_t>(para.underline) < pos + line.text.size())
                line.underline = para.underline - static_cast<int>(pos);
            out.push_back(std::move(line));
            pos = end;
            while (pos < s.size() && s[pos] == u' ')
                ++pos;
        }
    }

    void ellipsize(Line& line) const {
        if (width(line.text) <= maxWidth_)
            return;
        std::u16string& s = line.text;
        if (flags_ & DT_PATH_ELLIPSIS) {
            size_t sep = s.find_last_of(u"\\/");
            std::u16string tail = sep == std::u16string::npos ? std::u16string() : s.substr(sep);
            std::u16string head = sep == std::u16string::npos ? s : s.substr(0, sep);
            if (tail.empty()) {
                // No folder part: keep both ends of the text.
                size_t keep = head.size();
                while (keep > 0) {
                    size_t front = (keep + 1) / 2;
                    std::u16string t = head.substr(0, front) + kEllipsis +
                                       head.substr(head.size() - (keep - front));
                    if (width(t) <= maxWidth_) {
                        s = t;
                        break;
                    }
                    --keep;
                }
                if (keep == 0)
                    s = kEllipsis;
            } else {
                size_t keep = head.size();
                while (keep > 0 && width(head.substr(0, keep) + kEllipsis + tail) > maxWidth_)
                    --keep;
                s = head.substr(0, keep) + kEllipsis + tail;
            }
            line.underline = -1;
            return;
        }
        if (flags_ & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
            size_t keep = s.size();
            auto fits = [&](size_t k) { return width(s.substr(0, k) + kEllipsis) <= maxWidth_; };
            if (flags_ & DT_WORD_ELLIPSIS) {
                // Cut at a word end when one fits.
                size_t k = s.size();
                while (k > 0) {
                    k = s.find_last_of(u' ', k - 1);
                    if (k == std::u16string::npos)
                        break;
                    if (fits(k)) {
                        keep = k;
                        break;
                    }
                }
                if (k == std::u16string::npos || k == 0)
                    while (keep > 0 && !fits(keep))
                        --keep;
            } else {
                while (keep > 0 && !fits(keep))
                    --keep;
            }
            s = s.substr(0, keep) + kEllipsis;
            if (line.underline >= static_cast<int>(keep))
                line.underline = -1;
        }
    }

private:
    const ResolvedFont& font_;
    uint32_t flags_;
    int maxWidth_;
    int tabWidth_;
};

// Takes out "&" prefixes: "&&" is one ampersand, "&x" marks x.
Line stripPrefixes(const std::u16string& text, int& underline) {
    Line out;
    underline = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&')
                underline = static_cast<int>(out.text.size());
        } else if (text[i] == u'&') {
            continue;
        }
        out.text.push_back(text[i]);
    }
    out.underline = underline;
    return out;
}

} // namespace

int TCanvas::DrawText(const std::string& text, TRect& rect, uint32_t flags) {
    return DrawTextW(platform::ansiToWide(text), rect, flags);
}

int TCanvas::DrawTextW(const std::u16string& text, TRect& rect, uint32_t flags,
                       std::u16string* modified) {
    auto rf = resolvedFont();
    const TTextMetric& tm = rf->textMetric();
    const int lineHeight = tm.tmHeight + ((flags & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    Formatter fmt(*rf, flags, rect.Width());

    // Measuring one line that nothing shortens or rewrites: its width alone, without the line
    // building below (best fit measures every cell of a column this way).
    constexpr uint32_t shortening = DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS;
    if ((flags & DT_CALCRECT) && (flags & DT_SINGLELINE) && !(flags & shortening) &&
        !(modified && (flags & DT_MODIFYSTRING)) &&
        ((flags & DT_NOPREFIX) || text.find(u'&') == std::u16string::npos)) {
        int widest = 0;
        if (text.find_first_of(u"\r\n") == std::u16string::npos) {
            widest = fmt.width(text);
        } else {
            std::u16string flat;
            for (char16_t c : text)
                if (c != u'\r' && c != u'\n')
                    flat.push_back(c);
            widest = fmt.width(flat);
        }
        const int total = text.empty() ? 0 : lineHeight;
        if (!text.empty() || !(flags & DT_WORDBREAK))
            rect.Right = rect.Left + widest;
        rect.Bottom = rect.Top + total;
        return total;
    }

    // Paragraphs: single line keeps everything on one line, otherwise CR, LF and CR LF break.
    std::vector<Line> paragraphs;
    {
        std::u16string source = text;
        if (flags & DT_SINGLELINE) {
            std::u16string flat;
            for (char16_t c : source)
                if (c != u'\r' && c != u'\n')
                    flat.push_back(c);
            source = flat;
        }
        size_t start = 0;
        while (start <= source.size()) {
            size_t br = (flags & DT_SINGLELINE) ? std::u16string::npos
                                                : source.find_first_of(u"\r\n", start);
            std::u16string part =
                source.substr(start, br == std::u16string::npos ? source.npos : br - start);
            Line para;
            if (flags & DT_NOPREFIX) {
                para.text = part;
            } else {
                int u;
                para = stripPrefixes(part, u);
                if (flags & DT_HIDEPREFIX)
                    para.underline = -1;
            }
            if (!(br == std::u16string::npos && part.empty() && !paragraphs.empty()))
                paragraphs.push_back(para);
            if (br == std::u16string::npos)
                break;
            start = br + 1;
            if (source[br] == u'\r' && start < source.size() && source[start] == u'\n')
                ++start;
        }
        if (text.empty())
            paragraphs.clear();
    }

    std::vector<Line> lines;
    for (const Line& para : paragraphs)
        fmt.wrap(para, lines);
    for (Line& line : lines)
        fmt.ellipsize(line);
    if (modified && (flags & DT_MODIFYSTRING) && !lines.empty())
        *modified = lines.front().text;

    const int total = static_cast<int>(lines.size()) * lineHeight;
    int widest = 0;
    for (const Line& line : lines)
        widest = std::max(widest, fmt.width(line.text));

    if (flags & DT_CALCRECT) {
        if (!lines.empty() || !(flags & DT_WORDBREAK))
            rect.Right = rect.Left + widest;
        rect.Bottom = rect.Top + total;
        return total;
    }

    int y = rect.Top;
    if (flags & DT_SINGLELINE) {
        if (flags & DT_VCENTER)
            y = rect.Top + (rect.Height() - lineHeight) / 2;
        else if (flags & DT_BOTTOM)
            y = rect.Bottom - lineHeight;
    }
    const int result = (flags & DT_SINGLELINE) && (flags & (DT_VCENTER | DT_BOTTOM))
                           ? y - rect.Top + lineHeight
                           : total;

    const bool clip = !(flags & DT_NOCLIP);
    const uint32_t align = TA_LEFT | TA_TOP | ((flags & DT_RTLREADING) ? TA_RTLREADING : 0);
    const uint32_t options =
        (clip ? ETO_CLIPPED : 0) | ((flags & DT_RTLREADING) ? ETO_RTLREADING : 0);
    for (const Line& line : lines) {
        const int w = fmt.width(line.text);
        int x = rect.Left;
        if (flags & DT_CENTER)
            x = rect.Left + (rect.Width() - w) / 2;
        else if (flags & DT_RIGHT)
            x = rect.Right - w;
        if (!(flags & DT_PREFIXONLY)) {
            // Tab-separated pieces go out one by one at their stops.
            size_t start = 0;
            int px = x;
            while (true) {
                size_t tab =
                    (flags & DT_EXPANDTABS) ? line.text.find(u'\t', start) : std::u16string::npos;
                std::u16string piece = line.text.substr(
                    start, tab == std::u16string::npos ? line.text.npos : tab - start);
                if (!piece.empty()) {
                    TTextRun run =
                        makeRun(px, y, align, options, clip ? &rect : nullptr, piece, nullptr);
                    devText(run);
                }
                if (tab == std::u16string::npos)
                    break;
                const int used = fmt.width(std::u16string_view(line.text).substr(0, tab));
                px = x + (used / fmt.tabWidth() + 1) * fmt.tabWidth();
                start = tab + 1;
            }
        }
        if (line.underline >= 0 && static_cast<size_t>(line.underline) < line.text.size()) {
            const int ux = x + fmt.width(std::u16string_view(line.text).substr(0, line.underline));
            const int uw = rf->width(std::u16string_view(line.text).substr(line.underline, 1));
            TRect bar(ux, y + tm.tmAscent + 1, ux + uw, y + tm.tmAscent + 2);
            if (clip)
                IntersectRect(bar, bar, rect);
            if (!bar.IsEmpty()) {
                TBrush saved;
                saved.Assign(brush_);
                brush_.SetStyle(TBrushStyle::bsSolid);
                brush_.SetColor(textColor_);
                const int bk = bkMode_;
                const TColor bc = bkColor_;
                devFillRect(bar);
                brush_.Assign(saved);
                bkMode_ = bk;
                bkColor_ = bc;
            }
        }
        y += lineHeight;
    }
    return result;
}

} // namespace classlib
