// The colour popup (matrix, the cell under a point, the texts it passes, the strip, the two
// buttons and the colour dialog) and the colour picker (notations, names, the typing and paste
// filters, text that reads as no colour, the preview).
#include "edit_support.h"
#include "grid_support.h"

#include "grid/controls/edit/clipboard.h"
#include "grid/controls/edit/color_picker.h"
#include "grid/controls/popup/color_popup.h"
#include "platform/testing/test_support.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace color_picker_test {

using namespace grid;
using namespace classlib;
using grid_testing::Form;

namespace {

// RGB puts red in the lowest byte, so rgb(255, 0, 0) is 0x000000FF. That is why red reads
// "$000000FF" in the dollar notation below.
TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(RGB(r, g, b));
}

// The popup stands alone here, with no edit behind it; the two handlers collect what it would hand
// back.
struct ColorPopupFixture : testing::Test {
    TVlColorPopup popup;
    std::vector<std::string> inputs;
    std::vector<std::string> closes;
    void SetUp() override {
        popup.OnInput = [this](QObject*, const std::string& text) { inputs.push_back(text); };
        popup.OnDialogClose = [this](QObject*, bool ok) { closes.push_back(ok ? "ok" : "no"); };
    }
    // The middle of matrix cell (c, r).
    static QPoint cell(int c, int r) { return QPoint(c * 10 + 5, 28 + r * 10 + 5); }
};

struct ColorPickerFixture : testing::Test {
    Form form;
    TVlColorPicker* picker = new TVlColorPicker(nullptr, &form);
    QLineEdit* other = new QLineEdit(&form);
    void SetUp() override {
        picker->SetBounds(20, 20, 150, 22);
        other->move(20, 200);
        form.showAndFocus(picker);
    }
    void type(const char* text) { QTest::keyClicks(picker->EditWidget(), text); }
    // Moves the focus away and handles the pending events, so that whatever the picker does on
    // leaving is finished when this returns.
    void leave() {
        other->setFocus();
        QApplication::processEvents();
    }
};

} // namespace

// ---- the popup ---------------------------------------------------------------------------------

TEST_F(ColorPopupFixture, TheMatrixOfColours) {
    // Samples from both ends of the matrix. Column 1 holds greys as well as pure colours, with 102
    // = 2 * 51 in row 2 and red in row 6, while the samples from columns 0 and 2 are black.
    const struct {
        int c, r;
        TColor color;
    } cells[] = {{3, 0, clBlack},
                 {20, 11, clWhite},
                 {1, 6, rgb(255, 0, 0)},
                 {1, 11, rgb(255, 0, 255)},
                 {1, 2, rgb(102, 102, 102)},
                 {9, 7, rgb(204, 0, 51)},
                 {0, 5, clBlack},
                 {2, 11, clBlack}};
    for (const auto& c : cells)
        EXPECT_EQ(popup.Cell(c.c, c.r), c.color) << c.c << "," << c.r;
    int c = 0, r = 0;
    // Cells are 10 pixels square and the matrix starts at y 28, so 95 / 10 gives column 9 and 75 /
    // 10 gives row 7.
    EXPECT_TRUE(TVlColorPopup::CellAt(95, 28 + 75, c, r));
    EXPECT_EQ(std::make_pair(c, r), std::make_pair(9, 7));
    // C++ division drops the fraction towards zero: (19 - 28) / 10 is 0, while (18 - 28) / 10 is
    // -1. This is why the nine pixels above the matrix still belong to row 0 and the tenth does
    // not.
    EXPECT_TRUE(TVlColorPopup::CellAt(5, 19, c, r)); // nine pixels above: row 0
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(TVlColorPopup::CellAt(5, 18, c, r));
    // The 21 columns end at x 210 and the 12 rows at y 148, so this point and the next one lie
    // just outside.
    EXPECT_FALSE(TVlColorPopup::CellAt(211, 40, c, r));
    EXPECT_FALSE(TVlColorPopup::CellAt(5, 28 + 120, c, r));
}

