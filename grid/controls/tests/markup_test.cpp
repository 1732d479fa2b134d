// The markup renderer: runs and fonts, line breaks, measuring, links under a point, colours,
// and text it cannot use (never an exception out of painting).
#include "grid_support.h"

#include "grid/controls/base/markup.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace markup_test {

using namespace grid;
using namespace classlib;
using grid_testing::ImageCanvas;

namespace {

int width(TCanvas& c, const std::u16string& s, TFontStyles style = 0) {
    const TFontStyles saved = c.Font().Style();
    c.Font().SetStyle(style);
    const int w = GetTextWidth(c, s);
    c.Font().SetStyle(saved);
    return w;
}

THtmlInfo measure(TCanvas& c, const std::u16string& text, TPoint point = TPoint(-1, -1),
                  TIndent indent = {}) {
    return ProcessHTML(c, TRect(0, 0, 400, 100), text, point, indent, false);
}

} // namespace

TEST(GridMarkup, BoldRunBetweenPlainRunsPaintsAsThreeRuns) {
    ImageCanvas marked(300, 40), manual(300, 40);
    const THtmlInfo info = ProcessHTML(*marked, TRect(5, 4, 300, 40), u"plain <b>bold</b> tail",
                                       TPoint(-1, -1), Indent(3, 2), true);
    EXPECT_EQ(marked->Font().Style(), 0); // every tag closed: the font as it started
    EXPECT_EQ(marked->Brush().Style(), TBrushStyle::bsSolid);
    EXPECT_TRUE(info.Href.empty());

    // The same three runs put out by hand, left to right from (8, 6).
    TCanvas& m = *manual;
    m.Brush().SetStyle(TBrushStyle::bsClear);
    int x = 8;
    for (auto [run, style] :
         {std::pair<std::u16string, TFontStyles>{u"plain ", 0}, {u"bold", fsBold}, {u" tail", 0}}) {
        m.Font().SetStyle(style);
        m.ExtTextOutW(x, 6, 0, nullptr, run);
        x += GetTextWidth(m, run);
    }
    EXPECT_EQ(marked.done(), manual.done());
    EXPECT_EQ(info.Width, x);
    EXPECT_EQ(info.Height, 2 + GetTextHeight(*marked, u" tail"));
    EXPECT_EQ(x, 8 + width(m, u"plain ") + width(m, u"bold", fsBold) + width(m, u" tail"));
}

TEST(GridMarkup, FontStateFollowsTheTags) {
    ImageCanvas c(10, 10);
    const std::u16string face = c->Font().NameW();
    const int size = c->Font().Size();
    struct Case {
        const char16_t* text;
        TFontStyles style;
        TColor colour;
        int size;
        const char16_t* face; // null: unchanged
    };
    const Case cases[] = {
        {u"<b>never closed", fsBold, clWindowText, size, nullptr},
        {u"<i>x</i>", 0, clWindowText, size, nullptr},
        {u"<B>X</B><U>y", fsUnderline, clWindowText, size, nullptr},
        {u"<font color=red size=12 name=\"Times New Roman\">x", 0, clRed, 12, u"Times New Roman"},
        {u"<FONT COLOR=Red>x", 0, clRed, size, nullptr},
        {u"<font color=\"#00FF00\">x", 0, clLime, size, nullptr},
        {u"<font color=nosuch>x", 0, clNone, size, nullptr},
        {u"<a href=x>link", fsUnderline, clBlue, size, nullptr},
        {u"<b  >two blanks push twice</b>", fsBold, clWindowText, size, nullptr},
        {u"</b></i>unbalanced", 0, clWindowText, size, nullptr},
        {u"<unknown>x</unknown>", 0, clWindowText, size, nullptr},
        // A size that is no integer is left out; painting goes on.
        {u"<font size=abc color=red>x", 0, clRed, size, nullptr},
        {u"<font size=12.5>x", 0, clWindowText, size, nullptr},
    };
    for (const Case& k : cases) {
        c->Font().SetStyle(0);
        c->Font().SetColor(clWindowText);
        c->Font().SetSize(size);
        c->Font().SetNameW(face);
        EXPECT_NO_THROW(ProcessHTML(*c, TRect(0, 0, 10, 10), k.text, TPoint(), Indent(0, 0), true));
        const std::string label = QString::fromStdU16String(k.text).toStdString();
        EXPECT_EQ(c->Font().Style(), k.style) << label;
        EXPECT_EQ(c->Font().Color(), k.colour) << label;
        EXPECT_EQ(c->Font().Size(), k.size) << label;
        EXPECT_EQ(c->Font().NameW(), k.face ? std::u16string(k.face) : face) << label;
        EXPECT_EQ(c->Brush().Style(), TBrushStyle::bsSolid) << label;
    }
}

