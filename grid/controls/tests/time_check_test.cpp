// The time edit and the memo; the check box and radio button.
#include "edit_support.h"
#include "grid_support.h"

#include "classlib/controls/themes.h"
#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "grid/controls/edit/check_box.h"
#include "grid/controls/edit/time_edit.h"

#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace time_check_test {

using namespace grid;
using namespace classlib;
using grid_testing::Form;

namespace {

// Visual styles on or off for a test.
struct Look {
    // The initializer runs before the constructor body, so this holds the state from before the
    // switch, and the destructor puts that state back whichever way it was. Guards of this kind
    // can therefore be nested.
    bool before = IsAppThemed();
    explicit Look(bool themed) { SetAppThemed(themed); }
    ~Look() { SetAppThemed(before); }
};

} // namespace

TEST(GridTimeEdit, StartsWithTheTimeAndKnowsItsFormat) {
    TFormatSettings fs = EnglishFormatSettings();
    fs.LongTimeFormat = "h:mm:ss AMPM";
    // The pattern is written with colons but the text shows this separator, which is how the
    // checks below tell the two apart.
    fs.TimeSeparator = '.';
    ScopedFormatSettings settings(fs);
    // The clock has to stand still only while the edit is constructed, since that is when it takes
    // its starting time. 15:04:05 under "h:mm:ss AMPM" gives 3 without a leading zero, then 04, 05
    // and PM.
    SetNowSource([] { return EncodeDate(2024, 5, 6) + EncodeTime(15, 4, 5, 0); });
    TVlTimeEdit edit;
    SetNowSource(nullptr);
    EXPECT_EQ(edit.Text(), "3.04.05 PM");
    // The AM/PM marker is not part of the reported format, even though the text above shows it.
    EXPECT_EQ(edit.GetTimeFormat(), "h:mm:ss");
    EXPECT_EQ(edit.GetTimeSeparator(), ".");
    edit.SetTimeSeparator("-");
    EXPECT_EQ(edit.GetTimeSeparator(), "-");

    // What cleaning does, case by case: letters match by case, so "HH" is dropped and its colon
    // stays in front; a run of three letters is cut to two; a trailing colon, the blank and the
    // marker go; an empty format stays empty.
    const std::pair<const char*, const char*> formats[] = {{"hh:mm:ss", "hh:mm:ss"},
                                                           {"HH:mm", ":mm"},
                                                           {"h:mm:ss ampm", "h:mm:ss"},
                                                           {"hhh:mmm:sss:", "hh:mm:ss"},
                                                           {"", ""}};
    for (const auto& [format, cleaned] : formats)
        EXPECT_EQ(TVlTimeEdit::CleanTimeFormat(format), cleaned) << format;
}

TEST(GridTimeEdit, SpinButtonsStepTheFieldUnderTheCaret) {
    ScopedFormatSettings settings(EnglishFormatSettings());
    Form form;
    auto* edit = new TVlTimeEdit(nullptr, &form);
    edit->SetTimeFormat("hh:mm:ss");
    form.showAndFocus(edit);
    edit->SetText("23:59:58");
    edit->SetSelStart(1); // hours
    // A step takes a pair of calls, the button going down and then zero for its release. Without
    // the release the next press would not be a new one.
    edit->Buttons()->SetPressedButtons(sbUp);
    edit->Buttons()->SetPressedButtons(0);
    // The hour wraps from 23 to 00 and the other fields keep their values.
    EXPECT_EQ(edit->Text(), "00:59:58");
    edit->SetSelStart(4); // minutes
    edit->Buttons()->SetPressedButtons(sbUp);
    edit->Buttons()->SetPressedButtons(0);
    // 59 minutes wrap to 00 without a carry: the hour stays 00.
    EXPECT_EQ(edit->Text(), "00:00:58");
    // Position 8 is the text's length, behind the last digit, and still counts as the seconds
    // field.
    edit->SetSelStart(8); // seconds, caret at the end
    edit->Buttons()->SetPressedButtons(sbDown);
    edit->Buttons()->SetPressedButtons(0);
    EXPECT_EQ(edit->Text(), "00:00:57");
    // Free text stays as it is.
    edit->SetText("soon");
    edit->Buttons()->SetPressedButtons(sbUp);
    edit->Buttons()->SetPressedButtons(0);
    EXPECT_EQ(edit->Text(), "soon");
    // A 12-hour format wraps within 1..12.
    edit->SetTimeFormat("h:mm AMPM");
    edit->SetText("12:30 PM");
    edit->SetSelStart(0);
    edit->Buttons()->SetPressedButtons(sbUp);
    edit->Buttons()->SetPressedButtons(0);
    // From 12 the hour goes to 1, not 13. PM is kept, and "h" writes no leading zero.
    EXPECT_EQ(edit->Text(), "1:30 PM");
}

