// What the terminal does with received data: the block filters, each escape code's effect on the
// caret, screen, attributes and modes, codes it leaves to the program, the choice of parser, and
// a terminal read from a stream getting its parser and storage when loading ends.
#include "serialui/serial_terminal.h"
#include "terminal_rows.h"

#include "serialui/escape_vt100.h"
#include "serialui/escape_vt52.h"

#include <gtest/gtest.h>

namespace terminal_receive_test {

using namespace serialui;

namespace {

// Data as the port hands a block to the terminal's link.
void receive(TCustomSerialTerminal& t, const std::string& data) {
    // The block goes straight into the link's receive hook, so no port has to be open, and the
    // sender is null. The size is passed along with the pointer, so a zero byte inside the data
    // would not cut the block short.
    t.Link().OnRxBuf(nullptr, data.data(), static_cast<int>(data.size()));
}

} // namespace

TEST(TerminalReceive, BlocksAreFilteredBeforeTheyArePrinted) {
    {
        TSerialTerminal t;
        t.SetForce7Bit(true);
        // Only the low seven bits survive: 0xC1 becomes 0x41, 'A', and 0xE2 becomes 0x62, 'b'.
        receive(t, "\xC1\xE2");
        EXPECT_EQ(serialui_testing::terminalRow(t, 1), "Ab");
    }
    {
        TSerialTerminal t;
        t.SetAppendLF(true);
        // A line feed is added after each carriage return even if one follows already. The text
        // acts as "a\r\n\nb\r\nc", which leaves row 2 empty and puts b on row 3 and c on row 4.
        receive(t, "a\r\nb\rc");
        EXPECT_EQ(serialui_testing::terminalRow(t, 1), "a");
        EXPECT_EQ(serialui_testing::terminalRow(t, 2), "");
        EXPECT_EQ(serialui_testing::terminalRow(t, 3), "b");
        EXPECT_EQ(serialui_testing::terminalRow(t, 4), "c");
    }
    {
        TSerialTerminal t;
        std::vector<std::string> seen;
        // The handler gets the block by reference, and what it leaves in the string is what gets
        // printed. An emptied string prints nothing. The sender is the terminal itself, although
        // the link was called with a null one.
        t.OnStrReceived = [&](QObject* sender, std::string& s) {
            EXPECT_EQ(sender, &t);
            seen.push_back(s);
            s = s == "drop" ? "" : "[" + s + "]";
        };
        receive(t, "drop");
        EXPECT_EQ(serialui_testing::terminalRow(t, 1), "");
        receive(t, "kept");
        EXPECT_EQ(serialui_testing::terminalRow(t, 1), "[kept]");
        EXPECT_EQ(seen, (std::vector<std::string>{"drop", "kept"}));
    }
}

TEST(TerminalReceive, EscapeCodesMoveEraseAndSave) {
    // Rows are compared from row 1 on, and an empty list checks the caret alone. In the relative
    // moves, row 10 goes to 7 and then 9, and column 10 to 14 and then 8. In the last tab case a
    // stop is set at column 5 and the one at 9 is cleared, so the second tab runs on to 17, where
    // b lands and leaves the caret at 18.
    struct Case {
        const char* name;
        std::string input;
        int caretX, caretY;
        std::vector<std::string> rows;
    };
    // clang-format off
    const Case cases[] = {
        {"absolute move", "\x1b[5;10H", 10, 5, {}},
        {"home without parameters", "\x1b[5;10H\x1b[H", 1, 1, {}},
        {"moves stop at the screen's edge", "\x1b[99;99H", 80, 24, {}},
        {"f is a move too", "\x1b[3;4f", 4, 3, {}},
        {"relative moves", "\x1b[10;10H\x1b[3A\x1b[2B\x1b[4C\x1b[6D", 8, 9, {}},
        {"a missing count is one", "\x1b[10;10H\x1b[A\x1b[D", 9, 9, {}},
        {"up from the top stays", "\x1b[A\x1b[5A", 1, 1, {}},
        {"erase to the end of the line", "abcdef\r\ngh\x1b[1;3H\x1b[K", 3, 1, {"ab", "gh"}},
        {"erase to the end of the screen", "abcdef\r\ngh\x1b[1;3H\x1b[J", 3, 1, {"ab", ""}},
        {"erase the line", "abc\r\ndef\x1b[2K", 1, 2, {"abc", ""}},
        {"erase the screen", "abc\r\ndef\x1b[2J", 1, 1, {"", ""}},
        {"save and restore the caret", "\x1b[3;7H\x1b[s\x1b[H\x1b[u", 7, 3, {}},
        {"restore without a save goes home", "\x1b[3;7H\x1b[u", 1, 1, {}},
        {"screen test fills with E", "\x1b#8", 1, 1, {std::string(80, 'E')}},
        {"all tab stops cleared", "\x1b[3g\tx", 2, 1, {"x"}},
        {"a tab stop set and cleared", "\x1b[1;5H\x1bH\r\ta\x1b[1;9H\x1b[g\r\t\tb", 18, 1,
         {"    a" + std::string(11, ' ') + "b"}},
        {"queries print nothing without a port", "\x1b[6n\x1b[c\x1b[5n", 1, 1, {""}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new terminal for each case keeps tab stops and a saved caret from reaching the next
        // one.
        TSerialTerminal t;
        t.WriteStr(c.input);
        EXPECT_EQ(t.CaretX(), c.caretX) << c.name;
        EXPECT_EQ(t.CaretY(), c.caretY) << c.name;
        for (size_t y = 0; y < c.rows.size(); ++y)
            EXPECT_EQ(serialui_testing::terminalRow(t, int(y) + 1), c.rows[y])
                << c.name << ", row " << y + 1;
    }
}

TEST(TerminalReceive, SavedCaretAndAttributesComeBackTogether) {
    TSerialTerminal t;
    // ESC is written in octal where a hexadecimal digit follows: "\x1b7" would be read as one
    // longer escape, while an octal one ends after three digits. The save (ESC 7) takes place at
    // column 5 of row 2 with bold and underline on. The reset and the move home are then undone by
    // ESC 8, before x is printed.
    t.WriteStr("\033[2;5H\033[1;4m\0337\033[0m\033[H\0338x");
    const TSerialTermChar cell = t.Buffer().GetChar(5, 2);
    EXPECT_EQ(cell.Character, 'x');
    // Bold shows as the alternative colour in the cell.
    EXPECT_EQ(cell.Foreground, t.AltColor());
    EXPECT_TRUE(cell.Underline);
    // Restoring before any save gives the all-zero attributes and the home position.
    TSerialTerminal u;
    u.WriteStr("\033[2;5H\0338y");
    EXPECT_EQ(u.Buffer().GetChar(1, 1).Character, 'y');
    EXPECT_EQ(u.Buffer().GetChar(1, 1).Foreground, 0);
}

TEST(TerminalReceive, ModesSwitchKeysWrappingAndWidth) {
    TSerialTerminal t;
    // Switching the width clears the screen too, which is why text is printed first.
    t.WriteStr("text\x1b[?3h");
    EXPECT_EQ(t.Columns(), 132);
    EXPECT_EQ(serialui_testing::terminalRow(t, 1), "");
    t.WriteStr("\x1b[?3l");
    EXPECT_EQ(t.Columns(), 80);
    t.WriteStr("\x1b[7h");
    EXPECT_TRUE(t.WrapLines());
    // The two forms of mode 7 differ: without the question mark it sets wrapping, with it wrapping
    // stays as it was. Both are sent in one string, so the second would show if it turned wrapping
    // back on.
    t.WriteStr("\x1b[7l\x1b[?7h");
    EXPECT_FALSE(t.WrapLines());
    EXPECT_FALSE(t.Mode().Keys);
    t.WriteStr("\x1b[?1h");
    EXPECT_TRUE(t.Mode().Keys);
    t.WriteStr("\x1b[?1l");
    EXPECT_FALSE(t.Mode().Keys);
}

TEST(TerminalReceive, CodesItDoesNotActOnGoToTheProgram) {
    TSerialTerminal t;
    std::vector<std::pair<TEscapeCode, std::string>> unhandled;
    // The data arrives without its leading ESC, as the expected strings below show.
    t.OnUnhandledCode = [&](QObject*, TEscapeCode code, const std::string& data) {
        unhandled.emplace_back(code, data);
    };
    std::string printed;
    t.OnChar = [&](QObject*, char c) { printed += c; };
    // Four codes are sent but three are reported: "[?7h" does not reach the handler. The final a
    // proves that text after the codes is still printed and that no part of a code leaks into
    // OnChar.
    t.WriteStr("\x1b[0n\x1b[?7h\x1b[4;3R\x1bODa");
    ASSERT_EQ(unhandled.size(), 3u);
    EXPECT_EQ(unhandled[0], std::make_pair(ecReportDeviceOK, std::string("[0n")));
    EXPECT_EQ(unhandled[1], std::make_pair(ecReportCursorPos, std::string("[4;3R")));
    EXPECT_EQ(unhandled[2], std::make_pair(ecAppCursorLeft, std::string("OD")));
    EXPECT_EQ(printed, "a");
}

TEST(TerminalReceive, EmulationChoosesTheParser) {
    TSerialTerminal t;
    EXPECT_NE(dynamic_cast<TEscapeCodesVT100*>(t.EscapeCodes()), nullptr);
    t.SetEmulation(teVT52);
    ASSERT_NE(dynamic_cast<TEscapeCodesVT52*>(t.EscapeCodes()), nullptr);
    // VT52: ESC Y with row and column bytes offset by 31, then up and left.
    t.WriteStr("\033Y$)v52\033A\033D");
    EXPECT_EQ(serialui_testing::terminalRow(t, 5), std::string(9, ' ') + "v52");
    EXPECT_EQ(t.CaretX(), 12);
    EXPECT_EQ(t.CaretY(), 4);

    // None: the program may supply a parser; without one every byte is a character.
    t.SetEmulation(teNone);
    EXPECT_EQ(t.EscapeCodes(), nullptr);
    t.ClearScreen();
    // ESC is a control character and leaves no mark, so only the rest of the code appears on the
    // screen.
    t.WriteStr("\x1b[2Jx");
    EXPECT_EQ(serialui_testing::terminalRow(t, 1), "[2Jx");

    TSerialTerminal u;
    // The handler is set before the emulation changes, so that it is in place when the terminal
    // asks for a parser. It hands the parser over through the unique_ptr.
    u.OnGetEscapeCodes = [](QObject*, std::unique_ptr<TEscapeCodes>& codes) {
        codes = std::make_unique<TEscapeCodesVT100>();
    };
    u.SetEmulation(teNone);
    ASSERT_NE(u.EscapeCodes(), nullptr);
    u.WriteStr("\x1b[3;3Hx");
    EXPECT_EQ(serialui_testing::terminalRow(u, 3), "  x");
}

TEST(TerminalReceive, AStreamedTerminalIsMadeReadyWhenLoadingEnds) {
    TSerialTerminal t;
    // This state stands for a stream being read: the setters below store their values, and the
    // buffer and parser follow only in Loaded(), which also ends the state.
    t.IncludeState(classlib::csLoading);
    t.SetColumns(40);
    t.SetRows(10);
    t.SetEmulation(teVT52);
    // Nothing is replaced while the stream is read.
    EXPECT_EQ(t.Buffer().Columns(), 80);
    EXPECT_NE(dynamic_cast<TEscapeCodesVT100*>(t.EscapeCodes()), nullptr);
    t.Loaded();
    EXPECT_FALSE(t.IsLoading());
    EXPECT_EQ(t.Buffer().Columns(), 40);
    EXPECT_EQ(t.Buffer().Rows(), 10);
    EXPECT_NE(dynamic_cast<TEscapeCodesVT52*>(t.EscapeCodes()), nullptr);
}

} // namespace terminal_receive_test