TEST(GridMarkup, LineBreaksAndMeasuring) {
    ImageCanvas c(10, 10);
    const int h = GetTextHeight(*c, u"x");
    // The second word starts at the start x, one line lower.
    THtmlInfo info = measure(*c, u"one<br>two", TPoint(-1, -1), Indent(4, 3));
    EXPECT_EQ(info.Height, 3 + 2 * h);
    EXPECT_EQ(info.Width, 4 + std::max(width(*c, u"one"), width(*c, u"two")));
    info = measure(*c, u"<br>");
    EXPECT_EQ(info.Height, 2 * h);
    info = measure(*c, u"a<br/>b<br>c");
    EXPECT_EQ(info.Height, 3 * h);

    // Text is what stands outside tags; ">" and "&" are text, entities are not decoded.
    EXPECT_EQ(measure(*c, u"a>b").Width, width(*c, u"a>b"));
    EXPECT_EQ(measure(*c, u"&lt;").Width, width(*c, u"&lt;"));
    EXPECT_EQ(measure(*c, u"x<hidden stuff>y").Width, width(*c, u"x") + width(*c, u"y"));

    // Nothing to draw: the width is where the text would start.
    ImageCanvas blank(50, 20);
    info = ProcessHTML(*blank, TRect(7, 0, 50, 20), u"", TPoint(), Indent(5, 0), true);
    EXPECT_EQ(info.Width, 12);
    EXPECT_FALSE(blank.ink().isValid());
    EXPECT_EQ(ProcessHTML(*blank, TRect(-30, 0, 0, 0), u"", TPoint(), Indent(0, 0), false).Width,
              0);
}

TEST(GridMarkup, LinksAreFoundUnderThePoint) {
    ImageCanvas c(10, 10);
    const int h = GetTextHeight(*c, u"x");
    const std::u16string text = u"go <a href=\"http://example.org/x\">here</a> now";
    const int start = width(*c, u"go ");
    const int inside = start + width(*c, u"he", fsUnderline);
    EXPECT_EQ(measure(*c, text, TPoint(inside, h / 2)).Href, u"http://example.org/x");
    EXPECT_EQ(measure(*c, text, TPoint(start, 0)).Href, u"http://example.org/x");
    EXPECT_EQ(measure(*c, text, TPoint(start - 1, h / 2)).Href, u"");
    EXPECT_EQ(measure(*c, text, TPoint(inside, h)).Href, u"");
    // Drawing never reports a link.
    EXPECT_EQ(
        ProcessHTML(*c, TRect(0, 0, 400, 100), text, TPoint(inside, 2), Indent(0, 0), true).Href,
        u"");
    // The point is relative to the rectangle's corner.
    EXPECT_EQ(
        ProcessHTML(*c, TRect(100, 50, 400, 100), text, TPoint(inside, 2), Indent(0, 0), false)
            .Href,
        u"http://example.org/x");

    // A link ending on a later line covers the rectangle from its start to its end point.
    const std::u16string twoLines = u"a<a href=L>bb<br>cccccccc</a>";
    const int linkStart = width(*c, u"a");
    EXPECT_EQ(measure(*c, twoLines, TPoint(linkStart + 1, h + 2)).Href, u"L");
    EXPECT_EQ(measure(*c, twoLines, TPoint(linkStart - 1, h + 2)).Href, u"");

    // A tag with a value inside the link: the link still reports its own target.
    EXPECT_EQ(measure(*c, u"<A HREF=\"T\"><font color=red>xx</font></A>", TPoint(2, 2)).Href, u"T");
}

TEST(GridMarkup, PixelsOfRedSizedRunAndLink) {
    ImageCanvas c(320, 60);
    c->Font().SetColor(clBlack);
    ProcessHTML(*c, TRect(0, 0, 320, 60),
                u"<font color=red size=12>Red</font> <a href=x>Link</a><br>next", TPoint(),
                Indent(2, 2), true);
    const QImage& image = c.done();
    image.save(grid_testing::pictureFolder() + "/markup.png");
    int red = 0, blue = 0, black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            red += p == 0xFF0000;
            blue += p == 0x0000FF;
            black += p == 0x000000;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(blue, 20);
    EXPECT_GT(black, 10); // "next" on the second line
    // The link is underlined: one row of blue nearly as long as the word.
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int inRow = 0;
        for (int x = 0; x < image.width(); ++x)
            inRow += (image.pixel(x, y) & 0xFFFFFF) == 0x0000FF;
        longest = std::max(longest, inRow);
    }
    c->Font().SetStyle(fsUnderline);
    EXPECT_GE(longest, GetTextWidth(*c, u"Link") - 2);
}

TEST(GridMarkup, ColourNamesAndValues) {
    EXPECT_EQ(GetColorFromHTML("transparent"), clWhite);
    EXPECT_EQ(GetColorFromHTML("red"), clRed);
    EXPECT_EQ(GetColorFromHTML("NAVY"), clNavy);
    EXPECT_EQ(GetColorFromHTML("#00FF00"), clLime);
    EXPECT_EQ(GetColorFromHTML("#123456"), static_cast<TColor>(RGB(0x12, 0x34, 0x56)));
    EXPECT_EQ(GetColorFromHTML("nosuch"), clNone);
    EXPECT_EQ(GetColorFromHTML("#GG0000"), clNone);
    EXPECT_EQ(GetHTMLColorName("LightGrey"), "#D3D3D3");
    EXPECT_EQ(GetHTMLColorName("lightgray"), "lightgray");
    EXPECT_EQ(HTMLColorToString(clRed), "#FF0000");
    EXPECT_EQ(HTMLColorToString(static_cast<TColor>(RGB(1, 2, 171))), "#0102AB");
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    char expected[8];
    std::snprintf(expected, sizeof expected, "#%02X%02X%02X", GetRValue(window), GetGValue(window),
                  GetBValue(window));
    EXPECT_EQ(HTMLColorToString(clWindow), expected);
}

} // namespace markup_test
