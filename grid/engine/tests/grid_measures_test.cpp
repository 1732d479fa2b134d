// Sizes, widths and row heights far beyond any screen, as a program or a stored layout may set
// them: the grid keeps each within its measure limit, and a paint costs what is in view, in both
// styles and every header look. What a paint costs is read from what it draws: the drawing it
// records (a header a million pixels high once drew a million gradient lines) and the cells it
// paints (a row of the largest height once sent the painter through a hundred million empty rows).
#include "grid/engine/columns/text_columns.h"
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/core_support.h"
#include "grid/engine/tests/memory_support.h"

#include <QPicture>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace grid_measures_test {

using namespace grid;
using engine_testing::focusGrid;

namespace {

constexpr int kColumns = 4;
constexpr int kRows = 30;

// A shown grid of text columns with header, input row, footer, indicator and lines, with the
// keyboard and a selected cell in row 1 (whose frame is drawn dot by dot).
struct Shown {
    TVelaGrid g;
    Shown(THeaderStyle look, TGridStyle style) {
        memory_testing::prepareGrid(g);
        for (int c = 0; c < kColumns; ++c) {
            auto* column = g.Columns()->Add<TVlTextColumn>(u"Zone");
            column->SetWidth(80);
            column->Footer().SetCaption(u"f");
        }
        for (int r = 0; r < kRows; ++r)
            g.AddCells({u"Eingang", u"Tür", u"Süd", u"1"});
        g.SetOptions(TGridOption::goHeader | TGridOption::goGrid | TGridOption::goFooter |
                     TGridOption::goIndicator | TGridOption::goInput);
        g.SetHeaderStyle(look);
        g.SetGridStyle(style);
        g.resize(400, 300);
        focusGrid(g);
        g.SelectCell(1, 1, 0, true);
        memory_testing::settle();
    }
};

struct Painted {
    unsigned bytes = 0; // of the drawing the paint recorded
    int cells = 0;      // cell backgrounds painted
};

Painted paint(TVelaGrid& g) {
    Painted painted;
    g.OnDrawCellBackground = [&](QObject*, int, int, const classlib::TRect&, TCellState, bool&) {
        ++painted.cells;
    };
    QPicture picture;
    g.render(&picture);
    g.OnDrawCellBackground = nullptr;
    painted.bytes = picture.size();
    return painted;
}

// Where a setting shows: the report style, the slides style or both.
enum Styles { Report = 1, Slides = 2, Both = 3 };

struct Setting {
    const char* name;
    Styles styles;
    std::function<void(TVelaGrid&, int)> set;
    std::function<int(TVelaGrid&)> get;
};

const Setting settings[] = {
    {"HeaderSize", Both, [](TVelaGrid& g, int v) { g.SetHeaderSize(v); },
     [](TVelaGrid& g) { return g.HeaderSize(); }},
    {"FooterSize", Report, [](TVelaGrid& g, int v) { g.SetFooterSize(v); },
     [](TVelaGrid& g) { return g.FooterSize(); }},
    {"InputSize", Report, [](TVelaGrid& g, int v) { g.SetInputSize(v); },
     [](TVelaGrid& g) { return g.InputSize(); }},
    {"RowSize", Report, [](TVelaGrid& g, int v) { g.SetRowSize(v); },
     [](TVelaGrid& g) { return g.RowSize(); }},
    {"row height", Report, [](TVelaGrid& g, int v) { g.SetRowHeight(1, v); },
     [](TVelaGrid& g) { return g.GetRowHeight(1); }},
    {"first column's Width", Both, [](TVelaGrid& g, int v) { (*g.Columns())[0]->SetWidth(v); },
     [](TVelaGrid& g) { return (*g.Columns())[0]->Width(); }},
    {"every column's Width", Report,
     [](TVelaGrid& g, int v) {
         for (int c = 0; c < kColumns; ++c)
             (*g.Columns())[c]->SetWidth(v);
     },
     [](TVelaGrid& g) { return (*g.Columns())[kColumns - 1]->Width(); }},
    {"Padding", Both, [](TVelaGrid& g, int v) { (*g.Columns())[1]->SetPadding(v); },
     [](TVelaGrid& g) { return (*g.Columns())[1]->Padding(); }},
    {"SlideSize", Slides, [](TVelaGrid& g, int v) { g.SetSlideSize(v); },
     [](TVelaGrid& g) { return g.SlideSize(); }},
    {"slide Height", Slides,
     [](TVelaGrid& g, int v) { (*g.Columns())[1]->SlideBounds().SetHeight(v); },
     [](TVelaGrid& g) { return (*g.Columns())[1]->SlideBounds().Height(); }},
    {"slide Width", Slides,
     [](TVelaGrid& g, int v) { (*g.Columns())[1]->SlideBounds().SetWidth(v); },
     [](TVelaGrid& g) { return (*g.Columns())[1]->SlideBounds().Width(); }},
};

} // namespace

