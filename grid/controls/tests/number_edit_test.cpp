// The number and spin edits: reading, formatting, typing and pasting by the number rule, the
// lone decimal separator, spinning by buttons, wheel and keys, and a held button under the test
// clock.
#include "edit_support.h"
#include "grid_support.h"

#include "classlib/controls/popup.h"
#include "classlib/format/errors.h"
#include "classlib/format/format_settings.h"
#include "grid/controls/edit/clipboard.h"
#include "grid/controls/edit/number_edit.h"
#include "platform/clock.h"

#include <QLocale>
#include <optional>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace number_edit_test {

using namespace grid;
using namespace classlib;
using grid_testing::Form;
using grid_testing::shownHint;

namespace {

struct NumberFixture : testing::Test {
    ScopedFormatSettings us{EnglishFormatSettings()};
    Form form;
    TVlNumberEdit* edit = new TVlNumberEdit(nullptr, &form);
    QWidget* other = new QWidget(&form);

    void SetUp() override {
        other->setFocusPolicy(Qt::StrongFocus);
        other->move(0, 100);
        form.showAndFocus(edit);
    }
    void type(const char* keys) { QTest::keyClicks(edit->EditWidget(), keys); }
    void leave() {
        other->setFocus();
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(NumberFixture, ANewEditShowsZeroWithTwoDecimals) {
    EXPECT_EQ(edit->Text(), "0.00");
    EXPECT_EQ(edit->Value(), 0);
}

// A text is read whole: a number (clamped to the range), or no number at all, which reads as the
// last value set; nothing of it is dropped to make another number.
TEST_F(NumberFixture, ReadingTakesNumbersAndClampsThemAndNothingElse) {
    struct Case {
        double min, max;
        const char* text;
        std::optional<double> value; // none: no number, the last value set
    };
    const Case cases[] = {
        {0, 0, "12.5", 12.5},     {0, 100, "150", 100},      {5, 0, "3", 5},
        {5, 0, "7", 5},           {0, 0, "-4", -4},          {0, 0, "1,234.5", 1234.5},
        {0, 100, "abc", {}},      {0, 0, "4-", {}},          {0, 0, "1.2.3", {}},
        {0, 0, "$3.00 kg", {}},   {-2, 2, "-", {}},          {0, 0, "x-1", {}},
        {0, 0, "1e3", {}},        {0, 0, "12,34", {}},
    };
    for (const Case& c : cases) {
        edit->SetMin(c.min);
        edit->SetMax(c.max);
        edit->SetValue(9);
        edit->SetText(c.text);
        EXPECT_DOUBLE_EQ(edit->Value(), c.value.value_or(9))
            << c.text << " in " << c.min << ".." << c.max;
    }
    // An empty text with no null text reads 0 and shows the formatted zero.
    edit->SetMin(0);
    edit->SetMax(0);
    edit->SetText("");
    EXPECT_EQ(edit->Value(), 0);
    EXPECT_EQ(edit->Text(), "0.00");
}

TEST_F(NumberFixture, NullTextPrefixAndSuffix) {
    edit->SetTextBefore("$");
    edit->SetTextAfter(" kg");
    edit->SetValue(3);
    EXPECT_EQ(edit->Text(), "$3.00 kg");
    EXPECT_EQ(edit->Value(), 3);
    edit->SetNullText("none");
    EXPECT_EQ(edit->Text(), "none"); // writing it sets the value 0
    EXPECT_EQ(edit->Value(), 0);
    edit->SetText("");
    edit->SetMin(2);
    EXPECT_EQ(edit->Value(), 2); // empty with a null text: Min
    edit->SetMin(0);
    edit->SetOptions(eoAllowSigns);
    edit->SetValue(2.5);
    EXPECT_EQ(edit->Text(), "$3 kg"); // no decimals without eoAllowFloat
    edit->SetOptions(eoAllowFloat);
    edit->SetPrecision(0);
    edit->SetValue(2.5);
    EXPECT_EQ(edit->Text(), "$2.5 kg"); // the shortest form
}

// Every key goes into the text, and what makes it no number is said for as long as it does; a
// sign typed after the digits goes in front of them.
TEST_F(NumberFixture, TypingGoesInWholeAndLeavingFormats) {
    edit->SetText("");
    type("12.5");
    EXPECT_EQ(edit->Text(), "12.5");
    type(".");
    EXPECT_EQ(edit->Text(), "12.5."); // a second separator stays, said
    EXPECT_TRUE(shownHint().contains("twice")) << shownHint().toStdString();
    type("a");
    EXPECT_EQ(edit->Text(), "12.5.a");
    EXPECT_TRUE(shownHint().contains("12.5.a")) << "said of the text as it stands";
    QTest::keyClick(edit->EditWidget(), Qt::Key_Backspace);
    QTest::keyClick(edit->EditWidget(), Qt::Key_Backspace);
    EXPECT_EQ(edit->Text(), "12.5");
    EXPECT_TRUE(shownHint().isEmpty()) << "mended, nothing is said";
    type("-");
    EXPECT_EQ(edit->Text(), "-12.5"); // a sign after the digits goes in front of them
    edit->SetSelStart(0);
    type("-");
    EXPECT_EQ(edit->Text(), "-12.5"); // one sign only
    type("+");
    EXPECT_EQ(edit->Text(), "+12.5"); // in place of the one there
    edit->SetSelStart(0);
    edit->SetSelLength(1);
    type("-");
    EXPECT_EQ(edit->Text(), "-12.5"); // the selected sign is replaced
    leave();
    EXPECT_EQ(edit->Text(), "-12.50");

    edit->SetOptions(eoAllowAll);
    edit->SetFocus();
    type("x");
    EXPECT_EQ(edit->Text().back(), 'x');
    edit->SetOptions(eoDisableTyping);
    const std::string before = edit->Text();
    type("5");
    QTest::keyClick(edit->EditWidget(), Qt::Key_Backspace);
    QTest::keyClick(edit->EditWidget(), Qt::Key_Delete);
    EXPECT_EQ(edit->Text(), before);
}

// What a number cannot take is left out and the user is told why, below the edit. A mark goes
// in as typed: the locale's group separator groups thousands and is never read as a decimal
// mark; the other one of '.' and ',' (where it is no group separator) is the decimal mark only
// where it cannot be grouping. A text that reads no way, or two, stays on leaving, and is said.
TEST(NumberEdit, MarksGoInAsTypedAndWhatCannotBeReadIsSaid) {
    struct Desktop {
        const char* name;
        QLocale locale;
    };
    for (const Desktop& d : {Desktop{"German", QLocale(QLocale::German, QLocale::Germany)},
                             Desktop{"English", QLocale(QLocale::English, QLocale::UnitedStates)},
                             Desktop{"French", QLocale(QLocale::French, QLocale::France)}}) {
        SCOPED_TRACE(d.name);
        ScopedFormatSettings scoped{FormatSettingsFromLocale(d.locale)};
        const bool english = std::string(d.name) == "English";
        const bool french = std::string(d.name) == "French";
        Form form;
        auto* edit = new TVlNumberEdit(nullptr, &form);
        auto* other = new QWidget(&form);
        other->setFocusPolicy(Qt::StrongFocus);
        other->move(0, 100);
        edit->SetPrecision(0);
        form.showAndFocus(edit);
        auto type = [&](const QString& keys) {
            edit->SetFocus();
            QTest::keyClicks(edit->EditWidget(), keys);
        };
        auto leave = [&] {
            other->setFocus();
            QApplication::processEvents();
        };
        // The decimal mark the locale has: once. A second one stays in the text, which is no
        // number, and is said until it is mended: the keys typed after it do not hide it.
        const QString mark = english ? "." : ",";
        edit->SetText("");
        type("12" + mark + "5");
        EXPECT_TRUE(shownHint().isEmpty()) << shownHint().toStdString();
        type(mark);
        EXPECT_EQ(edit->TextW(), ("12" + mark + "5" + mark).toStdU16String());
        EXPECT_TRUE(shownHint().contains("twice")) << shownHint().toStdString();
        type("7");
        EXPECT_TRUE(shownHint().contains("twice")) << "still no number, still said";
        QTest::keyClick(edit->EditWidget(), Qt::Key_Backspace);
        QTest::keyClick(edit->EditWidget(), Qt::Key_Backspace);
        type("7");
        EXPECT_TRUE(shownHint().isEmpty()) << "mended, nothing is said";
        EXPECT_EQ(edit->Value(), 12.57);
        // The group separator groups: "1.000" is a thousand in German, "1,000" in English.
        if (!french) {
            edit->SetText("");
            type(english ? "1,000" : "1.000");
            leave();
            EXPECT_EQ(edit->Value(), 1000);
            EXPECT_EQ(edit->Text(), "1000");
            // Where it cannot be grouping it is said at once, and the text stays on leaving.
            edit->SetText("");
            type(english ? "," : ".");
            EXPECT_TRUE(shownHint().contains("groups the digits")) << shownHint().toStdString();
            type("5");
            leave();
            EXPECT_EQ(edit->TextW(), english ? u",5" : u".5");
            EXPECT_TRUE(shownHint().contains("is no number here")) << shownHint().toStdString();
            EXPECT_EQ(edit->Value(), 1000) << "the last good value";
        } else {
            // The point groups nothing here: it is the decimal mark where it cannot be grouping,
            // and that is said; where it can be, the text reads two ways and stays.
            edit->SetText("");
            type("0.5");
            leave();
            EXPECT_EQ(edit->Value(), 0.5);
            EXPECT_TRUE(shownHint().contains("read as the decimal mark"))
                << shownHint().toStdString();
            edit->SetText("");
            type("1.000");
            EXPECT_TRUE(shownHint().isEmpty()) << "a thousand may follow: nothing is said yet";
            leave();
            EXPECT_EQ(edit->Text(), "1.000");
            EXPECT_TRUE(shownHint().contains("two ways")) << shownHint().toStdString();
            EXPECT_EQ(edit->Value(), 0.5);
        }
        // Typed after "12": what this number cannot take goes in, and is said.
        auto typeAfter12 = [&](const QString& keys) {
            edit->SetFocus();
            edit->SetText("12");
            edit->SetSelStart(2);
            QTest::keyClicks(edit->EditWidget(), keys);
        };
        edit->SetOptions(eoAllowFloat);
        typeAfter12("-");
        EXPECT_TRUE(shownHint().contains("no sign")) << shownHint().toStdString();
        EXPECT_EQ(edit->Text(), "12-");
        typeAfter12("x");
        EXPECT_TRUE(shownHint().contains("no part")) << shownHint().toStdString();
        edit->SetOptions(eoAllowSigns);
        typeAfter12(mark);
        EXPECT_TRUE(shownHint().contains("whole numbers")) << shownHint().toStdString();
        EXPECT_EQ(edit->TextW(), ("12" + mark).toStdU16String());
    }
}

// A paste goes in as it stands (the blanks and line ends around it left out), as typing puts it
// in, and the whole text is read; one that holds no number changes nothing and says so.
TEST_F(NumberFixture, PastingPutsTheNumberInAsItStands) {
    edit->SetText("");
    SetClipboardText(u"x1y2");
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "x1y2");
    EXPECT_EQ(edit->SelStart(), 0); // the caret stays where the paste began
    EXPECT_TRUE(shownHint().contains("x1y2")) << shownHint().toStdString();
    edit->SetText("3.");
    edit->SetSelStart(2);
    SetClipboardText(u"1.5");
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "3.1.5"); // no number: said, not made another one
    EXPECT_TRUE(shownHint().contains("twice")) << shownHint().toStdString();
    edit->SetText("7");
    edit->SetSelStart(1);
    SetClipboardText(u"-2");
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "7-2");
    edit->SetText("");
    SetClipboardText(u" 1,234.5\r\n");
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "1,234.5");
    EXPECT_EQ(edit->Value(), 1234.5);
    // Nothing numeric, or no text at all: nothing changes, and that is said.
    edit->SetMin(4);
    edit->SetText("5");
    SetClipboardText(u"abc");
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "5");
    EXPECT_TRUE(shownHint().contains("holds no number")) << shownHint().toStdString();
    ClearClipboard();
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "5");
    // Ctrl+V takes the same way, and the option switches it off.
    edit->SetMin(0);
    SetClipboardText(u"9");
    edit->SetText("");
    QTest::keyClick(edit->EditWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), "9");
    edit->SetOptions(eoAllowFloat | eoDisablePaste);
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "9");
}

