// The calculator edit and its keypad: the keys and their faces, chains of operations, the
// memory, the percent key, the values that must not reach the text (division by zero, the root
// of a negative value), the format mask, typing and pasting, and when the keypad closes.
#include "edit_support.h"
#include "grid_support.h"

#include "classlib/format/format_settings.h"
#include "grid/controls/edit/calc_edit.h"
#include "grid/controls/edit/clipboard.h"
#include "grid/controls/popup/calc_popup.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace calc_edit_test {

using namespace grid;
using namespace classlib;
using grid_testing::Form;
using K = TCalcButtonKind;

namespace {

struct CalcFixture : testing::Test {
    ScopedFormatSettings us{EnglishFormatSettings()};
    Form form;
    TVlCalcEdit* calc = new TVlCalcEdit(nullptr, &form);
    QLineEdit* other = new QLineEdit(&form);
    TVlCalcPopup* keypad = nullptr;

    void SetUp() override {
        calc->SetBounds(20, 20, 150, 22);
        other->move(20, 200);
        form.showAndFocus(calc);
        open();
    }
    void open() {
        QTest::keyClick(calc->EditWidget(), Qt::Key_Down, Qt::AltModifier);
        keypad = static_cast<TVlCalcPopup*>(calc->PopupControl());
        grid_testing::pointerEnters(keypad);
    }
    // Clicks the keys in turn.
    void keys(std::initializer_list<K> kinds) {
        for (K k : kinds)
            QTest::mouseClick(keypad->Button(k), Qt::LeftButton, {}, QPoint(5, 5));
    }
};

} // namespace

TEST(CalcKeypad, TwentySevenKeysWithTheirFacesAndPlaces) {
    TVlCalcPopup keypad;
    const std::u16string captions[] = {u"Back", u"CE",   u"C",   u"MC", u"7", u"8", u"9",
                                       u"/",    u"sqrt", u"MR",  u"4",  u"5", u"6", u"*",
                                       u"%",    u"MS",   u"1",   u"2",  u"3", u"-", u"1/x",
                                       u"M+",   u"0",    u"+/-", u".",  u"+", u"="};
    const std::u16string blue[] = {u"0", u"1", u"2",    u"3", u"4",   u"5",   u"6", u"7",
                                   u"8", u"9", u"sqrt", u"%", u"1/x", u"+/-", u"."};
    for (int k = 0; k < CalcButtonKindCount; ++k) {
        TVlCalcButton* b = keypad.Button(static_cast<K>(k));
        EXPECT_EQ(b->Caption(), captions[k]) << k;
        const bool isBlue =
            std::find(std::begin(blue), std::end(blue), captions[k]) != std::end(blue);
        EXPECT_EQ(b->Font().Color(), isBlue ? clBlue : clRed) << k;
    }
    EXPECT_EQ(keypad.Button(K::ckBackspace)->geometry(), QRect(36, 4, 51, 24));
    EXPECT_EQ(keypad.Button(K::ckC)->geometry(), QRect(142, 4, 51, 24));
    EXPECT_EQ(keypad.Button(K::ckMC)->geometry(), QRect(4, 32, 30, 24));
    EXPECT_EQ(keypad.Button(K::ckPercent)->geometry(), QRect(4 + 5 * 32, 32 + 26, 30, 24));
    EXPECT_EQ(keypad.Button(K::ckEqual)->geometry(), QRect(164, 110, 30, 24)); // ends at 194, 134
    // A release on the free area yields nothing and closes nothing.
    keypad.AcquireValue(100, 30);
}

TEST_F(CalcFixture, DivisionChainsAndTheRepeatedEqual) {
    EXPECT_EQ(keypad->Width(), 199);
    EXPECT_EQ(keypad->Height(), 139);
    keys({K::ck8, K::ckDiv, K::ck2, K::ckEqual});
    EXPECT_EQ(calc->Text(), "4");
    keys({K::ckEqual}); // the same operation with the operand unchanged: 8 / 4
    EXPECT_EQ(calc->Text(), "2");
    // A new chain after "=": 12 + 3, then times.
    keys({K::ck1, K::ck2, K::ckPlus, K::ck3, K::ckMultiply});
    EXPECT_EQ(calc->Text(), "15");
    keys({K::ck2, K::ckEqual});
    EXPECT_EQ(calc->Text(), "30");
    EXPECT_EQ(calc->Value(), 30);
    EXPECT_TRUE(calc->DroppedDown());
}

