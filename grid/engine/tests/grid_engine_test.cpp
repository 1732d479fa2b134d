// The engine base on the test grid: a new grid, property writers and what they request, the row
// count, the style switch, the border, and the events the engine raises from column changes and
// its own base operations.
#include "grid/engine/tests/core_support.h"

#include "classlib/component/filer.h"
#include "classlib/controls/themes.h"
#include "grid/controls/base/theme_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace grid_engine_test {

using namespace grid;
using namespace engine_testing;
using classlib::TColor;
using classlib::TRect;

namespace {

// Notes what the engine asks to repaint and every row added or deleted.
class NotingGrid : public TTextGrid {
public:
    // The operations are noted before they are passed on to the base class, so the log shows what
    // was requested and in what order.
    std::vector<std::string> rowOps;
    // Counts the calls of EndEditing, whether or not an edit was open, so a test can see the
    // request without opening an editor.
    int endEdits = 0;
    void AddRow(int count) override {
        rowOps.push_back("add " + std::to_string(count));
        TTextGrid::AddRow(count);
    }
    void DeleteRow(int index) override {
        rowOps.push_back("delete " + std::to_string(index));
        TTextGrid::DeleteRow(index);
    }
    void EndEditing() override {
        ++endEdits;
        TTextGrid::EndEditing();
    }
    void setInput(bool value) { SetInputSelected(value); }
};

} // namespace

TEST(GridEngine, ANewGridHasTheDefaults) {
    TTextGrid g;
    EXPECT_EQ(g.Width(), 250);
    EXPECT_EQ(g.Height(), 150);
    EXPECT_EQ(g.Options(), TGridOptions(TGridOption::goHeader)) << "a header, no grid lines";
    EXPECT_EQ(g.AppearanceOptions(),
              TAppearanceOption::aoHideSelection | TAppearanceOption::aoHighlightSlideCells);
    EXPECT_EQ(g.GridBorderStyle(), classlib::TBorderStyle::bsSingle);
    EXPECT_EQ(g.GridStyle(), TGridStyle::gsReport);
    EXPECT_EQ(g.HeaderStyle(), THeaderStyle::hsAuto);
    EXPECT_EQ(g.RowSize(), 16);
    EXPECT_EQ(g.HeaderSize(), 18);
    EXPECT_EQ(g.FooterSize(), 18);
    EXPECT_EQ(g.InputSize(), 16);
    EXPECT_EQ(g.SlideSize(), 80);
    EXPECT_EQ(g.SlidesOptions(), TSlideOption::soFrame | TSlideOption::soHideSelection);
    EXPECT_EQ(g.GridLinesColor(), classlib::clBtnFace);
    EXPECT_EQ(g.SelectionColor(), classlib::clHighlight);
    EXPECT_EQ(g.InactiveSelectionColor(), classlib::clBtnFace);
    EXPECT_EQ(g.SlideCaptionColor(), classlib::clGrayText);
    EXPECT_EQ(g.Color(), classlib::clWindow);
    // A new grid has a selected column but no selected row, so code that reads the selected cell
    // has to expect row -1.
    EXPECT_EQ(g.SelectedRow(), -1);
    EXPECT_EQ(g.SelectedColumn(), 0);
    EXPECT_EQ(g.EditingCell(), classlib::TPoint(-1, -1));
    EXPECT_TRUE(g.TabStop());
    EXPECT_TRUE(g.HideScrollBar());
    EXPECT_EQ(g.Version(), "1.0.0");
    // The default width of 250 less one pixel of frame on each side gives 248.
    EXPECT_EQ(g.ClientWidth(), 248) << "a one-pixel frame";
}