// A lone decimal separator is no number: it reads as the last value set, is refused when the edit
// is applied and stays on leaving, and a paste of one changes nothing.
TEST_F(NumberFixture, ALoneDecimalSeparatorIsNoNumber) {
    edit->SetValue(8);
    EXPECT_EQ(edit->Value(), 8);
    edit->SetText(".");
    EXPECT_EQ(edit->Value(), 8); // the last value set
    EXPECT_THROW(edit->ApplyEditing(), EEditRefused);
    EXPECT_EQ(edit->Text(), ".");
    edit->SetText("");
    SetClipboardText(u".");
    EXPECT_NO_THROW(edit->PasteFromClipboard());
    EXPECT_EQ(edit->Text(), "");
    edit->SetText("-.");
    EXPECT_NO_THROW(leave());
    EXPECT_EQ(edit->Text(), "-.");
    EXPECT_EQ(edit->Value(), 8);
}

TEST_F(NumberFixture, AssignCopiesFromNumberEditsOnly) {
    TVlNumberEdit source;
    source.SetMin(1);
    source.SetMax(50);
    source.SetPrecision(1);
    source.SetValue(20);
    edit->Assign(&source);
    EXPECT_EQ(edit->Min(), 1);
    EXPECT_EQ(edit->Max(), 50);
    EXPECT_EQ(edit->Text(), "20.0");
    TVlEdit plain;
    EXPECT_THROW(edit->Assign(&plain), EConvertError);
}

