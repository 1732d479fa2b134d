#include "canvas_support.h"

#include "classlib/canvas/canvas.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace canvas_text_test {

using namespace classlib;
using canvas_testing::ImageCanvas;

namespace {

void useArial(TCanvas& c, int size = 10) {
    c.Font().SetName("Arial");
    c.Font().SetSize(size);
}

} // namespace

TEST(CanvasFonts, NamedFacesResolveToMetricCompatibleFaces) {
    EXPECT_EQ(resolveFontFamily(u"Arial"), "Liberation Sans");
    EXPECT_EQ(resolveFontFamily(u"courier new"), "Liberation Mono");
    EXPECT_EQ(resolveFontFamily(u"Times New Roman"), "Liberation Serif");
    EXPECT_EQ(resolveFontFamily(u"No Such Face 123", FIXED_PITCH), "Liberation Mono");

    ImageCanvas c;
    c->Font().SetName("Courier New");
    c->Font().SetSize(10);
    TTextMetric mono = c->GetTextMetrics();
    EXPECT_TRUE(mono.isFixedPitch());
    EXPECT_EQ(mono.tmHeight, mono.tmAscent + mono.tmDescent);
    EXPECT_EQ(c->TextWidth("iiii"), c->TextWidth("WWWW"));
    EXPECT_EQ(mono.tmAveCharWidth, c->TextWidth("x"));

    useArial(*c);
    TTextMetric sans = c->GetTextMetrics();
    EXPECT_FALSE(sans.isFixedPitch());
    EXPECT_EQ(sans.tmInternalLeading, sans.tmHeight - 13); // 10 points at 96 per inch: 13 pixels
    EXPECT_GT(sans.tmMaxCharWidth, sans.tmAveCharWidth);
    EXPECT_LT(c->TextWidth("iiii"), c->TextWidth("WWWW"));
    // Widths add up character by character (no kerning).
    EXPECT_EQ(c->TextWidth("AVAV"), 2 * c->TextWidth("AV"));
    EXPECT_EQ(c->TextExtent("Hg").cy, sans.tmHeight);
}

TEST(CanvasTextOut, AlignmentPlacesTheTextAroundTheReferencePoint) {
    struct Case {
        uint32_t align;
        const char* what;
    };
    const Case cases[] = {{TA_LEFT | TA_TOP, "left top"},
                          {TA_RIGHT | TA_TOP, "right top"},
                          {TA_CENTER | TA_TOP, "centre top"},
                          {TA_LEFT | TA_BASELINE, "left baseline"},
                          {TA_LEFT | TA_BOTTOM, "left bottom"}};
    for (const Case& k : cases) {
        ImageCanvas c(300, 100);
        useArial(*c, 12);
        c->SetBkMode(TRANSPARENT);
        c->SetTextAlign(k.align);
        const int w = c->TextWidth("Hello");
        const TTextMetric tm = c->GetTextMetrics();
        c->TextOut(150, 50, "Hello");
        QRect ink = c.ink();
        ASSERT_FALSE(ink.isEmpty()) << k.what;
        const int h = k.align & TA_HORZMASK;
        const int left = h == TA_CENTER ? 150 - w / 2 : h == TA_RIGHT ? 150 - w : 150;
        EXPECT_GE(ink.left(), left - 1) << k.what;
        EXPECT_LE(ink.right(), left + w) << k.what;
        const int v = k.align & TA_VERTMASK;
        const int top = v == TA_BASELINE ? 50 - tm.tmAscent
                        : v == TA_BOTTOM ? 50 - tm.tmHeight
                                         : 50;
        EXPECT_GE(ink.top(), top) << k.what;
        EXPECT_LE(ink.bottom(), top + tm.tmHeight) << k.what;
    }
}

