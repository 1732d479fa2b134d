// Painting of the engine on the test grid: the layers of a cell and who may change them, the
// colour and highlight rules, empty cells below the data, the caption of an empty grid, the
// slides' colouring event, and handlers that throw while the grid paints.
#include "grid/engine/tests/core_support.h"

#include "grid/controls/base/draw_providers.h"
#include "platform/app_exception.h"

#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace grid_paint_test {

using namespace grid;
using namespace engine_testing;
using classlib::TColor;
using classlib::TRect;

namespace {

// Both colours have a channel above 100 (255 and 160), so ink() never takes a cell filled with
// them for text.
const TColor kRed = static_cast<TColor>(classlib::RGB(255, 0, 0));
const TColor kGreen = static_cast<TColor>(classlib::RGB(0, 160, 0));

// Two columns of 80, rows of 16 with lines, the header on; 3 rows of text.
struct Fixture {
    TTextGrid g;
    Fixture() {
        // The arithmetic of the tests rests on this size: 202 leaves a body that ends at 200, and
        // with the header above them rows 0, 1 and 2 start at 18, 35 and 52.
        g.resize(202, 202);
        g.AddColumn(u"A", 80);
        g.AddColumn(u"B", 80);
        g.SetOptions(TGridOption::goHeader | TGridOption::goGrid);
        g.AddTexts({u"WWWW", u"MMMM"});
        g.AddTexts({u"WWWW", u"MMMM"});
        g.AddTexts({u"WWWW", u"MMMM"});
    }
    // The middle of a cell's area inside its lines.
    QPoint middle(int c, int r) {
        // Right - 1 and Bottom are the pixels of the cell's own lines, so the middle lies clear of
        // both.
        const TRect cell = g.GetCellRect(c, r);
        return QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    }
};

// Dark pixels of the rectangle (every channel low): text.
int ink(const QImage& image, const TRect& r) {
    int count = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const QRgb p = image.pixel(x, y);
            // Smoothed edge pixels of a glyph may be too light to count, so callers compare
            // against a low bound or zero and never against an exact count.
            if (qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100)
                ++count;
        }
    return count;
}

// Leaves the lines out, which would count as ink where they are black. The loops in ink() stop
// before Right and Bottom, so with Right - 2 the last column read is Right - 3, two pixels short
// of the right line at Right - 1.
TRect inner(const TRect& r) {
    return TRect(r.Left + 1, r.Top + 1, r.Right - 2, r.Bottom - 1);
}

} // namespace

TEST(GridPaint, EveryPaintedCellIsColouredAndEmptyRowsSayCsEmpty) {
    Fixture f;
    // Sets and not counters: a cell that is coloured more than once in a pass still counts as one,
    // and the sizes below are numbers of distinct cells.
    std::set<std::pair<int, int>> data, empty;
    f.g.OnCellColoring = [&](QObject*, int c, int r, TColor&, TColor&, TCellState s) {
        (s.testFlag(TCellStateFlag::csEmpty) ? empty : data).insert({c, r});
    };
    // Both handlers write to one list, so the list shows their order relative to each other and
    // not just that each was called.
    std::vector<std::string> order;
    f.g.OnPostDraw = [&](QObject*) { order.push_back("post"); };
    f.g.OnDrawCellBackground = [&](QObject*, int, int, const TRect&, TCellState, bool&) {
        order.push_back("background");
    };
    clientPicture(f.g);
    // Two columns by three rows of data.
    EXPECT_EQ(data.size(), 6u);
    for (const auto& [c, r] : empty)
        EXPECT_GE(r, 3);
    // Empty rows of RowSize down to the body's bottom: 3 rows of 17 from 18, then 8 more
    // until 200.
    EXPECT_EQ(empty.size(), 2u * 8);
    // The value is one past the last painted row: rows 0 to 10 are painted, the last of them cut
    // by the body's bottom, and the result is 11.
    EXPECT_EQ(f.g.LastPaintedRow(), 3 + 8);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), "post") << "the last step of every paint";
}

