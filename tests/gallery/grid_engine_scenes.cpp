// Scenes of the grid engine: the furniture of a grid around its cells (header, input row, row
// indicator, footer, corner boxes and splitters) in each of the seven header looks, with visual
// styles on and classic.
#include "tests/gallery/grid_engine_scenes.h"

#include "classlib/controls/custom_control.h"
#include "classlib/controls/themes.h"
#include "grid/engine/columns/columns.h"
#include "grid/engine/display/column_display.h"
#include "grid/engine/display/header_styles.h"
#include "tests/gallery/gallery.h"

#include <QMetaEnum>
#include <memory>

namespace grid_engine_scenes {

using namespace classlib;
using namespace grid;
using namespace grid_engine_scene;

namespace {

// The smallest display that can show a cell: it draws the text it was given and reads no data. Its
// canvas, rectangle and text must be set before Paint, as drawBlock does for each cell.
class SceneDisplay : public TColumnDisplay {
public:
    using TColumnDisplay::TColumnDisplay;
    void Paint() override { DrawTextRect(AsString, GetTextRect()); }
};

class SceneColumn : public TVlCustomColumn {
public:
    using TVlCustomColumn::TVlCustomColumn;
    // Ties the column to the display above, so that the Display() of a scene column paints through
    // SceneDisplay.
    TColumnDisplayClass GetColumnDisplayClass() const override {
        return DisplayClassOf<SceneDisplay>();
    }
};

// The grid the scene's columns belong to: fixed report-style measures, "Qty" pressed, the mouse
// over "Name", the input row's selected column "Name".
class SceneGrid : public ComponentObject, public TVlColumnHost {
public:
    // The font is ready before the columns are made, because they get this object as their host
    // and may ask it for GridFont from then on.
    SceneGrid() {
        font.SetNameW(u"Arial");
        font.SetSize(9);
        columns = new TVlColumns(this);
    }
    // The columns go while this object is still whole; they hold it as their host, and its
    // overrides would no longer be reachable once the base destructors run.
    ~SceneGrid() override {
        Destroying();
        delete columns;
    }
    // Owned here and deleted in the destructor.
    TVlColumns* columns;
    TFont font;
    // Points at one of the columns above without owning it; null means that no header is pressed.
    TVlCustomColumn* pressed = nullptr;
    TVlCustomColumn* hover = nullptr;