// A run given its advances (a page drawn at another size than it was measured: the preview's
// zoom, the printer) is drawn in reading order: each character, or cluster of letters that join,
// where the advances put it, the first of a right-to-left run at the run's right end, shaped, and
// mirrored where the run reads right to left. Compared with each piece drawn alone at its place.
TEST(CanvasTextOut, AdvancesPlaceTextOfBothDirectionsInReadingOrder) {
    struct Piece {
        std::u16string text;
        int x;
        bool rtl;
    };
    struct Case {
        const char* what;
        std::u16string text;
        std::vector<int32_t> dx;
        uint32_t options;
        std::vector<Piece> drawn;
    };
    const std::u16string alef = u"\u05d0", bet = u"\u05d1", gimel = u"\u05d2";
    const Case cases[] = {
        {"left to right", u"abc", {30, 5, 5}, 0, {{u"a", 10, false}, {u"b", 40, false}, {u"c", 45, false}}},
        {"Hebrew", alef + bet + gimel, {20, 30, 40}, 0,
         {{alef, 80, true}, {bet, 50, true}, {gimel, 10, true}}},
        // Beh joins the alef after it; the alef joins nothing after it.
        {"Arabic", u"\u0628\u0627\u0628", {25, 0, 20}, 0,
         {{u"\u0628\u0627", 30, true}, {u"\u0628", 10, true}}},
        {"Latin then Hebrew", u"ab " + alef + bet, {10, 10, 10, 20, 30}, 0,
         {{u"a", 10, false}, {u"b", 20, false}, {u" ", 30, false}, {alef, 70, true},
          {bet, 40, true}}},
        {"Hebrew then a number", alef + bet + u" 12", {20, 30, 5, 8, 8}, 0,
         {{u"1", 10, false}, {u"2", 18, false}, {alef, 61, true}, {bet, 31, true},
          {u" ", 26, true}}},
        // A paragraph read right to left mirrors its brackets.
        {"brackets read right to left", u"(" + alef + u")", {10, 20, 10}, ETO_RTLREADING,
         {{u"(", 40, true}, {alef, 20, true}, {u")", 10, true}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ImageCanvas c(200, 40);
        useArial(*c, 12);
        c->SetBkMode(TRANSPARENT);
        const int ascent = c->GetTextMetrics().tmAscent;
        const QFont font = c->resolvedFont()->font();
        c->ExtTextOutW(10, 5, k.options, nullptr, k.text, k.dx.data());
        QImage expected(200, 40, QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setFont(font);
            p.setPen(Qt::black);
            for (const Piece& piece : k.drawn) {
                p.setLayoutDirection(piece.rtl ? Qt::RightToLeft : Qt::LeftToRight);
                p.drawText(QPointF(piece.x, 5 + ascent), QString::fromStdU16String(piece.text));
            }
        }
        EXPECT_TRUE(c.done() == expected);
    }
}

// Italic letters no italic face holds (Arabic, Chinese on most desktops) are the upright face's,
// slanted: as dark as upright, leaning right, drawn whole or placed by the page's advances.
TEST(CanvasTextOut, ItalicLettersNoItalicFaceHoldsAreTheUprightOnesSlanted) {
    struct Ink {
        int count = 0;
        double lean = 0; // how far right the top third's ink lies of the bottom third's
    };
    auto inkOf = [](const QImage& image) {
        Ink ink;
        const QRect box = [&] {
            QRect b;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 128)
                        b |= QRect(x, y, 1, 1);
            return b;
        }();
        double top = 0, bottom = 0;
        int tops = 0, bottoms = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    ++ink.count;
                    if (y < box.top() + box.height() / 3)
                        top += x, ++tops;
                    else if (y > box.bottom() - box.height() / 3)
                        bottom += x, ++bottoms;
                }
        if (tops && bottoms)
            ink.lean = top / tops - bottom / bottoms;
        return ink;
    };
    const std::u16string texts[] = {u"\u0645\u0631\u062D\u0628\u0627", u"\u4E2D\u6587\u5B57"};
    for (const std::u16string& text : texts)
        for (const bool placed : {false, true}) {
            SCOPED_TRACE(QString::fromStdU16String(text).toStdString() + (placed ? " placed" : ""));
            Ink ink[2];
            for (const bool italic : {false, true}) {
                ImageCanvas c(300, 60);
                useArial(*c, 24);
                c->Font().SetStyle(italic ? fsItalic : 0);
                c->SetBkMode(TRANSPARENT);
                std::vector<int32_t> dx;
                if (placed)
                    for (const char16_t letter : text)
                        dx.push_back(c->TextWidthW(std::u16string(1, letter)) + 3);
                c->ExtTextOutW(10, 10, 0, nullptr, text, placed ? dx.data() : nullptr);
                ink[italic] = inkOf(c.done());
            }
            EXPECT_GT(ink[1].count, ink[0].count * 0.8);
            EXPECT_LT(ink[1].count, ink[0].count * 1.25);
            EXPECT_GT(ink[1].lean, ink[0].lean + 2);
        }
}