// Every header look in the report style, where header, input row, footer and indicator are
// drawn by the look; in the slides style the themed look and a gradient.
TEST(GridMeasures, AValueFarBeyondTheScreenCostsWhatIsInView) {
    const int values[] = {100000, INT_MAX, INT_MIN};
    for (TGridStyle style : {TGridStyle::gsReport, TGridStyle::gsSlides})
        for (int look = 0; look <= static_cast<int>(THeaderStyle::hsTopBand); ++look) {
            const auto headerStyle = static_cast<THeaderStyle>(look);
            const bool slides = style == TGridStyle::gsSlides;
            if (slides && headerStyle != THeaderStyle::hsAuto &&
                headerStyle != THeaderStyle::hsLightGradient)
                continue;
            // What the same grid costs with the sizes it was made with.
            Shown normal(headerStyle, style);
            const Painted usual = paint(normal.g);
            ASSERT_GT(usual.cells, 0);
            for (const Setting& setting : settings) {
                if (!(setting.styles & (slides ? Slides : Report)))
                    continue;
                Shown s(headerStyle, style);
                for (int value : values) {
                    SCOPED_TRACE(std::string(setting.name) + " " + std::to_string(value) +
                                 (slides ? ", slides" : ", report") + ", header style " +
                                 std::to_string(look));
                    setting.set(s.g, value);
                    const Painted painted = paint(s.g);
                    EXPECT_LE(painted.bytes, 2 * usual.bytes + 64 * 1024);
                    // No more cells than the 300 pixels of the client can show.
                    EXPECT_LE(painted.cells, 2 * usual.cells + 4 * kColumns);
                    EXPECT_LE(std::abs(int64_t(setting.get(s.g))), kMeasureLimit);
                }
            }
        }
}

// What the grid keeps of a value past its limit, and where that puts things.
TEST(GridMeasures, ValuesPastTheLimitAreKeptAtItAndPlaceThingsThere) {
    Shown s(THeaderStyle::hsFlatBorders, TGridStyle::gsReport);
    TVelaGrid& g = s.g;
    g.SetHeaderSize(INT_MAX);
    EXPECT_EQ(g.HeaderSize(), kMeasureLimit);
    EXPECT_EQ(g.GetBodyRect().Top, kMeasureLimit + 16 + 6 + 1) << "below the input row";
    g.SetHeaderSize(18);
    g.SetRowHeight(0, INT_MAX);
    EXPECT_EQ(g.GetRowHeight(0), kMeasureLimit);
    const int top = g.GetRowTop(1);
    EXPECT_EQ(top, g.GetRowTop(0) + kMeasureLimit + 1);
    EXPECT_GT(g.GetRowTop(kRows + 1000), top) << "rows below keep coming after it";
    (*g.Columns())[0]->SetWidth(INT_MAX);
    (*g.Columns())[1]->SetWidth(INT_MAX);
    EXPECT_EQ((*g.Columns())[1]->Left(), (*g.Columns())[0]->Left() + kMeasureLimit);
    EXPECT_EQ(g.Columns()->GetClientWidth(), 2 * kMeasureLimit + 2 * 80);
    (*g.Columns())[2]->SetWidth(INT_MIN);
    EXPECT_EQ((*g.Columns())[2]->Width(), (*g.Columns())[2]->MinWidth());
}

} // namespace grid_measures_test