TEST(GridEngine, RowCountWritesAddAtTheEndAndDeleteFromTheEnd) {
    NotingGrid g;
    g.AddColumn(u"A");
    // The grid is still empty, so a negative count and the count it already has both ask for
    // nothing.
    g.SetRowCount(-1);
    g.SetRowCount(0);
    EXPECT_TRUE(g.rowOps.empty());
    g.SetRowCount(3);
    g.SetRowCount(3);
    g.SetRowCount(1);
    // Growing from 0 to 3 is one request for three rows, and repeating 3 adds no request.
    // Shrinking to 1 deletes one row at a time from the end, index 2 and then index 1, so the rows
    // that stay keep their indexes.
    EXPECT_EQ(g.rowOps, (std::vector<std::string>{"add 3", "delete 2", "delete 1"}));
    EXPECT_EQ(g.RowCount(), 1);
}

TEST(GridEngine, WritersKeepTheirRules) {
    TTextGrid g;
    // The version takes part in the properties, but a write to it has no effect.
    g.SetVersion("x");
    EXPECT_EQ(g.Version(), "1.0.0");
    // Zero and negative sizes are ignored without an error, and the last good value stays.
    g.SetRowSize(0);
    g.SetRowSize(-4);
    EXPECT_EQ(g.RowSize(), 16);
    g.SetRowSize(20);
    EXPECT_EQ(g.RowSize(), 20);

    // Indicator on and off: the columns move with the body's left edge.
    TTextColumn* a = g.AddColumn(u"A");
    g.SetOptions(g.Options() | TGridOption::goIndicator);
    // The indicator takes 12 pixels at the left, so the first column starts at 12, and at 0 again
    // once it is off.
    EXPECT_EQ(a->Left(), 12);
    g.SetOptions(g.Options() & ~TGridOptions(TGridOption::goIndicator));
    EXPECT_EQ(a->Left(), 0);

    g.SetHideScrollBar(false);
    EXPECT_FALSE(g.VertScrollBar()->AutoHide());

    // Only the header style and the grid style ignore a write of the current value.
    g.SetHeaderStyle(THeaderStyle::hsFlatBorders);
    // The address of the style display tells whether the object was replaced. Writing the same
    // header style keeps it, and another style brings a new one. After that the old pointer is
    // compared but no longer followed.
    TStyleDisplay* flat = &g.StyleDisplay();
    g.SetHeaderStyle(THeaderStyle::hsFlatBorders);
    EXPECT_EQ(&g.StyleDisplay(), flat);
    g.SetHeaderStyle(THeaderStyle::hsAuto);
    EXPECT_NE(&g.StyleDisplay(), flat);

    g.SetFixedCols(1);
    EXPECT_EQ(g.Columns()->FixedCols(), 1);
}

TEST(GridEngine, SwitchingToSlidesEndsEditingAndLeavesTheInputRow) {
    NotingGrid g;
    g.AddColumn(u"A");
    g.SetOptions(g.Options() | TGridOption::goInput);
    // The input row is selected first, so that the change to slides has something to leave.
    g.setInput(true);
    g.SetGridStyle(TGridStyle::gsSlides);
    // The switch to slides ends the editing once. Neither the repeated write nor the way back to
    // the report adds a call, so the count stays at 1.
    EXPECT_EQ(g.endEdits, 1);
    EXPECT_FALSE(g.InputSelected());
    g.SetGridStyle(TGridStyle::gsSlides);
    EXPECT_EQ(g.endEdits, 1) << "unchanged: nothing happens";
    g.SetGridStyle(TGridStyle::gsReport);
    EXPECT_EQ(g.endEdits, 1);
}