TEST(CanvasTextOut, UpdateCpAdvancesThePenAndOpaqueFillsTheCell) {
    ImageCanvas c(300, 60);
    useArial(*c);
    c->SetTextAlign(TA_UPDATECP);
    c->MoveTo(10, 5);
    c->ExtTextOutW(0, 0, 0, nullptr, u"ab");
    EXPECT_EQ(c->PenPos().X, 10 + c->TextWidthW(u"ab"));

    ImageCanvas o(100, 40);
    useArial(*o);
    o->SetBkMode(OPAQUE);
    o->SetBkColor(clYellow);
    o->TextOut(10, 10, "..");
    EXPECT_EQ(o.at(10, 10), clYellow);
    EXPECT_EQ(o.at(10 + o->TextWidth("..") - 1, 10 + o->TextHeight("..") - 1), clYellow);
    EXPECT_EQ(o.at(9, 10), clWhite);
    EXPECT_EQ(o->PenPos().X, 10 + o->TextWidth(".."));

    // An opaque rectangle and clipping to it.
    ImageCanvas r(100, 40);
    useArial(*r);
    r->SetBkColor(clAqua);
    TRect box(5, 5, 30, 25);
    r->ExtTextOut(5, 5, ETO_OPAQUE | ETO_CLIPPED, &box, "WWWWWWWWWWWW");
    EXPECT_EQ(r.at(29, 24), clAqua);
    EXPECT_LE(r.ink().right(), 29);
}

TEST(CanvasTextOut, EscapementTurnsTheBaseline) {
    ImageCanvas c(100, 200);
    useArial(*c, 14);
    c->Font().SetEscapement(900);
    c->SetBkMode(TRANSPARENT);
    c->TextOut(50, 150, "Vertical");
    QRect ink = c.ink();
    EXPECT_GT(ink.height(), 2 * ink.width());
    EXPECT_LE(ink.bottom(), 151);
    EXPECT_GE(ink.left(), 50);
}

TEST(CanvasDrawText, WordBreakAndCalcRect) {
    ImageCanvas c(300, 200);
    useArial(*c);
    const int line = c->GetTextMetrics().tmHeight;
    const int wOneTwo = c->TextWidth("one two");
    TRect r(0, 0, wOneTwo + 2, 0);
    EXPECT_EQ(c->DrawText("one two three", r, DT_WORDBREAK | DT_CALCRECT), 2 * line);
    EXPECT_EQ(r.Bottom, 2 * line);
    EXPECT_EQ(r.Right, c->TextWidth("three") > wOneTwo ? c->TextWidth("three") : wOneTwo);

    // Line breaks end lines; CR LF counts once and a trailing one adds no line.
    TRect l(0, 0, 300, 0);
    EXPECT_EQ(c->DrawText("A\r\nB\nC\r\n", l, DT_CALCRECT), 3 * line);
    TRect s(0, 0, 300, 0);
    EXPECT_EQ(c->DrawText("A\r\nB", s, DT_CALCRECT | DT_SINGLELINE), line);

    // A word wider than the rectangle is cut into pieces that fit.
    TRect narrow(0, 0, c->TextWidth("abc"), 0);
    EXPECT_EQ(c->DrawText("abcdefghi", narrow, DT_WORDBREAK | DT_CALCRECT), 3 * line);
    // ... or kept whole for an ellipsis, also after leading spaces and in no width at all.
    for (int width : {0, 5, c->TextWidth("abc")}) {
        TRect e(0, 0, width, 0);
        EXPECT_GT(c->DrawText("  abcdefghi  x", e, DT_WORDBREAK | DT_END_ELLIPSIS | DT_CALCRECT),
                  0);
        TRect z(0, 0, width, 0);
        EXPECT_GT(c->DrawText("  abc de", z, DT_WORDBREAK | DT_CALCRECT), 0);
    }
    // Single line wins over word break.
    TRect one(0, 0, 10, 0);
    EXPECT_EQ(c->DrawText("one two three", one, DT_WORDBREAK | DT_SINGLELINE | DT_CALCRECT), line);
}

TEST(CanvasDrawText, OneLineMeasuresAsTheFullLayoutDoes) {
    ImageCanvas c(300, 200);
    useArial(*c);
    const int line = c->GetTextMetrics().tmHeight;
    // Without line breaks one line lays out as the whole text does.
    const std::u16string texts[] = {u"", u"Quantity", u"&File && more", u"a\tb\tc",
                                    u"x\U0001F600y"};
    const uint32_t options[] = {0, DT_NOPREFIX, DT_EXPANDTABS, DT_WORDBREAK | DT_NOPREFIX};
    for (const std::u16string& text : texts)
        for (uint32_t more : options) {
            TRect single(3, 4, 13, 4);
            TRect whole(3, 4, 13, 4);
            const int height = c->DrawTextW(text, single, DT_CALCRECT | DT_SINGLELINE | more);
            const int expected = c->DrawTextW(text, whole, DT_CALCRECT | (more & ~DT_WORDBREAK));
            const std::string at = std::to_string(&text - texts) + "/" + std::to_string(more);
            EXPECT_EQ(height, expected) << at;
            EXPECT_EQ(single.Right, (more & DT_WORDBREAK) && text.empty() ? 13 : whole.Right) << at;
            EXPECT_EQ(single.Bottom, whole.Bottom) << at;
        }
    // Line breaks are dropped from one line.
    TRect joined(0, 0, 300, 0);
    EXPECT_EQ(c->DrawTextW(u"A\r\nB", joined, DT_CALCRECT | DT_SINGLELINE), line);
    EXPECT_EQ(joined.Right, c->TextWidthW(u"AB"));
}

