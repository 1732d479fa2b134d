// The terminal control's screen: defaults, size limits, printing and caret movement, scrolling,
// cell colours, the text stream forms, the font, the caret and the view's scroll bars.
#include "serialui/serial_terminal.h"
#include "terminal_rows.h"

#include "classlib/controls/caret.h"
#include "serialui/dialog_hooks.h"
#include "serialui_support.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace terminal_screen_test {

using namespace serialui;
using namespace serialui_testing;
using classlib::TColor;

namespace {

// Row y of the screen as text: empty cells as blanks, trailing blanks cut.
void print(TCustomSerialTerminal& t, const std::string& text) {
    // Each character goes to PutChar directly, past the escape code parser. Tests that need codes
    // to take effect use WriteStr instead.
    for (char c : text)
        t.PutChar(c);
}

// Gives the exact bytes that SaveToStream writes, line ends included, so that they can be compared
// as a string.
std::string saved(const TCustomSerialTerminal& t) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    t.SaveToStream(buffer);
    return buffer.data().toStdString();
}

} // namespace

TEST(TerminalScreen, NewTerminalHasItsDefaults) {
    TSerialTerminal t;
    EXPECT_EQ(t.Width(), 400);
    EXPECT_EQ(t.Height(), 250);
    EXPECT_EQ(t.Color(), classlib::clBlack);
    EXPECT_EQ(t.Font().NameW(), u"Liberation Mono");
    EXPECT_EQ(t.Font().Size(), 9);
    EXPECT_EQ(t.Font().Color(), classlib::clWhite);
    EXPECT_EQ(t.Columns(), 80);
    EXPECT_EQ(t.Rows(), 24);
    EXPECT_EQ(t.Caret(), tcBlock);
    EXPECT_EQ(t.ScrollBars(), ssBoth);
    EXPECT_EQ(t.AltColor(), 0xA6A6A6);
    EXPECT_EQ(t.BorderStyle(), classlib::TBorderStyle::bsSingle);
    EXPECT_TRUE(t.TabStop());
    EXPECT_EQ(t.CaretX(), 1);
    EXPECT_EQ(t.CaretY(), 1);
    // The colours for new text start out equal to the font's colour and the control's background
    // colour.
    EXPECT_EQ(t.Attributes().FrColor, classlib::clWhite);
    EXPECT_EQ(t.Attributes().BkColor, classlib::clBlack);
    // Made in code, it can print at once: storage and parser exist.
    EXPECT_EQ(t.Buffer().Columns(), 80);
    EXPECT_EQ(t.Buffer().Rows(), 24);
    EXPECT_NE(t.EscapeCodes(), nullptr);
    // Cells are as wide and high as the fixed-pitch font's characters.
    EXPECT_GT(t.CharWidth(), 4);
    EXPECT_GT(t.CharHeight(), t.CharWidth());
    EXPECT_FALSE(t.Connected());
}

TEST(TerminalScreen, ColumnsAndRowsAreLimitedAndClearTheScreen) {
    // Columns are held to 2..256 and rows to 2..100. Values outside are moved to the nearest
    // limit, not refused: 1000 by 500 gives 256 by 100, and -5 by 0 gives 2 by 2.
    const struct {
        int columns, rows, wantColumns, wantRows;
    } cases[] = {{1, 1, 2, 2}, {1000, 500, 256, 100}, {132, 50, 132, 50}, {-5, 0, 2, 2}};
    for (const auto& c : cases) {
        TSerialTerminal t;
        // Text is printed before the size changes, as an empty first row would otherwise prove
        // nothing.
        print(t, "hello");
        t.SetColumns(c.columns);
        t.SetRows(c.rows);
        EXPECT_EQ(t.Columns(), c.wantColumns) << c.columns;
        EXPECT_EQ(t.Rows(), c.wantRows) << c.rows;
        EXPECT_EQ(t.Buffer().Columns(), c.wantColumns);
        EXPECT_EQ(serialui_testing::terminalRow(t, 1), "");
    }
    // The same value again keeps the screen.
    TSerialTerminal t;
    print(t, "kept");
    t.SetColumns(80);
    t.SetRows(24);
    EXPECT_EQ(serialui_testing::terminalRow(t, 1), "kept");
}

