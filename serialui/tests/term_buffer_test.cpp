/*
 * Checks the terminal's character buffer without a window: a fake owner supplies the sizes and
 * writes down each repaint request as text. The buffer takes its size from the owner only at Init,
 * so the tests set the fake's fields first, call Init, fill cells, and then compare both the
 * stored rows and the recorded requests. Columns and rows count from 1, and 0 stands for "none" in
 * results such as the next tab stop or the last used line. Small helpers turn rows and tab stops
 * into plain lists, so that a whole screen can be compared at once.
 */
#include "serialui/term_buffer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace term_buffer_test {

using namespace serialui;

namespace {

// A terminal window stand-in that records what the buffer asks it to repaint.
struct FakeTerminal : TSerialTermBufferOwner {
    // Plain fields that a test may change at any time, even after the buffer was built; the
    // overrides below return the value of the moment.
    int columns = 80, rows = 24;
    int cellWidth = 8, cellHeight = 16, clientWidth = 400, clientHeight = 250;
    bool doubleBuffered = false;
    std::vector<std::string> display;

    int BufferColumns() const override { return columns; }
    int BufferRows() const override { return rows; }
    int CellWidth() const override { return cellWidth; }
    int CellHeight() const override { return cellHeight; }
    int ClientWidth() const override { return clientWidth; }
    int ClientHeight() const override { return clientHeight; }
    bool IsDoubleBuffered() const override { return doubleBuffered; }
    void InvalidateAll() override { display.push_back("all"); }
    // Scroll rectangles are in pixels, starting at 0, while those of InvalidatePortion are in
    // cells, starting at 1 with the last cell included. The words "scroll" and "cells" keep the
    // two apart in the record.
    void ScrollDisplay(const TermRect& r, int dy) override {
        display.push_back("scroll " + text(r) + " by " + std::to_string(dy));
    }
    void InvalidatePortion(const TermRect& r) override { display.push_back("cells " + text(r)); }

    static std::string text(const TermRect& r) {
        return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
               std::to_string(r.Right) + "," + std::to_string(r.Bottom);
    }
};

// Writes one cell per character and does not stop at the right edge, so a long text also tries
// positions outside the buffer; the resize test relies on this.
void put(TSerialTermBuffer& b, int x, int y, const std::string& s) {
    for (char c : s)
        b.SetChar(x++, y, TSerialTermChar{c, 0xFFFFFF, 0, false});
}

// Row Y as text, empty cells as ".", trailing empties cut.
std::string row(const TSerialTermBuffer& b, int y) {
    std::string s;
    // GetLineLength is the last used column, so the loop ends there and nothing has to be trimmed.
    // Empty cells before it hold a zero character and become dots.
    for (int x = 1; x <= b.GetLineLength(y); ++x) {
        const char c = b.GetChar(x, y).Character;
        s += c ? c : '.';
    }
    return s;
}

std::vector<std::string> rows(const TSerialTermBuffer& b) {
    std::vector<std::string> all;
    // Goes by the buffer's own row count, not the owner's, since the two differ between a change
    // of size and the next Init.
    for (int y = 1; y <= b.Rows(); ++y)
        all.push_back(row(b, y));
    return all;
}

std::vector<int> stops(const TSerialTermBuffer& b) {
    std::vector<int> all;
    for (int x = 1; x <= b.Columns(); ++x)
        if (b.GetTab(x))
            all.push_back(x);
    return all;
}

} // namespace

// The constructor reserves nothing. Until Init, writes are dropped, reads give a default cell,
// searches give 0, and scrolling or erasing asks for no repaint.
TEST(TermBuffer, NoStorageBeforeInit) {
    FakeTerminal t;
    TSerialTermBuffer b(t);
    EXPECT_EQ(b.Columns(), 0);
    b.SetChar(1, 1, TSerialTermChar{'x'});
    EXPECT_EQ(b.GetChar(1, 1), TSerialTermChar{});
    b.ScrollDown();
    b.ScrollUp();
    b.EraseLine(1, 1);
    b.EraseScreen(1, 1);
    EXPECT_EQ(b.NextTab(1), 0);
    EXPECT_EQ(b.GetLastLine(), 0);
    EXPECT_TRUE(t.display.empty());
}