TEST_F(ColorPopupFixture, AReleasePassesTheCellsTextOrNone) {
    popup.AcquireValue(cell(1, 6).x(), cell(1, 6).y());
    popup.AcquireValue(5, 20);  // above the matrix: row 0
    // Here y is 18 pixels above the matrix, too far for row 0, so an empty text is passed rather
    // than no call at all.
    popup.AcquireValue(60, 10); // on the strip
    popup.SetWebColorFormat(true);
    popup.AcquireValue(cell(9, 7).x(), cell(9, 7).y());
    popup.SetUseColorNames(true);
    popup.AcquireValue(cell(20, 11).x(), cell(20, 11).y());
    popup.AcquireValue(cell(1, 6).x(), cell(1, 6).y());
    popup.SetWebColorFormat(false);
    popup.AcquireValue(cell(1, 6).x(), cell(1, 6).y());
    // The same red cell gives "$000000FF", "red" and "clRed", depending on the notation and on
    // whether names are used. White becomes "transparent" in web notation with names.
    EXPECT_EQ(inputs, (std::vector<std::string>{"$000000FF", "$00000000", "", "#CC0033",
                                                "transparent", "red", "clRed"}));
    QTest::mouseClick(popup.NoneButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(inputs.back(), "");
}

TEST_F(ColorPopupFixture, TheColourDialogTextOrNothingWhenCancelled) {
    testing_support::DialogRecorder dialogs;
    platform::DialogAnswer red;
    // The dialog's colour has red in the low byte too, so this answer is red and becomes "#FF0000"
    // in web notation.
    red.color = 0x000000FF;
    dialogs.queue(red);
    popup.SetSelectedColor(rgb(0, 128, 0));
    QTest::mouseClick(popup.ColorsButton(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].color, 0x008000u); // it starts at the colour being edited
    QTest::mouseClick(popup.ColorsButton(), Qt::LeftButton, {}, QPoint(5, 5)); // cancelled
    popup.SetWebColorFormat(true);
    dialogs.queue(red);
    QTest::mouseClick(popup.ColorsButton(), Qt::LeftButton, {}, QPoint(5, 5));
    // Three clicks give two texts but three close reports: a cancelled dialog passes no text, yet
    // still says that it closed.
    EXPECT_EQ(inputs, (std::vector<std::string>{"$000000FF", "#FF0000"}));
    EXPECT_EQ(closes, (std::vector<std::string>{"ok", "no", "ok"}));
}

TEST_F(ColorPopupFixture, TheSelectedColourIsFramedAndTheStripFollowsThePointer) {
    // Several cells are black, so this choice also settles which one of them gets the frame.
    popup.SetSelectedColor(clBlack);
    popup.show();
    // QImage pixels have red in the high byte, the reverse of TColor, and the mask removes the
    // alpha. Red is therefore 0xFF0000 in the pixel checks.
    QImage shot = grid_testing::pixels(popup);
    // The last black cell in painting order: column 2 of row 11.
    EXPECT_EQ(shot.pixel(20, 28 + 110) & 0xFFFFFF, 0xFFFFFFu);
    // Cell (0, 0) is black as well, but its corner stays black: only one cell is framed.
    EXPECT_EQ(shot.pixel(0, 28) & 0xFFFFFF, 0u);
    EXPECT_EQ(shot.pixel(10, 4 + 10) & 0xFFFFFF, 0u); // the swatch is black
    std::vector<TColor> over;
    popup.OnColorOver = [&](QObject*, TColor c) { over.push_back(c); };
    QTest::mouseMove(&popup, cell(1, 6));
    QTest::mouseMove(&popup, QPoint(80, 10)); // no cell: the selected colour
    EXPECT_EQ(popup.StripColor(), clBlack);
    // Leaving the cells is reported too, with the selected colour, so a listener can go back to
    // it.
    EXPECT_EQ(over, (std::vector<TColor>{rgb(255, 0, 0), clBlack}));
    QTest::mouseMove(&popup, cell(1, 6));
    shot = grid_testing::pixels(popup);
    EXPECT_EQ(shot.pixel(10, 14) & 0xFFFFFF, 0xFF0000u);
    // No colour: a white swatch crossed in red, and nothing framed.
    popup.SetSelectedColor(clNone);
    shot = grid_testing::pixels(popup);
    // The corner that was white under the frame is black again, the cell's own colour.
    EXPECT_EQ(shot.pixel(20, 28 + 110) & 0xFFFFFF, 0u);
    EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.pixel(6, 18) & 0xFFFFFF, 0xFFFFFFu);
    popup.hide();
}