TEST(CanvasDrawText, EllipsesKeepTheTextInsideTheRectangle) {
    ImageCanvas c(300, 100);
    useArial(*c);
    struct Case {
        uint32_t flag;
        std::u16string text;
        std::u16string expectStart, expectEnd;
    };
    const Case cases[] = {
        {DT_END_ELLIPSIS, u"The quick brown fox jumps", u"The", u"..."},
        {DT_WORD_ELLIPSIS, u"The quick brown fox jumps", u"The", u"..."},
        {DT_PATH_ELLIPSIS, u"C:\\Program Files\\Velmora\\Reports\\page.bkp", u"C:",
         u"...\\page.bkp"},
    };
    for (const Case& k : cases) {
        TRect r(0, 0, c->TextWidthW(u"The quick brown fox") - 10, 20);
        const TRect before = r;
        std::u16string shown;
        c->DrawTextW(k.text, r, DT_SINGLELINE | DT_MODIFYSTRING | k.flag, &shown);
        EXPECT_EQ(r, before);
        EXPECT_LE(c->TextWidthW(shown), r.Width()) << k.flag;
        EXPECT_EQ(shown.substr(0, k.expectStart.size()), k.expectStart) << k.flag;
        ASSERT_GE(shown.size(), k.expectEnd.size());
        EXPECT_EQ(shown.substr(shown.size() - k.expectEnd.size()), k.expectEnd) << k.flag;
        if (k.flag == DT_WORD_ELLIPSIS) {
            EXPECT_EQ(shown, u"The quick brown...");
        }
    }
    // Text that fits is left alone.
    TRect wide(0, 0, 300, 20);
    std::u16string shown;
    c->DrawTextW(u"short", wide, DT_END_ELLIPSIS | DT_MODIFYSTRING, &shown);
    EXPECT_EQ(shown, u"short");
}

// A cell may hold a megabyte of which a few words show. Shortened by each ellipsis, cut off at the
// rectangle (aligned left or right) or wrapped onto lines, it draws on a screen exactly what its
// ends draw, and says the same of its first line.
TEST(CanvasDrawText, AMegabyteShowsAsItsEndsDo) {
    std::u16string big;
    while (big.size() < (1u << 20))
        big += u"Eingangst\u00fcr Nord, Glasbruch B\u00fcro S\u00fcd\tT\u00fcr ";
    const std::u16string head = big.substr(0, 600);
    const std::u16string ends = head + big.substr(big.size() - 600);
    struct Case {
        uint32_t flags;
        const std::u16string& same;
        bool firstLineAlike;
    };
    const Case cases[] = {
        {DT_SINGLELINE | DT_END_ELLIPSIS, head, true},
        {DT_SINGLELINE | DT_WORD_ELLIPSIS, head, true},
        {DT_SINGLELINE | DT_PATH_ELLIPSIS, ends, true},
        {DT_SINGLELINE | DT_END_ELLIPSIS | DT_EXPANDTABS, head, true},
        {DT_SINGLELINE, head, false},
        {DT_SINGLELINE | DT_EXPANDTABS, head, false},
        {DT_WORDBREAK, head, false},
        {DT_WORDBREAK | DT_END_ELLIPSIS, head, false},
    };
    auto draw = [](ImageCanvas& canvas, const std::u16string& text, uint32_t flags) {
        useArial(*canvas);
        canvas->SetBkMode(TRANSPARENT);
        TRect r(5, 5, 235, 50);
        std::u16string shown;
        canvas->DrawTextW(text, r, flags | DT_NOPREFIX | DT_MODIFYSTRING, &shown);
        return shown;
    };
    for (const Case& c : cases) {
        ImageCanvas whole(240, 60), part(240, 60);
        const std::u16string shownWhole = draw(whole, big, c.flags);
        const std::u16string shownPart = draw(part, c.same, c.flags);
        EXPECT_TRUE(whole.done() == part.done()) << "flags " << std::hex << c.flags;
        if (c.firstLineAlike) {
            EXPECT_EQ(shownWhole, shownPart) << "flags " << std::hex << c.flags;
        }
    }
    // Aligned right, a line without tabs (a tab is drawn from the start of what is drawn) shows
    // its end, laid out from there.
    std::u16string line;
    while (line.size() < (1u << 20))
        line += u"Eingangst\u00fcr Nord, Glasbruch B\u00fcro S\u00fcd. ";
    ImageCanvas whole(240, 60), part(240, 60);
    draw(whole, line, DT_SINGLELINE | DT_RIGHT);
    draw(part, line.substr(line.size() - 600), DT_SINGLELINE | DT_RIGHT);
    EXPECT_TRUE(whole.done() == part.done());
}