TEST(TermBuffer, InitialTabStopsAndNextTab) {
    FakeTerminal t;
    TSerialTermBuffer b(t);
    b.Init();
    // A stop at every eighth column from 1: the tenth is 1 + 9 * 8 = 73, and the next would be 81,
    // past the 80 columns.
    EXPECT_EQ(stops(b), (std::vector<int>{1, 9, 17, 25, 33, 41, 49, 57, 65, 73}));
    struct Row {
        // The search includes the starting column, so 9 stays at 9 while 10 goes on to 17. After
        // 73 no stop is left and the answer is 0, as it is for column 81 outside the line; a start
        // at 0 finds the stop at 1.
        int from, expected;
    } next[] = {{1, 1}, {2, 9}, {9, 9}, {10, 17}, {73, 73}, {74, 0}, {80, 0}, {81, 0}, {0, 1}};
    for (const Row& r : next)
        EXPECT_EQ(b.NextTab(r.from), r.expected) << "from " << r.from;

    t.columns = 10;
    b.Init();
    EXPECT_EQ(stops(b), (std::vector<int>{1, 9}));

    b.SetTab(4, true);
    b.SetTab(9, false);
    EXPECT_EQ(stops(b), (std::vector<int>{1, 4}));
    // The stop at 9 has been removed and the one at 4 lies behind, so nothing is found from column
    // 5 on.
    EXPECT_EQ(b.NextTab(5), 0);
    b.ClearAllTabs();
    EXPECT_EQ(stops(b), std::vector<int>{});
    b.Init(); // a new Init resets the stops and empties the screen
    EXPECT_EQ(stops(b), (std::vector<int>{1, 9}));
}

TEST(TermBuffer, LineLengthAndLastLine) {
    FakeTerminal t;
    t.columns = 10;
    t.rows = 4;
    TSerialTermBuffer b(t);
    b.Init();
    EXPECT_EQ(b.GetLastLine(), 0);
    put(b, 1, 1, "ab");
    put(b, 7, 1, "c");
    put(b, 10, 3, "z");
    EXPECT_EQ(b.GetLineLength(1), 7);
    EXPECT_EQ(b.GetLineLength(2), 0);
    EXPECT_EQ(b.GetLineLength(3), 10);
    EXPECT_EQ(b.GetLastLine(), 3);
    EXPECT_EQ(row(b, 1), "ab....c");
    const TSerialTermChar cell{'q', 0x0000FF, 0x00FF00, true};
    b.SetChar(2, 2, cell);
    EXPECT_EQ(b.GetChar(2, 2), cell);
}

TEST(TermBuffer, ScrollingMovesRowsAndTheDisplay) {
    // ScrollDown moves the text up by a row and empties the last one; ScrollUp does the reverse.
    // The area is 10 * 8 = 80 by 3 * 16 = 48 pixels, cut to the client area when that is smaller,
    // as with 50 by 20. The shift is one cell height, negative for upwards. A double-buffered
    // owner is asked to repaint everything instead.
    struct Case {
        bool down;
        bool doubleBuffered;
        int clientWidth, clientHeight;
        std::vector<std::string> rows;
        std::string display;
    } cases[] = {
        {true, false, 400, 250, {"2", "3", ""}, "scroll 0,0,80,48 by -16"},
        {false, false, 400, 250, {"", "1", "2"}, "scroll 0,0,80,48 by 16"},
        {true, false, 50, 20, {"2", "3", ""}, "scroll 0,0,50,20 by -16"},
        {true, true, 400, 250, {"2", "3", ""}, "all"},
        {false, true, 400, 250, {"", "1", "2"}, "all"},
    };
    for (const Case& c : cases) {
        FakeTerminal t;
        t.columns = 10;
        t.rows = 3;
        t.doubleBuffered = c.doubleBuffered;
        t.clientWidth = c.clientWidth;
        t.clientHeight = c.clientHeight;
        TSerialTermBuffer b(t);
        b.Init();
        put(b, 1, 1, "1");
        put(b, 1, 2, "2");
        put(b, 1, 3, "3");
        c.down ? b.ScrollDown() : b.ScrollUp();
        EXPECT_EQ(rows(b), c.rows) << c.down << c.doubleBuffered;
        // Comparing the whole list also proves that there was exactly one request.
        EXPECT_EQ(t.display, std::vector<std::string>{c.display});
    }
}