TEST(GridEngine, BaseOperationsRaiseTheirEvents) {
    TTextGrid g;
    g.AddColumn(u"A");
    g.AddNumberedRows(3);
    std::vector<std::string> log;
    g.OnBeforeSelect = [&](QObject* sender, int c, int r, bool& accept) {
        EXPECT_EQ(sender, &g);
        log.push_back("before select " + std::to_string(c) + " " + std::to_string(r));
        // Row 2 is refused and the other rows are allowed. The question is logged in both cases.
        accept = r != 2;
    };
    g.OnChangeRowHeight = [&](QObject*, int index, int height) {
        log.push_back("row height " + std::to_string(index) + " " + std::to_string(height));
    };
    g.OnCellHint = [&](QObject*, int c, int r, std::u16string& value) {
        // Each number is turned into one digit by adding it to '0', which works up to 9. Column 0
        // and row 1 give "hint 01".
        value = u"hint " + std::u16string(1, char16_t(u'0' + c)) + char16_t(u'0' + r);
    };
    g.OnMeasuringRowHeight = [&](QObject*, int index, int& height) {
        // The height is changed for row 1 alone. For row 0 the reference keeps the value it came
        // with, so the 24 set below is what RowHeight returns.
        if (index == 1)
            height = 30;
    };
    // Moves down are accepted and moves up refused, so 1 to 2 passes and 2 to 1 does not.
    g.OnRowMove = [&](QObject*, int from, int to, bool& accept) { accept = from < to; };
    g.OnDataChange = [&](QObject*, TDataChange kind, int index) {
        log.push_back("data " + std::to_string(static_cast<int>(kind)) + " " +
                      std::to_string(index));
    };
    EXPECT_TRUE(g.CanSelectCell(0, 1));
    EXPECT_FALSE(g.CanSelectCell(0, 2));
    g.SetRowHeight(0, 24);
    EXPECT_EQ(g.GetCellHint(0, 1), u"hint 01");
    EXPECT_EQ(g.RowHeight(1), 30);
    EXPECT_EQ(g.RowHeight(0), 24);
    EXPECT_TRUE(g.CanMoveRow(1, 2));
    EXPECT_FALSE(g.CanMoveRow(2, 1));
    g.InsertRow(1);
    g.DeleteRow(0);
    // The log shows the two selection questions, the height change and then the insertion and the
    // deletion, each with its kind as a number and its row. The hint, measuring and move handlers
    // write nothing to it.
    EXPECT_EQ(log, (std::vector<std::string>{"before select 0 1", "before select 0 2",
                                             "row height 0 24", "data 3 1", "data 5 0"}));
}

TEST(GridEngine, ColumnChangesReachTheGridsEvents) {
    TTextGrid g;
    g.show();
    TTextColumn* a = g.AddColumn(u"A", 60);
    TTextColumn* b = g.AddColumn(u"B", 60);
    // The handlers follow after the columns are added, so adding A and B leaves no entries.
    std::vector<std::string> log;
    g.OnColumnResize = [&](QObject*, int c) { log.push_back("resize " + std::to_string(c)); };
    g.OnColumnMove = [&](QObject*, int c, int from, int to) {
        log.push_back("move " + std::to_string(c) + " " + std::to_string(from) + " " +
                      std::to_string(to));
    };
    g.OnSlideChange = [&](QObject*, int c) { log.push_back("slide " + std::to_string(c)); };
    g.OnSortColumn = [&](QObject*, int c, bool ascending) {
        log.push_back("sort " + std::to_string(c) + (ascending ? " up" : " down"));
    };
    g.OnDataChange = [&](QObject*, TDataChange kind, int index) {
        log.push_back("data " + std::to_string(static_cast<int>(kind)) + " " +
                      std::to_string(index));
    };
    a->SetWidth(90);
    // B moves to the first place but remains column 1. Position and column number are separate,
    // which is why the slide and sort entries below still say 1.
    b->SetPosition(0);
    b->SlideBounds().SetLeft(30);
    b->SetSortKind(TSortKind::skDescending);
    b->SetSorted(true);
    EXPECT_EQ(g.SortedColumn(), b);
    // Unsorting raises no sort event. The log holds one "sort" entry, for the moment the column
    // was sorted.
    b->SetSorted(false);
    EXPECT_EQ(g.SortedColumn(), nullptr) << "the sorted column is forgotten when unsorted";
    g.Columns()->Add<TTextColumn>(u"C");
    // Column 0 is still A although it is now shown second, so this deletes A and leaves B and C.
    g.Columns()->Delete(0);
    // The collection reports a new column with -1 (no data change) and a deleted one by index;
    // a moved column twice (from its old place, then from the column itself).
    EXPECT_EQ(log, (std::vector<std::string>{"resize 0", "move 1 1 0", "move 1 -1 0", "slide 1",
                                             "sort 1 down", "data 4 0"}));
    // A column that cannot be sorted is not remembered.
    log.clear();
    // After the deletion the columns are B at 0 and C at 1, so this is C.
    TVlCustomColumn* c = (*g.Columns())[1];
    c->SetOptions(c->Options() & ~TColumnOptions(TColumnOption::coCanSort));
    c->SetSorted(true);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(g.SortedColumn(), nullptr);
}