TEST_F(CalcFixture, SignMakesThePendingOperandTheNegativeTextReadWithMin) {
    keys({K::ck5, K::ckPlus, K::ck3, K::ckSign});
    EXPECT_EQ(calc->Text(), "-3");
    EXPECT_EQ(calc->PendingOperand(), 0); // below Min 0 the text reads as 0
    calc->SetMin(-100);
    keys({K::ckSign, K::ckSign});
    EXPECT_EQ(calc->Text(), "-3");
    EXPECT_EQ(calc->PendingOperand(), -3);
}

TEST_F(CalcFixture, NoInfiniteOrInvalidValueReachesTheText) {
    keys({K::ck5, K::ckDiv, K::ck0, K::ckEqual});
    EXPECT_EQ(calc->Text(), "0");
    EXPECT_EQ(calc->PendingOperand(), 5);
    EXPECT_EQ(calc->PendingOperation(), TCalcOperation::coDivide);
    keys({K::ckC, K::ckRatio});
    EXPECT_EQ(calc->Text(), "0");
    calc->SetMin(-10);
    calc->SetText("-9");
    keys({K::ckSqrt});
    EXPECT_EQ(calc->Text(), "-9");
    calc->SetText("9");
    keys({K::ckSqrt});
    EXPECT_EQ(calc->Text(), "3");
    keys({K::ckC, K::ck4, K::ckRatio});
    EXPECT_EQ(calc->Text(), "0.25");
    // A result is written as the number rule reads it, without an exponent (every digit of a
    // large one), and reads back; one too large for a number leaves the text.
    keys({K::ckC});
    calc->SetValue(1e300);
    const std::string large = calc->Text();
    EXPECT_EQ(large.size(), 301u);
    EXPECT_EQ(large.substr(0, 16), "1000000000000000");
    keys({K::ckMultiply});
    EXPECT_EQ(calc->PendingOperand(), 1e300);
    calc->SetValue(1e300);
    keys({K::ckEqual});
    EXPECT_EQ(calc->Text(), large);
    calc->SetValue(0.00001);
    EXPECT_EQ(calc->Text(), "0.00001");
    calc->SetValue(1e300);
    calc->SetText("1E3");
    EXPECT_EQ(calc->Value(), 1e300) << "the last value set";
}

TEST_F(CalcFixture, MemoryKeysAndTheIndicator) {
    EXPECT_TRUE(calc->IsMemoryEmpty());
    keys({K::ck7, K::ckMS});
    EXPECT_EQ(calc->MemoryValue(), 7);
    EXPECT_FALSE(calc->IsMemoryEmpty());
    const QImage with = grid_testing::pixels(*keypad).copy(6, 6, 22, 22);
    keys({K::ckC, K::ckMR});
    EXPECT_EQ(calc->Text(), "7");
    keys({K::ckMC});
    EXPECT_TRUE(calc->IsMemoryEmpty());
    const QImage without = grid_testing::pixels(*keypad).copy(6, 6, 22, 22);
    EXPECT_NE(with, without);
    keys({K::ckC, K::ckMR}); // an empty memory restores nothing
    EXPECT_EQ(calc->Text(), "0");
}

TEST_F(CalcFixture, PercentOfThePendingOperandOrOfOneHundred) {
    keys({K::ck5, K::ck0, K::ckPlus, K::ck1, K::ck0, K::ckPercent});
    EXPECT_EQ(calc->Text(), "5");
    keys({K::ckEqual});
    EXPECT_EQ(calc->Text(), "55");
    TVlCalcEdit plain;
    plain.SetText("10");
    plain.Percent();
    EXPECT_EQ(plain.Text(), "0.1");
}

TEST_F(CalcFixture, DigitsDotBackspaceAndClearEntry) {
    keys({K::ck1, K::ckDot, K::ck5, K::ckBackspace, K::ckBackspace, K::ckBackspace});
    EXPECT_EQ(calc->Text(), "0");
    EXPECT_TRUE(calc->NewNumber());
    keys({K::ck2, K::ckCe});
    EXPECT_EQ(calc->Text(), "0");
    keys({K::ck3, K::ckDot, K::ckDot}); // a number takes one decimal mark
    EXPECT_EQ(calc->Text(), "3.");
    EXPECT_EQ(calc->Value(), 3);
    EXPECT_EQ(calc->SelStart(), 2);
}