TEST(TermBuffer, ErasingClearsToTheEndAndRepaintsThoseCells) {
    // Erasing the screen from 5,2 clears the rest of row 2 and all of rows 3 and 4. Its repaint
    // area therefore starts at column 1, because the lower rows change from their first cell,
    // while erasing the line needs only cells 5 to 8 of row 2.
    struct Case {
        bool screen;
        int x, y;
        bool doubleBuffered;
        std::vector<std::string> rows;
        std::string display;
    } cases[] = {
        {true, 5, 2, false, {"abcdefgh", "abcd", "", ""}, "cells 1,2,8,4"},
        {true, 1, 1, false, {"", "", "", ""}, "cells 1,1,8,4"},
        {true, 8, 4, true, {"abcdefgh", "abcdefgh", "abcdefgh", "abcdefg"}, "all"},
        {false, 5, 2, false, {"abcdefgh", "abcd", "abcdefgh", "abcdefgh"}, "cells 5,2,8,2"},
        {false, 1, 4, false, {"abcdefgh", "abcdefgh", "abcdefgh", ""}, "cells 1,4,8,4"},
        {false, 8, 1, true, {"abcdefg", "abcdefgh", "abcdefgh", "abcdefgh"}, "all"},
    };
    for (const Case& c : cases) {
        FakeTerminal t;
        t.columns = 8;
        t.rows = 4;
        t.doubleBuffered = c.doubleBuffered;
        TSerialTermBuffer b(t);
        b.Init();
        for (int y = 1; y <= 4; ++y)
            put(b, 1, y, "abcdefgh");
        c.screen ? b.EraseScreen(c.x, c.y) : b.EraseLine(c.x, c.y);
        EXPECT_EQ(rows(b), c.rows) << (c.screen ? "screen " : "line ") << c.x << "," << c.y;
        EXPECT_EQ(t.display, std::vector<std::string>{c.display});
    }
}

TEST(TermBuffer, ResizeTakesEffectAtInitAndAccessStaysInside) {
    FakeTerminal t;
    t.columns = 4;
    t.rows = 2;
    TSerialTermBuffer b(t);
    b.Init();
    put(b, 1, 2, "wxyz");
    // The owner grows before the buffer is initialised again: the old storage is still used
    // and positions beyond it are ignored rather than written past the end.
    t.columns = 132;
    t.rows = 100;
    // Only "a" and "b" fall on columns 3 and 4 of the old width; the other four are dropped,
    // neither wrapped nor stored, which leaves "wxab".
    put(b, 3, 2, "abcdef");
    b.SetChar(132, 100, TSerialTermChar{'q'});
    EXPECT_EQ(rows(b), (std::vector<std::string>{"", "wxab"}));
    EXPECT_EQ(b.GetChar(132, 100), TSerialTermChar{});
    // Row 2 exists but column 200 does not, and in the next call row 7 does not; either one alone
    // makes the erase do nothing.
    b.EraseLine(200, 2);
    b.EraseScreen(1, 7);
    EXPECT_EQ(rows(b), (std::vector<std::string>{"", "wxab"}));

    b.Init();
    EXPECT_EQ(b.Columns(), 132);
    EXPECT_EQ(b.Rows(), 100);
    EXPECT_EQ(b.GetLastLine(), 0);
    // The same cell that was ignored above is now the last one inside the new storage, and writing
    // it gives its row the full length of 132.
    b.SetChar(132, 100, TSerialTermChar{'q'});
    EXPECT_EQ(b.GetLineLength(100), 132);
}

} // namespace term_buffer_test