    TVlColumns* Columns() override { return columns; }
    // The four areas share their left and right edges and differ only in height. The body begins
    // where the input area ends, and the footer begins where the body ends, with the splitter
    // strips counted in the input and footer areas.
    TRect GetBodyRect() const override {
        return TRect(Indicator, InputBottom, BlockWidth, FooterTop);
    }
    TRect GetHeaderRect() const override {
        return TRect(Indicator, HeaderTop, BlockWidth, HeaderBottom);
    }
    TRect GetInputRect() const override {
        return TRect(Indicator, InputTop, BlockWidth, InputBottom);
    }
    TRect GetFooterRect() const override {
        return TRect(Indicator, FooterTop, BlockWidth, FooterBottom);
    }
    // Counts on exactly three columns of equal width, which is what headerStylesScene adds;
    // another column needs a change here and in the cell texts of drawBlock.
    int GetInnerWidth() const override { return 3 * ColumnWidth; }
    int GridClientHeight() const override { return FooterBottom; }
    int HeaderSize() const override { return HeaderBottom; }
    int FixedCols() const override { return 0; }
    bool IndicatorShown() const override { return true; }
    int HorzScrollPosition() const override { return 0; }
    const TFont& GridFont() const override { return font; }
    TColor GridColor() const override { return clWindow; }
    TCursor GridCursor() const override { return crDefault; }
    // Index 0 is the Name column, as it is added first.
    int SelectedColumn() const override { return 0; }
    TVlCustomColumn* PressedHeaderColumn() const override { return pressed; }
    TVlCustomColumn* HoverColumn() const override { return hover; }
    // Nothing to refresh: each paint of the scene draws every block anew from the current state.
    void RefreshColumn(TVlCustomColumn*, TGridArea) override {}
    void SetUpdateColumnsHandler(std::function<void()>) override {}
};

// A small arrow glyph on a white ground that turns transparent.
TBitmap sceneGlyph() {
    TBitmap b(12, 12, TPixelFormat::pf24bit);
    TCanvas& c = b.Canvas();
    c.Brush().SetColor(clWhite);
    c.FillRect(TRect(0, 0, 12, 12));
    c.Brush().SetColor(static_cast<TColor>(RGB(30, 110, 40)));
    c.Pen().SetColor(static_cast<TColor>(RGB(30, 110, 40)));
    // The tip is at (1, 6) on the left and the shaft ends at x 10, so the outline leaves the
    // corners of the bitmap in the ground colour.
    c.Polygon({{1, 6}, {6, 1}, {6, 4}, {10, 4}, {10, 8}, {6, 8}, {6, 11}});
    return b;
}

void sceneText(TCanvas& c, int x, int y, const std::u16string& text, bool bold = false) {
    c.Font().SetNameW(u"Arial");
    c.Font().SetSize(8);
    c.Font().SetStyle(bold ? fsBold : 0);
    c.Font().SetColor(clBlack);
    // A clear brush keeps the text from painting a box behind itself. The solid style is put back
    // afterwards because the next FillRect on this canvas needs it; the font, in contrast, stays
    // changed.
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.TextOutW(x, y, text);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
}

// One block: the grid's furniture as the painter draws it in a grid's client area (the
// indicator column always starts at x 0), on a white ground.
void drawBlock(TStyleDisplay& painter, SceneGrid& grid, TCanvas& c) {
    c.Brush().SetColor(clWindow);
    c.FillRect(TRect(0, 0, TopBoxLeft + Indicator, FooterBottom));
    // Moves nothing in spite of its name: coordinates are those of the block itself, and the
    // finished block is placed as a whole by the caller.
    auto shifted = [](int l, int t, int r, int b) { return TRect(l, t, r, b); };
    TVlColumns& columns = *grid.columns;
    // Header: the corner box, then each column's header.
    painter.DrawCornerBox(shifted(0, HeaderTop, Indicator, HeaderBottom), TBoxLocation::bpAlone);
    for (int i = 0; i < columns.Count(); ++i) {
        // Set again for each column, so that a header does not depend on the font the painter left
        // behind for the one before.
        c.SetFont(grid.font);
        // The right edge of a column is the left edge of the next, so the headers meet without a
        // gap or an overlap.
        painter.DrawHeader(columns[i],
                           shifted(columnLeft(i), HeaderTop, columnLeft(i + 1), HeaderBottom));
    }
    // Input row, selected and focused; its splitter below the cells.
    painter.DrawCornerBox(shifted(0, InputTop, Indicator, InputBottom), TBoxLocation::bpAlone);
    // The cells end at InputCellBottom, which leaves the strip down to InputBottom free for the
    // splitter drawn next.
    for (int i = 0; i < columns.Count(); ++i)
        painter.DrawInput(columns[i],
                          shifted(columnLeft(i), InputTop, columnLeft(i + 1), InputCellBottom),
                          false, true, true);
    painter.DrawAreaSplitter(shifted(Indicator, InputCellBottom, BlockWidth, InputBottom));
    // Two body rows: the current one with the marker, the next one selected (inverted).
    c.Brush().SetColor(clWindow);
    c.FillRect(shifted(Indicator, Row0Top, BlockWidth, RowsBottom));
    // Two calls for each row: first the indicator cell itself, then the sign of its state on top,
    // so the order matters. Both calls must be given the same flags.
    painter.DrawIndicator(shifted(0, Row0Top, Indicator, Row1Top), 0, true, false);
    painter.DrawIndicatorState(shifted(0, Row0Top, Indicator, Row1Top), true, false);
    painter.DrawIndicator(shifted(0, Row1Top, Indicator, RowsBottom), 1, false, true);
    painter.DrawIndicatorState(shifted(0, Row1Top, Indicator, RowsBottom), false, true);
    const char16_t* cells[2][3] = {{u"Apples", u"12.50", u"3"}, {u"Pears", u"16.00", u"9"}};
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < columns.Count(); ++i) {
            TColumnDisplay* display = columns[i]->Display();
            // The display keeps this pointer after the block's bitmap is gone, so it has to be set
            // again before each Paint.
            display->Canvas = &c;
            // Row 0 spans Row0Top to Row1Top and row 1 the same span moved down by 16; the cells
            // line up with the indicators only while rows are 16 pixels high.
            display->ClientRect =
                shifted(columnLeft(i), Row0Top + 16 * row, columnLeft(i + 1), Row1Top + 16 * row);
            display->AsString = cells[row][i];
            c.SetFont(columns[i]->Font());
            display->Paint();
        }
    // Footer below its splitter; the footer's corner box.
    painter.DrawAreaSplitter(shifted(Indicator, FooterTop, BlockWidth, FooterCellTop));
    // Starts at FooterCellTop, below the splitter strip, whereas the corner box drawn next covers
    // the full footer height.
    for (int i = 0; i < columns.Count(); ++i)
        painter.DrawFooter(columns[i],
                           shifted(columnLeft(i), FooterCellTop, columnLeft(i + 1), FooterBottom),
                           false);
    painter.DrawCornerBox(shifted(0, FooterTop, Indicator, FooterBottom), TBoxLocation::bpBottom);
    // The top corner box, which no look draws, on the white ground right of the block.
    painter.DrawCornerBox(shifted(TopBoxLeft, HeaderTop, TopBoxLeft + Indicator, HeaderBottom),
                          TBoxLocation::bpTop);
}

// Sets up one grid and paints it in every look from a single handler, so the blocks differ only in
// header style and theming.
std::unique_ptr<QWidget> headerStylesScene() {
    auto control = std::make_unique<TCustomControl>();
    control->SetBounds(0, 0, SceneWidth, SceneHeight);
    control->SetColor(clWindow);
    // Shared because the paint handler keeps a copy, which holds the grid alive after this
    // function returns, for as long as the handler exists.
    auto grid = std::make_shared<SceneGrid>();
    TVlColumns& columns = *grid->columns;
    TVlCustomColumn* name = columns.Add<SceneColumn>(u"Name");
    TVlCustomColumn* price = columns.Add<SceneColumn>(u"Price");
    TVlCustomColumn* qty = columns.Add<SceneColumn>(u"Qty");
    for (TVlCustomColumn* column : {name, price, qty})
        column->SetWidth(ColumnWidth);
    name->Header().SetGlyph(sceneGlyph());
    name->Header().SetDisplayMode(TDisplayMode::dmTextAndImage);
    name->SetInputCaption(u"new");
    name->Footer().SetCaption(u"2 rows");
    price->SetSorted(true);
    price->SetAlignment(TAlignment::taRightJustify);
    price->SetInputValue(u"9.50");
    // The footer texts are fixed, not calculated, and were chosen to fit the cells: 12.50 and
    // 16.00 make 28.5, and 3 and 9 make 12. With the mask and the text before it, this one reads
    // "Sum 28.50".
    price->Footer().SetCaption(u"28.5");
    price->Footer().SetFormatMask("0.00");
    price->Footer().SetFormatMaskKind(TFormatMaskKind::mkFloat);
    price->Footer().SetTextBefore(u"Sum ");
    price->Footer().SetAlignment(TAlignment::taRightJustify);
    qty->Header().SetAlignment(TAlignment::taCenter);
    qty->Footer().SetCaption(u"12");
    qty->Footer().SetAlignment(TAlignment::taCenter);
    // Both pointers are set before the first paint, so every block shows the same pressed and
    // hovered headers.
    grid->pressed = qty;
    grid->hover = name;

    TCustomControl* self = control.get();
    // The control is captured as a plain pointer, since the handler is a member of that control
    // and cannot outlive it.
    control->OnPaint = [self, grid](QObject*) {
        TCanvas& c = self->Canvas();
        c.Brush().SetColor(clWindow);
        c.FillRect(self->ClientRect());
        sceneText(c, blockOrigin(0, true).X, 6, u"visual styles", true);
        sceneText(c, blockOrigin(0, false).X, 6, u"classic", true);
        // The row captions are the enumerator names themselves, so a renamed style shows its new
        // name. The loop takes the styles to be numbered from 0 without gaps; a value with no
        // enumerator would get an empty caption.
        const QMetaEnum styles = QMetaEnum::fromType<THeaderStyle>();
        // Opened once for each paint and shared by the themed blocks. It is null when no theme is
        // available, and the painters that use it are gone before it is closed.
        const HTHEME theme = OpenThemeData(self, u"header");
        for (int style = 0; style < StyleCount; ++style) {
            sceneText(c, 8, blockOrigin(style, true).Y + 2,
                      QString::fromLatin1(styles.valueToKey(style)).toStdU16String());
            for (bool themed : {true, false}) {
                // Each block gets a bitmap of its own, so that its painter can work from x 0 as in
                // a real grid, wherever the block ends up in the scene.
                TBitmap block(TopBoxLeft + Indicator, FooterBottom, TPixelFormat::pf24bit);
                std::unique_ptr<TStyleDisplay> painter =
                    CreateStyleDisplay(static_cast<THeaderStyle>(style), self);
                painter->Canvas = &block.Canvas();
                painter->Themed = themed;
                // The classic painter gets no handle even when a theme is open, in keeping with
                // its Themed flag.
                painter->HeaderTheme = themed ? theme : 0;
                drawBlock(*painter, *grid, block.Canvas());
                const TPoint at = blockOrigin(style, themed);
                c.Draw(at.X, at.Y, block);
            }
        }
        if (theme)
            CloseThemeData(theme);
    };
    return control;
}

// Constructed with the program's other globals, when it only receives the function; the control is
// made when the function is called.
const gallery::GalleryScene headerStyles(
    "grid-header-styles",
    "header, input row, indicator, footer and corner boxes of the seven header looks, with "
    "visual styles (left) and classic (right)",
    headerStylesScene);

} // namespace

} // namespace grid_engine_scenes