// ---- spin edit ---------------------------------------------------------------------------------

namespace {

struct SpinFixture : testing::Test {
    ScopedFormatSettings us{EnglishFormatSettings()};
    platform::ManualClock clock{1000};
    Form form;
    TVlSpinEdit* spin = new TVlSpinEdit(nullptr, &form);
    std::vector<TSpinButtonSet> spins;

    void SetUp() override {
        spin->SetBounds(10, 10, 100, 22);
        spin->OnSpin = [this](QObject*, TSpinButtonSet b) { spins.push_back(b); };
        form.showAndFocus(spin);
    }
    void wheel(int delta) {
        const QPoint at(20, 8);
        QWheelEvent e(at, spin->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(spin, &e);
    }
};

} // namespace

TEST_F(SpinFixture, StepsStopAtTheRangeAndAtZeroWithoutSigns) {
    EXPECT_EQ(spin->Text(), "0");
    spin->SetMin(0);
    spin->SetMax(10);
    spin->SetValue(10);
    spin->Buttons()->SetPressedButtons(sbUp);
    spin->Buttons()->SetPressedButtons(0);
    EXPECT_EQ(spin->Value(), 10);
    spin->SetPrecision(1);
    spin->SetValue(0.5);
    spin->Buttons()->SetPressedButtons(sbDown);
    spin->Buttons()->SetPressedButtons(0);
    EXPECT_EQ(spin->Value(), 0.5); // 0.5 - 1 would leave the range
    EXPECT_TRUE(spins.empty());

    spin->SetMax(0);
    spin->SetOptions(eoAllowFloat);
    spin->SetValue(0);
    spin->Buttons()->SetPressedButtons(sbDown);
    spin->Buttons()->SetPressedButtons(0);
    EXPECT_EQ(spin->Value(), 0);
    // Without signs no step goes below 0: the text could not be read back negative.
    spin->SetValue(0.5);
    spin->Buttons()->SetPressedButtons(sbDown);
    spin->Buttons()->SetPressedButtons(0);
    EXPECT_EQ(spin->Text(), "0.5");
    EXPECT_TRUE(spins.empty());
    spin->SetOptions(eoAllowFloat | eoAllowSigns);
    spin->Buttons()->SetPressedButtons(sbDown);
    spin->Buttons()->SetPressedButtons(0);
    EXPECT_EQ(spin->Value(), -0.5);
    EXPECT_EQ(spins, std::vector<TSpinButtonSet>{sbDown});
    EXPECT_TRUE(spin->Modified());
    EXPECT_EQ(spin->SelStart(), spin->GetTextLen());
}

TEST_F(SpinFixture, WheelAndArrowKeysSpinUnlessInPlace) {
    wheel(120);
    wheel(120);
    wheel(-120);
    EXPECT_EQ(spin->Value(), 1);
    QTest::keyClick(spin->EditWidget(), Qt::Key_Up);
    EXPECT_EQ(spin->Value(), 2);
    QTest::keyClick(spin->EditWidget(), Qt::Key_Down);
    EXPECT_EQ(spin->Value(), 1);
    EXPECT_EQ(spins.size(), 5u);
    EXPECT_EQ(spin->Buttons()->PressedButtons(), 0); // the key's release let go

    spin->SetInplaceEditor(true);
    wheel(120);
    QTest::keyClick(spin->EditWidget(), Qt::Key_Up);
    EXPECT_EQ(spin->Value(), 1);
    EXPECT_EQ(spin->GetAsInteger(), 1);
}

TEST_F(SpinFixture, AHeldButtonRepeatsAfterTheDelay) {
    TVlSpinButtons* b = spin->Buttons();
    ASSERT_FALSE(b->isHidden());
    // The buttons sit at the right edge, one pixel down inside the single border.
    EXPECT_EQ(b->geometry(),
              QRect(2 + spin->ClientWidth() - 17, 2 + 1, 17, spin->ClientHeight() - 1));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(8, 3));
    EXPECT_EQ(spin->Value(), 1); // once at the press
    clock.advance(419);
    EXPECT_EQ(spin->Value(), 1);
    clock.advance(1); // the delay ran out and the first 20 ms tick came
    EXPECT_EQ(spin->Value(), 2);
    clock.advance(60);
    EXPECT_EQ(spin->Value(), 5);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(8, 3));
    clock.advance(200);
    EXPECT_EQ(spin->Value(), 5);
    // The lower half of a pair of odd height: y 10 of 21 is the down button.
    b->resize(17, 21);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(spin->Value(), 4);
    // An empty set stops a running repeat at once.
    b->SetPressedButtons(sbUp);
    clock.advance(500);
    const double held = spin->Value();
    b->SetPressedButtons(0);
    clock.advance(500);
    EXPECT_EQ(spin->Value(), held);
}