TEST_F(CalcFixture, AFormatMaskShapesTheResultThatValueReadsBack) {
    calc->SetFormatMask("0.00");
    keys({K::ck8, K::ckDiv, K::ck2, K::ckEqual});
    EXPECT_EQ(calc->Text(), "4.00");
    EXPECT_EQ(calc->Value(), 4);
}

TEST_F(CalcFixture, EscapeIsFilteredEnterAndAutoCloseClose) {
    QTest::keyClick(calc->EditWidget(), Qt::Key_Escape);
    EXPECT_TRUE(calc->DroppedDown());
    QTest::keyClick(calc->EditWidget(), Qt::Key_Return);
    EXPECT_FALSE(calc->DroppedDown());
    calc->SetAutoClose(true);
    open();
    keys({K::ck2, K::ckPlus, K::ck2, K::ckEqual});
    EXPECT_EQ(calc->Text(), "4");
    EXPECT_FALSE(calc->DroppedDown());
}

// Every key goes into the text, which is read whole: what is no number stays, said, and reads
// as the last value set; a sign typed after the digits goes in front of them.
TEST_F(CalcFixture, TypingGoesInWholeAndStartsANewNumber) {
    QTest::keyClick(calc->EditWidget(), Qt::Key_Escape);
    calc->SetValue(6);
    calc->SetText("");
    QTest::keyClicks(calc->EditWidget(), "1a2.3.4-");
    EXPECT_EQ(calc->Text(), "-1a2.3.4");
    EXPECT_TRUE(grid_testing::shownHint().contains("1a2.3.4")) << "said, as it stands";
    EXPECT_EQ(calc->Value(), 6);
    EXPECT_TRUE(calc->NewNumber()); // a keypad digit now starts afresh
    EXPECT_THROW(calc->ApplyEditing(), EEditRefused);
    EXPECT_EQ(calc->Text(), "-1a2.3.4");
    calc->SetText("");
    QTest::keyClicks(calc->EditWidget(), "12.34");
    EXPECT_TRUE(grid_testing::shownHint().isEmpty()) << grid_testing::shownHint().toStdString();
    calc->SetSelStart(0);
    QTest::keyClicks(calc->EditWidget(), "-");
    EXPECT_EQ(calc->Text(), "-12.34");
    EXPECT_EQ(calc->Value(), 0); // read with Min 0
    calc->SetMin(-100);
    calc->SetOptions(eoDisableTyping); // the text becomes the value's shortest text
    EXPECT_EQ(calc->Text(), "-12.34");
    QTest::keyClicks(calc->EditWidget(), "9");
    QTest::keyClick(calc->EditWidget(), Qt::Key_Backspace);
    EXPECT_EQ(calc->Text(), "-12.34");
}

// A paste goes in as it stands, as typing puts it in; one that holds no number changes nothing
// and says so. The range applies to what is read.
TEST_F(CalcFixture, PastingPutsTheNumberInAsItStandsAndReadsItWithTheRange) {
    QTest::keyClick(calc->EditWidget(), Qt::Key_Escape);
    calc->SetText("");
    SetClipboardText(u"x12.5kg");
    calc->PasteFromClipboard();
    EXPECT_EQ(calc->Text(), "x12.5kg");
    EXPECT_TRUE(grid_testing::shownHint().contains("x12.5kg"));
    calc->SetText("3");
    calc->SelectAll();
    SetClipboardText(u"kg");
    calc->PasteFromClipboard();
    EXPECT_EQ(calc->Text(), "3");
    EXPECT_TRUE(grid_testing::shownHint().contains("holds no number"));
    calc->SetMax(100);
    calc->SelectAll();
    SetClipboardText(u" 250\n");
    calc->PasteFromClipboard();
    EXPECT_EQ(calc->Text(), "250");
    EXPECT_EQ(calc->Value(), 100);
    // Leaving the field writes the value's shortest text.
    calc->SetText("007.50");
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(calc->Text(), "7.5");
    calc->SetText(".");
    EXPECT_EQ(calc->Value(), 7.5); // a lone separator is no number: the last value set
}

} // namespace calc_edit_test