TEST(GridPaint, ColouringHandlersChangeCellAndLineColours) {
    Fixture f;
    // The two colours come in by reference with the grid's own choice already in them, so a
    // handler that leaves them alone keeps that choice. Here that goes for five of the six data
    // cells.
    f.g.OnCellColoring = [](QObject*, int c, int r, TColor& cell, TColor& line, TCellState) {
        if (c == 1 && r == 0) {
            cell = kRed;
            line = kGreen;
        }
    };
    const QImage image = clientPicture(f.g);
    const TRect cell = f.g.GetCellRect(1, 0);
    // Two pixels below the top edge the text does not reach, so the sample is pure background. The
    // line samples sit on Bottom and on Right - 1, where a cell's own lines run.
    EXPECT_EQ(colorAt(image, cell.Left + 3, cell.Top + 2), kRed);
    EXPECT_EQ(colorAt(image, cell.Left + 3, cell.Bottom), kGreen) << "bottom line";
    EXPECT_EQ(colorAt(image, cell.Right - 1, cell.Top + 2), kGreen) << "right line";
    // Taken from the row below the coloured cell, in the same column, to show that the line colour
    // does not carry over to the next cell.
    EXPECT_EQ(colorAt(image, cell.Left + 3, f.g.GetCellRect(1, 1).Bottom),
              rgbOf(classlib::clBtnFace))
        << "other cells keep the grid's line colour";
}

TEST(GridPaint, ActiveRowsStyleDrawsNoLinesOnEmptyRowsAndFramedEndsAreBlack) {
    Fixture f;
    f.g.SetGridLinesStyle(TGridLinesStyle::lsActiveRows);
    QImage image = clientPicture(f.g);
    const TRect data = f.g.GetCellRect(0, 1);
    // Row 5 lies past the three rows of data. GetCellRect accepts such a row and answers with the
    // place of the empty row painted there, while a column out of range throws.
    const TRect empty = f.g.GetCellRect(0, 5);
    EXPECT_EQ(colorAt(image, data.Left + 3, data.Bottom), rgbOf(classlib::clBtnFace));
    EXPECT_EQ(colorAt(image, empty.Left + 3, empty.Bottom), rgbOf(classlib::clWindow));
    EXPECT_EQ(colorAt(image, empty.Right - 1, empty.Top + 3), rgbOf(classlib::clWindow));

    // The rectangles taken above are used again after this change: the style alters the colours of
    // the lines and not the layout. The picture does have to be taken anew.
    f.g.SetGridLinesStyle(TGridLinesStyle::lsFramed);
    image = clientPicture(f.g);
    // Cell (1, 2) is in the last row and in the right-most column, so both black ends of the frame
    // can be read from this one cell.
    const TRect last = f.g.GetCellRect(1, 2);
    EXPECT_EQ(colorAt(image, last.Left + 3, last.Bottom), 0) << "the last row's bottom line";
    EXPECT_EQ(colorAt(image, last.Right - 1, last.Top + 3), 0) << "the right-most line";
    // The line below row 1 is between two rows of data and therefore keeps the normal colour,
    // unlike the one below row 2.
    EXPECT_EQ(colorAt(image, data.Left + 3, data.Bottom), rgbOf(classlib::clBtnFace));
    EXPECT_EQ(colorAt(image, data.Right - 1, data.Top + 3), rgbOf(classlib::clBtnFace))
        << "not the right-most column";
    EXPECT_EQ(colorAt(image, empty.Left + 3, empty.Bottom), rgbOf(classlib::clBtnFace));
    const TRect emptyRight = f.g.GetCellRect(1, 5);
    EXPECT_EQ(colorAt(image, emptyRight.Right - 1, emptyRight.Top + 3), rgbOf(classlib::clBtnFace))
        << "empty rows keep the normal colour on the right";
}

