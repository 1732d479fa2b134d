// Formatted text in a rectangle: line breaking, tabs, "&" prefixes, ellipses and alignment. Each
// line is put out as a clipped text run, so metafiles record it as ordinary text.
#include "classlib/canvas/canvas.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

namespace classlib {

// Whether bidirectional layout may move characters of the text away from their place in it:
// letters of right-to-left scripts and the direction marks and embeddings.
bool TextMayReorder(std::u16string_view text) {
    for (char16_t c : text) {
        if (c < 0x0590)
            continue;
        if (c <= 0x08FF || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
            c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069) || (c >= 0xD802 && c <= 0xD803) ||
            (c >= 0xD83A && c <= 0xD83B))
            return true;
    }
    return false;
}

namespace {

// A line (or a paragraph) as a view: of the caller's text where it is a piece of it, else of a
// text kept in the layout's store. A megabyte in a cell is not copied to be laid out.
struct Line {
    std::u16string_view text;
    int underline = -1; // index of the prefixed character, -1 when none
};

// Texts the lines see that are not pieces of the caller's: they stay where they are made.
using TextStore = std::deque<std::u16string>;

std::u16string_view kept(TextStore& store, std::u16string text) {
    return store.emplace_back(std::move(text));
}

constexpr char16_t kEllipsis[] = u"...";

// Where the next line break (CR or LF) is from `from` on; npos when there is none. Read in
// blocks whose test compiles to a few vector compares: a paragraph of a megabyte is searched to
// its end at every layout.
size_t findBreak(std::u16string_view s, size_t from = 0) {
    constexpr size_t kBlock = 32;
    size_t i = from;
    for (; i + kBlock <= s.size(); i += kBlock) {
        unsigned hit = 0;
        for (size_t k = 0; k < kBlock; ++k) {
            const unsigned c = s[i + k];
            hit |= (c == u'\r') | (c == u'\n');
        }
        if (hit)
            break;
    }
    for (; i < s.size(); ++i)
        if (s[i] == u'\r' || s[i] == u'\n')
            return i;
    return std::u16string_view::npos;
}

// The largest k in [0, n] for which fits(k) holds, where fits holds up to some k and not after
// (fits(0) is taken for granted). Candidates grow by doubling, then the step is halved: no text
// measured is much longer than what fits, however long the whole.
template <class Fits> size_t largestFitting(size_t n, Fits fits) {
    size_t lo = 0;     // fits
    size_t hi = n + 1; // does not fit, once known
    for (size_t probe = 1; lo < n; probe *= 2) {
        const size_t k = std::min(probe, n);
        if (!fits(k)) {
            hi = k;
            break;
        }
        lo = k;
    }
    if (hi == n + 1)
        return lo;
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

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

    // Measures a line as it grows a character at a time, exactly as width() measures it whole:
    // each stretch between tabs rounded once, a tab going on to the next stop.
    class Meter {
    public:
        explicit Meter(const Formatter& f) : f_(f) {}
        // Adds the character at i; returns the units it took.
        size_t add(std::u16string_view s, size_t i) {
            if (s[i] == u'\t' && (f_.flags_ & DT_EXPANDTABS)) {
                base_ = (width() / f_.tabWidth_ + 1) * f_.tabWidth_;
                run_ = 0;
                return 1;
            }
            size_t units = 1;
            run_ += f_.font_.advanceAt(s, i, units);
            return units;
        }
        int width() const {
            return static_cast<int>(std::min<double>(base_ + std::round(run_), INT32_MAX));
        }
        // width() > limit, without rounding at every character: the stretch since the last tab
        // rounds above what is left of the limit once it reaches half a pixel beyond it.
        bool over(int limit) const { return run_ >= static_cast<double>(limit - base_) + 0.5; }

    private:
        const Formatter& f_;
        int64_t base_ = 0;
        double run_ = 0;
    };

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

    // The line's width when it is at most `limit`, else limit + 1, read only as far as that
    // takes.
    int widthUpTo(std::u16string_view s, int limit) const {
        if (!(flags_ & DT_EXPANDTABS))
            return font_.widthUpTo(s, limit);
        Meter m(*this);
        for (size_t i = 0; i < s.size();) {
            i += m.add(s, i);
            if (m.over(limit))
                return limit + 1;
        }
        return std::min(m.width(), limit + 1);
    }

    // Whether the line is wider than `limit`, read only as far as that takes.
    bool wider(std::u16string_view s, int limit) const { return widthUpTo(s, limit) > limit; }

    int tabWidth() const { return tabWidth_; }

    // Splits a paragraph into lines no wider than the rectangle, until `out` holds `most` lines.
    // Each line is measured as it grows, so that a long paragraph costs its length, not its
    // length times its words.
    void wrap(const Line& para, std::vector<Line>& out, size_t most) const {
        const std::u16string_view s = para.text;
        if (!(flags_ & DT_WORDBREAK) || (flags_ & DT_SINGLELINE) || !wider(s, maxWidth_)) {
            out.push_back(para);
            return;
        }
        const bool keepLongWords = flags_ & (DT_WORD_ELLIPSIS | DT_END_ELLIPSIS | DT_PATH_ELLIPSIS);
        const std::u16string_view view = s;
        size_t pos = 0;
        while (pos < s.size() && out.size() < most) {
            // The longest run of whole words from pos that fits: the word that makes the run
            // too wide ends it (the run only grows wider, so it ends where it first is).
            Meter m(*this);
            size_t end = pos;
            size_t i = pos;
            while (i < s.size()) {
                size_t wordEnd = i;
                bool over = false;
                while (wordEnd < s.size() && s[wordEnd] == u' ' && !over) {
                    wordEnd += m.add(view, wordEnd);
                    over = m.over(maxWidth_);
                }
                while (wordEnd < s.size() && s[wordEnd] != u' ' && !over) {
                    wordEnd += m.add(view, wordEnd);
                    over = m.over(maxWidth_);
                }
                if (over)
                    break;
                end = wordEnd;
                i = wordEnd;
            }
            if (end == pos) {
                // A word wider than the rectangle: cut it where it leaves the rectangle (or keep
                // it whole for an ellipsis). A run without spaces (a code, a path, Chinese text)
                // may be a megabyte long: the cut reads only what goes on the line.
                size_t wordStart = pos;
                while (wordStart < s.size() && s[wordStart] == u' ')
                    ++wordStart;
                if (keepLongWords) {
                    size_t wordEnd = wordStart;
                    while (wordEnd < s.size() && s[wordEnd] != u' ')
                        ++wordEnd;
                    end = std::max(wordEnd, pos + 1);
                } else {
                    Meter cut(*this);
                    end = pos + cut.add(view, pos);
                    while (end < s.size() && (end < wordStart || s[end] != u' ')) {
                        const size_t units = cut.add(view, end);
                        if (cut.over(maxWidth_))
                            break;
                        end += units;
                    }
                }
            }
            Line line;
            line.text = s.substr(pos, end - pos);
            while (!line.text.empty() && line.text.back() == u' ')
                line.text.remove_suffix(1);
            if (para.underline >= 0 && static_cast<size_t>(para.underline) >= pos &&
                static_cast<size_t>(para.underline) < pos + line.text.size())
                line.underline = para.underline - static_cast<int>(pos);
            out.push_back(line);
            pos = end;
            while (pos < s.size() && s[pos] == u' ')
                ++pos;
        }
    }

    // Shortens a line wider than the rectangle with an ellipsis. The longest part that fits is
    // searched among growing candidates, so that only about what shows is ever measured.
    void ellipsize(Line& line, TextStore& store) const {
        if (!wider(line.text, maxWidth_))
            return;
        const std::u16string_view s = line.text;
        auto fitsWhole = [&](const std::u16string& candidate) {
            return !wider(candidate, maxWidth_);
        };
        if (flags_ & DT_PATH_ELLIPSIS) {
            const size_t sep = s.find_last_of(u"\\/");
            const std::u16string_view tail = sep == s.npos ? std::u16string_view() : s.substr(sep);
            const std::u16string_view head = sep == s.npos ? s : s.substr(0, sep);
            if (tail.empty()) {
                // No folder part: keep both ends of the text, the front one unit ahead.
                auto ends = [&](size_t keep) {
                    const size_t front = (keep + 1) / 2;
                    std::u16string t(head.substr(0, front));
                    t += kEllipsis;
                    t += head.substr(head.size() - (keep - front));
                    return t;
                };
                const size_t keep = largestFitting(
                    head.size(), [&](size_t k) { return fitsWhole(ends(k)); });
                line.text = kept(store, keep == 0 ? std::u16string(kEllipsis) : ends(keep));
            } else {
                auto joined = [&](size_t keep) {
                    std::u16string t(head.substr(0, keep));
                    t += kEllipsis;
                    t += tail;
                    return t;
                };
                const size_t keep = largestFitting(
                    head.size(), [&](size_t k) { return fitsWhole(joined(k)); });
                line.text = kept(store, joined(keep));
            }
            line.underline = -1;
            return;
        }
        if (flags_ & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
            auto cut = [&](size_t keep) { return std::u16string(s.substr(0, keep)) + kEllipsis; };
            size_t keep = largestFitting(s.size(), [&](size_t k) { return fitsWhole(cut(k)); });
            if (flags_ & DT_WORD_ELLIPSIS) {
                // Cut at the last word end that fits, when there is one after the first unit.
                const size_t space = s.find_last_of(u' ', keep);
                if (space != s.npos && space > 0)
                    keep = space;
            }
            line.text = kept(store, cut(keep));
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

// A piece of a line longer than this is laid out only where it can show.
constexpr size_t kLongPiece = 1024;

// A part of a long piece of a line that can show, to be put out at `x` in its own direction.
struct SeenRun {
    int x;
    std::u16string_view text;
    bool rightToLeft;
};

// Of a long piece of a line put out at x, the part that can show between `left` and `right`
// (with a margin for the shapes of the characters at the edges): shaping a megabyte to show
// forty characters takes seconds. `x` moves to where the part starts. Walked from the piece's
// right edge when that is known and nearer. Left to right only.
std::u16string_view seenPart(const ResolvedFont& font, std::u16string_view piece, int& x,
                             std::optional<double> pieceRight, int left, int right) {
    constexpr size_t kMargin = 32;
    if (piece.size() <= kLongPiece || TextMayReorder(piece))
        return piece;
    auto back = [&](size_t i) { // onto the start of a surrogate pair
        return i > 0 && i < piece.size() && QChar::isLowSurrogate(piece[i]) ? i - 1 : i;
    };
    size_t from = 0, to = piece.size();
    if (pieceRight && *pieceRight - right < left - x) {
        double pos = *pieceRight;
        size_t i = piece.size(), units = 1;
        size_t lastSeen = i;
        while (i > 0) {
            const double next = pos - font.advanceBefore(piece, i, units);
            if (next <= right)
                break;
            pos = next;
            i -= units;
            lastSeen = i;
        }
        while (i > 0 && pos > left) {
            pos -= font.advanceBefore(piece, i, units);
            i -= units;
        }
        from = back(i > kMargin ? i - kMargin : 0);
        to = back(std::min(piece.size(), lastSeen + kMargin));
        x = static_cast<int>(std::lround(*pieceRight)) - font.width(piece.substr(from));
        return piece.substr(from, to - from);
    }
    double pos = x;
    size_t i = 0, units = 1;
    size_t firstSeen = 0;
    while (i < piece.size()) {
        const double next = pos + font.advanceAt(piece, i, units);
        if (next >= left)
            break;
        pos = next;
        i += units;
        firstSeen = i;
    }
    while (i < piece.size() && pos < right) {
        pos += font.advanceAt(piece, i, units);
        i += units;
    }
    from = back(firstSeen > kMargin ? firstSeen - kMargin : 0);
    to = back(std::min(piece.size(), i + kMargin));
    x += font.width(piece.substr(0, from));
    return piece.substr(from, to - from);
}

// Units of text the bidirectional algorithm read in this thread.
thread_local size_t bidiUnitsAnalysed = 0;
// Whether long lines of both directions are analysed whole in this thread (what the layout of
// the part that shows must equal).
thread_local bool bidiWhole = false;

// The bidirectional algorithm over a text in a paragraph of the given direction.
class BidiText {
public:
    BidiText(std::u16string_view text, bool rightToLeft) {
        bidiUnitsAnalysed += text.size();
        UErrorCode status = U_ZERO_ERROR;
        bidi_ = ubidi_openSized(static_cast<int32_t>(text.size()), 0, &status);
        if (U_SUCCESS(status))
            ubidi_setPara(bidi_, reinterpret_cast<const UChar*>(text.data()),
                          static_cast<int32_t>(text.size()), rightToLeft ? UBIDI_RTL : UBIDI_LTR,
                          nullptr, &status);
        runs_ = U_SUCCESS(status) ? ubidi_countRuns(bidi_, &status) : 0;
        ok_ = U_SUCCESS(status);
    }
    ~BidiText() {
        if (bidi_)
            ubidi_close(bidi_);
    }
    BidiText(const BidiText&) = delete;
    BidiText& operator=(const BidiText&) = delete;

    bool ok() const { return ok_; }
    int level(size_t i) const { return ubidi_getLevelAt(bidi_, static_cast<int32_t>(i)); }
    int32_t runs() const { return runs_; }
    // The visual run r from the left: where it starts in the text, its length and direction.
    bool run(int32_t r, size_t& start, size_t& length) const {
        int32_t s = 0, l = 0;
        const bool rtl = ubidi_getVisualRun(bidi_, r, &s, &l) == UBIDI_RTL;
        start = static_cast<size_t>(s);
        length = static_cast<size_t>(l);
        return rtl;
    }

private:
    UBiDi* bidi_ = nullptr;
    int32_t runs_ = 0;
    bool ok_ = false;
};

// Of a piece of a line laid out in both directions (right-to-left letters, or a right-to-left
// paragraph) with its left edge at x, the parts that can show between `left` and `right` (with
// a margin for the shapes of the characters at the edges), each a piece of one direction run
// at the place the layout of the piece puts it. Only what shows is shaped and drawn. Runs are
// placed by the characters' advances, as the line is measured.
std::vector<SeenRun> bidiRuns(const ResolvedFont& font, std::u16string_view piece, double x,
                              int left, int right, bool rightToLeft) {
    constexpr size_t kMargin = 32;
    std::vector<SeenRun> out;
    const BidiText bidi(piece, rightToLeft);
    if (!bidi.ok()) {
        out.push_back({static_cast<int>(std::lround(x)), piece, rightToLeft});
        return out;
    }
    double pos = x;
    for (int32_t r = 0; r < bidi.runs() && pos < right; ++r) {
        size_t start = 0, length = 0;
        const bool rtl = bidi.run(r, start, length);
        const std::u16string_view run = piece.substr(start, length);
        // Walked from its left edge on the screen: a right-to-left run from its logical end.
        // `from` and `to` (logical, exclusive) grow over the characters that show.
        size_t seenFrom = 0, seenTo = 0; // in visual units from the run's left edge
        double seenAt = 0;
        bool seen = false;
        size_t walked = 0;
        while (walked < run.size() && pos < right) {
            size_t units = 1;
            const double advance = rtl ? font.advanceBefore(run, run.size() - walked, units)
                                       : font.advanceAt(run, walked, units);
            if (!seen && pos + advance >= left) {
                seen = true;
                seenFrom = walked;
                seenAt = pos;
            }
            pos += advance;
            walked += units;
        }
        if (!seen)
            continue;
        seenTo = walked;
        // A margin on both sides; the part's left edge moves left over the margin before it.
        size_t before = 0;
        while (before < kMargin && seenFrom > 0) {
            size_t units = 1;
            seenAt -= rtl ? font.advanceAt(run, run.size() - seenFrom, units)
                          : font.advanceBefore(run, seenFrom, units);
            seenFrom -= units;
            ++before;
        }
        for (size_t after = 0; after < kMargin && seenTo < run.size(); ++after) {
            size_t units = 1;
            if (rtl)
                font.advanceBefore(run, run.size() - seenTo, units);
            else
                font.advanceAt(run, seenTo, units);
            seenTo += units;
        }
        const std::u16string_view part = rtl ? run.substr(run.size() - seenTo, seenTo - seenFrom)
                                             : run.substr(seenFrom, seenTo - seenFrom);
        out.push_back({static_cast<int>(std::lround(seenAt)), part, rtl});
    }
    return out;
}

// Whether the text holds an embedding, override or isolate: their levels reach any distance.
bool hasEmbeddings(std::u16string_view text) {
    unsigned hit = 0;
    for (const char16_t c : text) {
        const unsigned u = c;
        hit |= (u - 0x202Au <= 4u) | (u - 0x2066u <= 3u);
    }
    return hit != 0;
}

// Of each character of the basic plane, its bidirectional class and whether it is a bracket
// that can pair (kPairable), in a table made once: a line may be a megabyte long.
constexpr uint8_t kPairable = 0x80;
const uint8_t* characterKinds() {
    static const std::vector<uint8_t> kinds = [] {
        std::vector<uint8_t> t(0x10000);
        for (UChar32 c = 0; c < 0x10000; ++c) {
            uint8_t kind = static_cast<uint8_t>(u_charDirection(c));
            if (u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE) != U_BPT_NONE)
                kind |= kPairable;
            t[static_cast<size_t>(c)] = kind;
        }
        return t;
    }();
    return kinds.data();
}

// The layout of a long line of both directions where it shows, without the bidirectional
// algorithm over the whole line. In a text without embeddings a letter of the paragraph's
// direction (a left-to-right letter in a left-to-right paragraph, a right-to-left one in a
// right-to-left paragraph) stays at the paragraph's level whatever surrounds it, and what lies
// between two such letters is resolved by what lies between them: the stretch from one to the
// next is laid out alone exactly as in the whole line, and sits on the screen where the
// advances of everything before it (in the paragraph's direction) put it. Where no such letter
// lies near what shows (a long text of the other direction), what shows lies in one block of
// the other direction, whose own letters cut it in the same way.
class BidiWindow {
public:
    BidiWindow(const ResolvedFont& font, std::u16string_view text, bool rightToLeft, int left,
               int right)
        : font_(font), text_(text), rtl_(rightToLeft), left_(left), right_(right),
          kinds_(characterKinds()) {}

    // The parts that show of the line put out from `x`, its right edge at `lineRight` when that
    // is known; false when the line must be analysed whole.
    bool layout(double x, std::optional<double> lineRight, std::vector<SeenRun>& out) const {
        if (hasEmbeddings(text_))
            return false;
        const Block line{0, text_.size(), rtl_, x, lineRight};
        size_t lo = 0, hi = 0;
        if (!shown(line, lo, hi))
            return true;
        std::optional<size_t> from = stopBefore(lo, 0, rtl_);
        std::optional<size_t> to = stopAfter(hi, text_.size(), rtl_);
        if (from && to) {
            if (!closeBrackets(*from, *to, 0, text_.size(), rtl_))
                return false;
            toClusters(*from, *to, 0, text_.size());
            place(line, *from, *to, out);
            return true;
        }
        return inBlock(line, lo, hi, out);
    }

private:
    // A stretch [a, b) that the layout places whole, its characters going right to left when
    // `reversed`, with its left edge on the screen, and its right edge when that is known.
    struct Block {
        size_t a, b;
        bool reversed;
        double left;
        std::optional<double> right;
    };

    // Characters taken beyond what shows: twice the margin the layout of the runs keeps, so that
    // a run is cut where the whole line's layout cuts it (a cut inside a word of joined letters
    // shapes its last letters differently).
    static constexpr size_t kMargin = 64;
    static constexpr size_t kReach = 4096; // units searched for a letter that cuts a block

    size_t unitsAt(size_t i) const { return ResolvedFont::UnitsAt(text_, i); }
    size_t unitsBefore(size_t end) const { return ResolvedFont::UnitsBefore(text_, end); }
    UCharDirection direction(size_t i) const {
        if (QChar::isHighSurrogate(text_[i]) && unitsAt(i) == 2)
            return u_charDirection(
                static_cast<UChar32>(QChar::surrogateToUcs4(text_[i], text_[i + 1])));
        return static_cast<UCharDirection>(kinds_[text_[i]] & ~kPairable);
    }
    // A letter that keeps a level of the parity whatever surrounds it: a left-to-right one the
    // even levels, a right-to-left one the odd.
    static bool strong(UCharDirection d, bool odd) {
        return odd ? (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) : d == U_LEFT_TO_RIGHT;
    }
    double width(size_t a, size_t b) const {
        double sum = 0;
        for (size_t i = a, units = 1; i < b; i += units)
            sum += font_.advanceAt(text_, i, units);
        return sum;
    }

    // The logical range [lo, hi) of the block's characters that show, and a margin more; false
    // when none shows. Walked from the edge of the block nearer to what shows.
    bool shown(const Block& k, size_t& lo, size_t& hi) const {
        const bool fromRight = k.right && *k.right - right_ < left_ - k.left;
        const bool fromEnd = fromRight != k.reversed;
        // Distances from that edge at which characters start to show and past which none does.
        const double skip = fromRight ? *k.right - right_ : left_ - k.left;
        const double stop = fromRight ? *k.right - left_ : right_ - k.left;
        size_t i = fromEnd ? k.b : k.a;
        auto more = [&] { return fromEnd ? i > k.a : i < k.b; };
        auto advance = [&](size_t& units) {
            return fromEnd ? font_.advanceBefore(text_, i, units)
                           : font_.advanceAt(text_, i, units);
        };
        double d = 0;
        size_t units = 1;
        while (more()) {
            const double a = advance(units);
            if (d + a > skip)
                break;
            d += a;
            i = fromEnd ? i - units : i + units;
        }
        const size_t first = i;
        while (more() && d < stop) {
            d += advance(units);
            i = fromEnd ? i - units : i + units;
        }
        if (i == first)
            return false;
        lo = std::min(i, first);
        hi = std::max(i, first);
        for (size_t n = 0; n < kMargin && lo > k.a; ++n)
            lo -= unitsBefore(lo);
        for (size_t n = 0; n < kMargin && hi < k.b; ++n)
            hi += unitsAt(hi);
        return true;
    }

    // The start of the last letter of the parity in [floor, end), or nullopt; searched no further
    // back than `reach` units.
    std::optional<size_t> lastStrong(size_t end, size_t floor, bool odd,
                                     size_t reach = SIZE_MAX) const {
        for (size_t i = end; i > floor && end - i < reach;) {
            i -= unitsBefore(i);
            if (strong(direction(i), odd))
                return i;
        }
        return std::nullopt;
    }
    // The start of the first letter of the parity in [begin, ceiling), or nullopt; searched no
    // further than `reach` units.
    std::optional<size_t> firstStrong(size_t begin, size_t ceiling, bool odd,
                                      size_t reach = SIZE_MAX) const {
        for (size_t i = begin; i < ceiling && i - begin < reach; i += unitsAt(i))
            if (strong(direction(i), odd))
                return i;
        return std::nullopt;
    }
    // Where a stretch holding the character at `lo` can start: at the nearest letter of the
    // parity at or before it, or at `floor` when that is near; nullopt when neither is.
    std::optional<size_t> stopBefore(size_t lo, size_t floor, bool odd) const {
        if (const auto at = lastStrong(lo + unitsAt(lo), floor, odd, kReach))
            return at;
        return lo - floor < kReach ? std::optional<size_t>(floor) : std::nullopt;
    }
    // Where a stretch holding the character before `hi` can end: after the nearest letter of
    // the parity at or after it, or at `ceiling` when that is near; nullopt when neither is.
    std::optional<size_t> stopAfter(size_t hi, size_t ceiling, bool odd) const {
        if (const auto at = firstStrong(hi - unitsBefore(hi), ceiling, odd, kReach))
            return *at + unitsAt(*at);
        return ceiling - hi < kReach ? std::optional<size_t>(ceiling) : std::nullopt;
    }

    // The brackets the algorithm pairs (a closing one with the nearest open one of its kind, the
    // ones opened after that dropped, however many are open: ICU sets no limit), by position,
    // each with its partner: a pair takes its direction from what it encloses and what comes
    // before it, at any distance.
    using Brackets = std::vector<std::pair<size_t, size_t>>;
    static UChar32 sameBracket(UChar32 c) { // the canonical equivalents of the angle brackets
        return c == 0x2329 ? 0x3008 : c == 0x232A ? 0x3009 : c;
    }
    const Brackets& brackets() const {
        if (brackets_)
            return *brackets_;
        Brackets found;
        struct Open {
            UChar32 closer;
            size_t at;
        };
        std::vector<Open> open;
        constexpr uint8_t paragraphBreak = U_BLOCK_SEPARATOR;
        for (size_t i = 0; i < text_.size(); ++i) {
            const char16_t c = text_[i];
            const uint8_t kind = kinds_[c];
            if (!(kind & kPairable)) {
                if (kind == paragraphBreak)
                    open.clear();
                continue;
            }
            const auto type = static_cast<UBidiPairedBracketType>(
                u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE));
            if (type == U_BPT_OPEN) {
                open.push_back({sameBracket(u_getBidiPairedBracket(c)), i});
            } else if (type == U_BPT_CLOSE) {
                for (size_t j = open.size(); j-- > 0;) {
                    if (open[j].closer == sameBracket(c)) {
                        found.emplace_back(open[j].at, i);
                        found.emplace_back(i, open[j].at);
                        open.resize(j);
                        break;
                    }
                }
            }
        }
        std::sort(found.begin(), found.end());
        brackets_ = std::move(found);
        return *brackets_;
    }
    // Widens [a, b) to the letters of the parity around the partners of its brackets paired
    // outside it, until none is (not past `floor` and `ceiling`); false when that reaches too
    // far.
    bool closeBrackets(size_t& a, size_t& b, size_t floor, size_t ceiling, bool odd) const {
        const Brackets& pairs = brackets();
        for (bool moved = true; moved;) {
            if (b - a > 4 * kReach)
                return false;
            moved = false;
            auto it = std::lower_bound(pairs.begin(), pairs.end(), std::pair<size_t, size_t>(a, 0));
            for (; it != pairs.end() && it->first < b; ++it) {
                const size_t partner = it->second;
                if (partner < a) {
                    if (partner < floor)
                        return false;
                    a = lastStrong(partner + 1, floor, odd).value_or(floor);
                    moved = true;
                } else if (partner >= b) {
                    if (partner >= ceiling)
                        return false;
                    const auto end = firstStrong(partner, ceiling, odd);
                    b = end ? *end + unitsAt(*end) : ceiling;
                    moved = true;
                }
                if (moved)
                    break;
            }
        }
        return true;
    }
    // Widens [a, b) to the places where no shape reaches across (not past `floor` and
    // `ceiling`): a stretch cut inside a word of joined letters would shape its ends otherwise
    // than the whole line does. The letters taken on are of the direction of those at the cut.
    void toClusters(size_t& a, size_t& b, size_t floor, size_t ceiling) const {
        for (size_t n = 0; a > floor && n < kReach && !ResolvedFont::ClusterBoundary(text_, a);
             ++n)
            a -= unitsBefore(a);
        for (size_t n = 0; b < ceiling && n < kReach && !ResolvedFont::ClusterBoundary(text_, b);
             ++n)
            b += unitsAt(b);
    }
    // Whether no bracket in [a, b) is paired outside it.
    bool bracketsClosed(size_t a, size_t b) const {
        const Brackets& pairs = brackets();
        auto it = std::lower_bound(pairs.begin(), pairs.end(), std::pair<size_t, size_t>(a, 0));
        for (; it != pairs.end() && it->first < b; ++it)
            if (it->second < a || it->second >= b)
                return false;
        return true;
    }

    // Where the boundary at logical position i lies on the screen, i being a place where the
    // block splits; measured from the edge nearer to it in the text that is known.
    double edgeAt(const Block& k, size_t i) const {
        const bool nearStart = i - k.a <= k.b - i;
        if (k.right && nearStart == k.reversed)
            return *k.right - (k.reversed ? width(k.a, i) : width(i, k.b));
        return k.left + (k.reversed ? width(i, k.b) : width(k.a, i));
    }

    // The left edge of what lies right of the boundary at i, as edgeAt finds it; none when it
    // lies past what shows (measured from the block's left edge, the walk ends there: the rest of
    // a megabyte is not measured to place what cannot show).
    std::optional<double> shownEdgeAt(const Block& k, size_t i) const {
        const bool nearStart = i - k.a <= k.b - i;
        if (k.right && nearStart == k.reversed)
            return edgeAt(k, i);
        const double limit = right_ - k.left + 8;
        double sum = 0;
        const size_t from = k.reversed ? i : k.a, to = k.reversed ? k.b : i;
        for (size_t j = from, units = 1; j < to; j += units) {
            sum += font_.advanceAt(text_, j, units);
            if (sum > limit)
                return std::nullopt;
        }
        return k.left + sum;
    }

    // Lays out [a, b) of the block, a and b places where it splits, where the block puts it.
    void place(const Block& k, size_t a, size_t b, std::vector<SeenRun>& out) const {
        if (a >= b)
            return;
        const std::optional<double> edge = shownEdgeAt(k, k.reversed ? b : a);
        if (!edge)
            return;
        const double at = *edge;
        for (const SeenRun& run : bidiRuns(font_, text_.substr(a, b - a), at, left_, right_, rtl_))
            out.push_back(run);
    }

    // What shows lies far from any letter of the paragraph's direction: in the stretch between
    // the nearest two (or the line's ends). That is one block of the other direction, with
    // what comes before its first letter, and characters of the paragraph's level after it;
    // unless a tab, a paragraph break or (in a right-to-left paragraph) an Arabic number splits
    // it: then false.
    bool inBlock(const Block& line, size_t lo, size_t hi, std::vector<SeenRun>& out) const {
        const size_t from = lastStrong(lo + unitsAt(lo), 0, rtl_).value_or(0);
        size_t to = text_.size();
        if (const auto end = firstStrong(hi - unitsBefore(hi), text_.size(), rtl_))
            to = *end + unitsAt(*end);
        // Classes as bits: a stretch may be a megabyte long.
        auto bit = [](int d) { return 1u << d; };
        const uint32_t ours =
            rtl_ ? bit(U_RIGHT_TO_LEFT) | bit(U_RIGHT_TO_LEFT_ARABIC) : bit(U_LEFT_TO_RIGHT);
        const uint32_t theirs =
            rtl_ ? bit(U_LEFT_TO_RIGHT) : bit(U_RIGHT_TO_LEFT) | bit(U_RIGHT_TO_LEFT_ARABIC);
        const uint32_t splitting = bit(U_SEGMENT_SEPARATOR) | bit(U_BLOCK_SEPARATOR);
        // (A European number after a left-to-right letter goes with it; an Arabic one not.)
        const uint32_t splittingInside = rtl_ ? bit(U_ARABIC_NUMBER) : 0;
        std::optional<size_t> first, last; // letters of the other direction
        for (size_t i = from, units = 1; i < to; i += units) {
            const char16_t c = text_[i];
            units = 1;
            uint32_t kind;
            if (QChar::isSurrogate(c)) {
                units = unitsAt(i);
                kind = bit(direction(i));
            } else {
                kind = bit(kinds_[c] & ~kPairable);
            }
            if ((kind & splitting) || ((kind & ours) && i != from && i + units != to) ||
                ((kind & splittingInside) && first))
                return false;
            if (kind & theirs) {
                if (!first)
                    first = i;
                last = i;
            }
        }
        // What comes before the block ends at the paragraph's level, and what comes after it
        // stays there (neutrals between the letters of the two directions): found by the
        // algorithm over them and the letters that bound them.
        if (!first || *first - from > kReach || to - *last > kReach)
            return false;
        // A bracket paired across the block's ends would take its direction from beyond them.
        if (!bracketsClosed(from, *first) || !bracketsClosed(*first, *last) ||
            !bracketsClosed(*last, to))
            return false;
        const int base = rtl_ ? 1 : 0;
        {
            const BidiText head(text_.substr(from, *first + unitsAt(*first) - from), rtl_);
            if (!head.ok() || (*first > from && head.level(*first - from - 1) != base))
                return false;
        }
        size_t blockEnd = *last;
        {
            const BidiText tail(text_.substr(*last, to - *last), rtl_);
            if (!tail.ok())
                return false;
            bool after = false; // past the block: every level from here on is the base
            for (size_t i = 0; i < to - *last; ++i) {
                if (tail.level(i) == base) {
                    after = true;
                } else {
                    if (after)
                        return false;
                    blockEnd = *last + i + 1;
                }
            }
        }
        const size_t blockStart = *first;
        // The block goes the other way: right to left in a left-to-right paragraph.
        const Block block{blockStart, blockEnd, !rtl_, edgeAt(line, rtl_ ? blockEnd : blockStart),
                          line.right
                              ? std::optional<double>(edgeAt(line, rtl_ ? blockStart : blockEnd))
                              : std::nullopt};
        std::vector<SeenRun> inside;
        size_t blo = 0, bhi = 0;
        if (shown(block, blo, bhi)) {
            std::optional<size_t> a = stopBefore(blo, blockStart, !rtl_);
            std::optional<size_t> b = stopAfter(bhi, blockEnd, !rtl_);
            if (!a || !b || !closeBrackets(*a, *b, blockStart, blockEnd, !rtl_))
                return false;
            toClusters(*a, *b, blockStart, blockEnd);
            place(block, *a, *b, inside);
        }
        place(line, from, blockStart, out);
        out.insert(out.end(), inside.begin(), inside.end());
        place(line, blockEnd, to, out);
        return true;
    }

    const ResolvedFont& font_;
    std::u16string_view text_;
    bool rtl_;
    int left_, right_;
    const uint8_t* kinds_;
    mutable std::optional<Brackets> brackets_;
};

// Takes out "&" prefixes: "&&" is one ampersand, "&x" marks x.
std::u16string stripPrefixes(std::u16string_view text, int& underline) {
    std::u16string out;
    out.reserve(text.size());
    underline = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&')
                underline = static_cast<int>(out.size());
        } else if (text[i] == u'&') {
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

size_t bidiUnitsAnalysedForTesting() {
    return bidiUnitsAnalysed;
}

void analyseWholeLinesForTesting(bool whole) {
    bidiWhole = whole;
}

int TCanvas::DrawText(const std::string& text, TRect& rect, uint32_t flags) {
    return DrawTextW(platform::ansiToWide(text), rect, flags);
}

int TCanvas::DrawTextW(const std::u16string& text, TRect& rect, uint32_t flags,
                       std::u16string* modified) {
    return drawTextW(text, rect, flags, modified, -1);
}

int TCanvas::MeasureTextW(const std::u16string& text, TRect& rect, uint32_t flags, int limit) {
    return drawTextW(text, rect, flags | DT_CALCRECT, nullptr, std::max(0, limit));
}

int TCanvas::MeasureTextWidthW(const std::u16string& text, TRect& rect, uint32_t flags, int limit) {
    return drawTextW(text, rect, flags | DT_CALCRECT, nullptr, -1, std::max(0, limit));
}

// `heightLimit` (when not negative) ends the layout at the first line below it; `widthLimit`
// (when not negative) ends the measuring of a line at that width.
int TCanvas::drawTextW(const std::u16string& text, TRect& rect, uint32_t flags,
                       std::u16string* modified, int heightLimit, int widthLimit) {
    auto rf = resolvedFont();
    const TTextMetric& tm = rf->textMetric();
    const int lineHeight = tm.tmHeight + ((flags & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    Formatter fmt(*rf, flags, rect.Width());
    auto measured = [&](std::u16string_view line) {
        return widthLimit >= 0 ? fmt.widthUpTo(line, widthLimit) : fmt.width(line);
    };

    // Measuring one line that nothing shortens or rewrites: its width alone, without the line
    // building below (best fit measures every cell of a column this way).
    constexpr uint32_t shortening = DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS;
    if ((flags & DT_CALCRECT) && (flags & DT_SINGLELINE) && !(flags & shortening) &&
        !(modified && (flags & DT_MODIFYSTRING)) &&
        ((flags & DT_NOPREFIX) || text.find(u'&') == std::u16string::npos)) {
        int widest = 0;
        if (findBreak(text) == std::u16string::npos) {
            widest = measured(text);
        } else {
            std::u16string flat;
            for (char16_t c : text)
                if (c != u'\r' && c != u'\n')
                    flat.push_back(c);
            widest = measured(flat);
        }
        const int total = text.empty() ? 0 : lineHeight;
        if (!text.empty() || !(flags & DT_WORDBREAK))
            rect.Right = rect.Left + widest;
        rect.Bottom = rect.Top + total;
        return total;
    }

    // On a screen nothing outside the rectangle shows (see the drawing below): of a text of
    // several lines only those down to the rectangle's bottom are laid out. Recorded and
    // printed pages keep every character (their text can be searched and copied).
    const bool clip = !(flags & DT_NOCLIP);
    const bool onlySeen = clip && caps_.technology == DT_RASDISPLAY && font_.Escapement() == 0;
    // What can show: the rectangle within the canvas's clip (a cell's text centred in its cell
    // may start far above it).
    TRect seen = rect;
    if (onlySeen) {
        TRect box;
        GetClipBox(box);
        if (!IntersectRect(seen, rect, box))
            seen = TRect(rect.Left, rect.Top, rect.Left, rect.Top);
    }
    size_t most = SIZE_MAX;
    if (onlySeen && !(flags & (DT_CALCRECT | DT_SINGLELINE)) && lineHeight > 0)
        most = static_cast<size_t>(std::max(0, seen.Bottom - rect.Top)) / lineHeight + 2;
    if (heightLimit >= 0 && lineHeight > 0)
        most = std::min(most, static_cast<size_t>(heightLimit / lineHeight) + 1);

    // Paragraphs: single line keeps everything on one line, otherwise CR, LF and CR LF break.
    // Lines are views of the text where they can be: a megabyte is not copied to be laid out.
    TextStore store;
    std::vector<Line> paragraphs;
    {
        std::u16string_view source(text);
        if ((flags & DT_SINGLELINE) && findBreak(source) != source.npos) {
            std::u16string flat;
            flat.reserve(text.size());
            for (char16_t c : text)
                if (c != u'\r' && c != u'\n')
                    flat.push_back(c);
            source = kept(store, std::move(flat));
        }
        size_t start = 0;
        while (start <= source.size() && paragraphs.size() < most) {
            size_t br = (flags & DT_SINGLELINE) ? std::u16string::npos : findBreak(source, start);
            const std::u16string_view part =
                source.substr(start, br == std::u16string::npos ? source.npos : br - start);
            Line para;
            if ((flags & DT_NOPREFIX) || part.find(u'&') == part.npos) {
                para.text = part;
            } else {
                para.text = kept(store, stripPrefixes(part, para.underline));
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
    for (const Line& para : paragraphs) {
        if (lines.size() >= most)
            break;
        fmt.wrap(para, lines, most);
    }
    for (Line& line : lines)
        fmt.ellipsize(line, store);
    if (modified && (flags & DT_MODIFYSTRING) && !lines.empty())
        *modified = lines.front().text;

    const int total = static_cast<int>(lines.size()) * lineHeight;
    if (flags & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines) {
            widest = std::max(widest, measured(line.text));
            if (widthLimit >= 0 && widest > widthLimit)
                break;
        }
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

    const bool rightToLeft = flags & DT_RTLREADING;
    // On a screen, lines above or below the rectangle are not put out, and of a long line only
    // what lies across it.
    for (const Line& line : lines) {
        if (onlySeen && (y + lineHeight <= seen.Top || y >= seen.Bottom)) {
            y += lineHeight;
            continue;
        }
        int x = rect.Left;
        std::optional<int> lineWidth; // measured when the line is placed by it
        if (flags & (DT_CENTER | DT_RIGHT))
            lineWidth = fmt.width(line.text);
        if (flags & DT_CENTER)
            x = rect.Left + (rect.Width() - *lineWidth) / 2;
        else if (flags & DT_RIGHT)
            x = rect.Right - *lineWidth;
        if (!(flags & DT_PREFIXONLY)) {
            // Tab-separated pieces go out one by one at their stops.
            const std::u16string_view shown = line.text;
            Formatter::Meter before(fmt); // the line up to the tab reached
            size_t measured = 0;
            size_t start = 0;
            int px = x;
            while (true) {
                if (onlySeen && px >= seen.Right)
                    break;
                size_t tab =
                    (flags & DT_EXPANDTABS) ? shown.find(u'\t', start) : std::u16string::npos;
                std::u16string_view piece =
                    shown.substr(start, tab == std::u16string::npos ? shown.npos : tab - start);
                if (!piece.empty()) {
                    // The piece's right edge is known when it is the whole line.
                    std::optional<double> pieceRight;
                    if (lineWidth && start == 0 && tab == std::u16string::npos)
                        pieceRight = px + *lineWidth;
                    std::vector<SeenRun> parts;
                    if (onlySeen && piece.size() > kLongPiece && (rightToLeft || TextMayReorder(piece))) {
                        const BidiWindow window(*rf, piece, rightToLeft, seen.Left, seen.Right);
                        if (bidiWhole || !window.layout(px, pieceRight, parts))
                            parts = bidiRuns(*rf, piece, px, seen.Left, seen.Right, rightToLeft);
                    } else {
                        int at = px;
                        if (onlySeen)
                            piece = seenPart(*rf, piece, at, pieceRight, seen.Left, seen.Right);
                        parts.push_back({at, piece, rightToLeft});
                    }
                    for (const SeenRun& part : parts) {
                        const uint32_t align =
                            TA_LEFT | TA_TOP | (part.rightToLeft ? TA_RTLREADING : 0);
                        const uint32_t options = (clip ? ETO_CLIPPED : 0) |
                                                 (part.rightToLeft ? ETO_RTLREADING : 0);
                        devText(makeRun(part.x, y, align, options, clip ? &rect : nullptr,
                                        std::u16string(part.text), nullptr));
                    }
                }
                if (tab == std::u16string::npos)
                    break;
                while (measured < tab)
                    measured += before.add(shown, measured);
                px = x + (before.width() / fmt.tabWidth() + 1) * fmt.tabWidth();
                start = tab + 1;
            }
        }
        if (line.underline >= 0 && static_cast<size_t>(line.underline) < line.text.size()) {
            const int ux = x + fmt.width(line.text.substr(0, line.underline));
            const int uw = rf->width(line.text.substr(line.underline, 1));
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