namespace {

// An image canvas that keeps count of the text it puts out.
class CountingCanvas : public TPainterCanvas {
public:
    explicit CountingCanvas(QImage& image) : TPainterCanvas(&image, imageCaps(image)) {}
    size_t units = 0;

protected:
    void devText(const TTextRun& run) override {
        units += run.text.size();
        TPainterCanvas::devText(run);
    }
};

} // namespace

// Right-to-left text a megabyte long, clipped or wrapped, in a left-to-right or a right-to-left
// paragraph, aligned left, right or centred, and left-to-right text in a right-to-left paragraph:
// the screen shows exactly what a short text with the same visible part shows (the left edge of
// a right-to-left line holds its end, its right edge its beginning; a centred line of whole
// repeats shows the middle of any odd or any even number of them), and only about what shows
// is laid out and analysed for its directions.
TEST(CanvasDrawText, AMegabyteOfRightToLeftTextLaysOutWhatShows) {
    struct Text {
        std::u16string piece, whole;
        explicit Text(std::u16string p) : piece(std::move(p)) {
            while (whole.size() < (1u << 20))
                whole += piece;
        }
        std::u16string head() const { return whole.substr(0, 600); }
        std::u16string tail() const { return whole.substr(whole.size() - 600); }
        // About 600 units of whole repeats, as many as the megabyte has, less an even number.
        std::u16string repeats() const {
            size_t n = 600 / piece.size() + 1;
            if (n % 2 != (whole.size() / piece.size()) % 2)
                ++n;
            std::u16string t;
            for (size_t i = 0; i < n; ++i)
                t += piece;
            return t;
        }
    };
    const Text hebrew(u"\u05d3\u05dc\u05ea \u05db\u05e0\u05d9\u05e1\u05d4 "
                      u"\u05e6\u05e4\u05d5\u05e0\u05d9\u05ea, ");
    const Text arabic(u"\u0628\u0627\u0628 \u0627\u0644\u0645\u062f\u062e\u0644 "
                      u"\u0627\u0644\u0634\u0645\u0627\u0644\u064a ");
    const Text mixed(u"Zone 12 \u05d3\u05dc\u05ea \u05db\u05e0\u05d9\u05e1\u05d4 ");
    const Text latin(u"Eingangst\u00fcr Nord, Glasbruch B\u00fcro S\u00fcd. ");
    struct Case {
        const char* name;
        const Text& text;
        uint32_t flags;
        std::u16string same;
    };
    constexpr uint32_t line = DT_SINGLELINE, rtl = DT_RTLREADING;
    const Case cases[] = {
        {"hebrew clipped", hebrew, line, hebrew.tail()},
        {"arabic clipped", arabic, line, arabic.tail()},
        {"hebrew right to left", hebrew, line | rtl, hebrew.tail()},
        {"arabic right to left", arabic, line | rtl, arabic.tail()},
        {"mixed clipped", mixed, line, mixed.head()},
        {"mixed right to left", mixed, line | rtl, mixed.tail()},
        {"latin right to left", latin, line | rtl, latin.repeats()},
        {"hebrew wrapped", hebrew, DT_WORDBREAK, hebrew.head()},
        {"hebrew wrapped right to left", hebrew, DT_WORDBREAK | rtl, hebrew.head()},
        {"hebrew right aligned", hebrew, line | DT_RIGHT, hebrew.repeats()},
        {"hebrew right aligned right to left", hebrew, line | DT_RIGHT | rtl, hebrew.head()},
        {"mixed right aligned", mixed, line | DT_RIGHT, mixed.tail()},
        {"mixed right aligned right to left", mixed, line | DT_RIGHT | rtl, mixed.head()},
        {"latin right aligned right to left", latin, line | DT_RIGHT | rtl, latin.tail()},
        {"hebrew centred", hebrew, line | DT_CENTER, hebrew.repeats()},
        {"hebrew centred right to left", hebrew, line | DT_CENTER | rtl, hebrew.repeats()},
        {"mixed centred", mixed, line | DT_CENTER, mixed.repeats()},
        {"mixed centred right to left", mixed, line | DT_CENTER | rtl, mixed.repeats()},
        {"latin centred right to left", latin, line | DT_CENTER | rtl, latin.repeats()},
    };
    for (const Case& c : cases) {
        QImage whole(240, 60, QImage::Format_RGB32), part(240, 60, QImage::Format_RGB32);
        size_t units = 0, analysed = 0;
        for (auto [image, text] : {std::pair{&whole, &c.text.whole}, std::pair{&part, &c.same}}) {
            image->fill(Qt::white);
            CountingCanvas canvas(*image);
            useArial(canvas);
            canvas.SetBkMode(TRANSPARENT);
            TRect r(5, 5, 235, 50);
            const size_t before = bidiUnitsAnalysedForTesting();
            canvas.DrawTextW(*text, r, c.flags | DT_NOPREFIX);
            canvas.release();
            if (image == &whole) {
                units = canvas.units;
                analysed = bidiUnitsAnalysedForTesting() - before;
            }
        }
        EXPECT_TRUE(whole == part) << c.name;
        EXPECT_LT(units, 4000u) << c.name << ": units put out";
        EXPECT_LT(analysed, 20000u) << c.name << ": units analysed for their directions";
    }
}

