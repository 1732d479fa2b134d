// Style painters: where header text, glyphs and sort arrows go, the inverted focused header,
// themed parts through the visual-style engine, footers, the input row, the indicator and the
// boxes of each header look.
#include "engine_support.h"

#include "grid/controls/base/shared_draw.h"
#include "grid/controls/base/theme_support.h"
#include "grid/controls/tests/grid_support.h"
#include "grid/engine/display/header_styles.h"

#include <gtest/gtest.h>

namespace style_display_test {

using namespace grid;
using namespace engine_testing;
using classlib::TRect;

namespace {

// System colours such as clBtnFace are symbolic values, while a pixel read from the image is plain
// RGB, so they are resolved before comparing.
classlib::TColor rgbOf(classlib::TColor c) {
    return static_cast<classlib::TColor>(classlib::ColorToRGB(c));
}

// Notes where the base would put text and arrows instead of looking for their pixels.
template <class Base> class Probe : public Base {
public:
    using Base::Base;
    // Text rectangles as the painter finally uses them, one for each AdjustTextRect call.
    std::vector<TRect> textRects;
    // Position and direction of each arrow asked for; true means ascending.
    std::vector<std::tuple<int, int, bool>> arrows;
    // The base changes the rectangle in place, so it has to run before the rectangle is noted.
    void AdjustTextRect(TRect& rect) override {
        Base::AdjustTextRect(rect);
        textRects.push_back(rect);
    }
    // Still draws through the base, so tests can check pixels as well as the noted calls.
    void DrawArrow(int x, int y, bool ascending) override {
        arrows.emplace_back(x, y, ascending);
        Base::DrawArrow(x, y, ascending);
    }
};

// A grid with three 100-pixel columns and a painter on a white image.
struct Strip {
    grid_testing::ImageCanvas image{320, 40};
    TTestGrid grid;
    TTestColumn* a;
    TTestColumn* b;
    TTestColumn* c;
    // The font is fixed before anything is measured, so textWidth and the painters work with the
    // same text widths.
    Strip() {
        a = grid.add("A", 100);
        b = grid.add("B", 100);
        c = grid.add("C", 100);
        image->Font().SetNameW(u"Arial");
        image->Font().SetSize(9);
    }
    // The painter only borrows the canvas, so the Strip has to outlive the drawing.
    void prepare(TStyleDisplay& painter, bool themed = false) {
        painter.Canvas = image.canvas.get();
        painter.Themed = themed;
    }
    int textWidth(const std::u16string& text) { return image->TextWidthW(text); }
};

// Style painters of every look, each on its own canvas.
const THeaderStyle allStyles[] = {THeaderStyle::hsAuto,          THeaderStyle::hsFlatBorders,
                                  THeaderStyle::hsLightGradient, THeaderStyle::hsSchemeGradient,
                                  THeaderStyle::hsOldStyle,      THeaderStyle::hsSoftShadow,
                                  THeaderStyle::hsTopBand};

} // namespace

TEST(GridStyleDisplay, HeaderTextAndArrowPlacedByAlignmentGlyphAndSorting) {
    Strip s;
    // The text's width with 2 pixels of margin, which the expected positions below are built from.
    const int t = s.textWidth(u"Name") + 2;
    TBitmap glyph(16, 10, classlib::TPixelFormat::pf24bit);
    struct Case {
        TAlignment alignment;
        bool sorted;
        bool withGlyph;
        int x; // the text's left edge in the 100-pixel header at 0
    };
    const auto left = TAlignment::taLeftJustify;
    const auto right = TAlignment::taRightJustify;
    const auto centre = TAlignment::taCenter;
    // With t = 30 the text starts at 2, 70, 39, 35, 21, 39 and 45. Sorting takes 31 pixels on the
    // right for the arrow: 100 - 30 - 31 = 39. A glyph takes its 16 pixels and a gap of 2 before
    // the text; in the right-aligned case that cancels out, which is why 39 comes up twice.
    const Case cases[] = {
        {left, false, false, 2},
        {right, false, false, 100 - t},
        {right, true, false, 100 - t - 31},
        {centre, false, false, (100 - t) / 2},
        {left, false, true, 3 + 16 + 2},
        {right, true, true, 100 - 16 - t - 2 - 31 + 16 + 2},
        {centre, false, true, 50 - (16 + t) / 2 + 16 + 2},
    };
    for (const Case& k : cases) {
        // A new painter for each case starts with empty lists, while the column is reused, so each
        // of its settings is written again.
        Probe<TStyleDisplay> painter(nullptr);
        s.prepare(painter);
        s.a->Header().SetCaption(u"Name");
        s.a->Header().SetAlignment(k.alignment);
        s.a->Header().SetDisplayMode(k.withGlyph ? TDisplayMode::dmTextAndImage
                                                 : TDisplayMode::dmTextOnly);
        s.a->Header().SetGlyph(k.withGlyph ? glyph : TBitmap());
        s.a->SetSorted(k.sorted);
        painter.DrawHeader(s.a, TRect(0, 0, 100, 18));
        ASSERT_EQ(painter.textRects.size(), 1u);
        // Only the left edge moves; the right and bottom edges stay those of the header.
        EXPECT_EQ(painter.textRects[0], TRect(k.x, 0, 100, 18));
        if (k.sorted) {
            // The arrow sits 19 pixels after the text and fits: drawn, ascending.
            ASSERT_EQ(painter.arrows.size(), 1u) << k.x;
            // For the sorted right-aligned case with t = 30 the arrow is at 39 + 30 + 19 = 88, and
            // its top at 9 - 4 = 5.
            EXPECT_EQ(painter.arrows[0], std::make_tuple(k.x + t + 19, 18 / 2 - 4, true));
        } else {
            EXPECT_TRUE(painter.arrows.empty());
        }
    }
}

TEST(GridStyleDisplay, ArrowLeftOutOnlyWhileHideArrowAndWithTheLooksOwnArrow) {
    Strip s;
    // The caption has to be too wide for the arrow to fit beside it, as HideArrow makes its
    // difference only then.
    s.a->Header().SetCaption(u"A rather long caption");
    s.a->SetSortKind(TSortKind::skDescending);
    s.a->SetSorted(true);
    for (bool hide : {true, false}) {
        Probe<TStyleDisplay> painter(nullptr);
        s.prepare(painter);
        s.a->Header().SetHideArrow(hide);
        painter.DrawHeader(s.a, TRect(0, 0, 100, 18));
        EXPECT_EQ(painter.arrows.size(), hide ? 0u : 1u);
        if (!hide) {
            // The third value is false because the column is sorted descending.
            EXPECT_FALSE(std::get<2>(painter.arrows[0]));
        }
    }
    // The top-band look draws only its own arrow, at the header's top centre.
    s.a->Header().SetCaption(u"A");
    Probe<TTopBandStyleDisplay> band(nullptr);
    s.prepare(band);
    band.DrawHeader(s.a, TRect(100, 0, 200, 18));
    // The header runs from 100 to 200, so its centre is 150 and the arrow starts 3 pixels left of
    // it. A single entry shows that the usual arrow beside the text isn't drawn too, although the
    // loop left HideArrow off.
    EXPECT_EQ(band.arrows, (std::vector<std::tuple<int, int, bool>>{{147, 0, false}}));
    EXPECT_EQ(s.image.at(150, 1), classlib::clWhite);
    EXPECT_NE(s.image.at(150, 5), classlib::clWhite); // the band around it
}

TEST(GridStyleDisplay, FocusedHeaderIsInverted) {
    for (bool alone : {false, true}) {
        // Two strips painted alike except for the pressed column, so comparing them pixel by pixel
        // shows just what the focus changes.
        Strip plain, pressed;
        for (Strip* s : {&plain, &pressed}) {
            if (alone) {
                s->b->SetVisible(false);
                s->c->SetVisible(false);
            }
            s->grid.pressed = s == &pressed ? s->a : nullptr;
            TOldStyleDisplay painter(nullptr);
            s->prepare(painter);
            // The header starts at 10, 10 to leave room around it for checking the pixels outside.
            painter.DrawHeader(s->a, TRect(10, 10, 110, 28));
        }
        // Inverting flips each colour bit, so a pixel counts as inverted when it equals the plain
        // one XOR 0xFFFFFF.
        auto inverted = [&](int x, int y) {
            return pressed.image.at(x, y) == (plain.image.at(x, y) ^ 0xFFFFFF);
        };
        EXPECT_TRUE(inverted(50, 20));
        EXPECT_TRUE(inverted(10, 27));
        // The right edge is inverted only for a column alone, so is the row and column before.
        EXPECT_EQ(inverted(109, 20), alone);
        EXPECT_EQ(inverted(9, 9), alone);
        // The header's right edge is exclusive, so 110 is the first pixel past it and stays as it
        // was in both cases.
        EXPECT_FALSE(inverted(110, 20));
    }
}

TEST(GridStyleDisplay, ThemedDefaultLookDrawsHeaderItemsThroughTheEngine) {
    InitializeControlUnits();
    // The recorder has to exist before the first drawing call, and it is asked for its list at the
    // end.
    classlib::ThemeRecorder recorder;
    QWidget window;
    Strip s;
    TDefaultStyleDisplay painter(nullptr);
    s.prepare(painter, true);
    painter.HeaderTheme = classlib::OpenThemeData(&window, u"header");
    s.grid.hover = s.a;
    painter.DrawHeader(s.a, TRect(0, 0, 100, 18)); // hot
    // The hover column is left set on purpose, so that both states hold for the same header.
    s.grid.pressed = s.a;
    painter.DrawHeader(s.a, TRect(0, 0, 100, 18)); // pressed wins over hot
    painter.DrawHeader(s.b, TRect(100, 0, 200, 18));
    painter.DrawCornerBox(TRect(0, 20, 12, 38), TBoxLocation::bpAlone);
    painter.DrawInactiveHeader(TRect(200, 0, 320, 18));
    // Each entry gives theme class, part, state, rectangle and clip. Column a goes from state 2
    // when hot to 3 when pressed, column b and the corner box have state 1, and the inactive
    // header uses part 2 instead of 1.
    const std::vector<classlib::ThemeDrawing> expected = {
        {u"header", 1, 2, TRect(0, 0, 100, 18), std::nullopt},
        {u"header", 1, 3, TRect(0, 0, 100, 18), std::nullopt},
        {u"header", 1, 1, TRect(100, 0, 200, 18), std::nullopt},
        {u"header", 1, 1, TRect(0, 20, 12, 38), std::nullopt},
        {u"header", 2, 1, TRect(200, 0, 320, 18), std::nullopt},
    };
    EXPECT_EQ(recorder.drawings(), expected);
    EXPECT_EQ(painter.GetStyleDisplayAttributes(),
              TStyleDisplayAttributes(TStyleDisplayAttribute::sdaHoverEnabled));
    // The same painter reports hover only while themed; unthemed it marks the focus by inverting
    // instead.
    painter.Themed = false;
    EXPECT_EQ(painter.GetStyleDisplayAttributes(),
              TStyleDisplayAttributes(TStyleDisplayAttribute::sdaInvertFocus));
    // The test opened the theme handle itself, so it closes it too.
    classlib::CloseThemeData(painter.HeaderTheme);
}

TEST(GridStyleDisplay, HeaderMarginAndContentWidth) {
    Strip s;
    TStyleDisplay painter(nullptr);
    s.prepare(painter);
    EXPECT_EQ(painter.GetHeaderMargin(s.a), 2);
    painter.Themed = true;
    // The wider margin belongs to themed headers that show text only. Switching to text and image
    // brings it back to 2, even though no glyph is set yet.
    EXPECT_EQ(painter.GetHeaderMargin(s.a), 11);
    s.a->Header().SetDisplayMode(TDisplayMode::dmTextAndImage);
    EXPECT_EQ(painter.GetHeaderMargin(s.a), 2);
    painter.ShowSortState = false;
    EXPECT_EQ(painter.GetHeaderMargin(s.a), 0);

    s.a->Header().SetCaption(u"Caption");
    s.a->Header().SetGlyph(TBitmap(20, 12, classlib::TPixelFormat::pf24bit));
    const int text = s.textWidth(u"Caption");
    // Text, glyph and the gap of 2 between them; with the image alone both the text and the gap
    // fall away.
    EXPECT_EQ(painter.GetHeaderContentWidth(s.a), text + 20 + 2);
    s.a->Header().SetDisplayMode(TDisplayMode::dmImageOnly);
    EXPECT_EQ(painter.GetHeaderContentWidth(s.a), 20);
    s.a->Header().SetDisplayMode(TDisplayMode::dmTextOnly);
    s.a->Header().SetOrientation(THeaderOrientation::hoVertical);
    // Vertical text is turned on its side, so its height becomes the width it needs.
    EXPECT_EQ(painter.GetHeaderContentWidth(s.a), s.image->TextHeightW(u"Caption"));
}

TEST(GridStyleDisplay, FootersAreFilledClippedAndShiftedForSortedColumns) {
    // Indexed by the sorted flag: 0 holds the unsorted right edge, 1 the sorted one.
    int inkRight[2] = {};
    for (bool sorted : {false, true}) {
        Strip s;
        TStyleDisplay painter(nullptr);
        s.prepare(painter);
        s.a->Footer().SetCaption(u"123");
        s.a->Footer().SetAlignment(TAlignment::taRightJustify);
        s.a->Footer().SetColor(classlib::clYellow);
        s.a->SetSorted(sorted);
        painter.DrawFooter(s.a, TRect(100, 10, 200, 30), false);
        EXPECT_FALSE(s.image->ClipRegion().has_value()); // the clip is given back
        // Starts empty and grows by each pixel that isn't the yellow fill, which leaves the box
        // around the text.
        QRect ink;
        for (int y = 10; y < 30; ++y)
            for (int x = 100; x < 200; ++x)
                if (s.image.at(x, y) != classlib::clYellow)
                    ink |= QRect(x, y, 1, 1);
        inkRight[sorted] = ink.right();
    }
    // The text is right-aligned, so the room kept for the arrow moves its right end by the same 31
    // pixels as in the header.
    EXPECT_EQ(inkRight[0] - inkRight[1], 31);

    // With grid lines the fill leaves the right column and the bottom row to them.
    {
        Strip s;
        TStyleDisplay painter(nullptr);
        s.prepare(painter);
        s.a->Footer().SetColor(classlib::clYellow);
        painter.DrawFooter(s.a, TRect(100, 10, 200, 30), true);
        EXPECT_EQ(s.image.at(150, 12), classlib::clYellow);
        // The rectangle ends before 200 and 30, so 199 is its last column and 29 its last row.
        EXPECT_EQ(s.image.at(199, 20), rgbOf(classlib::clBtnFace));
        EXPECT_EQ(s.image.at(150, 29), rgbOf(classlib::clBtnFace));
    }

    // A text too long for the footer stays inside it.
    Strip s;
    TStyleDisplay painter(nullptr);
    s.prepare(painter);
    s.a->Footer().SetCaption(u"a footer text far too long for its forty pixels");
    painter.DrawFooter(s.a, TRect(20, 10, 60, 30), false);
    const QRect ink = s.image.ink();
    EXPECT_GE(ink.left(), 20);
    // The footer covers x from 20 up to but not including 60, so 59 is the last pixel the text may
    // touch.
    EXPECT_LE(ink.right(), 59);
}

TEST(GridStyleDisplay, InputRowColoursByState) {
    struct Case {
        bool selected;
        bool focused;
        bool selectedColumn;
        bool editing;
        classlib::TColor inside;
    };
    const classlib::TColor column = classlib::clAqua;
    // The column's own colour shows when the row isn't selected, and also in the selected column
    // itself. Other selected cells are filled, with the highlight if focused and with the button
    // face if not.
    const Case cases[] = {
        {false, true, false, false, column},
        {true, true, false, false, rgbOf(classlib::clHighlight)},
        {true, false, false, false, rgbOf(classlib::clBtnFace)},
        {true, true, true, false, column},
        {true, true, false, true, classlib::clWhite}, // edited: framed only
    };
    for (const Case& k : cases) {
        Strip s;
        TStyleDisplay painter(nullptr);
        s.prepare(painter);
        s.a->SetColor(column);
        // Column a has index 0, so 1 puts the selection in another column.
        s.grid.selectedColumn = k.selectedColumn ? 0 : 1;
        s.a->SetInputEditing(k.editing);
        painter.DrawInput(s.a, TRect(0, 10, 100, 30), true, k.selected, k.focused);
        // No caption is set in these cases, so the middle pixel shows the fill and not text.
        EXPECT_EQ(s.image.at(50, 20), k.inside) << k.selected << k.focused << k.selectedColumn;
        if (k.selected) {
            // Each selected case has the highlight at the right edge, whatever the inside looks
            // like.
            EXPECT_EQ(s.image.at(99, 20), rgbOf(classlib::clHighlight));
        }
    }
    // The value in the column's alignment, else the input caption centred, in grey.
    Strip s;
    TStyleDisplay painter(nullptr);
    s.prepare(painter);
    s.a->SetColor(classlib::clWhite);
    s.a->SetInputCaption(u"new");
    painter.DrawInput(s.a, TRect(0, 10, 100, 30), false, false, false);
    const QRect caption = s.image.ink();
    EXPECT_NEAR(caption.center().x(), 51, 3);
    // The painter leaves the canvas font in the colour it last used, which shows that the caption
    // was drawn in grey.
    EXPECT_EQ(s.image->Font().Color(), classlib::clGrayText);
}

TEST(GridStyleDisplay, IndicatorMarkerAndInvertedRow) {
    grid_testing::ImageCanvas image(12, 20);
    TStyleDisplay painter(nullptr);
    painter.Canvas = image.canvas.get();
    painter.DrawIndicatorState(TRect(0, 0, 12, 20), true, false);
    // A triangle 6 wide and 11 high, centred, pointing right.
    EXPECT_EQ(image.ink(), QRect(3, 4, 6, 11));
    // Row 9 is the middle of the triangle, 4 + 11 / 2, and the only one reaching from the base at
    // x = 3 to the tip at x = 8.
    EXPECT_EQ(image.at(3, 9), rgbOf(classlib::clWindowText));
    EXPECT_EQ(image.at(8, 9), rgbOf(classlib::clWindowText));
    // Painted over the first marker on the same image, so the black corner shows that the
    // background is filled as well.
    painter.DrawIndicatorState(TRect(0, 0, 12, 20), false, true);
    EXPECT_EQ(image.at(4, 9), classlib::clWhite);
    EXPECT_EQ(image.at(0, 0), classlib::clBlack);
}

TEST(GridStyleDisplay, CornerBoxesOfEachLook) {
    classlib::TCustomControl owner;
    owner.SetColor(classlib::clTeal);
    for (THeaderStyle style : allStyles) {
        auto painter = CreateStyleDisplay(style, &owner);
        for (TBoxLocation location :
             {TBoxLocation::bpAlone, TBoxLocation::bpBottom, TBoxLocation::bpTop}) {
            // A new image for each location, so ink from the box before can't hide an empty one.
            // The painter is pointed at it before each draw, since the last image is gone by then.
            grid_testing::ImageCanvas image(12, 20);
            painter->Canvas = image.canvas.get();
            painter->DrawCornerBox(TRect(0, 0, 12, 20), location);
            // A box at the top is left blank in every look; the other two locations must leave
            // some ink.
            const bool empty = location == TBoxLocation::bpTop;
            EXPECT_EQ(image.ink().isValid(), !empty) << nameOf(style) << nameOf(location);
        }
    }
    auto top = CreateStyleDisplay(THeaderStyle::hsTopBand, &owner);
    grid_testing::ImageCanvas image(12, 20);
    top->Canvas = image.canvas.get();
    top->DrawCornerBox(TRect(0, 0, 12, 20), TBoxLocation::bpAlone);
    EXPECT_EQ(image.at(5, 5), classlib::clTeal); // the owner's colour
}

} // namespace style_display_test