// A text that is no number as it stands is not stepped from the last good value, which would
// throw it away: it stays, and why is said.
TEST_F(SpinFixture, AStepLeavesATextThatIsNoNumberAndSaysWhy) {
    ScopedFormatSettings german{
        FormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany))};
    spin->SetText("");
    QTest::keyClicks(spin->EditWidget(), "2.5");
    QTest::mouseClick(spin->Buttons(), Qt::LeftButton, {}, QPoint(8, 3));
    EXPECT_EQ(spin->TextW(), u"2.5");
    EXPECT_TRUE(spins.empty());
    EXPECT_TRUE(shownHint().contains("is no number here")) << shownHint().toStdString();
    spin->SetText("2,5");
    QTest::mouseClick(spin->Buttons(), Qt::LeftButton, {}, QPoint(8, 3));
    EXPECT_EQ(spin->TextW(), u"3,5");
}

TEST_F(SpinFixture, ButtonsFollowTheSpinButtonsSwitch) {
    const int withButtons = spin->RightTextMargin();
    EXPECT_EQ(withButtons, 17);
    spin->SetSpinButtons(false);
    EXPECT_TRUE(spin->Buttons()->isHidden());
    EXPECT_EQ(spin->RightTextMargin(), 0);
    spin->EditMargins().SetRight(4);
    spin->SetSpinButtons(true);
    EXPECT_EQ(spin->RightTextMargin(), 4 + 17); // added to the edit's own margin
    spin->SetReadOnly(true);
    spin->Buttons()->SetPressedButtons(sbUp);
    spin->Buttons()->SetPressedButtons(0);
    EXPECT_EQ(spin->Value(), 0);
}

} // namespace number_edit_test