// A long line of both directions is laid out from the part of it that shows, without the
// bidirectional algorithm over the whole line: the screen must show what the whole line's
// analysis shows, whatever mix of letters, numbers, brackets and joined Arabic letters lies
// around what shows, aligned left, right or centred, in either paragraph direction. A bracket
// opened in view and closed a long way off after many more opened ones is still paired.
TEST(CanvasDrawText, ALongLineOfBothDirectionsShowsWhatItsWholeAnalysisShows) {
    const std::u16string words[] = {u"\u05d3\u05dc\u05ea",
                                    u"\u05db\u05e0\u05d9\u05e1\u05d4",
                                    u"Zone",
                                    u"T\u00fcr",
                                    u"12",
                                    u"3.5",
                                    u"50%",
                                    u"(",
                                    u")",
                                    u",",
                                    u".",
                                    u"-",
                                    u"\u05e6\u05e4\u05d5\u05e0\u05d9\u05ea",
                                    u"abc",
                                    u"\u0628\u0627\u0628",
                                    u"\u0661\u0662"};
    // Mixes of the words above by their indexes: all of them; mostly Hebrew; mostly Latin;
    // Hebrew and numbers; Latin alone; brackets and punctuation; no letters of one side for
    // long stretches; many brackets.
    const std::vector<std::vector<int>> mixes = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        {0, 0, 1, 1, 12, 12, 14, 2},
        {2, 3, 13, 13, 2, 3, 4, 0},
        {0, 12, 4, 5, 15, 6},
        {2, 3, 13},
        {1, 12, 7, 8, 9, 10, 11, 4},
        {2, 3, 4, 5, 6, 9, 10},
        {0, 1, 2, 7, 7, 7, 8, 8, 12, 14},
    };
    struct Line {
        std::u16string text;
        uint32_t flags;
    };
    std::vector<Line> lines;
    // Opened in view (between a right-to-left letter and a number, where alone it would go
    // right to left), closed after 70 more opened brackets and two thousand units: the pair
    // encloses left-to-right letters and goes left to right.
    std::u16string deep = u"Zone \u05d3\u05dc\u05ea (12 Zone " + std::u16string(70, u'[');
    while (deep.size() < 2000)
        deep += u" Zone 12 \u05d3\u05dc\u05ea";
    deep += u") T\u00fcr";
    lines.push_back({deep, DT_LEFT});
    std::mt19937 random(104);
    const uint32_t aligns[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    for (int n = 0; n < 240; ++n) {
        const std::vector<int>& mix = mixes[n % mixes.size()];
        std::u16string text;
        const size_t size = 1100 + random() % 30000;
        while (text.size() < size) {
            text += words[mix[random() % mix.size()]];
            text += random() % 10 == 0 ? u"  " : u" ";
        }
        lines.push_back({text, aligns[random() % 3] | (random() % 2 ? DT_RTLREADING : 0u)});
    }
    size_t analysedWindows = 0, windows = 0;
    for (const Line& line : lines) {
        QImage shown[2];
        for (bool whole : {false, true}) {
            analyseWholeLinesForTesting(whole);
            ImageCanvas c(240, 40);
            useArial(*c);
            c->SetBkMode(TRANSPARENT);
            TRect r(5, 5, 235, 30);
            const size_t before = bidiUnitsAnalysedForTesting();
            c->DrawTextW(line.text, r, line.flags | DT_SINGLELINE | DT_NOPREFIX);
            if (!whole && bidiUnitsAnalysedForTesting() - before < line.text.size()) {
                analysedWindows += bidiUnitsAnalysedForTesting() - before;
                ++windows;
            }
            shown[whole] = c.done();
        }
        analyseWholeLinesForTesting(false);
        EXPECT_TRUE(shown[0] == shown[1])
            << "flags " << line.flags << ", " << line.text.size()
            << " units: " << QString::fromStdU16String(line.text.substr(0, 60)).toStdString();
    }
    // Nearly every line is laid out from a small part of it.
    EXPECT_GT(windows, lines.size() * 3 / 4);
    EXPECT_LT(analysedWindows / std::max<size_t>(windows, 1), 2000u);
}