TEST(TerminalScreen, ShrinkingTheScreenKeepsTheCaretOnIt) {
    TSerialTerminal t;
    t.MoveCaret(70, 20);
    t.SetColumns(40);
    t.SetRows(10);
    EXPECT_EQ(t.CaretX(), 40);
    EXPECT_EQ(t.CaretY(), 10);
    // Wrapping is off, so x fills column 40 and the caret stays there. Then y overwrites x,
    // leaving 39 blanks and y.
    print(t, "xy");
    EXPECT_EQ(serialui_testing::terminalRow(t, 10), std::string(39, ' ') + "y");
}

TEST(TerminalScreen, PrintingMovesTheCaretAndScrolls) {
    // Each case gives a screen size, a starting caret and the text, then the expected caret and
    // rows. With "abcdefghij" on a 4 by 2 screen, the first two rows fill with abcd and efgh; ij
    // needs a third, so abcd scrolls off. With tab stops every eight columns, the tab after a goes
    // from column 2 to 9, and b leaves the caret at 10. From column 75 no stop is left, so x is
    // printed right there.
    struct Case {
        const char* name;
        int columns, rows;
        bool wrap;
        int startX, startY;
        std::string text;
        int caretX, caretY;
        std::vector<std::string> rowsShown; // rows 1.. as text
    };
    // clang-format off
    const Case cases[] = {
        {"81 characters stay in the last column", 80, 3, false, 1, 1,
         std::string(80, 'a') + "b", 80, 1, {std::string(79, 'a') + "b"}},
        {"wrapping continues on the next row", 4, 3, true, 1, 1, "abcdef", 3, 2, {"abcd", "ef"}},
        {"wrapping on the last cell scrolls", 4, 2, true, 1, 1, "abcdefghij", 3, 2,
         {"efgh", "ij"}},
        {"a line feed on the last row scrolls", 10, 2, false, 1, 1, "one\r\ntwo\r\nthree", 6, 2,
         {"two", "three"}},
        {"a tab goes to the next stop", 20, 2, false, 1, 1, "a\tb", 10, 1, {"a       b"}},
        {"no tab stop left: no move", 80, 2, false, 75, 1, "\tx", 76, 1,
         {std::string(74, ' ') + "x"}},
        {"backspace moves without erasing", 10, 2, false, 1, 1, "abc\b\b", 2, 1, {"abc"}},
        {"backspace stops at column 1", 10, 2, false, 1, 1, "\b\bz", 2, 1, {"z"}},
        {"form feed clears the screen", 10, 2, false, 1, 1, "abc\fd", 2, 1, {"d"}},
        {"other control characters are not shown", 10, 2, false, 1, 1,
         "a\001\033\177b", 4, 1, {"a\177b"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        TSerialTerminal t;
        // The size comes before the caret, because MoveCaret limits its target to the current
        // screen and a change of size clears what was printed.
        t.SetColumns(c.columns);
        t.SetRows(c.rows);
        t.SetWrapLines(c.wrap);
        t.MoveCaret(c.startX, c.startY);
        print(t, c.text);
        EXPECT_EQ(t.CaretX(), c.caretX) << c.name;
        EXPECT_EQ(t.CaretY(), c.caretY) << c.name;
        for (size_t y = 0; y < c.rowsShown.size(); ++y)
            EXPECT_EQ(serialui_testing::terminalRow(t, int(y) + 1), c.rowsShown[y])
                << c.name << ", row " << y + 1;
    }
}

TEST(TerminalScreen, ReverseLineFeedOnTheFirstRowScrollsDown) {
    TSerialTerminal t;
    t.SetRows(3);
    print(t, "top");
    t.MoveCaret(2, 1);
    // With the caret on row 1 there is no row above to go to, so the contents move down one row
    // instead. The caret keeps both its row and its column.
    t.AdvanceCaret(acReverseLineFeed);
    EXPECT_EQ(serialui_testing::terminalRow(t, 1), "");
    EXPECT_EQ(serialui_testing::terminalRow(t, 2), "top");
    EXPECT_EQ(t.CaretY(), 1);
    EXPECT_EQ(t.CaretX(), 2);
}

TEST(TerminalScreen, MoveCaretLimitsToTheScreen) {
    TSerialTerminal t;
    // Each coordinate is limited by itself: (-3, 5) becomes (1, 5), with the valid row left alone.
    const struct {
        int x, y, wantX, wantY;
    } cases[] = {{0, 0, 1, 1}, {-3, 5, 1, 5}, {81, 25, 80, 24}, {40, 12, 40, 12}};
    for (const auto& c : cases) {
        t.MoveCaret(c.x, c.y);
        EXPECT_EQ(t.CaretX(), c.wantX);
        EXPECT_EQ(t.CaretY(), c.wantY);
    }
}

TEST(TerminalScreen, CellsTakeTheirColoursFromTheAttributes) {
    TSerialTerminal t;
    const TColor fg = classlib::clWhite, bg = classlib::clBlack, alt = t.AltColor();
    // Reverse swaps the two colours first and bold then replaces the foreground, so "1;7" gives
    // the alternative colour on white. Bold also hides a colour set in the same code. Colour
    // values hold red in the lowest byte, so 0x0000FF is red. Codes 21, 24 and 27 take back bold,
    // underline and reverse one by one, and ESC c drops them all.
    const struct {
        const char* sgr;
        TColor foreground, background;
        bool underline;
    } cases[] = {
        {"", fg, bg, false},
        {"\x1b[1m", alt, bg, false},
        {"\x1b[7m", bg, fg, false},
        {"\x1b[1;7m", alt, fg, false},
        {"\x1b[1;31m", alt, bg, false}, // bold wins over the colour
        {"\x1b[31;42m", 0x0000FF, 0x008000, false},
        {"\x1b[36;4m", 0x0080FF, bg, true},
        {"\x1b[1;4;7m\x1b[0m", fg, bg, false},
        {"\x1b[1m\x1b[21;24;27m", fg, bg, false},
        {"\x1b[?m", alt, bg, false}, // a parameter that is no number counts as 1
        {"\x1b[7m\033c", fg, bg, false},
    };
    // One terminal serves all the cases, so each starts by clearing the screen, which brings the
    // caret home to cell (1, 1), and by resetting the attributes the case before left behind.
    for (const auto& c : cases) {
        t.ClearScreen();
        t.WriteStr("\x1b[0m");
        t.WriteStr(std::string(c.sgr) + "x");
        const TSerialTermChar cell = t.Buffer().GetChar(1, 1);
        EXPECT_EQ(cell.Character, 'x');
        // PrintToString makes the ESC bytes readable in a failure message.
        EXPECT_EQ(cell.Foreground, c.foreground) << testing::PrintToString(std::string(c.sgr));
        EXPECT_EQ(cell.Background, c.background) << testing::PrintToString(std::string(c.sgr));
        EXPECT_EQ(cell.Underline, c.underline) << testing::PrintToString(std::string(c.sgr));
    }
}

TEST(TerminalScreen, SaveToStreamWritesRowsUpToTheLastOne) {
    TSerialTerminal t;
    EXPECT_EQ(saved(t), "");
    print(t, "ab");
    // Row 2 is skipped on purpose: it must come out as an empty line. Blanks before c are kept,
    // rows 4 to 24 add nothing, and no line end follows the last row written.
    t.MoveCaret(3, 3);
    print(t, "c");
    EXPECT_EQ(saved(t), "ab\r\n\r\n  c");

    // Loading prints the bytes as they are, escape codes included as characters.
    TSerialTerminal u;
    QBuffer in;
    in.setData(QByteArray("x\x1b[2Jy\r\nz"));
    in.open(QIODevice::ReadOnly);
    // The ESC byte is a control character and is not shown, while "[2J" stays as text and clears
    // nothing. Carriage return and line feed still move the caret, which puts z on row 2.
    u.LoadFromStream(in);
    EXPECT_EQ(serialui_testing::terminalRow(u, 1), "x[2Jy");
    EXPECT_EQ(serialui_testing::terminalRow(u, 2), "z");
}

TEST(TerminalScreen, AProportionalFontGivesWayToTheTerminalFace) {
    TSerialTerminal t;
    // Taken before the font changes, to show below that the cells are measured again for the
    // larger size.
    const int monoWidth = t.CharWidth();
    classlib::TFont f;
    f.SetNameW(u"Liberation Sans");
    f.SetSize(12);
    f.SetColor(classlib::clYellow);
    f.SetStyle(classlib::fsUnderline | classlib::fsBold);
    // Assigning to the terminal's own font object is enough for the terminal to react. It puts
    // back the fixed-pitch face, but keeps the new size, colour and bold, and passes the colour on
    // to the attributes for new text.
    t.Font().Assign(f);
    EXPECT_EQ(t.Font().NameW(), u"Liberation Mono");
    EXPECT_EQ(t.Font().Size(), 12);
    EXPECT_EQ(t.Font().Color(), classlib::clYellow);
    EXPECT_EQ(t.Font().Style(), classlib::fsBold); // underline is the cells' business
    EXPECT_EQ(t.Attributes().FrColor, classlib::clYellow);
    EXPECT_GT(t.CharWidth(), monoWidth);

    // The font dialog offers fixed-pitch faces and starts from the terminal's font.
    FontRequest asked;
    // The handler stands in for the dialog: it records the request and answers with a choice. It
    // refers to a local variable, so the previous handler must be put back before the test ends.
    auto previous = setFontDialogHandler([&](const FontRequest& r) -> std::optional<FontChoice> {
        asked = r;
        return FontChoice{QStringLiteral("Liberation Mono"), 10, classlib::clLime, 0};
    });
    t.SelectFont();
    setFontDialogHandler(previous);
    EXPECT_TRUE(asked.fixedPitchOnly);
    // 12 is the size assigned above, not the default 9, so the request was filled from the current
    // font.
    EXPECT_EQ(asked.size, 12);
    EXPECT_EQ(t.Font().Size(), 10);
    EXPECT_EQ(t.Font().Color(), classlib::clLime);
}

TEST(TerminalScreen, CaretExistsWhileFocusedInItsShape) {
    QWidget window;
    // The window is the parent of both widgets and deletes them, so the test must not.
    auto* t = new TSerialTerminal(nullptr, &window);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    EXPECT_FALSE(t->CaretCreated());
    t->setFocus();
    // Focus arrives through the event loop, so the caret may not exist right after setFocus().
    ASSERT_TRUE(waitUntil([&] { return t->CaretCreated(); }));
    classlib::TPoint p;
    ASSERT_TRUE(classlib::GetCaretPos(p));
    EXPECT_EQ(p.X, 0);
    EXPECT_EQ(p.Y, 0); // a block caret fills the cell
    // Caret cells count from 1 and pixels from 0, so column 3, row 2 lies two cell widths across
    // and one cell height down.
    t->MoveCaret(3, 2);
    classlib::GetCaretPos(p);
    EXPECT_EQ(p.X, 2 * t->CharWidth());
    EXPECT_EQ(p.Y, t->CharHeight());

    t->SetCaret(tcUnderline); // re-created at the bottom of the cell
    ASSERT_TRUE(t->CaretCreated());
    classlib::GetCaretPos(p);
    // The underline caret is an eighth of a cell high and ends at the bottom of row 2. With cells
    // 16 pixels high, it starts at 32 - 2 = 30.
    EXPECT_EQ(p.Y, 2 * t->CharHeight() - t->CharHeight() / 8);

    t->SetCaret(tcNone);
    EXPECT_FALSE(t->CaretCreated());
    // The block shape returns before the focus leaves, so that the loss of focus, and not tcNone,
    // is what removes the caret.
    t->SetCaret(tcBlock);
    other->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !t->CaretCreated(); }));
}