TEST(ColorText, LibraryAndWebForms) {
    EXPECT_EQ(LibraryColorToString(clRed, false), "$000000FF");
    EXPECT_EQ(LibraryColorToString(clRed, true), "clRed");
    // Without a name for the colour the hexadecimal form is used even when names are asked for.
    // Blue comes first here, but red comes first in the web form below.
    EXPECT_EQ(LibraryColorToString(rgb(1, 2, 3), true), "$00030201");
    EXPECT_EQ(WebColorToString(clWhite, true), "transparent");
    EXPECT_EQ(WebColorToString(rgb(1, 2, 3), true), "#010203");
    // clBtnFace is a system colour, which web notation cannot express, so its actual red, green
    // and blue are written.
    EXPECT_EQ(WebColorToString(clBtnFace, false), "#D4D0C8");
}

// ---- the picker --------------------------------------------------------------------------------

TEST_F(ColorPickerFixture, TypingKeepsTheNotation) {
    EXPECT_EQ(picker->Text(), "$00FFFFFF");
    EXPECT_EQ(picker->SelectedColor(), clWhite);
    picker->SetText("");
    EXPECT_EQ(picker->SelectedColor(), clNone);
    type("#1"); // '#' is the other notation's prefix; a digit cannot start the text
    EXPECT_EQ(picker->Text(), "");
    type("$0000FFzz001"); // non-hexadecimal letters and a tenth character are refused
    // Each "z" is dropped, the two zeros fill the text to nine characters and the final 1 no
    // longer fits. The FF stands in the middle byte, which is green.
    EXPECT_EQ(picker->Text(), "$0000FF00");
    EXPECT_EQ(picker->SelectedColor(), rgb(0, 255, 0));
    picker->SetSelStart(3);
    type("$");
    // A second prefix inside the text is refused, and the text is already full.
    EXPECT_EQ(picker->Text(), "$0000FF00");
    picker->SetText("$12");
    EXPECT_EQ(picker->SelectedColor(), 0x12000000); // read as if padded with zeros
    EXPECT_EQ(picker->Text(), "$12");
}

TEST_F(ColorPickerFixture, PastingCleansAndPadsTheText) {
    picker->SetText("");
    SetClipboardText(u"12");
    picker->PasteFromClipboard();
    // The missing prefix is added, and zeros are appended on the right up to eight digits.
    EXPECT_EQ(picker->Text(), "$12000000");
    picker->SelectAll();
    SetClipboardText(u"x1-2y34567890");
    picker->PasteFromClipboard();
    // The "x", "-" and "y" are dropped, which leaves ten digits, and only the first eight fit.
    EXPECT_EQ(picker->Text(), "$12345678");
    picker->SetWebColorFormat(true);
    picker->SelectAll();
    SetClipboardText(u"$ab");
    picker->PasteFromClipboard();
    // The prefix is exchanged for the one of the current notation and two digits are padded to
    // six; the small letters stay.
    EXPECT_EQ(picker->Text(), "#ab0000"); // cleaned, not rewritten
    EXPECT_EQ(picker->SelectedColor(), rgb(0xAB, 0, 0));
}

TEST_F(ColorPickerFixture, WebNotationNamesAndShortTexts) {
    picker->SetSelectedColor(clWhite);
    picker->SetWebColorFormat(true);
    EXPECT_EQ(picker->Text(), "#FFFFFF");
    picker->SetText("#FF0000");
    EXPECT_EQ(picker->SelectedColor(), rgb(255, 0, 0));
    picker->SetText("#F");
    // A short text is padded on the right, so "#F" reads as F00000, and reading it leaves the text
    // alone.
    EXPECT_EQ(picker->SelectedColor(), rgb(0xF0, 0, 0));
    EXPECT_EQ(picker->Text(), "#F");
    picker->SetOptions(coAllowColorNames);
    // Names are matched without regard to case.
    picker->SetText("Navy");
    EXPECT_EQ(picker->SelectedColor(), rgb(0, 0, 128));
    picker->SetSelectedColor(rgb(255, 0, 0));
    EXPECT_EQ(picker->Text(), "red");
    picker->SetWebColorFormat(false);
    // Changing the notation rewrites the text for the same colour, names included.
    EXPECT_EQ(picker->Text(), "clRed");
    EXPECT_TRUE(picker->IsValidColorName("CLBTNFACE"));
    // In dollar notation only the library's names count, which begin with "cl"; "navy" belongs to
    // the web names.
    EXPECT_FALSE(picker->IsValidColorName("navy"));
}