// Lines of joined Arabic letters, of Hebrew with its points and of both mixed with Latin, from
// a dozen characters to a hundred thousand, clipped to a cell, left-aligned, right-aligned or
// centred, in either paragraph direction: the cell shows what Qt's layout of the whole line shows
// there, within a pixel or two (the letters are placed by their joined widths, not by each
// letter's width alone).
struct JoinedLine {
    const char* name;
    std::u16string piece;
};
const JoinedLine kJoinedLines[] = {
    {"arabic", u"\u0628\u0627\u0628 \u0627\u0644\u0645\u062f\u062e\u0644 "
               u"\u0627\u0644\u0634\u0645\u0627\u0644\u064a \u0644\u0627 "},
    {"hebrew", u"\u05d3\u05bc\u05b6\u05dc\u05b6\u05ea \u05db\u05e0\u05d9\u05e1\u05d4 "
               u"\u05e6\u05e4\u05d5\u05e0\u05d9\u05ea, "},
    {"mixed", u"Zone 12 \u0628\u0627\u0628 \u0627\u0644\u0645\u062f\u062e\u0644 "
              u"\u05d3\u05dc\u05ea (7) "},
};

void compareWithWholeLine(size_t length, bool centred = true) {
    constexpr uint32_t rtl = DT_RTLREADING;
    const struct {
        const char* name;
        uint32_t flags;
        Qt::Alignment align;
    } placements[] = {
        {"left", 0, Qt::AlignLeft},
        {"right", DT_RIGHT, Qt::AlignRight},
        {"centred", DT_CENTER, Qt::AlignHCenter},
        {"left, right to left", rtl, Qt::AlignLeft},
        {"right, right to left", DT_RIGHT | rtl, Qt::AlignRight},
    };
    for (const JoinedLine& line : kJoinedLines) {
        std::u16string text;
        while (text.size() < length)
            text += line.piece;
        text.resize(length);
        if (QChar::isHighSurrogate(text.back()))
            text.pop_back();
        for (const auto& p : placements) {
            if (!centred && (p.flags & DT_CENTER))
                continue;
            SCOPED_TRACE(std::string(line.name) + ", " + std::to_string(length) + ", " + p.name);
            QImage ours(260, 40, QImage::Format_RGB32), qts(260, 40, QImage::Format_RGB32);
            ours.fill(Qt::white);
            qts.fill(Qt::white);
            const TRect cell(10, 5, 250, 35);
            QFont font;
            {
                TPainterCanvas canvas(&ours, TPainterCanvas::imageCaps(ours));
                useArial(canvas);
                canvas.SetBkMode(TRANSPARENT);
                TRect r = cell;
                canvas.DrawTextW(text, r, p.flags | DT_SINGLELINE | DT_NOPREFIX);
                font = canvas.resolvedFont()->font();
                canvas.release();
            }
            {
                QPainter painter(&qts);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.setLayoutDirection((p.flags & rtl) ? Qt::RightToLeft : Qt::LeftToRight);
                painter.setClipRect(cell.toQRect());
                painter.drawText(cell.toQRect(),
                                 int(p.align | Qt::AlignTop | Qt::AlignAbsolute) |
                                     Qt::TextSingleLine,
                                 QString::fromStdU16String(text));
            }
            // Which columns of the cell hold ink: the words and the gaps between them.
            auto columns = [](const QImage& image) {
                std::vector<bool> inked(size_t(image.width()), false);
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        if (qGray(image.pixel(x, y)) < 160)
                            inked[size_t(x)] = true;
                return inked;
            };
            const std::vector<bool> a = columns(ours), b = columns(qts);
            int inkA = 0, inkB = 0, first[2] = {-1, -1}, last[2] = {-1, -1}, apart = 0;
            for (int x = 0; x < ours.width(); ++x) {
                inkA += a[size_t(x)];
                inkB += b[size_t(x)];
                for (int k = 0; k < 2; ++k)
                    if (k == 0 ? a[size_t(x)] : b[size_t(x)]) {
                        if (first[k] < 0)
                            first[k] = x;
                        last[k] = x;
                    }
                // Ink in one where the other has none within two pixels.
                auto near = [&](const std::vector<bool>& v) {
                    for (int d = -2; d <= 2; ++d)
                        if (x + d >= 0 && x + d < ours.width() && v[size_t(x + d)])
                            return true;
                    return false;
                };
                apart += (a[size_t(x)] && !near(b)) || (b[size_t(x)] && !near(a));
            }
            ASSERT_GT(inkB, 0) << "Qt shows the line";
            EXPECT_GT(inkA, 0) << "the cell shows nothing";
            EXPECT_NEAR(first[0], first[1], 2);
            EXPECT_NEAR(last[0], last[1], 2);
            EXPECT_LE(apart, 2) << inkA << " inked columns against " << inkB;
        }
    }
}