TEST(GridTimeEdit, SpinButtonsSwitchWaitsForTheNextResize) {
    Form form;
    auto* edit = new TVlTimeEdit(nullptr, &form);
    form.showAndFocus();
    EXPECT_FALSE(edit->Buttons()->isHidden());
    edit->SetSpinButtons(false);
    // The switch alone changes nothing on screen; the buttons are shown or hidden when the edit
    // lays itself out.
    EXPECT_FALSE(edit->Buttons()->isHidden());
    // The width has to differ from the present one, or there would be no resize to trigger the
    // layout.
    edit->SetWidth(edit->Width() + 10);
    EXPECT_TRUE(edit->Buttons()->isHidden());
    EXPECT_EQ(edit->RightTextMargin(), 0); // the buttons never widen the margin
}

TEST(GridMemo, MarginsAndAddedLines) {
    Form form;
    auto* memo = new TVlMemo(nullptr, &form);
    // Without a border the 200 x 80 bounds are all client area, which the expected numbers below
    // assume.
    memo->SetBorderStyle(TBorderStyle::bsNone);
    memo->SetBounds(0, 0, 200, 80);
    form.showAndFocus();
    memo->SetMargin(10);
    EXPECT_EQ(memo->GetEditRect(), TRect(10, 0, 189, 81));
    auto* engine = static_cast<QPlainTextEdit*>(memo->EditWidget());
    EXPECT_EQ(engine->viewport()->geometry().left(), 10);
    // QRect::right names the last pixel inside, while the Right of a TRect lies one past it, so
    // 188 and 189 mean the same edge.
    EXPECT_EQ(engine->viewport()->geometry().right(), 188); // the last pixel before 189
    memo->Add("first");
    memo->Add("value %d", {3});
    // The text ends with a line break, yet the empty rest behind it does not count as a third
    // line.
    EXPECT_EQ(memo->LineCount(), 2);
    EXPECT_EQ(memo->Line(1), "value 3");
    EXPECT_EQ(memo->Text(), "first\r\nvalue 3\r\n");
}

// ---- check box and radio button ----------------------------------------------------------------