TEST(GridPaint, WhichCellsAreHighlighted) {
    struct Case {
        const char* what;
        bool fullRow;
        // Set as a whole in each case, so the grid's default appearance options play no part in
        // the result.
        TAppearanceOptions appearance;
        bool dontHighlightB;
        bool focused;
        // Highlight of (A, 1), (B, 1) [the current cell], (A, 2) [another selected row].
        std::array<bool, 3> expected;
    };
    // Default constructed, which is the empty set of options.
    const TAppearanceOptions none;
    const Case cases[] = {
        {"cell mode: the current cell only", false, none, false, false, {false, true, false}},
        {"row mode: the selected rows", true, none, false, false, {true, true, true}},
        {"row mode, indicate selected cell",
         true,
         TAppearanceOptions(TAppearanceOption::aoIndicateSelectedCell),
         false,
         false,
         {true, false, true}},
        {"hide selection without focus",
         true,
         TAppearanceOptions(TAppearanceOption::aoHideSelection),
         false,
         false,
         {false, false, false}},
        {"hide selection with focus",
         true,
         TAppearanceOptions(TAppearanceOption::aoHideSelection),
         false,
         true,
         {true, true, true}},
        {"a column that is never highlighted", true, none, true, false, {true, false, true}},
    };
    for (const Case& c : cases) {
        // A new grid for each case, so that no selection, focus or option is left over from the
        // case before.
        Fixture f;
        f.g.SetAppearanceOptions(c.appearance);
        if (c.fullRow)
            f.g.SetOptions(f.g.Options() | TGridOption::goSelectFullRow);
        if (c.dontHighlightB) {
            // Column B holds the current cell, so this case shows that the column's option wins
            // over both the row selection and the current cell.
            TVlCustomColumn* b = (*f.g.Columns())[1];
            b->SetOptions(b->Options() | TColumnOption::coDontHighlight);
        }
        // The current cell and the selected rows are separate states: (1, 1) becomes current, then
        // rows 1 and 2 are selected. That makes (A, 2) a cell which is highlighted through its row
        // alone.
        f.g.SetSelectedCell(1, 1);
        f.g.SetSelected(1, true);
        f.g.SetSelected(2, true);
        if (c.focused) {
            // Fatal on failure: without the real focus the grid would rightly hide its selection,
            // and the comparison below would blame the wrong thing.
            ASSERT_TRUE(focusGrid(f.g));
        }
        const std::array<bool, 3> got = {f.g.IsCellHighlighted(0, 1), f.g.IsCellHighlighted(1, 1),
                                         f.g.IsCellHighlighted(0, 2)};
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(GridPaint, SelectionColoursFollowTheFocus) {
    Fixture f;
    f.g.SetOptions(f.g.Options() | TGridOption::goSelectFullRow);
    // No option may hide or blend the selection here, so the plain selection colours show in the
    // picture.
    f.g.SetAppearanceOptions({});
    f.g.SetSelectedCell(0, 1);
    f.g.SetSelected(1, true);
    QImage image = clientPicture(f.g);
    // The sample is one pixel below the cell's top, above the text, so the x of the middle does
    // not hit a glyph.
    EXPECT_EQ(colorAt(image, f.middle(1, 1).x(), f.g.GetCellRect(1, 1).Top + 1),
              rgbOf(classlib::clBtnFace))
        << "without the focus: the inactive selection colour";

    ASSERT_TRUE(focusGrid(f.g));
    // The focus changes the colours, so the picture taken without it is of no more use.
    image = clientPicture(f.g);
    const TRect b1 = f.g.GetCellRect(1, 1);
    EXPECT_EQ(colorAt(image, b1.Left + 4, b1.Top + 1), rgbOf(classlib::clHighlight));
    EXPECT_EQ(f.g.GetActualCellFontColor(1, 1), classlib::clHighlightText);

    // From here on the grid is asked for the colour directly and no picture is taken. The expected
    // value mixes the cell's normal background with the selection colour at 0.25, and not the
    // other way round.
    f.g.SetAppearanceOptions(TAppearanceOption::aoAlphaBlendedSelection);
    EXPECT_EQ(f.g.GetActualCellColor(1, 1),
              TGraphicsProvider::BlendColor(classlib::clWindow, classlib::clHighlight, 0.25));
}

TEST(GridPaint, SortedColumnTints) {
    Fixture f;
    (*f.g.Columns())[1]->SetSorted(true);
    // The cell's rectangle is taken once for all the pictures below, as neither the sorted state
    // nor the tint moves a column.
    const TRect b0 = f.g.GetCellRect(1, 0);
    const int x = b0.Left + 3;
    EXPECT_EQ(colorAt(clientPicture(f.g), x, b0.Top + 1), rgbOf(classlib::clWindow)) << "soDefault";
    f.g.SetSortedStyle(TSortedStyle::soDarker);
    // Kept for the end of the test too, where the empty cells are expected to have the same tint.
    const TColor darker = TGraphicsProvider::BlendColor(classlib::clBlack, classlib::clWindow, 10);
    EXPECT_EQ(colorAt(clientPicture(f.g), x, b0.Top + 1), darker);
    (*f.g.Columns())[1]->SetColor(kGreen);
    // The column has just been given a green of its own, so a white sample proves that this style
    // replaces the column's colour and does not mix with it.
    f.g.SetSortedStyle(TSortedStyle::soWhite);
    EXPECT_EQ(colorAt(clientPicture(f.g), x, b0.Top + 1), rgbOf(classlib::clWhite));

    // Indicating the sorted column darkens its cells and its empty cells alike.
    f.g.SetSortedStyle(TSortedStyle::soDefault);
    // The style goes back to its default first, so the darkening can come from this option alone.
    f.g.SetAppearanceOptions(TAppearanceOption::aoIndicateSortedColumn);
    const QImage image = clientPicture(f.g);
    EXPECT_EQ(colorAt(image, x, b0.Top + 1),
              TGraphicsProvider::BlendColor(classlib::clBlack, kGreen, 10));
    // Row 6 is an empty row. Its tint is laid over the window colour and not over the column's
    // green, which is why it equals the value found for soDarker and differs from the data cell
    // just checked.
    EXPECT_EQ(colorAt(image, x, f.g.GetCellRect(1, 6).Top + 1), darker);
}

TEST(GridPaint, BackgroundHandlerAndDrawingOptionsDecideTheLayers) {
    Fixture f;
    // Only the custom handler may draw the custom layers: none here.
    for (int c = 0; c < 2; ++c)
        (*f.g.Columns())[c]->SetColor(kRed);
    // The flag arrives set, and clearing it tells the grid to leave out its own background. The
    // handler stays attached for the cases below but touches just cell (0, 0), so column B is not
    // affected by it.
    f.g.OnDrawCellBackground = [](QObject*, int c, int r, const TRect&, TCellState, bool& fill) {
        if (c == 0 && r == 0)
            fill = false;
    };
    std::vector<std::pair<int, int>> custom;
    // Notes the call and draws nothing, so whatever shows up in the picture was painted by the
    // grid itself.
    f.g.OnCustomDrawCell = [&](QObject*, int c, int r, const TRect&, TCellState) {
        custom.emplace_back(c, r);
    };
    QImage image = clientPicture(f.g);
    const TRect a0 = f.g.GetCellRect(0, 0);
    const TRect a1 = f.g.GetCellRect(0, 1);
    // Reads the raw pixel, since the point is that nothing was painted there: the value the
    // picture was filled with beforehand must still be in place.
    EXPECT_EQ(image.pixel(a0.Left + 2, a0.Top + 1), kUnpainted) << "background left unpainted";
    EXPECT_GT(ink(image, inner(a0)), 10) << "the content is still drawn";
    EXPECT_EQ(colorAt(image, a1.Left + 2, a1.Top + 1), kRed);
    EXPECT_TRUE(custom.empty()) << "doNormal raises no custom drawing";

    struct Case {
        // One line for each layer that can be seen from outside: the column's red fill, the dark
        // pixels of its text and the call of the custom handler.
        TDrawingOptions options;
        bool background, content, customDraw;
    };
    const Case cases[] = {
        {TDrawingOptions::doBackgroundOnly, true, false, true},
        {TDrawingOptions::doCustom, true, true, true},
        {TDrawingOptions::doCustomOnly, false, false, true},
    };
    for (const Case& c : cases) {
        (*f.g.Columns())[1]->SetDrawingOptions(c.options);
        // The list grows with every picture, so calls noted for an earlier option would otherwise
        // pass for calls of this one.
        custom.clear();
        image = clientPicture(f.g);
        const TRect b1 = f.g.GetCellRect(1, 1);
        // Compares two truths and not two colours: the fill is red exactly when the case expects a
        // background. With doCustomOnly no fill and no text appear, as the handler draws nothing.
        EXPECT_EQ(colorAt(image, b1.Left + 2, b1.Top + 1) == kRed, c.background)
            << static_cast<int>(c.options);
        EXPECT_EQ(ink(image, inner(b1)) > 10, c.content) << static_cast<int>(c.options);
        const bool customised =
            std::find(custom.begin(), custom.end(), std::pair(1, 1)) != custom.end();
        EXPECT_EQ(customised, c.customDraw) << static_cast<int>(c.options);
    }
}

namespace {

// A grid whose cell (1, 1) is being edited in place.
class EditingGrid : public TTextGrid {
public:
    void startEditing() {
        // Sets the two things painting looks at here, the edit flag and the cell being edited, and
        // creates no editor control itself. The flag is added to the state and the other flags
        // stay.
        SetGridState(GridState() | TGridStateFlag::gtEdit);
        SetEditingCellField(classlib::TPoint(1, 1));
    }
};

} // namespace

// A text wrapped onto lines and centred in its row: one that fits sits in the middle; one far
// taller than its row (a megabyte of words, or of one word) has no middle that shows both its
// ends: it starts at the row's top with its first lines, as a text aligned there does.
TEST(GridPaint, ACentredWrappedTextTallerThanItsRowShowsItsFirstLines) {
    // The first text has spaces at which it can wrap; the second is a single run without any, so
    // it has to be broken inside the word.
    std::u16string words, word;
    // The loop ends at 1,048,576 characters or just above, whatever the length of the piece that
    // is appended.
    while (words.size() < (1u << 20))
        words += u"Eingangst\u00fcr Nord, Glasbruch ";
    while (word.size() < (1u << 20))
        word += u"QmFzZTY0IGJsb2Nr+/";
    Fixture f;
    // Room for the two tall rows in full: even if all five rows were 48 high plus a line, they
    // would end at 18 + 5 * 49 = 263.
    f.g.resize(202, 300);
    f.g.SetRowSize(48);
    // These become rows 3 and 4, after the three rows of the fixture. Column A gets a short text
    // as the counterpart that does fit.
    f.g.AddTexts({u"Garage", words});
    f.g.AddTexts({u"Keller", word});
    for (int c = 0; c < 2; ++c)
        (*f.g.Columns())[c]->SetWrapKind(TWrapKind::wkWordWrap);
    // Both columns change together, so each picture holds the long and the short texts under the
    // same alignment.
    auto picture = [&](TVerticalAlignment alignment) {
        for (int c = 0; c < 2; ++c)
            (*f.g.Columns())[c]->SetVerticalAlignment(alignment);
        return clientPicture(f.g);
    };
    const QImage centred = picture(TVerticalAlignment::taVerticalCenter);
    const QImage top = picture(TVerticalAlignment::taAlignTop);
    for (int r : {3, 4}) {
        const QRect cell = inner(f.g.GetCellRect(1, r)).toQRect();
        // For the long texts the two alignments must give the same pixels. The ink check after it
        // rules out that they agree merely because both cells are blank.
        EXPECT_EQ(centred.copy(cell), top.copy(cell)) << "row " << r;
        EXPECT_GT(ink(centred, inner(f.g.GetCellRect(1, r))), 100) << "row " << r;
        const QRect fitting = inner(f.g.GetCellRect(0, r)).toQRect();
        // The short text must move between the two alignments. Without this check a grid that
        // ignored the alignment altogether would pass.
        EXPECT_NE(centred.copy(fitting), top.copy(fitting)) << "row " << r;
    }
}

TEST(GridPaint, TheEditedCellIsNotPaintedUnderItsEditor) {
    EditingGrid g;
    g.resize(202, 202);
    g.AddColumn(u"A", 80)->SetColor(kRed);
    g.AddColumn(u"B", 80)->SetColor(kRed);
    g.SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    g.AddNumberedRows(3);
    // Comes after the rows have been added, as the cell it names, (1, 1), must exist.
    g.startEditing();
    const QImage image = clientPicture(g);
    const TRect cell = g.GetCellRect(1, 1);
    EXPECT_EQ(colorAt(image, cell.Left, cell.Top + 4), kRed) << "the edge stays the cell's";
    // The background is red in both columns, so an untouched pixel here can come only from
    // painting being held back. The cell below, read at the same offsets, shows the normal result.
    EXPECT_EQ(image.pixel(cell.Right - 5, cell.Top + 4), kUnpainted) << "under the editor";
    EXPECT_EQ(colorAt(image, g.GetCellRect(1, 2).Right - 5, g.GetCellRect(1, 2).Top + 4), kRed);
}

namespace {

// A grid whose rows must fit wholly when the test says so.
class IntegralGrid : public TTextGrid {
public:
    // A plain field, so one grid can be painted under both answers with the same rows and the same
    // layout.
    bool integral = false;
    bool IntegralHeight() override { return integral; }
};

} // namespace

TEST(GridPaint, ARowThatDoesNotFitIsEmptyUnderIntegralHeight) {
    IntegralGrid g;
    g.resize(202, 202);
    g.AddColumn(u"A", 80);
    g.AddColumn(u"B", 80);
    g.SetOptions(TGridOption::goHeader | TGridOption::goGrid);
    // More rows than fit, so the body has no empty rows of its own and any row reported as empty
    // is a row of data.
    for (int i = 0; i < 20; ++i)
        g.AddTexts({u"WWWW", u"MMMM"});
    // Rows of 17 from 18: row 10 starts at 188 and would need 205 of the 200 pixels.
    const TRect cut = g.GetCellRect(0, 10);
    // Checks the arithmetic above before anything is built on it: Bottom is the line's pixel, 204,
    // so the row ends at 205, below the body's 200.
    ASSERT_GT(cut.Bottom + 1, g.GetBodyRect().Bottom);
    std::set<int> emptyRows;
    g.OnCellColoring = [&](QObject*, int, int r, TColor&, TColor&, TCellState s) {
        if (s.testFlag(TCellStateFlag::csEmpty))
            emptyRows.insert(r);
    };
    QImage image = clientPicture(g);
    EXPECT_TRUE(emptyRows.empty());
    // The rectangle is cut at the body's bottom, as there is nothing to read beyond it. The same
    // area must hold no ink once whole rows are demanded.
    EXPECT_GT(ink(image, TRect(cut.Left + 1, cut.Top, cut.Right - 2, g.GetBodyRect().Bottom)), 5)
        << "the cut row shows what fits of it";

    g.integral = true;
    image = clientPicture(g);
    // The set was still empty after the first picture, so row 10 comes from this one. It has data
    // and is nevertheless painted as an empty row.
    EXPECT_EQ(emptyRows, std::set<int>{10});
    EXPECT_EQ(ink(image, TRect(cut.Left + 1, cut.Top, cut.Right - 2, g.GetBodyRect().Bottom)), 0);
    EXPECT_GT(ink(image, inner(g.GetCellRect(0, 9))), 10) << "the rows that fit keep their text";
}

TEST(GridPaint, CellsWithAHintGetTheMarkWhenMarksAreOn) {
    Fixture f;
    f.g.OnCellHint = [](QObject*, int c, int r, std::u16string& hint) {
        if (c == 1 && r == 0)
            hint = u"a note";
    };
    // Counts red in the corner where the mark goes, the 10 by 5 pixels at the cell's top right. No
    // cell of this grid is red otherwise, so one red pixel is enough to give a mark away.
    auto redIn = [](const QImage& image, const TRect& cell) {
        int n = 0;
        for (int y = cell.Top; y < cell.Top + 5; ++y)
            for (int x = cell.Right - 10; x < cell.Right; ++x)
                if (colorAt(image, x, y) == kRed)
                    ++n;
        return n;
    };
    QImage image = clientPicture(f.g);
    EXPECT_EQ(redIn(image, f.g.GetCellRect(1, 0)), 0) << "marks are off by default";

    // Added to the options already set, so the marks are the one difference between the two
    // pictures.
    f.g.SetAppearanceOptions(f.g.AppearanceOptions() | TAppearanceOption::aoHintMarks);
    image = clientPicture(f.g);
    EXPECT_GE(redIn(image, f.g.GetCellRect(1, 0)), 5);
    EXPECT_EQ(redIn(image, f.g.GetCellRect(0, 0)), 0);
    EXPECT_EQ(redIn(image, f.g.GetCellRect(1, 1)), 0);
}

TEST(GridPaint, AnEmptyGridShowsItsCaptionCentred) {
    TTextGrid g;
    g.resize(302, 152);
    g.AddColumn(u"A", 80);
    g.SetGridCaption(u"Nothing here");
    QImage image = clientPicture(g);
    const TRect r = g.GetCaptionRect();
    // An empty rectangle would make the ink counts zero and the test meaningless, so it ends here.
    ASSERT_GT(r.Bottom, r.Top);
    const int half = (r.Left + r.Right) / 2;
    // Ink on both sides of the middle and none further left than 60 pixels from it: together that
    // means centred, without depending on the exact width of the font.
    const int left = ink(image, TRect(half - 60, r.Top, half, r.Bottom));
    const int right = ink(image, TRect(half, r.Top, half + 60, r.Bottom));
    EXPECT_GT(left, 20);
    EXPECT_GT(right, 20);
    EXPECT_EQ(ink(image, TRect(0, r.Top, half - 60, r.Bottom)), 0);

    g.AddNumberedRows(1);
    image = clientPicture(g);
    // Looks at the right half of the old caption area. Column A is 80 wide and ends left of it, so
    // the text of the new row cannot be mistaken for the caption.
    EXPECT_EQ(ink(image, TRect(half, r.Top, half + 60, r.Bottom)), 0) << "rows: no caption";
}

TEST(GridPaint, SlideColouringSeesTheSelectedRowOnly) {
    Fixture f;
    f.g.SetOptions(f.g.Options() | TGridOption::goSelectFullRow);
    f.g.SetGridStyle(TGridStyle::gsSlides);
    f.g.SetSlideSize(40);
    // Row 1 is both current and selected, row 2 is selected alone and row 0 is neither, so the
    // three slides cover the three situations.
    f.g.SetSelectedCell(0, 1);
    f.g.SetSelected(1, true);
    f.g.SetSelected(2, true);
    std::vector<std::pair<int, TSlideState>> seen;
    f.g.OnSlideColoring = [&](QObject*, int row, TColor& slide, TColor&, TSlideState state) {
        seen.emplace_back(row, state);
        if (row == 0)
            slide = kGreen;
    };
    const QImage image = clientPicture(f.g);
    // One call for each slide, in row order. It is fatal because the lines below index the list.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second, TSlideState());
    EXPECT_EQ(seen[1].second, TSlideStateFlag::stSelected | TSlideStateFlag::stFocused);
    EXPECT_EQ(seen[2].second, TSlideState()) << "selected, but not the current row";
    const TRect slide0 = f.g.GetSlideRect(0);
    EXPECT_EQ(colorAt(image, 2, slide0.Top + 2), kGreen);
    // The frame of the current slide: two rings in the inactive selection colour.
    const TRect slide1 = f.g.GetSlideRect(1);
    // The rings are at x = 1 and x = 2. The pixel at x = 0 stays in the grid's colour, so the
    // frame begins one pixel inside the edge.
    EXPECT_EQ(colorAt(image, 1, slide1.Top + 10), rgbOf(classlib::clBtnFace));
    EXPECT_EQ(colorAt(image, 2, slide1.Top + 10), rgbOf(classlib::clBtnFace));
    EXPECT_EQ(colorAt(image, 0, slide1.Top + 10), rgbOf(classlib::clWindow));
    // Below the last slide: the grid's colour, no empty slides.
    const int below = f.g.GetSlideRect(2).Bottom + 3;
    EXPECT_EQ(colorAt(image, 5, below), rgbOf(classlib::clWindow));
    EXPECT_EQ(colorAt(image, 5, f.g.ClientHeight() - 2), rgbOf(classlib::clWindow));
}

TEST(GridPaint, AHandlerThatThrowsWhilePaintingReachesTheApplicationOnce) {
    // Declared before the grid and so destroyed after it, which keeps the collector alive for as
    // long as the grid exists.
    CaughtErrors errors;
    Fixture f;
    int posts = 0;
    // Throws for column B in each painted row from 1 down, the empty rows included, so a single
    // pass meets the error many times.
    f.g.OnCellColoring = [](QObject*, int c, int r, TColor&, TColor&, TCellState) {
        if (r >= 1 && c == 1)
            throw std::runtime_error("colouring failed at " + std::to_string(r));
    };
    f.g.OnPostDraw = [&](QObject*) { ++posts; };
    const QImage image = clientPicture(f.g);
    EXPECT_TRUE(errors.messages.empty()) << "nothing is shown inside the paint";
    // The error is held back during the paint and delivered afterwards. Many throws in the pass
    // give one message, the one from row 1, where the first of them happened.
    settle();
    ASSERT_EQ(errors.messages.size(), 1u) << "the first error of the pass";
    EXPECT_EQ(errors.messages[0], "colouring failed at 1");
    // The closing step still runs, and just once, although handlers failed before it.
    EXPECT_EQ(posts, 1);
    // The cells of the failing handler and every other cell are painted all the same.
    EXPECT_GT(ink(image, inner(f.g.GetCellRect(1, 1))), 10);
    EXPECT_GT(ink(image, inner(f.g.GetCellRect(0, 2))), 10);
    EXPECT_EQ(colorAt(image, f.g.GetCellRect(1, 2).Left + 2, f.g.GetCellRect(1, 2).Top + 1),
              rgbOf(classlib::clWindow));

    // A concrete grid's failure inside one cell leaves the rest of the pass painting.
    f.g.OnCellColoring = nullptr;
    f.g.OnDrawCellBackground = [](QObject*, int c, int r, const TRect&, TCellState, bool&) {
        if (c == 0 && r == 0)
            throw std::logic_error("cell failed");
    };
    const QImage second = clientPicture(f.g);
    settle();
    // The count goes on from the first part: one message from each of the two passes.
    ASSERT_EQ(errors.messages.size(), 2u);
    EXPECT_GT(ink(second, inner(f.g.GetCellRect(1, 0))), 10);
}

TEST(GridPaint, CellIndexesOutsideTheGridRaiseTheGridsBoundsError) {
    Fixture f;
    EXPECT_THROW(
        {
            try {
                // Indexes start at 0, so with two columns 2 is the first one out of range. The
                // inner catch checks the message and throws on, because the outer check still
                // needs to see the exception.
                f.g.Cells(2, 0);
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Cell out of bounds (2, 0)");
                throw;
            }
        },
        std::exception);
    // Row 3 is the first past the data: writing to it is refused and does not add a row.
    EXPECT_THROW(f.g.SetCells(0, 3, u"x"), std::exception);
    EXPECT_THROW(f.g.GetCellRect(5, 0), std::exception);
    EXPECT_THROW(f.g.RowHeight(-1), std::exception);
}

} // namespace grid_paint_test