TEST(CanvasDrawText, JoinedScriptsShowAsTheWholeLineDoes) {
    for (size_t length : {12, 60, 200, 1000, 1500, 5000})
        compareWithWholeLine(length);
}

// A hundred thousand characters: Qt lays the whole line out in the comparison (run without the
// sanitizers). Not centred: Qt shapes a line that long in parts of a few thousand characters,
// each cut joining no letters across it, so that its whole width (which centres it) grows by a
// pixel a part over the joined width.
TEST(CanvasDrawText, JoinedScriptsShowAsTheWholeLineDoesAtAHundredThousand) {
    compareWithWholeLine(100000, false);
}

TEST(CanvasDrawText, PrefixesAndVerticalPlacement) {
    ImageCanvas c(300, 100);
    useArial(*c);
    const int line = c->GetTextMetrics().tmHeight;
    TRect r(0, 0, 300, 0);
    c->DrawText("&File", r, DT_CALCRECT);
    EXPECT_EQ(r.Right, c->TextWidth("File"));
    r = TRect(0, 0, 300, 0);
    c->DrawText("&File", r, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(r.Right, c->TextWidth("&File"));
    r = TRect(0, 0, 300, 0);
    c->DrawText("A&&B", r, DT_CALCRECT);
    EXPECT_EQ(r.Right, c->TextWidth("A&B"));

    TRect box(0, 0, 100, 60);
    EXPECT_EQ(c->DrawText("x", box, DT_SINGLELINE | DT_VCENTER), (60 - line) / 2 + line);
    EXPECT_EQ(c->DrawText("x", box, DT_SINGLELINE | DT_BOTTOM), 60);
    EXPECT_EQ(c->DrawText("x", box, DT_SINGLELINE), line);

    // The prefixed letter is underlined: ink appears just below the baseline.
    ImageCanvas v(100, 40);
    useArial(*v);
    v->SetBkMode(TRANSPARENT);
    TRect vr(0, 0, 100, 40);
    v->DrawText("&o", vr, DT_SINGLELINE);
    EXPECT_EQ(v.ink().bottom(), v->GetTextMetrics().tmAscent + 1);
    ImageCanvas h(100, 40);
    useArial(*h);
    h->SetBkMode(TRANSPARENT);
    TRect hr(0, 0, 100, 40);
    h->DrawText("&o", hr, DT_SINGLELINE | DT_HIDEPREFIX);
    EXPECT_LT(h.ink().bottom(), h->GetTextMetrics().tmAscent + 1);
}

TEST(CanvasDrawText, ClipsToTheRectangleUnlessNoClip) {
    ImageCanvas c(200, 40);
    useArial(*c, 14);
    c->SetBkMode(TRANSPARENT);
    TRect r(10, 5, 40, 30);
    c->DrawText("WWWWWWWW", r, DT_SINGLELINE);
    EXPECT_LE(c.ink().right(), 39);

    ImageCanvas n(200, 40);
    useArial(*n, 14);
    n->SetBkMode(TRANSPARENT);
    TRect nr(10, 5, 40, 30);
    n->DrawText("WWWWWWWW", nr, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(n.ink().right(), 60);

    ImageCanvas a(200, 40);
    useArial(*a);
    a->SetBkMode(TRANSPARENT);
    TRect ar(0, 0, 200, 40);
    a->DrawText("right", ar, DT_SINGLELINE | DT_RIGHT);
    EXPECT_GE(a.ink().left(), 200 - a->TextWidth("right") - 1);
}

} // namespace canvas_text_test