TEST(TerminalScreen, ScrollBarsShowWhatDoesNotFit) {
    TSerialTerminal t;
    t.show();
    const int cw = t.CharWidth(), ch = t.CharHeight();
    int minPos = 0, maxPos = 0;
    ASSERT_TRUE(t.ScrollBarVisible(classlib::SB_HORZ));
    ASSERT_TRUE(t.ScrollBarVisible(classlib::SB_VERT));
    t.GetScrollRange(classlib::SB_HORZ, minPos, maxPos);
    // The range ends at the number of columns that do not fit, counting whole cells only. For
    // example, 380 pixels with cells 7 wide show 54 columns, so the last position is 26.
    EXPECT_EQ(maxPos, 80 - t.ClientWidth() / cw);
    // This call overwrites maxPos, and the page-down check below relies on it holding the vertical
    // range.
    t.GetScrollRange(classlib::SB_VERT, minPos, maxPos);
    EXPECT_EQ(maxPos, 24 - t.ClientHeight() / ch);

    // As in Win32 scroll messages, the code goes in the low word of the parameter and the position
    // in the high word.
    const auto scroll = [&](uint32_t msg, int code, int pos = 0) {
        t.Perform(msg, classlib::MakeWParam(uint16_t(code), uint16_t(pos)), 0);
    };
    scroll(classlib::WM_VSCROLL, classlib::SB_LINEDOWN);
    // Scroll positions count from 0 and the top-left cell from 1, so one line down shows row 2
    // first.
    EXPECT_EQ(t.TopLeftY(), 2);
    scroll(classlib::WM_VSCROLL, classlib::SB_PAGEDOWN);
    EXPECT_EQ(t.TopLeftY(), maxPos + 1); // clamped at the end of the range
    scroll(classlib::WM_HSCROLL, classlib::SB_LINEDOWN);
    EXPECT_EQ(t.TopLeftX(), 2);
    // The first step returns to column 1, and the second checks that the view does not go past it.
    scroll(classlib::WM_HSCROLL, classlib::SB_LINEUP);
    scroll(classlib::WM_HSCROLL, classlib::SB_LINEUP);
    EXPECT_EQ(t.TopLeftX(), 1);

    // A big enough window needs no bars.
    t.SetBounds(0, 0, 80 * cw + 40, 24 * ch + 40);
    EXPECT_FALSE(t.ScrollBarVisible(classlib::SB_HORZ));
    EXPECT_FALSE(t.ScrollBarVisible(classlib::SB_VERT));
    EXPECT_EQ(t.TopLeftX(), 1);
    // The view was scrolled down to the end of its range before, so growing the window must also
    // bring it back to the first row.
    EXPECT_EQ(t.TopLeftY(), 1);

    // Without bars the view stays at the top-left cell.
    t.SetBounds(0, 0, 200, 100);
    // The control is again too small for its cells here, so the bars are absent because of the
    // setting and not because everything fits.
    t.SetScrollBars(ssNone);
    EXPECT_FALSE(t.ScrollBarVisible(classlib::SB_HORZ));
    EXPECT_FALSE(t.ScrollBarVisible(classlib::SB_VERT));
}

TEST(TerminalScreen, AutoSizeFitsTheCells) {
    TSerialTerminal t;
    t.SetAutoSize(true);
    // Two border edges are added to the cells, one for each side, and the same sum serves for the
    // height. With cells 7 wide and an edge of 2, 80 columns need 560 + 4 = 564 pixels.
    const int edge = 2 * classlib::GetSystemMetrics(classlib::SM_CXEDGE);
    EXPECT_EQ(t.Width(), 80 * t.CharWidth() + edge);
    EXPECT_EQ(t.Height(), 24 * t.CharHeight() + edge);
    // Automatic size stays in force after it is switched on: a later change of columns resizes the
    // control without another call.
    t.SetColumns(40);
    EXPECT_EQ(t.Width(), 40 * t.CharWidth() + edge);
}

} // namespace terminal_screen_test