TEST(GridCheckBox, HitBoxDecidesWhatAClickToggles) {
    // The box measures 13 pixels with styles and 11 without, so the look is fixed first. The guard
    // also undoes the switch to classic drawing at the end of the test.
    Look themed(true);
    Form form;
    auto* box = new TVlCheckBox(nullptr, &form);
    box->SetBorderStyle(TBorderStyle::bsNone); // a client of 75 x 21
    int changes = 0;
    box->OnChange = [&](QObject*) { ++changes; };
    form.showAndFocus();
    // The box is centred in the 21 pixel height: (21 - 13) / 2 gives a top of 4. It covers x from
    // 1 to 13, so the click at 13 hits and the one at 14 misses.
    EXPECT_EQ(box->GetCheckBoxRect(), Bounds(1, 4, 13, 13));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(13, 10));
    EXPECT_TRUE(box->Checked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(14, 10));
    EXPECT_TRUE(box->Checked());
    // Only the release decides.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_TRUE(box->Checked());
    // The mirror case of the drag above: pressed on the caption, released on the box, and it
    // toggles.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_FALSE(box->Checked());
    // Two of the four mouse actions changed the state: the first click and the last release.
    EXPECT_EQ(changes, 2);
    // With the whole control active, the caption toggles and hovers.
    box->SetOptions(coExpandActiveRect);
    QTest::mouseMove(box, QPoint(50, 10));
    EXPECT_TRUE(box->Hover());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_TRUE(box->Checked());
    // Classic boxes are 11 pixels.
    SetAppThemed(false);
    // Centred again with the smaller size: (21 - 11) / 2 gives 5.
    EXPECT_EQ(box->GetCheckBoxRect(), Bounds(1, 5, 11, 11));
}

TEST(GridCheckBox, SpaceAndValueTexts) {
    Form form;
    auto* box = new TVlCheckBox(nullptr, &form);
    form.showAndFocus(box);
    // Press and release are sent apart because the press only holds the box down; the state
    // changes on the release.
    QTest::keyPress(box, Qt::Key_Space);
    EXPECT_TRUE(box->Pressed());
    EXPECT_FALSE(box->Checked());
    QTest::keyRelease(box, Qt::Key_Space);
    EXPECT_FALSE(box->Pressed());
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(box->GetAsString(), "True");
    box->SetAsString("false");
    EXPECT_FALSE(box->Checked());
    box->SetAsString("TRUE");
    EXPECT_TRUE(box->Checked());
    // A text other than true is no error: "yes" simply leaves the box unchecked, while "TRUE"
    // above shows that case does not matter.
    box->SetAsString("yes");
    EXPECT_FALSE(box->Checked());
    box->SetGrayed(true);
    EXPECT_FALSE(box->GetAsBoolean());
}

TEST(GridRadioButton, CheckingOneUnchecksItsSiblings) {
    Form form;
    TVlRadioButton* radios[3];
    std::vector<int> changed;
    for (int i = 0; i < 3; ++i) {
        radios[i] = new TVlRadioButton(nullptr, &form);
        radios[i]->move(0, i * 25);
        // The index is captured by value, as the loop variable changes and is gone by the time the
        // handler runs; the vector is shared by reference.
        radios[i]->OnChange = [&changed, i](QObject*) { changed.push_back(i); };
    }
    // It has no parent, so it belongs to no group with the three and the form will not free it,
    // hence the delete at the end.
    auto* elsewhere = new TVlRadioButton;
    elsewhere->SetChecked(true);
    form.showAndFocus();
    radios[0]->SetChecked(true);
    radios[2]->SetChecked(true);
    // Setting up produced changes of its own; clearing them leaves only what the click causes. At
    // this point the third button is the checked one.
    changed.clear();
    QTest::mouseClick(radios[1], Qt::LeftButton, {},
                      radios[1]->GetCheckBoxRect().toQRect().center() + QPoint(2, 2));
    EXPECT_TRUE(radios[1]->Checked());
    EXPECT_FALSE(radios[0]->Checked());
    EXPECT_FALSE(radios[2]->Checked());
    // The sibling reports its unchecking before the clicked button reports its checking, and the
    // first button, unchecked already, reports nothing.
    EXPECT_EQ(changed, (std::vector<int>{2, 1})); // the third was the checked one
    EXPECT_TRUE(elsewhere->Checked());            // another parent
    // Space unchecks the checked one, leaving none.
    radios[1]->SetFocus();
    QTest::keyClick(radios[1], Qt::Key_Space);
    EXPECT_FALSE(radios[0]->Checked() || radios[1]->Checked() || radios[2]->Checked());
    delete elsewhere;
}

} // namespace time_check_test