TEST_F(ColorPickerFixture, AHashInDollarNotationKeepsTheColour) {
    picker->SetOptions(coAllowColorNames);
    picker->SetText("$000000FF");
    EXPECT_EQ(picker->SelectedColor(), rgb(255, 0, 0));
    picker->SelectAll();
    type("#12"); // typed with names allowed: nothing filters it, and it reads as no colour
    EXPECT_EQ(picker->Text(), "#12");
    EXPECT_EQ(picker->SelectedColor(), rgb(255, 0, 0));
    SetClipboardText(u"3");
    picker->SetSelStart(3);
    picker->PasteFromClipboard();
    // The 3 goes in at the caret, giving "#123", and zeros fill it to the nine characters of the
    // dollar notation. The wrong prefix stays, so the text still reads as no colour and the red is
    // kept.
    EXPECT_EQ(picker->Text(), "#12300000");
    EXPECT_EQ(picker->SelectedColor(), rgb(255, 0, 0));
    leave();
    EXPECT_EQ(picker->SelectedColor(), rgb(255, 0, 0));
    // An empty text is no colour.
    picker->SetText("");
    EXPECT_EQ(picker->SelectedColor(), clNone);
}

TEST_F(ColorPickerFixture, AMatrixClickChoosesTheColour) {
    std::vector<std::string> events;
    picker->OnSelect = [&](QObject*) { events.push_back("select"); };
    QTest::keyClick(picker->EditWidget(), Qt::Key_Down, Qt::AltModifier);
    TVlColorPopup* popup = picker->ColorPopup();
    ASSERT_TRUE(picker->DroppedDown());
    EXPECT_EQ(popup->Width(), 213);
    EXPECT_EQ(popup->Height(), 151);
    EXPECT_EQ(popup->SelectedColor(), clWhite);
    // The options change while the popup is open, which leaves its buttons as they are until it
    // drops down again.
    picker->SetOptions(0);
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(95, 28 + 75)); // cell (9, 7)
    EXPECT_FALSE(picker->DroppedDown());
    EXPECT_EQ(picker->SelectedColor(), rgb(204, 0, 51));
    // The cell's red of 204 is CC and its blue of 51 is 33, written with blue first.
    EXPECT_EQ(picker->Text(), "$003300CC");
    EXPECT_EQ(events, (std::vector<std::string>{"select"}));
    // The buttons follow the options at the next drop-down.
    QTest::keyClick(picker->EditWidget(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(popup->ColorsButton()->isVisibleTo(popup));
    EXPECT_FALSE(popup->NoneButton()->isVisibleTo(popup));
    // Closes the popup again, so that it is not left open when the fixture is destroyed.
    QTest::keyClick(picker->EditWidget(), Qt::Key_Escape);
}

TEST_F(ColorPickerFixture, AnEmptyTextShowsACrossedWhitePreview) {
    picker->SetText("");
    EXPECT_EQ(picker->SelectedColor(), clNone);
    QImage shot = grid_testing::pixels(*picker->EditInfo());
    const QSize size = shot.size();
    // The middle of the top edge lies clear of the diagonals and shows the white ground, while the
    // corner checked next lies on the red cross.
    EXPECT_EQ(shot.pixel(size.width() / 2, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shot.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    picker->SetText("$000000FF");
    shot = grid_testing::pixels(*picker->EditInfo());
    EXPECT_EQ(shot.pixel(size.width() / 2, size.height() / 2) & 0xFFFFFF, 0xFF0000u);
}

} // namespace color_picker_test
