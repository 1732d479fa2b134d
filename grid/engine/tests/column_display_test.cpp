// The cell painter base (text layout flags, the placed block of several lines, the text
// rectangle, the hint mark, measuring) and the interaction base.
#include "engine_support.h"

#include "grid/controls/tests/grid_support.h"

#include <gtest/gtest.h>

namespace column_display_test {

using namespace grid;
using namespace engine_testing;
using classlib::TRect;

namespace {

// A text column whose painter draws on a white image.
struct PaintedCell {
    grid_testing::ImageCanvas image{120, 80};
    TTestColumn column;
    TColumnDisplay* display;
    PaintedCell() : display(column.Display()) {
        display->Canvas = image.canvas.get();
        display->ClientRect = TRect(10, 10, 110, 70);
    }
};

} // namespace

TEST(GridColumnDisplay, LayoutFlagsFollowTheColumn) {
    using namespace classlib;
    PaintedCell cell;
    TTestColumn& c = cell.column;
    struct Case {
        TWrapKind wrap;
        TVerticalAlignment vertical;
        TAlignment alignment;
        TBiDiMode reading;
        bool multiLineKind;
        bool forDrawing;
        uint32_t expected;
    };
    const auto top = TVerticalAlignment::taAlignTop;
    const auto centre = TVerticalAlignment::taVerticalCenter;
    const auto bottom = TVerticalAlignment::taAlignBottom;
    const auto left = TAlignment::taLeftJustify;
    const auto ltr = TBiDiMode::bdLeftToRight;
    const Case cases[] = {
        // One line with an end ellipsis, only when drawing.
        {TWrapKind::wkEllipsis, centre, left, ltr, false, true,
         DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS | DT_SINGLELINE},
        {TWrapKind::wkEllipsis, centre, left, ltr, false, false,
         DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE},
        {TWrapKind::wkPathEllipsis, bottom, TAlignment::taRightJustify, ltr, false, true,
         DT_NOPREFIX | DT_BOTTOM | DT_RIGHT | DT_PATH_ELLIPSIS | DT_SINGLELINE},
        {TWrapKind::wkNone, top, TAlignment::taCenter, TBiDiMode::bdRightToLeft, false, true,
         DT_NOPREFIX | DT_CENTER | DT_RTLREADING | DT_SINGLELINE},
        // Several lines: no single-line flag.
        {TWrapKind::wkWordWrap, top, left, ltr, false, true, DT_NOPREFIX | DT_WORDBREAK},
        {TWrapKind::wkEllipsis, top, left, TBiDiMode::bdRightToLeftNoAlign, true, true,
         DT_NOPREFIX | DT_END_ELLIPSIS | DT_RTLREADING},
    };
    for (const Case& k : cases) {
        c.SetWrapKind(k.wrap);
        c.SetVerticalAlignment(k.vertical);
        c.SetAlignment(k.alignment);
        c.SetBiDiMode(k.reading);
        c.displayOptions =
            k.multiLineKind ? TDisplayOptions(TDisplayOption::doMultiLine) : TDisplayOptions();
        TRect r(0, 0, 100, 40);
        uint32_t flags = 0;
        cell.display->PrepareDrawText(u"text", r, flags, k.forDrawing);
        EXPECT_EQ(flags, k.expected) << static_cast<int>(k.wrap) << " " << k.forDrawing;
    }
}

TEST(GridColumnDisplay, ABlockOfSeveralLinesIsPlacedByTheVerticalAlignment) {
    PaintedCell cell;
    TTestColumn& c = cell.column;
    c.SetWrapKind(TWrapKind::wkWordWrap);
    const std::u16string twoLines = u"first\nsecond";
    const int lineHeight = cell.image->GetTextMetrics().tmHeight;
    struct Case {
        TVerticalAlignment vertical;
        int top;
    };
    const Case cases[] = {
        {TVerticalAlignment::taAlignTop, 0},
        {TVerticalAlignment::taAlignBottom, 100 - 2 * lineHeight},
        {TVerticalAlignment::taVerticalCenter, (100 - 2 * lineHeight + 1) / 2},
    };
    for (const Case& k : cases) {
        c.SetVerticalAlignment(k.vertical);
        TRect r(0, 0, 80, 100);
        uint32_t flags = 0;
        cell.display->PrepareDrawText(twoLines, r, flags, true);
        EXPECT_EQ(r.Top, k.top) << static_cast<int>(k.vertical);
        EXPECT_EQ(r.Bottom, 100);
    }
    // Drawn: the last line touches the rectangle's bottom.
    c.SetVerticalAlignment(TVerticalAlignment::taAlignBottom);
    cell.display->DrawTextRect(twoLines, TRect(10, 10, 110, 70));
    const QRect ink = cell.image.ink();
    EXPECT_GT(ink.top(), 70 - 2 * lineHeight - 1);
    EXPECT_LE(ink.bottom(), 69);
    EXPECT_GT(ink.bottom(), 70 - lineHeight);
}

TEST(GridColumnDisplay, TextRectHintMarkAndMeasures) {
    PaintedCell cell;
    TColumnDisplay& d = *cell.display;
    EXPECT_EQ(d.GetTextRect(), TRect(12, 10, 108, 70)); // 96 of 100 pixels
    EXPECT_EQ(d.GetContentHeight(), 0);

    // Measured without an ellipsis: a text wider than the cell keeps its whole width.
    d.AsString = u"a text much wider than the cell it is measured in";
    const int whole = cell.image->TextWidthW(d.AsString);
    EXPECT_EQ(d.GetTextSize().cx, whole);
    EXPECT_EQ(d.GetContentWidth(), whole);
    EXPECT_EQ(d.GetTextSize().cy, cell.image->GetTextMetrics().tmHeight);
    // Asked only up to a width (whether it fits), a wider text measures one pixel more.
    for (const auto& [limit, measured] : {std::pair{whole, whole}, std::pair{whole - 1, whole},
                                          std::pair{10, 11}, std::pair{0, 1}}) {
        d.WidthLimit = limit;
        EXPECT_EQ(d.GetContentWidth(), measured) << "up to " << limit;
        EXPECT_EQ(d.GetTextSize().cy, cell.image->GetTextMetrics().tmHeight);
    }
    d.WidthLimit = -1;
    // Drawn, it ends in an ellipsis inside the text rectangle.
    d.Paint();
    EXPECT_LT(cell.image.ink().right(), 108);

    grid_testing::ImageCanvas fresh(120, 80);
    d.Canvas = fresh.canvas.get();
    d.DrawHintMark();
    const classlib::TColor red = classlib::clRed;
    // Corners (105, 10), (109, 10), (109, 14) of the 100 x 60 cell at (10, 10): five pixels
    // wide along the top, down the right edge, nothing below the diagonal.
    EXPECT_EQ(fresh.at(105, 10), red);
    EXPECT_EQ(fresh.at(109, 10), red);
    EXPECT_EQ(fresh.at(109, 13), red);
    EXPECT_EQ(fresh.at(107, 11), red);
    EXPECT_NE(fresh.at(105, 13), red);
    EXPECT_TRUE(QRect(105, 10, 5, 5).contains(fresh.ink()));
    EXPECT_EQ(fresh.ink().width(), 5);
}

TEST(GridColumnDisplay, BackgroundFilledOrFramed) {
    PaintedCell cell;
    cell.display->PaintBackground(classlib::clBlue, false);
    EXPECT_EQ(cell.image.at(10, 10), classlib::clBlue);
    EXPECT_EQ(cell.image.at(60, 40), classlib::clWhite);
    cell.display->PaintBackground(classlib::clBlue, true);
    EXPECT_EQ(cell.image.at(60, 40), classlib::clBlue);
    EXPECT_EQ(cell.image.at(110, 40), classlib::clWhite);
}

TEST(GridColumnPlay, EventsAndShow) {
    PaintedCell cell;
    TColumnPlay* play = cell.column.Play();
    ASSERT_NE(play, nullptr);
    std::vector<QObject*> changed;
    play->OnChange = [&](QObject* sender) { changed.push_back(sender); };
    play->AsBoolean = false;
    play->MouseDown(classlib::TMouseButton::mbLeft, 0, 5, 5);
    EXPECT_TRUE(play->AsBoolean);
    EXPECT_EQ(changed, (std::vector<QObject*>{play}));
    // The base operations do nothing.
    char16_t key = u'x';
    TColumnPlay base(&cell.column);
    base.KeyPress(key);
    base.MouseMove(0, 1, 1);
    base.MouseUp(classlib::TMouseButton::mbLeft, 0, 1, 1);
    base.MouseLeave();
    EXPECT_EQ(key, u'x');

    // Show: the painter's value, then the painter paints.
    auto* display = static_cast<TTestDisplay*>(cell.display);
    display->AsBoolean = true;
    display->AsString = u"shown";
    play->AsBoolean = false;
    play->Show();
    EXPECT_TRUE(play->AsBoolean);
    EXPECT_EQ(display->painted, 1);
    EXPECT_TRUE(cell.image.ink().isValid());
}

} // namespace column_display_test