TEST(GridEngine, TheColumnsAreWrittenAsTheGridsChildren) {
    TTextGrid g;
    g.SetName("Grid1");
    g.AddColumn(u"Item", 90);
    g.AddColumn(u"Price", 70);
    // The grid is written as text and the columns are looked up in it by object name. Their order
    // in the text has to follow the order of the columns, or reading it back would swap them.
    const std::string text = classlib::WriteComponentText(&g);
    const size_t item = text.find("object Item:");
    const size_t price = text.find("object Price:");
    ASSERT_NE(item, std::string::npos) << text;
    ASSERT_NE(price, std::string::npos) << text;
    EXPECT_LT(item, price);
    // The version is not written out with the other properties.
    EXPECT_EQ(text.find("Version"), std::string::npos);
}

TEST(GridEngine, TheFrameIsAStaticEdgeOrTheThemedOrSchemeBorder) {
    TTextGrid g;
    g.resize(120, 80);
    g.AddColumn(u"A");
    // Fills an image with a marker colour, renders the whole control into it and reads the top and
    // bottom rows at x 50, well away from the corners. A place the grid did not paint would keep
    // the marker colour.
    auto frameColour = [&g] {
        QImage whole(g.size(), QImage::Format_RGB32);
        whole.fill(kUnpainted);
        g.render(&whole);
        return std::pair(colorAt(whole, 50, 0), colorAt(whole, 50, whole.height() - 1));
    };
    // Classic: a sunken one-pixel edge, dark above, light below.
    classlib::SetAppThemed(false);
    g.SetEnableVisualStyles(true);
    auto [top, bottom] = frameColour();
    EXPECT_EQ(top, rgbOf(classlib::clBtnShadow));
    EXPECT_EQ(bottom, rgbOf(classlib::clBtnHighlight));
    // The scheme looks frame it in the scheme's border colour.
    g.SetHeaderStyle(THeaderStyle::hsSchemeGradient);
    std::tie(top, bottom) = frameColour();
    EXPECT_EQ(top, SchemeColor(TColorSchemeElement::seBorder));
    EXPECT_EQ(bottom, SchemeColor(TColorSchemeElement::seBorder));
    // Visual styles: the list view's themed frame, the same all round.
    classlib::SetAppThemed(true);
    g.SetHeaderStyle(THeaderStyle::hsAuto);
    {
        // The recorder notes the theme drawings made while it exists, so it surrounds just this
        // one rendering. The frame has to be the first of them and cover the full 120 by 80.
        classlib::ThemeRecorder recorder;
        std::tie(top, bottom) = frameColour();
        ASSERT_FALSE(recorder.drawings().empty());
        EXPECT_EQ(recorder.drawings().front().className, u"listview");
        EXPECT_EQ(recorder.drawings().front().rect, TRect(0, 0, 120, 80));
    }
    EXPECT_EQ(top, bottom);
    // The mask drops the top byte of the marker so that it can be compared with a colour read from
    // the image.
    EXPECT_NE(top, kUnpainted & 0xFFFFFF);
    // No border: the client fills the control.
    g.SetGridBorderStyle(classlib::TBorderStyle::bsNone);
    // Without the frame the client is as wide as the control, 120, with nothing taken off at the
    // sides.
    EXPECT_EQ(g.ClientWidth(), 120);
}

} // namespace grid_engine_test
